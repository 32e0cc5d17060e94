// bench-libs: ladder_ui
//
// The ladder view under a user's pace (offscreen): a 3000-line program with every
// element kind and documentation is paged through, the cursor moved 1000 times, 200
// elements placed and deleted and 200 operands typed. Each event is timed with its
// repaint; p50, p99 and the worst are printed against a 16 ms frame, p50 as a ratio to
// a plain widget that paints the same texts, measured in the same run.
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Series {
    const char *name;
    std::vector<double> ms;
};

// The value below which `share` of the samples lie (nearest rank).
double percentile(std::vector<double> v, double share)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(share * double(v.size())));
    return v[std::min(v.size() - 1, rank == 0 ? 0 : rank - 1)];
}

double median(const std::vector<double> &v)
{
    return percentile(v, 0.5);
}

double timed(const std::function<void()> &f)
{
    const auto t0 = Clock::now();
    f();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Every element kind in groups of four lines, over the whole program, with a rung
// documentation every 24 lines.
void buildProgram(TLadderDocument &p)
{
    std::vector<int> codes;
    for (int i = 0; i < LadderTables::InstructionCount; ++i)
        if (LadderTables::Instructions[i].code > 1 && LadderTables::Instructions[i].height <= 4)
            codes.push_back(LadderTables::Instructions[i].code);
    int slot = 0;
    for (int line = 0; line + 4 <= TLdProgAcs::Lines; line += 4) {
        for (int col = 0; col < 9; ++col, ++slot) {
            const LadInstruction &ins = TBaseLadElement::FindInstruction(codes[size_t(slot) % codes.size()]);
            for (int r = 0; r < ins.height; ++r) {
                LadderCell &c = *p.CellAt(line + r, col);
                c.word[0] = uint16_t(ins.code | ins.rows[r].bits);
                c.word[1] = uint16_t(r * 16 + ins.height - 1);
                c.word[2] = uint16_t(ins.rows[r].defaultType);
                c.word[3] = uint16_t((line + col) % 500);
            }
        }
        if (line % 24 == 0)
            p.SetDocumentation(line, QStringLiteral("Rung %1\r\nsegunda linha").arg(line));
    }
    p.SetModified(false);
}

// The baseline: a widget that paints 250 operand texts in the same font.
class PlainGrid : public QWidget
{
public:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setPen(Qt::white);
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(14);
        p.setFont(f);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 10; ++c)
                p.drawText(c * 70 + 4, r * 22 + 16, QStringLiteral("M%1").arg(r * 10 + c, 4, 10, QLatin1Char('0')));
    }
};

void key(QWidget *w, int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QCoreApplication::sendEvent(w, &press);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    PlainGrid plain;
    plain.resize(800, 600);
    plain.show();
    std::vector<double> base;
    for (int i = 0; i < 200; ++i)
        base.push_back(timed([&] { plain.repaint(); }));
    const double baseMs = std::max(median(base), 1e-3);

    TLadderDocument program;
    buildProgram(program);
    QWidget owner;
    owner.resize(800, 600);
    EditorContext ctx;
    ctx.Viewer.Program = &program;
    TLadderEditor editor(&owner, ctx);
    editor.setGeometry(0, 0, 800, 600);
    owner.show();
    QCoreApplication::processEvents();
    QWidget *grid = editor.ScrollBar();

    Series paging{"page down/up", {}};
    for (int i = 0; i < 200; ++i)
        paging.ms.push_back(timed([&] { key(grid, i < 150 ? Qt::Key_PageDown : Qt::Key_PageUp); }));

    Series moves{"cursor move", {}};
    editor.SelectCell(100, 0);
    for (int i = 0; i < 1000; ++i) {
        const int k = (i / 50) % 2 ? Qt::Key_Down : Qt::Key_Right;
        moves.ms.push_back(timed([&] { key(grid, k); }));
    }

    Series place{"place + delete element", {}};
    for (int i = 0; i < 200; ++i) {
        editor.SelectCell(2000 + i, 9);
        place.ms.push_back(timed([&] {
            editor.InsertElement(4); // a coil: its operand entry opens
            key(editor.EditBox(), Qt::Key_Escape);
        }));
        place.ms.push_back(timed([&] { editor.DeleteCommand(217); }));
    }

    Series typing{"type operand", {}};
    for (int i = 0; i < 200; ++i) {
        editor.SelectCell(1000 + i, 0);
        typing.ms.push_back(timed([&] {
            editor.OpenOperandEditor(editor.CursorLine(), 0);
            const QString digits = QString::number(i % 500);
            for (QChar c : digits)
                key(editor.EditBox(), Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
            key(editor.EditBox(), Qt::Key_Return);
        }));
    }

    std::printf("ladder view benchmark (offscreen, 800 x 600, %d visible rows)\n", editor.Geometry().visibleRows);
    std::printf("baseline: plain widget painting 250 texts: median %.3f ms\n", baseMs);
    std::printf("%-26s %8s %8s %8s %10s %s\n", "event", "p50", "p99", "max", "p50/base", "");
    bool fits = true;
    for (const Series *s : {&paging, &moves, &place, &typing}) {
        const double p50 = median(s->ms);
        const double p99 = percentile(s->ms, 0.99);
        const double worst = *std::max_element(s->ms.begin(), s->ms.end());
        fits = fits && p99 < 16.0;
        const long at = long(std::max_element(s->ms.begin(), s->ms.end()) - s->ms.begin());
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::printf("  worst at event %ld\n", at);
        std::printf("%-26s %7.3fms %7.3fms %7.3fms %9.2fx %s\n", s->name, p50, p99, worst, p50 / baseMs,
                    p99 < 16.0 ? "" : "(p99 over a frame)");
    }
    std::printf("goal (p99 < 16 ms): %s\n", fits ? "met" : "not met");
    return 0;
}
