#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"
#include "support/FilledText.h"
#include "korvel/app/ui/MainWindowExtensions.h"

#include "korvel/project/AppContext.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/app/LiveControllerOps.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "support/TFNameList.h"
#include "support/ui/DisabledReasons.h"
#include "korvel/app/PanelEditorLaunch.h"
#include "korvel/app/ProjectDataRules.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/TCtrlCom.h"
#include "comm/TScpThread.h"
#include "platform/FilePaths.h"
#include "support/FileFailureCause.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/ui/Controls.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/HelpKey.h"
#include "support/ui/THtmlHelp.h"
#include "support/ui/WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QMimeData>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <functional>
#include <utility>

using namespace KorvelMainWindow;

namespace {
QString &channelName()
{
    static QString name = QStringLiteral("korvel-main");
    return name;
}

// The roads to a locked (disabled) entry of the menu bar, which Qt gives neither a click
// nor its underlined letter: `click` runs when the left button is pressed over it, `key`
// when its letter is typed with Alt.
class LockedEntryRoads : public QObject
{
public:
    LockedEntryRoads(QMenuBar *bar, QAction *entry, std::function<void()> click, std::function<void()> key)
        : QObject(bar), m_bar(bar), m_entry(entry), m_click(std::move(click)), m_key(std::move(key))
    {
        bar->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_bar || !m_entry || m_entry->isEnabled())
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() == Qt::LeftButton && m_bar->actionAt(press->position().toPoint()) == m_entry)
                m_click();
        } else if (event->type() == QEvent::Shortcut) {
            const auto *shortcut = static_cast<QShortcutEvent *>(event);
            if (shortcut->key() == QKeySequence::mnemonic(m_entry->text())) {
                m_key();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenuBar *m_bar;
    QPointer<QAction> m_entry;
    std::function<void()> m_click;
    std::function<void()> m_key;
};
} // namespace

QString TFmKorvelMain::ChannelName()
{
    return channelName();
}

void TFmKorvelMain::SetChannelName(const QString &name)
{
    channelName() = name;
}

