#include "comm/ControllerBases.h"
#include "korvel/project/AppContext.h"
#include "korvel/app/ProjectDataRules.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "support/TFNameList.h"
#include "korvel/app/ui/ProgramStart.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include <QGuiApplication>
#include <QToolTip>
#include "korvel/app/ui/TFmPref.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/FakeToolWindow.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/PasswordText.h"
#include "support/ui/Controls.h"
#include "support/Texts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "tests/GuiTestApp.h"

#include <QProgressDialog>

#include <gtest/gtest.h>

#include <utility>

#include <deque>
#include <functional>

namespace {

// Windows of this test process listen on a channel of their own.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The widget with the keyboard focus, else `fallback`.
QWidget *focusedOr(QWidget *fallback)
{
    QWidget *w = QApplication::focusWidget();
    return w ? w : fallback;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ProjectCommandsTest : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        for (const char *name : {"KORVEL0416.hsf", "KORVELDB0416.hsf"}) {
            const QString from = QStringLiteral(KORVEL_BINARY_DIR "/bin/") + QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(from, programFile(QString::fromLatin1(name)))) << name;
        }
        ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação padrão"));
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        ASSERT_TRUE(QDir().mkpath(folder("Template")));
        ASSERT_TRUE(QDir().mkpath(folder("Projetos")));
    }
    void TearDown() override
    {
        window.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QString folder(const char *name) const { return data.filePath(QString::fromLatin1(name)) + QLatin1Char('/'); }

    // A template project "BASICO" whose documentation text says so.
    void makeTemplate()
    {
        TAppProgram maker(*env, GetAppContext());
        ASSERT_EQ(maker.NewProject(folder("Template"), QStringLiteral("BASICO"), QString()), 0);
        ASSERT_EQ(maker.WritePreferences(folder("Template") + QStringLiteral("BASICO.PFC")), 0);
        ASSERT_TRUE(platform::FilePaths::writeWhole(folder("Template") + QStringLiteral("BASICO.TXT"), "documentação do modelo"));
    }

    void startWindow()
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        EXPECT_TRUE(WaitFor([&] { return bool(window->Program() != nullptr); }, 10000));
        env->TemplateDir = folder("Template");
        env->ProjectsDir = folder("Projetos");
        env->LastProjectDir.clear();
        QCoreApplication::sendPostedEvents();
    }

    // A new project on the first controller of the database, its ladder editor open and shown.
    TFmEditor *openEditorOnNewProject(const QString &name)
    {
        newProject(name, 0);
        window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
        window->UpdateActionStates();
        window->action(QStringLiteral("AcLadder"))->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        return editor && QTest::qWaitForWindowExposed(editor) ? editor : nullptr;
    }

    void newProject(const QString &name, int templateIndex)
    {
        whenModal<TFmNewPData>([=](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, name);
            d->EdVer->clear();
            QTest::keyClicks(d->EdVer, QStringLiteral("3"));
            d->CbModel->setCurrentIndex(templateIndex);
            shot(d, QStringLiteral("project_data_dialog_new_") + name);
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        QCoreApplication::sendPostedEvents();
    }

    QAction *recentItem(const QString &part) const
    {
        for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
            if (a->isVisible() && a->text().contains(part))
                return a;
        return nullptr;
    }

    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
};

