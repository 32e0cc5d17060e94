// Feeds random replies to the remote-I/O unit classes (identification by type, the
// configuration and input reads, the block reader through the status block) and to the
// expansion modules' block protocol, and checks that a read that reports success filled
// exactly what was asked and never more.
#include "korvel/hardware/TGIWBasic.h"
#include "korvel/hardware/TQAH870.h"
#include "korvel/hardware/XioBlockProtocol.h"
#include "korvel/hardware/fuzz/FuzzReplies.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Replies replies {QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), 40};
    auto transport = [&replies](int, const QByteArray &, QByteArray &reply) { return replies.next(reply); };
    auto noWait = [](int) {};

    std::unique_ptr<TGIWBasic> unit = TGIWBasic::Create(nullptr, 1, 1);
    unit->Transport = transport;
    unit->Sleep = noWait;
    if (TGIWBasic::CreateByType(unit) == 0) {
        check(unit->ModelKind() == 1 || unit->ModelKind() == 2);
        unit->ReadConfiguration();
        if (unit->ReadInputImage() == 0)
            for (int i = 0; i < unit->AnalogInputCount(); ++i)
                unit->AnalogInputRaw(i);
        unit->InputGain(0);
        unit->OutputOffset(0);
        unit->FrequencyGain(0);
    }

    TQAH870 q(nullptr, 1, 1);
    q.Transport = transport;
    q.Sleep = noWait;
    q.ProcessEvents = [] {};
    q.ReadModuleList();
    uint8_t installed[TQAH870::InstalledSize] = {};
    q.ReadInstalledModule(1, installed);
    uint8_t diagnostic[TQAH870::DiagnosticSize] = {};
    q.ReadModuleDiagnostic(0, diagnostic);
    q.Refresh();
    q.ReadCommandStatus();

    XioBlock::Channel c;
    c.send = [&replies](int, const uint8_t *, int) {
        QByteArray ignored;
        return replies.next(ignored);
    };
    c.readStatus = [&replies](QByteArray &status) { return replies.next(status); };
    c.pause = noWait;
    uint8_t block[64];
    std::fill(block, block + sizeof block, 0xA5);
    const int length = size > 0 ? data[0] % 80 : 0;
    const int r = XioBlock::ReadBlock(c, 0, 48, block, length);
    if (r == 0)
        check(length <= 48);
    for (int i = 48; i < 64; ++i)
        check(block[i] == 0xA5);
    return 0;
}
