// bench-libs: support
//
// Pastes 1,000 and 10,000 items that share one name into a panel holding as many
// already, so that every pasted item needs a new number, and prints the time per
// pasted item: a paste is linear when the two figures stay alike.
#include "support/ItemTypeRegistry.h"
#include "support/ItemXml.h"
#include "support/TCustomXItem.h"
#include "support/TextTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

const ItemTypeEntry kTypes[] = {
    {0, 0, 0, 0, 0, {0, 0}, 0},
    {10, 16100, 16110, 0x20, 0x00, {0, 0}, 1},
    {12, 16102, 16112, 0xA0, 0x01, {0, 0}, 2},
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

// Microseconds per item of one paste of `count` items named "X" into a sorted panel
// that already holds `count` items named "X" and the type's numbered names.
double pasteMicrosPerItem(int count)
{
    Item panel(QStringLiteral("P"), 12, 1);
    panel.Sorted = true;
    panel.SuspendNotifications = true;
    panel.AddChild(new Item(QStringLiteral("X"), 10, 1));
    for (int n = 1; n < count; ++n)
        panel.AddChild(new Item(QStringLiteral("Pasta_%1").arg(n, 3, 10, QLatin1Char('0')), 10, 1));
    panel.SuspendNotifications = false;
    panel.RebuildNameList();
    QByteArray text = "<clip_data item_version=\"1\">";
    for (int i = 0; i < count; ++i)
        text += "<folder name=\"X\" type=\"10\" id=\"0\"/>";
    text += "</clip_data>";
    PutClipboardText(text.constData(), int(text.size()));
    const auto t0 = std::chrono::steady_clock::now();
    const int status = panel.PasteFromClipboard(0);
    const auto t1 = std::chrono::steady_clock::now();
    if (status != 0 || panel.ChildCount() != 2 * count)
        std::printf("paste of %d items failed: %d, %d children\n", count, status, panel.ChildCount());
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / count;
}

} // namespace

// Counts may be given as arguments (default 1000 10000).
int main(int argc, char **argv)
{
    TextTable::setOverlay({{16100, QStringLiteral("Pasta")}, {16102, QStringLiteral("Painel")},
                           {16110, QStringLiteral("folder")}, {16112, QStringLiteral("panel")}});
    RegisterItemTypes(kTypes, [](int parent, int child) { return parent == 12 && child == 10; });
    SetXItemFactory([](int type, const QString &name, int level) -> TCustomXItem * {
        return type == 10 || type == 12 ? new Item(name, type, level) : nullptr;
    });
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (small <= 0 || large <= 0)
        return 2;
    pasteMicrosPerItem(200); // warm-up
    const double a = pasteMicrosPerItem(small);
    std::printf("paste %d items: %.1f us/item\n", small, a);
    const double b = pasteMicrosPerItem(large);
    std::printf("paste %d items: %.1f us/item\n", large, b);
    std::printf("ratio %d/%d: %.2f\n", large, small, b / a);
    return 0;
}
