// bench-libs: ladder_ui app project ladder support
//
// The ladder editor window as the user has it (offscreen): the real TFmEditor of a
// project whose work ladder holds 3000 lines with every element kind and a rung
// documentation every 24 lines, driven by a scripted session through the window's own
// event path: typing operands into the in-place entry, inserting elements from the
// palettes, scrolling (page keys, cursor keys, the wheel), marking, copying and pasting
// blocks, and finding and replacing operands through the find dialog. Each event is
// timed until the window has handled it and repainted (posted events included). It
// prints p50, p99 and the worst of each kind against an empty event round trip of the
// same window (a key no command takes), and checks p99 against a 16 ms frame.
//
// usage: bench_ladder_view [rounds]   (default 1; each round is the whole session)
#include "korvel/app/TGlobEnv.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "platform/FilePaths.h"
#include "support/TScriptFile.h"
#include "support/Texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

double since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Lets the window finish what the event started: posted messages, layout, repaint.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double timed(const std::function<void()> &f)
{
    const auto t0 = Clock::now();
    f();
    settle();
    return since(t0);
}

// A key press and release to the focused control, through the application's filters
// as a real key reaches the window.
void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier, const QString &text = QString(), QWidget *fallback = nullptr)
{
    QWidget *w = QApplication::focusWidget();
    if (!w)
        w = fallback;
    if (!w)
        return;
    QKeyEvent press(QEvent::KeyPress, k, m, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m, text);
    QCoreApplication::sendEvent(w, &release);
}

void typeText(const QString &text)
{
    for (QChar c : text) {
        const int k = c.isDigit() ? Qt::Key_0 + (c.unicode() - '0') : int(c.toUpper().unicode());
        key(k, Qt::NoModifier, QString(c));
    }
}

// Lines kept free inside the program for the palette inserts, and at its end for the
// block moves (a paste inserts its lines before the source is removed).
constexpr int kFreeFirst = 1200, kFreeLines = 40, kRoomAtEnd = 120;

// Every element kind in groups of four lines, over the whole program but the free
// lines, with a rung documentation every 24 lines.
void buildProgram(TLadderDocument &p)
{
    std::vector<int> codes;
    for (int i = 0; i < LadderTables::InstructionCount; ++i)
        if (LadderTables::Instructions[i].code > 1 && LadderTables::Instructions[i].height <= 4)
            codes.push_back(LadderTables::Instructions[i].code);
    int slot = 0;
    for (int line = 0; line + 4 <= TLdProgAcs::Lines - kRoomAtEnd; line += 4) {
        if (line >= kFreeFirst && line < kFreeFirst + kFreeLines)
            continue;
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
}

// Counts the message boxes the session would have shown (none should be).
class CountingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &text, unsigned) override
    {
        if (shown++ < 3)
            std::fprintf(stderr, "message: %s\n", qPrintable(text.left(160)));
        return MbAnswer::Yes;
    }
    int shown = 0;
};

