#include "TAppProgramTestSupport.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TDbRamFlash.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"

#include "korvel/project/ProjectFileSet.h"
#include "support/FileFailureCause.h"
#include "support/Texts.h"
#include "tests/FullDisk.h"
#include "tests/ImmutableMark.h"

#include <QDirIterator>
#include <QMap>

#include <csignal>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// All files of a folder by name.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        it.next();
        files.insert(it.fileName(), readBytes(it.filePath()));
    }
    return files;
}

// The descriptor file with its date of last change blanked.
QByteArray withoutChangeDate(QByteArray pjw)
{
    if (pjw.size() >= 272 + 40)
        pjw.replace(272 + 32, 8, QByteArray(8, '\0'));
    return pjw;
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

class ProjectTest : public ProjectFixture
{
protected:
    // Edits every part of the open project through its own class.
    void editProject(int model, int32_t processor, bool terminal)
    {
        AppConfigStruct &d = program->Descriptor();
        d.setNameText(QStringLiteral("PRENSA01"));
        d.setDescriptionText(QStringLiteral("Prensa hidráulica"));
        d.nodeAddress = 3;
        d.nvCountM = 100;
        d.ctrl.modelCode = model;
        d.ctrl.modelNumber = model;
        d.ctrl.rackCount = 1;
        d.ctrl.racks[0].code = model;
        d.ctrl.racks[0].slotCount = 4;
        d.ctrl.racks[0].moduleCount = 1;
        d.ctrl.racks[0].modules[0].code = processor;
        d.ctrl.racks[0].modules[0].kind = 5001;
        d.projectPassword = {char(0x91), char(0x92), 0};
        d.setupData[10] = 'x';
        if (terminal) {
            MmiConfigStruct &m = program->Mmi();
            m.modelId = 3;
            m.displayLines = 2;
            m.displayColumns = 16;
            m.entries[5].lines[0] = {'A', 'L', 'A', 'R', 'M', 'E'};
        }

        TBaseLadderProg prog(env->FileHeaderTexts);
        ASSERT_EQ(prog.LoadFromFile(work(QStringLiteral("LBF"))), 0);
        prog.CellAt(0, 0)->word[0] = 2;
        prog.CellAt(0, 0)->word[2] = OperandTypeBit::R;
        prog.CellAt(0, 0)->word[3] = 7;
        prog.CellAt(0, 9)->word[0] = 3;
        ASSERT_EQ(prog.Save(work(QStringLiteral("LBF"))), 0);

        TOperandDescription odf;
        ASSERT_EQ(odf.Load(work(QStringLiteral("ODF"))), 0);
        ASSERT_EQ(odf.SetDescription(OperandTypeBit::M, 5, QStringLiteral("Pressão"), QStringLiteral("PRESSAO")), 0);
        ASSERT_EQ(odf.Save(work(QStringLiteral("ODF"))), 0);

        TDbRamFlash rfb;
        ASSERT_EQ(rfb.Load(work(QStringLiteral("RFB"))), 0);
        ASSERT_EQ(rfb.SetValue(TDbRamFlash::RamM, 5, false, 12), 0);
        ASSERT_EQ(rfb.Save(work(QStringLiteral("RFB"))), 0);

        ASSERT_TRUE(writeBytes(work(QStringLiteral("BLC")), "compiled"));
        ASSERT_TRUE(QFile::copy(work(QStringLiteral("LBF")), work(QStringLiteral("LBG"))));
        ASSERT_TRUE(writeBytes(work(QStringLiteral("SSP")), "pid"));
    }

    // Writes the generation `g` into every required part of the work set; false when a
    // part could not be written. Used in a child process: no test assertions.
    bool markWorkSet(int g)
    {
        program->Descriptor().setDescriptionText(QStringLiteral("G%1").arg(g));
        program->Mmi().displayColumns = g;
        TBaseLadderProg prog(env->FileHeaderTexts);
        if (prog.LoadFromFile(work(QStringLiteral("LBF"))) != 0)
            return false;
        prog.CellAt(0, 0)->word[3] = uint16_t(g);
        if (prog.Save(work(QStringLiteral("LBF"))) != 0)
            return false;
        // Text parts as large as real ones, so that a kill falls inside their writes too.
        const QByteArray text = "G" + QByteArray::number(g) + "\n" + QByteArray(40000, 'x');
        for (const char *ext : {"LDF", "ODF", "RFB"})
            if (!writeBytes(work(QLatin1String(ext)), text))
                return false;
        return true;
    }

    // Runs `write` for generation after generation in a child process and kills it at
    // varying moments of the write of the project set `path`: while its parts are
    // written, while the set's record is written and between the renames. After each
    // kill the project opens with one generation in every part, and nothing of the cut
    // write is left beside it.
    void killWhileWritingTheSet(const QString &path, int runs, const std::function<bool(int)> &write)
    {
        std::mt19937 rng(14);
        for (int run = 1; run <= runs; ++run) {
            SCOPED_TRACE(run);
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(fds[0]);
                for (int g = run * 1000; g < run * 1000 + 500; ++g) {
                    if (!write(g))
                        ::_exit(2);
                    const char done = 1;
                    if (::write(fds[1], &done, 1) != 1)
                        ::_exit(3);
                }
                ::_exit(0);
            }
            ::close(fds[1]);
            // Once the child finished a write, wait until its next one reaches a step of
            // the set (the temporary of one part, or the record), in turn, then kill it
            // after a varying amount of work.
            char done = 0;
            ASSERT_EQ(::read(fds[0], &done, 1), 1);
            static const char *const steps[] = {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB"};
            const int step = run % 7;
            const QString base = path.left(path.size() - 4);
            const QByteArray awaited = QFile::encodeName(
                step < 6 ? base + QLatin1Char('.') + QLatin1String(steps[step]) + QLatin1String(ProjectFileSet::TempSuffix)
                         : base + QLatin1String(ProjectFileSet::RecordSuffix));
            struct stat st {};
            for (int poll = 0; poll < 10000000 && ::stat(awaited.constData(), &st) != 0; ++poll) {
            }
            volatile uint64_t spin = 0;
            const uint64_t work = rng() % 400000u;
            for (uint64_t i = 0; i < work; ++i)
                spin = spin + i;
            ::kill(child, SIGKILL);
            int wstatus = 0;
            ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
            ::close(fds[0]);
            ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child ended by itself: " << wstatus;
            ASSERT_EQ(program->OpenProject(path, true), 0);
            const std::vector<int> g = workSetGenerations();
            EXPECT_EQ(std::count(g.begin(), g.end(), g.front()), 6)
                << g[0] << " " << g[1] << " " << g[2] << " " << g[3] << " " << g[4] << " " << g[5];
            const QStringList left = QDir(QFileInfo(path).path()).entryList({QStringLiteral("*.KV*")}, QDir::Files);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
    }

    // The generation of every required part of the open project's work set, in the
    // order PJW, MMI, LBF, LDF, ODF, RFB.
    std::vector<int> workSetGenerations()
    {
        std::vector<int> out;
        out.push_back(program->Descriptor().descriptionText().mid(1).toInt());
        out.push_back(program->Mmi().displayColumns);
        TBaseLadderProg prog(env->FileHeaderTexts);
        out.push_back(prog.LoadFromFile(work(QStringLiteral("LBF"))) == 0 ? prog.CellAt(0, 0)->word[3] : -1);
        for (const char *ext : {"LDF", "ODF", "RFB"}) {
            const QByteArray text = readBytes(work(QLatin1String(ext)));
            out.push_back(text.startsWith('G') ? text.mid(1, text.indexOf('\n') - 1).toInt() : -1);
        }
        return out;
    }

    // A new project with every part edited, saved as <projects><name>.PJW.
    QString makeProject(const QString &name, int model = 200, int32_t processor = 102209000)
    {
        EXPECT_EQ(program->New(QString()), 0);
        editProject(model, processor, ControllerModels::IsFirstGenerationModel(model));
        const QString path = projects + name + QStringLiteral(".PJW");
        program->SetProjectPath(path);
        EXPECT_EQ(program->Save(), 0);
        return path;
    }
};

struct Generation {
    const char *label;
    int model;
    int32_t processor;
};

class RoundTrip : public ProjectTest, public ::testing::WithParamInterface<Generation>
{
};

} // namespace

// A project created, saved, closed, reopened and saved again keeps every file byte for
// byte, but the date of last change of its descriptor.
TEST_P(RoundTrip, EveryFileSurvives)
{
    const Generation g = GetParam();
    const QString path = makeProject(QStringLiteral("PROJ"), g.model, g.processor);
    const QByteArray descriptor = program->Descriptor().toBytes();
    const QByteArray terminal = program->Mmi().toBytes();
    const QMap<QString, QByteArray> saved = snapshot(projects);
    for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB", "TXT", "PFC", "BLC", "LBG", "SSP"})
        EXPECT_TRUE(saved.contains(QStringLiteral("PROJ.") + QLatin1String(ext))) << ext;

    ASSERT_EQ(program->CloseProject(), 0);
    EXPECT_TRUE(snapshot(program->GetWorkDir()).isEmpty());
    EXPECT_FALSE(program->IsProjectOpen());

    shown.clear();
    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(program->IsProjectOpen());
    EXPECT_EQ(program->Descriptor().toBytes(), descriptor);
    if (ControllerModels::IsFirstGenerationModel(g.model)) {
        EXPECT_EQ(program->Mmi().toBytes(), terminal);
    }
    EXPECT_EQ(env->ProjectLocked, 1);
    for (const char *ext : {"LBF", "LDF", "ODF", "RFB", "BLC", "LBG", "SSP"})
        EXPECT_EQ(readBytes(work(QLatin1String(ext))), saved.value(QStringLiteral("PROJ.") + QLatin1String(ext))) << ext;

    ASSERT_EQ(program->Save(), 0);
    const QMap<QString, QByteArray> again = snapshot(projects);
    EXPECT_EQ(again.keys(), saved.keys());
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        if (it.key().endsWith(QLatin1String(".PJW"))) {
            EXPECT_EQ(withoutChangeDate(again.value(it.key())), withoutChangeDate(it.value()));
        } else {
            EXPECT_EQ(again.value(it.key()), it.value()) << qPrintable(it.key());
        }
    }
}

