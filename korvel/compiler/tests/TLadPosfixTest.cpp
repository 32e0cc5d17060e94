/*
 * Draws small ladder programs as rows of text, runs the postfix builder over them and compares the
 * records it writes, in its work file and in memory, with fixed text. The fixture's records()
 * draws, builds and reads the file back, while errorOf() keeps only the error number a build
 * raises. Some failures are returned by ProcessProgram as a status and others are raised and
 * caught by nodeErrorOf, so a test must use the form that fits its error.
 */
#include "TLadNodeFixture.h"

#include "korvel/compiler/TLadPosfix.h"
#include "support/TFileMannager.h"

#include <QFile>

using FrontendTest::nodeErrorOf;
using FrontendTest::WorkFolderTest;
using LadderPicture::draw;

namespace {

class LadPosfix : public WorkFolderTest
{
protected:
    // The records of the drawing, as written to the postfix file (end byte dropped) and
    // handed on in memory.
    QByteArray records(const QStringList &rows, int *status = nullptr)
    {
        TLadPosfix posfix(*env);
        draw(posfix, 0, rows);
        const int st = posfix.ProcessProgram();
        if (status)
            *status = st;
        const QByteArray data = dataOf(posfix.PostfixFileName());
        // The code generator takes the same bytes in memory.
        if (st == 0) {
            EXPECT_EQ(posfix.PostfixData(), data);
        }
        // A finished file ends with the NUL end byte, which is dropped here. chopped(1) needs at
        // least one byte, so this suits only programs whose file gets written.
        return data.chopped(1);
    }

    // Gives the content behind the file header. A file that cannot be opened as this type gives an
    // empty array and no error of its own.
    static QByteArray dataOf(const QString &path)
    {
        TFileMannager file;
        QByteArray data;
        if (file.OpenFile(path, TLadPosfix::FileType) == 0)
            file.ReadAll(data);
        file.Close();
        return data;
    }

    // The status that ProcessProgram returns is dropped, so 0 says only that no node error was
    // raised.
    int errorOf(const QStringList &rows)
    {
        TLadPosfix posfix(*env);
        draw(posfix, 0, rows);
        return nodeErrorOf([&] { posfix.ProcessProgram(); });
    }
};

// Line i holds the contacts R(2i) and R(2i+1), and the bar behind the second one joins it to the
// line below. Two lines give "NOC=R0 NOC=R1| - - - - - - - RLY=R900" and "NOC=R2 NOC=R3"; the
// seven links fill up the nine columns before the coil.
QStringList parallelSeries(int lines)
{
    QStringList rows;
    for (int i = 0; i < lines; ++i)
        rows << QStringLiteral("NOC=R%1 NOC=R%2%3").arg(2 * i).arg(2 * i + 1).arg(i + 1 < lines ? "|" : "")
                    + (i == 0 ? QStringLiteral(" - - - - - - - RLY=R900") : QString());
    return rows;
}

} // namespace

