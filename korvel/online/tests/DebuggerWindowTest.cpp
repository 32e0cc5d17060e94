// The debugger window on a compiled program against a whole controller double of a later
// generation over a pseudo-terminal: live contacts, coils and values, forcing from the
// view, value editing in a cell and in the inspect list, the inspect list kept in the list
// file across a close and a reopen, and a dropped link.

#include "comm/PortFailureText.h"
#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/ScpStatus.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/online/DebuggerPreferences.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/TDebugEditBox.h"
#include "korvel/online/tests/DebuggerMainStandIn.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/ui/TLadDebugger.h"
#include "comm/UnconfirmedWrite.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"
#include "tests/CoreTestApp.h"

#include <QAction>
#include <QScopeGuard>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "tests/double/RequestGate.h"

#include <gtest/gtest.h>

namespace {

const auto *const g_gui = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("online_tests"));

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-debugger-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using T = TDebuggerCom;
using testdouble::ControllerDevice;

bool waitFor(const std::function<bool()> &done, int boundMs = 20000)
{
    return ProcessEventsUntil(done, boundMs);
}

// Whether the view comes to show the values the double starts with (M3 of line 2: -5).
bool showsTheDoublesValues(TLadDebugger *view)
{
    return waitFor([view] { return view->CellOperandText(2, 0, 0) == QStringLiteral("-5"); });
}