// A project that names its own station (a converted one, its legacy station) takes the
// link there; the next new project gives the link back the station it had before.
TEST_F(ProjectTest, ANewProjectGivesBackTheStationTheLastProjectTook)
{
    int station = 3;
    program->SetStationSelector([&](int s) { station = s; });
    program->SetStationQuery([&] { return station; });
    const QString path = makeProject(QStringLiteral("LEGADO"));
    program->Descriptor().nodeAddress = 7;
    ASSERT_EQ(program->Save(), 0);
    ASSERT_EQ(program->CloseProject(), 0);
    EXPECT_EQ(station, 3);

    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_EQ(station, 7);
    ASSERT_EQ(program->New(QString()), 0);
    EXPECT_EQ(station, 3);
    EXPECT_EQ(program->GetNodeAddress(), 3); // the new project is used there

    // A station chosen while the project was open stays.
    ASSERT_EQ(program->OpenProject(path, true), 0);
    ASSERT_EQ(station, 7);
    program->SetNodeAddress(12);
    ASSERT_EQ(program->New(QString()), 0);
    EXPECT_EQ(station, 12);

    // A link that had no station before the project took it to its own keeps that one:
    // the new project stays linked where the link is.
    ASSERT_EQ(program->CloseProject(), 0);
    station = -1;
    ASSERT_EQ(program->OpenProject(path, true), 0);
    ASSERT_EQ(station, 7);
    ASSERT_EQ(program->New(QString()), 0);
    EXPECT_EQ(station, 7);
    EXPECT_EQ(program->GetNodeAddress(), 7);
}

// A project opens again at the station it was used with: the link's when it was made or
// opened without one of its own, or the one typed in. Only a project that never had one
// opens at the global station.
TEST_F(ProjectTest, AProjectReopensAtTheStationItWasUsedWith)
{
    int station = -1;
    program->SetStationSelector([&](int s) { station = s; });
    program->SetStationQuery([&] { return station; });
    const auto made = [&](int linkStation, const QString &name) {
        station = linkStation;
        EXPECT_EQ(program->New(QString()), 0);
        const QString path = projects + name + QStringLiteral(".PJW");
        program->SetProjectPath(path);
        return path;
    };
    // A new start: the settings choose no station; the project's is selected.
    const auto reopened = [&](const QString &path) {
        EXPECT_EQ(program->CloseProject(), 0);
        station = -1;
        EXPECT_EQ(program->OpenProject(path, true), 0);
        return station;
    };

    const QString atLink = made(1, QStringLiteral("NOLINK"));
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(reopened(atLink), 1);

    const QString typed = made(-1, QStringLiteral("DIGITADO"));
    program->SetNodeAddress(5);
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(reopened(typed), 5);

    const QString none = made(-1, QStringLiteral("SEMESTACAO"));
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(reopened(none), 255);

    // Opened where the link talks to station 4, the project that named none is used there.
    ASSERT_EQ(program->CloseProject(), 0);
    station = 4;
    ASSERT_EQ(program->OpenProject(none, true), 0);
    EXPECT_EQ(station, 4);
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(reopened(none), 4);
}