TFmKorvelMain::TFmKorvelMain(QWidget *parent)
    : QMainWindow(parent)
    , m_env(GetGlobEnv())
    , m_app(GetAppContext())
    , m_state(*m_app.State)
{
    // The tool windows read the environment from the context they are handed.
    m_app.Env = m_env;
    m_app.Keeper = &m_keeper;
    // A descriptor change the work folder refused reaches it with the next keep of the
    // work files, or at a pause, so that a kill after the folder was mended loses nothing.
    m_keeper.Add(this, [this] { keepPendingDescriptor(); });
    m_descriptorRetry.setInterval(WorkKeeper::DelayMs);
    connect(&m_descriptorRetry, &QTimer::timeout, this, [this] {
        if (!QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            keepPendingDescriptor();
    });
    setObjectName(QStringLiteral("TFmKorvelMain"));
    setProperty("helpContext", 40000);
    setWindowTitle(LoadText(29966));
    setWindowIcon(ModelPicture::ProgramIcon());
    SbFooter = nullptr; // status tips before the footer exists go nowhere
    BuildActions();
    ConnectProjectActions();
    BuildPanels();
    BuildFooter();
    TimerApp = new QTimer(this);
    TimerApp->setObjectName(QStringLiteral("TimerApp"));
    TimerApp->setInterval(4000);
    connect(TimerApp, &QTimer::timeout, this, &TFmKorvelMain::TimerAppTimer);
    InitFields();
    InitControllerCommands();
    TranslateMainWindow();
    MainWindowExtensions::Apply(*this);
    // Hovering a disabled command (menu entry or tool button) shows why in the footer.
    (new DisabledItemTips(this))->WatchWindow();
    // The project menu is locked while the ladder editor or the debugger is open; a click
    // on it brings the open one to the front (it may be minimised, with no task bar to
    // reach it from). Its letter (Alt+P) opens in its place a menu of that one command, so
    // that the keyboard's Alt+P, Down, Return does what the click does.
    if (QMenu *project = menu(QStringLiteral("MNProj"))) {
        QAction *entry = project->menuAction();
        // The menu offers each window open, the debugger first: both may be minimised.
        new LockedEntryRoads(menuBar(), entry, [this] { BringEditorsForward(); }, [this, entry] {
            auto *road = new QMenu(this);
            road->setObjectName(QStringLiteral("LockedProjectMenu"));
            road->setAttribute(Qt::WA_DeleteOnClose);
            const std::pair<QObject *, const char *> windows[] = {{m_app.DebuggerWindow, "AcDebug"},
                                                                  {m_app.LadderEditorWindow, "AcLadder"}};
            QAction *first = nullptr;
            for (const auto &[open, name] : windows) {
                QPointer<QWidget> w = qobject_cast<QWidget *>(open);
                QAction *command = action(QString::fromLatin1(name));
                if (!w || !command)
                    continue;
                QAction *bring = road->addAction(command->text());
                connect(bring, &QAction::triggered, this, [w] {
                    if (w)
                        WindowPlacement::bringToFront(w);
                });
                if (!first)
                    first = bring;
            }
            if (!first) {
                delete road;
                return;
            }
            road->popup(menuBar()->mapToGlobal(menuBar()->actionGeometry(entry).bottomLeft()));
            road->setActiveAction(first);
        });
    }
    // Exit keeps its key while the project menu is locked: it closes as the window's
    // close button does, the editor and the debugger with it.
    addAction(action(QStringLiteral("AcEnd")));
}

void TFmKorvelMain::BringEditorsForward()
{
    // The debugger stands in front of the editor while both are open.
    QObject *open = m_app.DebuggerWindow ? m_app.DebuggerWindow : m_app.LadderEditorWindow;
    if (auto *w = qobject_cast<QWidget *>(open))
        WindowPlacement::bringToFront(w);
}

TFmKorvelMain::~TFmKorvelMain()
{
    if (m_startupStatus == 0)
        CloseProjectAndGlobals();
    if (m_startupStatus == 0 && !m_env->SettingsFile.isEmpty())
        WriteSettingsAtEnd();
    m_recent.reset();
    // A window destroyed without closing still frees its port objects.
    FreeCommPort();
    if (m_app.Keeper == &m_keeper)
        m_app.Keeper = nullptr;
}

void TFmKorvelMain::WriteSettingsAtEnd()
{
    constexpr int TxSettingsNotWritten = 63912;
    const QString file = platform::FilePaths::resolveNoCase(m_env->SettingsFile);
    int err = 0;
    const int status = WriteSettingsFile(file, *m_env, *m_app.Preferences, m_settings, &err);
    if (status == 0)
        return;
    // The file is named with its cause: its folder's, what the system told, else the status's text.
    QString cause = FolderFailure(QFileInfo(file).absolutePath());
    if (cause.isEmpty() && err != 0)
        cause = FileFailureCause(err);
    if (cause.isEmpty()) {
        cause = LoadText(status);
        StripMessageKind(cause);
    }
    QString text = LoadText(TxSettingsNotWritten).arg(QDir::toNativeSeparators(file), cause);
    StripMessageKind(text);
    // Ended by a signal nobody is there to answer: said on the error output instead.
    if (m_endingBySignal) {
        std::fprintf(stderr, "korvel: %s\n", qPrintable(text));
        return;
    }
    ShowMessageBox(text, MkErw, MbFlags::DefButton1);
}

void TFmKorvelMain::SayDescriptorNotKept(int status)
{
    if (status == 0 || !m_program || !m_program->IsProjectOpen()) {
        m_descriptorNotKeptSaid = false;
        m_descriptorNotKeptCause.clear();
        m_descriptorRetry.stop();
        return;
    }
    if (!m_descriptorRetry.isActive())
        m_descriptorRetry.start();
    if (m_descriptorNotKeptSaid)
        return;
    m_descriptorNotKeptSaid = true;
    // The work folder's cause, else that of the work descriptor, else the failed write's.
    const QString folder = m_program->GetWorkDir();
    QString cause = FolderFailure(folder);
    if (cause.isEmpty())
        cause = FileReplaceFailure(m_program->GetWorkFilePath(QStringLiteral("PJW")));
    if (cause.isEmpty())
        cause = m_program->ProblemCause();
    if (cause.isEmpty()) {
        cause = LoadText(status);
        StripMessageKind(cause);
        cause = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QDir::cleanPath(folder)), cause);
    }
    m_descriptorNotKeptCause = cause;
    QTimer::singleShot(0, this, &TFmKorvelMain::sayDescriptorNotKeptWhenIdle);
}

void TFmKorvelMain::keepPendingDescriptor()
{
    if (!m_descriptorNotKeptSaid) {
        m_descriptorRetry.stop();
        return;
    }
    SayDescriptorNotKept(m_program && m_program->IsProjectOpen() ? m_program->KeepDescriptorInWork() : 0);
}

