// The project commands of the main window: new, open, save, save as, template, delete,
// close, documentation, the project data and preferences dialogs and the idle picture
// show.
#include "korvel/app/ui/TFmKorvelMain.h"

#include "comm/ControllerBases.h"
#include "comm/ControllerSession.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ProjectDataRules.h"
#include "korvel/project/TAppProgram.h"
#include "support/TFNameList.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/app/ui/TFmPref.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/OpenFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QPointer>

namespace {

constexpr int MsgStatus = 51257;
constexpr int MsgPartMask = 51262;
// The save dialog's result buffer holds at most this many characters.
constexpr int SavePathLimit = 260;
constexpr int ErrSavePathTooLong = 30111;
constexpr int TxDeleteTitle = 62500, TxDeleteButton = 62501;
constexpr int TxMisplacedModules = 62510, TxMisplacedModule = 62511;

QString withExtension(const QString &path, const QString &ext)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + ext;
}

// The file dialogs' filters name the files they list: projects, or project templates.
constexpr int TxProjectFiles = 63906, TxTemplateFiles = 63907, TxDosProjectFiles = 63908;

QString projectFilter(bool templates = false)
{
    return LoadText(templates ? TxTemplateFiles : TxProjectFiles).arg(LoadText(29966));
}

// A file dialog of the window framework's own kind, so that it looks and behaves the
// same everywhere (and can be answered through its controls). F1 in it opens the page
// of the command it serves.
void prepareDialog(QFileDialog &dialog, const char *name, const QString &title, const QString &folder, int helpContext)
{
    dialog.setObjectName(QString::fromLatin1(name));
    dialog.setProperty("helpContext", helpContext);
    dialog.setWindowTitle(title);
    dialog.setDirectory(folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
}

// The controller's FIFO configuration base through the session's port component, at
// the supervisor's station.
int readFifoBase(const TGlobEnv *env, const ControllerSession &session, QByteArray &wire)
{
    if (!session.Port())
        return -1;
    const int station = session.Station(env->Station);
    QByteArray buffer(FifoBase::WireSize, '\0');
    int length = int(buffer.size());
    const int rc = session.Port()->ReadFifoArea(station, 0xFFFF, false, length,
                                                reinterpret_cast<uint8_t *>(buffer.data()));
    if (rc == 0)
        wire = buffer.left(length);
    return rc;
}

} // namespace

void TFmKorvelMain::ConnectProjectActions()
{
    const std::pair<const char *, void (TFmKorvelMain::*)()> handlers[] = {
        {"AcNew", &TFmKorvelMain::AcNewExecute},
        {"AcLadder", &TFmKorvelMain::AcLadderExecute},
        {"AcDebug", &TFmKorvelMain::AcDebugExecute},
        {"AcOpen", &TFmKorvelMain::AcOpenExecute},
        {"AcSave", &TFmKorvelMain::AcSaveExecute},
        {"AcSaveAs", &TFmKorvelMain::AcSaveAsExecute},
        {"AcSaveModel", &TFmKorvelMain::AcSaveModelExecute},
        {"AcClose", &TFmKorvelMain::AcCloseExecute},
        {"AcDelete", &TFmKorvelMain::AcDeleteExecute},
        {"AcPjProp", &TFmKorvelMain::AcPjPropExecute},
        {"AcDocEditor", &TFmKorvelMain::AcDocEditorExecute},
        {"AcPref", &TFmKorvelMain::AcPrefExecute},
        {"AcLoad", &TFmKorvelMain::AcLoadExecute},
        {"AcDiskLoad", &TFmKorvelMain::AcDiskLoadExecute},
        {"acSendPrjToCtrl", &TFmKorvelMain::acSendPrjToCtrlExecute},
        {"acGetPrjFromCtrl", &TFmKorvelMain::acGetPrjFromCtrlExecute},
        {"acSystemFile", &TFmKorvelMain::acSystemFileExecute},
        {"AcStatistics", &TFmKorvelMain::AcStatisticsExecute},
        {"acOMBREL", &TFmKorvelMain::acOMBRELExecute},
    };
    for (const auto &[name, handler] : handlers)
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, handler);
    Hooks().FifoBaseReader = [env = m_env, this](QByteArray &wire) { return readFifoBase(env, m_session, wire); };
    // Kept for the menu's layout; hidden and without effect.
    if (QAction *source = action(QStringLiteral("acOpenPFX"))) {
        source->setVisible(false);
        source->setEnabled(false);
        connect(source, &QAction::triggered, this, &TFmKorvelMain::acOpenPFXExecute);
    }
}

