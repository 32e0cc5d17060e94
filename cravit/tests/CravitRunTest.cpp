#include "cravit/tests/ConverterTestSupport.h"
#include "support/TFileMannager.h"

#include <gtest/gtest.h>

namespace {

using ConversionRunTest = ConverterFixture;

const QStringList kStepLines = {
    "...Gerando arquivo de projeto .PJW", "...Gerando arquivo de projeto .MMI", "...Gerando arquivo de projeto .LBF",
    "...Gerando arquivo de projeto .LDF", "...Gerando arquivo de projeto .ODF", "...Gerando arquivo de projeto .PFC",
    "...Gerando arquivo de projeto .RFB"};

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
    EXPECT_TRUE(ldf.startsWith("@0005,2:\r\nPARTIDA DO MOTOR "));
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
}

TEST_F(ConversionRunTest, ModuleWithoutCatalogueCodeIsNamedInTheLog)
{
    ArdunProject p = sampleProject();
    p.setSlot(4, 0x61);
    ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
    EXPECT_EQ(converter->AcConvertExecute(), 32040);
    EXPECT_EQ(logLines, (QStringList{kStepLines[0], "Módulo: QIZ780-01: Tensao/Corrente/Freq./Fase/Demanda",
                                     ">>> Falha: Módulo do controlador sem base de conversão"}));
    EXPECT_TRUE(outputFiles().isEmpty());
}

} // namespace
