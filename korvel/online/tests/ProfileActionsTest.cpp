// The main window's profile commands without a controller: new, save as, the modified
// flag, the panels' busy units and the write-back when a panel closes.

#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/ProfileInstall.h"
#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmSDig.h"
#include "korvel/online/ui/TfmProfile.h"
#include "platform/MessageEvent.h"
#include "support/FileFailureCause.h"
#include "support/TCustomXItem.h"
#include "support/ui/HelpKey.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-profile-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class ProfileActions : public AppFixture
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        AppFixture::SetUp();
        copyDeliveredData();
        if (HasFatalFailure())
            return;
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        MainWindowExtensions::Clear();
        InstallSupervisionProfiles();
        TFmPerfilFile::ResetProfile(CurrentProfile());
        GetMainWindowState().BusyCount = 0;
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        env->ProjectsDir = data.path();
        profiles = SupervisionProfiles::Of(*window);
        ASSERT_NE(profiles, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        MainWindowExtensions::Clear();
        SetMessagePresenter(previous);
        TFmPerfilFile::ResetProfile(CurrentProfile());
        AppFixture::TearDown();
    }
    QString file(const char *name) const { return data.filePath(QString::fromLatin1(name)); }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
    SupervisionProfiles *profiles = nullptr;
};

} // namespace

// F1 in the file dialogs of Supervisão > Novo perfil..., Abrir perfil... and Salvar perfil
// opens the supervision profile's page, not the main window's.
TEST_F(ProfileActions, TheProfileFileDialogsGiveTheProfilePage)
{
    env->ProfileFile = file("VELHO.PFL");
    for (const char *name : {"acNewSupPanel", "acLoadSupPanel", "acSaveSupPanel"}) {
        SCOPED_TRACE(name);
        int context = 0;
        bool seen = false;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            seen = true;
            context = HelpKey::contextOfWindow(d);
            d->reject();
        });
        window->action(QString::fromLatin1(name))->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(context, TfmProfile::HelpContext);
    }
}

TEST_F(ProfileActions, NewProfileWritesDefaultsAndCancelKeepsEverything)
{
    const QString old = file("VELHO.PFL");
    env->ProfileFile = old;
    CurrentProfile().Di.Count = 1;
    CurrentProfile().Di.Channels[0].Src = 1;
    const ProfileConfigStruct before = CurrentProfile();

    whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    window->action(QStringLiteral("acNewSupPanel"))->trigger();
    EXPECT_EQ(env->ProfileFile, old);
    EXPECT_EQ(CurrentProfile(), before);

    const QString fresh = file("NOVO.PFL");
    chooseFile(fresh);
    window->action(QStringLiteral("acNewSupPanel"))->trigger();
    EXPECT_EQ(env->ProfileFile, fresh);
    EXPECT_EQ(CurrentProfile().Di.Count, 0);
    ProfileConfigStruct read;
    ASSERT_EQ(TFmPerfilFile::Load(fresh, read), 0);
    EXPECT_EQ(read.Di.Count, 0) << "the file holds the defaults, as the record does";
    EXPECT_EQ(read.Ai.SrcPoints, 100);

    // Save as: the chosen file becomes the profile file and the record is clean.
    CurrentProfile().Do.Count = 1;
    CurrentProfile().Do.Channels[0] = {1, 12, 0, QStringLiteral("saída")};
    CurrentProfile().Modified = 1;
    const QString other = file("OUTRO.PFL");
    chooseFile(other);
    window->action(QStringLiteral("acSaveSupPanel"))->trigger();
    EXPECT_EQ(env->ProfileFile, other);
    EXPECT_EQ(CurrentProfile().Modified, 0);
    ASSERT_EQ(TFmPerfilFile::Load(other, read), 0);
    EXPECT_EQ(read.Do.Channels[0].Desc, QStringLiteral("saída"));
}

