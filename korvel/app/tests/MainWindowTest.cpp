#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "tests/DamagedFile.h"
#include "tests/FolderContent.h"
#include "tests/FullDisk.h"
#include "support/FileFailureCause.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QStatusTipEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("app_tests"));

class MainWindowTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
    }
    void TearDown() override
    {
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QueuePresenter presenter{MbAnswer::No};
    MessagePresenter *previous = nullptr;
};

TEST_F(MainWindowTest, StartsOfflineWithTheSessionAndEveryActionInPlace)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    EXPECT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    EXPECT_EQ(GetAppContext().Program, window.Program());

    // Offline: red-free grey lights, the offline text and the details disabled.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window.sbInfoPanel->panelText(0), QStringLiteral("Modo Offline"));
    EXPECT_EQ(window.StCtrFirm->text(), QStringLiteral("Não detectado"));
    EXPECT_FALSE(window.SbDetail->isEnabled());
    EXPECT_EQ(window.CtrlLight->trafficLight(), int(st1Cinza));
    EXPECT_EQ(window.SgDetail->item(0, 0)->text(), QStringLiteral("Programa criado em"));
    EXPECT_EQ(window.SgPjt->item(11, 0)->text(), QStringLiteral("Modificado em"));

    // The shell's commands whose windows come with a tool exist, disabled and saying so;
    // a command a tool runs itself is not there until the tool adds it.
    for (const char *n : {"AcLoad", "AcDebug", "AcCfgCom", "AcStatistics"}) {
        QAction *a = window.action(QString::fromLatin1(n));
        ASSERT_NE(a, nullptr) << n;
        EXPECT_FALSE(a->isEnabled()) << n;
        EXPECT_EQ(a->toolTip(), LoadText(40995)) << n;
    }
    for (const char *n : {"AcMMI", "AcCtrlSetup", "AcPrint", "acNewSupPanel"})
        EXPECT_EQ(window.action(QString::fromLatin1(n)), nullptr) << n;
    // A tool's rows go to the places the shell keeps for them, whatever the order they
    // come in; a row without a place goes to its menu's end; a row added twice is kept once.
    const MainWindowActionRow printing[] = {{"AcPrint", "MNProj", "&Imprimir...||&Print...", 40240, "Ctrl+P", true},
                                            {"AcPreview", "MNProj", "&Visualizar impressão...||Print pre&view...", 40230, "", true},
                                            {"AcLater", "MNHelp", "&Depois||&Later", 0, "", true},
                                            {"AcPrint", "MNProj", "Outra||Other", 0, "", true}};
    window.AddActions(printing);
    const auto shown = [&](const char *menuName) {
        QStringList names;
        for (const QAction *a : window.menu(QString::fromLatin1(menuName))->actions())
            if (a->isVisible() && !a->isSeparator())
                names << a->objectName();
        return names;
    };
    const QStringList project = shown("MNProj");
    const qsizetype preview = project.indexOf(QStringLiteral("AcPreview"));
    ASSERT_GE(preview, 1);
    EXPECT_EQ(project.mid(preview - 1, 3),
              (QStringList{QStringLiteral("AcDocEditor"), QStringLiteral("AcPreview"), QStringLiteral("AcPrint")}));
    EXPECT_EQ(shown("MNHelp").last(), QStringLiteral("AcLater"));
    QAction *print = window.action(QStringLiteral("AcPrint"));
    EXPECT_EQ(print->text(), QStringLiteral("&Imprimir..."));
    EXPECT_EQ(print->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(print->property("helpContext").toInt(), 40240);
    EXPECT_NE(print->toolTip(), LoadText(40995));
    EXPECT_FALSE(print->isEnabled()); // until the state rules enable it
    EXPECT_EQ(window.action(QStringLiteral("AcLadder"))->property("helpContext").toInt(), 40310);
    EXPECT_TRUE(window.action(QStringLiteral("AcInfo"))->isEnabled());
    // Without a controller object the loader mode is offered, the controller mode not.
    EXPECT_TRUE(window.action(QStringLiteral("AcLoaderMode"))->isVisible());
    EXPECT_FALSE(window.action(QStringLiteral("AcPlcMode"))->isVisible());
    EXPECT_FALSE(window.menu(QStringLiteral("MnHdwAjt"))->menuAction()->isVisible());

    // A second start finds the window's channel and returns at once.
    EXPECT_TRUE(ProgramStart::IsAlreadyRunning());
    EXPECT_EQ(ProgramStart::Run({}, 0), 0);

    shot(&window, QStringLiteral("main_window_offline"));
    for (int mode : {2, 4, 1}) {
        window.SetScreenMode(mode);
        EXPECT_EQ(window.ScreenMode(), mode);
        EXPECT_EQ(window.width(), 660);
        shot(&window, QStringLiteral("main_window_mode_%1").arg(mode));
    }
    EXPECT_TRUE(window.action(QStringLiteral("MNFullScr"))->isChecked());
}