TEST_F(ProjectCommandsTest, NewFromTemplateSaveCloseReopenAndRecolourThePanel)
{
    makeTemplate();
    startWindow();
    TAppProgram *program = window->Program();

    newProject(QStringLiteral("demo"), 1);
    ASSERT_TRUE(program->IsProjectOpen());
    EXPECT_TRUE(program->IsUnnamed());
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("DEMO"));
    EXPECT_EQ(program->Descriptor().version, 3);
    EXPECT_EQ(readAll(program->GetWorkFilePath(QStringLiteral("TXT"))), QByteArray("documentação do modelo"));
    EXPECT_TRUE(window->HasProjectChanges());

    // The first save asks for the path.
    const QString path = folder("Projetos") + QStringLiteral("demo.PJW");
    chooseFile(path);
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(program->IsUnnamed());
    EXPECT_EQ(env->LastProject, path);
    EXPECT_EQ(env->ProfileFile, folder("Projetos") + QStringLiteral("demo.PFL"));
    EXPECT_FALSE(window->HasProjectChanges());
    EXPECT_EQ(readAll(folder("Projetos") + QStringLiteral("demo.TXT")), QByteArray("documentação do modelo"));
    shot(window.get(), QStringLiteral("main_window_project_open"));

    window->action(QStringLiteral("AcClose"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(program->IsProjectOpen());

    QAction *recent = recentItem(QStringLiteral("demo"));
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    EXPECT_TRUE(WaitFor([&] { return bool(program->IsProjectOpen()); }, 10000));
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("DEMO"));
    EXPECT_EQ(program->Descriptor().version, 3);
    EXPECT_TRUE(WaitFor([&] { return (window->SgPjt->item(0, 1)->text()) == (QStringLiteral("DEMO")); }, 10000));

    // A new panel colour through the preferences repaints the project panel.
    const QColor blue(10, 20, 200);
    whenModal<TFmPref>([&](TFmPref *d) {
        whenModal<QColorDialog>([&](QColorDialog *c) {
            c->setCurrentColor(blue);
            c->accept();
        });
        d->pc->setCurrentWidget(d->TabProj);
        QTest::mouseClick(d->colourBox("Col8"), Qt::LeftButton);
        EXPECT_EQ(d->colourBox("Col8")->colour(), blue);
        shot(d, QStringLiteral("preferences_dialog"));
        d->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
    });
    window->action(QStringLiteral("AcPref"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetAppPreferences().Colours[PcMaBack], 0xC8140Au);
    const QRect cell = window->SgPjt->visualItemRect(window->SgPjt->item(3, 1));
    const QImage panel = window->SgPjt->viewport()->grab().toImage();
    EXPECT_EQ(panel.pixelColor(cell.right() - 6, cell.center().y()), blue);
    shot(window.get(), QStringLiteral("main_window_recoloured"));
}

TEST_F(ProjectCommandsTest, NewAsksOnlyWhenAnOpenProjectHasChangesThenGoesOn)
{
    makeTemplate();
    startWindow();
    TAppProgram *program = window->Program();
    const QString question = QStringLiteral("Projeto corrente foi modificado. Salva ?");
    // A modified project given up with "No": nothing is open and nothing is asked on New.
    newProject(QStringLiteral("um"), 1);
    ASSERT_TRUE(program->IsProjectOpen());
    presenter.answers = {MbAnswer::No};
    window->action(QStringLiteral("AcClose"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(program->IsProjectOpen());
    EXPECT_FALSE(window->HasProjectChanges());
    presenter.texts.clear();
    newProject(QStringLiteral("dois"), 1);
    ASSERT_TRUE(program->IsProjectOpen());
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("DOIS"));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

    // The open project has changes: Cancel keeps it; No goes on to the new-project dialog.
    presenter.answers = {MbAnswer::Cancel};
    window->action(QStringLiteral("AcNew"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("DOIS"));
    presenter.answers = {MbAnswer::No};
    newProject(QStringLiteral("tres"), 1);
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("TRES"));
    ASSERT_EQ(presenter.texts.size(), 2);
    for (const QString &t : presenter.texts)
        EXPECT_TRUE(t.contains(question)) << t.toStdString();
}

TEST_F(ProjectCommandsTest, ACorruptTemplateGivesItsStatusAndMakesNoProject)
{
    makeTemplate();
    const QString descriptor = folder("Template") + QStringLiteral("BASICO.PJW");
    QByteArray bytes = readAll(descriptor);
    ASSERT_GT(bytes.size(), 400);
    ASSERT_TRUE(platform::FilePaths::writeWhole(descriptor, bytes.left(300)));
    startWindow();
    presenter.texts.clear();
    newProject(QStringLiteral("falho"), 1);
    EXPECT_FALSE(window->Program()->IsProjectOpen());
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_NE(window->Program()->Descriptor().nameText(), QStringLiteral("FALHO"));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window->HasProjectChanges());
}

TEST_F(ProjectCommandsTest, ProjectDataDialogKeepsWrongInputOutOfTheDescriptor)
{
    AppConfigStruct d;
    d.setNameText(QStringLiteral("OLD"));
    d.version = 2;
    QString templateText = folder("Template");
    TFmNewPData edit(nullptr, &d, &templateText, false);
    EXPECT_FALSE(edit.CbModel->isEnabled());
    EXPECT_EQ(edit.EdName->text(), QStringLiteral("OLD"));
    EXPECT_EQ(edit.EdName->maxLength(), 16);
    EXPECT_EQ(edit.EdDesc->maxLength(), 255);
    edit.EdVer->setText(QStringLiteral("0"));
    EXPECT_EQ(edit.BtOkClick(), 30405);
    EXPECT_EQ(d.version, 2);
    EXPECT_EQ(presenter.texts.size(), 1);
    edit.EdVer->setText(QStringLiteral("5"));
    // Typed letters turn upper case; the blanks are trimmed when stored.
    edit.EdName->clear();
    QTest::keyClicks(edit.EdName, QStringLiteral(" ab "));
    EXPECT_EQ(edit.EdName->text(), QStringLiteral(" AB "));
    EXPECT_EQ(edit.BtOkClick(), 0);
    EXPECT_EQ(d.nameText(), QStringLiteral("AB"));
    EXPECT_EQ(templateText, folder("Template")); // edit mode leaves the template text alone

    makeTemplate();
    TFmNewPData fresh(nullptr, &d, &templateText, true);
    ASSERT_EQ(fresh.CbModel->count(), 2);
    EXPECT_EQ(fresh.CbModel->itemText(0), QStringLiteral("Nenhum projeto modelo"));
    EXPECT_EQ(fresh.CbModel->itemText(1), QStringLiteral("BASICO"));
    EXPECT_TRUE(fresh.EdName->text().isEmpty());
    EXPECT_EQ(fresh.EdVer->text(), QStringLiteral("1"));
    EXPECT_TRUE(fresh.EdResp->text().isEmpty()); // no preferences: no defaults
    fresh.EdName->setText(QStringLiteral("X"));
    EXPECT_EQ(fresh.BtOkClick(), 0);
    EXPECT_EQ(templateText, folder("Template")); // "no template" keeps the folder

    // A new project starts with the preferences' responsible and company, cut to the
    // field's length; editing a project keeps its own.
    AppPreferences prefs;
    prefs.DefaultResponsible = QString(70, QLatin1Char('R'));
    prefs.DefaultCompany = QStringLiteral("Oficina");
    TFmNewPData withDefaults(nullptr, &d, &templateText, true, nullptr, &prefs);
    EXPECT_EQ(withDefaults.EdResp->text(), QString(63, QLatin1Char('R')));
    EXPECT_EQ(withDefaults.EdEmp->text(), QStringLiteral("Oficina"));
    TFmNewPData editing(nullptr, &d, &templateText, false, nullptr, &prefs);
    EXPECT_EQ(editing.EdEmp->text(), d.companyText());
}

// A paste longer than a field holds is cut to the field's length, and the field says so
// with its limit rather than dropping the rest without a word: the description and the
// company of the project data, the company of the preferences.
TEST_F(ProjectCommandsTest, TextPastTheFieldsLengthIsToldAtTheField)
{
    AppConfigStruct d;
    QString templateText = folder("Template");
    TFmNewPData data(nullptr, &d, &templateText, false);
    data.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&data));
    startWindow();
    TFmPref prefs(window.get(), window->Env(), window->App(), window->Program(), window->Help());
    prefs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prefs));
    const struct {
        QLineEdit *field;
        int pasted, kept;
    } cases[] = {{data.EdDesc, 320, 255}, {data.EdEmp, 210, 63}, {prefs.EdFirm, 210, 63}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString());
        QToolTip::hideText();
        c.field->window()->activateWindow();
        c.field->setFocus();
        QGuiApplication::clipboard()->setText(QString(c.pasted, QLatin1Char('a')));
        c.field->selectAll();
        c.field->paste();
        EXPECT_EQ(c.field->text().size(), c.kept);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_TRUE(QToolTip::text().contains(QString::number(c.kept))) << QToolTip::text().toStdString();
    }
    // Typing within the limit says nothing.
    QToolTip::hideText();
    ASSERT_TRUE(WaitFor([] { return !QToolTip::isVisible(); }, 10000));
    data.EdResp->clear();
    QTest::keyClicks(data.EdResp, QStringLiteral("Ana"));
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(ProjectCommandsTest, PreferencesStoreFlagsAndDebuggerOptions)
{
    startWindow();
    AppPreferences &prefs = GetAppPreferences();
    prefs.EffectiveFlags = prefs.StoredFlags = OptionFlags::DateIgnore;
    GetProjectPreferences().Debugger.RefreshMs = 0;
    {
        TFmPref d(window.get(), window->Env(), window->App(), window->Program());
        EXPECT_EQ(d.CbRefreshSpeed->currentText(), QStringLiteral("2000 ms"));
        EXPECT_FALSE(d.pc->isTabVisible(d.pc->indexOf(d.tbPassw)));
        EXPECT_FALSE(d.pc->isTabVisible(d.pc->indexOf(d.TabCfg)));
        EXPECT_FALSE(d.pc->isTabVisible(d.pc->indexOf(d.tsLocalMMI)));
        d.flagBox("CbDisComp")->click();
        EXPECT_FALSE(d.flagBox("CbDateIgnore")->isChecked());
        d.flagBox("CbDateIgnore")->click();
        EXPECT_FALSE(d.flagBox("CbDisComp")->isChecked());
        d.flagBox("CbAskRun")->setChecked(true);
        // Only a template folder under 64 characters is taken.
        EXPECT_EQ(d.SetTemplateFolder(QString(64, QLatin1Char('t'))), 30107);
        EXPECT_EQ(d.SetTemplateFolder(folder("Template")), 0);
        d.accept();
    }
    // Without a project both flag words change.
    EXPECT_EQ(prefs.EffectiveFlags, OptionFlags::DateIgnore | OptionFlags::AskRun);
    EXPECT_EQ(prefs.StoredFlags, prefs.EffectiveFlags);
    EXPECT_EQ(GetProjectPreferences().Debugger.RefreshMs, 2000);

    // A wrong code keeps the developer pages hidden; the right one shows them.
    TFmPref d(window.get(), window->Env(), window->App(), window->Program());
    d.DeveloperCodePrompt = [] { return QStringLiteral("qm7trv"); };
    QTest::mouseDClick(d.LbOpenDebug, Qt::LeftButton);
    EXPECT_EQ(prefs.DeveloperMode, 0u);
    d.DeveloperCodePrompt = [] { return QStringLiteral("QM7TRV"); };
    QTest::mouseDClick(d.LbOpenDebug, Qt::LeftButton);
    EXPECT_EQ(prefs.DeveloperMode, 1u);
    EXPECT_TRUE(d.pc->isTabVisible(d.pc->indexOf(d.TabCfg)));
    EXPECT_TRUE(d.pc->isTabVisible(d.pc->indexOf(d.tbPassw)));
    d.FifoBaseReader = [](QByteArray &) { return -1; };
    d.btFifosClick();
    EXPECT_EQ(d.CfgMemo->toPlainText().split(QLatin1Char('\n')).size(), 3);
    d.FifoBaseReader = [](QByteArray &wire) {
        QByteArray record(FifoBase::RecordSize, '\0');
        record[FifoBase::Revision] = 1;
        record[FifoBase::InUse] = 1;
        record[FifoBase::Configured] = 1;
        return EncodeFifoBase(record, wire);
    };
    d.btFifosClick();
    EXPECT_TRUE(d.CfgMemo->toPlainText().contains(QStringLiteral("Revision: 1, UsedFifos: 1")));
    d.pc->setCurrentWidget(d.TabCfg);
    shot(&d, QStringLiteral("preferences_dialog_fifo_base"));
    d.reject();
    prefs.DeveloperMode = 0;
}