INSTANTIATE_TEST_SUITE_P(Generations, RoundTrip,
                         ::testing::Values(Generation{"first", 200, 102209000}, Generation{"second", 900, 0},
                                           Generation{"secondFct", 700, 107300000}, Generation{"third", 902, 0},
                                           Generation{"third720", 720, 107200000}),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(ProjectTest, NewEmptyProject)
{
    partMasks();
    ASSERT_EQ(program->New(QString()), 0);
    EXPECT_TRUE(program->IsProjectOpen());
    EXPECT_TRUE(program->IsUnnamed());
    for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB"})
        EXPECT_TRUE(QFileInfo::exists(work(QLatin1String(ext)))) << ext;
    EXPECT_EQ(readBytes(work(QStringLiteral("TXT"))), QByteArray("Documentacao base\r\n"));

    const AppConfigStruct &d = program->Descriptor();
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(d.revision, 0);
    EXPECT_EQ(d.createdWith, 2903);
    EXPECT_EQ(d.savedWith, 2903);
    EXPECT_EQ(d.responsibleText(), QStringLiteral("Joana"));
    EXPECT_EQ(d.companyText(), QStringLiteral("Fábrica"));
    EXPECT_NEAR(d.created, AppConfigStruct::now(), 0.01);
    EXPECT_EQ(d.projectId, 42);
    EXPECT_EQ(env->ProgramSeed, 42);
    const std::vector<qint64> masks = partMasks();
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back(), 0x1F);

    // Without the documentation template: 30081, and the project is open all the same.
    QFile::remove(programFile(QStringLiteral("DOCBASE0416.TXT")));
    EXPECT_EQ(program->New(QString()), 30081);
    EXPECT_TRUE(program->IsProjectOpen());
    EXPECT_EQ(program->Descriptor().projectId, 43);
}

TEST_F(ProjectTest, NewFromTemplate)
{
    const QString tdir = dataFile(QStringLiteral("modelos")) + QLatin1Char('/');
    QDir().mkpath(tdir);
    ASSERT_EQ(program->New(QString()), 0);
    editProject(200, 102209000, true);
    ASSERT_EQ(program->SaveProject(tdir, QStringLiteral("MODELO"), true), 0);
    ASSERT_TRUE(writeBytes(tdir + QStringLiteral("MODELO.TXT"), "texto do modelo"));
    const QByteArray templateLadder = readBytes(tdir + QStringLiteral("MODELO.LBF"));
    {
        // A template carries no binding to a project.
        TBaseLadderProg prog;
        ASSERT_EQ(prog.LoadFromFile(tdir + QStringLiteral("MODELO.LBF")), 0);
        EXPECT_EQ(prog.ProjectId(), 0);
        EXPECT_TRUE(prog.Password().isEmpty());
    }
    program->CloseProject();

    ASSERT_EQ(program->New(tdir + QStringLiteral("MODELO.PJW")), 0);
    EXPECT_EQ(readBytes(work(QStringLiteral("LBF"))), templateLadder);
    EXPECT_EQ(readBytes(work(QStringLiteral("TXT"))), QByteArray("texto do modelo"));
    // Neither the template's descriptor nor its terminal block are taken.
    EXPECT_TRUE(program->Descriptor().nameText().isEmpty());
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 0);
    EXPECT_EQ(program->Mmi().modelId, 0);
    EXPECT_EQ(program->Descriptor().version, 1);

    // A template without its value base gives an empty project.
    QFile::remove(tdir + QStringLiteral("MODELO.RFB"));
    ASSERT_EQ(program->New(tdir + QStringLiteral("MODELO.PJW")), 0);
    EXPECT_NE(readBytes(work(QStringLiteral("LBF"))), templateLadder);
    EXPECT_EQ(readBytes(work(QStringLiteral("TXT"))), QByteArray("Documentacao base\r\n"));
    // Neither does one without its preferences.
    ASSERT_TRUE(writeBytes(tdir + QStringLiteral("MODELO.RFB"), readBytes(work(QStringLiteral("RFB")))));
    QFile::remove(tdir + QStringLiteral("MODELO.PFC"));
    ASSERT_EQ(program->New(tdir + QStringLiteral("MODELO.PJW")), 0);
    EXPECT_NE(readBytes(work(QStringLiteral("LBF"))), templateLadder);
}

TEST_F(ProjectTest, SaveStampsTheLadderProgramOnce)
{
    makeProject(QStringLiteral("A"));
    TBaseLadderProg prog;
    ASSERT_EQ(prog.LoadFromFile(projects + QStringLiteral("A.LBF")), 0);
    EXPECT_EQ(prog.ProjectId(), program->Descriptor().projectId);
    EXPECT_EQ(prog.Image().password, program->Descriptor().projectPassword);

    // Already stamped: the second save leaves the work program alone.
    const ino_t before = inodeOf(work(QStringLiteral("LBF")));
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(inodeOf(work(QStringLiteral("LBF"))), before);

    // The work folder keeps no documentation text and no panel project.
    ASSERT_TRUE(writeBytes(work(QStringLiteral("OPJ")), "painel"));
    ASSERT_EQ(program->Save(), 0);
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("TXT"))));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("OPJ"))));
    EXPECT_EQ(readBytes(projects + QStringLiteral("A.OPJ")), QByteArray("painel"));
}

TEST_F(ProjectTest, SaveAnnouncesTheSavedParts)
{
    makeProject(QStringLiteral("A"));
    partMasks();
    ASSERT_EQ(program->SaveProject(program->GetProjectDir(), QStringLiteral("A"), false), 0);
    const std::vector<qint64> masks = partMasks();
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back(), 0x80000000LL | 0x8 | 0x4 | 0x2 | 0x1 | 0x10 | 0x40 | 0x20 | 0x100);
    EXPECT_EQ(program->SaveProject(QString(), QStringLiteral("A"), false), 30057);
    EXPECT_EQ(program->SaveProject(projects, QString(), false), 30057);
}

// A save that cannot complete the required parts replaces none of them.
TEST_F(ProjectTest, FailedSaveKeepsTheProjectFiles)
{
    const QString path = makeProject(QStringLiteral("A"));
    const QMap<QString, QByteArray> before = snapshot(projects);
    program->Descriptor().setNameText(QStringLiteral("MUDOU"));
    QFile::remove(work(QStringLiteral("RFB")));
    EXPECT_EQ(program->Save(), 30076);
    EXPECT_EQ(snapshot(projects), before);

    ASSERT_TRUE(writeBytes(work(QStringLiteral("RFB")), "x"));
    QFile::remove(work(QStringLiteral("LBF")));
    EXPECT_EQ(program->Save(), 30059);
    EXPECT_EQ(snapshot(projects), before);
    Q_UNUSED(path);
}