void TFmKorvelMain::sayDescriptorNotKeptWhenIdle()
{
    constexpr int TxProjectNotKept = 66000;
    // Said once nothing else is up and the editor is not being typed into, so that no key
    // meant for another window reaches the box.
    if (m_descriptorNotKeptCause.isEmpty())
        return;
    auto *editor = qobject_cast<TFmEditor *>(m_app.LadderEditorWindow);
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || (editor && editor->BeingTyped())) {
        QTimer::singleShot(200, this, &TFmKorvelMain::sayDescriptorNotKeptWhenIdle);
        return;
    }
    const QString cause = std::exchange(m_descriptorNotKeptCause, QString());
    ShowMessageIdFilled(TxProjectNotKept, [&cause](const QString &t) { return FillTextPlaces(t, {cause}); });
}

void TFmKorvelMain::InitFields()
{
    m_slideIndex = 0;
    m_slideShown = false;
    m_slidePicture.clear();
    m_linkedPictureShown = false;
    m_controllerPictureName.clear();
    m_commEnabled = true;
    m_state = MainWindowState();
    m_preferencesModified = false;
    if (QMenu *m = menu(QStringLiteral("mnPanelSup")))
        m->menuAction()->setVisible(true);
}

int TFmKorvelMain::FormCreate(const QStringList &arguments)
{
    m_arguments = arguments;
    // The clock and setup windows it shares with Ombrel word a lost line as Korvel does.
    ControllerFailure::InstallWording();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_env->SetProgramFolder(platform::FilePaths::programDir());
    // The window title is the only title: an application display name would be appended
    // to every window's title by the platform.
    setWindowTitle(LoadText(29966));
    const QString icon = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("KORVEL.ICO"));
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));

    // Every window of the program opens wholly on its screen.
    WindowPlacement::install(this);
    const QString programDir = platform::FilePaths::programDir();
    m_help = new THtmlHelp(this, programDir + QStringLiteral("/APPHELP.HTD"),
                           THtmlHelp::LanguageHelpFile(programDir, m_env->LanguageId));
    if (m_help->Status() != 0)
        ShowMessageId(m_help->Status());
    else
        HelpKey::install(this, [help = m_help](int context) { help->ShowContext(0, context); });

    // A damaged settings file is named and set aside; the start stops only when the
    // delivered default cannot be read either (the message says which and why).
    const UserSettingsStart settings = StartSettingsFile(arguments.value(0), *m_env);
    if (const QString told = settings.message(); !told.isEmpty())
        ShowMessageString(told);
    m_startupStatus = settings.status != 0 ? settings.status
                                           : ReadSettingsFile(settings.file, *m_env, m_app, m_settings);
    for (const QString &notice : m_settings.StartNotices)
        ShowMessageString(notice);
    m_settings.StartNotices.clear();
    if (m_startupStatus != 0) {
        if (settings.status == 0)
            ShowMessageId(m_startupStatus);
        EndProgram();
        return m_startupStatus;
    }
    BuildRecentMenu();
    SetupMainWindow();
    platform::postMessage(this, MsgCreatePort);
    if (!m_channel) {
        // Another program may only send the converter's answer, ask the window to come to
        // the front or hand it a project; nothing else it sends reaches the window. All is
        // done after the channel's handler has returned: a question the open asks waits in
        // a loop of its own, never while a peer's socket is being read.
        m_channel = new platform::MessageChannel(nullptr, this);
        connect(
            m_channel, &platform::MessageChannel::messageReceived, this,
            [this](int message, qint64, qint64, const QByteArray &payload) {
                if (message == MsgClipboardProject)
                    platform::postMessage(this, MsgClipboardProject, 0, 0, QVariant(payload));
                else if (message == platform::MessageChannel::kRaiseWindow)
                    BringToFront();
                else if (message == platform::MessageChannel::kOpenFile)
                    OpenHandedFile(payload);
            },
            Qt::QueuedConnection);
        m_channel->listen(ChannelName());
    }
    return 0;
}

