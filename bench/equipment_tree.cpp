// bench-libs: hardware_ui
//
// The equipment tree of the hardware configuration window over a full block (8 racks of
// 16 modules with 32 channels each, 4,233 nodes) rebuilt as the window does after every
// change, with the delivered controller database. Printed: the median and the worst
// rebuild, and the ratio to filling a plain QTreeWidget with the same texts and icons,
// measured in the same run (offscreen).
#include "bench/BenchFigures.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "support/Texts.h"

#include <QApplication>
#include <QDir>
#include <QTreeWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double timed(const char *name, const std::function<void()> &f)
{
    const benchfigures::CountedSection counted(name);
    const auto t0 = Clock::now();
    f();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Eight R4N racks, each slot holding a 32-channel module.
CtrlConfigStruct fullBlock()
{
    CtrlConfigStruct b;
    b.modelCode = 700;
    b.modelNumber = 700;
    b.maxRacks = 8;
    b.rackCount = CtrlConfigStruct::MaxRacks;
    for (int r = 0; r < CtrlConfigStruct::MaxRacks; ++r) {
        RackConfigStruct &rk = b.racks[size_t(r)];
        rk.code = r == 0 ? 700 : 701;
        rk.slotCount = RackConfigStruct::MaxModules;
        rk.moduleCount = RackConfigStruct::MaxModules;
        for (int s = 0; s < RackConfigStruct::MaxModules; ++s) {
            ModuleConfigStruct &m = rk.modules[size_t(s)];
            m.code = s % 2 ? 107400000 : 107450000;
            m.kind = s % 2 ? 5003 : 5004;
            m.slot = s;
            m.setModuleName(QStringLiteral("%1-%2").arg(s % 2 ? "KEJ360" : "WOQ380").arg(s));
            m.channelCount = 32;
            for (int c = 0; c < 32; ++c) {
                m.channels[size_t(c)].kind = s % 2 ? 4001 : 4002;
                m.channels[size_t(c)].setText(QStringLiteral("Canal %1.%2.%3").arg(r).arg(s).arg(c));
            }
        }
    }
    return b;
}

// The same tree as plain items: texts and the same icons, no records.
void fillPlain(QTreeWidget &t, const CtrlConfigStruct &b, const QString &rackName)
{
    t.clear();
    auto *root = new QTreeWidgetItem(&t, {QStringLiteral("Controlador")});
    root->setIcon(0, TEqpTreeView::Image(56));
    for (int r = 0; r < b.usedRacks(); ++r) {
        auto *rack = new QTreeWidgetItem(root, {rackName});
        rack->setIcon(0, TEqpTreeView::Image(1));
        for (const ModuleConfigStruct &m : b.racks[size_t(r)].modules) {
            auto *slot = new QTreeWidgetItem(rack, {m.moduleName()});
            slot->setIcon(0, TEqpTreeView::Image(TEqpTreeView::SlotImage(m.kind)));
            for (int c = 0; c < m.usedChannels(); ++c) {
                auto *ch = new QTreeWidgetItem(slot, {m.channels[size_t(c)].text()});
                ch->setIcon(0, TEqpTreeView::Image(TEqpTreeView::ChannelImage(m.channels[size_t(c)].kind, true)));
            }
        }
    }
    t.expandToDepth(1);
    t.setCurrentItem(root);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetTextLanguage(0x0416);
    const QString dbPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/KORVELDB0416.hsf"));
    const TPlcDb db(dbPath);
    if (db.Status() != 0) {
        std::printf("controller database not found at %s (build the suite first)\n", qPrintable(dbPath));
        return 1;
    }
    const CtrlConfigStruct block = fullBlock();
    TEqpTreeView tree(nullptr, &block, &db);
    QTreeWidget plain;
    tree.resize(300, 600);
    plain.resize(300, 600);
    tree.show();
    plain.show();
    QString rackName;
    tree.RackName(701, rackName);

    constexpr int Runs = 30;
    std::vector<double> mine, base;
    tree.Rebuild(2, 3, 5, 7); // warm-up: pictures drawn, database file cached by the system
    fillPlain(plain, block, rackName);
    for (int i = 0; i < Runs; ++i) {
        mine.push_back(timed("TEqpTreeView::Rebuild", [&] { tree.Rebuild(2, i % 8, i % 32, i % 16); }));
        base.push_back(timed("plain QTreeWidget", [&] { fillPlain(plain, block, rackName); }));
    }
    const double m = median(mine), b = median(base);
    std::printf("equipment tree rebuild, 8 racks x 16 modules x 32 channels (%zu nodes), %d runs\n",
                tree.Records().size(), Runs);
    benchfigures::printInstructionsNote("bench_equipment_tree");
    std::printf("  TEqpTreeView::Rebuild  median %8.2f ms  worst %8.2f ms\n", m,
                *std::max_element(mine.begin(), mine.end()));
    std::printf("  plain QTreeWidget      median %8.2f ms  worst %8.2f ms\n", b,
                *std::max_element(base.begin(), base.end()));
    std::printf("  ratio (rebuild / plain): %.2f\n", b > 0 ? m / b : 0.0);
    return 0;
}