// Project files kept through a symbolic link or a chain of two are replaced where the
// links end: the links stay links, the files they point to take the new parts, also when
// a save cut short is completed by the recovery, and nothing staged is left anywhere.
TEST_F(ProjectTest, SaveUpdatesFilesKeptThroughLinksInPlace)
{
    makeProject(QStringLiteral("A"));
    const QString elsewhere = dataFile(QStringLiteral("elsewhere")) + QLatin1Char('/');
    const QString deeper = dataFile(QStringLiteral("deeper")) + QLatin1Char('/');
    QDir().mkpath(elsewhere);
    QDir().mkpath(deeper);
    // A.LBF -> ../elsewhere/A.LBF (relative); A.PJW -> elsewhere/LINK.PJW -> deeper/REAL.PJW.
    ASSERT_TRUE(QFile::rename(projects + QStringLiteral("A.LBF"), elsewhere + QStringLiteral("A.LBF")));
    ASSERT_EQ(::symlink("../elsewhere/A.LBF", QFile::encodeName(projects + QStringLiteral("A.LBF")).constData()), 0);
    ASSERT_TRUE(QFile::rename(projects + QStringLiteral("A.PJW"), deeper + QStringLiteral("REAL.PJW")));
    ASSERT_TRUE(QFile::link(deeper + QStringLiteral("REAL.PJW"), elsewhere + QStringLiteral("LINK.PJW")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("LINK.PJW"), projects + QStringLiteral("A.PJW")));

    const auto expectLinkedSet = [&](int generation) {
        EXPECT_TRUE(QFileInfo(projects + QStringLiteral("A.LBF")).isSymLink());
        EXPECT_TRUE(QFileInfo(projects + QStringLiteral("A.PJW")).isSymLink());
        EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("LINK.PJW")).isSymLink());
        TBaseLadderProg prog(env->FileHeaderTexts);
        ASSERT_EQ(prog.LoadFromFile(elsewhere + QStringLiteral("A.LBF")), 0);
        EXPECT_EQ(prog.CellAt(0, 0)->word[3], generation);
        EXPECT_EQ(readBytes(deeper + QStringLiteral("REAL.PJW")), readBytes(work(QStringLiteral("PJW"))));
        for (const QString &folder : {projects, elsewhere, deeper})
            EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.KV*")}, QDir::AllEntries | QDir::Hidden).isEmpty())
                << qPrintable(folder);
    };
    ASSERT_TRUE(markWorkSet(7));
    ASSERT_EQ(program->Save(), 0);
    expectLinkedSet(7);

    // A save stopped after its record, before any rename, is completed through the links.
    ASSERT_TRUE(markWorkSet(8));
    ASSERT_EQ(program->FlushWork(), 0);
    {
        ProjectFileSet set(projects + QStringLiteral("A"));
        for (const char *ext : {"PJW", "LBF"})
            ASSERT_TRUE(set.stage(work(QLatin1String(ext)), projects + QStringLiteral("A.") + QLatin1String(ext)));
        set.BeforeRename = [](int) { return false; };
        ASSERT_EQ(set.commit(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(deeper + QStringLiteral("REAL.PJW.KVNEW")));
    ASSERT_EQ(ProjectFileSet::Recover(projects + QStringLiteral("A")), 0);
    expectLinkedSet(8);

    // One never recorded is removed beside the linked file as beside the set.
    ASSERT_TRUE(writeBytes(elsewhere + QStringLiteral("A.LBF.KVNEW"), "cut"));
    ASSERT_EQ(ProjectFileSet::Recover(projects + QStringLiteral("A")), 0);
    expectLinkedSet(8);
}

// A save by root of a user's project gives every replaced file back to its owner and
// group, so that the user may open and save it again.
TEST_F(ProjectTest, SaveKeepsTheOwnerAndGroupOfTheReplacedFiles)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs root";
    makeProject(QStringLiteral("A"));
    constexpr uid_t user = 65534;
    constexpr gid_t group = 4321;
    const QStringList files = QDir(projects).entryList(QDir::Files);
    ASSERT_GE(files.size(), 7);
    for (const QString &name : files)
        ASSERT_EQ(::chown(QFile::encodeName(projects + name).constData(), user, group), 0) << qPrintable(name);
    ASSERT_TRUE(markWorkSet(3));
    ASSERT_EQ(program->Save(), 0);
    for (const QString &name : files) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(projects + name).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, user) << qPrintable(name);
        EXPECT_EQ(st.st_gid, group) << qPrintable(name);
    }
}

// Saves killed at varying moments: the project then opens with the old set or the new
// one, never a mix, and nothing of the cut save is left beside it.
TEST_F(ProjectTest, KilledSaveLeavesTheOldOrTheNewSet)
{
    const QString path = makeProject(QStringLiteral("K"));
    ASSERT_TRUE(markWorkSet(0));
    ASSERT_EQ(program->Save(), 0);
    killWhileWritingTheSet(path, 14, [this](int g) { return markWorkSet(g) && program->Save() == 0; });
}

// The same for the recovery of a work set left behind: the project holds the set it had
// or the recovered one, never a mix.
TEST_F(ProjectTest, KilledRecoveryLeavesTheOldOrTheRecoveredSet)
{
    const QString path = makeProject(QStringLiteral("R"));
    killWhileWritingTheSet(path, 14, [this, path](int g) {
        return markWorkSet(g) && program->FlushWork() == 0 && program->RecoverWorkProject(path) == 0;
    });
}

// A project that cannot take its work back keeps every file as it was and names the file
// and the cause; the work set stays as it was.
TEST_F(ProjectTest, ARecoveryThatCannotBeCarriedOutChangesNothing)
{
    struct Case {
        const char *name;
        std::function<QString(const QString &)> spoil; // spoils the project folder; where it is now
        int status;
        const char *file;
    };
    const Case cases[] = {
        {"a part that cannot be replaced",
         [](const QString &folder) {
             QFile::setPermissions(folder + QStringLiteral("A.LDF"), QFileDevice::ReadOwner | QFileDevice::ReadUser);
             return folder;
         },
         30060, "A.LDF"},
        {"the project folder moved",
         [](const QString &folder) {
             const QString moved = QDir::cleanPath(folder) + QStringLiteral("-movido/");
             return QDir().rename(folder, moved) ? moved : QString();
         },
         30079, "A.PJW"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeProject(QStringLiteral("A"));
        ASSERT_TRUE(markWorkSet(5) && program->FlushWork() == 0);
        const QMap<QString, QByteArray> work = snapshot(program->GetWorkDir());
        const QString folder = c.spoil(projects);
        ASSERT_FALSE(folder.isEmpty());
        const QMap<QString, QByteArray> before = snapshot(folder);

        EXPECT_EQ(program->RecoverWorkProject(path), c.status);
        EXPECT_EQ(program->ProblemFile(), projects + QLatin1String(c.file));
        EXPECT_FALSE(program->ProblemCause().isEmpty());
        EXPECT_EQ(snapshot(folder), before);
        EXPECT_EQ(snapshot(program->GetWorkDir()), work);
        EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.KV*")}, QDir::Files).isEmpty());

        program->CloseProject();
        QDir().rename(folder, projects);
        QDir(projects).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(projects));
    }
}

