#include "cravit/tests/ConverterTestSupport.h"
#include "korvel/project/ProjectFileSet.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"
#include "tests/GTestQt.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ConversionRunTest = ConverterFixture;

const QStringList kStepLines = {
    "...Gerando arquivo de projeto .PJW", "...Gerando arquivo de projeto .MMI", "...Gerando arquivo de projeto .LBF",
    "...Gerando arquivo de projeto .LDF", "...Gerando arquivo de projeto .ODF", "...Gerando arquivo de projeto .PFC",
    "...Gerando arquivo de projeto .RFB"};

// A change of the project that sets one count of its header, the others kept true to the
// files they count.
std::function<void(ArdunProject &)> setCount(int at, int value)
{
    return [at, value](ArdunProject &p) {
        p.holdCounts();
        if (at == Legacy::Hdr::ProgramSize)
            p.setLong(at, value);
        else
            p.setWord(at, value);
    };
}

// An existing Korvel project of the output name: seven files with known bytes.
std::map<QString, QByteArray> existingProject(const QString &folder)
{
    std::map<QString, QByteArray> files;
    for (const QString &ext : TCravitConverter::OutputExtensions()) {
        const QString path = QDir(folder).filePath(QStringLiteral("NOVO.") + ext);
        if (ext == QLatin1String("LBF")) {
            // A ladder file the run may write over.
            TFileMannager fm;
            EXPECT_EQ(fm.CreateFile(path, QStringLiteral("Arquivo do Programa Ladder"), true, 103), 0);
            EXPECT_EQ(fm.Write(QByteArray(1152, '\0')), 0);
            EXPECT_EQ(fm.Close(), 0);
            files[path] = fileBytes(path);
            continue;
        }
        const QByteArray bytes = "projeto existente " + ext.toLatin1();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        files[path] = bytes;
    }
    return files;
}

TEST_F(ConversionRunTest, SuccessWritesTheSevenFilesAndLogsEachStep)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    EXPECT_EQ(converter->Status, 0);
    // The sample's elements carry no node bits: the cells are copied as they stand and the
    // ladder step says nothing of them.
    EXPECT_EQ(logLines, kStepLines + QStringList{"...Conversão efetuada com sucesso"});
    QStringList expected;
    for (const QString &ext : TCravitConverter::OutputExtensions())
        expected << QStringLiteral("NOVO.") + ext;
    expected.sort();
    EXPECT_EQ(outputFiles(), expected);

    // The files carry the converter's header and types.
    for (const auto &[ext, type] : {std::pair{"PJW", 100}, {"MMI", 104}, {"LBF", 103}, {"PFC", 100}}) {
        TFileMannager fm({}, FileError::CravitBase);
        ASSERT_EQ(fm.OpenFile(out(ext), type), 0) << ext;
        EXPECT_EQ(fm.Header().mid(18, 7), QByteArray("1.4.02A")) << ext;
        fm.Close();
    }
    EXPECT_EQ(TFileMannager::GetDataSize(out("PJW")), 44832);
    EXPECT_EQ(TFileMannager::GetDataSize(out("LBF")), 352 + 800 + 2 * 80);
    const QByteArray ldf = fileBytes(out("LDF"));
    EXPECT_TRUE(ldf.startsWith("@0000,2:\r\nPARTIDA DO MOTOR "));
    EXPECT_TRUE(fileBytes(out("ODF")).startsWith("[R_OPERAND]\r\nR0000=,A\r\nR0002=,B\r\n \r\n[M_OPERAND]\r\n"));
    const QByteArray rfb = fileBytes(out("RFB"));
    EXPECT_TRUE(rfb.startsWith("#  - [https://korvel.example]\n#  - NVRAM and Flash Data Base\n"));
    EXPECT_FALSE(rfb.contains("_OPERAND"));
    EXPECT_EQ(fileBytes(out("PFC")), fileBytes(deliveredFile("DEFAULT.PFC")));

    // The same input converts again onto the project it made.
    logLines.clear();
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    EXPECT_EQ(outputFiles(), expected);
}

TEST_F(ConversionRunTest, AFailedRunLeavesNothingAndChangesNothing)
{
    struct Case {
        const char *what;
        std::function<void(ArdunProject &, TCravitConverter &, const QString &programFolder)> change;
        int status;
    };
    const Case cases[] = {
        {"terminal step", [](ArdunProject &p, TCravitConverter &, const QString &) {
             p.screens.push_back(ArdunProject::screen("@X1"));
         }, 32041},
        {"model 300", [](ArdunProject &p, TCravitConverter &, const QString &) { p.setWord(Legacy::Hdr::Family, 1); },
         32030},
        {"no DEFAULT.PFC", [](ArdunProject &, TCravitConverter &, const QString &folder) {
             QFile::remove(folder + QStringLiteral("DEFAULT.PFC"));
         }, 30072},
        {"input missing at start", [](ArdunProject &, TCravitConverter &c, const QString &) { c.Status = 32021; },
         32021},
    };
    for (const bool existing : {false, true}) {
        for (const Case &c : cases) {
            for (const QString &name : outputFiles())
                QFile::remove(output.filePath(name));
            const auto before = existing ? existingProject(output.path()) : std::map<QString, QByteArray>{};
            ASSERT_TRUE(QFile::copy(deliveredFile("DEFAULT.PFC"), program.filePath(QStringLiteral("DEFAULT.PFC")))
                        || QFile::exists(program.filePath(QStringLiteral("DEFAULT.PFC"))));
            ArdunProject p = sampleProject();
            c.change(p, *converter, program.path() + QLatin1Char('/'));
            ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
            logLines.clear();
            EXPECT_EQ(converter->AcConvertExecute(), c.status) << c.what;
            EXPECT_EQ(converter->Status, 0) << c.what;
            ASSERT_FALSE(logLines.isEmpty());
            EXPECT_TRUE(logLines.last().startsWith(QStringLiteral(">>> Falha: "))) << c.what;
            QStringList left;
            for (const auto &[path, bytes] : before) {
                EXPECT_EQ(fileBytes(path), bytes) << c.what << " " << path.toStdString();
                left << QFileInfo(path).fileName();
            }
            left.sort();
            EXPECT_EQ(outputFiles(), left) << c.what;
        }
    }
}

TEST_F(ConversionRunTest, ExistingLadderOfAnotherTypeFailsTheLadderStep)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    const auto before = existingProject(output.path());
    TFileMannager fm;
    ASSERT_EQ(fm.CreateFile(out("LBF"), QStringLiteral("Arquivo do Programa Ladder"), true, 106), 0);
    ASSERT_EQ(fm.Write(QByteArray(10, 'x')), 0);
    ASSERT_EQ(fm.Close(), 0);
    const QByteArray lbf = fileBytes(out("LBF"));
    EXPECT_EQ(converter->AcConvertExecute(), 17007);
    EXPECT_EQ(logLines.last(), QStringLiteral(">>> Falha: Classe de arquivo incorreta"));
    EXPECT_EQ(logLines.mid(0, 3), kStepLines.mid(0, 3));
    EXPECT_EQ(fileBytes(out("LBF")), lbf);
    EXPECT_EQ(fileBytes(out("PJW")), before.at(out("PJW")));

    // A ladder file of this type keeps its header and takes the new program.
    TFileMannager own;
    ASSERT_EQ(own.CreateFile(out("LBF"), QStringLiteral("Arquivo do Programa Ladder"), true, 103), 0);
    ASSERT_EQ(own.Close(), 0);
    const QByteArray header = fileBytes(out("LBF"));
    logLines.clear();
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    EXPECT_EQ(fileBytes(out("LBF")).left(272), header);
    EXPECT_EQ(TFileMannager::GetDataSize(out("LBF")), 352 + 800 + 2 * 80);

    // One of type 0 keeps its texts but is written as a ladder file of type 103, with a
    // checksum that matches.
    TFileMannager untyped;
    ASSERT_EQ(untyped.CreateFile(out("LBF"), QStringLiteral("Programa antigo"), true, 0), 0);
    ASSERT_EQ(untyped.Close(), 0);
    const QByteArray old = fileBytes(out("LBF"));
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    const QByteArray written = fileBytes(out("LBF")).left(272);
    EXPECT_EQ(written.left(188), old.left(188));
    EXPECT_EQ(LeReader(written).i32At(188), 103);
    EXPECT_EQ(TFileMannager::CheckHeader(written, 103), 0);
    EXPECT_EQ(LeReader(written).u32At(268), TFileMannager::HeaderChecksum(written));
}