TEST_F(ProjectCommandsTest, PreferencesWithAProjectOpenChangeOnlyTheEffectiveFlags)
{
    startWindow();
    newProject(QStringLiteral("flags"), 0);
    AppConfigStruct &d = window->Program()->Descriptor();
    QByteArray scrambled;
    ScramblePassword("segredo", scrambled);
    std::fill(d.projectPassword.begin(), d.projectPassword.end(), '\0');
    std::copy(scrambled.begin(), scrambled.end(), d.projectPassword.begin());
    AppPreferences &prefs = GetAppPreferences();
    prefs.EffectiveFlags = prefs.StoredFlags = 0;
    prefs.DeveloperMode = 1;
    // The memory dump is the online tools' command: its row as they add it.
    const MainWindowActionRow memDump[] = {{"AcMemDump", "MNCtrl", "Dump de memória...||Memory dump...", 0, "", true}};
    window->AddActions(memDump);
    const QString missing = folder("Novos/Projetos");
    whenModal<TFmPref>([&](TFmPref *p) {
        EXPECT_TRUE(p->pc->isTabVisible(p->pc->indexOf(p->tbPassw)));
        EXPECT_EQ(p->stLadderPassw->text(), QStringLiteral("segredo"));
        shot(p, QStringLiteral("preferences_dialog_environment"));
        p->pc->setCurrentWidget(p->tbPassw);
        shot(p, QStringLiteral("preferences_dialog_passwords"));
        p->flagBox("CbECK")->setChecked(true);
        p->EdPrjFolder->setText(missing);
        presenter.answers = {MbAnswer::No}; // do not create the folder
        p->accept();
    });
    window->AcPrefExecute();
    EXPECT_EQ(prefs.EffectiveFlags, OptionFlags::NoBlockCheck);
    EXPECT_EQ(prefs.StoredFlags, 0u);
    EXPECT_EQ(env->ProjectsDir, missing);
    EXPECT_FALSE(QDir(missing).exists());
    EXPECT_TRUE(window->action(QStringLiteral("AcMemDump"))->isVisible());
    QCoreApplication::sendPostedEvents();
    // The project's preference file is due at close.
    EXPECT_NE(GetMainWindowState().UnflushedMask & 0x200, 0u);
    prefs.DeveloperMode = 0;
}

TEST_F(ProjectCommandsTest, OpenDispatchesByExtensionAndStartsTheConverterWithArguments)
{
    startWindow();
    QString started;
    QStringList arguments;
    bool startResult = true;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &args) {
        started = program;
        arguments = args;
        return startResult;
    };
    const QString old = folder("Projetos") + QStringLiteral("velho \"x\".pjt");
    EXPECT_EQ(window->OpenProjectFile(old), 0);
    EXPECT_TRUE(started.endsWith(QStringLiteral("cravit")));
    EXPECT_EQ(arguments, QStringList({QStringLiteral("-I"), old, QStringLiteral("-W"), TFmKorvelMain::ChannelName()}));
    startResult = false;
    EXPECT_EQ(window->OpenProjectFile(old), 32024);
    EXPECT_EQ(window->OpenProjectFile(folder("Projetos") + QStringLiteral("notas.txt")), 30101);

    // A converter answer naming a missing file opens nothing.
    QGuiApplication::clipboard()->setText(folder("Projetos") + QStringLiteral("sumiu.PJW"));
    platform::sendMessage(window.get(), 51326);
    EXPECT_FALSE(window->Program()->IsProjectOpen());

    // A corrupt descriptor gives its status and leaves nothing open.
    const QString bad = folder("Projetos") + QStringLiteral("ruim.PJW");
    ASSERT_TRUE(platform::FilePaths::writeWhole(bad, QByteArray(300, 'x')));
    EXPECT_NE(window->OpenProjectFile(bad), 0);
    EXPECT_FALSE(window->Program()->IsProjectOpen());
}