QByteArray le16(int v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

class DebuggerWindowTest : public AppFixture, public ::testing::WithParamInterface<int>
{
protected:
    static constexpr int InputImage = 0x0400, OutputImage = 0x0410;

    void SetUp() override
    {
        AppFixture::SetUp();
        SetTextLanguage(1);
        previous = SetMessagePresenter(&presenter);
        const int generation = GetParam();
        const QString db = programFile(QStringLiteral("KORVELDB0416.hsf"));
        ASSERT_EQ(writeScript(db, {QStringLiteral("[CTRLSPEC]"), QStringLiteral("001_CT_CODE=900"),
                                   QStringLiteral("001_CT_NAME=KT900")}),
                  0);
        plcDb = std::make_unique<TPlcDb>(db);
        env->PlcDb = plcDb.get();
        env->WorkDir = dataFile(QStringLiteral("WorkFolder")) + QLatin1Char('/');
        QDir().mkpath(env->WorkDir);
        ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "Documentacao\r\n"));
        project = std::make_unique<TAppProgram>(*env, GetAppContext());
        project->SetMessageFunction([](int) { return int(MrYes); });
        ASSERT_EQ(project->New(QString()), 0);
        project->Descriptor().ctrl.modelCode = generation == 4 ? 902 : 900;
        project->SetProjectPath(dataFile(QStringLiteral("TESTE.PJW")));
        AppContext &app = GetAppContext();
        app.Program = project.get();
        app.LadderEditorWindow = app.DebuggerWindow = app.TerminalDisplayWindow = nullptr;
        GetMainWindowState() = MainWindowState();
        // A quick poll, so that the test sees values move within a few cycles.
        GetProjectPreferences().Debugger.RefreshMs = 300;
        writeProgram();
        startDouble(generation);
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        GetAppContext().Program = nullptr;
        session.Release();
        scp.reset();
        dev.reset();
        project.reset();
        env->PlcDb = nullptr;
        plcDb.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    // The compiled program: two contacts and a coil, an input contact and a second coil,
    // an ADD with M, L and D operands, a MOV of the input word 0.
    void writeProgram()
    {
        TLadderDocument doc(env->FileHeaderTexts);
        ASSERT_EQ(doc.LoadFromFile(project->GetWorkFilePath(QStringLiteral("LBF"))), 0);
        LadderPicture::draw(doc, 0,
                            {QStringLiteral("NOC=R10 NCC=R11 - - - - - - - RLY=O1"),
                             QStringLiteral("NOC=I2 - - - - - - - - RLY=O3"), QStringLiteral("ADD=M3"),
                             QStringLiteral(":=L7"), QStringLiteral(":=D2"), QStringLiteral("MOV=I0"),
                             QStringLiteral(":=M4")});
        ASSERT_EQ(doc.Save(project->GetWorkFilePath(QStringLiteral("LBG"))), 0);
        ASSERT_EQ(doc.WriteDocumentation(project->GetWorkFilePath(QStringLiteral("LDG"))), 0);
    }

    void startDouble(int generation)
    {
        dev = std::make_unique<accesstest::DeviceOnPty>(generation);
        testdouble::ControllerModel &model = dev->device.model();
        QByteArray base(generation == 4 ? 231 : 400, '\0');
        if (generation == 4)
            LeWriter(base).setU16(0, SetupBaseChecksum(base, 2, 229));
        dev->device.writeFar(ControllerDevice::CodeStart, base);
        // I/O map: 20 inputs at 0400h, 12 outputs at 0410h (images at base + count).
        QByteArray io(26, '\0');
        const uint16_t words[] = {20, 20, InputImage, 12, 12, OutputImage, ControllerDevice::ForceTable};
        for (int i = 0; i < 7; ++i)
            io.replace(2 * i, 2, le16(words[i]));
        model.setMemory(ControllerDevice::IoMap, io);
        setInputs(0x05, 0xA0); // I0, I2, I13, I15
        setOutputs(0x02);      // O1
        setR(10, 255);
        setR(11, 0);
        setM(3, -5);
        QByteArray l = model.operands(3);
        const int32_t l7 = 123456;
        std::memcpy(l.data() + 28, &l7, 4);
        model.setOperands(3, l);
        QByteArray d = model.operands(2);
        const float d2 = 9.5f;
        std::memcpy(d.data() + 8, &d2, 4);
        model.setOperands(2, d);
        dev->device.setStatusFlags(0x03);
        ASSERT_TRUE(dev->open());
        scp = std::make_unique<TVelmScpPort>(&dev->window, dev->port.get());
        scp->SetStation(accesstest::kStation);
        accesstest::noWaits(*scp->GIIPlcAccess());
        session.Attach(dev->port.get(), scp.get());
        env->Generation = generation;
        env->Station = accesstest::kStation;
        ASSERT_EQ(dev->port->CheckStation(accesstest::kStation), 0);
        ASSERT_TRUE(scp->IsLinked());
    }

    testdouble::ControllerModel &model() { return dev->device.model(); }
    void setInputs(int b0, int b1)
    {
        QByteArray bytes(3, '\0');
        bytes[0] = char(b0);
        bytes[1] = char(b1);
        model().setMemory(InputImage + 20, bytes);
    }
    void setOutputs(int b0) { model().setMemory(OutputImage + 12, QByteArray(1, char(b0))); }
    void setR(int index, int value)
    {
        QByteArray r = model().operands(0);
        r[index] = char(value);
        model().setOperands(0, r);
    }
    void setM(int index, int value)
    {
        QByteArray m = model().operands(1);
        m.replace(2 * index, 2, le16(value));
        model().setOperands(1, m);
    }
    int m(int index) const
    {
        const QByteArray w = dev->device.model().operands(1).mid(2 * index, 2);
        return int16_t(uint8_t(w[0]) | (uint8_t(w[1]) << 8));
    }
    int32_t l(int index) const
    {
        int32_t v = 0;
        std::memcpy(&v, dev->device.model().operands(3).constData() + 4 * index, 4);
        return v;
    }

    // Opens the debugger as the main window's action does.
    TFmDebugger *open()
    {
        auto *w = new TFmDebugger(&mainWindow, GetAppContext(), [this](int context) {
            helpContexts << context;
            return 0;
        }, &session);
        GetAppContext().DebuggerWindow = w;
        ++GetMainWindowState().BusyCount;
        w->show();
        w->activateWindow();
        return w;
    }
    // Closes it as the user does; the stand-in main window frees it.
    void close(TFmDebugger *w)
    {
        w->close();
        ASSERT_TRUE(waitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
    }
    QByteArray memory(int at, int n) { return dev->device.model().memory().mid(at, n); }
    QList<QByteArray> forceCommands()
    {
        QList<QByteArray> out;
        for (const auto &r : dev->dbl.requests())
            if (r.command == 131 && r.data.size() >= 6 && uint8_t(r.data[0]) == (ControllerDevice::CommandArea & 0xFF)
                && uint8_t(r.data[1]) == (ControllerDevice::CommandArea >> 8) && uint8_t(r.data[3]) == 135)
                out.append(r.data.mid(3, 3));
        return out;
    }
    static QStringList memoLines(QPlainTextEdit *memo)
    {
        const QString text = memo->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    static void caretToLine(QPlainTextEdit *memo, int line)
    {
        QTextCursor c(memo->document()->findBlockByNumber(line));
        memo->setTextCursor(c);
    }

    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    DebuggerMainStandIn mainWindow;
    QList<int> helpContexts;
    std::unique_ptr<TPlcDb> plcDb;
    std::unique_ptr<TAppProgram> project;
    std::unique_ptr<accesstest::DeviceOnPty> dev;
    std::unique_ptr<TVelmScpPort> scp;
    ControllerSession session;
};

TEST_P(DebuggerWindowTest, ContactsCoilsAndValuesFollowTheControllerAndForcing)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(showsTheDoublesValues(view))
        << qPrintable(view->CellOperandText(2, 0, 0));
    // Contacts and coils in their live states.
    EXPECT_EQ(view->CellDrawState(0, 0), 111); // NOC R10 on
    EXPECT_EQ(view->CellDrawState(0, 1), 113); // NCC R11 off
    EXPECT_EQ(view->CellDrawState(0, 9), 114); // RLY O1 on
    EXPECT_EQ(view->CellDrawState(1, 0), 111); // NOC I2 on
    EXPECT_EQ(view->CellDrawState(1, 9), 4);   // RLY O3 off
    EXPECT_EQ(view->CellDrawState(2, 0), 128); // not a contact or coil
    EXPECT_EQ(view->CellOperandText(3, 0, 0), QStringLiteral("123456"));
    EXPECT_EQ(view->CellOperandText(4, 0, 0), QStringLiteral("9.500"));
    EXPECT_EQ(view->CellOperandText(5, 0, 0), QStringLiteral("A005h"));
    EXPECT_EQ(view->CellOperandText(0, 0, 0), QStringLiteral("R0010"));
    // The presentation mode shows the operands instead of their values.
    view->SetPresentationMode(1);
    EXPECT_EQ(view->CellOperandText(2, 0, 0), QStringLiteral("M0003"));
    view->SetPresentationMode(0);
    view->SelectCell(2, 0);
    EXPECT_EQ(w->StValue->text(), QStringLiteral("-5"));
    EXPECT_EQ(view->StatusText(1, 3), QStringLiteral("VOR")); // M3 lies outside the NVRAM area
    project->Descriptor().nvOffM = 2;
    project->Descriptor().nvCountM = 2;
    view->SelectCell(2, 1);
    view->SelectCell(2, 0);
    EXPECT_EQ(view->StatusText(1, 3), QStringLiteral("NVR"));
    shot(w, QStringLiteral("debugger_live_g%1").arg(GetParam()));

    // The controller changes: the view follows.
    setR(10, 0);
    setR(11, 255);
    setInputs(0x01, 0xA0);
    setM(3, 42);
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("42"); }));
    ASSERT_TRUE(waitFor([&] { return view->CellDrawState(0, 0) == 110 && view->CellDrawState(1, 0) == 110; }));
    EXPECT_EQ(view->CellDrawState(0, 1), 112);
    ASSERT_TRUE(waitFor([&] { return w->StValue->text() == QStringLiteral("42"); }));

    // Force the coil O3 on from the popup, then release it.
    view->SelectCell(1, 9);
    view->UpdatePopupMenu();
    EXPECT_TRUE(view->ForceMenu()->menuAction()->isEnabled());
    EXPECT_TRUE(view->DebuggerItem(TLadDebugger::TagForceOn)->isEnabled());
    EXPECT_FALSE(view->DebuggerItem(TLadDebugger::TagRelease)->isEnabled());
    view->DebuggerItem(TLadDebugger::TagForceOn)->trigger();
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00f708ff00"));
    ASSERT_EQ(forceCommands().size(), 1);
    EXPECT_EQ(uint8_t(forceCommands()[0][2]), 0xAA);
    EXPECT_EQ(view->Engine()->ForceState(T::TypeO, 3), 2);
    EXPECT_EQ(view->CellDrawState(1, 9), 109); // forced on, but the output reads off yet
    setOutputs(0x0A);
    ASSERT_TRUE(waitFor([&] { return view->CellDrawState(1, 9) == 106; }));
    view->UpdatePopupMenu();
    EXPECT_FALSE(view->DebuggerItem(TLadDebugger::TagForceOn)->isEnabled());
    EXPECT_TRUE(view->DebuggerItem(TLadDebugger::TagRelease)->isEnabled());
    w->PnDeb->setFocus(); // the screenshot shows the cursor frame on the view
    shot(w, QStringLiteral("debugger_forced_g%1").arg(GetParam()));
    view->RunTag(TLadDebugger::TagRelease);
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00ff00ff00"));
    ASSERT_EQ(forceCommands().size(), 2);
    EXPECT_EQ(uint8_t(forceCommands()[1][2]), 0x55);
    EXPECT_EQ(view->CellDrawState(1, 9), 114);
    // Forcing a contact of an R operand is refused.
    view->SelectCell(0, 0);
    EXPECT_EQ(view->RunTag(TLadDebugger::TagForceOn), T::ForceNotSupported);
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("FORCE command not supported")));

    // The tool bar shows the running program; step mode is off, so F8 has nothing to do.
    ASSERT_TRUE(waitFor([&] { return w->Button(5)->isChecked(); }));
    EXPECT_FALSE(w->Button(6)->isChecked());
    EXPECT_TRUE(w->Button(7)->isEnabled());
    EXPECT_FALSE(w->Button(7)->isChecked());
    QTest::keyClick(view->ScrollBar(), Qt::Key_F8);
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("Step mode is not active")));

    // Commands handed to the main window, help, and a popup tag that is no command.
    const std::pair<int, int> posted[] = {{5, 51258}, {6, 51259}, {7, 51264}, {12, 49215}};
    for (const auto &command : posted) {
        const int message = command.second;
        w->Button(command.first)->click();
        ASSERT_TRUE(waitFor([&] { return mainWindow.count(message, 0) == 1; })) << message;
    }
    w->RunCommand(311);
    EXPECT_EQ(mainWindow.count(51256, 2), 1);
    view->SelectCell(0, 0);
    w->RunCommand(310);
    w->RunCommand(309);
    EXPECT_EQ(helpContexts, (QList<int> {41400, TBaseLadElement::InstructionHelpContext(2)}));
    EXPECT_EQ(view->RunTag(99), DebuggerControl::InvalidForceType);
    w->RunCommand(304); // no editor open: the main window opens it at the debugger's cursor
    ASSERT_TRUE(waitFor([&] { return mainWindow.count(51254, 2) == 1; }));
    EXPECT_TRUE(w->isMinimized());
    EXPECT_EQ(GetProjectPreferences().Debugger.Position[1], 0);
    platform::postMessage(w, TFmDebugger::MsgRestore);
    ASSERT_TRUE(waitFor([&] { return !w->isMinimized(); }));

    // A scroll burst rebuilds the watch set once, when it has settled.
    const int rebuilds = view->RebuildCount();
    for (int i = 0; i < 10; ++i)
        view->ScrollLine(i < 5 ? 1 : 0);
    EXPECT_FALSE(view->Engine()->IsPolling());
    ASSERT_TRUE(waitFor([&] { return !view->RefreshTimer()->isActive(); }));
    EXPECT_EQ(view->RebuildCount(), rebuilds + 1);
    EXPECT_TRUE(view->Engine()->IsPolling());

    // Ctrl+Shift+R is no command; Ctrl+R restarts the program after the question.
    const int questions = int(presenter.texts.size());
    QTest::keyClick(view->ScrollBar(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(int(presenter.texts.size()), questions);
    QTest::keyClick(view->ScrollBar(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(int(presenter.texts.size()), questions + 1);
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("restart current controller program")));
    EXPECT_TRUE(dev->device.commands().contains(128));
    close(w);
}

// The picture-only command buttons say what they do and their key, with the delivered
// (hint-less) preferences too.
// Opened at the placement's first size (600 x 400), the window widens to show the status
// fields of its view whole, the screen allowing.
TEST_P(DebuggerWindowTest, OpensWideEnoughForItsStatusFields)
{
    DebuggerPlacement &placement = GetProjectPreferences().Debugger;
    placement.Left = placement.Top = 150;
    placement.Width = 600;
    placement.Height = 400;
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    QCoreApplication::processEvents();
    EXPECT_GE(view->width(), view->StatusFieldsWidth()) << "window " << w->width();
    EXPECT_EQ(placement.Width, w->width());
    shot(w, QStringLiteral("debugger_first_size_status_fields"));
    close(w);
}

TEST_P(DebuggerWindowTest, PictureButtonsSayWhatTheyDoAndTheirKey)
{
    TFmDebugger *w = open();
    int withKey = 0;
    for (int b = 0; w->Button(b); ++b) {
        EXPECT_FALSE(w->Button(b)->toolTip().isEmpty()) << b;
        withKey += w->Button(b)->toolTip().contains(QLatin1Char('['));
    }
    EXPECT_GT(withKey, 5);
    close(w);
}

// A grey command button says why below its hint, as the editor's do.
TEST_P(DebuggerWindowTest, GreyButtonsSayWhy)
{
    TFmDebugger *w = open();
    const auto tip = [w](int button) { return w->Button(button)->toolTip(); };
    const QString inStepMode = QStringLiteral("\nUnavailable: the controller is in step mode; Start/Stop Step Mode ends it");
    // Step mode on (program present, running, step): start and stop are grey.
    platform::sendMessage(w, TFmDebugger::MsgStatusFlags, 0x07);
    EXPECT_FALSE(w->Button(5)->isEnabled());
    EXPECT_EQ(tip(5), QStringLiteral("Start device application") + inStepMode);
    EXPECT_EQ(tip(6), QStringLiteral("Stop device application") + inStepMode);
    shot(w, QStringLiteral("debugger_grey_buttons_g%1").arg(GetParam()));
    platform::sendMessage(w, TFmDebugger::MsgStatusFlags, 0x03);
    EXPECT_TRUE(w->Button(5)->isEnabled());
    EXPECT_EQ(tip(5), QStringLiteral("Start device application"));
    // A first-generation controller has no step mode.
    const int generation = std::exchange(GetAppContext().Env->Generation, 1);
    platform::sendMessage(w, TFmDebugger::MsgStatusFlags, 0x03);
    GetAppContext().Env->Generation = generation;
    EXPECT_FALSE(w->Button(7)->isEnabled());
    EXPECT_EQ(tip(7), QStringLiteral("Start/Stop Step Mode\nUnavailable: controllers of this generation have no step mode"));
    // While a command waits for the controller every button says so.
    emit w->View()->Engine()->CommandStateChanged(true);
    for (int b = 0; w->Button(b); ++b)
        EXPECT_TRUE(tip(b).endsWith(QStringLiteral("\nUnavailable: a command is waiting for the controller's answer"))) << b;
    emit w->View()->Engine()->CommandStateChanged(false);
    EXPECT_TRUE(w->Button(12)->isEnabled());

    // The data dump has no key of its own: its hint names none.
    EXPECT_EQ(tip(12), QStringLiteral("Data dump"));
    close(w);
}

TEST_P(DebuggerWindowTest, TheScrolledInspectListAddressesEntriesFromItsPosition)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(view->AddInspect(T::TypeM, i), 0);
    view->RefreshInspectMemo(w->MeInspect, w->SbInspect);
    ASSERT_TRUE(w->SbInspect->isVisible());
    EXPECT_GT(w->SbInspect->width(), 5);
    w->SbInspect->setValue(10);
    EXPECT_TRUE(memoLines(w->MeInspect).first().startsWith(QStringLiteral("M0010: ")));
    caretToLine(w->MeInspect, 2);
    EXPECT_EQ(w->CaretEntry(), 12);
    w->Eliminaitem1Click();
    EXPECT_EQ(view->Inspect().Count(), 29);
    EXPECT_EQ(view->Inspect().At(11).number, 11);
    EXPECT_EQ(view->Inspect().At(12).number, 13);
    shot(w, QStringLiteral("debugger_inspect_scrolled_g%1").arg(GetParam()));
    // The fifty-first entry does not fit.
    for (int i = 29; i < InspectList::Capacity; ++i)
        ASSERT_EQ(view->AddInspect(T::TypeD, i), 0);
    EXPECT_EQ(view->AddInspect(T::TypeD, 99), InspectList::Full);
    EXPECT_EQ(view->Inspect().Count(), InspectList::Capacity);
    close(w);
}