// An output name the run cannot replace fails the run before any file of the older
// project changes, and the log names that file.
TEST_F(ConversionRunTest, AnOutputNameThatCannotBeReplacedLeavesTheOlderProject)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    struct Case {
        const char *ext;
        bool folder;   // else a read-only older file
        int status;
        const char *what;
    };
    const Case cases[] = {{"ODF", true, 17015, "o nome pertence a uma pasta"},
                          {"LBF", true, 17015, "o nome pertence a uma pasta"},
                          {"RFB", false, 17010, "somente para leitura"},
                          {"PJW", false, 17010, "somente para leitura"}};
    for (const Case &c : cases) {
        for (const QString &name : QDir(output.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(output.filePath(name)).removeRecursively();
        for (const QString &name : outputFiles()) {
            QFile::setPermissions(output.filePath(name), QFile::ReadOwner | QFile::WriteOwner);
            QFile::remove(output.filePath(name));
        }
        auto before = existingProject(output.path());
        const QString blocked = out(c.ext);
        if (c.folder) {
            before.erase(blocked);
            ASSERT_TRUE(QFile::remove(blocked));
            ASSERT_TRUE(QDir().mkdir(blocked));
        } else {
            ASSERT_TRUE(QFile::setPermissions(blocked, QFile::ReadOwner | QFile::ReadGroup));
        }
        logLines.clear();
        EXPECT_EQ(converter->AcConvertExecute(), c.status) << c.ext;
        ASSERT_GE(logLines.size(), 2);
        const QString named = logLines[logLines.size() - 2];
        EXPECT_TRUE(named.startsWith(QStringLiteral("Arquivo: %1 - ").arg(blocked))) << named.toStdString();
        EXPECT_TRUE(named.contains(QString::fromUtf8(c.what))) << named.toStdString();
        EXPECT_EQ(converter->FailedFile(), blocked);
        EXPECT_EQ(logLines.last(), QStringLiteral(">>> Falha: ") + LoadText(c.status));
        QStringList left;
        for (const auto &[path, bytes] : before) {
            EXPECT_EQ(fileBytes(path), bytes) << c.ext << " " << path.toStdString();
            left << QFileInfo(path).fileName();
        }
        left.sort();
        // No temporary file and no set record stays behind.
        EXPECT_EQ(outputFiles(), left) << c.ext;
        EXPECT_EQ(QFileInfo(blocked).isDir(), c.folder);
    }
}

// An output folder that does not exist (typed in the save window) fails the run at its
// first file, and the log names the file and the missing folder.
TEST_F(ConversionRunTest, AMissingOutputFolderIsNamed)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    const QString folder = output.filePath(QStringLiteral("falta"));
    converter->SetOutputPath(folder + QStringLiteral("/NOVO.PJW"));
    EXPECT_NE(converter->AcConvertExecute(), 0);
    ASSERT_GE(logLines.size(), 2);
    const QString named = logLines[logLines.size() - 2];
    EXPECT_TRUE(named.startsWith(QStringLiteral("Arquivo: %1/NOVO.").arg(folder))) << named.toStdString();
    EXPECT_TRUE(named.endsWith(QStringLiteral(" - %1: a pasta não existe").arg(folder))) << named.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A kill while the seven files are renamed into place (at each of the eight places
// between the set's record and its removal) leaves a recorded set: the next run puts the
// whole new project in place before it starts, so even a failed next run leaves a
// project whose files belong together.
TEST_F(ConversionRunTest, AKillBetweenTheRenamesIsCompletedByTheNextRun)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    // The files a whole conversion writes over the older project (whose ladder file
    // keeps its header).
    existingProject(output.path());
    ASSERT_EQ(converter->AcConvertExecute(), 0);
    std::map<QString, QByteArray> converted;
    for (const QString &ext : TCravitConverter::OutputExtensions())
        converted[ext] = fileBytes(out(ext.toLatin1().constData()));
    const QString record = output.filePath(QStringLiteral("NOVO.KVSET"));
    const int count = int(TCravitConverter::OutputExtensions().size());
    for (int kill = 0; kill <= count; ++kill) {
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
        const auto before = existingProject(output.path());
        converter->BeforeRename = [kill](int i) { return i < kill; };
        ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
        EXPECT_NE(converter->AcConvertExecute(), 0) << kill;
        converter->BeforeRename = nullptr;
        // What the kill left: the renamed files new, the others old, and the record.
        for (int i = 0; i < count; ++i) {
            const QString ext = TCravitConverter::OutputExtensions()[i];
            const QString path = out(ext.toLatin1().constData());
            EXPECT_EQ(withoutDates(ext, fileBytes(path)), withoutDates(ext, i < kill ? converted[ext] : before.at(path)))
                << kill << " " << i;
        }
        EXPECT_TRUE(QFileInfo::exists(record)) << kill;

        // The next run fails (its input is gone) but first completes the set.
        QFile::remove(input.filePath(QStringLiteral("OLD.PJT")));
        logLines.clear();
        EXPECT_EQ(converter->AcConvertExecute(), 32021) << kill;
        for (const QString &ext : TCravitConverter::OutputExtensions())
            EXPECT_EQ(withoutDates(ext, fileBytes(out(ext.toLatin1().constData()))), withoutDates(ext, converted[ext]))
                << kill << " " << ext.toStdString();
        QStringList expected;
        for (const QString &ext : TCravitConverter::OutputExtensions())
            expected << QStringLiteral("NOVO.") + ext;
        expected.sort();
        EXPECT_EQ(outputFiles(), expected) << kill;
    }
}

// A run killed outright leaves its hidden prepared files beside the project (and, once
// the record is written, a set not yet complete): the set's recovery, as the next run or
// Korvel's open runs it, completes the set and removes them, and nothing else.
TEST_F(ConversionRunTest, TheSetsRecoveryRemovesWhatAKilledRunPrepared)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    existingProject(output.path());
    converter->BeforeRename = [](int i) { return i < 2; };
    EXPECT_NE(converter->AcConvertExecute(), 0);
    // What the kill would have left of the run's own files.
    QStringList prepared;
    for (const QString &ext : TCravitConverter::OutputExtensions()) {
        prepared << QFileInfo(converter->StagingPath(ext)).fileName();
        ASSERT_TRUE(platform::FilePaths::writeWhole(converter->StagingPath(ext), "prepared"));
    }
    EXPECT_EQ(prepared.first(), QStringLiteral(".NOVO.cravit.PJW"));
    // And what a kill inside the write of a prepared file or of the set's record leaves:
    // its save temporary.
    for (const char *name : {".NOVO.cravit.PJW.KVSAVE-a1B2c3", ".novo.cravit.LBF.KVSAVE-QWERTY", "NOVO.KVSET.KVSAVE-z9Y8x7"})
        ASSERT_TRUE(platform::FilePaths::writeWhole(output.filePath(QLatin1String(name)), "part"));
    const QStringList others{".NOVO.cravit.backup",         ".OUTRO.cravit.PJW",          "NOVO.cravit.PJW",
                             ".NOVO.cravit.PJW.KVSAVE-a1B2", ".NOVO.cravit.PJW.KVSAVE-a1B2c3d",
                             ".NOVO.cravit.PJW.backup-a1B2c3", ".OUTRO.cravit.PJW.KVSAVE-a1B2c3",
                             "NOVO.KVSET.KVSAVE-z9Y8",       "OUTRO.KVSET.KVSAVE-z9Y8x7"};
    for (const QString &name : others)
        ASSERT_TRUE(platform::FilePaths::writeWhole(output.filePath(name), "user"));

    EXPECT_EQ(ProjectFileSet::Recover(output.filePath(QStringLiteral("NOVO"))), 0);
    QStringList expected = others;
    for (const QString &ext : TCravitConverter::OutputExtensions())
        expected << QStringLiteral("NOVO.") + ext;
    expected.sort();
    QStringList left = outputFiles();
    left.sort();
    EXPECT_EQ(left, expected);
}