// A second start naming a project (the desktop's "open with") hands it to the running
// window, which comes out of a minimised state and opens it through the normal open; what
// is no project file of Korvel's only raises the window.
TEST_F(ProjectCommandsTest, ASecondStartHandsItsProjectToTheRunningWindow)
{
    startWindow();
    TAppProgram *program = window->Program();
    const QString first = folder("Projetos") + QStringLiteral("um.PJW");
    const QString second = folder("Projetos") + QStringLiteral("dois.PJW");
    for (const QString &path : {first, second}) {
        newProject(QFileInfo(path).completeBaseName(), 0);
        chooseFile(path);
        window->action(QStringLiteral("AcSave"))->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
    ASSERT_EQ(program->GetProjectFilePath(QStringLiteral("PJW")), second);

    window->showMinimized();
    ASSERT_TRUE(ProgramStart::HandOver({first}));
    ASSERT_TRUE(WaitFor([&] { return program->GetProjectFilePath(QStringLiteral("PJW")) == first; }, 30000));
    EXPECT_FALSE(window->isMinimized());

    // Not a project: the window comes to the front and keeps its project.
    ASSERT_TRUE(platform::FilePaths::writeWhole(folder("Projetos") + QStringLiteral("nota.txt"), "texto"));
    window->showMinimized();
    ASSERT_TRUE(ProgramStart::HandOver({folder("Projetos") + QStringLiteral("nota.txt")}));
    ASSERT_TRUE(WaitFor([&] { return !window->isMinimized(); }, 30000));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(program->GetProjectFilePath(QStringLiteral("PJW")), first);
}

// A project handed over by another program (a second start) while the project in the
// window has unsaved changes: the question comes once the channel's handler has returned
// and the other program has gone; each answer does what it says. A second start naming a
// missing project, or a file that is no project, gets what a first start says of it.
TEST_F(ProjectCommandsTest, ASecondStartWhileTheProjectIsModifiedAndOneNamingNoProject)
{
    startWindow();
    TAppProgram *program = window->Program();
    const QString handed = folder("Projetos") + QStringLiteral("entregue.PJW");
    const QString current = folder("Projetos") + QStringLiteral("corrente.PJW");
    for (const QString &path : {handed, current}) {
        newProject(QFileInfo(path).completeBaseName(), 0);
        chooseFile(path);
        window->action(QStringLiteral("AcSave"))->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
    // Connected after the window's own handler: it runs once that one has returned.
    int delivered = 0;
    QObject::connect(window->Channel(), &platform::MessageChannel::messageReceived, [&] { ++delivered; });

    const struct {
        QMessageBox::StandardButton button;
        const char *name;
    } answers[] = {{QMessageBox::Yes, "sim"}, {QMessageBox::No, "nao"}, {QMessageBox::Cancel, "cancelar"}};
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        if (program->GetProjectFilePath(QStringLiteral("PJW")) != current) {
            ASSERT_EQ(window->OpenProjectFile(current), 0);
            QCoreApplication::sendPostedEvents();
        }
        whenModal<TFmNewPData>([&](TFmNewPData *d) {
            d->EdDesc->setText(QStringLiteral("descrição %1").arg(QLatin1String(a.name)));
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcPjProp"))->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(window->HasProjectChanges());
        const QByteArray saved = readAll(current);

        QProcess peer;
        const int before = delivered;
        int deliveredWhenAsked = -1;
        bool peerGone = false;
        presenter.texts.clear();
        RealBoxOnce box(presenter, [&](QMessageBox *b) {
            deliveredWhenAsked = delivered - before;
            peerGone = WaitFor([&] { return peer.state() == QProcess::NotRunning; });
            shot(b, QStringLiteral("korvel_handed_project_%1").arg(QLatin1String(a.name)));
            if (a.button == QMessageBox::Cancel)
                QTest::keyClick(b, Qt::Key_Escape);
            else
                b->button(a.button)->click();
        });
        SetMessagePresenter(&box);
        peer.start(QStringLiteral(KORVEL_BINARY_DIR "/platform/channel_peer"),
                   {TFmKorvelMain::ChannelName(), QString::number(platform::MessageChannel::kOpenFile),
                    QStringLiteral("0"), QStringLiteral("0"), handed});
        ASSERT_TRUE(WaitFor([&] { return box.shown() && !QApplication::activeModalWidget(); }, 20000));
        SetMessagePresenter(&presenter);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(presenter.texts.value(0), LoadText(TAppProgram::AskSaveModified));
        EXPECT_EQ(deliveredWhenAsked, 1) << "the question was asked inside the channel's handler";
        EXPECT_TRUE(peerGone);
        EXPECT_EQ(peer.exitCode(), 0);
        if (a.button == QMessageBox::Cancel) {
            EXPECT_EQ(program->GetProjectFilePath(QStringLiteral("PJW")), current);
            EXPECT_TRUE(window->HasProjectChanges());
            EXPECT_EQ(readAll(current), saved);
        } else {
            ASSERT_TRUE(WaitFor([&] { return program->GetProjectFilePath(QStringLiteral("PJW")) == handed; }));
            EXPECT_FALSE(window->HasProjectChanges());
            if (a.button == QMessageBox::Yes)
                EXPECT_NE(readAll(current), saved);
            else
                EXPECT_EQ(readAll(current), saved);
        }
    }
    window->OpenProjectFile(handed); // saving the last change (the queue says yes)
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(program->GetProjectFilePath(QStringLiteral("PJW")), handed);

    // A missing project and a file that is no project: the window says what a first start
    // says of them, naming them, and keeps its project.
    const QString missing = folder("Projetos") + QStringLiteral("sumiu.PJW");
    const QString note = folder("Projetos") + QStringLiteral("nota.txt");
    ASSERT_TRUE(platform::FilePaths::writeWhole(note, "texto"));
    // A text file named as a project descriptor: named as no project, before the open
    // project is closed for it (not by a project file of its name it lacks).
    const QString fake = folder("Projetos") + QStringLiteral("FAKE.PJW");
    ASSERT_TRUE(platform::FilePaths::writeWhole(fake, "apenas texto"));
    const struct {
        QString path;
        QString said;
    } named[] = {{missing, LoadText(40115).replace(QStringLiteral("%s"), missing)},
                 {note, LoadText(30101)},
                 {fake, LoadText(30101) + QLatin1Char('\n') + fake}};
    for (const auto &n : named) {
        presenter.texts.clear();
        window->showMinimized();
        ASSERT_TRUE(ProgramStart::HandOver({n.path}));
        ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 20000)) << n.path.toStdString();
        EXPECT_TRUE(presenter.texts.first().startsWith(n.said)) << presenter.texts.first().toStdString();
        EXPECT_TRUE(presenter.texts.first().contains(n.path)) << presenter.texts.first().toStdString();
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(program->GetProjectFilePath(QStringLiteral("PJW")), handed);
    }
}

// Offline, the controller picture follows the project: a KYV19X project shows its model,
// and a new project of no model (Ctrl+N) the generic picture, not the project's before.
// While a project opens, the footer no longer shows a tip pointed at before ("Nenhum
// projeto aberto").
TEST_F(ProjectCommandsTest, OfflineThePictureAndTheFooterFollowTheProject)
{
    startWindow();
    TAppProgram *program = window->Program();
    newProject(QStringLiteral("kyv"), 0);
    program->Descriptor().ctrl.modelCode = 902;
    const QString path = folder("Projetos") + QStringLiteral("kyv.PJW");
    chooseFile(path);
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    window->action(QStringLiteral("AcClose"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(program->IsProjectOpen());

    QStatusTipEvent tip(LoadText(57010));
    QCoreApplication::sendEvent(window.get(), &tip);
    ASSERT_EQ(window->SbFooter->currentMessage(), LoadText(57010));
    QString footerWhileOpening = QStringLiteral("<not opened>");
    window->Hooks().ProfileLoader = [&](const QString &) {
        footerWhileOpening = window->SbFooter->currentMessage();
        return 0;
    };
    ASSERT_EQ(window->OpenProjectFile(path), 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(footerWhileOpening, QString());
    window->Hooks().ProfileLoader = nullptr;
    ASSERT_EQ(program->Descriptor().ctrl.modelCode, 902);
    EXPECT_TRUE(window->ControllerPictureName().startsWith(QStringLiteral("KYV19X")))
        << window->ControllerPictureName().toStdString();
    // The controller pane refreshed offline (as when a link is lost) keeps the project's.
    platform::sendMessage(window.get(), TAppProgram::MsgStatus, 3);
    EXPECT_TRUE(window->ControllerPictureName().startsWith(QStringLiteral("KYV19X")));
    shot(window.get(), QStringLiteral("offline_picture_kyv19x"));

    newProject(QStringLiteral("novo"), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(program->IsUnnamed());
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 0);
    EXPECT_TRUE(window->ControllerPictureName().isEmpty()) << window->ControllerPictureName().toStdString();
    shot(window.get(), QStringLiteral("offline_picture_new_project"));
}

// A first save into a folder that does not exist names the folder and leaves the project
// unnamed: quitting without saving then writes nothing of it and says nothing more.
TEST_F(ProjectCommandsTest, AFailedFirstSaveLeavesTheProjectUnnamed)
{
    startWindow();
    TAppProgram *program = window->Program();
    newProject(QStringLiteral("um"), 0);
    const QString missing = folder("Projetos") + QStringLiteral("falta");
    presenter.texts.clear();
    chooseFile(missing + QStringLiteral("/um.PJW"));
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(missing)) << presenter.texts.first().toStdString();
    EXPECT_TRUE(program->IsUnnamed());

    // Quit, answering Não to saving the modified project.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    window->close();
    ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
    window.reset();
    EXPECT_FALSE(QFileInfo::exists(missing));
    for (const QString &text : presenter.texts)
        EXPECT_FALSE(text.contains(QStringLiteral("Falha"))) << text.toStdString();
}

// A save asked for by Fechar or Novo that fails says why and gives nothing up: the project
// stays open, unnamed and modified.
TEST_F(ProjectCommandsTest, ASaveThatFailsOnCloseOrNewKeepsTheProjectOpen)
{
    makeTemplate();
    startWindow();
    TAppProgram *program = window->Program();
    newProject(QStringLiteral("um"), 1);
    ASSERT_TRUE(window->HasProjectChanges());
    const QString missing = folder("Projetos") + QStringLiteral("falta");
    for (const char *command : {"AcClose", "AcNew"}) {
        presenter.texts.clear();
        presenter.answers = {MbAnswer::Yes};
        chooseFile(missing + QStringLiteral("/um.PJW"));
        window->action(QLatin1String(command))->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(presenter.texts.size(), 2) << command << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(presenter.texts.last().contains(missing)) << command << presenter.texts.last().toStdString();
        EXPECT_TRUE(program->IsProjectOpen()) << command;
        EXPECT_TRUE(program->IsUnnamed()) << command;
        EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("UM")) << command;
        EXPECT_TRUE(window->HasProjectChanges()) << command;
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(ProjectCommandsTest, SaveAsCancelledKeepsTheIdAndTemplateDocumentationComesFromTheSavedProject)
{
    startWindow();
    TAppProgram *program = window->Program();
    newProject(QStringLiteral("um"), 0);
    // A path longer than the project's path field is refused, not cut.
    const QString deep = folder("Projetos") + QString(120, QLatin1Char('a')) + QLatin1Char('/') + QString(120, QLatin1Char('b'));
    ASSERT_TRUE(QDir().mkpath(deep));
    presenter.texts.clear();
    chooseFile(deep + QStringLiteral("/um.PJW"));
    window->action(QStringLiteral("AcSave"))->trigger();
    EXPECT_TRUE(program->IsUnnamed());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("muito grande")));

    // The first save never asks about overwriting.
    ASSERT_TRUE(platform::FilePaths::writeWhole(folder("Projetos") + QStringLiteral("um.PJW"), "velho"));
    presenter.texts.clear();
    chooseFile(folder("Projetos") + QStringLiteral("um.PJW"));
    window->action(QStringLiteral("AcSave"))->trigger();
    ASSERT_FALSE(program->IsUnnamed());
    EXPECT_TRUE(presenter.texts.isEmpty());
    ASSERT_TRUE(platform::FilePaths::writeWhole(folder("Projetos") + QStringLiteral("um.TXT"), "doc do um"));

    const int32_t id = program->Descriptor().projectId;
    const int32_t seed = env->ProgramSeed;
    whenModal<QFileDialog>([](QFileDialog *d) { d->reject(); });
    window->action(QStringLiteral("AcSaveAs"))->trigger();
    EXPECT_EQ(program->Descriptor().projectId, id);
    EXPECT_EQ(env->ProgramSeed, seed);

    // Save as: a new id, and a second save as over it asks 32011.
    const QString copy = folder("Projetos") + QStringLiteral("dois.PJW");
    chooseFile(copy);
    window->action(QStringLiteral("AcSaveAs"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(copy));
    EXPECT_NE(program->Descriptor().projectId, id);
    EXPECT_EQ(readAll(folder("Projetos") + QStringLiteral("dois.TXT")), QByteArray("doc do um"));
    EXPECT_EQ(env->LastProject, copy);
    const int32_t copyId = program->Descriptor().projectId;
    presenter.answers = {MbAnswer::No};
    chooseFile(copy);
    window->action(QStringLiteral("AcSaveAs"))->trigger();
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("já existe")));
    EXPECT_EQ(program->Descriptor().projectId, copyId);

    // The template dialog saves: its accept button says so, as the save dialog's does;
    // without a template folder it opens in the projects' folder, not on the list of
    // drives.
    const QString templateDir = env->TemplateDir;
    env->TemplateDir.clear();
    QString acceptText, opened;
    whenModal<QFileDialog>([&acceptText, &opened](QFileDialog *d) {
        auto *buttons = d->findChild<QDialogButtonBox *>();
        QPushButton *accept = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        acceptText = accept ? accept->text() : QString();
        opened = d->directory().absolutePath();
        shot(d, QStringLiteral("template_save_dialog"));
        d->reject();
    });
    window->action(QStringLiteral("AcSaveModel"))->trigger();
    env->TemplateDir = templateDir;
    EXPECT_EQ(acceptText, QFileDialog::tr("&Save"));
    EXPECT_EQ(opened, QDir(env->DialogFolder()).absolutePath());

    // A template named with two dots is saved under the part before the first.
    const QString templ = folder("Template") + QStringLiteral("modelo.v2.PJW");
    chooseFile(templ);
    window->action(QStringLiteral("AcSaveModel"))->trigger();
    EXPECT_TRUE(QFileInfo::exists(folder("Template") + QStringLiteral("modelo.PJW")));
    EXPECT_FALSE(QFileInfo::exists(folder("Template") + QStringLiteral("modelo.MMI")));
    EXPECT_EQ(readAll(folder("Template") + QStringLiteral("modelo.TXT")), QByteArray("doc do um"));

    // Deleting the open project saves and closes it, then removes its files.
    presenter.answers = {MbAnswer::Yes};
    chooseFile(copy);
    window->action(QStringLiteral("AcDelete"))->trigger();
    EXPECT_FALSE(program->IsProjectOpen());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo::exists(folder("Projetos") + QStringLiteral("um.PJW")));
    // A deleted project leaves the recent list, whether it was open or only listed there.
    EXPECT_EQ(recentItem(QStringLiteral("/dois")), nullptr);
    ASSERT_NE(recentItem(QStringLiteral("/um")), nullptr);
    presenter.answers = {MbAnswer::Yes};
    chooseFile(folder("Projetos") + QStringLiteral("um.PJW"));
    window->action(QStringLiteral("AcDelete"))->trigger();
    EXPECT_FALSE(QFileInfo::exists(folder("Projetos") + QStringLiteral("um.PJW")));
    EXPECT_EQ(recentItem(QStringLiteral("/um")), nullptr);
}

