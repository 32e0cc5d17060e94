// Pastes fuzzed clipboard blocks into the lists of the workspace: the first byte picks
// the list, the rest is the block.
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/fuzz/FuzzWorkspace.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "support/fuzz/FuzzTemp.h"

namespace {

struct FuzzClipboard : ItemClipboard {
    QByteArray block;
    // Every format answers the one block: the fuzzed bytes are also read as a list's
    // children.
    bool put(const QList<ClipboardPart> &parts) override
    {
        block = parts.value(0).bytes;
        return true;
    }
    bool take(const QString &, QByteArray &b) override
    {
        b = block;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static FuzzClipboard clipboard;
    SetItemClipboard(&clipboard);
    TOPBase *base = fuzzWorkspace();
    base->Close();
    clipboard.block = fuzzBytes(data + 1, size - 1);
    TCustomDList *lists[] = {base->TextLists(), base->Commands(), base->Macros(), base->Screens(), base->Tags()};
    TCustomDList *list = lists[data[0] % 5];
    if (TCustomDItem *item = list->Paste()) {
        CheckReport report;
        base->CheckProject(report);
        item->CopyToClipboard();
        list->Paste();
    }
    base->Close();
    return 0;
}