// A damaged input ends the run with what was wrong with it, in the user's language: the
// file it concerns, then the failure line with the reason (the status's own text when it
// has one). Those two lines are what the window sends to the standard error.
class DamagedInputs : public ConverterFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        ConverterFixture::SetUp();
        SetTextLanguage(GetParam());
    }
    void TearDown() override { SetTextLanguage(0); }
};

TEST_P(DamagedInputs, EndWithTheirSpecificReason)
{
    const bool pt = GetParam() == 0;
    struct Case {
        const char *what;
        const char *ext;   // the input file the failure names; `damage` changes its bytes
        std::function<QByteArray(const QByteArray &)> damage;
        std::function<void(ArdunProject &)> change;
        // The file line's detail (empty: the file alone; null: no file line) and the
        // failure line's reason, Portuguese and English.
        const char *detailPt, *detailEn, *reasonPt, *reasonEn;
        int status;
    };
    const auto cut = [](qsizetype n) { return [n](const QByteArray &b) { return b.left(n); }; };
    const Case cases[] = {
        {"truncated project", "PJT", [](const QByteArray &b) { return b.left(b.size() - 3); }, {}, "", "",
         "Dados insuficientes para completar um registro: tela 2 de 2",
         "Not enough data to complete a record: screen 2 of 2", -1},
        {"truncated header", "PJT", cut(105 + 100), {}, "", "",
         "Dados insuficientes para completar um registro: cabeçalho do projeto",
         "Not enough data to complete a record: project header", -1},
        {"Q count", "PJT", {}, setCount(Legacy::Hdr::QCount, 501), "", "",
         "Contagem inválida no projeto (valores Q): 501", "Invalid count in the project (Q values): 501", -1},
        {"screen count", "PJT", {}, setCount(Legacy::Hdr::ScreenCount, 129), "", "",
         "Contagem inválida no projeto (telas): 129", "Invalid count in the project (screens): 129", -1},
        {"program size", "PJT", {}, setCount(Legacy::Hdr::ProgramSize, 3001 * Legacy::LineBytes), "", "",
         "Tamanho de programa inválido no projeto: 120040", "Invalid program size in the project: 120040", -1},
        {"truncated ladder", "LAD", cut(105 + 70), {}, "", "",
         "Dados insuficientes para completar um registro: 1 de 2 linhas do programa",
         "Not enough data to complete a record: 1 of 2 program lines", -1},
        {"operand type", "LAD", {}, [](ArdunProject &p) { p.lines[1][2].type = 12; }, "", "",
         "Tipo de operando inválido (12) na linha 1, célula 2", "Invalid operand type (12) in line 1, cell 2", -1},
        {"header check", "PJT", [](QByteArray b) { b[99] = char(b[99] ^ 0x5A); return b; }, {},
         "Checksum do arquivo inválido", "Invalid file checksum",
         "Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7", "The ARDUN5/6/7 PJT project file could not be read",
         32021},
        {"ladder check", "LAD", [](QByteArray b) { b[99] = char(b[99] ^ 0x5A); return b; }, {}, "", "",
         "Checksum do arquivo inválido", "Invalid file checksum", 17008},
    };
    for (const Case &c : cases) {
        const QString named = writeDamagedProject(input.path(), QStringLiteral("OLD"), c.change, c.ext, c.damage);
        ASSERT_FALSE(named.isEmpty()) << c.what;
        logLines.clear();
        EXPECT_EQ(converter->AcConvertExecute(), c.status) << c.what;
        ASSERT_GE(logLines.size(), 3) << c.what;
        EXPECT_EQ(logLines.first(), pt ? QStringLiteral("...Gerando arquivo de projeto .PJW")
                                       : QStringLiteral("...Creating project file .PJW"));
        const QString detail = QString::fromUtf8(pt ? c.detailPt : c.detailEn);
        const QString file = (pt ? QStringLiteral("Arquivo: ") : QStringLiteral("File: ")) + QDir::toNativeSeparators(named);
        EXPECT_EQ(logLines[logLines.size() - 2], detail.isEmpty() ? file : file + QStringLiteral(" - ") + detail)
            << c.what;
        EXPECT_EQ(logLines.last(), (pt ? QStringLiteral(">>> Falha: ") : QStringLiteral(">>> Failure: "))
                                       + QString::fromUtf8(pt ? c.reasonPt : c.reasonEn))
            << c.what;
        EXPECT_EQ(converter->FailureLines(), logLines.mid(logLines.size() - 2)) << c.what;
        EXPECT_TRUE(outputFiles().isEmpty()) << c.what;
    }

    // An output name the descriptor cannot hold names no file: the reason alone.
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    const QString longName = QString(32, QLatin1Char('N'));
    converter->SetOutputPath(output.filePath(longName + QStringLiteral(".PJW")));
    logLines.clear();
    EXPECT_EQ(converter->AcConvertExecute(), -1);
    EXPECT_EQ(converter->FailureLines(),
              QStringList{(pt ? QStringLiteral(">>> Falha: Nome do projeto de saída com mais de 31 caracteres: ")
                              : QStringLiteral(">>> Failure: The output project name is longer than 31 characters: "))
                          + longName});

    // A converted project ends with the success line in the same language.
    converter->SetOutputPath(output.filePath(QStringLiteral("NOVO.PJW")));
    logLines.clear();
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    EXPECT_EQ(logLines.last(), pt ? QStringLiteral("...Conversão efetuada com sucesso")
                                  : QStringLiteral("...Conversion completed successfully"));
}

INSTANTIATE_TEST_SUITE_P(Languages, DamagedInputs, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == 0 ? "Portuguese" : "English");
                         });

// The sample with lists long enough to lower a count by whole screen records: 20 R
// messages, 17 M and 17 D messages, 17 Q values, 2 PID records and a third screen.
ArdunProject longListsProject()
{
    ArdunProject p = sampleProject();
    for (auto &list : p.messages)
        list.clear();
    for (int i = 1; i <= 20; ++i)
        p.messages[0].push_back(ArdunProject::message(i, "ALARME " + QByteArray::number(i)));
    for (int i = 1; i <= 17; ++i)
        p.messages[1].push_back(ArdunProject::message(0x80 | i, "MMSG " + QByteArray::number(i)));
    for (int i = 0; i < 17; ++i)
        p.messages[2].push_back(ArdunProject::message(i, "B" + QByteArray(i, 'X')));
    p.q.clear();
    for (int i = 1; i <= 17; ++i)
        p.q.push_back(float(i));
    p.pids.push_back(ArdunProject::pid({9, 8, 7, 6, 5, 4, 3, 2}, 1.0f, 11.0f, {4.0f, 5.0f, 6.0f}));
    p.screens.push_back(ArdunProject::screen("NIVEL @D10"));
    return p;
}

// Counts lowered together, the others kept true to the lists (the long-lists project).
std::function<void(ArdunProject &)> lowerCounts(std::vector<std::pair<int, int>> by)
{
    return [by](ArdunProject &p) {
        p = longListsProject();
        p.holdCounts();
        for (const auto &[at, n] : by)
            p.setWord(at, LeReader(p.header).u16At(at) - n);
    };
}

// The converted files of the output project, less their dates.
std::map<QString, QByteArray> convertedBytes(const QString &folder)
{
    std::map<QString, QByteArray> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        out[name] = withoutDates(name, fileBytes(QDir(folder).filePath(name)));
    return out;
}