TEST_P(DebuggerWindowTest, EditsValuesInCellsAndInTheInspectList)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(showsTheDoublesValues(view));

    // M3 typed into its cell.
    view->SelectCell(2, 0);
    QTest::keyClick(view->ScrollBar(), Qt::Key_F6);
    TDebugEditBox *box = view->EditBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("-5"));
    EXPECT_FALSE(view->Engine()->IsPolling());
    box->setText(QStringLiteral("1234"));
    shot(w, QStringLiteral("debugger_edit_g%1").arg(GetParam()));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return m(3) == 1234; }));
    EXPECT_TRUE(view->Engine()->IsPolling());
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("1234"); }));
    // Outside 16 bits: refused, nothing written, polling resumed.
    const int shown = int(presenter.texts.size());
    ASSERT_EQ(view->EditCell(2, 0), 0);
    box->setText(QStringLiteral("40000"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) > shown; }));
    // The refusal names the value, the operand and what it takes.
    for (const char *part : {"\"40000\"", "M0003", "-32768 to 32767"})
        EXPECT_TRUE(presenter.texts.last().contains(QLatin1String(part))) << qPrintable(presenter.texts.last());
    EXPECT_EQ(m(3), 1234);
    EXPECT_TRUE(view->Engine()->IsPolling());
    // L truncated toward zero; Escape writes nothing.
    ASSERT_EQ(view->EditCell(3, 0), 0);
    box->setText(QStringLiteral("-1.9"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return l(7) == -1; }));
    ASSERT_EQ(view->EditCell(2, 0), 0);
    box->setText(QStringLiteral("7"));
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(m(3), 1234);
    EXPECT_TRUE(view->Engine()->IsPolling());

    // The inspect list: add, read, move, delete, edit.
    view->SelectCell(0, 0);
    view->RunTag(TLadDebugger::TagInspect); // R10
    view->SelectCell(2, 0);
    view->RunTag(TLadDebugger::TagInspect); // M3
    EXPECT_EQ(view->AddInspect(T::TypeK, 5), 0);
    EXPECT_EQ(view->AddInspect(T::TypeL, 7), 0);
    EXPECT_TRUE(waitFor([&] { return mainWindow.count(51262, 128) >= 4; }));
    // An inspected constant does not fail the rebuild of the watch set.
    EXPECT_EQ(view->RebuildWatch(view->TopLine(), view->ProgramRows()), 0);
    QStringList expected = {QStringLiteral("R0010: ON"), QStringLiteral("M0003: 1234"), QStringLiteral("K0005: (?)"),
                            QStringLiteral("L0007: -1")};
    ASSERT_TRUE(waitFor([&] { return memoLines(w->MeInspect) == expected; }))
        << qPrintable(memoLines(w->MeInspect).join(QLatin1Char('|')));
    caretToLine(w->MeInspect, 0);
    w->Moveparabaixo1Click();
    caretToLine(w->MeInspect, 2);
    w->Eliminaitem1Click();
    caretToLine(w->MeInspect, 0);
    w->Moveparacima1Click(); // the first entry does not move up
    expected = {QStringLiteral("M0003: 1234"), QStringLiteral("R0010: ON"), QStringLiteral("L0007: -1")};
    EXPECT_EQ(memoLines(w->MeInspect), expected);
    // A value typed into the list for M3.
    caretToLine(w->MeInspect, 0);
    w->MeInspectDblClick();
    ASSERT_TRUE(w->EdVal->isVisible());
    EXPECT_EQ(w->EdVal->text(), QStringLiteral("1234"));
    EXPECT_TRUE(w->IsInspectEditorOpen());
    w->EdVal->setText(QStringLiteral("77"));
    shot(w, QStringLiteral("debugger_inspect_g%1").arg(GetParam()));
    QTest::keyClick(w->EdVal, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return m(3) == 77; }));
    // "2" is no contact value.
    EXPECT_EQ(view->WriteInspectValue(1, QStringLiteral("2")), InvalidInspectValue);
    EXPECT_EQ(view->WriteInspectValue(1, QStringLiteral("On")), 0);
    close(w);
}

