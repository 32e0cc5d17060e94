// Korvel walked as a user walks it, through its windows only, for every controller
// generation: the real main window with the windows the program installs, started on
// what the build delivers into an empty data folder, and the controller double running
// as a program of its own. Nothing is written, set or called behind the windows' back:
// the project, the controller, the port and the station come from the windows, the
// program is typed in the editor, compiled, loaded, run and debugged from the menus, and
// the double's field (its inputs) is driven through the double's own control lines.

#include "comm/TCodeGeneration.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/CommSettingsRoad.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/project/AppContext.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/InspectList.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/TDebugEditBox.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/ui/TFmStat.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/StartedProgram.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-window-road-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// Draw states of the debugger's view.
constexpr int kContactOn = 111, kContactOff = 110, kCoilOn = 114, kCoilOff = 4, kCoilForcedOn = 106;

// What differs between the roads: the generation of the double and the controller model
// the user picks for it, the I/O module put into the expansion slot, the station the
// double answers as, and whether the double is reached over TCP instead of its
// pseudo-terminal.
struct Road {
    const char *name;
    int generation;
    int32_t model;
    int32_t module;
    int station;
    bool tcp;
};

std::ostream &operator<<(std::ostream &os, const Road &r)
{
    return os << r.name;
}

// The controller double program of one generation, on the pseudo-terminal it prints or on
// a TCP port of its own; it runs the program loaded into it (its animation moves input 0
// until the test types the inputs); its control lines set its inputs and dump its memory.
class DoubleProgram
{
public:
    DoubleProgram(const Road &road)
    {
        QStringList args = {QStringLiteral("--generation"), QString::number(road.generation), QStringLiteral("--station"),
                            QString::number(road.station), QStringLiteral("--animate"), QStringLiteral("--animate-ms"),
                            QStringLiteral("100")};
        if (road.tcp) {
            // A port free at this moment, given to the double.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            m_port = probe.serverPort();
            probe.close();
            args << QStringLiteral("--tcp") << QString::number(m_port);
        }
        if (!m_program.start(QStringLiteral(KORVEL_SCP_DOUBLE), args))
            return;
        const QString first = m_program.nextLine(QStringLiteral("serving "));
        if (!first.isEmpty())
            m_serving = first.mid(8);
    }
    const QString &serving() const { return m_serving; }
    int port() const { return m_port; }

    void control(const QString &line) { m_program.writeLine(line); }
    // `length` bytes at `address` of the double's "near" or "far" memory or "flash3".
    QByteArray dump(const char *where, int address, int length)
    {
        control(QStringLiteral("dump %1 %2 %3").arg(QLatin1String(where)).arg(address).arg(length));
        const QString line = m_program.nextLine([](const QString &l) {
            return l.startsWith(QLatin1String("dump ")) || l.startsWith(QLatin1String("control not understood"));
        });
        return line.startsWith(QLatin1String("dump ")) ? QByteArray::fromHex(line.mid(5).toLatin1()) : QByteArray();
    }

private:
    StartedProgram m_program;
    QString m_serving;
    int m_port = 0;
};

using commroad::pick;