// Damaged and unusual copies of a project. A copy converts as the layout reads it: the
// records its counts give, each text up to its zero, each message writing its entry (a
// later one of the same entry takes it); its files are those of the sound project that
// reading amounts to. What looks misread is said in notes: the bytes after the last record
// (and the list whose whole records they read as), records of padding, control bytes in
// a text, a message a later record replaced, a companion file cut inside a record. Only
// what the layout cannot hold refuses the run (a short read, an entry outside the lists,
// a screen text with no end, an input that is no file to read, a family not converted),
// naming the file, the record and what was wrong with it.
TEST_F(ConversionRunTest, DamagedCopiesConvertWithTheBytesNotReadNamedOrAreRefusedAtTheMisreadRecord)
{
    using namespace Legacy::Hdr;
    // The project header's terminal byte, in the stored file (behind the legacy header).
    const auto withoutTerminal = [](QByteArray bytes) {
        bytes[LegacyFileHeader::Size + Terminal] = 0;
        return bytes;
    };
    const auto append = [](const QByteArray &rest) { return [rest](const QByteArray &b) { return b + rest; }; };
    // The stored bytes of screen `i` of the sample (the last records of its file).
    const auto screenAt = [](int i, const QByteArray &text) {
        return [i, text](QByteArray b) {
            b.replace(b.size() - (2 - i) * Legacy::ScreenSize, Legacy::ScreenSize, text.leftJustified(34, '\0', true));
            return b;
        };
    };
    const auto message = [](int list, int at, int head, const QByteArray &text) {
        return [=](ArdunProject &p) {
            p.messages[size_t(list)].insert(p.messages[size_t(list)].begin() + at, ArdunProject::message(head, text));
        };
    };
    const auto both = [](std::function<void(ArdunProject &)> a, std::function<void(ArdunProject &)> b) {
        return [a, b](ArdunProject &p) {
            a(p);
            b(p);
        };
    };
    const QString notRead = QStringLiteral(
        "%1 byte(s) após o último registro lido (%2) não foram lidos nem convertidos: o projeto não os conta");
    const QString asRecords = QStringLiteral("; eles se leem como %1 registro(s) inteiro(s) de %2, cuja contagem (%3) pode "
                                             "estar baixa demais");
    const QString misread = QStringLiteral("%1 não se lê como registro do seu tipo: %2");
    // The counts that place a record, as a note names them: the sample's, up to the list.
    const auto placed = [](int lists, const std::vector<int> &changed = {}) {
        static const char *names[] = {"registros PID", "valores Q", "mensagens R", "mensagens M", "mensagens D", "telas"};
        const int sample[] = {1, 4, 1, 1, 1, 2};
        QStringList counts;
        for (int l = 0; l < lists; ++l)
            counts << QStringLiteral("%1: %2").arg(QString::fromUtf8(names[l])).arg(
                l < int(changed.size()) && changed[size_t(l)] >= 0 ? changed[size_t(l)] : sample[l]);
        return QStringLiteral("o registro pode ter sido lido fora do lugar, com os registros antes dele, se uma "
                              "contagem estiver errada: confira as contagens (%1)")
            .arg(counts.join(QStringLiteral(", ")));
    };
    const auto padding = [&](const QString &record, int records, const QString &counts) {
        return QStringLiteral("%1 tem só zeros, brancos ou bytes 1Ah (o fim de arquivo do DOS), como o preenchimento de "
                              "um arquivo (registros assim na lista: %2); %3")
            .arg(record)
            .arg(records)
            .arg(counts);
    };
    const auto control = [&](const QString &record, int bytes, const QString &counts) {
        return QStringLiteral("%1 tem %2 caractere(s) de controle no texto, trocado(s) por espaço; %3")
            .arg(record)
            .arg(bytes)
            .arg(counts);
    };
    const QString loop = QStringLiteral("O nome é um atalho que leva de volta a si mesmo (um laço de atalhos): não foi lido");
    // The sample's M message (entry 3) read as the R list's second, after entry 5.
    const QString rOutOfOrder = QStringLiteral("mensagem R 2 de 2 (entrada 3) vem depois da mensagem R 1 de 2 (entrada 5), fora "
                                               "da ordem das entradas da lista; ")
                                + placed(3, {-1, -1, 2});
    const QString family1 = QStringLiteral("família de controlador 1, que o KORVEL não abre (ele abre a família 0, modelos "
                                           "200 a 202, e a família 3, modelo 500)");
    using Change = std::function<void(ArdunProject &)>;
    const Change asItStands = [](ArdunProject &) {};
    // The sample with `count` screens.
    const auto screens = [](int count) {
        return [count](ArdunProject &p) { p.screens.resize(size_t(count), ArdunProject::screen("TELA @D1")); };
    };
    const auto beyondTerminal = [](const char *screen) {
        return QStringLiteral("%1 não cabe no terminal: a lista de telas do KORVEL guarda a tela inicial e mais 126 "
                              "telas, as telas 1 a 126 do projeto")
            .arg(QLatin1String(screen));
    };
    // A description file's records past those it can describe: one note.
    const auto beyond = [](int records, const QString &from, const QString &held) {
        return QStringLiteral("%1 registro(s) a partir do registro %2 ficam além do que o arquivo pode descrever (%3); "
                              "não foram lidos nem convertidos")
            .arg(records)
            .arg(from)
            .arg(held);
    };
    // The sample's .RSI followed by `records` records of 31 letters.
    const auto lettered = [](int records) {
        return [records](ArdunProject &p) {
            p.descriptions[QStringLiteral("RSI")].resize(size_t(3 + records), QByteArray(31, 'A'));
        };
    };
    struct Case {
        const char *what;
        Change change;
        std::function<QByteArray(const QByteArray &)> damage; // of the file named
        const char *ext;     // the file named (damaged, or made a link to itself)
        // The notes, or the failure: its file line's detail (when two lines) and its reason.
        QStringList said;
        int status;          // 0: it converts
        int ladderLines;     // of the written program, when it converts
        Change sound = {};   // the sound project whose files it converts to (empty: not compared)
        bool selfLink = false;
        bool among = false;  // the notes said are among others
    };
    const Case cases[] = {
        // Padding and records no count names: converted, the bytes named.
        {"end-of-file padding", {}, append(QByteArray(42, '\x1a')), "PJT", {notRead.arg(42).arg("tela 2 de 2")}, 0, 2,
         asItStands},
        {"a block filled with zeros", {}, append(QByteArray(512, '\0')), "PJT", {notRead.arg(512).arg("tela 2 de 2")},
         0, 2, asItStands},
        {"bytes after the screens", {}, append("xxxxx"), "PJT", {notRead.arg(5).arg("tela 2 de 2")}, 0, 2, asItStands},
        {"screen count one short", setCount(ScreenCount, 1), {}, "PJT",
         {notRead.arg(34).arg("tela 1 de 1") + asRecords.arg(1).arg("telas").arg(1)}, 0, 2,
         [](ArdunProject &p) { p.screens.pop_back(); }},
        {"screen count 0", setCount(ScreenCount, 0), {}, "PJT",
         {notRead.arg(68).arg("mensagem D 1 de 1") + asRecords.arg(2).arg("telas").arg(0)}, 0, 2,
         [](ArdunProject &p) { p.screens.clear(); }},
        // (The sample's documentation of the lines cut off is named too.)
        {"program size one line short", setCount(ProgramSize, 40), {}, "LAD",
         {"o arquivo tem 1 linha(s) além das 1 que o tamanho do programa no projeto (40 bytes) dá; elas não foram "
          "convertidas"}, 0, 1, {}, false, true},
        {"program size 0", setCount(ProgramSize, 0), {}, "LAD",
         {"o arquivo tem 2 linha(s) além das 0 que o tamanho do programa no projeto (0 bytes) dá; elas não foram "
          "convertidas"}, 0, 0, {}, false, true},
        // Without a terminal its records are not read: when their counts explain them
        // the terminal left out is named; a rest beyond them is named as such.
        {"records of an unused terminal", {}, withoutTerminal, "PJT",
         {"o projeto está marcado sem terminal (o byte 108 do cabeçalho é 0), mas os 122 byte(s) após o último "
          "registro lido (4 valores Q) são os registros de terminal que as contagens dão (mensagens R: 1, M: 1, D: 1, "
          "telas: 2); o terminal não foi convertido"}, 0, 2, {}},
        {"more than an unused terminal's records", {},
         [&](const QByteArray &b) { return withoutTerminal(b) + QByteArray("xxxx"); }, "PJT",
         {notRead.arg(126).arg("4 valores Q")}, 0, 2, {}},
        // Counts too low: the records after them are read from the wrong place, and what
        // they read as is said (among the notes, where many records are misread).
        {"Q count 17 short", lowerCounts({{QCount, 17}}), {}, "PJT",
         {"mensagem R 1 de 20 (entrada 0, \"\") foi substituída pela mensagem R 3 de 20, que dá a mesma entrada"}, 0, 2,
         {}, false, true},
        {"R count 17 short", lowerCounts({{MessageCounts, 17}}), {}, "PJT",
         {notRead.arg(306).arg("tela 3 de 3") + asRecords.arg(9).arg("telas").arg(3)}, 0, 2},
        {"M count 17 short", lowerCounts({{MessageCounts + 2, 17}}), {}, "PJT",
         {notRead.arg(306).arg("tela 3 de 3") + asRecords.arg(9).arg("telas").arg(3)}, 0, 2},
        {"D count 17 short", lowerCounts({{MessageCounts + 4, 17}}), {}, "PJT",
         {notRead.arg(306).arg("tela 3 de 3") + asRecords.arg(9).arg("telas").arg(3)}, 0, 2},
        {"Q count 4 and R count 1 short", lowerCounts({{QCount, 4}, {MessageCounts, 1}}), {}, "PJT",
         {"mensagem R 2 de 19 (entrada 76, \"ARME 1\") foi substituída pela mensagem R 3 de 19, que dá a mesma entrada"},
         0, 2, {}, false, true},
        {"PID count 2 and Q count 7 short", lowerCounts({{PidCount, 2}, {QCount, 7}}), {}, "PJT",
         {control("mensagem R 3 de 20", 1,
                  "o registro pode ter sido lido fora do lugar, com os registros antes dele, se uma contagem estiver "
                  "errada: confira as contagens (registros PID: 0, valores Q: 10, mensagens R: 20)")},
         0, 2, {}, false, true},
        // Counts one record too high, the file ending in padding that the last records
        // are read from: converted as read, the records of padding named with the counts
        // that place them.
        {"R count one high, zero padding", setCount(MessageCounts, 2), append(QByteArray(18, '\0')), "PJT",
         {rOutOfOrder, padding("tela 2 de 2", 1, placed(6, {-1, -1, 2}))}, 0, 2, {}},
        // The R count one high on a project of one message and one screen: the screen's
        // bytes become a message of entry 78 ("IVEL @D10"), the screen is read from the
        // padding.
        {"R count one high before a single screen",
         [](ArdunProject &p) {
             p.messages[1].clear();
             p.messages[2].clear();
             p.screens = {ArdunProject::screen("NIVEL @D10")};
             p.holdCounts();
             p.setWord(Legacy::Hdr::MessageCounts, 2);
         },
         append(QByteArray(18, '\0')), "PJT", {padding("tela 1 de 1", 1, placed(6, {-1, -1, 2, 0, 0, 1}))}, 0, 2,
         [](ArdunProject &p) {
             p.messages[1].clear();
             p.messages[2].clear();
             p.messages[0].push_back(ArdunProject::message('N', "IVEL @D10"));
             p.screens = {ArdunProject::screen("")};
         }},
        {"R count one high, blank padding", setCount(MessageCounts, 2), append(QByteArray(18, ' ')), "PJT",
         {rOutOfOrder, padding("tela 2 de 2", 1, placed(6, {-1, -1, 2}))}, 0, 2, {}},
        {"screen count one high, zero padding", setCount(ScreenCount, 3), append(QByteArray(34, '\0')), "PJT",
         {padding("tela 3 de 3", 1, placed(6, {-1, -1, -1, -1, -1, 3}))}, 0, 2,
         [](ArdunProject &p) { p.screens.push_back(QByteArray(34, '\0')); }},
        // The DOS end-of-file byte is padding as zeros and blanks are.
        {"R count one high, end-of-file padding", setCount(MessageCounts, 2), append(QByteArray(18, '\x1a')), "PJT",
         {rOutOfOrder, padding("tela 2 de 2", 1, placed(6, {-1, -1, 2}))}, 0, 2, {}},
        {"D count one high, end-of-file padding", setCount(MessageCounts + 4, 2), append(QByteArray(18, '\x1a')),
         "PJT", {padding("tela 2 de 2", 1, placed(6, {-1, -1, -1, -1, 2}))}, 0, 2, {}},
        {"screen count one high, end-of-file padding", setCount(ScreenCount, 3), append(QByteArray(34, '\x1a')), "PJT",
         {padding("tela 3 de 3", 1, placed(6, {-1, -1, -1, -1, -1, 3}))}, 0, 2,
         [](ArdunProject &p) { p.screens.push_back(ArdunProject::screen(QByteArray(33, ' '))); }},
        {"PID count one high, zero padding", setCount(PidCount, 2), append(QByteArray(71, '\0')), "PJT",
         {control("mensagem M 1 de 1", 1, placed(4, {2})), padding("mensagem D 1 de 1", 1, placed(5, {2})),
          padding("tela 1 de 2", 2, placed(6, {2}))}, 0, 2, {}},
        // Records the layout cannot hold.
        {"message entry 127", message(0, 1, 0xFF, "FORA"), {}, "PJT",
         {misread.arg("mensagem R 2 de 2", "índice de entrada 127, fora das entradas 0 a 126 da lista")}, -1, 0},
        {"a screen without its end", {}, screenAt(1, QByteArray(34, 'A')), "PJT",
         {misread.arg("tela 2 de 2", "o texto não termina dentro dos 34 bytes do registro")}, -1, 0},
        // The terminal holds the initial screen and 126 more: a screen past them is refused
        // by name.
        {"126 screens", screens(126), {}, "PJT", {}, 0, 2, screens(126)},
        {"127 screens", screens(127), {}, "PJT", {beyondTerminal("tela 127 de 127")}, -1, 0},
        {"128 screens", screens(128), {}, "PJT", {beyondTerminal("tela 127 de 128")}, -1, 0},
        // Records past them that hold nothing lose nothing: left out, named.
        {"two screens without text past the 126th",
         [&](ArdunProject &p) {
             screens(126)(p);
             p.screens.push_back(QByteArray(34, '\0'));
             p.screens.push_back(ArdunProject::screen(QByteArray(20, ' ')));
         }, {}, "PJT",
         {"2 registro(s) de tela sem texto a partir da tela 127 de 128 ficam além das 126 telas que o terminal guarda "
          "além da tela inicial; não foram convertidos"}, 0, 2, screens(126)},
        {"an empty screen, then one with a text, past the 126th",
         [&](ArdunProject &p) {
             screens(126)(p);
             p.screens.push_back(QByteArray(34, '\0'));
             p.screens.push_back(ArdunProject::screen("TELA @D1"));
         }, {}, "PJT", {beyondTerminal("tela 128 de 128")}, -1, 0},
        // A refused field marker names its screen as the reading of the project does.
        {"a bad field marker in the second screen", {}, screenAt(1, "NIVEL @Z9"), "PJT",
         {"tela 2 de 2, linha 1 (\"NIVEL @Z9\"): marcador de campo inválido \"@Z9\"",
          "Identificador de variável inválido em tela"}, 32041, 0},
        // Two messages of one entry: the later takes it, the replaced one is named.
        {"two messages of one operand", message(1, 1, 0x03, "OUTRA"), {}, "PJT",
         {"mensagem M 1 de 2 (entrada 3, \"VELOCIDADE\") foi substituída pela mensagem M 2 de 2, que dá a mesma "
          "entrada"}, 0, 2, [](ArdunProject &p) { p.messages[1] = {ArdunProject::message(0x03, "OUTRA")}; }},
        {"a longer message replaced by a shorter one", both(message(0, 1, 0x05, "LIGA"), message(0, 2, 0x06, "X")), {},
         "PJT",
         {"mensagem R 1 de 3 (entrada 5, \"MOTOR LIGADO\") foi substituída pela mensagem R 2 de 3, que dá a mesma "
          "entrada"}, 0, 2,
         [](ArdunProject &p) {
             p.messages[0] = {ArdunProject::message(0x05, "LIGA"), ArdunProject::message(0x06, "X")};
         }},
        // A list is written in the order of its entries: a record out of that order may
        // be read from the wrong place, and is named with the counts that place it.
        {"messages out of their entries' order", message(0, 0, 0x07, "ANTES"), {}, "PJT",
         {"mensagem R 2 de 2 (entrada 5) vem depois da mensagem R 1 de 2 (entrada 7), fora da ordem das entradas da "
          "lista; " + placed(3, {-1, -1, 2})}, 0, 2, message(0, 0, 0x07, "ANTES")},
        // A count one too high over exactly a record of padding, the last screen's text
        // longer than that record: every record reads as sound, but the R list goes out
        // of its entries' order and the last screen's text starts inside the one before.
        {"R count one high over 18 bytes of padding, the last screen longer than 18",
         [](ArdunProject &p) {
             p.screens[1] = ArdunProject::screen("NIVEL DO TANQUE 1 @D10");
             p.holdCounts();
             p.setWord(Legacy::Hdr::MessageCounts, 2);
         },
         append(QByteArray(18, '\x1a')), "PJT",
         {"mensagem R 2 de 2 (entrada 3) vem depois da mensagem R 1 de 2 (entrada 5), fora da ordem das entradas da "
          "lista; " + placed(3, {-1, -1, 2}),
          "tela 2 de 2 começa no meio de um texto: a tela 1 de 2 tem \"NIVEL DO TANQUE 1 \" após o zero que encerra "
          "o seu texto, e esse texto continua na tela 2 de 2; " + placed(6, {-1, -1, 2})},
         0, 2, {}},
        // Two counts wrong in opposite directions by one record: the M message read as
        // the R list's second comes before its entry.
        {"R count one high and M count one low", [](ArdunProject &p) {
             p.holdCounts();
             p.setWord(Legacy::Hdr::MessageCounts, 2);
             p.setWord(Legacy::Hdr::MessageCounts + 2, 0);
         }, {}, "PJT",
         {"mensagem R 2 de 2 (entrada 3) vem depois da mensagem R 1 de 2 (entrada 5), fora da ordem das entradas da "
          "lista; " + placed(3, {-1, -1, 2})}, 0, 2,
         [](ArdunProject &p) {
             p.messages[0].push_back(p.messages[1][0]);
             p.messages[1].clear();
         }},
        // Texts longer than the terminal's display lines (16 characters): converted cut,
        // what was cut named.
        {"texts longer than the display", [](ArdunProject &p) {
             p.messages[0][0] = ArdunProject::message(0x85, "ALARME DE NIVEL 1");
             p.screens[0] = ArdunProject::screen("TEMPERATURA DO FORNO\n@D12");
         }, {}, "PJT",
         {"mensagem R 1 de 1 tem o texto \"ALARME DE NIVEL 1\", de 17 caracteres; o visor do terminal mostra 16 por "
          "linha e \"1\" não foi convertido",
          "tela 1 de 2, linha 1 tem o texto \"TEMPERATURA DO FORNO\", de 20 caracteres; o visor do terminal mostra 16 "
          "por linha e \"ORNO\" não foi convertido"}, 0, 2, {}},
        // A text ends at its zero: what follows in its record is not read, and not said.
        {"a message text with bytes after its end", {}, [](QByteArray b) {
             b.replace(b.size() - 2 * 34 - 18 + 6, 3, QByteArray("\0ZZ", 3));
             return b;
         }, "PJT", {}, 0, 2, [](ArdunProject &p) { p.messages[2] = {ArdunProject::message(0, "TEMPE")}; }},
        {"a message's old tail, 0x1A and 0xFF after its end", {}, [](QByteArray b) {
             b.replace(b.size() - 2 * 34 - 3 * 18 + 14, 4, QByteArray("\0O\x1a\xff", 4));
             return b;
         }, "PJT", {}, 0, 2, asItStands},
        {"a screen's old tail after its end", {}, screenAt(0, QByteArray("TEMP @D12\0NIVEL @D10\0\x1a\xff", 24)), "PJT",
         {}, 0, 2, asItStands},
        {"the initial screen's old tail after its end",
         [](ArdunProject &p) { p.setText(InitialScreen, QByteArray("BEM VINDO\nLINHA 2\0ANTIGA\x1a\xff", 26)); }, {},
         "PJT", {}, 0, 2, asItStands},
        // A screen of three lines converts with its second line feed as a blank, named.
        {"a screen of three lines", {}, screenAt(0, "A\nB\nC"), "PJT", {control("tela 1 de 2", 1, placed(6))}, 0, 2,
         [](ArdunProject &p) { p.screens[0] = ArdunProject::screen("A\nB C"); }},
        // A description file cut inside a record: its last record taken as it stands, said.
        {"a description file cut to one data byte", {}, [](const QByteArray &b) { return b.left(105 + 1); }, "RSI",
         {"o arquivo termina dentro do registro 1 (R0000) (1 de 31 bytes); ele foi convertido como está e pode estar "
          "incompleto"}, 0, 2,
         [](ArdunProject &p) { p.descriptions[QStringLiteral("RSI")] = {"A"}; }},
        {"a channel description file cut inside its last record", {},
         [](const QByteArray &b) { return b.left(b.size() - 20); }, "BSI",
         {"o arquivo termina dentro do registro 48 (posição 3 do bastidor, canal 15) (11 de 31 bytes); ele foi "
          "convertido como está e pode estar incompleto"}, 0, 2, asItStands},
        // DOS end-of-file padding after the last record, whole records of it and a piece,
        // is padding: no description, no note.
        {"a description file ending in end-of-file padding", {}, append(QByteArray(2 * 31 + 9, '\x1a')), "RSI", {}, 0, 2,
         asItStands},
        {"a description file with a record of blanks", [](ArdunProject &p) {
             p.descriptions[QStringLiteral("RSI")][1] = QByteArray(31, ' ');
         }, {}, "RSI", {}, 0, 2, asItStands},
        // Records past those a description file can describe (the R operands of the
        // project's controller, model 201: R0000 to R0999): one note, the records before
        // them converted.
        {"a register description file past R0999", lettered(1000), {}, "RSI",
         {beyond(3, "1001 (R1000)", "um registro por operando que o controlador do projeto (modelo 201) tem, "
                                    "R0000..R0999")}, 0, 2, lettered(997)},
        {"a register description file cut past R0999", lettered(997),
         [](const QByteArray &b) { return b + QByteArray(10, 'A'); }, "RSI",
         {beyond(1, "1001 (R1000)", "um registro por operando que o controlador do projeto (modelo 201) tem, "
                                    "R0000..R0999")}, 0, 2, lettered(997)},
        {"a model-500 register description file past R0999",
         [&](ArdunProject &p) {
             p.setWord(Family, 3);
             lettered(998)(p);
         }, {}, "RSI",
         {beyond(1, "1001 (R1000)", "um registro por operando que o controlador do projeto (modelo 500) tem, "
                                    "R0000..R0999")}, 0, 2, {}, false, true},
        {"a channel description file past slot 21", {},
         [](const QByteArray &b) { return b + QByteArray((336 - 48 + 2) * 31, '\0'); }, "BSI",
         {beyond(2, "337 (posição 22 do bastidor, canal 0)", "16 registros por posição do bastidor, das posições 1 a 21")},
         0, 2, asItStands},
        // Inputs that cannot be read as they stand.
        {"a project file linked to itself", {}, {}, "PJT",
         {loop, "Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7"}, 32021, 0, {}, true},
        {"a ladder file linked to itself", {}, {}, "LAD", {loop}, 62032, 0, {}, true},
        {"family 1", [](ArdunProject &p) { p.setWord(Family, 1); }, {}, "PJT",
         {family1, "Controlador não suportado para conversão de projeto"}, 32030, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
        const QString named = writeDamagedProject(input.path(), QStringLiteral("OLD"), c.change, c.ext, c.damage);
        ASSERT_FALSE(named.isEmpty());
        if (c.selfLink) {
            ASSERT_TRUE(QFile::remove(named));
            ASSERT_EQ(::symlink(QFile::encodeName(named).constData(), QFile::encodeName(named).constData()), 0);
        }
        const QString file = QDir::toNativeSeparators(named);
        logLines.clear();
        const int outcome = converter->AcConvertExecute();
        if (c.status != 0) {
            EXPECT_EQ(outcome, c.status);
            const QString fileLine = c.said.size() > 1 ? QStringLiteral("Arquivo: %1 - %2").arg(file, c.said.first())
                                                       : QStringLiteral("Arquivo: %1").arg(file);
            EXPECT_EQ(converter->FailureLines(), (QStringList{fileLine, QStringLiteral(">>> Falha: ") + c.said.last()}));
            EXPECT_TRUE(outputFiles().isEmpty());
            QFile::remove(named);
            continue;
        }
        EXPECT_EQ(outcome, 0) << logLines.join('\n').toStdString();
        QStringList notes;
        for (const QString &said : c.said)
            notes << file + QStringLiteral(": ") + said;
        if (c.among) {
            for (const QString &note : notes)
                EXPECT_TRUE(converter->Notes().contains(note)) << note.toStdString();
            notes = converter->Notes();
        }
        EXPECT_EQ(converter->Notes(), notes) << converter->Notes().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(logLines.last(), notes.isEmpty() ? QStringLiteral("...Conversão efetuada com sucesso")
                                                   : QStringLiteral("...Conversão efetuada com ressalvas: %1 ressalva(s) "
                                                                    "acima")
                                                         .arg(notes.size()));
        EXPECT_EQ(TFileMannager::GetDataSize(out("LBF")), 352 + 800 + c.ladderLines * 80);
        EXPECT_EQ(outputFiles().size(), 7);
        if (!c.sound)
            continue;
        // The files are those of the sound project the reading amounts to.
        const auto converted = convertedBytes(output.path());
        ArdunProject sound = sampleProject();
        c.sound(sound);
        ASSERT_TRUE(sound.writeTo(input.path(), QStringLiteral("OLD")));
        EXPECT_EQ(converter->AcConvertExecute(), 0);
        EXPECT_TRUE(converted == convertedBytes(output.path()));
    }
}

// Description files of random bytes, each far larger than what it can describe: the run
// reads each only as far as its records can describe the project's operands and channels,
// and says the rest in one note a file, so that the written descriptions and the notes
// stay within what a project can hold however large the files are.
TEST_F(ConversionRunTest, LargeDamagedDescriptionFilesAreReadOnlyAsFarAsTheyCanDescribe)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    std::mt19937 random(119);
    for (const QString &ext : TCravitConverter::DescriptionExtensions()) {
        QByteArray body(2 * 1024 * 1024 + 17, '\0');
        for (char &c : body)
            c = char(random());
        QFile f(input.filePath(QStringLiteral("OLD.") + ext));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(legacyFile(Legacy::TextType, body)), 105 + body.size());
    }
    ASSERT_EQ(converter->AcConvertExecute(), 0) << logLines.join('\n').toStdString();

    // One record per R, M and D operand the project's controller (model 201, of the first
    // generation) has, 16 per rack slot 1 to 21.
    const struct {
        char letter;
        int operands;
    } kinds[] = {{'R', 1000}, {'M', 3000}, {'D', 500}};
    const int held = 1000 + 3000 + 500 + 21 * 16;
    const int records = (2 * 1024 * 1024 + 17 + 30) / 31;
    EXPECT_EQ(converter->Notes().filter(QStringLiteral("ficam além do que o arquivo pode descrever")).size(), 4);
    for (const auto &k : kinds)
        EXPECT_EQ(converter->Notes()
                      .filter(QStringLiteral("OLD.%1SI: %2 registro(s) a partir do registro %3 (%1%4) ficam além")
                                  .arg(QLatin1Char(k.letter))
                                  .arg(records - k.operands)
                                  .arg(k.operands + 1)
                                  .arg(k.operands, 4, 10, QLatin1Char('0')))
                      .size(),
                  1)
            << k.letter;
    EXPECT_LE(converter->Notes().size(), held + 8);
    const QStringList odf = QString::fromUtf8(fileBytes(out("ODF"))).split(QStringLiteral("\r\n"));
    EXPECT_LE(odf.size(), held + 100);
    EXPECT_LE(fileBytes(out("ODF")).size(), qsizetype(held + 100) * 100);
    // Each R, M and D record the controller has, with a text, gives its line; none past it.
    for (const auto &k : kinds) {
        const QStringList lines = odf.filter(QRegularExpression(QStringLiteral("^%1\\d+=").arg(QLatin1Char(k.letter))));
        EXPECT_GT(lines.size(), k.operands * 9 / 10) << k.letter;
        EXPECT_LE(lines.size(), k.operands) << k.letter;
        int highest = 0;
        for (const QString &line : lines)
            highest = std::max(highest, line.mid(1, line.indexOf(QLatin1Char('=')) - 1).toInt());
        EXPECT_EQ(highest, k.operands - 1) << k.letter;
    }
}