// A part marked immutable or append-only cannot be replaced by anyone, root included (a
// rename onto it fails even where its mode lets it be written): the recovery refuses it
// before any file of the project changes, and names the file with its own cause, not its
// folder's.
TEST_F(ProjectTest, ARecoveryStoppedByAnImmutablePartChangesNothingAndNamesIt)
{
    for (const int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
        SCOPED_TRACE(flag);
        const QString path = makeProject(QStringLiteral("A"));
        ASSERT_TRUE(markWorkSet(6) && program->FlushWork() == 0);
        const QString ldf = projects + QStringLiteral("A.LDF");
        {
            ImmutableMark mark;
            if (!mark.add(ldf, flag))
                GTEST_SKIP() << "the system does not let this user mark a file immutable";
            const QMap<QString, QByteArray> before = snapshot(projects);

            EXPECT_EQ(program->RecoverWorkProject(path), TAppProgram::ErrSaveLdf);
            EXPECT_EQ(program->ProblemFile(), ldf);
            EXPECT_TRUE(program->ReplacedFiles().isEmpty());
            constexpr int TxProtectedFile = 64003, TxNoWriteRightInFolder = 26344;
            EXPECT_TRUE(program->ProblemCause().endsWith(LoadText(TxProtectedFile))) << program->ProblemCause().toStdString();
            EXPECT_FALSE(program->ProblemCause().contains(LoadText(TxNoWriteRightInFolder)))
                << program->ProblemCause().toStdString();
            EXPECT_TRUE(snapshot(projects) == before);
            EXPECT_TRUE(QDir(projects).entryList({QStringLiteral("*.KV*")}, QDir::Files).isEmpty());
        }
        program->CloseProject();
        QDir(projects).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(projects));
    }
}

// A save on a full disk fails and leaves the project's files as they were.
TEST_F(ProjectTest, SaveOnAFullDiskKeepsTheProject)
{
    makeProject(QStringLiteral("F"));
    const QMap<QString, QByteArray> before = snapshot(projects);
    program->Descriptor().setNameText(QStringLiteral("MUDOU"));
    int status = 0;
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        status = program->Save();
    }
    EXPECT_NE(status, 0);
    EXPECT_EQ(snapshot(projects), before);
    // The failure names the file it could not write and the cause.
    EXPECT_FALSE(program->ProblemFile().isEmpty()) << status;
    EXPECT_EQ(program->ProblemCause(), FileFailureCause(EFBIG)) << status << " " << program->ProblemFile().toStdString();
}

// The project's own files on a full disk: the preferences a quit writes, and a part the
// save stages beside the project, are named with the cause.
TEST_F(ProjectTest, AFullDiskIsToldForThePreferencesAndTheStagedParts)
{
    makeProject(QStringLiteral("G"));
    const QString pfc = program->GetProjectFilePath(QStringLiteral("PFC"));
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        EXPECT_NE(program->WritePreferences(pfc), 0);
    }
    EXPECT_EQ(program->ProblemFile(), pfc);
    EXPECT_EQ(program->ProblemCause(), FileFailureCause(EFBIG));

    const QString base = projects + QStringLiteral("G");
    ASSERT_TRUE(writeBytes(dataFile(QStringLiteral("big")), QByteArray(5000, 'b')));
    ProjectFileSet set(base);
    {
        FullDiskGuard full;
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(set.stage(dataFile(QStringLiteral("big")), base + QStringLiteral(".PJW")));
    }
    EXPECT_EQ(set.SystemError(), EFBIG);
}

// The states a cut save leaves: temporaries without a record are removed and the old
// files stay; a record is completed, whatever part of its renames was done.
TEST_F(ProjectTest, CutSaveIsRolledBackOrCompleted)
{
    const QString base = projects + QStringLiteral("S");
    const QStringList exts{QStringLiteral("PJW"), QStringLiteral("MMI"), QStringLiteral("LBF")};
    auto file = [&](const QString &ext) { return base + QLatin1Char('.') + ext; };
    auto temp = [&](const QString &ext) { return file(ext) + QLatin1String(ProjectFileSet::TempSuffix); };
    auto reset = [&] {
        for (const QString &ext : exts) {
            ASSERT_TRUE(writeBytes(file(ext), "old " + ext.toLatin1()));
            ASSERT_TRUE(writeBytes(dataFile(ext), "new " + ext.toLatin1()));
        }
    };

    // Temporaries without a record: the save never reached its record.
    reset();
    for (const QString &ext : exts)
        ASSERT_TRUE(writeBytes(temp(ext), "new " + ext.toLatin1()));
    ASSERT_EQ(ProjectFileSet::Recover(base), 0);
    for (const QString &ext : exts) {
        EXPECT_EQ(readBytes(file(ext)), "old " + ext.toLatin1());
        EXPECT_FALSE(QFileInfo::exists(temp(ext)));
    }

    // A record with the first part already renamed.
    reset();
    {
        ProjectFileSet set(base);
        for (const QString &ext : exts)
            ASSERT_TRUE(set.stage(dataFile(ext), file(ext)));
        ASSERT_EQ(set.commit(), -1);
    }
    for (const QString &ext : exts)
        EXPECT_EQ(readBytes(file(ext)), "new " + ext.toLatin1());
    reset();
    for (const QString &ext : exts)
        ASSERT_TRUE(writeBytes(temp(ext), "new " + ext.toLatin1()));
    ASSERT_TRUE(writeBytes(base + QLatin1String(ProjectFileSet::RecordSuffix), "KVSET 1\nS.PJW\nS.MMI\nS.LBF\n"));
    ASSERT_EQ(::rename(QFile::encodeName(temp(exts[0])).constData(), QFile::encodeName(file(exts[0])).constData()), 0);
    ASSERT_EQ(ProjectFileSet::Recover(base), 0);
    for (const QString &ext : exts) {
        EXPECT_EQ(readBytes(file(ext)), "new " + ext.toLatin1());
        EXPECT_FALSE(QFileInfo::exists(temp(ext)));
    }
    EXPECT_FALSE(QFileInfo::exists(base + QLatin1String(ProjectFileSet::RecordSuffix)));

    // A record cannot lead a rename out of the project's folder.
    ASSERT_TRUE(writeBytes(base + QLatin1String(ProjectFileSet::RecordSuffix), "KVSET 1\n../S.PJW\n"));
    EXPECT_EQ(ProjectFileSet::Recover(base), -1);
}

TEST_F(ProjectTest, OpenFailuresCloseTheProject)
{
    const QString path = makeProject(QStringLiteral("A"));
    program->CloseProject();

    struct Case {
        const char *ext;
        bool readOnly;   // else removed
        int status;
    };
    const Case cases[] = {
        {"LBF", false, 30079}, {"LBF", true, 30077}, {"PJW", false, 30079},
        {"ODF", false, 30079}, {"RFB", true, 30077},
    };
    for (const Case &c : cases) {
        const QString file = projects + QStringLiteral("A.") + QLatin1String(c.ext);
        const QByteArray keep = readBytes(file);
        if (c.readOnly)
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser);
        else
            QFile::remove(file);
        EXPECT_EQ(program->OpenProject(path, true), c.status) << c.ext;
        EXPECT_FALSE(program->IsProjectOpen());
        EXPECT_TRUE(program->IsUnnamed());
        EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("PJW"))));
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(writeBytes(file, keep));
    }

    // A descriptor of a newer version.
    const QByteArray keep = readBytes(path);
    QByteArray newer = keep;
    newer.replace(0, 272, TFileMannager::BuildHeader(env->FileHeaderTexts, QStringLiteral("Arquivo Descritor de Projeto"), 129));
    ASSERT_TRUE(writeBytes(path, newer));
    EXPECT_EQ(program->OpenProject(path, true), 30109);
    EXPECT_FALSE(program->IsProjectOpen());
    ASSERT_TRUE(writeBytes(path, keep));
    EXPECT_EQ(program->OpenProject(path, true), 0);
}