void TFmKorvelMain::InstallProjectHooks()
{
    m_program->SetProjectDataEditor([this](AppConfigStruct &descriptor, QString &templateText, bool newMode) {
        TFmNewPData dialog(this, &descriptor, &templateText, newMode, m_help, m_app.Preferences);
        return dialog.exec() == QDialog::Accepted;
    });
}

int TFmKorvelMain::StartDetached(const QString &program, const QStringList &arguments,
                                 const QList<std::pair<QString, QString>> &environment)
{
    if (Hooks().StartProgram)
        return Hooks().StartProgram(program, arguments) ? 0 : -1;
    if (program.isEmpty())
        return -1;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : environment) {
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    process.setProcessEnvironment(env);
    return process.startDetached() ? 0 : -1;
}

QString TFmKorvelMain::CravitProgram() const
{
    const QString found = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("cravit"));
    return !found.isEmpty() ? found : platform::FilePaths::programDir() + QStringLiteral("/cravit");
}

void TFmKorvelMain::RecordProjectPath(const QString &path)
{
    m_env->LastProject = path;
    m_env->LastProjectDir = QFileInfo(path).absolutePath();
    m_env->ProfileFile = withExtension(path, QStringLiteral("PFL"));
    if (m_recent)
        m_recent->SetCurrentFile(path);
}

int TFmKorvelMain::OpenProjectFile(const QString &path)
{
    if (!m_program)
        return -1;
    const QString ext = QFileInfo(path).suffix().toUpper();
    // The project in the window is given up only where another one opens: an old project
    // is converted first, and the question comes once, when the converted one arrives
    // (the converter may be cancelled or fail, and the window stays usable meanwhile). A
    // project that cannot be opened is said before anything is asked or closed.
    if (ext == QLatin1String("PJW")) {
        if (const int rc = m_program->CheckProjectOpenable(path); rc != 0)
            return rc;
        if (!ReleaseHeldWorkSet() || !ConfirmClose(false))
            return 0;
    }
    // A tip the footer still shows (of an entry pointed at before) is no longer true
    // while another project opens.
    if (SbFooter)
        SbFooter->clearMessage();
    if (ext == QLatin1String("PJW")) {
        const int rc = m_program->OpenProject(path, true);
        if (rc == 0) {
            m_unsavedFlag = false;
            RecordProjectPath(path);
            if (Hooks().ProfileLoader)
                Hooks().ProfileLoader(m_env->ProfileFile);
            QDir::setCurrent(m_env->LastProjectDir);
            ShowCommSummary();
            NameMisplacedModules();
        }
        return rc;
    }
    if (ext == QLatin1String("PJT")) {
        // The converter answers with the converted project's path on the clipboard.
        QGuiApplication::clipboard()->setText(QString());
        const QStringList arguments = {QStringLiteral("-I"), QFileInfo(path).absoluteFilePath(), QStringLiteral("-W"),
                                       ChannelName()};
        // The converter names the project open here when it is asked to write over it.
        const QString open = m_program->IsProjectOpen() && !m_program->IsUnnamed()
                                 ? m_program->GetProjectFilePath(QStringLiteral("PJW"))
                                 : QString();
        if (StartDetached(CravitProgram(), arguments, {{QStringLiteral("KORVEL_OPEN_PROJECT"), open}}) != 0)
            return 32024;
        m_converterPending = true;
        return 0;
    }
    return 30101;
}