// Counts shifted by exactly the bytes of whole records read as sound records: where the
// shift shows (a message list out of its entries' order, a screen text that starts inside
// the record before, a record of padding) the reading says so; the shapes that show none
// are those the README names, pinned here as converting without a word.
TEST(CravitShiftedCounts, ShiftsThatShowAreNamedAndOnlyTheNamedShapesPassUnseen)
{
    using namespace Legacy::Hdr;
    const auto remarksOf = [](const ArdunProject &p, const QByteArray &appended) {
        LegacyProject project;
        QString problem;
        QStringList remarks;
        const LegacyFileData file =
            LegacyFileFromBytes(legacyFile(Legacy::ProjectType, p.pjtBody() + appended), Legacy::ProjectType);
        EXPECT_EQ(ReadProject(file, project, &problem, &remarks), 0) << problem.toStdString();
        return remarks;
    };
    // R, M or D one too high over 18 bytes of padding, two screens, the last screen's
    // text of every length: always seen.
    for (int list = 0; list < 3; ++list) {
        for (int length = 1; length <= 33; ++length) {
            SCOPED_TRACE(QStringLiteral("list %1, last screen of %2").arg(list).arg(length).toStdString());
            ArdunProject p = sampleProject();
            p.screens[1] = ArdunProject::screen(QByteArray(length, 'N'));
            p.holdCounts();
            p.setWord(MessageCounts + 2 * list, 2);
            EXPECT_FALSE(remarksOf(p, QByteArray(18, '\x1a')).isEmpty());
        }
    }
    // A single screen longer than 18 characters, entries in order: unseen.
    ArdunProject single = sampleProject();
    single.messages[0][0] = ArdunProject::message(0x01, "MOTOR LIGADO");
    single.messages[1][0] = ArdunProject::message(0x02, "VELOCIDADE");
    single.messages[2][0] = ArdunProject::message(0x03, "TEMPERATURA");
    single.screens = {ArdunProject::screen("NIVEL DO TANQUE 1 @D10")};
    single.holdCounts();
    single.setWord(MessageCounts + 4, 2);
    EXPECT_TRUE(remarksOf(single, QByteArray(18, '\x1a')).isEmpty());

    // Two message counts wrong in opposite directions by one record: seen when the record
    // that moves breaks its new list's entry order (the entries falling from R to D),
    // unseen when it keeps it (rising).
    for (const bool falling : {true, false}) {
        for (int high = 0; high < 3; ++high) {
            for (int low = 0; low < 3; ++low) {
                if (high == low)
                    continue;
                SCOPED_TRACE(QStringLiteral("%1 entries, list %2 high, list %3 low")
                                 .arg(falling ? "falling" : "rising")
                                 .arg(high)
                                 .arg(low)
                                 .toStdString());
                ArdunProject p = sampleProject();
                for (int l = 0; l < 3; ++l)
                    p.messages[size_t(l)][0] = ArdunProject::message(falling ? 9 - 3 * l : 3 + 3 * l, "TEXTO");
                p.holdCounts();
                p.setWord(MessageCounts + 2 * high, 2);
                p.setWord(MessageCounts + 2 * low, 0);
                EXPECT_EQ(remarksOf(p, {}).isEmpty(), !falling);
            }
        }
    }
}