TEST_F(ProjectTest, OpenCopiesTheBuildSnapshotsOnlyWithTheCompiledProgram)
{
    const QString path = makeProject(QStringLiteral("A"));
    program->CloseProject();
    ASSERT_TRUE(writeBytes(projects + QStringLiteral("A.LDG"), "ldg"));

    // The snapshot is read-only: copied all the same.
    QFile::setPermissions(projects + QStringLiteral("A.LBG"), QFileDevice::ReadOwner);
    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_EQ(readBytes(work(QStringLiteral("LBG"))), readBytes(projects + QStringLiteral("A.LBG")));
    EXPECT_EQ(readBytes(work(QStringLiteral("LDG"))), QByteArray("ldg"));
    program->CloseProject();

    QFile::remove(projects + QStringLiteral("A.BLC"));
    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("BLC"))));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("LBG"))));
    EXPECT_FALSE(QFileInfo::exists(work(QStringLiteral("LDG"))));
}

// A kill during a code-file save leaves the save file's marked temporary: the next open
// of that project removes it, and nothing of another project, nor the user's own copies
// whose names only look like temporaries.
TEST_F(ProjectTest, OpenRemovesOnlyTheProjectsStaleSaveTemporaries)
{
    const QString path = makeProject(QStringLiteral("MAQ"));
    program->CloseProject();
    const QStringList stale{"MAQ.BLC.KVSAVE-x1Y2z3", "maq.lbf.KVSAVE-QWERTY"};
    const QStringList kept{"OUTRA.BLC.KVSAVE-x1Y2z3", "MAQ.PJW.backup", "MAQ.PJW.before", "MAQ.PJW.copy01",
                           "MAQ.LBF.before", "maq.txt.v2copy", "MAQ.BLC.x1Y2z3", "MAQ.BLC.kvsave-x1Y2z3"};
    for (const QString &name : stale + kept)
        ASSERT_TRUE(writeBytes(projects + name, "part"));
    ASSERT_EQ(program->OpenProject(path, true), 0);
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(projects + name)) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_EQ(readBytes(projects + name), QByteArray("part")) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(projects + QStringLiteral("MAQ.BLC")));
}

TEST_F(ProjectTest, OpenAsksAboutEitherChangeMask)
{
    const QString a = makeProject(QStringLiteral("A"));
    const QString b = makeProject(QStringLiteral("B"));
    ASSERT_EQ(program->OpenProject(a, true), 0);

    // Written to the work files but not saved: still a change worth asking about.
    GetMainWindowState().UnflushedMask = 0;
    GetMainWindowState().UnsavedMask = 0x2;
    shown.clear();
    answer = MrCancel;
    EXPECT_EQ(program->OpenProject(b, false), 0);
    EXPECT_EQ(shown, (std::vector<int>{30103}));
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("A"));

    answer = MrNo;
    EXPECT_EQ(program->OpenProject(b, false), 0);
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("B"));

    GetMainWindowState() = MainWindowState();
    shown.clear();
    EXPECT_EQ(program->OpenProject(a, false), 0);
    EXPECT_TRUE(shown.empty());
}

TEST_F(ProjectTest, OpenConvertsAnOlderProjectThatSavesAsCurrent)
{
    installPlcDb();
    const QString path = makeProject(QStringLiteral("V"));
    const int32_t seedBefore = env->ProgramSeed;
    program->CloseProject();
    // Turn the saved descriptor into a version-113 file.
    QByteArray pjw = readBytes(path);
    pjw.replace(0, 272, TFileMannager::BuildHeader(env->FileHeaderTexts, QStringLiteral("Arquivo Descritor de Projeto"), 113));
    ASSERT_TRUE(writeBytes(path, pjw));

    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_EQ(shown, (std::vector<int>{30110}));
    EXPECT_EQ(program->Descriptor().projectId, seedBefore);   // 114 -> 115
    EXPECT_EQ(env->ProgramSeed, seedBefore + 1);
    const QByteArray converted = program->Descriptor().toBytes();
    // Not saved yet: a crash now leaves a work set that still belongs to the project.
    EXPECT_TRUE(program->IsWorkSetOwnedBy(path));
    ASSERT_EQ(program->Save(), 0);
    EXPECT_EQ(LeReader(readBytes(path)).i32At(188), 128);

    program->CloseProject();
    shown.clear();
    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(withoutChangeDate(QByteArray(272, '\0') + program->Descriptor().toBytes()),
              withoutChangeDate(QByteArray(272, '\0') + converted));
}

TEST_F(ProjectTest, SaveAsTakesTheFilesOfTheCurrentProject)
{
    const QString b = makeProject(QStringLiteral("B"));
    ASSERT_TRUE(writeBytes(projects + QStringLiteral("B.TXT"), "texto de B"));
    const QString a = makeProject(QStringLiteral("A"));
    ASSERT_TRUE(writeBytes(projects + QStringLiteral("A.TXT"), "texto de A"));
    ASSERT_TRUE(writeBytes(projects + QStringLiteral("A.OPJ"), "painel de A"));
    ASSERT_EQ(program->OpenProject(a, true), 0);
    env->LastProject = b;   // the last project opened is not the current one

    const int32_t id = program->Descriptor().projectId;
    const int32_t seed = env->ProgramSeed;
    ASSERT_EQ(program->SaveAs(projects + QStringLiteral("C.PJW")), 0);
    EXPECT_EQ(readBytes(projects + QStringLiteral("C.TXT")), QByteArray("texto de A"));
    EXPECT_EQ(readBytes(projects + QStringLiteral("C.OPJ")), QByteArray("painel de A"));
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("C"));
    EXPECT_EQ(program->Descriptor().projectId, seed + 1);
    EXPECT_EQ(env->ProgramSeed, seed + 1);
    EXPECT_NE(program->Descriptor().projectId, id);

    // A failed save-as keeps the id, the counter and the path.
    const int32_t kept = program->Descriptor().projectId;
    EXPECT_NE(program->SaveAs(projects + QStringLiteral("nao/existe/D.PJW")), 0);
    EXPECT_EQ(program->Descriptor().projectId, kept);
    EXPECT_EQ(env->ProgramSeed, seed + 1);
    EXPECT_EQ(program->GetProjectName(), QStringLiteral("C"));
}

