// Runs every hardware query and the terminal-block walks over fuzzed blocks: whatever
// the stored counts say, nothing reads or writes past a record.
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TMmiApi.h"

#include "support/ByteBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The input repeated over the whole buffer.
void fillRepeated(QByteArray &buffer, const uint8_t *data, size_t size)
{
    char *out = buffer.data();
    const size_t total = size_t(buffer.size());
    size_t filled = std::min(size, total);
    std::memcpy(out, data, filled);
    while (filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The input is laid over the start of both blocks (header, racks and first modules;
    // terminal settings, keys and first entries), repeated to fill them.
    if (size == 0)
        return 0;
    // The blocks are 400 KB: their buffers and records are made once and every field is
    // read anew from each input (a block per input would cost more than the queries).
    static QByteArray ctrl(CtrlConfigStruct::Size, '\0');
    static QByteArray mmi(MmiConfigStruct::Size, '\0');
    fillRepeated(ctrl, data, size);
    fillRepeated(mmi, data, size);
    static const auto cfg = std::make_unique<CtrlConfigStruct>();
    static const auto term = std::make_unique<MmiConfigStruct>();
    LeReader ctrlIn(ctrl);
    cfg->read(ctrlIn);
    LeReader mmiIn(mmi);
    term->read(mmiIn);
    if (!ctrlIn.ok() || !mmiIn.ok())
        std::abort();
    // Model from the first byte, so that every rule is reached.
    static const int models[] = {0, 200, 201, 202, 251, 300, 500, 501, 600, 700, 720, 900, 902, 910, 920, 950};
    cfg->modelCode = models[data[0] % 16];

    TCtrlAccess a(cfg.get(), term.get(), nullptr);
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
    // Each of these walks every module: a few per input, picked by the input's bytes.
    for (size_t i = 0; i < 3; ++i)
        a.LastChannelIndex(4000 + data[(size - 1) * i / 2] % 18);
    for (size_t i = 0; i < 4; ++i) {
        const int r = data[(size - 1) * i / 3] % 10 - 1;
        const int m = data[size - 1 - (size - 1) * i / 3] % 18 - 1;
        a.ChannelOperandName(r, m, m + 20);
    }
    // One hardware block per input (each query walks every channel), picked by the input.
    static const int blockCodes[] = {55, 56, 57, 59};
    const int code = blockCodes[data[size / 3] % 4];
    int v = 0;
    a.BlockModuleSlot(code, data[size - 1], &v);
    a.BlockModuleAddress(code, 0, &v);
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