static QByteArray fileContent(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A damaged settings file of the user's (empty, cut, random bytes, a folder) is named, set
// aside as "<name>.damaged" and replaced by the delivered defaults: the start goes on and
// says so. Only a delivered default that cannot be read either stops it, naming both files
// and leaving the user's copy where it is.
TEST_F(MainWindowTest, ADamagedSettingsFileIsSetAsideAndTheDeliveredOneTakesOver)
{
    const QString user = dataFile(QStringLiteral("KORVEL0416.hsf"));
    const QString aside = user + QStringLiteral(".damaged");
    const QString deliveredPath = programFile(QStringLiteral("KORVEL0416.hsf"));
    const QByteArray delivered = fileContent(deliveredPath);
    const auto settingsTexts = [&] { return presenter.texts.filter(QStringLiteral("arquivo de configurações")); };
    for (const DamageKind &kind : kDamageKinds) {
        SCOPED_TRACE(kind.name);
        removeFileOrFolder(aside);
        ASSERT_TRUE(makeDamagedFile(user, delivered, kind.damage));
        presenter.texts.clear();
        {
            TFmKorvelMain window;
            ASSERT_EQ(window.FormCreate(), 0) << presenter.texts.join('|').toStdString();
            EXPECT_EQ(GetGlobEnv()->SettingsFile, user);
            EXPECT_EQ(fileContent(user), delivered);
            const QStringList told = settingsTexts();
            ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("O arquivo de configurações ") + user + QStringLiteral(" não pôde ser lido (")))
                << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(QStringLiteral("guardado como ") + aside)) << told[0].toStdString();
            EXPECT_TRUE(told[0].endsWith(QStringLiteral("configurações de fábrica."))) << told[0].toStdString();
        }
        EXPECT_EQ(QFileInfo(aside).isDir(), kind.damage == Damage::Folder);
        EXPECT_TRUE(QFileInfo::exists(aside));
    }

    // Without a default that can be read the start stops and nothing is moved.
    removeFileOrFolder(aside);
    ASSERT_TRUE(makeDamagedFile(deliveredPath, delivered, Damage::Cut));
    ASSERT_TRUE(makeDamagedFile(user, delivered, Damage::Empty));
    presenter.texts.clear();
    TFmKorvelMain window;
    EXPECT_NE(window.FormCreate(), 0);
    const QStringList told = settingsTexts();
    ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(user) && told[0].contains(deliveredPath)) << told[0].toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral("O programa não pode começar sem as suas configurações.")));
    EXPECT_TRUE(QFileInfo::exists(user));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

// Korvel ended on a full disk: the settings it writes as it ends cannot be written, and
// the message names the file and the cause; the file keeps its bytes.
TEST_F(MainWindowTest, SettingsThatCannotBeWrittenAtTheEndAreNamedWithTheirCause)
{
    const QString user = dataFile(QStringLiteral("KORVEL0416.hsf"));
    auto window = std::make_unique<TFmKorvelMain>();
    ASSERT_EQ(window->FormCreate(), 0) << presenter.texts.join('|').toStdString();
    ASSERT_EQ(GetGlobEnv()->SettingsFile, user);
    const QByteArray before = fileContent(user);
    presenter.texts.clear();
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        window.reset();
    }
    const QStringList told = presenter.texts.filter(QDir::toNativeSeparators(user));
    ASSERT_EQ(told.size(), 1) << presenter.texts.join('|').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("As configurações não puderam ser gravadas em "))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(FileFailureCause(EFBIG))) << told[0].toStdString();
    EXPECT_EQ(fileContent(user), before);
}

