// bench-libs: ombrel_ui
//
// The project tree of Ombrel's main window rebuilt for a project of about 13,000 nodes
// (50 tag groups of 256 tags, 10 screens of 8 fields, text lists, commands and macros),
// with the progress messages the main window receives, against filling a plain
// QTreeWidget with the same captions in the same shape in the same run. Prints the
// median of the rounds of each and their ratio.
//
// usage: bench_ombrel_tree [--rounds N]
#include "bench/BenchFigures.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/ui/OmbrelTreePanel.h"
#include "platform/MessageEvent.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Takes the tree's progress messages as the main window does.
class ProgressSink : public QObject
{
public:
    int received = 0;
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            ++received;
            return true;
        }
        return QObject::event(e);
    }
};

void buildProject(TOPBase *base)
{
    base->Model()->SetCode(49);
    base->Model()->CopyResources();
    base->Tags()->Loading = true;
    for (int g = 0; g < TOPTags::MaxGroups; ++g) {
        auto *group = dynamic_cast<TCustomDList *>(base->Tags()->NewNamedItem(QString::asprintf("G%02d", g)));
        group->Loading = true;
        for (int t = 0; t < TOPTagGroup::MaxTags; ++t)
            group->NewNamedItem(QString::asprintf("T%03d", t));
        group->Loading = false;
    }
    base->Tags()->Loading = false;
    base->Tags()->RefreshNames();
    for (int s = 0; s < 10; ++s) {
        auto *screen = dynamic_cast<TCustomDList *>(base->Screens()->NewNamedItem(QString::asprintf("S%03d", s)));
        for (int f = 0; f < 8; ++f)
            screen->NewNamedItem(QString::asprintf("F%02d", f));
    }
    for (int i = 0; i < 16; ++i) {
        base->TextLists()->NewItem();
        base->Commands()->NewItem();
        base->Macros()->NewItem();
    }
}

// The captions of the built tree, in the same shape, for the plain widget.
struct Node {
    QString caption;
    std::vector<Node> children;
};
Node capture(QTreeWidgetItem *item)
{
    Node n{item->text(0), {}};
    for (int i = 0; i < item->childCount(); ++i)
        n.children.push_back(capture(item->child(i)));
    return n;
}
void fill(QTreeWidgetItem *parent, const Node &n)
{
    auto *item = new QTreeWidgetItem(parent, {n.caption});
    for (const Node &c : n.children)
        fill(item, c);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));

    auto workspace = std::make_unique<TOPBase>();
    TOPBase *base = workspace.get();
    buildProject(base);
    base->SetOpen(true);
    ProgressSink sink;
    ombrel::TTreePanel tree(base, &sink);
    tree.resize(300, 600);
    tree.show();

    std::vector<double> rebuild, plain;
    int nodes = 0;
    std::vector<Node> shape;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        {
            const benchfigures::CountedSection counted("Rebuild");
            tree.Rebuild(0);
            QCoreApplication::sendPostedEvents(&sink);
            QCoreApplication::processEvents();
        }
        rebuild.push_back(t.nsecsElapsed() / 1e6);
        if (shape.empty()) {
            for (int i = 0; i < tree.topLevelItemCount(); ++i)
                shape.push_back(capture(tree.topLevelItem(i)));
            nodes = 0;
            for (QTreeWidgetItemIterator it(&tree); *it; ++it)
                ++nodes;
        }

        QTreeWidget widget;
        widget.resize(300, 600);
        widget.show();
        t.restart();
        {
            const benchfigures::CountedSection counted("plain QTreeWidget");
            widget.setUpdatesEnabled(false);
            for (const Node &n : shape) {
                auto *top = new QTreeWidgetItem(&widget, {n.caption});
                for (const Node &c : n.children)
                    fill(top, c);
            }
            widget.setUpdatesEnabled(true);
            QCoreApplication::processEvents();
        }
        plain.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("project tree of %d nodes (%d progress messages per build)\n", nodes, sink.received / rounds);
    benchfigures::printInstructionsNote("bench_ombrel_tree");
    std::printf("  Rebuild            %9.2f ms (median of %d)\n", median(rebuild), rounds);
    std::printf("  plain QTreeWidget  %9.2f ms\n", median(plain));
    std::printf("  ratio              %9.2f\n", median(rebuild) / median(plain));
    tree.ClearTree();
    workspace.reset();
    return 0;
}
