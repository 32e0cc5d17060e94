// Runs every hardware query and the terminal-block walks over fuzzed blocks: whatever
// the stored counts say, nothing reads or writes past a record.
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TMmiApi.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is laid over the start of both blocks (header, racks and first modules;
    // terminal settings, keys and first entries), repeated to fill them.
    if (size == 0)
        return 0;
    const QByteArray in(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray ctrl;
    while (ctrl.size() < CtrlConfigStruct::Size)
        ctrl += in;
    ctrl.truncate(CtrlConfigStruct::Size);
    QByteArray mmi;
    while (mmi.size() < MmiConfigStruct::Size)
        mmi += in;
    mmi.truncate(MmiConfigStruct::Size);

    auto cfg = std::make_unique<CtrlConfigStruct>();
    auto term = std::make_unique<MmiConfigStruct>();
    cfg->fromBytes(ctrl);
    term->fromBytes(mmi);
    // Model from the first byte, so that every rule is reached.
    static const int models[] = {0, 200, 201, 202, 251, 300, 500, 501, 600, 700, 720, 900, 902, 910, 920, 950};
    cfg->modelCode = models[data[0] % 16];

    TCtrlAccess a(cfg.get(), term.get());
    a.TextCount();
    a.HmiScreenCount();
    a.Validate();
    QByteArray header(492, '\0');
    a.FillHeaderFlagsGI(header);
    if (cfg->modelCode != 500 && cfg->modelCode != 501)  // those read the database
        a.BuildIoMapGI(header);
    QByteArray base;
    a.BuildModuleTableGII(base, ctrl.left(64));
    a.BuildModuleTableGIII(base, ctrl.left(64));
    for (int kind = 4000; kind <= 4017; ++kind)
        a.LastChannelIndex(kind);
    for (int r = -1; r <= 8; ++r)
        for (int m = -1; m <= 16; ++m)
            a.ChannelOperandName(r, m, m + 20);
    for (int code : {55, 56, 57, 59}) {
        int v = 0;
        a.BlockModuleSlot(code, data[size - 1], &v);
        a.BlockModuleAddress(code, 0, &v);
    }
    int r = 0, m = 0;
    a.FindModuleBySlotNumber(data[size / 2], &r, &m);
    a.AssignModuleAddresses();

    TMmiApi api(term.get());
    api.HasFunctionKeys();
    for (int list = 0; list <= 5; ++list) {
        api.CountEntries(list);
        int last = 0;
        api.FindLastEntry(list, &last);
        int next = data[0] % 130 - 1;
        api.FindNextEntry(list, &next);
        QByteArray text;
        try {
            api.EntryCodeText(list, 0, 64, &text);
            api.SetEntryLine(list, 1, QStringLiteral("fuzz"), data[size - 1] % 4);
        } catch (const EMmiApi &) {
        }
    }
    api.RenumberOperand(1 << (data[0] % 3), data[size - 1], 3);
    return 0;
}