// Panels hold one busy unit each; reconfiguring rebuilds them without changing the
// count; closing a panel after an edit writes the profile once; an item edit marks the
// profile modified.
TEST_F(ProfileActions, PanelsHoldBusyUnitsAndCloseWritesTheProfile)
{
    const QString path = file("PAINEIS.PFL");
    env->ProfileFile = path;
    ProfileConfigStruct &p = CurrentProfile();
    p.Di.Count = 1;
    p.Di.Channels[0] = {1, 3, 0, QStringLiteral("entrada")};
    p.Ao.Count = 1;
    p.Ao.Channels[0].Src = 1;

    profiles->acShowDISupPanelExecute();
    profiles->acShowAOSupPanelExecute();
    profiles->acShowDISupPanelExecute();
    EXPECT_EQ(GetMainWindowState().BusyCount, 2);
    // Without a link every read fails: the rows show it, nothing else happens.
    EXPECT_EQ(profiles->AoPanel()->Light(0)->trafficLight(), 0);
    const QPointer<TFmSDig> firstDi = profiles->DiPanel();

    window->UpdateActionStates();
    ASSERT_TRUE(window->action(QStringLiteral("acConfigSupPanel"))->isEnabled());
    EXPECT_FALSE(window->action(QStringLiteral("acShowDISupPanel"))->isEnabled()) << "no link";
    whenModal<TfmProfile>([](TfmProfile *w) { w->close(); });
    window->action(QStringLiteral("acConfigSupPanel"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(GetMainWindowState().BusyCount, 2);
    EXPECT_TRUE(firstDi.isNull()) << "the open panels were built again";
    ASSERT_NE(profiles->DiPanel(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(path)) << "the setup marked the blocks with channels";

    QFile::remove(path);
    platform::postMessage(window.get(), XItemMsg::FieldChanged, 47021, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(p.Modified, 1);
    profiles->DiPanel()->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(profiles->DiPanel(), nullptr);
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(p.Modified, 0);

    // An empty block closes its panel at once and gives the unit back.
    p.Do.Count = 0;
    profiles->acShowDOSupPanelExecute();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(profiles->DoPanel(), nullptr);
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);

    profiles->acCloseAllPanelsExecute();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// A profile that cannot be written: its save names the file and the cause; the exit
// asks once (Cancel stays, with the change; Yes saves it in another file) and closes
// the panels with no box of their own.
TEST_F(ProfileActions, AProfileThatCannotBeWrittenIsNamedAndTheExitAsks)
{
    const QString gone = file("SUMIU");
    const QString path = gone + QStringLiteral("/PERFIL.PFL");
    env->ProfileFile = path;
    ProfileConfigStruct &p = CurrentProfile();
    p.Di.Count = 1;
    p.Di.Channels[0] = {1, 3, 0, QStringLiteral("descrição nova")};
    p.Modified = 1;
    profiles->acShowDISupPanelExecute();
    ASSERT_NE(profiles->DiPanel(), nullptr);

    profiles->SaveProfileIfModified();
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(QDir::toNativeSeparators(path))) << presenter.texts.first().toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(FolderFailure(gone))) << presenter.texts.first().toStdString();
    EXPECT_EQ(p.Modified, 1);

    presenter.texts.clear();
    presenter.answers = {MbAnswer::Cancel};
    EXPECT_FALSE(window->close());
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts.first().contains(FolderFailure(gone))) << presenter.texts.first().toStdString();
    EXPECT_EQ(p.Modified, 1);
    EXPECT_NE(profiles->DiPanel(), nullptr);

    presenter.texts.clear();
    presenter.answers = {MbAnswer::Yes};
    const QString other = file("OUTRO.PFL");
    chooseFile(other);
    window->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ProfileConfigStruct read;
    ASSERT_EQ(TFmPerfilFile::Load(other, read), 0);
    EXPECT_EQ(read.Di.Channels[0].Desc, QStringLiteral("descrição nova"));
}

// A fresh home has no projects folder and no last project: the file window of a new
// profile still opens in a folder that exists (the projects folder, made on first use,
// else the home), so a bare name typed there lands in it, never at the root of the
// drives' list.
TEST_F(ProfileActions, NewProfileFileWindowOpensInAFolderThatExists)
{
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = file("casa");
    ASSERT_TRUE(QDir().mkpath(home));
    qputenv("HOME", home.toLocal8Bit());
    const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    env->LastProjectDir.clear();

    const struct {
        QString projects, expected;
    } cases[] = {
        {file("Novos/Projetos"), file("Novos/Projetos")},
        {QString(), home},
    };
    for (const auto &c : cases) {
        env->ProjectsDir = c.projects;
        env->ProfileFile.clear();
        QString opened;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            opened = d->directory().absolutePath();
            // The name typed as the window invites, accepted only where it should land.
            auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (name && QFileInfo(opened) == QFileInfo(c.expected)) {
                name->setText(QStringLiteral("PERFIL"));
                static_cast<QDialog *>(d)->accept();
            } else {
                d->reject();
            }
        });
        window->action(QStringLiteral("acNewSupPanel"))->trigger();
        EXPECT_EQ(QFileInfo(opened).absoluteFilePath(), QFileInfo(c.expected).absoluteFilePath());
        EXPECT_EQ(QFileInfo(env->ProfileFile).absoluteFilePath(), QFileInfo(c.expected + QStringLiteral("/PERFIL.PFL")).absoluteFilePath());
        EXPECT_TRUE(QFileInfo::exists(c.expected + QStringLiteral("/PERFIL.PFL")));
    }
}