// Korvel's other per-user files, the global preferences and the communication settings,
// are handled as the settings file: one that cannot be read (empty, cut, random bytes, a
// folder, a link to nothing) is named, set aside and made again, and the start goes on.
TEST_F(MainWindowTest, DamagedPerUserFilesAreSetAsideAndMadeAgain)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVEL.PSF"), programFile(QStringLiteral("KORVEL.PSF"))));
    const QByteArray psf = fileContent(programFile(QStringLiteral("KORVEL.PSF")));
    {
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0);
    }
    const QByteArray pfc = fileContent(dataFile(QStringLiteral("KORVEL.PFC")));
    ASSERT_FALSE(pfc.isEmpty());
    ASSERT_EQ(fileContent(dataFile(QStringLiteral("KORVEL.PSF"))), psf);

    struct Case {
        const char *file;
        std::optional<Damage> damage; // none: a link to nothing
    };
    std::vector<Case> cases;
    for (const char *file : {"KORVEL.PFC", "KORVEL.PSF"}) {
        for (const DamageKind &kind : kDamageKinds)
            cases.push_back({file, kind.damage});
        cases.push_back({file, std::nullopt});
    }
    for (const Case &c : cases) {
        const QString user = dataFile(QLatin1String(c.file));
        const QString aside = user + QStringLiteral(".damaged");
        SCOPED_TRACE(std::string(c.file) + " " + (c.damage ? std::to_string(int(*c.damage)) : "dangling link"));
        removeFileOrFolder(aside);
        if (c.damage) {
            ASSERT_TRUE(makeDamagedFile(user, QLatin1String(c.file) == QLatin1String("KORVEL.PSF") ? psf : pfc, *c.damage));
        } else {
            removeFileOrFolder(user);
            ASSERT_TRUE(QFile::link(dataFile(QStringLiteral("gone/none")), user));
        }
        const bool comm = QLatin1String(c.file) == QLatin1String("KORVEL.PSF");
        // Communication settings cut behind their port section only lose keys, which take
        // their defaults: they are read as they are.
        const bool readable = comm && c.damage == Damage::Cut;
        const QByteArray kept = fileContent(user);
        presenter.texts.clear();
        {
            TFmKorvelMain window;
            ASSERT_EQ(window.FormCreate(), 0) << presenter.texts.join('|').toStdString();
            const QStringList told = presenter.texts.filter(user + QStringLiteral(" não pôde ser lido ("));
            ASSERT_EQ(told.size(), readable ? 0 : 1) << presenter.texts.join('|').toStdString();
            if (!readable) {
                EXPECT_TRUE(told[0].contains(QStringLiteral("guardado como ") + aside)) << told[0].toStdString();
            }
        }
        EXPECT_EQ(QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(), !readable);
        ASSERT_TRUE(QFileInfo(user).isFile());
        if (readable)
            EXPECT_EQ(fileContent(user), kept);
        else if (comm)
            EXPECT_EQ(fileContent(user), psf);
        else
            EXPECT_EQ(fileContent(user).size(), pfc.size());
    }
}

// User's folders that can take no file (a read-only ~/.config; here, as root may write
// anywhere, a file where the folders should be): Korvel starts from the delivered settings,
// names the folder and its cause, keeps no settings, and leaves the program folder, which
// it could write, as it was after its exit.
TEST_F(MainWindowTest, UserFoldersThatTakeNoFileLeaveTheProgramFolderAsItWas)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVEL.PSF"), programFile(QStringLiteral("KORVEL.PSF"))));
    const QString blocked = dataFile(QStringLiteral("config"));
    ASSERT_TRUE(platform::FilePaths::writeWhole(blocked, "a file, not a folder"));
    platform::FilePaths::setDataRootOverride(blocked + QStringLiteral("/Korvel"));
    const QMap<QString, QByteArray> before = folderContent(program.path());
    presenter.texts.clear();
    {
        TFmKorvelMain window;
        ASSERT_EQ(window.FormCreate(), 0) << presenter.texts.join('|').toStdString();
        EXPECT_TRUE(GetGlobEnv()->SettingsFile.isEmpty());
        // The settings and the communication settings, each read where it was delivered.
        const QStringList told = presenter.texts.filter(QStringLiteral("não pôde ser criado em ") + blocked + QStringLiteral(": "));
        ASSERT_EQ(told.size(), 2) << presenter.texts.join('|').toStdString();
        EXPECT_TRUE(told[0].contains(programFile(QStringLiteral("KORVEL0416.hsf")))) << told[0].toStdString();
        EXPECT_TRUE(told[1].contains(programFile(QStringLiteral("KORVEL.PSF")))) << told[1].toStdString();
        window.show();
        window.close();
    }
    EXPECT_EQ(folderContent(program.path()), before);
}

