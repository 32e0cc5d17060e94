/*
 * Ties the process's one supervision profile, CurrentProfile, to a main window's menu commands,
 * its file and its four channel panels. Each main window gets a SupervisionProfiles child;
 * commands reach it as triggered actions, while panel closing, item edits and the window's close
 * reach it through its event filter. An item edit just sets Modified, and the write follows when a
 * panel, the setup window or the main window closes. Open panels are replaced rather than
 * refreshed when the profile changes, so new, open and setup go through ReopenSupervisionPanels.
 * Showing a panel adds one to the busy count and forget takes it back.
 */
#include "korvel/online/ui/ProfileInstall.h"

#include "comm/TVelmScpPort.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/SupervisionProfileFile.h"
#include "comm/ControllerSession.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/online/ProfileItems.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmSAna.h"
#include "korvel/online/ui/TFmSDig.h"
#include "korvel/online/ui/TfmProfile.h"
#include "korvel/project/AppContext.h"
#include "platform/MessageEvent.h"
#include "support/FileFailureCause.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

constexpr int MsgFieldChanged = XItemMsg::FieldChanged;
// A show command found no channel: in the panel asked for, in any panel.
constexpr int TxPanelWithoutChannels = 59680;
constexpr int TxProfileWithoutChannels = 59681;
constexpr int TxProfileNotWritten = 65010;
constexpr int TxProfileLostAtExit = 65011;

// Writes `profile` to `file`; on failure "<file or folder>: <cause>" (what may not be
// replaced or written, else what the system told), else empty.
QString saveProfile(const QString &file, ProfileConfigStruct &profile)
{
    int err = 0;
    const int rc = TFmPerfilFile::Save(file, profile, &err);
    if (rc == 0)
        return {};
    // Looks for the most telling cause first: the file itself, then its folder, and only then the
    // error of the save, led by the file's path.
    QString cause = FileReplaceFailure(file);
    if (cause.isEmpty())
        cause = FolderFailure(QFileInfo(file).absolutePath());
    if (cause.isEmpty()) {
        QString why;
        // A system error number is explained as such; without one, rc is the id of a text, which
        // StripMessageKind trims before it is joined to the path.
        if (err != 0) {
            why = FileFailureCause(err);
        } else {
            why = LoadText(rc);
            StripMessageKind(why);
        }
        cause = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(QDir::cleanPath(file)), why);
    }
    return cause;
}

// The profile commands in the main window's Supervision menu.
constexpr MainWindowActionRow ProfileActions[] = {
    {"acNewSupPanel", "mnPanelSup", "&Novo perfil...||&New profile...", 0, "", true},
    {"acLoadSupPanel", "mnPanelSup", "&Abrir perfil...||&Open profile...", 0, "", true},
    {"acConfigSupPanel", "mnPanelSup", "&Configurar perfil...||Set &up profile...", 0, "", true},
    {"acSaveSupPanel", "mnPanelSup", "&Salvar perfil||&Save profile", 0, "", true},
    {"acShowDISupPanel", "mnPanelSup", "Entradas digitais||Digital inputs", 0, "", true},
    {"acShowDOSupPanel", "mnPanelSup", "Saídas digitais||Digital outputs", 0, "", true},
    {"acShowAISupPanel", "mnPanelSup", "Entradas analógicas||Analog inputs", 0, "", true},
    {"acShowAOSupPanel", "mnPanelSup", "Saídas analógicas||Analog outputs", 0, "", true},
    {"acShowAllPanels", "mnPanelSup", "Mostrar todos||Show all", 0, "", true},
    {"acCloseAllPanels", "mnPanelSup", "Fechar todos||Close all", 0, "", true},
};

// The dialog filter of text 40721 ("name (*.pfl)|*.pfl") as the file dialog takes it.
QString profileFilter()
{
    const QString text = LoadText(40721);
    const int bar = int(text.indexOf(QLatin1Char('|')));
    return bar > 0 ? text.left(bar) : text;
}

} // namespace

