// The export run on a project saved on disk: the checks, the work set, the target, the
// failures that end a run, and the open project that never changes.

#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/MmiExport.h"
#include "ombrel/OPBase.h"

#include <memory>
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPActions.h"
#include "ombrel/TGlobEnv.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace OperandTypeBit;
// Element codes for building the ladder in saveProject and for finding the end element in the
// exported one.
constexpr int Noc = 2, Eve = 29, Enp = 40;

// Registered during static initialization, which is before the tests start, as GoogleTest
// requires. GoogleTest owns the environment and deletes it, so nothing here may do so.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("terminal_tests"));

using Files = std::map<QString, QByteArray>;

// Every file of a folder whose name starts with `prefix`, by name.
Files filesOf(const QString &folder, const QString &prefix)
{
    Files out;
    for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files)) {
        if (!fi.fileName().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            out[fi.fileName()] = f.readAll();
    }
    return out;
}

// Gives each test a named project on disk and an exporter whose target question and progress go to
// members. The members are public because the case lambdas reach them through an ExportRun
// reference, which protected access does not allow from a derived test class.
class ExportRun : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        LoadMmiModelSpecs(*GetProjectEnv());
        // The path ends in a slash, so file names can be appended to it directly.
        projects = data.filePath(QStringLiteral("Projetos")) + QLatin1Char('/');
        // SetUp runs again for each failure case. A PRENSA_GII.PJW left by the case before would
        // otherwise count as an existing target and bring up the overwrite question.
        QDir(projects).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(projects));
        // The fixture object is the same through the whole failure loop, so recorded and queued
        // values are cleared by hand.
        presenter.answers.clear();
        asked.clear();
        steps.clear();
        cancelTarget = false;
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        // A new project has no name until SaveAs gives it one, and CheckProject refuses a project
        // without a name.
        ASSERT_EQ(program->New(QString()), 0);
        ASSERT_EQ(program->SaveAs(projects + QStringLiteral("PRENSA.PJW")), 0);
        program->Descriptor().ctrl.modelCode = 200;
        // The exporter works on this program through a plain pointer, so it has to be given the
        // new one each time SetUp replaces it.
        ex.SetProject(program.get());
        // Records the title and the proposed path before deciding, so a cancelled question is
        // recorded too. Returning -1 cancels; otherwise the path is set to PRENSA_GII.PJW and the
        // disk decides whether it exists.
        ex.SetTargetHook([this](const QString &title, QString &path, bool &exists) {
            asked << title << path;
            if (cancelTarget)
                return -1;
            path = projects + QStringLiteral("PRENSA_GII.PJW");
            exists = QFileInfo::exists(path);
            return 0;
        });
        ex.SetProgressSink([this](int p) { steps << p; });
    }
    void TearDown() override
    {
        // The program was built on the fixture's env, so it is destroyed before the base class
        // tears down. The presenter is a member, so the previous one is put back before this
        // object dies.
        program.reset();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

public:
    using AppFixture::data;
    using AppFixture::env;
    // The terminal (model `id`), screens 2 and 5 selected by the program, the ENP element
    // on line 20 unless `withEnd` is clear; saved.
    void saveProject(int id = 2, bool withEnd = true)
    {
        TMmiApi api(&program->Mmi());
        api.SetModel(id);
        api.SetEntryLine(TMmiApi::ListScreens, -1, QStringLiteral("PADRAO"), 0);
        for (int s : {2, 5}) {
            api.InitEntry(TMmiApi::ListScreens, s, 0);
            api.SetEntryLine(TMmiApi::ListScreens, s, QStringLiteral("TELA %1").arg(s), 0);
        }
        // One field showing operand 9 makes screen 5 a supervision screen, while screen 2 stays
        // plain text, so the saved project has both kinds.
        api.EntryField(TMmiApi::ListScreens, 5, 0).dataType = 2;
        api.EntryField(TMmiApi::ListScreens, 5, 0).operand = 9;
        api.Entry(TMmiApi::ListScreens, 5).fieldCount = 1;
        // Used entries with a blank first line: the walks free them in the work set's
        // block, never in the open project's.
        api.InitEntry(TMmiApi::ListScreens, 8, 0);
        api.InitEntry(TMmiApi::ListR, 8, 8);

        TLadderDocument ladder;
        std::unique_ptr<TCtrlAccess> hardware;
        ASSERT_EQ(LadderProjectQueries::LoadProjectLadder(program.get(), QStringLiteral("LBF"), ladder, hardware), 0);
        ASSERT_EQ(ladder.SetOperands1(Noc, 0, 0, false, {R, 1}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 0, 9, false, {T, 2}), 0);
        ASSERT_EQ(ladder.SetOperands1(Eve, 1, 9, false, {T, 5}), 0);
        // Without the ENP element the project still saves and passes CheckProject; it is Run that
        // ends with -1.
        if (withEnd) {
            ASSERT_EQ(ladder.PlaceInstruction(20, 0, Enp), 0);
        }
        // The ladder must be in its work file before the project is saved, or PRENSA.LBF would
        // lack the elements placed above.
        ASSERT_EQ(ladder.Save(program->GetWorkFilePath(QStringLiteral("LBF"))), 0);
        ASSERT_EQ(program->FlushWork(), 0);
        ASSERT_EQ(program->Save(), 0);
        // A panel project and a profile beside it travel with the copies.
        ASSERT_TRUE(platform::FilePaths::writeWhole(projects + QStringLiteral("PRENSA.OPJ"), "painel"));
        ASSERT_TRUE(platform::FilePaths::writeWhole(projects + QStringLiteral("PRENSA.PFL"), "perfil"));
    }
    QString work(const char *ext) const { return ex.WorkFilePath(QLatin1String(ext)); }
    Files projectFiles() const { return filesOf(projects, QStringLiteral("PRENSA.")); }
    Files workFiles() const { return filesOf(program->GetWorkDir(), QStringLiteral("KORVEL_WP.")); }
    // The export works on files named MMICV_WP in the same folder as the open project's KORVEL_WP
    // files; the two prefixes keep them apart in these checks.
    bool workSetLeft() const { return !filesOf(program->GetWorkDir(), QStringLiteral("MMICV_WP")).empty(); }

    // Answers Yes unless a case queues another answer.
    QueuePresenter presenter{MbAnswer::Yes};
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TAppProgram> program;
    QString projects;
    MmiExport ex;
    QStringList asked;
    QList<int> steps;
    bool cancelTarget = false;
};

} // namespace