TEST_F(MainWindowTest, PortAndConnectionLightsFollowTheirStates)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.OnPortStateChange(4, 0);
    EXPECT_EQ(window.PortLight->trafficLight(), int(st1Verde));
    EXPECT_EQ(window.PortLight->toolTip(), QStringLiteral("Servidor de comunicação ativo"));
    presenter.texts.clear();
    window.OnPortStateChange(2, 19214);
    EXPECT_EQ(window.PortLight->trafficLight(), int(st1Vermelho));
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("não encontrado")));
    window.OnConnectionState(3, 0);
    EXPECT_EQ(window.ConnLight->trafficLight(), int(st1Verde));
    window.OnConnectionState(7, 0); // unknown kind: unchanged
    EXPECT_EQ(window.ConnLight->trafficLight(), int(st1Verde));
}

TEST_F(MainWindowTest, CloseWithChangesAsksOnceAndStoresTheLastProject)
{
    auto *window = new TFmKorvelMain;
    int portsCreated = 0;
    window->PortFactory = [&] { return ++portsCreated, 0; };
    ASSERT_EQ(window->FormCreate(), 0);
    window->show();
    EXPECT_TRUE(WaitFor([&] { return bool(window->Program() != nullptr); }, 10000));
    // Changes count only in an open project.
    platform::sendMessage(window, 51262, 0x2);
    EXPECT_FALSE(window->HasProjectChanges());
    ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
    ASSERT_EQ(window->Program()->New(QString()), 0);
    QCoreApplication::sendPostedEvents();

    platform::sendMessage(window, 51262, 0x2);
    EXPECT_TRUE(window->HasProjectChanges());
    presenter.otherwise = MbAnswer::Cancel;
    EXPECT_FALSE(window->close());
    EXPECT_EQ(presenter.texts.size(), 1);

    // With the port in place the close takes two passes; the question comes once.
    presenter.otherwise = MbAnswer::No;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(WaitFor([&] { return bool(window->isHidden()); }, 10000));
    EXPECT_EQ(presenter.texts.size(), 2);
    EXPECT_EQ(portsCreated, 1);
    delete window;
}

TEST_F(MainWindowTest, OtherProgramsMayOnlySendTheConverterAnswer)
{
    TFmKorvelMain window;
    // Without port objects no port event refreshes the status on its own.
    window.PortFactory = [] { return 0; };
    ASSERT_EQ(window.FormCreate(), 0);
    EXPECT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    QCoreApplication::sendPostedEvents(&window);
    // A status request from outside is ignored; only 51326 is taken from the channel.
    // The slide timer also gathers the link facts: it stays off while they are counted,
    // and the refreshes the start left queued (activation, posted status) run first.
    window.TimerApp->stop();
    int refreshed = 0;
    window.LinkFacts = [&](MainWindowStatus::ActionFacts &) { ++refreshed; };
    for (int pass = 0, before = -1; pass < 100 && before != refreshed; ++pass) {
        before = refreshed;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
    refreshed = 0;
    int received = 0;
    QObject::connect(window.Channel(), &platform::MessageChannel::messageReceived, [&] { ++received; });
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(platform::MessageChannel::send(TFmKorvelMain::ChannelName(), 51257, 4));
    ASSERT_TRUE(platform::MessageChannel::send(TFmKorvelMain::ChannelName(), 51326));
    EXPECT_TRUE(WaitFor([&] { return (received) == (2); }, 10000));
    QCoreApplication::sendPostedEvents(&window);
    EXPECT_EQ(refreshed, 0);
    EXPECT_FALSE(window.Program()->IsProjectOpen());
}

TEST_F(MainWindowTest, LadderActionOpensAndClosesTheEditor)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    EXPECT_TRUE(WaitFor([&] { return bool(window.Program() != nullptr); }, 10000));
    TAppProgram *program = window.Program();
    {
        QFile doc(programFile(QStringLiteral("DOCBASE0416.TXT")));
        ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
        doc.write("Documentacao\r\n");
    }
    ASSERT_EQ(program->New(QString()), 0);
    ASSERT_NE(env->PlcDb, nullptr);
    ASSERT_FALSE(env->PlcDb->Controllers().empty());
    program->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window.UpdateActionStates();
    QAction *ladder = window.action(QStringLiteral("AcLadder"));
    ASSERT_TRUE(ladder->isEnabled());

    ladder->trigger();
    QObject *editor = GetAppContext().LadderEditorWindow;
    ASSERT_NE(editor, nullptr);
    auto *widget = qobject_cast<QWidget *>(editor);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(widget->isVisible());
    EXPECT_TRUE(ladder->isChecked());
    EXPECT_FALSE(window.menu(QStringLiteral("MNProj"))->menuAction()->isEnabled());
    shot(widget, QStringLiteral("main_window_ladder_editor"));

    // The action toggles: a second trigger closes the editor.
    ladder->trigger();
    EXPECT_EQ(GetAppContext().LadderEditorWindow, nullptr);
    EXPECT_FALSE(ladder->isChecked());
    EXPECT_TRUE(window.menu(QStringLiteral("MNProj"))->menuAction()->isEnabled());
}

} // namespace