void TFmKorvelMain::SetupMainWindow()
{
    for (const char *n : {"AcPageSetup", "AcPreview", "AcPrintCfg", "AcPrint"})
        if (QAction *a = action(QString::fromLatin1(n)))
            a->setEnabled(false);

    const int mode = int(m_app.Preferences->Colours[PcScrMode] & 7);
    SetScreenMode(mode == 2 || mode == 4 ? mode : 1);

    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect placed = MainWindowStatus::KeepOnScreen(
            QRect(m_settings.Left, m_settings.Top, width(), height()), screen->availableGeometry());
        move(placed.topLeft());
    }


    action(QStringLiteral("AcMail"))->setText(m_env->ContactText.isEmpty() ? m_env->EMail : m_env->ContactText);
    action(QStringLiteral("AcVELMWeb"))->setText(m_env->WebSite);
    action(QStringLiteral("AcMail"))->setVisible(!m_env->EMail.isEmpty());
    action(QStringLiteral("AcVELMWeb"))->setVisible(!m_env->WebSite.isEmpty());

    m_env->WorkDir = TGlobEnv::DataFolder() + QStringLiteral("WorkFolder/");
    if (!QDir(m_env->WorkDir).exists() && !QDir().mkdir(m_env->WorkDir))
        ShowMessageNamingFile(30080, m_env->WorkDir);

    if (!m_env->PlcDb) {
        m_env->PlcDb = new TPlcDb(*m_env);
        if (m_env->PlcDb->Status() != 0) {
            ShowMessageId(m_env->PlcDb->Status());
            EndProgram();
        }
    }
    LoadMmiModelSpecs(*m_env);

    if (!m_env->ProjectsDir.isEmpty() && !QDir(m_env->ProjectsDir).exists()) {
        if (QDir().mkpath(m_env->ProjectsDir))
            ShowMessageString(textWith(40151, m_env->ProjectsDir));
    }
    ApplyPanelColours();

    // The panel editor lives in a sibling folder of the program's, or beside it.
    m_env->PanelEditorPath = PanelEditorLaunch::FindEditor(platform::FilePaths::programDir());
    ImArdun->setPixmap(ModelPicture::Product(LoadText(29966), QSize(280, 190), devicePixelRatioF()));
    ImCtrl->setPixmap(QPixmap());
    RefreshStatus(4);
    ShowProjectInfo();
}

