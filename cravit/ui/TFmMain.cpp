#include "cravit/ui/TFmMain.h"

#include "cravit/CravitTexts.h"
#include "cravit/TCravitConverter.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TPlcDb.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/LegacyFile.h"
#include "support/TFileMannager.h"
#include "support/FileFailureCause.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/UserSettingsFile.h"
#include "support/ui/DisabledReasons.h"
#include "support/ui/HelpKey.h"
#include "support/ui/OpenFileDialog.h"
#include "support/ui/WindowPlacement.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/THtmlHelp.h"
#include "support/ui/TTrafficLight.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QIcon>
#include <QCryptographicHash>
#include <QLabel>
#include <QLockFile>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {
// Why "Converte" is disabled.
enum : int { TxNoInput = 58770, TxInputMissing = 58771, TxNoOutput = 58772, TxNotReady = 58773 };
// Why a run or an output project is refused.
enum : int { TxOutputBusy = 58850, TxProgramOfAnotherKind = 58851 };
// The user's settings could not be written back at the close.
enum : int { TxSettingsNotKept = 62007 };
} // namespace

TFmMain::TFmMain(const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
    , m_commandLine(CravitCommandLine::Parse(arguments))
{
    setObjectName(QStringLiteral("FmMain"));
    m_programFolder = WithSeparator(platform::FilePaths::programDir());
    SendToCaller = [](const QString &channel, int message, const QByteArray &payload) {
        return platform::MessageChannel::send(channel, message, 0, 0, payload);
    };
    WindowCanBeSeen = [] {
        const QString name = QGuiApplication::platformName();
        return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
    };
    buildWindow();
    // The work areas are made before anything can ask for a run.
    m_converter = std::make_unique<TCravitConverter>(m_programFolder, nullptr);
    m_converter->Log = [this](const QString &line) { log(line); };
    if (!m_commandLine.input.isEmpty())
        setInput(m_commandLine.input);
    if (!m_commandLine.output.isEmpty())
        setOutput(m_commandLine.output);
}

TFmMain::~TFmMain() = default;

void TFmMain::buildWindow()
{
    setWindowTitle(LoadText(58730));
    resize(472, 217);

    const auto action = [this](const char *name, const QString &text, const QKeySequence &key = {}) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        return a;
    };
    AcOpen = action("AcOpen", LoadText(58731), QKeySequence(Qt::CTRL | Qt::Key_O));
    AcSelOFile = action("AcSelOFile", LoadText(58732));
    AcConvert = action("AcConvert", LoadText(58733));
    AcSave = action("AcSave", LoadText(58734), QKeySequence(Qt::CTRL | Qt::Key_S));
    AcNew = action("AcNew", LoadText(58735), QKeySequence(Qt::CTRL | Qt::Key_N));
    AcSaveAs = action("AcSaveAs", LoadText(58736));
    AcPrint = action("AcPrint", LoadText(58737), QKeySequence(Qt::CTRL | Qt::Key_P));
    AcHelp = action("AcHelp", LoadText(58738), QKeySequence(Qt::Key_F1));
    MNPrintSetup = action("MNPrintSetup", LoadText(58739));
    MNEnd = action("MNEnd", LoadText(58740));
    MNAbout = action("MNAbout", LoadText(58741));
    MNwwwVELM = action("MNwwwVELM", QString::fromLatin1(TCravitConverter::WebAddress));
    MNEmailVELM = action("MNEmailVELM", LoadText(58742).arg(LoadText(CravitText::MakerName)));
    for (QAction *a : {AcOpen, AcSelOFile, AcConvert, AcSave, AcNew, AcSaveAs, AcPrint, AcHelp})
        addAction(a);

    connect(AcOpen, &QAction::triggered, this, [this] {
        const int status = AskInputProject();
        if (status != 0)
            LogFailure(status);
    });
    connect(AcSelOFile, &QAction::triggered, this, [this] {
        const int status = AskOutputProject();
        if (status > 0)
            LogFailure(status);
    });
    connect(AcConvert, &QAction::triggered, this, &TFmMain::AcConvertExecute);
    connect(AcSaveAs, &QAction::triggered, this, [this] {
        QFileDialog dialog(this);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.exec();
    });
    connect(AcPrint, &QAction::triggered, this, [this] {
        QPrinter printer;
        QPrintDialog(&printer, this).exec();
    });
    connect(MNPrintSetup, &QAction::triggered, this, [this] {
        QPrinter printer;
        QPageSetupDialog(&printer, this).exec();
    });
    // F1 opens the converter's page of the help delivered with the suite, in the language
    // the window speaks.
    m_help = new THtmlHelp(this, platform::FilePaths::programDir() + QStringLiteral("/APPHELP.HTD"),
                           THtmlHelp::LanguageHelpFile(platform::FilePaths::programDir(),
                                                       TextLanguage() == 0 ? 0x0416 : 0x0409));
    setProperty("helpContext", HelpContext);
    HelpKey::install(this, [this](int context) { m_help->ShowContext(0, context); });
    WindowPlacement::install(this);
    connect(AcHelp, &QAction::triggered, this, [this] { m_help->ShowContext(0, HelpContext); });
    connect(MNEnd, &QAction::triggered, this, &QWidget::close);
    connect(MNAbout, &QAction::triggered, this, &TFmMain::showAbout);
    connect(MNwwwVELM, &QAction::triggered, this,
            [this] { openAddress(QString::fromLatin1(TCravitConverter::WebAddress), 30002); });
    connect(MNEmailVELM, &QAction::triggered, this,
            [this] { openAddress(QStringLiteral("mailto:") + QString::fromLatin1(MakerEmail), 30003); });

    QMenu *file = menuBar()->addMenu(LoadText(58743));
    file->setObjectName(QStringLiteral("MNFile"));
    file->addAction(AcNew);
    file->addAction(AcOpen);
    file->addAction(AcSelOFile);
    file->addAction(AcConvert);
    file->addAction(AcSaveAs);
    file->addSeparator();
    file->addAction(AcPrint);
    file->addAction(MNPrintSetup);
    file->addSeparator();
    file->addAction(MNEnd);
    QMenu *help = menuBar()->addMenu(LoadText(58744));
    help->setObjectName(QStringLiteral("MNHelp"));
    help->addAction(AcHelp);
    help->addSeparator();
    help->addAction(MNAbout);
    help->addSeparator();
    help->addAction(MNwwwVELM);
    help->addAction(MNEmailVELM);
    // Hidden as in the original menus: new, save as, print, printer setup and help.
    for (QAction *a : {AcNew, AcSaveAs, AcPrint, MNPrintSetup, AcHelp})
        a->setVisible(false);

    auto *bar = new QToolBar(LoadText(58745), this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *openButton = new QAction(QLatin1Char(' ') + LoadText(58745) + QLatin1Char(' '), bar);
    connect(openButton, &QAction::triggered, AcOpen, &QAction::trigger);
    bar->addAction(openButton);
    bar->addAction(AcConvert);
    auto *paths = new QWidget(bar);
    auto *grid = new QGridLayout(paths);
    grid->setContentsMargins(6, 0, 6, 0);
    grid->setVerticalSpacing(1);
    StIName = new QLabel(paths);
    StIName->setObjectName(QStringLiteral("StIName"));
    StOName = new QLabel(paths);
    StOName->setObjectName(QStringLiteral("StOName"));
    for (QLabel *l : {StIName, StOName}) {
        l->setFrameShape(QFrame::StyledPanel);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long path is cut on the right; the whole one is in the tip.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->setMinimumWidth(120);
    }
    grid->addWidget(new QLabel(LoadText(58747), paths), 0, 0);
    grid->addWidget(StIName, 0, 1);
    grid->addWidget(new QLabel(LoadText(58748), paths), 1, 0);
    grid->addWidget(StOName, 1, 1);
    grid->setColumnStretch(1, 1);
    paths->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(paths);
    addToolBar(bar);
    // Hovering a disabled item (menu entry or tool button) shows why in the footer.
    (new DisabledItemTips(this))->WatchWindow();

    Me = new QPlainTextEdit(this);
    Me->setObjectName(QStringLiteral("Me"));
    Me->setReadOnly(true);
    Me->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setCentralWidget(Me);

    SbFooter = statusBar();
    SbFooter->setObjectName(QStringLiteral("SbFooter"));
    SbFooter->setSizeGripEnabled(false);
    for (int i = 0; i < 4; ++i) {
        Panels[i] = new QLabel(SbFooter);
        Panels[i]->setObjectName(QStringLiteral("SbFooterPanel%1").arg(i));
        SbFooter->addWidget(Panels[i], i == 0 ? 1 : 0);
    }
    // The light sits on the status bar over its last panel.
    ImConnect = new TTrafficLight(SbFooter);
    ImConnect->setObjectName(QStringLiteral("ImConnect"));
    setLight(st1Cinza);
    Panels[2]->setText(LoadText(58749).arg(QString::fromLatin1(Version)));
    Panels[1]->setText(LoadText(CravitText::MakerName));
    for (QAction *a : findChildren<QAction *>())
        connect(a, &QAction::hovered, this, [this, a] { Panels[0]->setText(a->statusTip()); });
}

int TFmMain::FormCreate()
{
    const QString icon = platform::FilePaths::findNoCase(m_programFolder, QStringLiteral("CRAVIT.ICO"));
    if (!icon.isEmpty())
        setWindowIcon(QIcon(icon));
    // The user's copy, seeded from the delivered file and written back at the end; a
    // damaged one is set aside and the delivered file seeds it again.
    const UserSettingsStart settings = StartUserSettings(platform::FilePaths::writableConfigRoot(),
                                                         QString::fromLatin1(CravitSettings::FileName),
                                                         m_programFolder, &CravitSettings::Check);
    // The delivered default may be read; only the user's own file is written back.
    m_settingsFile = settings.keptFile;
    if (const QString told = settings.message(); !told.isEmpty())
        tell(told);
    m_settingsStatus = settings.status != 0 ? settings.status : m_settings.Read(settings.file, m_programFolder);
    if (m_settingsStatus != 0) {
        if (settings.status == 0)
            tell(FormatMessageId(m_settingsStatus));
        return m_settingsStatus;
    }
    setGeometry(m_settings.bounds);
    startup();
    return 0;
}

void TFmMain::startup()
{
    m_plcDb = std::make_unique<TPlcDb>(TPlcDb::FileNameFor(m_programFolder, ProjectEnv::LanguagePortuguese));
    if (m_plcDb->Status() != 0)
        tell(FormatMessageId(m_plcDb->Status()));
    auto converter = std::make_unique<TCravitConverter>(m_programFolder, m_plcDb.get());
    converter->Log = m_converter->Log;
    converter->SetInputPath(m_converter->InputPath());
    converter->SetOutputPath(m_converter->OutputPath());
    m_converter = std::move(converter);

    log(LoadText(CravitText::MakerName));
    log(LoadText(58750));
    log(LoadText(58751).arg(QString::fromLatin1(Version), LoadText(ReleaseText)));
    log(QString());

    // An input that cannot be read is named at once, before an output is asked for.
    if (!m_commandLine.input.isEmpty())
        m_converter->Status = checkInput(m_commandLine.input, TCravitConverter::ErrInputMissing);
    UpdateConvertAction();
    if (m_converter->Status != 0) {
        setLight(st1Vermelho);
        LogFailure(m_converter->Status);
    } else {
        setLight(st1Amarelo);
    }

    // A run with a failure pending from the start (the input cannot be read) ends with
    // it at once: asking for an output project first would only forget it, and the run
    // would log the same failure a second time.
    // Where no window can be seen nobody answers the name question: the run ends saying
    // that the output is to be named with -O. A question cancelled or declined ends the
    // program having written nothing, which its exit status says.
    if (AskMode() && m_converter->Status == 0 && WindowCanBeSeen && !WindowCanBeSeen()) {
        m_converter->NoteFailedFile(QString(), LoadText(CravitText::OutputNeeded));
        m_converter->Status = LogFailure(-1);
        platform::postMessage(this, MsgConvert);
    } else if (AskMode() && m_converter->Status == 0) {
        if (AskOutputProject() != 0) {
            m_lastOutcome = -1;
            const QString told = LoadText(CravitText::OutputNotGiven);
            log(told);
            std::fprintf(stderr, "cravit: %s\n", told.toLocal8Bit().constData());
            std::fflush(stderr);
            platform::postMessage(this, MsgClose);
        } else {
            platform::postMessage(this, MsgConvert);
        }
    } else if (AutoMode() || AskMode()) {
        platform::postMessage(this, MsgConvert);
    }
}

int TFmMain::checkInput(const QString &path, int missing)
{
    const QString resolved = platform::FilePaths::resolveNoCase(path);
    // An input that is no regular file (a FIFO, a device, a folder, a link that leads back
    // to itself) is named with what it is.
    const int notRegular = NotRegularFile(resolved);
    m_inputExists = notRegular == 0 && CheckFileAccess(resolved, 0) == 0;
    if (m_inputExists)
        return 0;
    // The input chosen again: a failure noted of the one before is no longer the one.
    m_converter->ForgetFailure();
    if (notRegular != 0) {
        m_converter->NoteFailedFile(path, LoadText(notRegular));
        return TCravitConverter::ErrInputMissing;
    }
    const bool exists = QFileInfo::exists(resolved);
    const int why = exists ? FileError::AccessDenied : FileError::NotFound;
    m_converter->NoteFailedFile(path, LoadText(FileError::CravitBase + why));
    return exists ? TCravitConverter::ErrInputMissing : missing;
}

void TFmMain::tell(const QString &message)
{
    // A command-line run that no one can see has no user to answer a box: the text goes
    // to the standard error instead.
    if ((AutoMode() || AskMode()) && WindowCanBeSeen && !WindowCanBeSeen()) {
        int kind = MkNone;
        const QString text = SelectLanguageText(message, &kind);
        std::fprintf(stderr, "cravit: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    ShowMessageString(message);
}

void TFmMain::log(const QString &line)
{
    Me->appendPlainText(line);
}

int TFmMain::LogFailure(int status)
{
    m_converter->LogFailure(status);
    setLight(st2Vermelho);
    return status;
}

void TFmMain::setInput(const QString &path)
{
    m_converter->SetInputPath(path);
    StIName->setText(path);
    StIName->setToolTip(path);
}

void TFmMain::setOutput(const QString &path)
{
    m_converter->SetOutputPath(path);
    // Shown as the project's file is named: the run writes its extension in capitals.
    const QString shown = path.isEmpty() ? path : m_converter->OutputFilePath(QStringLiteral("PJW"));
    StOName->setText(shown);
    StOName->setToolTip(shown);
}

void TFmMain::UpdateConvertAction()
{
    // The first unmet condition is the disabled action's status tip, shown in the footer
    // while its menu item is hovered.
    QString reason;
    if (StIName->text().isEmpty())
        reason = LoadText(TxNoInput);
    else if (!m_inputExists)
        reason = LoadText(TxInputMissing).arg(StIName->text());
    else if (StOName->text().isEmpty())
        reason = LoadText(TxNoOutput);
    else if (m_converter->Status != 0)
        reason = LoadText(TxNotReady);
    AcConvert->setEnabled(reason.isEmpty());
    SetDisabledReason(AcConvert, reason.isEmpty(), reason);
}

int TFmMain::AskInputProject()
{
    OpenFileDialog dialog(this, LoadText(58752));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("Pjt"));
    dialog.setNameFilter(LoadText(58753));
    int result = 0;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().constFirst();
        setInput(path);
        result = checkInput(path, TCravitConverter::ErrInputNotFound);
        if (result == 0)
            m_converter->Status = 0;
    }
    UpdateConvertAction();
    return result;
}

int TFmMain::askReplace(const QString &path)
{
    // The program that started the run names the project it has open: converted over
    // it, the conversion is what that program opens in its place.
    constexpr int TxReplaceOpenProject = 65030;
    const QString open = qEnvironmentVariable(OpenProjectVariable);
    if (open.isEmpty() || QFileInfo(open) != QFileInfo(path))
        return ShowMessageId(58852);
    const QString named = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return ShowMessageIdFilled(TxReplaceOpenProject, [&named](const QString &t) { return FillTextPlaces(t, {named}); });
}

int TFmMain::AskOutputProject()
{
    // A project whose program the run cannot replace (one Korvel saved) is said of at
    // once, with what to do, and the dialog opens again, in the folder of that project.
    QString folder = m_converter->InputPath().isEmpty() ? QString() : QFileInfo(m_converter->InputPath()).absolutePath();
    QString path;
    for (;;) {
        QFileDialog dialog(this, LoadText(58754));
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("Pjw"));
        dialog.setNameFilter(LoadText(58755));
        if (!folder.isEmpty())
            dialog.setDirectory(folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return -1;
        path = dialog.selectedFiles().constFirst();
        if (QFileInfo::exists(path) && askReplace(path) != MrYes)
            return -1;
        const int foreign = ForeignLadderType(path);
        if (foreign == 0)
            break;
        // Shown with the kind of its text (a warning), which the plain text lacks.
        int kind = MkNone;
        const QString text = SelectLanguageText(FormatMessageId(TxProgramOfAnotherKind), &kind);
        ShowMessageString(ComposeMessageText(text.arg(QDir::toNativeSeparators(path)).arg(foreign), kind, TextLanguage()));
        folder = QFileInfo(path).absolutePath();
    }
    setOutput(path);
    m_converter->Status = 0;
    UpdateConvertAction();
    return 0;
}

QString TFmMain::RunLockPath(const QString &outputProject)
{
    // Named after the project's path without case, as the run finds its files.
    const QFileInfo info(outputProject);
    const QByteArray key = (WithSeparator(info.absolutePath()) + info.completeBaseName()).toUpper().toUtf8();
    return platform::MessageChannel::runtimeFolder() + QStringLiteral("/cravit-")
           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())
           + QStringLiteral(".lock");
}