TEST_P(DebuggerWindowTest, TheInspectListOutlivesTheWindowInTheListFile)
{
    // A stored rectangle larger than the screen is fitted to it and stored back.
    DebuggerPlacement &placement = GetProjectPreferences().Debugger;
    placement.Left = placement.Top = 100;
    placement.Width = placement.Height = 20000;
    TFmDebugger *w = open();
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_EQ(QRect(placement.Left, placement.Top, placement.Width, placement.Height), QRect(QPoint(0, 0), screen));
    const int width = 640;
    w->resize(width, 420);
    w->View()->SelectCell(4, 0);
    // An empty stored list has nothing to take over: the record stays as it was, and the
    // opening changed nothing of the project.
    EXPECT_FALSE(StoredDebuggerList::IsTakenOver(GetDebuggerList()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(mainWindow.count(51262, 128), 0);
    ASSERT_EQ(w->View()->AddInspect(T::TypeM, 3), 0);
    ASSERT_EQ(w->View()->AddInspect(T::TypeD, 2), 0);
    w->RunCommand(315); // hide the inspect panel
    EXPECT_TRUE(w->PnDeb->isHidden());
    EXPECT_EQ(w->View()->x(), 0);
    EXPECT_TRUE(w->Button(13)->isChecked());
    const QString listFile = w->View()->ListFilePath();
    close(w);
    ASSERT_TRUE(waitFor([&] { return mainWindow.count(51262, 0x80000080) == 1; }));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    EXPECT_EQ(placement.PanelHidden, 1);
    EXPECT_EQ(placement.Width, width);
    EXPECT_EQ(placement.Position[1], 4);
    const QStringList lines = readScript(listFile);
    EXPECT_TRUE(lines.contains(QStringLiteral("Tp000=2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Id001=2")));

    // Reopened: the list comes from the file; closing unchanged writes nothing.
    mainWindow.messages.clear();
    w = open();
    EXPECT_TRUE(w->PnDeb->isHidden());
    w->RunCommand(315);
    ASSERT_EQ(w->View()->Inspect().Count(), 2);
    EXPECT_EQ(w->View()->Inspect().At(1).type, T::TypeD);
    ASSERT_TRUE(waitFor([&] {
        return memoLines(w->MeInspect) == QStringList({QStringLiteral("M0003: -5"), QStringLiteral("D0002: 9.500")});
    })) << qPrintable(memoLines(w->MeInspect).join(QLatin1Char('|')));
    QFile::remove(listFile);
    close(w);
    EXPECT_EQ(mainWindow.count(51262, 0x80000080), 0);
    EXPECT_EQ(mainWindow.count(51262, 128), 0);
    EXPECT_FALSE(QFile::exists(listFile));

    // Freed without being closed (the project closes): the placement and the changed
    // list are kept all the same.
    mainWindow.messages.clear();
    w = open();
    w->View()->SelectCell(2, 0);
    ASSERT_EQ(w->View()->AddInspect(T::TypeL, 7), 0);
    GetAppContext().DebuggerWindow = nullptr;
    delete w;
    EXPECT_EQ(placement.Position[1], 2);
    EXPECT_TRUE(waitFor([&] { return mainWindow.count(51262, 0x80000080) == 1; }));
    EXPECT_TRUE(readScript(listFile).contains(QStringLiteral("Id000=7")))
        << qPrintable(readScript(listFile).join(QLatin1Char('|')));
    --GetMainWindowState().BusyCount;
}

TEST_P(DebuggerWindowTest, ADroppedLinkMarksValuesStaleAndSlowsPolling)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_EQ(view->AddInspect(T::TypeM, 3), 0);
    // The first poll finds the link up and has the watch set rebuilt; the values are
    // current once a poll after that rebuild has read them.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(mainWindow.messages.begin(), mainWindow.messages.end(),
                           [](const auto &m) { return m.first == T::MsgLinkBack; });
    }));
    QCoreApplication::sendPostedEvents(); // the relayed report reaches the window
    ASSERT_TRUE(waitFor([&] { return !view->RebuildPending(); }));
    ASSERT_TRUE(showsTheDoublesValues(view));
    dev->dbl.stop();
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("?-5"); }, 30000))
        << qPrintable(view->CellOperandText(2, 0, 0));
    // The failed cycle marks the values; the next tick sees the station down and slows.
    EXPECT_TRUE(waitFor([&] { return view->Engine()->PollTimer()->interval() == T::SlowPollMs; }));
    EXPECT_EQ(view->CellOperandText(4, 0, 0), QStringLiteral("?9.500"));
    ASSERT_TRUE(waitFor([&] { return memoLines(w->MeInspect) == QStringList(QStringLiteral("M0003: ?-5")); }));
    // Nothing is being updated: the panel says so (blinking) rather than "...Updating".
    ASSERT_TRUE(waitFor([&] { return view->StatusText(1, 4) == QStringLiteral("FREEZE"); }));
    shot(w, QStringLiteral("debugger_link_dropped_g%1").arg(GetParam()));
    close(w);
}

// The controller does not answer: the window shows at once, and its first reads, a force
// and a value edit each wait on the port's worker with the command buttons off while the
// thread goes on with its events; the failures are named as before. The bases the silent
// controller did not give are read once it answers, and a force then goes through.
TEST_P(DebuggerWindowTest, ASilentControllerLeavesTheWindowFree)
{
    const auto silent = [&] { dev->dbl.queueFault(testdouble::Fault::lost(), 1000000); };
    silent();
    QPointer<TFmDebugger> w;
    bool closeWhileWaiting = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (w && !w->CommandBar()->isEnabled() && closeWhileWaiting)
            w->close();
    });
    ticker.start(5);
    // Each wait turned the thread's event loop while a request was on the line, and no
    // request held it.
    SilentLineProbe probe(dev->port.get());
    const auto leftFree = [&](const char *what) {
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << what << " held the thread";
        EXPECT_EQ(probe.heldRequests(), 0) << what << " held the thread in a request";
    };
    probe.start();
    w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(view->Engine()->BasesRead()) << "nothing is read before the window shows";
    ASSERT_TRUE(waitFor([&] { return dev->port->GetStationState(accesstest::kStation) == TMplComPort::StationFailed; },
                        30000));
    leftFree("the first reads");
    EXPECT_TRUE(w->CommandBar()->isEnabled());
    EXPECT_FALSE(view->Engine()->BasesRead());
    EXPECT_TRUE(presenter.texts.isEmpty()) << qPrintable(presenter.texts.join(QLatin1Char('|')));

    dev->dbl.clearFaults();
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("-5"); }, 30000))
        << qPrintable(view->CellOperandText(2, 0, 0));
    EXPECT_TRUE(view->Engine()->BasesRead());

    silent();
    view->SelectCell(1, 9);
    int shown = int(presenter.texts.size());
    probe.start();
    const int forced = view->RunTag(TLadDebugger::TagForceOn);
    leftFree("the force");
    EXPECT_TRUE(TMplComPort::StationUnreachable(forced)) << forced;
    EXPECT_EQ(int(presenter.texts.size()), shown + 1) << "the failure is named";
    EXPECT_TRUE(forceCommands().isEmpty());
    // A poll read may have gone unanswered before the force's turn: the line was then out
    // of step already and the force was held back, not sent.
    const bool forceSent = UnconfirmedWrite::MayStillApply(forced);
    EXPECT_EQ(view->Engine()->LastWriteSent(), forceSent) << forced;

    shown = int(presenter.texts.size());
    ASSERT_EQ(view->EditCell(2, 0), 0);
    view->EditBox()->setText(QStringLiteral("77"));
    probe.start();
    QTest::keyClick(view->EditBox(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) > shown; }, 30000));
    leftFree("the write");
    // Each failure names its operand. A force that went out cannot be taken back: it may
    // still be applied; one held back says nothing of the kind. The value came while the
    // line still owed a reply: the link layer held it back, so its failure says that it
    // was not sent.
    EXPECT_TRUE(presenter.texts[shown - 1].contains(QStringLiteral("O0003"))) << qPrintable(presenter.texts[shown - 1]);
    EXPECT_EQ(presenter.texts[shown - 1].contains(UnconfirmedWrite::MayStillApplyText()), forceSent)
        << qPrintable(presenter.texts[shown - 1]);
    QString notSent = LoadText(TLadDebugger::TxCommandNotSent);
    const QString heldBack =
        PortFailureText::causeSentenceOnPort(dev->port.get(), ScpStatus::NotSentOutOfStep, accesstest::kStation);
    StripMessageKind(notSent);
    EXPECT_EQ(presenter.texts.last(), notSent.arg(accesstest::kStation).arg(QStringLiteral("M0003"), heldBack));
    EXPECT_FALSE(presenter.texts.last().contains(UnconfirmedWrite::MayStillApplyText()))
        << qPrintable(presenter.texts.last());
    EXPECT_EQ(m(3), -5);

    // It answers again: a force that went out is read back and said (its request was lost,
    // so it was not carried out); the value that was never sent is not. The force then
    // goes through, the pause before the command area is read back (the access object's
    // own, no test's) waiting as its requests do.
    const int failures = int(presenter.texts.size());
    dev->dbl.clearFaults();
    if (forceSent) {
        ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) >= failures + 1; }, 60000))
            << qPrintable(presenter.texts.join(QLatin1Char('|')));
        EXPECT_TRUE(presenter.texts.contains(TLadDebugger::ForceReadBackText(accesstest::kStation, QStringLiteral("O0003"), 0)))
            << qPrintable(presenter.texts.join(QLatin1Char('|')));
    }
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("-5"); }, 30000))
        << qPrintable(view->CellOperandText(2, 0, 0));
    scp->GIIPlcAccess()->Sleep = nullptr;
    probe.start();
    ASSERT_EQ(view->RunTag(TLadDebugger::TagForceOn), 0);
    leftFree("the pause");
    EXPECT_FALSE(scp->GIIPlcAccess()->Sleep);
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00f708ff00"));
    ASSERT_EQ(forceCommands().size(), 1);
    EXPECT_EQ(uint8_t(forceCommands()[0][2]), 0xAA);
    for (const QString &text : presenter.texts.mid(failures))
        EXPECT_FALSE(text.contains(QStringLiteral("M0003"))) << "nothing is read back for a value never sent: "
                                                             << qPrintable(text);

    // Closed while a release waits: the window goes at once, the command ends on its own.
    silent();
    shown = int(presenter.texts.size());
    closeWhileWaiting = true;
    view->RunTag(TLadDebugger::TagRelease);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(GetAppContext().DebuggerWindow, nullptr);
    EXPECT_EQ(int(presenter.texts.size()), shown) << "nothing is said for a window that went";
}