void TFmKorvelMain::EndProgram()
{
    m_startupFailed = true;
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

TAppProgram *TFmKorvelMain::Program() const
{
    return m_program.get();
}

void TFmKorvelMain::OnClosed(QObject *receiver, std::function<void()> run)
{
    connect(this, &TFmKorvelMain::Closed, receiver, std::move(run));
}

void TFmKorvelMain::EnsureProgram()
{
    if (!m_program) {
        m_program = std::make_unique<TAppProgram>(*m_env, m_app);
        m_program->SetNotifyReceiver(this);
        m_program->SetMessageFunction([](int id) { return ShowMessageId(id); });
        InstallProjectHooks();
        m_app.Program = m_program.get();
    }
}

void TFmKorvelMain::StartSession(int)
{
    EnsureProgram();
    QCoreApplication::processEvents();

    // Work files left by an interrupted run, named as what they are: the project they
    // were opened from, or a new project never saved, which opens again unsaved.
    const WorkSetOutcome work = OfferWorkSetRecovery();
    // Ended by a signal before the user answered: nothing is opened over the work set.
    if (work == WorkSetOutcome::Kept)
        return;
    // Work files a failed recovery kept stay kept: the last project is not opened over
    // them, and a project named on the command line only once the user gives them up.
    m_workSetKept = work == WorkSetOutcome::Held;

    // A settings file named on the command line was taken as the settings.
    const QString arg = m_arguments.value(0);
    const bool named = !arg.isEmpty() && !IsSettingsArgument(arg) && !ShowStartArgumentProblem(arg);
    if (named && work == WorkSetOutcome::Held) {
        const QString path = QFileInfo(arg).absoluteFilePath();
        const int rc = OpenProjectFile(path);
        if (rc != 0)
            ShowStartOpenFailure(rc);
    } else {
        if (named)
            m_env->LastProject = QFileInfo(arg).absoluteFilePath();
        if (!m_env->LastProject.isEmpty() && work != WorkSetOutcome::Held
            && (work != WorkSetOutcome::Resumed || named)) {
            const int rc = OpenProjectFile(m_env->LastProject);
            if (rc != 0) {
                m_env->LastProject.clear();
                m_lastProjectFailed = true;
                ShowStartOpenFailure(rc);
            }
        }
    }
    platform::postMessage(this, MsgProbe);
    TimerApp->start();
    ShowCommSummary();
}

void TFmKorvelMain::ShowStartOpenFailure(int rc)
{
    // The project that could not be loaded is named with the cause, as the open command
    // names it: the failure's own text, the file and what the system told.
    constexpr int TxNotLoaded = 30404;
    QString why = LoadText(rc);
    StripMessageKind(why);
    const QString file = m_program ? m_program->ProblemFile() : QString();
    const QString cause = m_program ? m_program->ProblemCause() : QString();
    QStringList lines{why};
    if (!file.isEmpty() && !cause.startsWith(QDir::toNativeSeparators(file)))
        lines << QDir::toNativeSeparators(file);
    if (!cause.isEmpty())
        lines << cause;
    int kind = MkNone;
    const QString text = SelectLanguageText(FormatMessageId(TxNotLoaded), &kind) + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    ShowMessageString(ComposeMessageText(text, kind, TextLanguage()));
}

bool TFmKorvelMain::ReleaseHeldWorkSet()
{
    constexpr int TxGiveUpHeldWork = 64000;
    if (!m_workSetKept || m_heldWork.isEmpty())
        return true;
    const int answer = ShowMessageIdFilled(TxGiveUpHeldWork, [&](const QString &t) {
        return FillTextPlaces(t, {m_heldWork, QDir::toNativeSeparators(QDir::cleanPath(m_program->GetWorkDir()))});
    });
    if (answer != MrYes)
        return false;
    m_workSetKept = false;
    m_heldWork.clear();
    return true;
}

TFmKorvelMain::WorkSetOutcome TFmKorvelMain::OfferWorkSetRecovery()
{
    constexpr int TxRecoverNewProject = 63700, TxRecoverUnknown = 63701, TxNotRecovered = 63702,
                  TxRecoverAsUnsaved = 63720, TxCutSetCompleted = 64001, TxRecoveredInPart = 64002;
    // What a write into the work folder cut short by a kill left there.
    m_program->ClearWorkLeftovers();
    QString owner;
    const TAppProgram::WorkSetOwner kind = m_program->WorkSetOwnerOf(&owner);
    if (kind == TAppProgram::WorkSetOwner::None)
        return WorkSetOutcome::GoOn;
    // A signal (before a question or dismissing it) is no answer of the user's: the work
    // set stays as it is, for the next start to offer again.
    if (m_endingBySignal)
        return WorkSetOutcome::Kept;
    // Work files a project already holds as they are (a run ended while the last project
    // was being copied into the work folder, or while it was saved) are nothing to
    // recover, whether or not their record was written yet.
    if (kind != TAppProgram::WorkSetOwner::Project
        && (m_program->WorkSetHeldBy(owner) || m_program->WorkSetHeldBy(m_env->LastProject)))
        return WorkSetOutcome::GoOn;
    int answer = MrNo;
    // A set that lacks the editor's last changes says so before its question.
    const QString notKept = m_program->WorkNotKept();
    const auto sayingWhatItLacks = [&notKept](const QString &text) {
        constexpr int TxLacksEditorChanges = 65021;
        if (notKept.isNull())
            return text;
        const QString line = FillTextPlaces(LoadText(TxLacksEditorChanges),
                                            {notKept.isEmpty() ? QStringLiteral("-") : notKept});
        const qsizetype question = text.lastIndexOf(QLatin1Char('\n'));
        return question < 0 ? text + QLatin1Char('\n') + line
                            : text.left(question + 1) + line + text.mid(question);
    };
    if (kind == TAppProgram::WorkSetOwner::Project) {
        const QStringList parts{LoadText(29966), QFileInfo(owner).fileName()};
        // A save or a recovery into the project that a kill cut once its set was recorded
        // is done: it is completed and said, not asked about again.
        if (m_program->CompleteCutSet(owner) && !m_program->WorkSetDiffersFrom(owner)) {
            ShowMessageIdFilled(TxCutSetCompleted, [&](const QString &t) { return FillTextPlaces(t, parts); });
            if (!m_env->LastProject.isEmpty())
                m_env->LastProject = owner;
            return WorkSetOutcome::GoOn;
        }
        // Work files the project holds as they are (the run was ended with nothing
        // unsaved) are nothing to recover: no question. When the editor's last changes
        // could not be kept, they are lost, and that is said.
        if (!m_program->WorkSetDiffersFrom(owner)) {
            if (!notKept.isNull()) {
                constexpr int TxEditorChangesLost = 66001;
                ShowMessageIdFilled(TxEditorChangesLost, [&](const QString &t) {
                    return FillTextPlaces(t, {parts[0], parts[1], notKept.isEmpty() ? QStringLiteral("-") : notKept});
                });
                m_program->ClearWorkNotKept();
            }
            return WorkSetOutcome::GoOn;
        }
        // A project moved or deleted is not asked about: it cannot take the work back.
        if (QFileInfo(platform::FilePaths::resolveNoCase(owner)).isFile()) {
            answer = ShowMessageIdFilled(40114, [&](const QString &t) { return sayingWhatItLacks(FillTextPlaces(t, parts)); });
            if (m_endingBySignal)
                return WorkSetOutcome::Kept;
            if (answer != MrYes)
                return WorkSetOutcome::GoOn;
        }
        const int rc = m_program->RecoverWorkProject(owner);
        if (rc == 0) {
            // A start that opens the last project opens the one that took the work.
            if (!m_env->LastProject.isEmpty())
                m_env->LastProject = owner;
            return WorkSetOutcome::GoOn;
        }
        if (rc < 0) {
            ShowMessageIdFilled(TxNotRecovered, [&](const QString &t) { return FillTextPlaces(t, {parts[1]}); });
            return WorkSetOutcome::GoOn;
        }
        // The project cannot take the work: the file and the cause are named, and the
        // work files, kept, open as a project not yet saved when the user wants them.
        // The cause names the file itself when it is the file's own.
        const QString file = QDir::toNativeSeparators(m_program->ProblemFile());
        const QString cause = m_program->ProblemCause();
        const QString place = cause.startsWith(file) ? cause : cause.isEmpty() ? file : file + QLatin1Char('\n') + cause;
        const QStringList replaced = m_program->ReplacedFiles();
        if (replaced.isEmpty()) {
            answer = ShowMessageIdFilled(TxRecoverAsUnsaved, [&](const QString &t) {
                return FillTextPlaces(t, {LoadText(29966), parts[1], place});
            });
        } else {
            // Stopped after it had replaced files of the project: those are named.
            QStringList names;
            for (const QString &f : replaced)
                names << QDir::toNativeSeparators(f);
            answer = ShowMessageIdFilled(TxRecoveredInPart, [&](const QString &t) {
                return FillTextPlaces(t, {LoadText(29966), parts[1], names.join(QLatin1Char('\n')), place});
            });
        }
        if (m_endingBySignal)
            return WorkSetOutcome::Kept;
        // Not opened, the work files stay kept: nothing is opened over them.
        if (answer != MrYes) {
            m_heldWork = parts[1];
            return WorkSetOutcome::Held;
        }
        const int resumed = m_program->ResumeWorkProject();
        if (resumed != 0) {
            ShowProjectStatus(resumed);
            m_heldWork = parts[1];
            return WorkSetOutcome::Held;
        }
        return WorkSetOutcome::Resumed;
    }
    if (kind == TAppProgram::WorkSetOwner::NewProject) {
        // A new project never saved (or files whose project is not recorded): they become
        // the open project again, unnamed, and are saved as a new one is.
        const QString name = m_program->WorkProjectName();
        const QStringList parts{LoadText(29966), name.isEmpty() ? LoadText(29964) : name};
        answer = ShowMessageIdFilled(TxRecoverNewProject, [&](const QString &t) { return sayingWhatItLacks(FillTextPlaces(t, parts)); });
    } else {
        answer = ShowMessageIdFilled(TxRecoverUnknown, [&](const QString &t) { return FillTextPlaces(t, {LoadText(29966)}); });
    }
    if (m_endingBySignal)
        return WorkSetOutcome::Kept;
    if (answer != MrYes)
        return WorkSetOutcome::GoOn;
    const int rc = m_program->ResumeWorkProject();
    if (rc != 0) {
        ShowProjectStatus(rc);
        return WorkSetOutcome::GoOn;
    }
    return WorkSetOutcome::Resumed;
}

void TFmKorvelMain::OpenClipboardProject(const QByteArray &payload)
{
    // Only the answer of a converter this window started is taken, once.
    if (!m_converterPending)
        return;
    m_converterPending = false;
    // The converter sends the path with its message; the clipboard is the fallback.
    QString text = QString::fromUtf8(payload);
    if (text.isEmpty()) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return;
        text = data->text();
    }
    // A longer text is refused whole: cut, it could name another file.
    const QString path = text.trimmed();
    if (path.isEmpty() || path.size() > 511)
        return;
    const QFileInfo info(path);
    if (!info.isFile() || info.suffix().compare(QLatin1String("PJW"), Qt::CaseInsensitive) != 0)
        return;
    // The conversion written over the project open here: saving the open project's
    // changes there would replace the conversion, so they are saved elsewhere or let go.
    if (HasProjectChanges() && !m_program->IsUnnamed()
        && QFileInfo(m_program->GetProjectFilePath(QStringLiteral("PJW"))) == info) {
        constexpr int TxConvertedOverOpen = 65020;
        const QString named = QDir::toNativeSeparators(info.absoluteFilePath());
        const int answer = ShowMessageIdFilled(TxConvertedOverOpen, [&named](const QString &t) {
            return FillTextPlaces(t, {named});
        });
        if (answer == MrCancel)
            return;
        if (answer == MrYes) {
            const int saved = SaveProjectCommand(true);
            if (saved != 0) {
                if (saved > 0)
                    ShowProjectStatus(saved);
                return;
            }
        }
        m_changesLetGo = true;
    }
    const int rc = OpenProjectFile(info.absoluteFilePath());
    m_changesLetGo = false;
    if (rc != 0)
        ShowProjectStatus(rc);
}

