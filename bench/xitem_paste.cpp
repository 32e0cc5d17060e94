// bench-libs: support
//
// Pastes 1,000 and 10,000 items that share one name into a panel holding as many
// already, so that every pasted item needs a new number, and prints the time per
// pasted item: a paste is linear when the two figures stay alike.
#include "bench/BenchFigures.h"
#include "support/ItemXml.h"
#include "support/fuzz/PanelItems.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Microseconds per item of one paste of `count` items named "X" into a sorted panel
// that already holds `count` items named "X" and the type's numbered names.
double pasteMicrosPerItem(int count)
{
    PanelItem panel(QStringLiteral("P"), 600, 1);
    panel.Sorted = true;
    panel.SuspendNotifications = true;
    panel.AddChild(new PanelItem(QStringLiteral("X"), 601, 1));
    for (int n = 1; n < count; ++n)
        panel.AddChild(new PanelItem(QStringLiteral("Canal A_%1").arg(n, 3, 10, QLatin1Char('0')), 601, 1));
    panel.SuspendNotifications = false;
    panel.RebuildNameList();
    QByteArray text = "<clip_data item_version=\"1\">";
    for (int i = 0; i < count; ++i)
        text += "<ChannelA name=\"X\" type=\"601\" id=\"0\"/>";
    text += "</clip_data>";
    PutClipboardText(text.constData(), int(text.size()));
    const QByteArray section = "paste of " + QByteArray::number(count) + " items";
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    {
        const benchfigures::CountedSection counted(section.constData());
        t0 = std::chrono::steady_clock::now();
        status = panel.PasteFromClipboard(0);
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (status != 0 || panel.ChildCount() != 2 * count)
        std::printf("paste of %d items failed: %d, %d children\n", count, status, panel.ChildCount());
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / count;
}

} // namespace

// Counts may be given as arguments (default 1000 10000).
int main(int argc, char **argv)
{
    registerPanelItems();
    const int small = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (small <= 0 || large <= 0)
        return 2;
    benchfigures::printInstructionsNote("bench_xitem_paste");
    pasteMicrosPerItem(200); // warm-up
    const double a = pasteMicrosPerItem(small);
    std::printf("paste %d items: %.1f us/item\n", small, a);
    const double b = pasteMicrosPerItem(large);
    std::printf("paste %d items: %.1f us/item\n", large, b);
    std::printf("ratio %d/%d: %.2f\n", large, small, b / a);
    return 0;
}