// The same with the double program stopped (SIGSTOP): the window opens at once on it, a
// value typed meanwhile waits without holding the thread and its failure says that it may
// still be applied; once the program runs again (and carries out the write waiting on its
// line) the value is read back, said, and the cell shows it.
TEST_P(DebuggerWindowTest, AStoppedDoubleProgramLeavesTheWindowFree)
{
    accesstest::DeviceProgram program(QStringLiteral(KORVEL_SCP_DOUBLE), GetParam(), false);
    ASSERT_TRUE(program.open()) << program.program.errorOutput().toStdString();
    TVelmScpPort supervisor(&program.window, program.port.get());
    supervisor.SetStation(accesstest::kStation);
    accesstest::noWaits(*supervisor.GIIPlcAccess());
    ASSERT_EQ(program.port->CheckStation(accesstest::kStation), 0);
    session.Release();
    session.Attach(program.port.get(), &supervisor);
    // Neither a failed step leaves the program stopped nor the window on the port.
    const auto resume = qScopeGuard([&] { program.program.pause(false); });
    const auto free = qScopeGuard([] { FreeDebuggerWindow(); });

    program.program.pause(true);
    QPointer<TFmDebugger> w;
    // Each wait turned the thread's event loop while a request was on the line, and no
    // request held it.
    SilentLineProbe probe(program.port.get());
    const auto leftFree = [&](const char *what) {
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << what << " held the thread";
        EXPECT_EQ(probe.heldRequests(), 0) << what << " held the thread in a request";
    };
    probe.start();
    w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return program.port->GetStationState(accesstest::kStation) == TMplComPort::StationFailed; },
                        30000));
    leftFree("the first reads");

    program.program.pause(false);
    // It answers, and says it holds no program: none of the program's values is shown as
    // its own.
    ASSERT_TRUE(waitFor([&] { return view->Engine()->StateKnown() && !view->Engine()->ProgramPresent(); }, 30000));
    const QRegularExpression number(QStringLiteral("^-?\\d+$"));
    EXPECT_FALSE(number.match(view->CellOperandText(2, 0, 0)).hasMatch()) << qPrintable(view->CellOperandText(2, 0, 0));

    program.program.pause(true);
    const int shown = int(presenter.texts.size());
    ASSERT_EQ(view->EditCell(2, 0), 0);
    view->EditBox()->setText(QStringLiteral("77"));
    probe.start();
    QTest::keyClick(view->EditBox(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) > shown; }, 30000));
    leftFree("the write");
    // Whichever failure the line met first is said, and what is said is what happened:
    // either the write went out and cannot be taken back (the failure says it may still be
    // applied), or the line had found the program silent before it (a loaded machine's
    // polls can) and held the write back (the failure says nothing was sent).
    const QString failure = presenter.texts[shown];
    const bool mayStillApply = failure.contains(UnconfirmedWrite::MayStillApplyText());
    if (!mayStillApply) {
        QString notSent = LoadText(TLadDebugger::TxCommandNotSent);
        StripMessageKind(notSent);
        EXPECT_TRUE(failure.startsWith(notSent.arg(accesstest::kStation).arg(QStringLiteral("M0003"), QString())))
            << qPrintable(failure);
    }
    program.program.pause(false);
    if (mayStillApply) {
        // The program runs again and carries out the write waiting on its line: the value
        // is read back and what the controller holds is said.
        ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) > shown + 1; }, 60000))
            << qPrintable(presenter.texts.join(QLatin1Char('|')));
        EXPECT_EQ(presenter.texts[shown + 1],
                  UnconfirmedWrite::HoldsNowText(accesstest::kStation, QStringLiteral("M0003"), QStringLiteral("77")));
    }
    // The controller, answering again, holds 77 exactly when the write was said to be on its way.
    ASSERT_TRUE(waitFor([&] { return program.port->GetStationState(accesstest::kStation) != TMplComPort::StationFailed; },
                        60000));
    uint8_t held[2] = {};
    ASSERT_EQ(program.port->ReadMOperands(accesstest::kStation, 3, false, held, 1), 0);
    const bool holds77 = (held[0] == 77 && held[1] == 0) || (held[0] == 0 && held[1] == 77);
    EXPECT_EQ(holds77, mayStillApply) << qPrintable(failure) << " (M0003 bytes " << int(held[0]) << " " << int(held[1])
                                      << ")";
    EXPECT_FALSE(number.match(view->CellOperandText(2, 0, 0)).hasMatch()) << qPrintable(view->CellOperandText(2, 0, 0));
    shot(w, QStringLiteral("debugger_write_read_back"));

    // A force needs the controller's bases (where its force table lies, what it holds),
    // and this controller reports no program (its state is read as soon as it answers
    // again): the force is refused before anything is sent, rather than write a force
    // table over address 0 and call it done.
    ASSERT_FALSE(view->Engine()->BasesRead());
    ASSERT_TRUE(waitFor([&] { return !view->Engine()->ProgramPresent(); }));
    view->SelectCell(1, 9);
    const qsizetype logged = program.output().size();
    const int refused = view->RunTag(TLadDebugger::TagForceOn);
    EXPECT_EQ(refused, TDebuggerCom::ProgramAbsent);
    EXPECT_FALSE(view->Engine()->BasesRead());

    // So is a force while the program is stopped: nothing goes out, nothing is called
    // done, and nothing is said to be still on its way.
    program.program.pause(true);
    const int said = int(presenter.texts.size());
    const int forced = view->RunTag(TLadDebugger::TagForceOn);
    EXPECT_EQ(forced, TDebuggerCom::ProgramAbsent);
    EXPECT_FALSE(view->Engine()->LastWriteSent());
    ASSERT_GT(int(presenter.texts.size()), said);
    EXPECT_FALSE(presenter.texts.last().contains(UnconfirmedWrite::MayStillApplyText()))
        << qPrintable(presenter.texts.last());
    const qsizetype resumed = program.output().size();
    program.program.pause(false);
    // The program logs its requests in order: once one after the resume is logged, so are
    // those of both forces.
    ASSERT_TRUE(waitFor([&] { return program.output().size() > resumed; }, 30000));
    EXPECT_FALSE(program.output().mid(logged).contains(QStringLiteral("command 131 ")))
        << qPrintable(program.output().mid(logged));
    close(w);
}

