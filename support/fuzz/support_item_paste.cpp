// Pastes fuzzed clipboard text into the panels of a profile-shaped item tree. Only
// the documented status codes may come back, and the tree stays consistent.
#include "support/ItemTypeRegistry.h"
#include "support/ItemXml.h"
#include "support/TCustomXItem.h"
#include "support/TextTable.h"
#include "support/fuzz/FuzzTemp.h"

#include <cstdlib>
#include <memory>

namespace {

const ItemTypeEntry kTypes[] = {
    {0, 0, 0, 0, 0, {0, 0}, 0},
    {600, 16600, 16610, 0x31, 0, {0, 0}, 0},
    {601, 16601, 16611, 0x29, 0, {0, 0}, 1},
    {602, 16602, 16612, 0x31, 0, {0, 0}, 2},
    {603, 16603, 16613, 0x29, 0, {0, 0}, 3},
    {kNoItemType, 0, 0, 0, 0, {0, 0}, 0},
};

class Item : public TCustomXItem
{
public:
    using TCustomXItem::TCustomXItem;
    void SetDefaults(int) override {}
    int ReadPrivateData(xmlNodePtr, int) override { return 0; }
    int WritePrivateData(xmlNodePtr, int) override { return 0; }
};

void setUp()
{
    TextTable::setOverlay({{16600, QStringLiteral("Painel A")},
                           {16601, QStringLiteral("Canal A")},
                           {16602, QStringLiteral("Painel B")},
                           {16603, QStringLiteral("Canal B")},
                           {16610, QStringLiteral("PanelA")},
                           {16611, QStringLiteral("ChannelA")},
                           {16612, QStringLiteral("PanelB")},
                           {16613, QStringLiteral("ChannelB")}});
    RegisterItemTypes(kTypes, [](int parent, int child) { return (parent == 600 || parent == 602) && child == parent + 1; });
    SetXItemFactory([](int type, const QString &name, int level) -> TCustomXItem * {
        return type >= 600 && type <= 603 ? new Item(name, type, level) : nullptr;
    });
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Every child points back at its parent and is found under its id.
void checkTree(const TCustomXItem *item, int depth)
{
    check(depth <= kXItemMaxXmlDepth + 2);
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
    static const bool ready = (setUp(), true);
    (void)ready;
    Item a(QStringLiteral("A"), 600, 3), b(QStringLiteral("B"), 602, 3);
    a.AddChild(new Item(QStringLiteral("Canal A"), 601, 3));
    b.DuplicateNames = true;
    const QByteArray text = fuzzBytes(data, size);
    for (TCustomXItem *panel : {static_cast<TCustomXItem *>(&a), static_cast<TCustomXItem *>(&b)}) {
        PutClipboardText(text.constData(), int(text.size()));
        const int before = panel->ChildCount();
        const int status = panel->PasteFromClipboard(0);
        check(status == 0 || status == XItemStatus::ResourceFailure || status == XItemStatus::NewerVersion
              || status == XItemStatus::UndefinedType || status == XItemStatus::CreateFailed
              || status == XItemStatus::InvalidItem || status == XItemStatus::DuplicateName);
        check(panel->ChildCount() >= before);
        checkTree(panel, 0);
        if (!panel->DuplicateNames) {
            for (int i = 0; i < panel->ChildCount(); ++i)
                for (int j = i + 1; j < panel->ChildCount(); ++j)
                    check(panel->GetChild(i)->Name().compare(panel->GetChild(j)->Name(), Qt::CaseInsensitive) != 0);
        }
    }
    return 0;
}