TEST_F(ExportRun, ChecksRefuseWhatCannotBeConvertedInTheirOrder)
{
    struct Case {
        const char *what;
        std::function<void(TAppProgram &)> setup;
        const char *line;
    };
    // Each entry spoils one condition of a project that would pass. The log must hold exactly the
    // line given, so a refusal ends the checks without a second message.
    const Case cases[] = {
        {"no project", [](TAppProgram &p) { p.CloseProject(); }, "... Sem projeto carregado"},
        {"project without a name", [](TAppProgram &p) { p.New(QString()); }, "... Projeto necessita de nome para conversão"},
        {"no controller", [](TAppProgram &p) { p.Descriptor().ctrl.modelCode = 0; }, "... Sem controlador definido para o projeto"},
        {"no terminal", [](TAppProgram &p) { p.Mmi().modelId = 0; }, "... Programa sem IHM associada"},
        {"model id 1", [](TAppProgram &p) { p.Mmi().modelId = 1; }, "... IHM associada ao programa não suporta conversão"},
        {"model id 6", [](TAppProgram &p) { p.Mmi().modelId = 6; }, "... IHM associada ao programa não suporta conversão"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The exporter of the fixture still points to the program made in SetUp, so each case uses
        // an MmiExport of its own on the program created here.
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        ASSERT_EQ(program->New(QString()), 0);
        ASSERT_EQ(program->SaveAs(projects + QStringLiteral("P.PJW")), 0);
        program->Descriptor().ctrl.modelCode = 200;
        // Controller 200 and terminal 2 pass the checks, so a refusal comes from the change that
        // setup makes next.
        program->Mmi().modelId = 2;
        c.setup(*program);
        MmiExport check;
        check.SetProject(program.get());
        EXPECT_EQ(check.CheckProject(), -1);
        EXPECT_EQ(check.LogLines().join('|').toStdString(), c.line);
    }
    // Goes on with the program of the last case, which is still open and named; its controller and
    // terminal ids are set again for each round.
    for (int id : {2, 3, 4, 5}) {
        SCOPED_TRACE(id);
        program->Descriptor().ctrl.modelCode = 200;
        program->Mmi().modelId = id;
        MmiExport check;
        check.SetProject(program.get());
        EXPECT_EQ(check.CheckProject(), 0);
        // Of the four models that can be converted, 3 is the one with LEDs.
        EXPECT_EQ(check.LedTerminal(), id == 3);
        EXPECT_EQ(check.LogLines().join('|').toStdString(),
                  "... Verificação do programa concluída.|... Pressione 'Processa Programa' para iniciar a conversão.");
    }
}

TEST_F(ExportRun, ExportsTheSavedProjectToTheTargetAndLeavesTheOpenOneAsItWas)
{
    saveProject();
    const Files before = projectFiles();
    const Files workBefore = workFiles();
    const QByteArray block = program->Mmi().toBytes();
    // Makes sure the open block really holds the used entry with a blank text. If it were free
    // already, comparing the block after the run could not show that the walks left it alone.
    ASSERT_FALSE(TMmiApi(&program->Mmi()).IsEntryFree(TMmiApi::ListR, 8));
    const QByteArray descriptor = program->Descriptor().toBytes();
    ASSERT_EQ(ex.CheckProject(), 0);

    ASSERT_EQ(ex.Run(), 0) << ex.LogLines().join('\n').toStdString();
    // Two entries mean the target was asked for once, with the title and the path the exporter
    // proposed.
    EXPECT_EQ(asked, (QStringList{LoadText(40152), projects + QStringLiteral("PRENSA_GII.PJW")}));
    // The full sequence is compared, so a step that is added, dropped or moved in the run has to
    // be changed here as well.
    EXPECT_EQ(steps, (QList<int>{0, 5, 10, 15, 20, 30, 45, 60, 70, 85, 95, 100}));
    const QStringList &log = ex.LogLines();
    EXPECT_EQ(log.value(2), QStringLiteral("... Abrindo projeto corrente"));
    const QStringList tail{QString(),
                           QStringLiteral("... Conversão efetuada com sucesso. Foram gerados:"),
                           QString(),
                           QStringLiteral(" - 3 tags"),
                           QStringLiteral(" - 2 telas"),
                           QStringLiteral(" - 4 comandos"),
                           QString(),
                           QStringLiteral("... Consulte o relatório gerado no final do arquivo de documentação"),
                           QStringLiteral("    do projeto para informações complementares.")};
    // Just the last nine lines are compared; what the conversion reports before them is left open.
    EXPECT_EQ(log.mid(log.size() - tail.size()).join('\n').toStdString(), tail.join('\n').toStdString());

    // The open project, its work files, block and descriptor are untouched; no work set is left.
    EXPECT_TRUE(projectFiles() == before);
    EXPECT_TRUE(workFiles() == workBefore);
    EXPECT_EQ(program->Mmi().toBytes(), block);
    EXPECT_EQ(program->Descriptor().toBytes(), descriptor);
    EXPECT_FALSE(workSetLeft());

    // The target: the rewritten program of this project, its report and the script.
    const Files target = filesOf(projects, QStringLiteral("PRENSA_GII."));
    for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB", "OSF", "OPJ", "PFL"})
        EXPECT_TRUE(target.count(QStringLiteral("PRENSA_GII.") + QLatin1String(ext))) << ext;
    // The terminal block goes to the target byte for byte as it was saved; the conversion shows in
    // the ladder, the documentation and the script.
    EXPECT_EQ(target.at(QStringLiteral("PRENSA_GII.MMI")), before.at(QStringLiteral("PRENSA.MMI")));
    // Its program belongs to its descriptor.
    TAppProgram opened(*env, GetAppContext());
    // The descriptor is read first because it holds the password and the project id that the
    // ladder file is loaded with.
    ASSERT_EQ(opened.ReadDescriptor(projects + QStringLiteral("PRENSA_GII.PJW")), 0);
    const AppConfigStruct &d = opened.Descriptor();
    TLadderDocument ladder;
    // The password sits in a fixed array and may fill it without a closing zero, so strnlen stops
    // after 12 characters.
    ASSERT_EQ(ladder.LoadFromFile(projects + QStringLiteral("PRENSA_GII.LBF"),
                                  QByteArray(d.projectPassword.data(), qsizetype(strnlen(d.projectPassword.data(), 12))),
                                  d.projectId),
              0);
    EXPECT_EQ(TLdProgAcs::ElementCode(*ladder.CellAt(0, 9)), 4); // the EVE elements became coils
    EXPECT_EQ(TLdProgAcs::ElementCode(*ladder.CellAt(1, 9)), 4);
    EXPECT_EQ(TLdProgAcs::ElementCode(*ladder.CellAt(20 + 1 + 2 + 2 * 2, 0)), Enp);
    EXPECT_TRUE(target.at(QStringLiteral("PRENSA_GII.TXT")).endsWith("indexada.\r\n"));

    // The panel editor imports the script with the counts of the log.
    ombrel::FreeGlobEnv();
    auto workspace = std::make_unique<TOPBase>();
    TOPBase *panel = workspace.get();
    ASSERT_EQ(panel->ImportScript(projects + QStringLiteral("PRENSA_GII.OSF")), 0);
    int tags = 0;
    for (int g = 0; g < panel->Tags()->Count(); ++g)
        tags += panel->Tags()->GetList(g)->Count();
    // The three counts match the tail of the log: 3 tags, 2 screens and 4 commands.
    EXPECT_EQ(tags, 3);
    EXPECT_EQ(panel->Screens()->Count(), 2);
    EXPECT_EQ(panel->Commands()->Count(), 4);
    // The workspace is destroyed before the global environment it was using is freed.
    workspace.reset();
    ombrel::FreeGlobEnv();
}

TEST_F(ExportRun, FailuresEndTheRunAndDeleteTheWorkSet)
{
    struct Case {
        const char *what;
        std::function<void(ExportRun &)> setup;
        int status;
        QString line; // the last line of the log
    };
    const Case cases[] = {
        {"no ENP element", [](ExportRun &t) { t.saveProject(2, false); }, -1,
         QStringLiteral("... Sem programa ladder implementado. Processo de conversão cancelado.")},
        {"ladder of another project",
         [](ExportRun &t) {
             t.saveProject();
             // The saved program stamped for another project.
             TBaseLadderProg other;
             const QString lbf = t.projects + QStringLiteral("PRENSA.LBF");
             ASSERT_EQ(other.LoadFromFile(lbf), 0);
             // Raising the id by one makes the ladder differ from the PRENSA.PJW beside it, which
             // keeps the old id.
             other.Image().projectId += 1;
             ASSERT_EQ(other.Save(lbf), 0);
         },
         30201, LoadText(30201)},
        {"unreadable descriptions",
         [](ExportRun &t) {
             t.saveProject();
             // The file exists, so copying it works and the run fails later, on reading it. The
             // next case removes the file and fails at the copy with another status.
             ASSERT_TRUE(platform::FilePaths::writeWhole(t.projects + QStringLiteral("PRENSA.ODF"), "[Zzz]\r\nlixo\r\n"));
         },
         30066, LoadText(30066)},
        {"missing descriptions: the first copy fails",
         [](ExportRun &t) {
             t.saveProject();
             ASSERT_TRUE(QFile::remove(t.projects + QStringLiteral("PRENSA.ODF")));
         },
         30061, LoadText(30061)},
        {"cancelled target",
         [](ExportRun &t) {
             t.saveProject();
             // The log ends with the closing line of a successful conversion although the status
             // is -1, because the target is asked for after the conversion is done.
             t.cancelTarget = true;
         },
         -1, QStringLiteral("    do projeto para informações complementares.")},
        {"No to overwriting",
         [](ExportRun &t) {
             t.saveProject();
             // The hook finds this file and reports an existing target, so the run asks before
             // overwriting and takes the queued No.
             ASSERT_TRUE(platform::FilePaths::writeWhole(t.projects + QStringLiteral("PRENSA_GII.PJW"), "velho"));
             t.presenter.answers.push_back(MbAnswer::No);
         },
         -1, QStringLiteral("    do projeto para informações complementares.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes or removes project files, so it starts from a new folder and a new
        // program.
        SetUp();
        c.setup(*this);
        // Taken after setup, because the damage done there belongs to the state that the run must
        // leave alone.
        const Files before = projectFiles();
        const QByteArray block = program->Mmi().toBytes();
        // A work set left by an earlier run goes too.
        ASSERT_TRUE(platform::FilePaths::writeWhole(work("OSF"), "antigo"));
        // The checks pass in each case here; the faults come to light during Run.
        ASSERT_EQ(ex.CheckProject(), 0);
        EXPECT_EQ(ex.Run(), c.status);
        // The exporter is shared by the cases, so the last line alone is compared, not the whole
        // log.
        EXPECT_EQ(ex.LogLines().last().toStdString(), c.line.toStdString()) << ex.LogLines().join('\n').toStdString();
        EXPECT_FALSE(workSetLeft());
        EXPECT_TRUE(projectFiles() == before);
        EXPECT_EQ(program->Mmi().toBytes(), block);
        // A failed run reports no target, even where the hook had already supplied a path, as in
        // the overwrite case.
        EXPECT_TRUE(ex.TargetPath().isEmpty());
        // The overwrite case creates the PJW itself, so the LBF is the file that shows whether
        // anything was copied to the target.
        EXPECT_FALSE(QFileInfo::exists(projects + QStringLiteral("PRENSA_GII.LBF")));
        TearDown();
    }
}