TEST_F(ProjectCommandsTest, EachProjectFileDialogSaysWhatItIsFor)
{
    startWindow();
    newProject(QStringLiteral("um"), 0);
    // Each command's dialog: its title, the text of its accept button, and its filters
    // naming the files they list.
    const QString projects = QStringLiteral("Projetos KORVEL (*.PJW *.pjw)");
    const struct {
        const char *action;
        int title;
        QDialogButtonBox::StandardButton accept;
        QString acceptText;
        QStringList filters;
    } rows[] = {
        {"AcOpen", 40153, QDialogButtonBox::Open, QFileDialog::tr("&Open"),
         {projects, QStringLiteral("Projetos ARDUN6/7 do DOS (*.PJT *.pjt)")}},
        {"AcSaveAs", 40152, QDialogButtonBox::Save, QFileDialog::tr("&Save"), {projects}},
        {"AcSaveModel", 40124, QDialogButtonBox::Save, QFileDialog::tr("&Save"),
         {QStringLiteral("Modelos de projeto KORVEL (*.PJW *.pjw)")}},
        {"AcDelete", 62500, QDialogButtonBox::Open, LoadText(62501), {projects}},
    };
    QStringList titles;
    for (const auto &row : rows) {
        QString title, acceptText;
        QStringList filters;
        bool shown = false;
        whenModal<QFileDialog>([&](QFileDialog *d) {
            shown = true;
            title = d->windowTitle();
            filters = d->nameFilters();
            auto *buttons = d->findChild<QDialogButtonBox *>();
            QPushButton *accept = buttons ? buttons->button(row.accept) : nullptr;
            acceptText = accept ? accept->text() : QString();
            shot(d, QStringLiteral("file_dialog_") + QString::fromLatin1(row.action));
            d->reject();
        });
        window->action(QString::fromLatin1(row.action))->trigger();
        ASSERT_TRUE(shown) << row.action;
        EXPECT_EQ(title, LoadText(row.title)) << row.action;
        EXPECT_EQ(acceptText, row.acceptText) << row.action;
        EXPECT_EQ(filters, row.filters) << row.action;
        titles << title;
    }
    titles.removeDuplicates();
    EXPECT_EQ(titles.size(), int(std::size(rows)));
    // The delete dialog names deleting, in the program's language.
    EXPECT_EQ(LoadText(62501), QStringLiteral("&Excluir"));
    EXPECT_FALSE(titles.last().contains(QStringLiteral("modelo")));
    EXPECT_TRUE(window->Program()->IsProjectOpen());
}