// The pointer rests on a tool button while the link comes back: the footer gives up the
// reason the button had while it was offline for what its command says now.
TEST_F(MainWindowTest, TheFooterFollowsTheTipOfTheButtonUnderThePointer)
{
    TFmKorvelMain window;
    bool linked = false;
    window.LinkFacts = [&](MainWindowStatus::ActionFacts &f) {
        f.supervisorExists = f.portComponentExists = f.portReady = f.hasControllerObject = true;
        f.linked = linked;
        f.plcFirmwareKind = true;
    };
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));
    // A project of a controller model: the load waits only for the link.
    // (Without the delivered documentation template it says so; the project is open.)
    window.Program()->New(QString());
    ASSERT_TRUE(window.Program()->IsProjectOpen());
    window.Program()->Descriptor().ctrl.modelCode = 902;
    window.Program()->Descriptor().ctrl.modelNumber = 902;
    // The load as the program installs it.
    window.action(QStringLiteral("AcLoad"))->setProperty("available", true);
    QCoreApplication::sendPostedEvents();
    window.UpdateActionStates();

    QToolButton *button = nullptr;
    for (QToolButton *b : window.findChildren<QToolButton *>())
        if (b->defaultAction() == window.action(QStringLiteral("AcLoad")) && b->isVisible())
            button = b;
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(button->isEnabled());
    const QString offline = button->defaultAction()->statusTip();
    ASSERT_EQ(offline, LoadText(40120));
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    QTest::mouseMove(button, button->rect().center());
    QStatusTipEvent hovered(offline);
    QApplication::sendEvent(&window, &hovered);
    ASSERT_EQ(window.SbFooter->currentMessage(), offline);
    ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), button);

    linked = true;
    window.UpdateActionStates();
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(window.SbFooter->currentMessage(), button->defaultAction()->statusTip());
    EXPECT_NE(window.SbFooter->currentMessage(), offline);
}

TEST_F(MainWindowTest, DisabledActionsSayWhyInTheFooter)
{
    TFmKorvelMain window;
    ASSERT_EQ(window.FormCreate(), 0);
    window.show();
    ASSERT_TRUE(WaitFor([&] { return window.Program() != nullptr; }, 10000));
    QCoreApplication::sendPostedEvents();

    // Offline: a controller command is disabled and its status tip says why.
    QAction *a = window.action(QStringLiteral("AcKillPrg"));
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_EQ(a->statusTip(), LoadText(40120));

    // Hovered in its menu, the footer shows the reason; leaving the item clears it.
    QMenu *menu = nullptr;
    for (QObject *o : a->associatedObjects())
        if ((menu = qobject_cast<QMenu *>(o)))
            break;
    ASSERT_NE(menu, nullptr);
    menu->popup(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(a).center());
    EXPECT_TRUE(WaitFor([&] { return window.SbFooter->currentMessage() == LoadText(40120); }, 30000))
        << window.SbFooter->currentMessage().toStdString();
    shot(&window, QStringLiteral("main_window_disabled_reason"));
    menu->hide();
    EXPECT_TRUE(WaitFor([&] { return window.SbFooter->currentMessage().isEmpty(); }, 30000));

    // Every grey entry a user can point at, in the menus and on the tool bars, says why.
    const QStringList silent = silentDisabledEntries(&window);
    EXPECT_TRUE(silent.isEmpty()) << silent.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(window.action(QStringLiteral("AcSave"))->statusTip(), LoadText(57010));
}