// A force on a line that is out of step (a poll went unanswered and the controller is still
// silent): the link layer sends only its probes and holds the force's write back, so the
// failure says that nothing was sent, not that the write may still be applied, and the
// controller, answering again, has received no force.
TEST_P(DebuggerWindowTest, AForceHeldBackOnALineOutOfStepSaysNothingWasSent)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(showsTheDoublesValues(view))
        << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead(); }));

    // The controller takes requests but answers none, as a frozen one does. The line is out
    // of step once a request reached it (its reply is owed from then on, and the force
    // waits on the line behind it): a value shown unknown does not say so (a loaded
    // machine shows one while the watch is rebuilt).
    dev->dbl.queueFault(testdouble::Fault::drop(), 1000000);
    const qsizetype answered = dev->dbl.requests().size();
    ASSERT_TRUE(waitFor([&] {
        return dev->dbl.requests().size() > answered && view->CellOperandText(2, 0, 0) == QStringLiteral("?-5");
    }, 30000)) << qPrintable(view->CellOperandText(2, 0, 0));
    const qsizetype logged = dev->dbl.requests().size();
    const QByteArray table = memory(ControllerDevice::ForceTable, 8);
    const int state = view->Engine()->ForceState(T::TypeO, 3);
    view->SelectCell(1, 9);
    const int said = int(presenter.texts.size());
    const int forced = view->RunTag(TLadDebugger::TagForceOn);
    EXPECT_EQ(forced, ScpStatus::NotSentOutOfStep);
    EXPECT_FALSE(UnconfirmedWrite::MayStillApply(forced));
    ASSERT_GT(int(presenter.texts.size()), said);
    const QString failure = presenter.texts.last();
    QString notSent = LoadText(TLadDebugger::TxCommandNotSent);
    StripMessageKind(notSent);
    EXPECT_TRUE(failure.startsWith(notSent.arg(accesstest::kStation).arg(QStringLiteral("O0003"), QString())))
        << qPrintable(failure);
    EXPECT_FALSE(failure.contains(UnconfirmedWrite::MayStillApplyText())) << qPrintable(failure);
    EXPECT_FALSE(view->Engine()->LastWriteSent());
    EXPECT_EQ(view->Engine()->ForceState(T::TypeO, 3), state) << "the output is not drawn as forced";
    // Only the line's probes (memory reads) reached the controller meanwhile.
    const QList<testdouble::ScpRequest> during = dev->dbl.requests().mid(logged);
    for (const testdouble::ScpRequest &r : during)
        EXPECT_EQ(r.command, 130) << r.command;
    shot(w, QStringLiteral("debugger_force_not_sent_g%1").arg(GetParam()));
    // A release of every point, held back the same way, names them all, not the point
    // under the cursor.
    EXPECT_EQ(view->RunTag(TLadDebugger::TagReleaseAll), ScpStatus::NotSentOutOfStep);
    ASSERT_GT(int(presenter.texts.size()), said + 1);
    EXPECT_TRUE(presenter.texts.last().startsWith(
        notSent.arg(accesstest::kStation).arg(LoadText(TLadDebugger::TxAllForcedPoints), QString())))
        << qPrintable(presenter.texts.last());
    // Its cause stands as a sentence of its own, ended as one, with the port.
    EXPECT_EQ(presenter.texts.last(),
              notSent.arg(accesstest::kStation)
                  .arg(LoadText(TLadDebugger::TxAllForcedPoints),
                       PortFailureText::causeSentenceOnPort(dev->port.get(), ScpStatus::NotSentOutOfStep,
                                                            accesstest::kStation)));
    EXPECT_FALSE(presenter.texts.last().contains(QStringLiteral(": O"))) << qPrintable(presenter.texts.last());
    EXPECT_TRUE(presenter.texts.last().endsWith(QLatin1Char('.'))) << qPrintable(presenter.texts.last());

    dev->dbl.clearFaults();
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("-5"); }, 30000))
        << qPrintable(view->CellOperandText(2, 0, 0));
    EXPECT_TRUE(forceCommands().isEmpty());
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), table.toHex());
    close(w);
}

// The line goes away (the double ends, and its pseudo-terminal with it): a force names the
// port and its device with the line's cause, never the worker's bare "communication server
// not active".
TEST_P(DebuggerWindowTest, ALineThatWentAwayNamesThePort)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(showsTheDoublesValues(view)) << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead(); }));
    const QString device = dev->dbl.devicePath();
    dev->dbl.stop();
    view->SelectCell(1, 9);
    const qsizetype said = presenter.texts.size();
    EXPECT_NE(view->RunTag(TLadDebugger::TagForceOn), 0);
    ASSERT_GT(presenter.texts.size(), said);
    const QString failure = presenter.texts.last();
    EXPECT_TRUE(failure.contains(QStringLiteral("device ") + device)) << qPrintable(failure);
    QString bare = LoadText(ScpStatus::ServerNotActive);
    StripMessageKind(bare);
    EXPECT_FALSE(failure.contains(bare, Qt::CaseInsensitive)) << qPrintable(failure);
    shot(w, QStringLiteral("debugger_line_gone_g%1").arg(GetParam()));
    close(w);
}

// A link lost and back between two ticks of the poll: only the failed cycle's read saw
// the controller gone, and it has restarted empty by the time the next tick looks. The
// drop counts all the same: the values are unknown and the controller's state is read
// before anything is polled, rather than the next cycle showing the empty controller's
// operands as the program's current values.
TEST_P(DebuggerWindowTest, ALinkLostOnlyInACycleStillMakesTheControllerUnknown)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(showsTheDoublesValues(view)) << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead() && !view->Engine()->Busy(); }));
    const QString running = view->RunStateText();
    const auto pollResults = [&] {
        return int(std::count_if(mainWindow.messages.begin(), mainWindow.messages.end(),
                                 [](const auto &m) { return m.first == T::MsgPollResult; }));
    };

    // The next cycle's reads are lost; no tick comes while it fails.
    dev->dbl.queueFault(testdouble::Fault::lost(), 1000000);
    ASSERT_TRUE(waitFor([&] { return view->Engine()->Busy(); }));
    view->PausePolling(TLadDebugger::PauseCellEdit, true);
    ASSERT_TRUE(waitFor([&] { return !view->Engine()->Busy(); }, 30000));
    EXPECT_EQ(dev->port->GetStationState(accesstest::kStation), TMplComPort::StationFailed);

    // Back without a program, the station answering before the poll looks again.
    dev->device.setStatusFlags(0x00);
    setM(3, 0);
    dev->dbl.clearFaults();
    ASSERT_EQ(dev->port->CheckStation(accesstest::kStation), 0);
    const int cycles = pollResults();
    view->PausePolling(TLadDebugger::PauseCellEdit, false);
    const auto nothingCurrent = [&] {
        const QString m3 = view->CellOperandText(2, 0, 0);
        return (m3.startsWith(QLatin1Char('?')) || m3 == LoadText(40289)) && !view->Engine()->IsFresh(T::TypeM, 3);
    };
    ASSERT_TRUE(waitFor([&] { return pollResults() >= cycles + 2; }, 30000));
    EXPECT_TRUE(nothingCurrent()) << qPrintable(view->CellOperandText(2, 0, 0) + QLatin1Char(' ') + running);
    const QString noProgram = LoadText(40284);
    ASSERT_TRUE(waitFor([&] { return view->RunStateText() == noProgram; }, 30000)) << qPrintable(view->RunStateText());
    EXPECT_TRUE(nothingCurrent()) << qPrintable(view->CellOperandText(2, 0, 0));
    close(w);
}