// A profile without channels (a new one has none) opens no panel: the show commands say
// so, naming the profile, the entry and where channels are added, instead of doing
// nothing; a block with a channel opens its panel without a word.
TEST_F(ProfileActions, ShowingPanelsOfAProfileWithoutChannelsSaysWhereToAddThem)
{
    env->ProfileFile = file("NOVO.PFL");
    const QString named = QDir::toNativeSeparators(env->ProfileFile);
    // Plain calls, not member-function pointers: g++ 12's vptr check of the sanitizer build
    // reads a stale stack slot on a call through such a pointer and reports a false
    // "member access within address" there.
    const struct {
        void (*command)(SupervisionProfiles &);
        const char *action, *entry;
    } cases[] = {
        {[](SupervisionProfiles &p) { p.acShowDISupPanelExecute(); }, "acShowDISupPanel", "Entradas digitais"},
        {[](SupervisionProfiles &p) { p.acShowDOSupPanelExecute(); }, "acShowDOSupPanel", "Saídas digitais"},
        {[](SupervisionProfiles &p) { p.acShowAISupPanelExecute(); }, "acShowAISupPanel", "Entradas analógicas"},
        {[](SupervisionProfiles &p) { p.acShowAOSupPanelExecute(); }, "acShowAOSupPanel", "Saídas analógicas"},
        {[](SupervisionProfiles &p) { p.acShowAllPanelsExecute(); }, "acShowAllPanels", nullptr},
    };
    for (const auto &c : cases) {
        presenter.texts.clear();
        // Their entries need a link; the commands run as the entries run them.
        c.command(*profiles);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(presenter.texts.size(), 1) << c.action;
        const QString said = presenter.texts.first();
        EXPECT_TRUE(said.contains(named)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Supervisão > Configurar perfil"))) << said.toStdString();
        if (c.entry) {
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.entry))) << said.toStdString();
        }
        EXPECT_EQ(GetMainWindowState().BusyCount, 0) << c.action;
        EXPECT_FALSE(profiles->DiPanel() || profiles->DoPanel() || profiles->AiPanel() || profiles->AoPanel());
    }

    CurrentProfile().Di.Count = 1;
    CurrentProfile().Di.Channels[0] = {1, 3, 0, QStringLiteral("entrada")};
    presenter.texts.clear();
    profiles->acShowAllPanelsExecute();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_NE(profiles->DiPanel(), nullptr);
    EXPECT_EQ(GetMainWindowState().BusyCount, 1);
    profiles->acCloseAllPanelsExecute();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}