// A project of a controller family Korvel cannot open is refused as the family it cannot
// convert is, before any file is written; the families it opens convert.
TEST_F(ConversionRunTest, ControllerFamiliesKorvelCannotOpenAreRefused)
{
    const QString pjt = QDir::toNativeSeparators(input.filePath(QStringLiteral("OLD.PJT")));
    for (const int family : {0, 1, 2, 3, 4, 15}) {
        SCOPED_TRACE(family);
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
        ArdunProject p = sampleProject();
        p.setWord(Legacy::Hdr::Family, family);
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
        logLines.clear();
        const int outcome = converter->AcConvertExecute();
        if (family == 0 || family == 3) {
            EXPECT_EQ(outcome, 0) << logLines.join('\n').toStdString();
            EXPECT_EQ(outputFiles().size(), 7);
            continue;
        }
        EXPECT_EQ(outcome, 32030);
        QStringList expected{">>> Falha: Controlador não suportado para conversão de projeto"};
        expected.prepend(QStringLiteral("Arquivo: %1 - família de controlador %2, que o KORVEL não abre (ele abre a "
                                            "família 0, modelos 200 a 202, e a família 3, modelo 500)")
                                 .arg(pjt)
                                 .arg(family));
        EXPECT_EQ(converter->FailureLines(), expected);
        EXPECT_EQ(logLines, QStringList{kStepLines[0]} + expected);
        EXPECT_TRUE(outputFiles().isEmpty());
    }
}