void InstallSupervisionProfiles()
{
    // No pointer is kept: the window owns the object as its QObject parent, and Of finds it again
    // by object name.
    MainWindowExtensions::Register([](ShellContext &shell) { new SupervisionProfiles(shell); });
}

SupervisionProfiles::SupervisionProfiles(ShellContext &shell)
    : QObject(shell.Window()), m_shell(shell), m_window(*shell.Window())
{
    setObjectName(QStringLiteral("SupervisionProfiles"));
    // The process's profile starts from the reset defaults (period, minutes a screen,
    // channel ranges), not from zeros: a new project's first channel reads 0..4095.
    TFmPerfilFile::ResetProfile(CurrentProfile());
    RegisterProfileItemTypes();
    SetXItemFactory(CreateProfileItem);
    // There is one receiver for the whole process: a later window takes it over, and the
    // destructor therefore checks before clearing it.
    SetXItemReceiver(&m_window);
    // Resetting first keeps channels of the previous project from showing through. A missing file
    // counts as success: the result is 0 and the profile holds the defaults.
    shell.Hooks().ProfileLoader = [](const QString &file) {
        TFmPerfilFile::ResetProfile(CurrentProfile());
        return QFileInfo(file).isFile() ? TFmPerfilFile::Load(file, CurrentProfile()) : 0;
    };
    const std::pair<const char *, void (SupervisionProfiles::*)()> handlers[] = {
        {"acNewSupPanel", &SupervisionProfiles::acNewSupPanelExecute},
        {"acLoadSupPanel", &SupervisionProfiles::acLoadSupPanelExecute},
        {"acSaveSupPanel", &SupervisionProfiles::acSaveSupPanelExecute},
        {"acConfigSupPanel", &SupervisionProfiles::acConfigSupPanelExecute},
        {"acShowDISupPanel", &SupervisionProfiles::acShowDISupPanelExecute},
        {"acShowDOSupPanel", &SupervisionProfiles::acShowDOSupPanelExecute},
        {"acShowAISupPanel", &SupervisionProfiles::acShowAISupPanelExecute},
        {"acShowAOSupPanel", &SupervisionProfiles::acShowAOSupPanelExecute},
        {"acShowAllPanels", &SupervisionProfiles::acShowAllPanelsExecute},
        {"acCloseAllPanels", &SupervisionProfiles::acCloseAllPanelsExecute},
    };
    // Must come before the loops below, which look the actions up by name and pass over a missing
    // one.
    shell.AddActions(ProfileActions);
    for (const auto &[name, handler] : handlers) {
        if (QAction *a = shell.action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, handler);
    }
    // New and open have no state rule: they are always at hand.
    for (const char *name : {"acNewSupPanel", "acLoadSupPanel"}) {
        if (QAction *a = shell.action(QString::fromLatin1(name)))
            a->setEnabled(true);
    }
    m_window.installEventFilter(this);
    shell.OnClosed(this, [this] {
        // The panels close without a save each: the profile is written once.
        m_closing = true;
        for (int m : {ProfilePanelMsg::CloseAi, ProfilePanelMsg::CloseDi, ProfilePanelMsg::CloseDo,
                      ProfilePanelMsg::CloseAo})
            ClosePanel(m);
        m_closing = false;
        // Runs after the four panels have gone. If the user chose to let the changes go at exit,
        // Modified is 0 and nothing is written.
        SaveProfileIfModified();
    });
}

SupervisionProfiles::~SupervisionProfiles()
{
    // The main window is being destroyed (its closing already closed the panels the
    // user had open): a panel still open goes with it, without the main window's
    // bookkeeping, which is gone.
    for (QWidget *w : {static_cast<QWidget *>(m_di), static_cast<QWidget *>(m_do), static_cast<QWidget *>(m_ai),
                       static_cast<QWidget *>(m_ao)})
        delete w;
    // Another main window may have taken over the receiver; its registration must stay.
    if (XItemReceiver() == &m_window)
        SetXItemReceiver(nullptr);
}