bool TFmKorvelMain::ConfirmClose(bool saveAs)
{
    if (!HasProjectChanges())
        return true;
    // Already answered: the changes were saved elsewhere or let go.
    if (m_changesLetGo) {
        m_unsavedFlag = false;
        return true;
    }
    const int answer = ShowMessageId(TAppProgram::AskSaveModified);
    if (answer == MrCancel)
        return false;
    if (answer == MrYes) {
        // A save that fails keeps the project open and modified, and says why.
        const int rc = SaveProjectCommand(saveAs);
        if (rc > 0)
            ShowProjectStatus(rc);
        return rc == 0;
    }
    m_unsavedFlag = false;
    return true;
}

TFmKorvelMain::SavePathChoice TFmKorvelMain::SelectSavePath(const QString &title)
{
    QFileDialog dialog(this);
    prepareDialog(dialog, "SaveDialog", title, m_env->DialogFolder(), 40140);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QStringLiteral("PJW"));
    dialog.setNameFilter(projectFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().first();
    // A path the project fields cannot hold is refused, never cut.
    if (path.size() > SavePathLimit) {
        ShowMessageId(ErrSavePathTooLong);
        return {};
    }
    return {path, QFileInfo::exists(path)};
}

int TFmKorvelMain::SaveProjectCommand(bool saveAs)
{
    if (!m_program)
        return -1;
    QString path;
    const bool placeFailed = !m_unsavablePath.isEmpty()
                             && m_unsavablePath == m_program->GetProjectFilePath(QStringLiteral("PJW"));
    if (m_program->IsUnnamed() || saveAs || placeFailed) {
        const SavePathChoice choice = SelectSavePath(LoadText(40152));
        if (choice.path.isEmpty())
            return -2;
        if (saveAs && choice.exists && ShowMessageId(32011) != MrYes)
            return -2;
        path = choice.path;
    }
    int rc = 0;
    if (path.isEmpty()) {
        rc = m_program->Save();
    } else if (saveAs) {
        // A new id and the documentation and panel files of this project go along.
        rc = m_program->SaveAs(path);
    } else {
        // A failed save leaves the project as it was: unnamed, or at its old place.
        rc = m_program->SaveTo(path);
    }
    if (rc == 0) {
        m_unsavablePath.clear();
    } else if (rc > 0 && !saveAs && (!path.isEmpty() || !m_program->ProblemCause().isEmpty())) {
        // A place just chosen, or one whose folder cannot take the files, is not tried
        // again: the next save asks where.
        m_unsavablePath = m_program->GetProjectFilePath(QStringLiteral("PJW"));
    }
    if (rc == 0 && !path.isEmpty()) {
        rc = m_program->StoreLastProject(path);
        RecordProjectPath(path);
    }
    return rc;
}

int TFmKorvelMain::ShowMessageNamingFile(int id, const QString &file, const QString &cause)
{
    int kind = MkNone;
    QString text = SelectLanguageText(FormatMessageId(id), &kind) + QLatin1Char('\n') + QDir::toNativeSeparators(file);
    if (!cause.isEmpty())
        text += QLatin1Char('\n') + cause;
    return ShowMessageString(ComposeMessageText(text, kind, TextLanguage()));
}

void TFmKorvelMain::NameMisplacedModules()
{
    const auto misplaced = ProjectDataRules::ModulesOutsideTheirRack(m_program->Descriptor().ctrl);
    if (misplaced.empty())
        return;
    QStringList lines;
    for (const auto &m : misplaced)
        lines << FillTextPlaces(LoadText(TxMisplacedModule), {QString::number(m.rack), QString::number(m.slot),
                                                              m.name.isEmpty() ? QStringLiteral("?") : m.name,
                                                              QString::number(m.slotCount)});
    ShowMessageIdFilled(TxMisplacedModules, [&](const QString &t) { return FillTextPlaces(t, {lines.join(QLatin1Char('\n'))}); });
}