// An input that is no regular file (a FIFO, a device, a folder) is named with what it is
// before it is opened: the run neither waits on it nor reads it as data.
TEST_F(ConversionRunTest, InputsThatAreNoRegularFilesAreNamedBeforeTheyAreRead)
{
    const QString fifo = QStringLiteral("Não é um arquivo comum, mas um FIFO (pipe com nome): não foi lido");
    const QString device = QStringLiteral("Não é um arquivo comum, mas um dispositivo: não foi lido");
    const QString folder = QStringLiteral("Não é um arquivo, mas uma pasta");
    struct Case {
        const char *ext;
        const char *kind;     // "fifo", "device" (a link to /dev/zero) or "folder"
        int status;           // 0: the run converts with a note
        QStringList said;     // the failure lines, or the note
    };
    const auto in = [this](const char *ext) {
        return QDir::toNativeSeparators(input.filePath(QStringLiteral("OLD.") + QLatin1String(ext)));
    };
    const Case cases[] = {
        {"PJT", "fifo", 32021,
         {QStringLiteral("Arquivo: %1 - %2").arg(in("PJT"), fifo),
          ">>> Falha: Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7"}},
        {"PJT", "folder", 32021,
         {QStringLiteral("Arquivo: %1 - %2").arg(in("PJT"), folder),
          ">>> Falha: Erro no acesso ao arquivo de projeto PJT do ARDUN5/6/7"}},
        {"LAD", "fifo", 62020, {QStringLiteral("Arquivo: %1").arg(in("LAD")), ">>> Falha: " + fifo}},
        {"LAD", "device", 62021, {QStringLiteral("Arquivo: %1").arg(in("LAD")), ">>> Falha: " + device}},
        {"LDD", "fifo", 0,
         {QStringLiteral("Arquivo de documentação não convertido: %1 - %2; o projeto fica sem a documentação das "
                         "linhas do programa")
              .arg(in("LDD"), fifo)}},
        {"RSI", "fifo", 0,
         {QStringLiteral("Arquivo de descrições não convertido: %1 - %2; o projeto fica sem as descrições dos "
                         "operandos R")
              .arg(in("RSI"), fifo)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ext) + " " + c.kind);
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
        ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
        const QString path = input.filePath(QStringLiteral("OLD.") + QLatin1String(c.ext));
        ASSERT_TRUE(QFile::remove(path));
        const QByteArray kind = c.kind;
        if (kind == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "device")
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            ASSERT_TRUE(QDir().mkdir(path));
        logLines.clear();
        EXPECT_EQ(converter->AcConvertExecute(), c.status) << logLines.join('\n').toStdString();
        if (c.status != 0) {
            EXPECT_EQ(converter->FailureLines(), c.said);
            EXPECT_TRUE(outputFiles().isEmpty());
        } else {
            EXPECT_EQ(converter->Notes(), c.said);
            EXPECT_EQ(outputFiles().size(), 7);
        }
        if (kind == "folder")
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
}

// An output name that is a link to a file in a folder that does not exist names the
// link's target and the folder; one whose target's folder exists is written through it.
TEST_F(ConversionRunTest, AnOutputNameLinkedToNothingNamesWhereItLeads)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("OLD")));
    const QString missing = output.filePath(QStringLiteral("falta"));
    ASSERT_TRUE(QFile::link(missing + QStringLiteral("/destino.PJW"), out("PJW")));
    EXPECT_EQ(converter->AcConvertExecute(), 17015);
    EXPECT_EQ(converter->FailureLines(),
              (QStringList{QStringLiteral("Arquivo: %1 - o nome é um atalho para %2/destino.PJW; %2: a pasta não existe")
                               .arg(out("PJW"), missing),
                           ">>> Falha: Falha de escrita em arquivo"}));
    EXPECT_TRUE(QFileInfo(out("PJW")).isSymLink());
    EXPECT_TRUE(outputFiles().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(missing));

    // The folder made, the same link takes the converted descriptor.
    ASSERT_TRUE(QDir().mkdir(missing));
    EXPECT_EQ(converter->AcConvertExecute(), 0);
    EXPECT_TRUE(QFileInfo(out("PJW")).isSymLink());
    EXPECT_EQ(TFileMannager::GetDataSize(missing + QStringLiteral("/destino.PJW")), 44832);
}