// The controller restarts without a program while the debugger is open: the bases read
// from the former program no longer say where the force table is, so a force is refused
// with nothing written; once a program is back the bases are read again and it is taken.
TEST_P(DebuggerWindowTest, AForceIsRefusedWhileTheControllerHasNoProgram)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead(); }));

    dev->device.setStatusFlags(0);
    platform::postMessage(view, TLadDebugger::MsgReadStatus);
    ASSERT_TRUE(waitFor([&] { return view->RunStateText() == LoadText(40284); })) << qPrintable(view->RunStateText());
    const QByteArray table = memory(ControllerDevice::ForceTable, 8);
    view->SelectCell(1, 9);
    const int said = int(presenter.texts.size());
    EXPECT_EQ(view->RunTag(TLadDebugger::TagForceOn), TDebuggerCom::ProgramAbsent);
    ASSERT_GT(int(presenter.texts.size()), said);
    QString absent = LoadText(TDebuggerCom::ProgramAbsent);
    StripMessageKind(absent);
    EXPECT_TRUE(presenter.texts.last().contains(absent)) << qPrintable(presenter.texts.last());
    EXPECT_TRUE(forceCommands().isEmpty());
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), table.toHex());
    EXPECT_EQ(view->Engine()->ForceState(T::TypeO, 3), 0);

    dev->device.setStatusFlags(0x03);
    platform::postMessage(view, TLadDebugger::MsgReadStatus);
    ASSERT_TRUE(waitFor([&] { return view->RunStateText() == LoadText(40282); })) << qPrintable(view->RunStateText());
    EXPECT_EQ(view->RunTag(TLadDebugger::TagForceOn), 0);
    EXPECT_TRUE(view->Engine()->BasesRead());
    EXPECT_EQ(forceCommands().size(), 1);
    EXPECT_EQ(view->Engine()->ForceState(T::TypeO, 3), 2);
    close(w);
}

// Polling runs only while nothing pauses it: a scroll while a value is typed rebuilds the
// watch set but leaves polling off until the typing ends. The window losing its
// activation is no reason: behind another window the values stay the controller's.
TEST_P(DebuggerWindowTest, PollingWaitsWhileAnyReasonToPauseHolds)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(waitFor([&] { return view->Engine()->IsPolling(); }));
    w->FormDeactivate();
    EXPECT_TRUE(view->Engine()->IsPolling());
    view->PausePolling(TLadDebugger::PauseCellEdit, true);
    EXPECT_FALSE(view->Engine()->IsPolling());
    const int rebuilds = view->RebuildCount();
    view->Scrolled();
    ASSERT_TRUE(waitFor([&] { return view->RebuildCount() > rebuilds; }));
    EXPECT_FALSE(view->Engine()->IsPolling());
    view->PausePolling(TLadDebugger::PauseCellEdit, false);
    EXPECT_TRUE(view->Engine()->IsPolling());
    close(w);
}

// Lines that come into view when the window is enlarged show the controller's values
// without a scroll: the watch set follows the rows shown.
TEST_P(DebuggerWindowTest, LinesShownByAnEnlargedWindowAreWatched)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(showsTheDoublesValues(view));
    // Wide cells: a low window shows the first two lines only.
    w->resize(1400, 300);
    ASSERT_TRUE(waitFor([&] { return view->ProgramRows() > 0 && view->ProgramRows() < 3; })) << view->ProgramRows();
    ASSERT_TRUE(waitFor([&] { return !view->RefreshTimer()->isActive() && view->Engine()->IsPolling(); }));
    // M3 of line 2, out of view, changes in the controller.
    setM(3, 77);
    const int rebuilds = view->RebuildCount();
    w->resize(1400, 1000);
    ASSERT_TRUE(waitFor([&] { return view->ProgramRows() > 2; })) << view->ProgramRows();
    EXPECT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("77"); }))
        << qPrintable(view->CellOperandText(2, 0, 0));
    EXPECT_GT(view->RebuildCount(), rebuilds);
    shot(w, QStringLiteral("debugger_enlarged_g%1").arg(GetParam()));
    close(w);
}

// After a scroll the cells in view are read at once, not at the poll's next tick: with a
// tick an hour away, a value the controller changed meanwhile shows, and without "?".
TEST_P(DebuggerWindowTest, CellsInViewAfterAScrollAreReadAtOnce)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(showsTheDoublesValues(view));
    view->Engine()->SetPollInterval(3600 * 1000);
    ASSERT_TRUE(waitFor([&] { return !view->Engine()->Busy(); }));
    setM(3, 77);
    const int rebuilds = view->RebuildCount();
    view->ScrollLine(1);
    ASSERT_TRUE(waitFor([&] { return view->RebuildCount() > rebuilds; }));
    EXPECT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("77"); }))
        << qPrintable(view->CellOperandText(2, 0, 0));

    // The program's state stands whole in its panel, the longest of its texts too.
    ASSERT_TRUE(waitFor([&] { return view->RunStateText() == LoadText(40282); })) << qPrintable(view->RunStateText());
    QLabel *state = nullptr;
    for (QLabel *l : view->findChildren<QLabel *>())
        if (l->text() == LoadText(40282))
            state = l;
    ASSERT_NE(state, nullptr);
    for (int id : {40282, 30663})
        EXPECT_LE(state->fontMetrics().horizontalAdvance(LoadText(id)), state->contentsRect().width()) << id;
    // At the delivered placement's width, beside the inspect panel, the window does not cut
    // the panel off at its edge.
    const DebuggerPlacement delivered;
    w->resize(delivered.Width, delivered.Height);
    QCoreApplication::processEvents();
    EXPECT_LE(state->mapTo(w, QPoint(state->width(), 0)).x(), w->width())
        << state->mapTo(w, QPoint(state->width(), 0)).x() << " > " << w->width();
    close(w);
}

TEST_P(DebuggerWindowTest, ReloadsTheRebuiltProgramAndClosesWhenThereIsNone)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_TRUE(showsTheDoublesValues(view));
    // A new build: the coil of line 0 now drives O5.
    TLadderDocument doc(env->FileHeaderTexts);
    ASSERT_EQ(doc.LoadFromFile(project->GetWorkFilePath(QStringLiteral("LBG"))), 0);
    LadderPicture::draw(doc, 0, {QStringLiteral("NOC=R10 NCC=R11 - - - - - - - RLY=O5")});
    ASSERT_EQ(doc.Save(project->GetWorkFilePath(QStringLiteral("LBG"))), 0);
    ASSERT_TRUE(QFile::copy(project->GetWorkFilePath(QStringLiteral("ODF")), project->GetWorkFilePath(QStringLiteral("ODG"))));
    platform::postMessage(w, TFmDebugger::MsgReload);
    ASSERT_TRUE(waitFor([&] { return TBaseLadElement::OperandNumber(*view->CellAt(0, 9)) == 5; }));
    EXPECT_TRUE(presenter.texts.isEmpty()) << qPrintable(presenter.texts.join(QLatin1Char('|')));
    ASSERT_TRUE(waitFor([&] { return view->CellDrawState(0, 9) == 4; })); // O5 is off
    // A rebuild whose descriptions are missing: the message names the file.
    const QString descriptions = project->GetWorkFilePath(QStringLiteral("ODG"));
    ASSERT_TRUE(QFile::remove(descriptions));
    platform::postMessage(w, TFmDebugger::MsgReload);
    ASSERT_TRUE(waitFor([&] { return !presenter.texts.isEmpty(); }));
    EXPECT_TRUE(presenter.texts.first().contains(QDir::toNativeSeparators(descriptions)))
        << qPrintable(presenter.texts.first());
    close(w);

    // Without the compiled program the window says which file it lacks and asks to be freed.
    presenter.texts.clear();
    const QString program = project->GetWorkFilePath(QStringLiteral("LBG"));
    ASSERT_TRUE(QFile::remove(program));
    w = open();
    EXPECT_NE(w->Status(), 0);
    EXPECT_EQ(w->View(), nullptr);
    ASSERT_TRUE(waitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QDir::toNativeSeparators(program))) << qPrintable(presenter.texts.first());
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// The window the program installs, with the real main window passing on the engine's
// messages and freeing it at close.
TEST_P(DebuggerWindowTest, WorksThroughTheMainWindow)
{
    MainWindowExtensions::Clear();
    InstallDebugger();
    plcDb.release(); // the main window frees the controller database with its globals
    {
        TFmKorvelMain main;
        // The main window hands the debugger its controller session.
        main.Session().Attach(dev->port.get(), scp.get());
        ASSERT_TRUE(main.Hooks().DebuggerFactory);
        auto *w = qobject_cast<TFmDebugger *>(main.Hooks().DebuggerFactory());
        ASSERT_NE(w, nullptr);
        GetAppContext().DebuggerWindow = w;
        ++GetMainWindowState().BusyCount;
        w->show();
        TLadDebugger *view = w->View();
        ASSERT_TRUE(showsTheDoublesValues(view));
        setM(3, 11);
        ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("11"); }));
        w->close();
        ASSERT_TRUE(waitFor([] { return GetAppContext().DebuggerWindow == nullptr; }));
        EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    }
    MainWindowExtensions::Clear();
}