QStringList memoLines(QPlainTextEdit *memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The rungs the user types: I0 and not I1 to O0; a timer of I0 (accumulator M20, preset
// M21) to O1; a MOV of M10 into D10; an ADD of D10 and D11 into D12; the end.
const QStringList kRungs = {
    "NOC=I0 NCC=I1 - - - - - - - RLY=O0",
    "NOC=I0 TMR=M20 - - - - - - - RLY=O1",
    "- :=M21 . . . . . . . .",
    "MOV=M10 - - - - - - - - RLY=R5",
    ":=D10 . . . . . . . . .",
    "ADD=D10 - - - - - - - - RLY=R6",
    ":=D11 . . . . . . . . .",
    ":=D12 . . . . . . . . .",
    "- - - - - - - - - ENP",
};

class WindowRoad : public MainWindowBase, public ::testing::WithParamInterface<Road>
{
protected:
    void SetUp() override
    {
        // A fresh install: the data files the build delivers, copied as they stand into
        // a program folder of this test's own (the program writes its settings there),
        // and the windows the program installs at its start.
        SetUpMainWindow("compiler_tests", Delivered::AllCopied, [] {
            InstallLoadCommands();
            InstallCommSetupWindows();
            InstallDebugger();
            InstallHardwareConfiguration();
        });
        presenter.otherwise = MbAnswer::Yes;
        presenter.yesToQuestions = true;
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        MainWindowBase::TearDown();
    }

    const Road &road() const { return GetParam(); }
    QString shown() const { return presenter.texts.join(QLatin1Char('|')); }
    // What the lamps of the port and the station say, and the window the user is in.
    QString linkState() const
    {
        const QWidget *active = QApplication::activeWindow();
        return QStringLiteral("port: %1; station: %2; active: %3")
            .arg(window->PortLight->toolTip(), window->ConnLight->toolTip(),
                 active ? QString::fromLatin1(active->metaObject()->className()) : QStringLiteral("none"));
    }
    QString shotName(const char *name) const
    {
        return QStringLiteral("road_%1_%2").arg(QLatin1String(road().name), QLatin1String(name));
    }
    void step(const char *name)
    {
        QCoreApplication::sendPostedEvents();
        shot(window.get(), shotName(name));
    }
    bool waitEnabled(const char *name)
    {
        QAction *a = action(name);
        return a && WaitFor([a] { return a->isEnabled(); });
    }
    void triggerWhenEnabled(const char *name)
    {
        ASSERT_TRUE(waitEnabled(name)) << name << ": " << shown().toStdString();
        action(name)->trigger();
    }

    // 1. A new project through the project dialog, saved into a folder of its own.
    void newSavedProject(const QString &path)
    {
        startWindow();
        if (HasFatalFailure())
            return;
        newProject(QStringLiteral("estrada"));
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        chooseFile(path);
        action("AcSave")->trigger();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(path); }));
        step("1_project");
    }

    // 2. The controller model with the road's I/O module in its expansion slot (slot 0
    // holds the model's own processor with its I/O; module 0 leaves the slot empty).
    void controllerSetup()
    {
        bool asked = false;
        whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
            asked = true;
            const auto &models = d->ControllerEntries();
            pick(d->CbCtrl, int(std::find(models.begin(), models.end(), road().model) - models.begin()));
            if (road().module == 0) { // the processor's own I/O only
                shot(d, shotName("2_controller_setup"));
                d->BitBtn3->click();
                return;
            }
            for (const TEqpTreeMan &m : d->TreeView1->Records())
                if (m.NodeType == TEqpTreeMan::SlotNode && m.Rack == 0 && m.Slot == 1 && m.Channel == -1)
                    d->TreeView1->setCurrentItem(m.Node);
            const auto &codes = d->ModuleEntries();
            const auto it = std::find(codes.begin(), codes.end(), road().module);
            if (it != codes.end()) {
                pick(d->CbMod, int(it - codes.begin()));
            } else {
                QStringList offered;
                for (int i = 0; i < d->CbMod->count(); ++i)
                    offered << QStringLiteral("%1 %2").arg(codes[size_t(i)]).arg(d->CbMod->itemText(i));
                ADD_FAILURE() << "module " << road().module << " not offered in slot 1: "
                              << offered.join(QLatin1String(", ")).toStdString();
            }
            shot(d, shotName("2_controller_setup"));
            d->BitBtn3->click();
        });
        action("AcCtrlSetup")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(asked);
        const CtrlConfigStruct &c = window->Program()->Descriptor().ctrl;
        ASSERT_EQ(c.modelNumber, road().model) << shown().toStdString();
        ASSERT_GE(c.racks[0].moduleCount, 1);
        step("2_controller");
    }

    // 3. The port of the double: its pseudo-terminal under COM1 at 9600 baud, or a TCP
    // channel to its port with the station linked to it; then the station found and set,
    // and the main window linked to the controller it names.
    void communication(const DoubleProgram &dbl)
    {
        commroad::Link link;
        link.devicePath = dbl.serving();
        link.tcpPort = road().tcp ? dbl.port() : 0;
        link.station = road().station;
        link.shotName = [this](const char *step) { return shotName(("3_" + std::string(step)).c_str()); };
        link.shown = [this] { return shown(); };
        ASSERT_NO_FATAL_FAILURE(commroad::configure(*window, link));

        QString found;
        whenModal<TFmFindS>([&](TFmFindS *d) {
            d->SbIdentifica->click();
            if (!WaitFor([&] { return !d->StIdSta->text().isEmpty(); }))
                ADD_FAILURE() << "no station found: " << shown().toStdString();
            found = d->StIdSta->text();
            shot(d, shotName("3_find_station"));
            d->BtClose->click();
        });
        triggerWhenEnabled("AcFindId");
        ASSERT_EQ(found, QString::number(road().station)) << shown().toStdString();

        ASSERT_NO_FATAL_FAILURE(commroad::station(*window, link));
        ASSERT_TRUE(WaitFor([&] { return window->CtrlCom() && window->CtrlCom()->Identified; })) << shown().toStdString();
        // The status bar names the controller's firmware.
        ASSERT_TRUE(WaitFor([&] { return screenTexts().join(QLatin1Char('|')).contains(QStringLiteral(" [ F-")); }))
            << screenTexts().join(QLatin1Char('|')).toStdString();
        step("3_linked");
    }

    // 4. The rungs typed in the ladder editor with the keyboard and its palette, saved
    // with the editor's Ctrl+S.
    void ladder()
    {
        action("AcLadder")->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        editor->activateWindow();
        TLadderEditor *ed = editor->Editor();
        ed->FocusGrid();
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : ed->ScrollBar(), k, m);
            QCoreApplication::processEvents();
        };
        // An element by its key at (line, column), its operands typed row by row.
        const auto element = [&](int line, int column, Qt::Key k, const QStringList &operands,
                                 Qt::KeyboardModifiers m = Qt::NoModifier) {
            ed->SelectCell(line, column);
            key(k, m);
            for (int row = 0; row < operands.size(); ++row) {
                ASSERT_TRUE(WaitFor([&] { return ed->EditBox()->IsEditing() && ed->CursorLine() == line + row; }, 30000))
                    << "operand row " << row << " of line " << line;
                QTest::keyClicks(ed->EditBox(), operands[row]);
                QTest::keyClick(ed->EditBox(), Qt::Key_Return);
            }
            ASSERT_TRUE(WaitFor([&] { return !ed->IsEditing(); }, 30000));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        };
        // Horizontal links on `line` from `from` up to the coil.
        const auto links = [&](int line, int from) {
            for (int c = from; c < 9; ++c) {
                ed->SelectCell(line, c);
                if (TBaseLadElement::ElementCode(*editor->Program()->CellAt(line, c)) != LadderCode::HorizontalLink)
                    key(Qt::Key_H);
            }
        };
        ASSERT_NO_FATAL_FAILURE(element(0, 0, Qt::Key_A, {"I0"}));
        ASSERT_NO_FATAL_FAILURE(element(0, 1, Qt::Key_F, {"I1"}));
        ASSERT_NO_FATAL_FAILURE(element(0, 2, Qt::Key_B, {"O0"}));
        links(0, 2);
        ASSERT_NO_FATAL_FAILURE(element(1, 0, Qt::Key_A, {"I0"}));
        ASSERT_NO_FATAL_FAILURE(element(1, 1, Qt::Key_T, {"M20", "M21"}));
        ASSERT_NO_FATAL_FAILURE(element(1, 2, Qt::Key_B, {"O1"}));
        links(1, 2);
        ASSERT_NO_FATAL_FAILURE(element(3, 0, Qt::Key_M, {"M10", "D10"}));
        ASSERT_NO_FATAL_FAILURE(element(3, 1, Qt::Key_B, {"R5"}));
        links(3, 1);
        ASSERT_NO_FATAL_FAILURE(element(5, 0, Qt::Key_Plus, {"D10", "D11", "D12"}, Qt::KeypadModifier));
        ASSERT_NO_FATAL_FAILURE(element(5, 1, Qt::Key_B, {"R6"}));
        links(5, 1);
        ed->SelectCell(8, 0);
        QTest::mouseClick(editor->Button(QStringLiteral("TbFlux"), 5), Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(LadderPicture::picture(*editor->Program(), 0, int(kRungs.size())), kRungs);
        shot(editor, shotName("4_ladder"));
        ed->FocusGrid();
        key(Qt::Key_S, Qt::ControlModifier);
        const QString lbf = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(lbf); }));
        step("4_saved");
    }

    // 5. "Compilar e carregar" compiles the program and loads it into the double, which
    // then holds the compiled code; the statistics show its figures; "Executar" runs it.
    void compileLoadRun(DoubleProgram &dbl)
    {
        // The user goes back to the main window for its commands; the editor stays open.
        window->activateWindow();
        bool loadFailed = false;
        whenModal<TFmLoad>([&](TFmLoad *w) {
            auto *poll = new QTimer(w);
            QObject::connect(poll, &QTimer::timeout, w, [&, w] {
                if (w->BtEnd->isEnabled() && !w->Running()) {
                    loadFailed = true;
                    shot(w, shotName("5_load_failed"));
                    w->BtEnd->click();
                }
            });
            poll->start(20);
        });
        presenter.texts.clear();
        triggerWhenEnabled("AcLoad");
        ASSERT_FALSE(loadFailed) << shown().toStdString();
        const QString compiled = window->Program()->GetWorkFilePath(QStringLiteral("BLC"));
        ASSERT_TRUE(QFileInfo::exists(compiled)) << shown().toStdString();
        expectDoubleHolds(dbl, compiled);

        // The statistics of the loaded program.
        QString codeBytes;
        whenModal<TFmStat>([&](TFmStat *d) {
            codeBytes = d->SgStatics->item(1, 1)->text();
            shot(d, shotName("5_statistics"));
            d->done(1);
        });
        triggerWhenEnabled("AcStatistics");
        ASSERT_GT(codeBytes.toInt(), 0) << shown().toStdString();

        step("5_loaded");

        // The controller pane names the loaded program; Executar turns its light green.
        ASSERT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("ESTRADA"); }))
            << window->StCtrProg->text().toStdString();
        triggerWhenEnabled("AcCtrRun");
        ASSERT_TRUE(WaitFor([&] { return window->CtrlLight->trafficLight() == st3Verde; }))
            << window->CtrlLight->trafficLight() << " " << linkState().toStdString() << " " << shown().toStdString();
        EXPECT_EQ(window->CtrlLight->toolTip(), LoadText(40155)); // "Controlador em operação"
        step("5_running");
    }

    // 5b. A rung typed in the editor, kept in the work folder and abandoned: the project is
    // as the editor left it before, nothing more to save, its code current (the pane's
    // mark), and the debugger's check finds the controller's program up to date.
    void abandonedEdit()
    {
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
        const auto readLbf = [this] {
            QFile f(window->Program()->GetWorkFilePath(QStringLiteral("LBF")));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const auto mark = [this] {
            const QVariant icon = window->HcPrj->model()->headerData(0, Qt::Horizontal, Qt::DecorationRole);
            return qvariant_cast<QIcon>(icon).pixmap(16).toImage();
        };
        const QByteArray before = readLbf();
        const bool saveBefore = action("AcSave")->isEnabled();
        const MainWindowState marks = GetMainWindowState();
        const bool current = IsCodeCurrent();
        const QImage markBefore = mark();
        ASSERT_EQ(window->Program()->CheckControllerProgram(), 0) << shown().toStdString();

        editor->activateWindow();
        TLadderEditor *ed = editor->Editor();
        ed->FocusGrid();
        ed->SelectCell(10, 0);
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : ed->ScrollBar(), Qt::Key_A);
        ASSERT_TRUE(WaitFor([&] { return ed->EditBox()->IsEditing(); }, 30000));
        QTest::keyClicks(ed->EditBox(), QStringLiteral("I2"));
        QTest::keyClick(ed->EditBox(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return !ed->IsEditing(); }, 30000));
        ASSERT_TRUE(WaitFor([&] { return readLbf() != before; }, 30000));
        EXPECT_TRUE(action("AcSave")->isEnabled());
        presenter.texts.clear();
        editor->RunCommand(219);
        ASSERT_TRUE(WaitFor([] { return GetAppContext().LadderEditorWindow == nullptr; }, 30000));
        QCoreApplication::sendPostedEvents();

        EXPECT_EQ(readLbf(), before);
        EXPECT_EQ(action("AcSave")->isEnabled(), saveBefore);
        EXPECT_EQ(GetMainWindowState().UnflushedMask, marks.UnflushedMask);
        EXPECT_EQ(GetMainWindowState().UnsavedMask, marks.UnsavedMask);
        EXPECT_EQ(IsCodeCurrent(), current);
        EXPECT_EQ(mark(), markBefore);
        EXPECT_EQ(window->Program()->CheckControllerProgram(), 0) << shown().toStdString();
        step("5_abandoned");
    }

    // The code of the compiled file as the double holds it: the first generation's code
    // in its application flash page at the load address, the later generations' first
    // bank and program base (less the head the loader writes for itself) in memory.
    void expectDoubleHolds(DoubleProgram &dbl, const QString &compiled)
    {
        if (road().generation == 1) {
            TFileMannager file;
            ASSERT_EQ(file.OpenFile(compiled, 102), 0);
            QByteArray all;
            file.ReadAll(all);
            file.Close();
            const QByteArray header = all.mid(TControllerAcs::DescriptorCopySize, TControllerAcs::ProgramHeaderSize);
            const QByteArray code = all.mid(TControllerAcs::DescriptorCopySize + TControllerAcs::ProgramHeaderSize);
            const int at = uint8_t(header.at(10)) | (uint8_t(header.at(11)) << 8);
            ASSERT_FALSE(code.isEmpty());
            EXPECT_EQ(dbl.dump("flash3", at, int(code.size())).toHex(), code.toHex());
            return;
        }
        TCodeGeneration reader;
        CodeFileHeader header;
        qint64 length = 0;
        int status = 0;
        ASSERT_EQ(reader.ReadCodeFileHeader(compiled, header, length), 0);
        const QByteArray body = reader.ReadCodeFileBody(compiled, length, status);
        ASSERT_EQ(status, 0);
        ASSERT_GE(header.blockCount, 2);
        constexpr int kBaseHead = 30; // the loader's bank number and flags
        for (int i = 0; i < 2; ++i) {
            const CodeBlockDescriptor &b = header.blocks[size_t(i)];
            const QByteArray want = body.mid(header.BlockOffset(i), b.length);
            // The code area lies above the 64 KB.
            const QByteArray held = dbl.dump(b.loadAddress >= 0x10000 ? "far" : "near", int(b.loadAddress), int(b.length));
            const int skip = i == 1 ? kBaseHead : 0;
            EXPECT_EQ(held.mid(skip).toHex(), want.mid(skip).toHex()) << "block " << i;
        }
    }

    // 6. The debugger on the program the double runs: the timer's preset M21 typed into its
    // cell; O0 follows "I0 and not I1" for every combination typed into the double; the
    // timer's accumulator counts while I0 is on and O1 follows at the preset; M10 and D11
    // typed in give D10 and D12 through MOV and ADD; O0 forced on over the program and
    // released back to it; M21 and D12 put into the inspect list, kept in the work folder
    // while it is open and across close and reopen.
    void debug(DoubleProgram &dbl)
    {
        triggerWhenEnabled("AcDebug");
        auto *w = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
        ASSERT_NE(w, nullptr) << shown().toStdString();
        TLadDebugger *view = w->View();
        ASSERT_NE(view, nullptr);
        const auto inputs = [&](bool i0, bool i1) {
            dbl.control(QStringLiteral("input 0 %1").arg(i0 ? 1 : 0));
            dbl.control(QStringLiteral("input 1 %1").arg(i1 ? 1 : 0));
        };
        const auto value = [&](int line, int column) { return view->CellOperandText(line, column, 0); };
        const auto type = [&](int line, int column, const QString &text) {
            view->SelectCell(line, column);
            QTest::keyClick(view->ScrollBar(), Qt::Key_F6);
            TDebugEditBox *box = view->EditBox();
            ASSERT_TRUE(box->isVisible());
            box->setText(text);
            QTest::keyClick(box, Qt::Key_Return);
        };
        const auto states = [&] {
            return QStringLiteral("I0 %1 O0 %2 M20 %3 O1 %4 | %5")
                .arg(view->CellDrawState(0, 0))
                .arg(view->CellDrawState(0, 9))
                .arg(value(1, 1))
                .arg(view->CellDrawState(1, 9))
                .arg(shown())
                .toStdString();
        };
        inputs(false, false);
        ASSERT_TRUE(WaitFor([&] {
            return view->CellDrawState(0, 0) == kContactOff && view->CellDrawState(0, 9) == kCoilOff &&
                   value(1, 1) == QStringLiteral("0");
        })) << states();
        shot(w, shotName("6_debugger"));

        // The preset: 50 ticks of the timer's time base (100 ms).
        ASSERT_NO_FATAL_FAILURE(type(2, 1, QStringLiteral("50")));
        ASSERT_TRUE(WaitFor([&] { return value(2, 1) == QStringLiteral("50"); })) << value(2, 1).toStdString();

        // O0 = I0 and not I1.
        const bool combinations[][2] = {{true, false}, {true, true}, {false, true}, {false, false}};
        for (const auto &c : combinations) {
            inputs(c[0], c[1]);
            const int o0 = c[0] && !c[1] ? kCoilOn : kCoilOff;
            ASSERT_TRUE(WaitFor([&] {
                return view->CellDrawState(0, 0) == (c[0] ? kContactOn : kContactOff) && view->CellDrawState(0, 9) == o0;
            })) << "I0 " << c[0] << " I1 " << c[1] << ": " << states();
        }
        shot(w, shotName("6_input_on"));

        // I0 on: the accumulator counts, O1 off below the preset and on at it.
        inputs(true, false);
        ASSERT_TRUE(WaitFor([&] {
            const int m20 = value(1, 1).toInt();
            return m20 > 1 && m20 < 50 && view->CellDrawState(1, 9) == kCoilOff;
        })) << states();
        ASSERT_TRUE(WaitFor([&] { return value(1, 1) == QStringLiteral("50") && view->CellDrawState(1, 9) == kCoilOn; }))
            << states();
        shot(w, shotName("6_timer_done"));
        inputs(false, false);
        ASSERT_TRUE(WaitFor([&] { return value(1, 1) == QStringLiteral("0") && view->CellDrawState(1, 9) == kCoilOff; }))
            << states();

        // MOV M10 into D10, ADD D10 and D11 into D12.
        ASSERT_NO_FATAL_FAILURE(type(3, 0, QStringLiteral("7")));
        ASSERT_TRUE(WaitFor([&] { return value(3, 0) == QStringLiteral("7"); })) << value(3, 0).toStdString();
        ASSERT_NO_FATAL_FAILURE(type(6, 0, QStringLiteral("2.5")));
        ASSERT_TRUE(WaitFor([&] {
            return value(3, 0).toDouble() == 7.0 && value(4, 0).toDouble() == 7.0 && value(6, 0).toDouble() == 2.5 &&
                   value(7, 0).toDouble() == 9.5;
        })) << value(3, 0).toStdString() << " " << value(4, 0).toStdString() << " " << value(6, 0).toStdString() << " "
            << value(7, 0).toStdString();
        shot(w, shotName("6_mov_add"));

        // O0 forced on while the program keeps it off, then released back to the program.
        view->SelectCell(0, 9);
        view->UpdatePopupMenu();
        ASSERT_TRUE(view->DebuggerItem(TLadDebugger::TagForceOn)->isEnabled());
        view->DebuggerItem(TLadDebugger::TagForceOn)->trigger();
        ASSERT_TRUE(WaitFor([&] { return view->CellDrawState(0, 9) == kCoilForcedOn; })) << states();
        shot(w, shotName("6_forced"));
        view->UpdatePopupMenu();
        ASSERT_TRUE(view->DebuggerItem(TLadDebugger::TagRelease)->isEnabled());
        view->DebuggerItem(TLadDebugger::TagRelease)->trigger();
        ASSERT_TRUE(WaitFor([&] { return view->CellDrawState(0, 9) == kCoilOff; })) << states();
        inputs(true, false);
        ASSERT_TRUE(WaitFor([&] { return view->CellDrawState(0, 9) == kCoilOn; })) << states();
        inputs(false, false);

        // Two entries for the inspect list, from the popup.
        view->SelectCell(2, 1);
        view->UpdatePopupMenu();
        view->DebuggerItem(TLadDebugger::TagInspect)->trigger();
        view->SelectCell(7, 0);
        view->UpdatePopupMenu();
        view->DebuggerItem(TLadDebugger::TagInspect)->trigger();
        ASSERT_TRUE(WaitFor([&] {
            const QStringList lines = memoLines(w->MeInspect);
            return lines.size() == 2 && lines[0] == QStringLiteral("M0021: 50") && lines[1].startsWith("D0012: ");
        })) << memoLines(w->MeInspect).join(QLatin1Char('|')).toStdString();
        shot(w, shotName("6_inspect"));
        // The list reaches the work folder with the debugger still open: a run that ends
        // now without its close keeps it.
        const QString listFile = window->Program()->GetWorkFilePath(QStringLiteral("DGS"));
        EXPECT_TRUE(WaitFor([&] {
            InspectList kept;
            return kept.LoadListFile(listFile) == 0 && kept.Count() == 2;
        }));

        // Closed and opened again, the list is there.
        action("AcDebug")->trigger();
        ASSERT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
        expectInspectListKept();
        if (HasFatalFailure())
            return;
        action("AcDebug")->trigger();
        ASSERT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
        step("6_debugger_closed");
    }

    // Opens the debugger and finds the two inspect entries of the last session.
    void expectInspectListKept()
    {
        triggerWhenEnabled("AcDebug");
        auto *w = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
        ASSERT_NE(w, nullptr) << shown().toStdString();
        ASSERT_TRUE(WaitFor([&] {
            const QStringList lines = memoLines(w->MeInspect);
            return lines.size() == 2 && lines[0] == QStringLiteral("M0021: 50") && lines[1].startsWith("D0012: ");
        })) << memoLines(w->MeInspect).join(QLatin1Char('|')).toStdString();
        shot(w, shotName("7_inspect_kept"));
    }

    // 7. The project closed, the program ended with its Exit, started again, and the
    // project reopened from the recent list: program, inspect list and port as left.
    void quitAndReopen(const QString &path)
    {
        const QByteArray ladder = [&] {
            QFile f(path.left(path.size() - 3) + QStringLiteral("LBF"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ASSERT_FALSE(ladder.isEmpty());
        action("AcClose")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_FALSE(window->Program()->IsProjectOpen()) << shown().toStdString();

        ProgramStart::QuitWhenClosed(*window);
        bool loopEnded = true;
        QTimer::singleShot(0, window.get(), [this] { action("AcEnd")->trigger(); });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            loopEnded = false;
            QCoreApplication::quit();
        });
        watchdog.start(60000);
        QApplication::exec();
        ASSERT_TRUE(loopEnded);
        ASSERT_FALSE(window->isVisible());

        // A new start: what the process kept in memory is gone.
        forgetProcess();
        startWindow();
        if (HasFatalFailure())
            return;
        QAction *recent = nullptr;
        for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
            if (a->isVisible() && a->text().contains(QStringLiteral("estrada"), Qt::CaseInsensitive))
                recent = a;
        ASSERT_NE(recent, nullptr);
        recent->trigger();
        ASSERT_TRUE(WaitFor([&] { return window->Program()->IsProjectOpen(); })) << shown().toStdString();
        TLadderDocument reopened;
        ASSERT_EQ(reopened.LoadFromFile(window->Program()->GetWorkFilePath(QStringLiteral("LBF"))), 0);
        EXPECT_EQ(LadderPicture::picture(reopened, 0, int(kRungs.size())), kRungs);
        EXPECT_EQ(window->Program()->Descriptor().ctrl.modelNumber, road().model);
        // The port settings and the station: the window links to the double again.
        ASSERT_TRUE(WaitFor([&] { return window->CtrlCom() && window->CtrlCom()->Identified; })) << shown().toStdString();
        EXPECT_EQ(window->StId->text(), QString::number(road().station));
        ASSERT_TRUE(WaitFor([&] { return window->StCtrProg->text() == QStringLiteral("ESTRADA"); }))
            << window->StCtrProg->text().toStdString();
        EXPECT_EQ(window->CtrlLight->trafficLight(), st3Verde);
        step("7_reopened");
        expectInspectListKept();
        if (HasFatalFailure())
            return;
        action("AcDebug")->trigger();
        ASSERT_TRUE(WaitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
    }

    // The texts of the main window's labels and fields, as the user reads them.
    QStringList screenTexts() const
    {
        QStringList out;
        for (const QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible())
                out << l->text();
        for (const QLineEdit *e : window->findChildren<QLineEdit *>())
            if (e->isVisible())
                out << e->text();
        return out;
    }
};

TEST_P(WindowRoad, WalkedAgainstTheDouble)
{
    DoubleProgram dbl(road());
    ASSERT_FALSE(dbl.serving().isEmpty());
    const QString path = dataFile(QStringLiteral("Projetos/estrada/estrada.PJW"));
    ASSERT_NO_FATAL_FAILURE(newSavedProject(path));
    ASSERT_NO_FATAL_FAILURE(controllerSetup());
    ASSERT_NO_FATAL_FAILURE(communication(dbl));
    ASSERT_NO_FATAL_FAILURE(ladder());
    ASSERT_NO_FATAL_FAILURE(compileLoadRun(dbl));
    ASSERT_NO_FATAL_FAILURE(abandonedEdit());
    ASSERT_NO_FATAL_FAILURE(debug(dbl));
    ASSERT_NO_FATAL_FAILURE(quitAndReopen(path));
}

INSTANTIATE_TEST_SUITE_P(Generations, WindowRoad,
                         ::testing::Values(Road {"g1", 1, 500, 0, 1, false}, Road {"g2", 2, 900, 108510000, 1, false},
                                           Road {"g3", 3, 9001, 108510000, 1, false},
                                           Road {"g4", 4, 902, 108510000, 1, false},
                                           Road {"g4_tcp", 4, 902, 108510000, 3, true}),
                         [](const ::testing::TestParamInfo<Road> &info) { return std::string(info.param.name); });

} // namespace