void TFmMain::AcConvertExecute()
{
    // Two converters (a window and a script's run) never write one project at once: the
    // run's hidden files beside the project would mix.
    const QString project = m_converter->OutputFilePath(QStringLiteral("PJW"));
    QLockFile lock(RunLockPath(project));
    lock.setStaleLockTime(0);
    int outcome = 0;
    if (!m_converter->OutputPath().isEmpty() && !lock.tryLock(0)) {
        m_converter->NoteFailedFile(project, LoadText(TxOutputBusy));
        outcome = m_converter->LogFailure(-1);
    } else {
        outcome = m_converter->AcConvertExecute();
    }
    m_lastOutcome = outcome;
    if (outcome != 0) {
        m_handBack.clear();
        setLight(st2Vermelho);
        // The failure lines also go to the standard error, for whoever started the program.
        for (const QString &line : m_converter->FailureLines())
            std::fprintf(stderr, "cravit: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        // A failed run shows the log, also when no window was shown; a run from the
        // command line where no window can be seen ends with its failure instead (the
        // lines above went to the standard error, the hand-back is empty): one that named
        // its output, and one that named only its input and was refused before an output
        // was asked for.
        const bool startedUnasked = AutoMode() || (AskMode() && m_converter->OutputPath().isEmpty());
        if (startedUnasked && WindowCanBeSeen && !WindowCanBeSeen()) {
            platform::postMessage(this, MsgClose);
            return;
        }
        show();
        return;
    }
    m_handBack = m_converter->OutputFilePath(QStringLiteral("PJW"));
    if (!m_converter->Notes().isEmpty()) {
        // A project written without part of what its files held is still a success: the
        // yellow light and the log say what it lacks, and the notes also go to the
        // standard error. A run without a window ends as a successful one does; a shown
        // window stays for the notes to be read and hands the project back when closed.
        setLight(st2Amarelo);
        for (const QString &line : m_converter->Notes())
            std::fprintf(stderr, "cravit: %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        if (AutoMode())
            platform::postMessage(this, MsgClose);
        return;
    }
    setLight(st1Verde);
    if (AutoMode() || AskMode())
        platform::postMessage(this, MsgClose);
}

bool TFmMain::event(QEvent *e)
{
    if (!platform::MessageEvent::isMessage(e))
        return QMainWindow::event(e);
    switch (static_cast<platform::MessageEvent *>(e)->message()) {
    case MsgClose:
        close();
        return true;
    case MsgAskOutput: {
        const int status = AskOutputProject();
        if (status != 0)
            LogFailure(status);
        return true;
    }
    case MsgConvert:
        AcConvertExecute();
        return true;
    default:
        return false;
    }
}

void TFmMain::closeEvent(QCloseEvent *e)
{
    QMainWindow::closeEvent(e);
    if (m_closed || m_settingsStatus != 0)
        return;
    m_closed = true;
    // The hand-back: the converted project's path, or empty text after a failed or
    // cancelled run, on the clipboard and as the payload of the message.
    if (!m_commandLine.caller.isEmpty()) {
        QGuiApplication::clipboard()->setText(m_handBack);
        if (SendToCaller)
            SendToCaller(m_commandLine.caller, MsgHandBack, m_handBack.toUtf8());
    }
    m_settings.bounds = geometry();
    // Nothing is kept when the start could make no user's copy (it said so). A copy that
    // cannot be written keeps what it held (the write replaces it whole or not at all);
    // the user is told which file and why, on the standard error where no window can be
    // seen (a box there would wait for ever).
    if (!m_settingsFile.isEmpty() && m_settings.Write(m_settingsFile) != 0) {
        QString cause = FolderFailure(QFileInfo(m_settingsFile).absolutePath());
        if (cause.isEmpty())
            cause = FileReplaceFailure(m_settingsFile);
        const QString file = QDir::toNativeSeparators(m_settingsFile);
        const QString where = cause.isEmpty() ? file : cause;
        if (WindowCanBeSeen && !WindowCanBeSeen()) {
            std::fprintf(stderr, "cravit: %s\n", LoadText(TxSettingsNotKept).arg(where).toLocal8Bit().constData());
            std::fflush(stderr);
        } else {
            ShowMessageIdFilled(TxSettingsNotKept, [&](const QString &text) { return QString(text).arg(where); });
        }
    }
    emit closed();
}

void TFmMain::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FooterPanels p = FormResize(width());
    // The maker's panel takes what its name needs, in the user's language and font, from
    // the hint panel beside it.
    if (p.widths[1] > 0) {
        const int margins = Panels[1]->contentsMargins().left() + Panels[1]->contentsMargins().right();
        const int needed = Panels[1]->fontMetrics().horizontalAdvance(Panels[1]->text()) + margins + 8;
        const int extra = std::min(std::max(needed - p.widths[1], 0), p.widths[0]);
        p.widths[1] += extra;
        p.widths[0] -= extra;
    }
    for (int i = 0; i < 4; ++i) {
        Panels[i]->setFixedWidth(p.widths[i]);
        Panels[i]->setVisible(p.widths[i] > 0);
    }
    SbFooter->setFixedHeight(24);
    placeLight();
}

void TFmMain::setLight(int state)
{
    ImConnect->SetTrafficLight(state);
    placeLight();
}

void TFmMain::placeLight()
{
    // Top 6, 18 pixels from the right edge; a wider light keeps inside the bar.
    const int right = SbFooter->width() - 2;
    ImConnect->move(std::min(SbFooter->width() - 18, right - ImConnect->width()),
                    std::max(0, std::min(6, SbFooter->height() - ImConnect->height())));
    ImConnect->raise();
}

void TFmMain::openAddress(const QString &address, int failureText)
{
    const QUrl url(address);
    const bool allowed = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")
                         || url.scheme() == QLatin1String("mailto");
    if (!allowed || !QDesktopServices::openUrl(url))
        ShowMessageId(failureText);
}

void TFmMain::showAbout()
{
    TAboutPanel about(this);
    about.LbProduct->setText(QStringLiteral("CRAVIT"));
    about.LbVersion->setText(QString::fromLatin1(Version));
    about.LbRelease->setText(LoadText(ReleaseText));
    about.LbComments->setText(LoadText(58756));
    about.LbNotice->setText(LoadText(CravitText::MakerName));
    about.LbUrl->setText(QString::fromLatin1(TCravitConverter::WebAddress));
    about.LoadLogo(QStringLiteral("KORVELLOGO.BMP"));
    about.exec();
}