void TFmKorvelMain::BringToFront()
{
    WindowPlacement::bringToFront(this);
}

bool TFmKorvelMain::IsSettingsArgument(const QString &arg)
{
    const QFileInfo info(arg);
    return info.isFile() && info.suffix().compare(QLatin1String("hsf"), Qt::CaseInsensitive) == 0;
}

bool TFmKorvelMain::ShowStartArgumentProblem(const QString &arg)
{
    const QFileInfo info(arg);
    if (!info.exists()) {
        ShowMessageString(textWith(40115, arg));
        return true;
    }
    const QString ext = info.suffix().toUpper();
    if (info.isFile() && ext == QLatin1String("PJW")) {
        // A file that is no project descriptor is named before the open project is closed
        // for it.
        const int checked = ProjectDataRules::CheckTemplateDescriptor(info.absoluteFilePath());
        if (checked == 0)
            return false;
        QString cause = LoadText(checked);
        StripMessageKind(cause);
        ShowMessageNamingFile(30101, info.absoluteFilePath(), cause);
        return true;
    }
    if (info.isFile() && ext == QLatin1String("PJT"))
        return false;
    ShowMessageNamingFile(30101, info.absoluteFilePath());
    return true;
}

void TFmKorvelMain::OpenHandedFile(const QByteArray &payload)
{
    BringToFront();
    // A second start of this user's names a project: it is opened as the open command
    // does, after the question about a modified project. A name that is no project file
    // of Korvel's gets what a first start says of it; a text that is no absolute path
    // (or too long to be whole) came from no start of ours.
    const QString path = QString::fromUtf8(payload);
    if (path.isEmpty() || path.size() > 511 || !QDir::isAbsolutePath(path))
        return;
    if (ShowStartArgumentProblem(path))
        return;
    platform::postMessage(this, MsgOpenPath, 0, 0, QFileInfo(path).absoluteFilePath());
}