// A project made elsewhere may hold a module in a slot its rack does not have: the
// configuration window cannot show it, so the open names it.
TEST_F(ProjectCommandsTest, AModuleInASlotTheRackLacksIsNamedWhenTheProjectOpens)
{
    startWindow();
    newProject(QStringLiteral("fora"), 0);
    CtrlConfigStruct &ctrl = window->Program()->Descriptor().ctrl;
    ctrl.modelCode = 902;
    ctrl.rackCount = 1;
    RackConfigStruct &rack = ctrl.racks[0];
    rack.slotCount = 2;
    rack.moduleCount = 3;
    const struct {
        int slot;
        const char *name;
    } modules[] = {{0, "KYV19X"}, {1, "WIQ170"}, {5, "QAV560"}};
    for (int m = 0; m < 3; ++m) {
        rack.modules[size_t(m)].code = 100 + m;
        rack.modules[size_t(m)].slot = modules[m].slot;
        rack.modules[size_t(m)].setModuleName(QString::fromLatin1(modules[m].name));
    }
    const QString path = folder("Projetos") + QStringLiteral("fora.PJW");
    chooseFile(path);
    window->action(QStringLiteral("AcSave"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    window->action(QStringLiteral("AcClose"))->trigger();
    ASSERT_FALSE(window->Program()->IsProjectOpen());

    presenter.texts.clear();
    ASSERT_EQ(window->OpenProjectFile(path), 0);
    ASSERT_EQ(presenter.texts.size(), 1);
    const QString told = presenter.texts.first();
    EXPECT_TRUE(told.contains(QStringLiteral("Rack 0, slot 5: QAV560 (o rack tem 2 slots)"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("WIQ170"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("não aparecem"))) << told.toStdString();

    // The rule alone: every module beyond its rack's slots, none of a project without a
    // controller.
    CtrlConfigStruct opened = window->Program()->Descriptor().ctrl;
    const auto found = ProjectDataRules::ModulesOutsideTheirRack(opened);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].slot, 5);
    opened.racks[0].modules[1].slot = -1;
    EXPECT_EQ(ProjectDataRules::ModulesOutsideTheirRack(opened).size(), 2u);
    opened.modelCode = 0;
    EXPECT_TRUE(ProjectDataRules::ModulesOutsideTheirRack(opened).empty());
}

TEST_F(ProjectCommandsTest, DocumentationNeedsANamedProjectAndStartsTheEditorWithArguments)
{
    startWindow();
    QStringList started;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &args) {
        started = QStringList{program} + args;
        return true;
    };
    newProject(QStringLiteral("doc"), 0);
    presenter.texts.clear();
    window->action(QStringLiteral("AcDocEditor"))->trigger();
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("possuir um Nome")));
    EXPECT_TRUE(started.isEmpty());

    chooseFile(folder("Projetos") + QStringLiteral("com espaço.PJW"));
    window->action(QStringLiteral("AcSave"))->trigger();
    window->action(QStringLiteral("AcDocEditor"))->trigger();
    EXPECT_EQ(started, QStringList({GetAppPreferences().DocEditor, folder("Projetos") + QStringLiteral("com espaço.TXT")}));
}