// Runs `f` on the find dialog as soon as it is shown.
void onFindDialog(std::function<void(TFmFind *)> f)
{
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto *d = qobject_cast<TFmFind *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            f(d);
        }
    });
    timer->start();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;

    // A project in scratch folders with a controller the database knows (model 500).
    QTemporaryDir programDir, dataDir;
    platform::FilePaths::setProgramDirOverride(programDir.path());
    platform::FilePaths::setDataRootOverride(dataDir.path());
    TGlobEnv *env = GetGlobEnv();
    env->LanguageId = TGlobEnv::LanguagePortuguese;
    {
        TScriptFile db;
        db.append({QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=500"), QStringLiteral("001_CT_NAME=KT500")});
        if (db.Save(programDir.filePath(QStringLiteral("KORVELDB0416.hsf"))) != 0) {
            std::fprintf(stderr, "cannot write the controller database\n");
            return 1;
        }
    }
    {
        // The documentation template the installation delivers.
        QFile doc(programDir.filePath(QStringLiteral("DOCBASE0416.TXT")));
        if (doc.open(QIODevice::WriteOnly))
            doc.write("Documentacao\r\n");
    }
    TPlcDb plcDb(programDir.filePath(QStringLiteral("KORVELDB0416.hsf")));
    env->PlcDb = &plcDb;
    env->Generation = 3;
    env->WorkDir = dataDir.filePath(QStringLiteral("WorkFolder")) + QLatin1Char('/');
    QDir().mkpath(env->WorkDir);
    TAppProgram project(env);
    project.SetMessageFunction([](int) { return int(MrYes); });
    if (const int r = project.New(QString()); r != 0) {
        std::fprintf(stderr, "new project: %d\n", r);
        return 1;
    }
    CtrlConfigStruct &c = project.Descriptor().ctrl;
    c.modelCode = 500;
    c.rackCount = 1;
    c.racks[0].moduleCount = 1;
    ModuleConfigStruct &m = c.racks[0].modules[0];
    m.kind = 5002;
    int n = 0;
    for (int kind : {4001, 4002, 4003, 4004})
        for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
            m.channels[size_t(n++)].kind = kind;
    m.channelCount = n;
    project.SetProjectPath(dataDir.filePath(QStringLiteral("TESTE.PJW")));
    {
        TLadderDocument ladder;
        buildProgram(ladder);
        if (const int r = ladder.Save(project.GetWorkFilePath(QStringLiteral("LBF"))); r != 0) {
            std::fprintf(stderr, "saving the ladder: %d\n", r);
            return 1;
        }
    }
    AppPreferences preferences;
    AppContext &context = GetAppContext();
    context.Program = &project;
    context.Preferences = &preferences;
    CountingPresenter presenter;
    SetMessagePresenter(&presenter);

    QObject mainWindow;
    TFmEditor window(&mainWindow, context, GetMainWindowState());
    if (window.Status() != 0) {
        std::fprintf(stderr, "the editor did not open: %d\n", window.Status());
        return 1;
    }
    window.resize(1100, 760);
    window.show();
    window.activateWindow();
    settle();
    TLadderEditor *ed = window.Editor();
    TLadderDocument *prog = window.Program();
    ed->FocusGrid();
    settle();
    QWidget *grid = ed->ScrollBar();

    Series empty{"empty event round trip", {}};
    Series typing{"typing (one key)", {}};
    Series palette{"palette insert", {}};
    Series paging{"scrolling: page keys", {}};
    Series cursor{"scrolling: cursor keys", {}};
    Series wheel{"scrolling: wheel", {}};
    Series block{"block mark, cut, paste", {}};
    Series replace{"replace (find dialog)", {}};
    Series find{"find (find dialog)", {}};
    Series findNext{"find next (Ctrl+P)", {}};
    auto keyTimed = [&](Series &s, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString()) {
        s.ms.push_back(timed([&] { key(k, mods, text, grid); }));
    };

    for (int round = 0; round < rounds; ++round) {
        // The baseline: a key no command takes, through the same window and filters.
        for (int i = 0; i < 300; ++i)
            keyTimed(empty, Qt::Key_F24);

        // Scrolling: page keys across the program and back, cursor keys, the wheel.
        ed->SelectCell(0, 0);
        settle();
        for (int i = 0; i < 200; ++i)
            keyTimed(paging, i < 150 ? Qt::Key_PageDown : Qt::Key_PageUp);
        for (int i = 0; i < 400; ++i)
            keyTimed(cursor, (i / 40) % 2 ? Qt::Key_Down : Qt::Key_Right);
        for (int i = 0; i < 100; ++i) {
            const int delta = i < 70 ? -120 : 120;
            wheel.ms.push_back(timed([&] {
                QWheelEvent wheel(QPointF(300, 300), ed->mapToGlobal(QPointF(300, 300)), QPoint(), QPoint(0, delta),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QCoreApplication::sendEvent(ed, &wheel);
            }));
        }

        // Typing: F6 opens the operand entry of an element, digits, Enter applies it.
        for (int i = 0; i < 100; ++i) {
            ed->SelectCell(400 + 4 * i, 0);
            ed->FocusGrid();
            settle();
            keyTimed(typing, Qt::Key_F6);
            if (!ed->EditBox()->IsEditing())
                continue;
            key(Qt::Key_A, Qt::ControlModifier, QString(), grid); // select what the entry holds
            const QString digits = QString::number(100 + i);
            for (QChar ch : digits)
                keyTimed(typing, Qt::Key_0 + (ch.unicode() - '0'), Qt::NoModifier, QString(ch));
            keyTimed(typing, Qt::Key_Return);
        }

        // Palette inserts on the free lines: each palette button of the basic sheet, its
        // operand typed and entered.
        const int freeLine = kFreeFirst + 40 * round;
        for (int i = 0; i < 36 && round * 40 < kFreeLines; ++i) {
            QToolButton *button = window.Button(QStringLiteral("TbBasic"), i % 6);
            if (!button || !button->isEnabled())
                continue;
            ed->SelectCell(freeLine + 5 * (i / 6), i % 6);
            ed->FocusGrid();
            settle();
            palette.ms.push_back(timed([&] { button->click(); }));
            if (ed->EditBox()->IsEditing()) {
                typeText(QStringLiteral("%1").arg(10 + i));
                key(Qt::Key_Return);
                settle();
                // A two-row element asks for its second operand too.
                for (int k = 0; k < 3 && ed->EditBox()->IsEditing(); ++k) {
                    typeText(QStringLiteral("%1").arg(20 + i));
                    key(Qt::Key_Return);
                    settle();
                }
            }
        }
        ed->FocusGrid();
        settle();

        // Blocks: mark 24 lines, cut them and paste them further down (a move); 30 times.
        for (int i = 0; i < 30; ++i) {
            ed->SelectCell(100 + 24 * i, 0);
            settle();
            keyTimed(block, Qt::Key_I, Qt::ControlModifier);
            ed->SelectCell(123 + 24 * i, 0);
            settle();
            keyTimed(block, Qt::Key_F, Qt::ControlModifier);
            keyTimed(block, Qt::Key_X, Qt::ControlModifier);
            ed->SelectCell(1500 + 24 * i, 0);
            settle();
            keyTimed(block, Qt::Key_V, Qt::ControlModifier);
        }

        // Find and replace: the find dialog replaces a run of M operands by another and
        // finds one of them; then "find next" from the cursor.
        for (int i = 0; i < 20; ++i) {
            const int from = 20 + (i % 2) * 200, to = 220 - (i % 2) * 200;
            ed->SelectCell(0, 0);
            ed->FocusGrid();
            settle();
            Clock::time_point findStart;
            bool ran = false;
            onFindDialog([&](TFmFind *d) {
                d->FindEdit()->setText(QStringLiteral("M%1").arg(from));
                d->ReplaceEdit()->setText(QStringLiteral("M%1").arg(to));
                d->QuantityEdit()->setText(QStringLiteral("4"));
                d->AdvancedBox()->setChecked(true);
                // The dialog is on the screen before its button can be clicked.
                settle();
                replace.ms.push_back(timed([&] { d->ReplaceClicked(); }));
                d->FindEdit()->setText(QStringLiteral("M%1").arg(to + 1));
                ran = true;
                findStart = Clock::now();
                d->FindClicked();
            });
            key(Qt::Key_F3, Qt::NoModifier, QString(), grid);
            settle();
            if (ran)
                find.ms.push_back(since(findStart)); // the find, the dialog's close and the cursor placed
            for (int k = 0; k < 5; ++k)
                keyTimed(findNext, Qt::Key_P, Qt::ControlModifier);
        }
    }

    const double base = std::max(percentile(empty.ms, 0.5), 1e-3);
    std::printf("ladder editor window benchmark (offscreen, %d x %d, %d visible rows, %d of %d lines used, %d round%s)\n",
                window.width(), window.height(), ed->Geometry().visibleRows, prog->UsedLineCount(), int(TLdProgAcs::Lines),
                rounds,
                rounds == 1 ? "" : "s");
    std::printf("%-28s %6s %9s %9s %9s %10s\n", "event", "count", "p50", "p99", "max", "p50/empty");
    bool fits = true;
    for (const Series *s : {&empty, &typing, &palette, &paging, &cursor, &wheel, &block, &replace, &find, &findNext}) {
        if (s->ms.empty()) {
            std::printf("%-28s %6d (none ran)\n", s->name, 0);
            fits = false;
            continue;
        }
        const double p50 = percentile(s->ms, 0.5);
        const double p99 = percentile(s->ms, 0.99);
        const double worst = *std::max_element(s->ms.begin(), s->ms.end());
        if (s != &empty)
            fits = fits && p99 < 16.0;
        std::printf("%-28s %6zu %7.3fms %7.3fms %7.3fms %9.1fx %s\n", s->name, s->ms.size(), p50, p99, worst,
                    p50 / base, p99 < 16.0 ? "" : "(p99 over a frame)");
    }
    std::printf("message boxes the session raised (answered Yes): %d\n", presenter.shown);
    std::printf("goal (p99 < 16 ms for every kind): %s\n", fits ? "met" : "not met");
    SetMessagePresenter(nullptr);
    window.close();
    settle();
    context.Program = nullptr;
    env->PlcDb = nullptr;
    platform::FilePaths::setProgramDirOverride(QString());
    platform::FilePaths::setDataRootOverride(QString());
    return 0;
}