// A record starts with the logic number, counted from 1, and the logic's first line, counted from
// 0. Contacts come out from the last drawn to the first, with * for series and + for parallel, so
// R1 and R2 in series give NOC(R0002)^NOC(R0001)*. Elements such as TMR and ADD follow their input
// without an operator.
TEST_F(LadPosfix, EachLogicShapeGivesItsPostfixRecord)
{
    struct Case {
        const char *name;
        QStringList rows;
        const char *record;
    };
    const std::vector<Case> cases = {
        {"series", {"NOC=R1 NOC=R2 - - - - - - - RLY=O3"}, ":0001,0000,NOC(R0002)^NOC(R0001)*=RLY(O0003);"},
        {"parallel over a vertical link", {"NOC=R1| - - - - - - - - RLY=O0", "NOC=R2"},
         ":0001,0000,NOC(R0002)^NOC(R0001)+=RLY(O0000);"},
        {"coil on the power line", {"- - - - - - - - - RLY=O0"}, ":0001,0000,=RLY(O0000);"},
        {"two coils in parallel", {"- - - - - - - -| - RLY=O0", ". . . . . . . . - RLY=O1"},
         ":0001,0000,=RLY(O0000)=RLY(O0001);"},
        {"first input from the power line", {"- TMR=M1 - - - - - - - RLY=O0", "NOC=R1 :=M2"},
         ":0001,0000,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(O0000);"},
        {"element after a contact", {"NCC=I2 ADD=M1 - - - - - - - RLY=R5", ". :=K3", ". :=M4"},
         ":0001,0000,NCC(I0002)ADD(M0001,K0003,M0004)=RLY(R0005);"},
        {"series of parallels",
         {"NOC=R0 NOC=R1| - - - - - - - RLY=R9", "NOC=R2 NOC=R3"},
         ":0001,0000,NOC(R0003)^NOC(R0002)*^NOC(R0001)^NOC(R0000)*+=RLY(R0009);"},
        {"two logics", {"NOC=R1 - - - - - - - - RLY=O0", "- - - - - - - - - ENP"},
         ":0001,0000,NOC(R0001)=RLY(O0000);:0002,0001,=ENP();"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int status = -1;
        EXPECT_EQ(records(c.rows, &status).toStdString(), c.record);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(LadPosfix, FileLayout)
{
    TLadPosfix posfix(*env);
    draw(posfix, 0, {"NOC=R1 - - - - - - - - RLY=O0"});
    EXPECT_EQ(posfix.PostfixFileName(), env->WorkDir + "KORVEL_WP.PFS");
    ASSERT_EQ(posfix.ProcessProgram(), 0);
    QFile f(posfix.PostfixFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 272 + 34);
    EXPECT_EQ(bytes.mid(146, 20), QByteArray("Arquivo Fonte Posfix"));
    EXPECT_EQ(bytes.at(188), 101);
    // The explicit length of 33 characters and the end byte keeps the final NUL in the comparison.
    EXPECT_EQ(bytes.mid(272), QByteArray(":0001,0000,NOC(R0001)=RLY(O0000);\0", 34));
}

TEST_F(LadPosfix, EmptyProgramCreatesNoFile)
{
    TLadPosfix posfix(*env);
    EXPECT_EQ(posfix.ProcessProgram(), 30203);
    EXPECT_FALSE(QFile::exists(posfix.PostfixFileName()));
}

// The first logic's record is already in the file when the contact without an operand stops the
// second one. records() would cut off its semicolon, so dataOf is used directly.
TEST_F(LadPosfix, FailureLeavesTheFileWithoutEndByte)
{
    TLadPosfix posfix(*env);
    draw(posfix, 0, {"NOC=R1 - - - - - - - - RLY=O0", "NOC - - - - - - - - RLY=O1"});
    EXPECT_EQ(nodeErrorOf([&] { posfix.ProcessProgram(); }), 31211);
    EXPECT_EQ(dataOf(posfix.PostfixFileName()), QByteArray(":0001,0000,NOC(R0001)=RLY(O0000);"));
}

TEST_F(LadPosfix, EquationErrors)
{
    // 24 lines of two contacts: 49 output branches; 25 lines: 51.
    EXPECT_EQ(errorOf(parallelSeries(24)), 0);
    // This shape gives 2n + 1 branches for n lines, so 49 is accepted and 51 refused; an even
    // count cannot be drawn with it.
    EXPECT_EQ(errorOf(parallelSeries(25)), 31007);
    // A bridge: the middle contact joins the two series paths.
    EXPECT_EQ(errorOf({"NOC=R1 -| NOC=R2| - - - - - - RLY=R9", "NOC=R3| NOC=R5 .|", ". NOC=R4 -"}), 31220);
}

TEST_F(LadPosfix, DumpsGoToTheWorkFolder)
{
    env->FileHeaderTexts.productName = QStringLiteral("KORVEL");
    env->FileHeaderTexts.version = QStringLiteral("2.9.03");
    env->FileHeaderTexts.releaseDate = QStringLiteral("Mai/2010");
    TLadPosfix posfix(*env);
    draw(posfix, 0, {"NOC=R1 - - - - - - - - RLY=O0"});
    posfix.SetDump(true);
    ASSERT_EQ(posfix.ProcessProgram(), 0);
    QFile f(workFile("POSFIX.TXT"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()),
              "# KORVEL - V2.9.03 - Released: Mai/2010\n# Program Ladder Equation File\n\n"
              "| --- Logica: 01 ----------------------------------------\n"
              "| :0001,0000,NOC(R0001)=RLY(O0000);\n\n");
    EXPECT_TRUE(QFile::exists(workFile("NODE.TXT")));
}

// The expected text comes from OperandText itself, so no format is pinned here: the two methods
// only have to agree. A change of format in one must be made in the other.
TEST_F(LadPosfix, OperandsAreWrittenAsOperandTextWritesThem)
{
    struct Case {
        int number;
        bool defined;
        bool hex;
    };
    const Case cases[] = {{0, true, false},      {7, true, false},     {42, true, false},   {9999, true, false},
                          {10000, true, false},  {32767, true, false}, {-1, true, false},   {-42, true, false},
                          {-1000, true, false},  {-32768, true, false}, {5, false, false},  {0x2A, true, true},
                          {-1, true, true},      {0x1234, true, true}, {3, false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << (c.defined ? "" : " undefined") << (c.hex ? " hex" : ""));
        TLadPosfix posfix(*env);
        draw(posfix, 0, {"NOC=M1 - - - - - - - - RLY=O0"});
        LadderCell &cell = *posfix.CellAt(0, 0);
        // The cell word has 16 bits: -1 is stored as FFFFh and -32768 as 8000h.
        cell.word[3] = uint16_t(int16_t(c.number));
        if (!c.defined)
            cell.word[0] |= LadderCellBits::OperandUndefined;
        posfix.HexDisplay = c.hex ? 1 : 0;
        QString operand;
        posfix.OperandText(cell, operand);
        EXPECT_EQ(posfix.ElementText(0, 0), "NOC(" + operand + ")");
    }
}

TEST_F(LadPosfix, LogicAfterAWideMeshOfLinksKeepsItsRecord)
{
    // Thirty lines of links joined down every column: hundreds of traced cells in the
    // first logic, then a small logic traced with the same bookkeeping.
    QStringList rows;
    for (int i = 0; i < 30; ++i) {
        QString row;
        for (int c = 0; c < 9; ++c)
            row += QLatin1String(i + 1 < 30 ? "-| " : "- ");
        rows << row + (i == 0 ? QStringLiteral("RLY=O0") : QStringLiteral("."));
    }
    rows << QStringLiteral("NOC=R1 NOC=R2 - - - - - - - RLY=O3");
    EXPECT_EQ(records(rows).toStdString(), ":0001,0000,=RLY(O0000);:0002,0030,NOC(R0002)^NOC(R0001)*=RLY(O0003);");
}

TEST_F(LadPosfix, WorkFileIsOptionalAndNeedsItsFolder)
{
    const QStringList rows = {"NOC=R1 - - - - - - - - RLY=O0"};
    const QByteArray expected(":0001,0000,NOC(R0001)=RLY(O0000);\0", 34);
    {
        TLadPosfix posfix(*env);
        posfix.SetWorkFile(false);
        draw(posfix, 0, rows);
        ASSERT_EQ(posfix.ProcessProgram(), 0);
        // Without the work file the copy in memory still carries the end byte.
        EXPECT_EQ(posfix.PostfixData(), expected);
        EXPECT_FALSE(QFile::exists(posfix.PostfixFileName()));
    }
    // A missing work folder fails before any logic is built, as creating the file did.
    env->WorkDir = workFile("missing") + QDir::separator();
    TLadPosfix posfix(*env);
    draw(posfix, 0, rows);
    EXPECT_EQ(posfix.ProcessProgram(), 15205);
    EXPECT_TRUE(posfix.PostfixData().isEmpty());
    EXPECT_FALSE(QFile::exists(posfix.PostfixFileName()));
}