void TFmKorvelMain::ShowProjectStatus(int rc)
{
    const QString file = m_program ? m_program->ProblemFile() : QString();
    if (file.isEmpty())
        ShowMessageId(rc);
    else
        ShowMessageNamingFile(rc, file, m_program->ProblemCause());
}

void TFmKorvelMain::AcNewExecute()
{
    if (!m_program || !ReleaseHeldWorkSet() || !ConfirmClose(false))
        return;
    QString templateText = m_env->TemplateDir;
    if (m_program->EditProjectData(templateText, true) != 0)
        return;
    // A template whose descriptor cannot be read gives its status; nothing is made.
    if (QFileInfo(templateText).isFile()) {
        const int checked = ProjectDataRules::CheckTemplateDescriptor(templateText);
        if (checked != 0) {
            ShowMessageId(checked);
            // The dialog wrote into the descriptor of the project given up.
            m_program->CloseProject();
            return;
        }
    }
    m_unsavedFlag = false;
    AppConfigStruct &d = m_program->Descriptor();
    const QString name = d.nameText(), description = d.descriptionText(), responsible = d.responsibleText(),
                  company = d.companyText();
    const int32_t version = d.version, revision = d.revision;
    const int rc = m_program->New(templateText);
    if (rc != 0) {
        ShowProjectStatus(rc);
        // A project whose files could not all be made is not left open.
        m_program->CloseProject();
        return;
    }
    AppConfigStruct &n = m_program->Descriptor();
    n.setNameText(name);
    n.setDescriptionText(description);
    n.setResponsibleText(responsible);
    n.setCompanyText(company);
    n.version = version;
    n.revision = revision;
}

void TFmKorvelMain::AcOpenExecute()
{
    OpenFileDialog dialog(this);
    prepareDialog(dialog, "OpenDialog", LoadText(40153), m_env->DialogFolder(), 40120);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({projectFilter(), LoadText(TxDosProjectFiles)});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const int rc = OpenProjectFile(dialog.selectedFiles().first());
    if (rc != 0)
        ShowProjectStatus(rc);
}

void TFmKorvelMain::AcSaveExecute()
{
    if (!CheckProjectPassword())
        return;
    const int rc = SaveProjectCommand(false);
    if (rc > 0)
        ShowProjectStatus(rc);
}

void TFmKorvelMain::AcSaveAsExecute()
{
    if (!CheckProjectPassword())
        return;
    const int rc = SaveProjectCommand(true);
    if (rc > 0)
        ShowProjectStatus(rc);
}

void TFmKorvelMain::AcEndExecute()
{
    close();
}

void TFmKorvelMain::AcRestoreAppExecute()
{
}

