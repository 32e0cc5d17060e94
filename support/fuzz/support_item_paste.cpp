// Pastes fuzzed clipboard text into the panels of a profile-shaped item tree. Only
// the documented status codes may come back, and the tree stays consistent.
#include "support/ItemTypeRegistry.h"
#include "support/ItemXml.h"
#include "support/TCustomXItem.h"
#include "support/TextTable.h"
#include "support/fuzz/FuzzTemp.h"
#include "support/fuzz/PanelItems.h"

#include <cstdlib>
#include <memory>

namespace {

// Aborts instead of using assert, so that a broken rule ends the run in builds with NDEBUG too.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every child points back at its parent and is found under its id.
void checkTree(const TCustomXItem *item, int depth)
{
    // Checked before going down, so a tree nested too deep, or a cycle, stops here instead of
    // exhausting the stack.
    check(depth <= kXItemMaxXmlDepth + 2);
    // Two items sharing an id fail here, since the lookup can return only one of them.
    check(FindXItem(item->Id()) == item);
    for (const TCustomXItem *c : item->Children()) {
        check(c->Parent() == item);
        check(ItemTypeAcceptsChild(item->TypeId(), c->TypeId()));
        checkTree(c, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The static's initializer registers the types on the first input only; the comma expression
    // just gives it a value.
    static const bool ready = (registerPanelItems(), true);
    (void)ready;
    PanelItem a(QStringLiteral("A"), 600, 3), b(QStringLiteral("B"), 602, 3);
    // Panel A starts with a channel, so that pasted text naming another "Canal A" meets the
    // duplicate-name rule; panel B starts empty and allows duplicates.
    a.AddChild(new PanelItem(QStringLiteral("Canal A"), 601, 3));
    b.DuplicateNames = true;
    const QByteArray text = fuzzBytes(data, size);
    for (TCustomXItem *panel : {static_cast<TCustomXItem *>(&a), static_cast<TCustomXItem *>(&b)}) {
        // The clipboard is filled again for each panel, so both get the same text whatever the
        // first paste did.
        PutClipboardText(text.constData(), int(text.size()));
        const int before = panel->ChildCount();
        const int status = panel->PasteFromClipboard(0);
        check(status == 0 || status == XItemStatus::ResourceFailure || status == XItemStatus::OverBounds
              || status == XItemStatus::NewerVersion
              || status == XItemStatus::UndefinedType || status == XItemStatus::CreateFailed
              || status == XItemStatus::InvalidItem || status == XItemStatus::DuplicateName);
        // Holds for a failed paste as well: it may leave items added, but the panel never ends
        // with fewer children than before.
        check(panel->ChildCount() >= before);
        checkTree(panel, 0);
        if (!panel->DuplicateNames) {
            // Compares each pair once, ignoring case: "canal a" next to "Canal A" counts as a
            // duplicate.
            for (int i = 0; i < panel->ChildCount(); ++i)
                for (int j = i + 1; j < panel->ChildCount(); ++j)
                    check(panel->GetChild(i)->Name().compare(panel->GetChild(j)->Name(), Qt::CaseInsensitive) != 0);
        }
    }
    return 0;
}