// A module the converter has no code for is named with the project file, its rack slot
// and its code, in the log and in the failure lines a command-line run prints.
TEST_F(ConversionRunTest, ModuleWithoutCatalogueCodeIsNamedInTheLog)
{
    const QString pjt = QDir::toNativeSeparators(input.filePath(QStringLiteral("OLD.PJT")));
    const struct {
        int code;
        const char *name;
    } cases[] = {{0x61, "QIZ780-01: Tensao/Corrente/Freq./Fase/Demanda"}, {0x60, "Módulo inválido, Cod (ARDUN): 96"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ArdunProject p = sampleProject();
        p.setSlot(4, c.code);
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
        logLines.clear();
        EXPECT_EQ(converter->AcConvertExecute(), 32040);
        const QStringList failure{
            QStringLiteral("Arquivo: %1 - posição 4 do bastidor: módulo de código %2 (%3)")
                .arg(pjt)
                .arg(c.code)
                .arg(QString::fromUtf8(c.name)),
            ">>> Falha: Módulo do controlador sem base de conversão"};
        EXPECT_EQ(converter->FailureLines(), failure);
        EXPECT_EQ(logLines, QStringList{kStepLines[0]} + failure);
        EXPECT_TRUE(outputFiles().isEmpty());
    }
}

} // namespace