SupervisionProfiles *SupervisionProfiles::Of(ShellContext &shell)
{
    return shell.Window()->findChild<SupervisionProfiles *>(QStringLiteral("SupervisionProfiles"), Qt::FindDirectChildrenOnly);
}

bool SupervisionProfiles::eventFilter(QObject *watched, QEvent *event)
{
    // Before the main window's close: a profile that cannot be written is not let go
    // unasked.
    if (watched == &m_window && event->type() == QEvent::Close && !keepOrLetGoAtExit()) {
        // Ignoring the event keeps the window open, and returning true stops it from reaching the
        // window's own close handling.
        event->ignore();
        return true;
    }
    if (watched == &m_window && platform::MessageEvent::isMessage(event)) {
        const int message = static_cast<platform::MessageEvent *>(event)->message();
        switch (message) {
        case ProfilePanelMsg::CloseDi:
        case ProfilePanelMsg::CloseAi:
        case ProfilePanelMsg::CloseDo:
        case ProfilePanelMsg::CloseAo:
            ClosePanel(message);
            return true;
        case MsgFieldChanged:
            // A property of a profile item was edited.
            CurrentProfile().Modified = 1;
            // Unlike the closing messages, this one is only noted here and passes on to the
            // window's own handling.
            return false;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

QString SupervisionProfiles::startFolder() const
{
    return m_shell.Env().DialogFolder();
}

void SupervisionProfiles::SaveProfileIfModified()
{
    ProfileConfigStruct &profile = CurrentProfile();
    const QString file = SupervisionProfileFile(m_shell);
    // Without a file name there is nowhere to write; the changes stay in memory with Modified
    // still set.
    if (file.isEmpty() || !profile.Modified)
        return;
    if (const QString cause = saveProfile(file, profile); !cause.isEmpty())
        sayNotWritten(file, cause);
}

void SupervisionProfiles::sayNotWritten(const QString &file, const QString &cause)
{
    ShowMessageIdFilled(TxProfileNotWritten, [&](const QString &t) {
        return FillTextPlaces(t, {QDir::toNativeSeparators(file), cause});
    });
}

bool SupervisionProfiles::keepOrLetGoAtExit()
{
    ProfileConfigStruct &profile = CurrentProfile();
    const QString file = SupervisionProfileFile(m_shell);
    if (file.isEmpty() || !profile.Modified)
        return true;
    const QString cause = saveProfile(file, profile);
    // When the program is ended by a signal, the window closes despite the failed write, since the
    // question below would wait for an answer.
    if (cause.isEmpty() || m_shell.EndingBySignal())
        return true;
    // Written nowhere: the user saves it elsewhere, lets it go, or stays.
    for (;;) {
        // Cancel stays in the program; No clears Modified so that the save after closing does not
        // try again; any other answer opens the save dialog. If that is abandoned or fails, the
        // loop asks again.
        const int answer = ShowMessageIdFilled(TxProfileLostAtExit, [&](const QString &t) {
            return FillTextPlaces(t, {QDir::toNativeSeparators(file), cause});
        });
        if (answer == MrCancel)
            return false;
        if (answer == MrNo) {
            profile.Modified = 0;
            return true;
        }
        if (saveAs(false))
            return true;
    }
}

bool SupervisionProfiles::saveAs(bool resetFirst)
{
    QString &profileFile = SupervisionProfileFile(m_shell);
    QFileDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("ProfileSaveDialog"));
    dialog.setProperty("helpContext", TfmProfile::HelpContext);
    dialog.setWindowTitle(LoadText(40720));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDirectory(startFolder());
    dialog.setNameFilter(profileFilter());
    dialog.setDefaultSuffix(QStringLiteral("PFL"));
    if (!profileFile.isEmpty())
        dialog.selectFile(profileFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString path = dialog.selectedFiles().first();
    // Works on a copy, so that a failed write leaves the profile in memory and its file name as
    // they were. With resetFirst the copy gets the defaults before writing, and the old channels
    // stay until the file exists.
    ProfileConfigStruct written = CurrentProfile();
    if (resetFirst)
        TFmPerfilFile::ResetProfile(written);
    if (const QString cause = saveProfile(path, written); !cause.isEmpty()) {
        sayNotWritten(path, cause);
        return false;
    }
    CurrentProfile() = written;
    profileFile = path;
    return true;
}

void SupervisionProfiles::acSaveSupPanelExecute()
{
    saveAs(false);
    m_shell.UpdateActionStates();
}

void SupervisionProfiles::acNewSupPanelExecute()
{
    QString &profileFile = SupervisionProfileFile(m_shell);
    const QString previous = profileFile;
    // An empty name keeps saveAs from preselecting the current file, which a quick confirmation
    // would overwrite with defaults. On success saveAs has set the new name; otherwise the
    // previous one is put back.
    profileFile.clear();
    // The new file receives the defaults, so that file and record agree.
    if (saveAs(true))
        ReopenSupervisionPanels();
    else
        profileFile = previous;
    m_shell.UpdateActionStates();
}

void SupervisionProfiles::acLoadSupPanelExecute()
{
    QFileDialog dialog(&m_window);
    dialog.setObjectName(QStringLiteral("ProfileOpenDialog"));
    dialog.setProperty("helpContext", TfmProfile::HelpContext);
    dialog.setWindowTitle(LoadText(40720));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(startFolder());
    dialog.setNameFilter(profileFilter());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        const int rc = TFmPerfilFile::Load(path, CurrentProfile());
        if (rc != 0) {
            ShowMessageId(rc);
        } else {
            // The name changes only after a good load. Open panels are rebuilt on the new
            // channels, and when the supervisor is linked the other panels that have channels open
            // as well.
            SupervisionProfileFile(m_shell) = path;
            ReopenSupervisionPanels();
            TVelmScpPort *supervisor = m_shell.Session().Supervisor();
            if (supervisor && supervisor->IsLinked())
                acShowAllPanelsExecute();
        }
    }
    m_shell.UpdateActionStates();
}

void SupervisionProfiles::acConfigSupPanelExecute()
{
    // The setup window is given the live profile. A non-zero BuildResult is the id of a message,
    // and the window is then not run.
    auto *setup = new TfmProfile(&m_window, CurrentProfile(), SupervisionProfileFile(m_shell));
    if (const int rc = setup->BuildResult()) {
        ShowMessageId(rc);
    } else {
        setup->exec();
        // Saves first, then rebuilds the open panels, since their channels may have changed. This
        // happens however the window was left, as the result of exec is not looked at.
        SaveProfileIfModified();
        ReopenSupervisionPanels();
    }
    delete setup;
}

QWidget *SupervisionProfiles::panel(Kind kind) const
{
    switch (kind) {
    case Di: return m_di;
    case Do: return m_do;
    case Ai: return m_ai;
    default: return m_ao;
    }
}

bool SupervisionProfiles::showPanel(Kind kind)
{
    if (QWidget *w = panel(kind)) {
        w->raise();
        w->activateWindow();
        return true;
    }
    ProfileConfigStruct &profile = CurrentProfile();
    // A panel without a channel would close as it opens (a new profile has none).
    const int used = kind == Di   ? TProfilePanel::usedChannels(profile.Di)
                     : kind == Do ? TProfilePanel::usedChannels(profile.Do)
                     : kind == Ai ? TProfilePanel::usedChannels(profile.Ai)
                                  : TProfilePanel::usedChannels(profile.Ao);
    if (used == 0)
        return false;
    const int station = m_shell.Session().Station(m_shell.Env().Station);
    TMplComPort *port = m_shell.Session().Port();
    QWidget *w = nullptr;
    switch (kind) {
    case Di: w = m_di = new TFmSDig(&m_window, profile, station, port); break;
    case Do: w = m_do = new TFmCDig(&m_window, profile, station, port); break;
    case Ai: w = m_ai = new TFmSAna(&m_window, profile, station, port); break;
    case Ao: w = m_ao = new TFmCAna(&m_window, profile, station, port); break;
    }
    // The panel is freed by forget, so closing must not delete it: the member pointer would turn
    // null, ClosePanel would return early and the busy count would stay one too high.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    ++m_shell.State().BusyCount;
    return true;
}

void SupervisionProfiles::showOrSay(Kind kind, const char *action)
{
    if (showPanel(kind))
        return;
    // The entry as the menu shows it, without its mnemonic mark.
    QAction *entry = m_shell.action(QString::fromLatin1(action));
    const QString name = entry ? QString(entry->text()).remove(QLatin1Char('&')) : QString();
    ShowMessageString(LoadText(TxPanelWithoutChannels)
                          .arg(QDir::toNativeSeparators(SupervisionProfileFile(m_shell)), name));
}

// Takes a panel out of service without saving. The member is cleared before the free so that
// showPanel can build a successor at once, while deleteLater lets the old panel finish its running
// event. An absent panel changes nothing, so the busy count falls once per panel.
void SupervisionProfiles::forget(Kind kind)
{
    QWidget *w = panel(kind);
    if (!w)
        return;
    switch (kind) {
    case Di: m_di = nullptr; break;
    case Do: m_do = nullptr; break;
    case Ai: m_ai = nullptr; break;
    case Ao: m_ao = nullptr; break;
    }
    w->hide();
    w->deleteLater();
    --m_shell.State().BusyCount;
}

void SupervisionProfiles::ClosePanel(int message)
{
    Kind kind = Di;
    switch (message) {
    case ProfilePanelMsg::CloseDi: kind = Di; break;
    case ProfilePanelMsg::CloseAi: kind = Ai; break;
    case ProfilePanelMsg::CloseDo: kind = Do; break;
    case ProfilePanelMsg::CloseAo: kind = Ao; break;
    default: return;
    }
    // A repeated message, or one for a panel that is not open, ends here with no save and no count
    // change.
    if (!panel(kind))
        return;
    forget(kind);
    if (!m_closing)
        SaveProfileIfModified();
}

void SupervisionProfiles::ReopenSupervisionPanels()
{
    for (Kind kind : {Ai, Di, Do, Ao}) {
        if (!panel(kind))
            continue;
        // The slot is emptied and showPanel fills it again: the busy count goes from 2 to 1 and
        // back to 2. A panel whose channels are gone stays closed, and the count stays at 1.
        forget(kind);
        showPanel(kind);
    }
}

void SupervisionProfiles::acShowDISupPanelExecute()
{
    showOrSay(Di, "acShowDISupPanel");
}

void SupervisionProfiles::acShowDOSupPanelExecute()
{
    showOrSay(Do, "acShowDOSupPanel");
}

void SupervisionProfiles::acShowAISupPanelExecute()
{
    showOrSay(Ai, "acShowAISupPanel");
}

void SupervisionProfiles::acShowAOSupPanelExecute()
{
    showOrSay(Ao, "acShowAOSupPanel");
}

void SupervisionProfiles::acShowAllPanelsExecute()
{
    bool shown = false;
    // The call stands left of || so that it runs for each kind; the other way round the first
    // success would skip the rest. With channels only in Ai and Do, those two open and no message
    // appears.
    for (Kind kind : {Ai, Di, Do, Ao})
        shown = showPanel(kind) || shown;
    if (!shown)
        ShowMessageString(LoadText(TxProfileWithoutChannels).arg(QDir::toNativeSeparators(SupervisionProfileFile(m_shell))));
}

void SupervisionProfiles::acCloseAllPanelsExecute()
{
    // Sent for all four kinds, as ClosePanel ignores the closed ones. Being posted, the messages
    // are handled after this command has returned, and each closed panel brings its own save.
    for (int m : {ProfilePanelMsg::CloseAi, ProfilePanelMsg::CloseDi, ProfilePanelMsg::CloseDo, ProfilePanelMsg::CloseAo})
        platform::postMessage(&m_window, m);
}