bool TFmKorvelMain::event(QEvent *e)
{
    // Status tips (of a menu item or a button under the mouse) show in the footer.
    if (e->type() == QEvent::StatusTip && SbFooter) {
        const QString tip = static_cast<QStatusTipEvent *>(e)->tip();
        if (tip.isEmpty())
            SbFooter->clearMessage();
        else
            SbFooter->showMessage(tip);
        return true;
    }
    if (!platform::MessageEvent::isMessage(e))
        return QMainWindow::event(e);
    auto *m = static_cast<platform::MessageEvent *>(e);
    const int message = m->message();
    switch (message) {
    case MsgCreatePort: {
        const int rc = CreateCommPort();
        if (rc != 0)
            ShowMessageId(rc);
        return true;
    }
    case MsgFreePort: {
        // A command waiting for its answer inside this loop still uses the port: it goes
        // once that wait has returned.
        if (m_comPort && m_comPort->Awaiting()) {
            QTimer::singleShot(20, this, [this] { platform::postMessage(this, MsgFreePort); });
            return true;
        }
        const int rc = FreeCommPort();
        if (rc != 0)
            ShowMessageId(rc);
        if (m_closePending)
            close();
        return true;
    }
    case MsgConnectionState:
        OnConnectionState(int(m->wParam()), m->lParam());
        break;
    case TScpThread::MsgRequestDone:
        if (m_comPort)
            m_comPort->HandleAsyncReply(reinterpret_cast<TScpDataPack *>(m->lParam()));
        return true;
    case TScpThread::MsgModemState:
        if (Hooks().ModemStateHook)
            Hooks().ModemStateHook(int(m->lParam()));
        break;
    case MsgProbe:
        IdentifyController();
        return true;
    case MsgOpenPath: {
        // A project handed by another start while a command waits for the controller (in
        // this loop) or a modal window works would close the project they use: it opens
        // once they are done.
        if ((m_comPort && m_comPort->Awaiting()) || QApplication::activeModalWidget()) {
            const QVariant path = m->data();
            QTimer::singleShot(200, this, [this, path] { platform::postMessage(this, MsgOpenPath, 0, 0, path); });
            return true;
        }
        const int rc = OpenProjectFile(m->data().toString());
        if (rc != 0)
            ShowProjectStatus(rc);
        return true;
    }
    default:
        break;
    }
    HandleAppMessage(message, m->wParam(), m->lParam(), m->data());
    return true;
}