int TFmKorvelMain::SelectSlidePicture(int index)
{
    const auto &slides = m_env->SlidePictures;
    if (index < 0 || index >= int(slides.size()) || slides[size_t(index)].isEmpty())
        return -1;
    m_slidePicture = m_env->ProgramFolder() + slides[size_t(index)];
    m_linkedPictureShown = false;
    m_controllerPictureName.clear();
    const QPixmap picture(m_slidePicture);
    if (!picture.isNull())
        ImCtrl->setPixmap(picture.scaled(ImCtrl->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ImCtrl->update();
    return 0;
}

void TFmKorvelMain::RestoreProductPicture()
{
    m_slidePicture.clear();
    m_linkedPictureShown = false;
    m_controllerPictureName.clear();
    const QString file = platform::FilePaths::findNoCase(m_env->ProgramFolder() + m_env->ImagesDir, m_env->ControllerImage);
    QPixmap picture(file);
    if (picture.isNull()) {
        ModelPicture::ModelFacts generic;
        generic.slotCount = 2;
        picture = ModelPicture::Controller(generic, QSize(200, 130), devicePixelRatioF());
    } else {
        picture = picture.scaled(ImCtrl->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    ImCtrl->setPixmap(picture);
    ImCtrl->update();
}

void TFmKorvelMain::AcSaveModelExecute()
{
    if (!CheckProjectPassword() || !m_program || !m_program->IsProjectOpen())
        return;
    const bool changed = HasProjectChanges();
    QFileDialog dialog(this);
    // Without a template folder on this machine the dialog opens in the projects' folder,
    // not on the machine's list of drives, where a click on one turns "Salvar" into "Abrir".
    const QString templates =
        !m_env->TemplateDir.isEmpty() && QFileInfo(m_env->TemplateDir).isDir() ? m_env->TemplateDir : m_env->DialogFolder();
    prepareDialog(dialog, "TemplateDialog", LoadText(40124), templates, 40150);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(projectFilter(true));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().first();
    if (QFileInfo::exists(chosen) && ShowMessageId(32011) != MrYes)
        return;
    const QFileInfo info(chosen);
    const QString folder = WithSeparator(info.absolutePath());
    const QString name = info.fileName().section(QLatin1Char('.'), 0, 0);

    // Saving moves the work copy of the documentation; the open project keeps its own.
    const QString workText = platform::FilePaths::resolveNoCase(m_program->GetWorkFilePath(QStringLiteral("TXT")));
    QFile workFile(workText);
    const QByteArray keptText = workFile.open(QIODevice::ReadOnly) ? workFile.readAll() : QByteArray();
    const bool hadWorkText = workFile.isOpen();
    workFile.close();

    const int rc = m_program->SaveProject(folder, name, true);
    if (rc != 0) {
        ShowMessageId(rc);
    } else {
        QFile::remove(platform::FilePaths::resolveNoCase(folder + name + QStringLiteral(".MMI")));
        // The documentation of the project being saved goes with the template.
        const QString target = folder + name + QStringLiteral(".TXT");
        if (hadWorkText) {
            platform::FilePaths::writeWhole(target, keptText);
        } else if (!m_program->IsUnnamed()) {
            const QString source =
                platform::FilePaths::resolveNoCase(m_program->GetProjectFilePath(QStringLiteral("TXT")));
            if (QFileInfo(source).isFile())
                platform::FilePaths::copyWhole(source, target);
        }
    }
    if (hadWorkText && !QFileInfo::exists(workText))
        platform::FilePaths::writeWhole(workText, keptText);
    if (changed)
        platform::postMessage(this, MsgPartMask, TAppProgram::PartPjw);
}

void TFmKorvelMain::AcDeleteExecute()
{
    if (!m_program)
        return;
    QFileDialog dialog(this);
    // The dialog says it deletes: its title and its accept button name the command.
    prepareDialog(dialog, "DeleteDialog", LoadText(TxDeleteTitle), m_env->DialogFolder(), 40170);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, LoadText(TxDeleteButton));
    dialog.setDefaultSuffix(QStringLiteral("PJW"));
    dialog.setNameFilter(projectFilter());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    int answer = -3;
    if (m_program->IsProjectOpen() && !m_program->IsUnnamed()
        && QFileInfo(m_program->GetProjectFilePath(QStringLiteral("PJW"))).absoluteFilePath().toUpper()
               == chosen.toUpper()) {
        answer = ShowMessageId(32009);
        if (answer == MrYes) {
            const int saved = SaveProjectCommand(false);
            if (saved > 0)
                ShowMessageId(saved);
            m_program->CloseProject();
        }
    }
    if (answer == -3)
        answer = ShowMessageId(32008);
    if (answer == MrYes) {
        m_program->DeleteProjectFiles(chosen);
        // A project that is gone is no longer offered among the recent ones.
        if (m_recent && !QFileInfo::exists(chosen))
            m_recent->Forget(chosen);
    }
}

void TFmKorvelMain::AcCloseExecute()
{
    if (!m_program || !ConfirmClose(false))
        return;
    const bool named = m_program->IsProjectOpen() && !m_program->IsUnnamed();
    const int rc = m_program->CloseProject();
    if (rc != 0)
        ShowMessageId(rc);
    // The closed project goes to the top of the recent list.
    if (named && m_recent)
        m_recent->SetCurrentFile(QString());
}

void TFmKorvelMain::AcDocEditorExecute()
{
    if (!CheckProjectPassword() || !m_program || !m_program->IsProjectOpen())
        return;
    if (m_program->IsUnnamed()) {
        ShowMessageId(30084);
        return;
    }
    const QString text = platform::FilePaths::resolveNoCase(m_program->GetProjectFilePath(QStringLiteral("TXT")));
    if (!QFileInfo(text).isFile()) {
        ShowMessageId(30082);
        return;
    }
    if (Hooks().StartProgram) {
        if (StartDetached(m_app.Preferences->DocEditor, {text}) != 0)
            ShowMessageId(30083);
        return;
    }
    StartDocumentationEditor(m_app.Preferences->DocEditor, text);
}

void TFmKorvelMain::StartDocumentationEditor(const QString &program, const QString &file)
{
    constexpr int TxEditorFailed = 61060, TxNotFound = 61061, TxNotRun = 61062, TxExitCode = 61063, TxCrashed = 61064;
    QPointer<TFmKorvelMain> self(this);
    const auto say = [self, program, file](const QString &cause) {
        if (self)
            ShowMessageBox(LoadText(TxEditorFailed).arg(program, QDir::toNativeSeparators(file), cause), MkErw,
                           MbFlags::DefButton1);
    };
    if (program.trimmed().isEmpty()) {
        say(LoadText(TxNotFound));
        return;
    }
    // Watched, not detached, so that its end is known; it has no parent, so that an editor
    // still open when this program ends goes on. Its errors go where this program's go (a
    // pipe of ours would break when this program ends before it).
    auto *process = new QProcess;
    process->setProgram(program);
    process->setArguments({file});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::errorOccurred, process, [process, say, program](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        say(LoadText(QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isFile() ? TxNotFound
                                                                                                       : TxNotRun));
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, say](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit)
            say(LoadText(TxCrashed));
        else if (code != 0)
            say(LoadText(TxExitCode).arg(code));
        process->deleteLater();
    });
    process->start();
}

void TFmKorvelMain::AcPjPropExecute()
{
    if (!CheckProjectPassword() || !m_program)
        return;
    QString none;
    m_program->EditProjectData(none, false);
}

void TFmKorvelMain::AcPrefExecute()
{
    AppPreferences &prefs = *m_app.Preferences;
    const uint32_t before = prefs.EffectiveFlags;
    TFmPref dialog(this, *m_env, m_app, m_program.get(), m_help);
    dialog.FifoBaseReader = Hooks().FifoBaseReader;
    if (dialog.exec() == QDialog::Accepted) {
        platform::postMessage(this, MsgStatus, 8);
        if (m_program && m_program->IsProjectOpen() && prefs.EffectiveFlags != before)
            platform::postMessage(this, MsgPartMask, 0x200);
    }
    // The developer preference shows the memory dump; the link enables it, as every
    // online command.
    if (QAction *dump = action(QStringLiteral("AcMemDump")))
        dump->setVisible(prefs.DeveloperMode != 0);
    UpdateActionStates();
}

void TFmKorvelMain::AcStatisticsExecute()
{
    if (!Hooks().CollectStatistics)
        return;
    std::function<void()> openWindow;
    const int rc = Hooks().CollectStatistics(openWindow);
    if (rc != 0) {
        if (rc != StatusShown)
            ShowMessageId(rc);
        return;
    }
    MainWindowState &state = m_state;
    ++state.BusyCount;
    if (openWindow)
        openWindow();
    --state.BusyCount;
}

int TFmKorvelMain::TranslateMainWindow()
{
    const int rc = TranslateComponentTree(this);
    if (rc != 0)
        ShowMessageId(rc);
    return rc;
}