// The controller restarts empty while the debugger shows it with an output forced: once it
// answers again its state is read at once (the main window's refresh is not waited for),
// the state cell says it has no program, the values shown are those it holds now (none of
// before the restart), and no point is drawn or offered as forced. A program there again
// has its bases read anew.
TEST_P(DebuggerWindowTest, AControllerThatRestartedEmptyShowsNoValueOfTheProgram)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(showsTheDoublesValues(view)) << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead(); }));
    view->SelectCell(1, 9);
    ASSERT_EQ(view->RunTag(TLadDebugger::TagForceOn), 0);
    setOutputs(0x0A);
    ASSERT_TRUE(waitFor([&] { return view->CellDrawState(1, 9) == 106; }));

    // Gone (nothing answers), then back without a program, its operands and outputs
    // cleared.
    dev->dbl.queueFault(testdouble::Fault::lost(), 1000000);
    ASSERT_TRUE(waitFor([&] { return dev->port->GetStationState(accesstest::kStation) == TMplComPort::StationFailed; },
                        30000));
    dev->device.setStatusFlags(0x00);
    setM(3, 0);
    setR(10, 0);
    setOutputs(0x00);
    dev->dbl.clearFaults();
    const QString noProgram = LoadText(40284);
    ASSERT_TRUE(waitFor([&] { return view->RunStateText() == noProgram; }, 30000)) << qPrintable(view->RunStateText());
    EXPECT_FALSE(view->Engine()->ProgramPresent());
    EXPECT_EQ(view->Engine()->ForceState(T::TypeO, 3), 0);
    // Without the program none of its values is there: every cell shows them unknown,
    // however long the controller answers.
    const auto pollResults = [&] {
        int n = 0;
        for (const auto &m : mainWindow.messages)
            n += m.first == T::MsgPollResult;
        return n;
    };
    const int unknownCoil = view->CellDrawState(1, 9), unknownContact = view->CellDrawState(0, 0);
    // A value is shown stale ("?" before it), or not at all while the restarted
    // controller's operands are not yet known to be readable ("(?)").
    const auto nothingCurrent = [&] {
        const QString m3 = view->CellOperandText(2, 0, 0);
        return (m3.startsWith(QLatin1Char('?')) || m3 == LoadText(40289))
            && !view->Engine()->IsFresh(T::TypeO, 3) && !view->Engine()->IsFresh(T::TypeI, 0)
            && !view->Engine()->IsFresh(T::TypeM, 3);
    };
    EXPECT_TRUE(nothingCurrent()) << qPrintable(view->CellOperandText(2, 0, 0));
    const int cycles = pollResults();
    ASSERT_TRUE(waitFor([&] { return pollResults() >= cycles + 3; }, 30000));
    EXPECT_TRUE(nothingCurrent()) << qPrintable(view->CellOperandText(2, 0, 0));
    EXPECT_EQ(view->CellDrawState(1, 9), unknownCoil);
    EXPECT_EQ(view->CellDrawState(0, 0), unknownContact);
    EXPECT_EQ(view->RunStateText(), noProgram);
    view->SelectCell(1, 9);
    view->UpdatePopupMenu();
    EXPECT_FALSE(view->DebuggerItem(TLadDebugger::TagRelease)->isEnabled());
    shot(w, QStringLiteral("debugger_restarted_empty_g%1").arg(GetParam()));

    // A program again (loaded meanwhile, not run yet): its bases are read anew, then its
    // operands; its input and output images, which it has not written yet, stay unknown
    // until it runs.
    setM(3, 4);
    setOutputs(0x0A);
    dev->device.setStatusFlags(0x01);
    platform::postMessage(w, TFmDebugger::MsgReadStatus);
    ASSERT_TRUE(waitFor([&] { return view->Engine()->ProgramPresent() && view->Engine()->BasesRead(); }));
    ASSERT_TRUE(waitFor([&] { return view->CellOperandText(2, 0, 0) == QStringLiteral("4"); }))
        << qPrintable(view->CellOperandText(2, 0, 0));
    const int loadedCycles = pollResults();
    ASSERT_TRUE(waitFor([&] { return pollResults() >= loadedCycles + 2; }, 30000));
    EXPECT_FALSE(view->Engine()->IsFresh(T::TypeO, 3));
    EXPECT_EQ(view->CellDrawState(1, 9), unknownCoil);
    dev->device.setStatusFlags(0x03);
    platform::postMessage(w, TFmDebugger::MsgReadStatus);
    EXPECT_TRUE(waitFor([&] { return view->Engine()->IsFresh(T::TypeO, 3) && view->CellDrawState(1, 9) != unknownCoil; }));
    close(w);
}

// "Libera todos" sent to a controller that freezes on its force-table write: the failure
// says it may still be applied; once the controller answers and carries it out, the count
// read back is of what its table forces (none of its 32 points), not of the local copy
// beyond the points the controller has.
TEST_P(DebuggerWindowTest, AReleaseOfAllPointsReadBackCountsWhatTheControllerTableForces)
{
    TFmDebugger *w = open();
    TLadDebugger *view = w->View();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(showsTheDoublesValues(view)) << qPrintable(view->CellOperandText(2, 0, 0));
    ASSERT_TRUE(waitFor([&] { return view->Engine()->BasesRead(); }));

    auto freeze = std::make_shared<testdouble::RequestGate>();
    const auto thawAtEnd = qScopeGuard([freeze] { freeze->open(); });
    dev->dbl.setHandler(testdouble::RequestGate::hold(freeze, [](const testdouble::ScpRequest &r) {
        return r.command == 131 && r.data.size() >= 2 && LeReader(r.data).u16At(0) == ControllerDevice::ForceTable;
    }, dev->device.handler()));
    view->SelectCell(1, 9);
    const int said = int(presenter.texts.size());
    const int released = view->RunTag(TLadDebugger::TagReleaseAll);
    ASSERT_TRUE(UnconfirmedWrite::MayStillApply(released)) << released;
    ASSERT_GT(int(presenter.texts.size()), said);
    EXPECT_TRUE(presenter.texts.last().contains(UnconfirmedWrite::MayStillApplyText()))
        << qPrintable(presenter.texts.last());

    freeze->open();
    ASSERT_TRUE(waitFor([&] { return int(presenter.texts.size()) > said + 1; }, 120000))
        << qPrintable(presenter.texts.join(QLatin1Char('|')));
    EXPECT_EQ(presenter.texts.last(), TLadDebugger::ReleaseAllReadBackText(accesstest::kStation, 0));
    EXPECT_EQ(memory(ControllerDevice::ForceTable, 8).toHex(), QByteArray("ff00ff00ff00ff00"));
    EXPECT_EQ(view->Engine()->ForcedPoints(), 0);
    close(w);
}

INSTANTIATE_TEST_SUITE_P(Generations, DebuggerWindowTest, ::testing::Values(2, 4));

class DebuggerInstallTest : public AppFixture
{
};

// The program's installer gives every main window the debugger window.
TEST_F(DebuggerInstallTest, MainWindowsGetTheDebuggerWindow)
{
    copyDeliveredData();
    MainWindowExtensions::Clear();
    InstallDebugger();
    {
        TFmKorvelMain window;
        ASSERT_TRUE(window.Hooks().DebuggerFactory);
        std::unique_ptr<QWidget> debugger(window.Hooks().DebuggerFactory());
        EXPECT_NE(qobject_cast<TFmDebugger *>(debugger.get()), nullptr);
    }
    MainWindowExtensions::Clear();
}

} // namespace