// The documentation editor as the desktop starts it: one that is missing, or ends with a
// failure (the desktop's opener finding no editor for the file), is said with the program,
// the file, the cause and where the editor is chosen.
TEST_F(ProjectCommandsTest, ADocumentationEditorThatFailsIsNamedWithTheFileAndTheCause)
{
    startWindow();
    newProject(QStringLiteral("doc"), 0);
    const QString project = folder("Projetos") + QStringLiteral("manual.PJW");
    chooseFile(project);
    window->action(QStringLiteral("AcSave"))->trigger();
    const QString text = folder("Projetos") + QStringLiteral("manual.TXT");
    ASSERT_TRUE(QFileInfo(text).isFile());
    // An opener that finds no editor: says why on its error output and ends with code 3.
    const QString opener = folder("Template") + QStringLiteral("abre-documento");
    ASSERT_TRUE(platform::FilePaths::writeWhole(opener, "#!/bin/sh\necho \"no method available for $1\" >&2\nexit 3\n"));
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const struct {
        QString program, cause;
    } cases[] = {
        {opener, QStringLiteral("o programa terminou com o código de falha 3")},
        {folder("Template") + QStringLiteral("nao-instalado"), QStringLiteral("o programa não foi encontrado")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        GetAppPreferences().DocEditor = c.program;
        presenter.texts.clear();
        window->action(QStringLiteral("AcDocEditor"))->trigger();
        ASSERT_TRUE(WaitFor([&] { return !presenter.texts.isEmpty(); }, 20000));
        ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
        const QString said = presenter.texts.first();
        EXPECT_TRUE(said.contains(c.program)) << said.toStdString();
        EXPECT_TRUE(said.contains(text)) << said.toStdString();
        EXPECT_TRUE(said.contains(c.cause)) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Preferências, Ambiente"))) << said.toStdString();
    }
}

TEST_F(ProjectCommandsTest, ProjectPropertiesMarkTheDescriptorAndSlidesNeedAPicture)
{
    startWindow();
    newProject(QStringLiteral("prop"), 0);
    chooseFile(folder("Projetos") + QStringLiteral("prop.PJW"));
    window->action(QStringLiteral("AcSave"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(window->HasProjectChanges());
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        EXPECT_FALSE(d->CbModel->isEnabled());
        d->EdDesc->setText(QStringLiteral("nova descrição"));
        shot(d, QStringLiteral("project_data_dialog_edit"));
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcPjProp"))->trigger();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->Program()->Descriptor().descriptionText(), QStringLiteral("nova descrição"));
    EXPECT_TRUE(window->HasProjectChanges());
    EXPECT_TRUE(window->action(QStringLiteral("AcSave"))->isEnabled());

    env->SlidePictures[1] = QStringLiteral("IMG/slide.png");
    EXPECT_EQ(window->SelectSlidePicture(20), -1);
    EXPECT_EQ(window->SelectSlidePicture(0), -1);
    EXPECT_TRUE(window->SlidePicture().isEmpty());
    EXPECT_EQ(window->SelectSlidePicture(1), 0);
    EXPECT_TRUE(window->SlidePicture().endsWith(QStringLiteral("IMG/slide.png")));
    window->RestoreProductPicture();
    EXPECT_TRUE(window->SlidePicture().isEmpty());
}

// A failure on one file of a new project names that file: here the missing
// documentation template of the program folder.
TEST_F(ProjectCommandsTest, AMissingDocumentationTemplateIsNamed)
{
    ASSERT_TRUE(QFile::remove(programFile(QStringLiteral("DOCBASE0416.TXT"))));
    startWindow();
    presenter.texts.clear();
    newProject(QStringLiteral("semdoc"), 0);
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString text = presenter.texts.front();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Falha na criação do arquivo de base de documentação .TXT")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("DOCBASE0416.TXT"))) << text.toStdString();
    EXPECT_TRUE(QFileInfo(text.section(QLatin1Char('\n'), 1)).isAbsolute()) << text.toStdString();
    EXPECT_FALSE(window->Program()->IsProjectOpen());
}

TEST_F(ProjectCommandsTest, LoadAsksPerArchiveAndKeepsTheBusyCountBalanced)
{
    startWindow();
    env->Generation = 4;
    int gateResult = 0, relocks = 0, loads = 0;
    window->Hooks().ControllerLoad.Gate = [&](int bit) { return bit == 512 ? gateResult : -1; };
    window->Hooks().ControllerLoad.Relock = [&](int) { ++relocks; };
    // The controller's file list is read under a progress that says so.
    int listedUnderProgress = 0;
    window->Hooks().ControllerLoad.DeleteArchives = [&](const std::function<bool(const QString &)> &confirm) {
        auto *listing = window->findChild<QProgressDialog *>(QStringLiteral("ArchiveListProgress"));
        if (listing && listing->isVisible() && listing->labelText().contains(QStringLiteral("lista de arquivos")))
            ++listedUnderProgress;
        confirm(QStringLiteral("ARQ1"));
        return 0;
    };
    // The load window runs what must happen right before the transfer.
    window->Hooks().ControllerLoad.LoadWindow = [&](int mode) {
        ++loads;
        EXPECT_EQ(mode, 0x2001);
        if (auto transfer = std::exchange(window->Hooks().BeforeTransfer, nullptr)) {
            EXPECT_EQ(transfer(), 0);
        }
        return TFmKorvelMain::LoadResult{1, 0, 0};
    };
    // Refusing the archive skips the load; the controller is still re-locked.
    presenter.answers = {MbAnswer::No};
    window->AcLoadExecute();
    EXPECT_TRUE(window->ArchiveDeleteRefused);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(relocks, 1);
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("ARQ1")));
    presenter.answers = {MbAnswer::Yes};
    window->AcLoadExecute();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(listedUnderProgress, 2);
    EXPECT_EQ(window->findChild<QProgressDialog *>(QStringLiteral("ArchiveListProgress")), nullptr)
        << "gone once the list is read";
    // A refusing gate leaves the busy count where it was, in every load command.
    gateResult = 1;
    window->AcLoadExecute();
    window->acSendPrjToCtrlExecute();
    window->AcDiskLoadExecute();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(relocks, 2);
    // Without the send step the command runs nothing: no archive goes, nothing loads.
    gateResult = 0;
    presenter.texts.clear();
    int deletes = 0;
    QStringList sent;
    window->Hooks().ControllerLoad.DeleteArchives = [&](const std::function<bool(const QString &)> &) { return ++deletes, 0; };
    window->acSendPrjToCtrlExecute();
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(relocks, 2);
    // With it, the send asks first: No runs nothing (the controller is re-locked); Yes
    // loads and hands the descriptor to the send, which replaces the archives itself: no
    // archive is asked about or deleted before the load.
    window->Hooks().ControllerLoad.SendProject = [&](const QString &path) { sent << path; };
    presenter.answers = {MbAnswer::No};
    window->acSendPrjToCtrlExecute();
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(relocks, 3);
    presenter.answers = {MbAnswer::Yes};
    window->acSendPrjToCtrlExecute();
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(relocks, 4);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].endsWith(QStringLiteral(".PJW"))) << qPrintable(sent[0]);
    ASSERT_EQ(presenter.texts.size(), 2);
    for (const QString &t : presenter.texts)
        EXPECT_TRUE(t.contains(QStringLiteral("O programa do projeto será carregado e o projeto salvo no controlador")))
            << t.toStdString();
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

TEST_F(ProjectCommandsTest, CompileAndLoadSavesTheRealEditorAndPutsItAtTheError)
{
    startWindow();
    newProject(QStringLiteral("carga"), 0);
    ASSERT_NE(env->PlcDb, nullptr);
    // The controller as the hardware window puts it into the project.
    window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window->UpdateActionStates();
    AppContext &ctx = GetAppContext();
    TFmKorvelMain::LoadResult next{1, 0, 0};
    QList<int> modes;
    window->Hooks().ControllerLoad.LoadWindow = [&](int mode) {
        modes << mode;
        return next;
    };
    // Without an editor the load runs alone.
    EXPECT_EQ(window->CompileAndLoad(0x2001), 0);

    window->action(QStringLiteral("AcLadder"))->trigger();
    auto *editor = qobject_cast<TFmEditor *>(ctx.LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    // A rung changed in the editor is written to the work program before the load.
    editor->activateWindow();
    editor->Editor()->FocusGrid();
    editor->Editor()->SelectCell(0, 0);
    QTest::keyClick(focusedOr(editor->Editor()->ScrollBar()), Qt::Key_A);
    EXPECT_TRUE(WaitFor([&] { return bool(editor->Editor()->EditBox()->IsEditing()); }, 30000));
    QTest::keyClicks(editor->Editor()->EditBox(), QStringLiteral("1"));
    QTest::keyClick(editor->Editor()->EditBox(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return bool(!editor->Editor()->IsEditing()); }, 30000));
    QCoreApplication::sendPostedEvents();
    const QString work = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
    const QByteArray before = readAll(work);
    EXPECT_EQ(window->CompileAndLoad(0x2001), 0);
    EXPECT_NE(readAll(work), before);
    // Minimised while the load ran, the editor is back once it has ended.
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();

    // A compile error puts the editor at its position.
    next = {6, 2, 5};
    EXPECT_EQ(window->CompileAndLoad(0x2001), -1);
    QCoreApplication::sendPostedEvents();
    int line = -1, column = -1;
    editor->GetCursor(line, column);
    EXPECT_EQ(std::make_pair(line, column), std::make_pair(2, 5));
    EXPECT_FALSE(editor->isMinimized());
    EXPECT_EQ(modes, QList<int>({0x2001, 0x2001, 0x2001}));

    // The editor asks for a load and debug run (through the load command's access gate),
    // then for its own close.
    next = {1, 0, 0};
    window->Hooks().ControllerLoad.Gate = [](int) { return 0; };
    window->Hooks().ControllerLoad.Relock = [](int) {};
    platform::sendMessage(window.get(), 51254, 3);
    EXPECT_EQ(modes.last(), 0x12000);
    platform::sendMessage(window.get(), 51254, 1);
    EXPECT_EQ(ctx.LadderEditorWindow, nullptr);

    // The debugger and the terminal display are reached by messages only.
    ctx.DebuggerWindow = new FakeToolWindow;
    ++GetMainWindowState().BusyCount;
    platform::sendMessage(window.get(), 51255, 1);
    EXPECT_EQ(ctx.DebuggerWindow, nullptr);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    auto *terminal = new FakeToolWindow;
    ctx.TerminalDisplayWindow = terminal;
    platform::sendMessage(window.get(), 51256, 2, 65);
    QCoreApplication::sendPostedEvents(terminal);
    EXPECT_EQ(terminal->messages, QList<QList<qint64>>({{51294, 0, 0}, {51295, 65, 0}}));
    platform::sendMessage(window.get(), 51256, 1);
    EXPECT_EQ(ctx.TerminalDisplayWindow, nullptr);
}