bool TFmKorvelMain::HandleAppMessage(int message, qint64 wParam, qint64 lParam, const QVariant &data)
{
    switch (message) {
    case MsgOpenPathItem: {
        const int rc = OpenProjectFile(data.toString());
        if (rc != 0)
            ShowProjectStatus(rc);
        return true;
    }
    case MsgStatus:
        RefreshStatus(int(wParam), lParam);
        return true;
    case MsgPartMask:
        HandlePartMask(uint32_t(wParam), lParam);
        return false;
    case MsgShowText:
        ShowMessageId(int(wParam));
        return true;
    case MsgSave:
        // The ladder editor's Save: the project is saved as the Save command does.
        AcSaveExecute();
        return true;
    case MsgClipboardProject:
        OpenClipboardProject(data.toByteArray());
        return true;
    case 51287:
    case 51292:
        if (QObject *debugger = m_app.DebuggerWindow)
            platform::postMessage(debugger, message, wParam, lParam);
        return false;
    default:
        if (HandleControllerMessage(message, wParam, lParam))
            return true;
        return HandleToolWindowRequest(message, wParam, lParam);
    }
}

void TFmKorvelMain::closeEvent(QCloseEvent *event)
{
    if (!m_startupFailed && !m_closePending) {
        // Ended by a signal nobody is there to answer: the work set was written instead.
        if (!m_endingBySignal && HasProjectChanges()) {
            const int answer = ShowMessageId(30103);
            if (answer == MrCancel) {
                event->ignore();
                return;
            }
            if (answer == MrYes && m_program) {
                // An unnamed project asks for its path first.
                const int rc = SaveProjectCommand(false);
                if (rc != 0) {
                    if (rc > 0)
                        ShowProjectStatus(rc);
                    event->ignore();
                    return;
                }
            }
        }
        FreeEditorWindow();
        FreeDebuggerWindow();
    }
    if (m_portCreated && !m_closePending) {
        platform::postMessage(this, MsgFreePort);
        m_closePending = true;
        event->ignore();
        return;
    }
    // A work set kept for the next start leaves the last project as it was recorded, and
    // so does a recorded project the start could not open while no other was opened.
    if (m_program && !m_workSetKept && !(m_lastProjectFailed && m_env->LastProject.isEmpty())) {
        const QString last = m_program->IsProjectOpen() && !m_program->IsUnnamed()
                                 ? m_program->GetProjectFilePath(QStringLiteral("PJW"))
                                 : QString();
        m_program->StoreLastProject(last);
    }
    m_settings.Left = x();
    m_settings.Top = y();
    event->accept();
    // Help and tool windows close with the main window, so that nothing keeps the
    // program alive once its main window is gone.
    for (QWidget *other : QApplication::topLevelWidgets()) {
        if (other != this && other->isVisible() && !other->isModal())
            other->close();
    }
    emit Closed();
}

void TFmKorvelMain::EndBySignal()
{
    if (!m_endingBySignal) {
        m_endingBySignal = true;
        // What is only in memory (the descriptor, the terminal block, the editor's
        // changes) reaches the work folder at once, before anything else can hold the end.
        if (m_program && m_program->IsProjectOpen())
            m_program->FlushWork();
    }
    // A question or a modal window would hold the close: the topmost is dismissed as
    // Esc dismisses it (a question answered so does nothing) and, once its own loop has
    // returned, the next; one that will not go does not keep the program alive.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && m_signalRounds < 500) {
        ++m_signalRounds;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        QTimer::singleShot(20, this, [this] { EndBySignal(); });
        return;
    }
    close();
}

void TFmKorvelMain::CloseProjectAndGlobals()
{
    if (m_program) {
        // The project's preferences are written back only when they changed since its
        // file was read or written: an exit that changed nothing leaves the file alone.
        if (m_program->IsProjectOpen() && !m_program->IsUnnamed() && m_preferencesModified
            && m_program->PreferencesChanged()) {
            const int rc = m_program->WritePreferences(m_program->GetProjectFilePath(QStringLiteral("PFC")));
            if (rc != 0)
                ShowProjectStatus(rc); // names the file and the cause
        }
        // Ended by a signal with work not saved, or before the start's question about the
        // work set was answered, the work set stays: the next start offers it back.
        // Otherwise it goes, as after any close.
        if (!m_workSetKept && !(m_endingBySignal && HasProjectChanges()))
            m_program->ClearWorkFolder();
        m_app.Program = nullptr;
        m_program.reset();
    }
    delete m_env->PlcDb;
    m_env->PlcDb = nullptr;
}

void TFmKorvelMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TFmKorvelMain::FormResize()
{
    const MainWindowStatus::FooterWidths w = MainWindowStatus::ComputeFooterWidths(width());
    if (SbFooter->panelCount() < 4)
        return;
    SbFooter->panel(0)->setFixedWidth(w.panel0);
    SbFooter->panel(1)->setFixedWidth(w.panel1);
    SbFooter->panel(1)->setVisible(w.panel1 > 0);
    SbFooter->panel(2)->setFixedWidth(w.panel2);
    SbFooter->panel(2)->setVisible(w.panel2 > 0);
    SbFooter->panel(3)->setFixedWidth(13);
}