// A work set left behind goes back only into the project it belongs to.
TEST_F(ProjectTest, RecoveryOnlyIntoTheOwner)
{
    const QString b = makeProject(QStringLiteral("B"));
    const QString a = makeProject(QStringLiteral("A"));
    const QMap<QString, QByteArray> before = snapshot(projects);
    TBaseLadderProg prog;
    ASSERT_EQ(prog.LoadFromFile(work(QStringLiteral("LBF"))), 0);
    prog.CellAt(5, 5)->word[0] = 2;
    ASSERT_EQ(prog.Save(work(QStringLiteral("LBF"))), 0);

    // The program starts again after a crash.
    program.reset();
    program = std::make_unique<TAppProgram>(*env, GetAppContext());
    EXPECT_TRUE(program->IsWorkSetOwnedBy(a));
    EXPECT_TRUE(program->IsWorkSetOwnedBy(projects + QStringLiteral("a.pjw")));
    EXPECT_FALSE(program->IsWorkSetOwnedBy(b));
    EXPECT_EQ(program->RecoverWorkProject(b), -1);
    EXPECT_EQ(snapshot(projects), before);

    ASSERT_EQ(program->RecoverWorkProject(a), 0);
    EXPECT_EQ(readBytes(a.left(a.size() - 3) + QStringLiteral("LBF")), readBytes(work(QStringLiteral("LBF"))));

    // A new, unnamed project's work set belongs to no project.
    ASSERT_EQ(program->New(QString()), 0);
    EXPECT_FALSE(program->IsWorkSetOwnedBy(a));
    EXPECT_EQ(program->RecoverWorkProject(a), -1);
    // Nor does an empty work folder.
    program->CloseProject();
    EXPECT_FALSE(program->IsWorkSetOwnedBy(a));
}

// A run ended with everything saved leaves a work set the project holds as it is: nothing
// to recover. An edit not saved, or a part the project lacks, is.
TEST_F(ProjectTest, OnlyWorkTheProjectLacksIsOfferedForRecovery)
{
    const QString a = makeProject(QStringLiteral("A"));
    program.reset();
    program = std::make_unique<TAppProgram>(*env, GetAppContext());
    EXPECT_FALSE(program->WorkSetDiffersFrom(a));

    TBaseLadderProg prog;
    ASSERT_EQ(prog.LoadFromFile(work(QStringLiteral("LBF"))), 0);
    prog.CellAt(5, 5)->word[0] = 2;
    ASSERT_EQ(prog.Save(work(QStringLiteral("LBF"))), 0);
    EXPECT_TRUE(program->WorkSetDiffersFrom(a));
    ASSERT_EQ(program->RecoverWorkProject(a), 0);
    EXPECT_FALSE(program->WorkSetDiffersFrom(a));

    ASSERT_TRUE(QFile::remove(a.left(a.size() - 3) + QStringLiteral("ODF")));
    EXPECT_TRUE(program->WorkSetDiffersFrom(a));
}