// While the editor is open the project menu is locked: its tip says what to close, a click
// on it brings the editor back when it was minimised (a desktop may show no task bar),
// and Exit's key still closes the window, the editor with it, as the close button does.
TEST_F(ProjectCommandsTest, TheLockedProjectMenuBringsAMinimisedEditorBackAndExitKeepsItsKey)
{
    startWindow();
    TFmEditor *editor = openEditorOnNewProject(QStringLiteral("trava"));
    ASSERT_NE(editor, nullptr);
    editor->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return editor->isMinimized(); }));
    window->UpdateActionStates();

    QAction *project = window->menu(QStringLiteral("MNProj"))->menuAction();
    EXPECT_FALSE(project->isEnabled());
    EXPECT_EQ(project->statusTip(), LoadText(57020));
    EXPECT_TRUE(project->statusTip().contains(QStringLiteral("um clique aqui")));
    QMenuBar *bar = window->menuBar();
    // The tip stands whole in the footer.
    QTest::mouseMove(bar, bar->actionGeometry(project).center());
    QMouseEvent move(QEvent::MouseMove, QPointF(bar->actionGeometry(project).center()),
                     bar->mapToGlobal(QPointF(bar->actionGeometry(project).center())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    auto *footer = window->findChild<TStatusBar *>(QStringLiteral("SbFooter"));
    ASSERT_NE(footer, nullptr);
    ASSERT_EQ(footer->currentMessage(), LoadText(57020));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_LE(footer->fontMetrics().horizontalAdvance(LoadText(57020)), footerMessageRoom(footer));
    shot(window.get(), QStringLiteral("locked_project_menu_tip_in_the_footer"));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(project).center());
    EXPECT_TRUE(WaitFor([&] { return editor->isVisible() && !editor->isMinimized(); }));
    shot(editor, QStringLiteral("editor_back_from_the_project_menu"));

    // A click elsewhere on the bar leaves the editor where it is.
    editor->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return editor->isMinimized(); }));
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(window->menu(QStringLiteral("MNView"))->menuAction()).center());
    QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget() : bar, Qt::Key_Escape);
    EXPECT_TRUE(editor->isMinimized());

    // Ctrl+Q in the main window, the project menu locked: the window closes as its close
    // button does, and the editor goes with it.
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return GetAppContext().LadderEditorWindow == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
}

// The keyboard reaches the locked project menu as the mouse does: Alt+P, Down, Return
// brings the minimised editor back (Alt+P opens a menu of that one command). Ctrl+Q in
// the editor, on a cell without a constant, is Exit: it asks about the project and closes
// the main window with the editor.
TEST_F(ProjectCommandsTest, TheKeyboardBringsTheEditorBackAndCtrlQInTheEditorExits)
{
    startWindow();
    TFmEditor *editor = openEditorOnNewProject(QStringLiteral("teclas"));
    ASSERT_NE(editor, nullptr);
    editor->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return editor->isMinimized(); }));
    window->UpdateActionStates();
    ASSERT_FALSE(window->menu(QStringLiteral("MNProj"))->menuAction()->isEnabled());
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));

    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    QWidget *road = QApplication::activePopupWidget();
    shot(road->window(), QStringLiteral("locked_project_menu_by_keyboard"));
    QTest::keyClick(road, Qt::Key_Down);
    QTest::keyClick(road, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return editor->isVisible() && !editor->isMinimized(); }));

    // Ctrl+Q with the grid's cursor on an empty cell: the main window's question, then
    // everything closes.
    editor->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == editor; }));
    editor->Editor()->FocusGrid();
    editor->Editor()->SelectCell(5, 3);
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    QTest::keyClick(focusedOr(editor->Editor()->ScrollBar()), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return GetAppContext().LadderEditorWindow == nullptr; }));
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 30000));
    EXPECT_FALSE(presenter.texts.isEmpty());
}

// A new project was never compiled nor loaded: the project panel says so under "Compilado
// em", where it showed the project's creation.
TEST_F(ProjectCommandsTest, ANewProjectsPanelSaysItWasNeverCompiled)
{
    startWindow();
    newProject(QStringLiteral("novo"), 0);
    ASSERT_EQ(window->SgPjt->item(9, 0)->text(), QStringLiteral("Compilado em"));
    EXPECT_TRUE(WaitFor([&] { return window->SgPjt->item(9, 1)->text() == QStringLiteral("nunca"); }, 10000))
        << window->SgPjt->item(9, 1)->text().toStdString();
    EXPECT_FALSE(window->SgPjt->item(8, 1)->text().isEmpty());
    EXPECT_NE(window->SgPjt->item(8, 1)->text(), QStringLiteral("nunca"));
}

// With the editor and the debugger both open and minimised, Alt+P offers each: the
// debugger first, the editor after it, and either comes back by its entry.
TEST_F(ProjectCommandsTest, AltPOffersEachMinimisedWindow)
{
    startWindow();
    TFmEditor *editor = openEditorOnNewProject(QStringLiteral("ambos"));
    ASSERT_NE(editor, nullptr);
    // The debugger's place in the context, held by a plain window: the menu only raises it.
    QWidget debugger;
    debugger.setWindowTitle(QStringLiteral("depurador"));
    debugger.show();
    GetAppContext().DebuggerWindow = &debugger;
    const auto release = qScopeGuard([] { GetAppContext().DebuggerWindow = nullptr; });
    editor->showMinimized();
    debugger.showMinimized();
    ASSERT_TRUE(WaitFor([&] { return editor->isMinimized() && debugger.isMinimized(); }));
    window->UpdateActionStates();
    window->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == window.get(); }));

    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    auto *road = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(road, nullptr);
    const QList<QAction *> entries = road->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), window->action(QStringLiteral("AcDebug"))->text());
    EXPECT_EQ(entries[1]->text(), window->action(QStringLiteral("AcLadder"))->text());
    shot(road, QStringLiteral("locked_project_menu_both_minimised"));
    QTest::keyClick(road, Qt::Key_Down);
    QTest::keyClick(road, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return editor->isVisible() && !editor->isMinimized(); }));
    EXPECT_TRUE(debugger.isMinimized());
}

// Ctrl+S in the ladder editor saves the project as the main window's Save does.
TEST_F(ProjectCommandsTest, EditorSaveWritesTheProject)
{
    startWindow();
    TFmEditor *editor = openEditorOnNewProject(QStringLiteral("salvo"));
    ASSERT_NE(editor, nullptr);
    const QString path = folder("Projetos") + QStringLiteral("salvo.PJW");
    chooseFile(path);
    presenter.answers = {MbAnswer::Yes};
    editor->activateWindow();
    editor->Editor()->FocusGrid();
    QTest::keyClick(focusedOr(editor->Editor()->ScrollBar()), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return bool(QFileInfo::exists(path)); }, 10000));
    for (const char *ext : {"LBF", "LDF", "ODF", "MMI", "RFB"})
        EXPECT_TRUE(QFileInfo::exists(folder("Projetos") + QStringLiteral("salvo.") + QLatin1String(ext))) << ext;
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("salvar"))) << presenter.texts[0].toStdString();
    EXPECT_FALSE(window->Program()->IsUnnamed());
    // The editor's title names the project the save placed.
    EXPECT_TRUE(WaitFor([&] { return editor->windowTitle().contains(QStringLiteral("salvo")); }))
        << editor->windowTitle().toStdString();
}

} // namespace