TEST_F(ProjectTest, CopyAndDeleteProjectFiles)
{
    makeProject(QStringLiteral("A"));
    ASSERT_EQ(program->CopyProject(projects, QStringLiteral("A"), QStringLiteral("D"), projects), 0);
    for (const char *ext : {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB", "TXT", "PFC"})
        EXPECT_EQ(readBytes(projects + QStringLiteral("D.") + QLatin1String(ext)),
                  readBytes(projects + QStringLiteral("A.") + QLatin1String(ext)))
            << ext;
    EXPECT_FALSE(QFileInfo::exists(projects + QStringLiteral("D.BLC")));
    EXPECT_EQ(program->CopyProject(projects, QString(), QStringLiteral("E"), projects), 30057);
    QFile::remove(projects + QStringLiteral("A.ODF"));
    EXPECT_EQ(program->CopyProject(projects, QStringLiteral("A"), QStringLiteral("E"), projects), 30061);
    EXPECT_FALSE(QFileInfo::exists(projects + QStringLiteral("E.PJW")));

    ASSERT_EQ(program->DeleteProjectFiles(projects + QStringLiteral("D.PJW")), 0);
    for (const QString &name : snapshot(projects).keys())
        EXPECT_FALSE(name.startsWith(QLatin1String("D."))) << qPrintable(name);
}

namespace {

const char *const kExportParts[] = {"PJW", "MMI", "LBF", "LDF", "ODF", "RFB", "TXT", "OPJ", "PFC", "OSF", "PFL"};

// Writes every part of the export source <folder><name> with the generation `g` in its
// first line, each part `size` bytes or more (the panel script `scriptSize`).
bool writeExportSource(const QString &base, int g, int size, int scriptSize)
{
    for (const char *ext : kExportParts) {
        QByteArray text = "G" + QByteArray::number(g) + "\n";
        text.append(QByteArray(std::max<int>(0, (qstrcmp(ext, "OSF") == 0 ? scriptSize : size) - int(text.size())), 'x'));
        if (!writeBytes(base + QLatin1Char('.') + QLatin1String(ext), text))
            return false;
    }
    return true;
}

// The generation each part of <base> holds (-1 for a missing or unmarked one).
std::vector<int> exportGenerations(const QString &base)
{
    std::vector<int> out;
    for (const char *ext : kExportParts) {
        const QByteArray text = readBytes(base + QLatin1Char('.') + QLatin1String(ext));
        out.push_back(text.startsWith('G') ? text.mid(1, text.indexOf('\n') - 1).toInt() : -1);
    }
    return out;
}

std::string generationsText(const std::vector<int> &g)
{
    std::string out;
    for (int v : g)
        out += std::to_string(v) + ' ';
    return out;
}

} // namespace

// A project copy on a disk filling up at any point either reports success with every part
// and companion of the new copy, or fails and leaves the previous copy whole.
TEST_F(ProjectTest, ProjectCopyOnAFullDiskIsWholeOrFails)
{
    ASSERT_TRUE(writeExportSource(projects + QStringLiteral("A"), 1, 300, 300));
    ASSERT_TRUE(writeExportSource(projects + QStringLiteral("B"), 2, 300, 6000));
    ASSERT_EQ(program->CopyProject(projects, QStringLiteral("A"), QStringLiteral("T"), projects), 0);
    const std::vector<int> old(std::size(kExportParts), 1), fresh(std::size(kExportParts), 2);
    ASSERT_EQ(exportGenerations(projects + QStringLiteral("T")), old);
    int failed = 0, succeeded = 0;
    for (rlim_t room = 100; room <= 6400; room += 300) {
        SCOPED_TRACE(room);
        int status = 0;
        {
            FullDiskGuard full(room);
            ASSERT_TRUE(full.active());
            status = program->CopyProject(projects, QStringLiteral("B"), QStringLiteral("T"), projects);
        }
        const std::vector<int> g = exportGenerations(projects + QStringLiteral("T"));
        if (status == 0) {
            ++succeeded;
            EXPECT_EQ(g, fresh) << generationsText(g);
            ASSERT_EQ(program->CopyProject(projects, QStringLiteral("A"), QStringLiteral("T"), projects), 0);
        } else {
            ++failed;
            EXPECT_EQ(g, old) << generationsText(g);
        }
        EXPECT_TRUE(QDir(projects).entryList({QStringLiteral("*.KV*")}, QDir::Files).isEmpty());
    }
    EXPECT_GT(failed, 0);
    EXPECT_GT(succeeded, 0);
}

// Copies killed at varying moments, also right after the set's record is gone: once the
// set is recovered, the copy holds one copy's parts and companions, never a mix.
TEST_F(ProjectTest, KilledProjectCopyLeavesOneCopy)
{
    ASSERT_TRUE(writeExportSource(projects + QStringLiteral("A"), 1, 40000, 40000));
    ASSERT_TRUE(writeExportSource(projects + QStringLiteral("B"), 2, 40000, 40000));
    const QString target = projects + QStringLiteral("T");
    ASSERT_EQ(program->CopyProject(projects, QStringLiteral("A"), QStringLiteral("T"), projects), 0);
    std::mt19937 rng(60);
    for (int run = 1; run <= 15; ++run) {
        SCOPED_TRACE(run);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            for (int i = 0; i < 400; ++i) {
                if (program->CopyProject(projects, QLatin1String(i % 2 ? "A" : "B"), QStringLiteral("T"), projects) != 0)
                    ::_exit(2);
                const char done = 1;
                if (::write(fds[1], &done, 1) != 1)
                    ::_exit(3);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        char done = 0;
        ASSERT_EQ(::read(fds[0], &done, 1), 1);
        // The next copy's record: kill while it is there, or as soon as it is gone.
        const QByteArray record = QFile::encodeName(target + QLatin1String(ProjectFileSet::RecordSuffix));
        struct stat st {};
        for (int poll = 0; poll < 10000000 && ::stat(record.constData(), &st) != 0; ++poll) {
        }
        if (run % 2 == 0) {
            for (int poll = 0; poll < 10000000 && ::stat(record.constData(), &st) == 0; ++poll) {
            }
        } else {
            volatile uint64_t spin = 0;
            const uint64_t work = rng() % 200000u;
            for (uint64_t i = 0; i < work; ++i)
                spin = spin + i;
        }
        ::kill(child, SIGKILL);
        int wstatus = 0;
        ASSERT_EQ(::waitpid(child, &wstatus, 0), child);
        ::close(fds[0]);
        ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the child ended by itself: " << wstatus;
        ASSERT_EQ(ProjectFileSet::Recover(target), 0);
        const std::vector<int> g = exportGenerations(target);
        EXPECT_EQ(std::count(g.begin(), g.end(), g.front()), int(g.size())) << generationsText(g);
    }
}

TEST_F(ProjectTest, FlushWorkCallsTheOpenEditor)
{
    makeProject(QStringLiteral("A"));
    int calls = 0;
    program->SetEditorSave([&calls] {
        ++calls;
        return 30059;
    });
    EXPECT_EQ(program->FlushWork(), 0);   // no editor window open
    EXPECT_EQ(calls, 0);
    GetAppContext().LadderEditorWindow = new QObject;
    EXPECT_EQ(program->FlushWork(), 30059);
    EXPECT_EQ(calls, 1);
    program->CloseProject();   // frees the editor window
    EXPECT_EQ(GetAppContext().LadderEditorWindow, nullptr);
}

TEST_F(ProjectTest, ControllerRunsThisProject)
{
    makeProject(QStringLiteral("A"), 900, 0);
    {
        QFile blc(work(QStringLiteral("BLC")));
        ASSERT_TRUE(blc.open(QIODevice::ReadWrite));
        ASSERT_TRUE(blc.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    }
    TAppProgram::ControllerProgramInfo info;
    int readStatus = 0;
    program->SetControllerProgramReader([&](int, TAppProgram::ControllerProgramInfo &out) {
        out = info;
        return readStatus;
    });
    env->Generation = 2;
    EXPECT_EQ(program->CheckControllerProgram(), 30652);
    info.hasApplication = true;
    info.programName = QStringLiteral("OUTRO");
    EXPECT_EQ(program->CheckControllerProgram(), 30653);
    info.programName = QStringLiteral("PRENSA01");
    info.programId = uint16_t(program->Descriptor().projectId + 1);
    EXPECT_EQ(program->CheckControllerProgram(), 30653);
    // A project id kept above 16 bits by an older program still matches its low half.
    program->Descriptor().projectId = 0x10005;
    info.programId = 5;
    EXPECT_EQ(program->CheckControllerProgram(), 0);
    readStatus = 31100;
    EXPECT_EQ(program->CheckControllerProgram(), 31100);
    readStatus = 0;

    // The first generation compares eight characters and no id.
    env->Generation = 1;
    info.programId = 0;
    program->Descriptor().setNameText(QStringLiteral("prensa01x"));
    EXPECT_EQ(program->CheckControllerProgram(), 0);
}

// The project pane's mark of compiled code says what the debugger's check says: a
// descriptor written while the code was current opens so only while the program is the
// one compiled (a rung recovered after that write is not).
TEST_F(ProjectTest, OpenTakesTheStoredCodeCurrentFlagOnlyWhileTheProgramIsTheCompiledOne)
{
    const QString path = makeProject(QStringLiteral("C"));
    const auto writeRung = [&](const QString &file, uint16_t operand) {
        TBaseLadderProg prog(env->FileHeaderTexts);
        ASSERT_EQ(prog.LoadFromFile(file), 0);
        prog.CellAt(0, 0)->word[3] = operand;
        ASSERT_EQ(prog.Save(file), 0);
    };
    ASSERT_NO_FATAL_FAILURE(writeRung(work(QStringLiteral("LBF")), 7));
    ASSERT_TRUE(QFile::remove(work(QStringLiteral("LBG"))));
    ASSERT_TRUE(QFile::copy(work(QStringLiteral("LBF")), work(QStringLiteral("LBG"))));
    ASSERT_TRUE(writeBytes(work(QStringLiteral("BLC")), "compiled"));
    SetCodeCurrent(true);
    ASSERT_EQ(program->Save(), 0);
    program->CloseProject();

    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_TRUE(IsCodeCurrent());
    EXPECT_EQ(program->CheckCompiled(), 0);
    program->CloseProject();

    ASSERT_NO_FATAL_FAILURE(writeRung(projects + QStringLiteral("C.LBF"), 8));
    ASSERT_EQ(program->OpenProject(path, true), 0);
    EXPECT_FALSE(IsCodeCurrent());
    EXPECT_EQ(program->CheckCompiled(), 31606);
}

TEST_F(ProjectTest, CompiledCodeIsCurrent)
{
    makeProject(QStringLiteral("A"));
    const QDateTime now = QDateTime::currentDateTime();
    QFile blc(work(QStringLiteral("BLC")));
    QFile lbf(work(QStringLiteral("LBF")));
    ASSERT_TRUE(blc.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lbf.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lbf.setFileTime(now.addSecs(-60), QFileDevice::FileModificationTime));
    ASSERT_TRUE(blc.setFileTime(now, QFileDevice::FileModificationTime));
    blc.close();
    EXPECT_EQ(program->CheckCompiled(), 0);
    ASSERT_TRUE(lbf.setFileTime(now.addSecs(60), QFileDevice::FileModificationTime));
    lbf.close();
    EXPECT_EQ(program->CheckCompiled(), 31608);
    QFile::remove(work(QStringLiteral("BLC")));
    EXPECT_EQ(program->CheckCompiled(), 31607);
    ASSERT_TRUE(QFile::remove(work(QStringLiteral("LBG"))));
    EXPECT_EQ(program->CheckCompiled(), 31606);
}
