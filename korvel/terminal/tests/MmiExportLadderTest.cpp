// The ladder code the terminal export generates, on a program built in code.

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/MmiExport.h"
#include "platform/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

using namespace OperandTypeBit;
constexpr int Eve = 29, Enp = 40;

// A work set with its own temporary directory for the files written, removed together with the
// object. The constructor places no ENP element, so each test chooses its insertion point. mmi and
// ex are given pointers to members declared before them, which must outlive them.
struct Work {
    TLadderDocument program;
    TOperandDescription desc;
    std::unique_ptr<MmiConfigStruct> block = std::make_unique<MmiConfigStruct>();
    std::unique_ptr<TMmiApi> mmi;
    MmiExport ex;
    QTemporaryDir dir;

    Work()
    {
        block->displayLines = 2;
        block->displayColumns = 16;
        block->screenCount = 126;
        mmi = std::make_unique<TMmiApi>(block.get());
        ex.SetWork(&program, &desc, mmi.get());
        // A fixed time keeps the generated texts independent of the clock.
        ex.StampTime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    }
    void screen(int number, const QString &line0, const QString &line1, int dataType = 0)
    {
        mmi->InitEntry(TMmiApi::ListScreens, number, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line0, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line1, 1);
        mmi->EntryField(TMmiApi::ListScreens, number, 0).dataType = dataType;
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Prints the operand with a leading blank and four digits, " M0007" for M and 7, so that rung()
// can append it directly. Cells whose operand type is not in the map give an empty text.
QString operand(const LadderCell &cell)
{
    static const std::map<int, char> letters{{R, 'R'}, {M, 'M'}, {K, 'K'}, {O, 'O'}, {T, 'T'}};
    const auto it = letters.find(TLdProgAcs::OperandType(cell));
    if (it == letters.end())
        return QString();
    return QStringLiteral(" %1%2").arg(QLatin1Char(it->second)).arg(TLdProgAcs::OperandNumber(cell), 4, 10, QLatin1Char('0'));
}

// The elements that start on a line, "column mnemonic operands" joined by " | "; the
// operands of an element's lower rows are read below it.
QString rung(const TLdProgAcs &prog, int line)
{
    static const std::map<int, const char *> names{{2, "NOC"},  {3, "NCC"},  {4, "RLY"},  {5, "EQU"},
                                                   {9, "MOR"},  {12, "ADD"}, {21, "MOV"}, {22, "EFS"},
                                                   {23, "EFR"}, {24, "TMR"}, {29, "EVE"}, {40, "ENP"},
                                                   {42, "CFT"}};
    QStringList parts;
    for (int c = 0; c < TLdProgAcs::Columns; ++c) {
        const LadderCell &cell = *prog.CellAt(line, c);
        const int code = TLdProgAcs::ElementCode(cell);
        if (code <= 1 || TLdProgAcs::ElementRow(cell) != 0)
            continue;
        const auto it = names.find(code);
        QString text = QStringLiteral("%1 %2").arg(c).arg(QLatin1String(it == names.end() ? "?" : it->second));
        // Operands stand one to a row in the element's column: for MOV the constant above and the
        // memory below give "MOV K0000 M0000".
        for (int r = 0; r < TLdProgAcs::ElementHeight(cell); ++r)
            text += operand(*prog.CellAt(line + r, c));
        parts << text;
    }
    return parts.join(QStringLiteral(" | "));
}

} // namespace

TEST(MmiExportLadder, WorkedExampleGivesTheDocumentedLinesAndFiles)
{
    Work w;
    ASSERT_EQ(w.program.PlaceInstruction(100, 0, Enp), 0);
    ASSERT_EQ(w.program.SetOperands1(Eve, 10, 9, false, {T, 2}), 0);
    ASSERT_EQ(w.program.SetOperands1(Eve, 20, 9, false, {T, 5}), 0);
    w.screen(2, QStringLiteral("ALARME"), QStringLiteral("PRESSAO ALTA"));
    w.screen(5, QStringLiteral("NIVEL"), QStringLiteral("M0010"), 2);
    {
        QFile txt(w.path("MMICV_WP.TXT"));
        ASSERT_TRUE(txt.open(QIODevice::WriteOnly));
        // The text file exists beforehand because the report is appended to it; the check on how
        // the file begins depends on this line.
        txt.write("Projeto\r\n");
    }
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    w.ex.InsertionLine = 100;
    ASSERT_EQ(w.ex.GenerateLadder(w.path("MMICV_WP.LBF")), 0);

    const TLdProgAcs &p = w.program;
    EXPECT_EQ(rung(p, 100), QString());
    EXPECT_EQ(rung(p, 101), QStringLiteral("2 MOV K0000 M0000 | 3 MOV K0001 M0001"));
    EXPECT_EQ(rung(p, 102), QString());
    EXPECT_EQ(rung(p, 103), QStringLiteral("0 NOC R0001 | 8 MOV K0001 M0000"));
    EXPECT_EQ(rung(p, 104), QString());
    EXPECT_EQ(rung(p, 105), QStringLiteral("0 NOC R0000 | 7 MOV K0000 M0001 | 8 MOV K0000 M0000"));
    EXPECT_EQ(rung(p, 106), QString());
    EXPECT_EQ(rung(p, 107), QStringLiteral("0 ENP"));
    EXPECT_EQ(rung(p, 10), QStringLiteral("9 RLY R0000"));
    EXPECT_EQ(rung(p, 20), QStringLiteral("9 RLY R0001"));

    EXPECT_TRUE(w.program.DocumentationText(101).contains(QStringLiteral("Código inserido automaticamente")));
    EXPECT_EQ(w.program.DocumentationText(103),
              QStringLiteral("Condição para ativar mensagem nro: 005\n%1\n%2")
                  .arg(w.mmi->EntryLineText(TMmiApi::ListScreens, 5, 0), w.mmi->EntryLineText(TMmiApi::ListScreens, 5, 1)));
    EXPECT_EQ(w.desc.FindEntry(R, 1)->Description,
              QStringLiteral("Ativa mensagem: | %1 | %2 |")
                  .arg(w.mmi->EntryLineText(TMmiApi::ListScreens, 5, 0), w.mmi->EntryLineText(TMmiApi::ListScreens, 5, 1)));

    // Saved: descriptions, documentation and program; the report closes the text file.
    TLadderDocument saved;
    // Only the .LBF path is passed to GenerateLadder; the .ODF and .TXT files share its directory
    // and base name.
    ASSERT_EQ(saved.LoadFromFile(w.path("MMICV_WP.LBF")), 0);
    EXPECT_EQ(rung(saved, 105), rung(p, 105));
    EXPECT_TRUE(saved.DocumentationText(103).startsWith(QStringLiteral("Condição para ativar mensagem nro: 005")));
    TOperandDescription savedDesc;
    ASSERT_EQ(savedDesc.Load(w.path("MMICV_WP.ODF")), 0);
    EXPECT_TRUE(savedDesc.HasEntry(M, 0));
    QFile txt(w.path("MMICV_WP.TXT"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray bytes = txt.readAll();
    EXPECT_TRUE(bytes.startsWith("Projeto\r\n\r\n - - - - - - - [ "));
    EXPECT_TRUE(bytes.contains(platform::Cp1252::encode(QStringLiteral("de projeto para operação com as IHM´s modelo GII.\r\n"))));
    EXPECT_TRUE(bytes.contains(" - Definidos 2 contatos a partir de R0000 para gerar eventos\r\n"));
    EXPECT_TRUE(bytes.contains("linha de programa n\xfamero 101.\r\n\r\n"));
    EXPECT_TRUE(bytes.endsWith("indexada.\r\n"));
    // An empty line ended by a bare line feed would show up as two line feeds in a row.
    EXPECT_FALSE(bytes.contains("\n\n"));
}

TEST(MmiExportLadder, TooFewFreeLinesEndTheRunBeforeAnyChange)
{
    Work w;
    ASSERT_EQ(w.program.PlaceInstruction(10, 0, Enp), 0);
    // Something on the last lines leaves only two free.
    ASSERT_EQ(w.program.SetOperands1(2, TLdProgAcs::Lines - 3, 0, false, {R, 9}), 0);
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    w.ex.InsertionLine = 10;
    EXPECT_EQ(w.ex.GenerateLadder(w.path("MMICV_WP.LBF")), -1);
    EXPECT_TRUE(w.ex.LogLines().last().contains(QStringLiteral("3 linhas livres")));
    EXPECT_EQ(rung(w.program, 10), QStringLiteral("0 ENP"));
    EXPECT_FALSE(QFile::exists(w.path("MMICV_WP.LBF")));
    EXPECT_FALSE(QFile::exists(w.path("MMICV_WP.TXT")));
}

// The LED blocks, screens and keys draw on one numbering, so the expected table holds only when
// AllocateLeds runs before AnalyseScreens, and both before GenerateLadder. Fourteen lines go in at
// 50 to 63, which moves the ENP element and its documentation to 64.
TEST(MmiExportLadder, LedsMovedOutputsRotationAndToggleKeysFollowTheLayout)
{
    Work w;
    w.ex.SetLedTerminal(true);
    w.ex.RelocateOutputs = true;
    w.block->presentationMode = 1;
    // Five seconds become the value 500 in K0002, checked further down.
    w.block->rotationSeconds = 5;
    w.block->functionKeyCount = 3;
    // Records 0 and 2 have function 6 and get the flags R0019 and R0020; record 1 has function 2
    // and gets none.
    w.mmi->FunctionKey(0).function = 6;
    w.mmi->FunctionKey(0).operand = 30;
    w.mmi->FunctionKey(1).function = 2;
    w.mmi->FunctionKey(2).function = 6;
    w.mmi->FunctionKey(2).operand = 31;
    ASSERT_EQ(w.program.PlaceInstruction(50, 0, Enp), 0);
    ASSERT_EQ(w.program.SetDocumentation(50, QStringLiteral("Fim")), 0);
    ASSERT_EQ(w.program.SetOperands1(2, 0, 0, false, {O, 0}), 0);
    ASSERT_EQ(w.program.SetOperands1(2, 1, 0, false, {O, 12}), 0);
    ASSERT_EQ(w.program.SetOperands1(4, 2, 9, false, {O, 17}), 0);
    // Two EVE elements for screen 1: the upper one becomes the coil.
    ASSERT_EQ(w.program.SetOperands1(Eve, 3, 9, false, {T, 1}), 0);
    ASSERT_EQ(w.program.SetOperands1(Eve, 4, 9, false, {T, 1}), 0);
    w.screen(1, QStringLiteral("ALARME"), QString());
    ASSERT_EQ(w.desc.SetDescription(O, 0, QStringLiteral("Motor"), QStringLiteral("MOT")), 0);
    ASSERT_EQ(w.desc.SetDescription(O, 17, QStringLiteral("Sirene"), std::nullopt), 0);

    ASSERT_EQ(w.ex.AllocateLeds(), 0);
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    w.ex.InsertionLine = 50;
    ASSERT_EQ(w.ex.GenerateLadder(w.path("MMICV_WP.LBF")), 0);

    const TLdProgAcs &p = w.program;
    // M0000 LED mask, R0000-R0015 LED flags, M0001-M0004, R0016 screen flag, R0017 pulse,
    // R0018 search, K0000-K0002, R0019-R0020 key flags.
    const std::pair<int, const char *> lines[] = {
        {0, "0 NOC R0000"},
        {1, "0 NOC O0002"},
        {2, "9 RLY O0005"},
        {3, "9 RLY R0016"},
        {4, "9 EVE T0001"},
        {50, ""},
        {51, "0 MOV R0000 M0000 | 1 NOC R0018 | 2 MOV K0000 M0001 | 3 MOV K0001 M0002"},
        {53, "0 NOC R0016 | 1 NOC R0018 | 2 EQU M0004 K0000 | 7 MOV K0000 M0002 | 8 MOV K0000 M0001 | 9 EFR R0018"},
        {55, "0 NOC R0020 | 9 EFR R0020"},
        {56, "9 CFT R0031"},
        {57, "0 NOC R0019 | 9 EFR R0019"},
        {58, "9 CFT R0030"},
        {59, "1 TMR M0003 K0002 | 9 RLY R0017"},
        {60, "0 NCC R0017 | 9 EFS R0018"},
        {61, "0 NOC R0018 | 1 ADD M0004 K0001 M0004 | 2 MOR M0004 K0000 | 3 MOV K0000 M0004"},
        {64, "0 ENP"},
    };
    for (const auto &[line, text] : lines)
        EXPECT_EQ(rung(p, line), QString::fromLatin1(text)) << "line " << line;
    // rung() prints no vertical links, so they are tested apart. The link in column 8 joins the
    // line to the one below, which lets its condition also reach the column 9 element there.
    for (int line : {55, 57, 59})
        EXPECT_TRUE(p.CellAt(line, 8)->word[0] & LadderCellBits::LinkDown) << "line " << line;

    EXPECT_EQ(w.program.DocumentationText(64), QStringLiteral("Fim"));
    EXPECT_TRUE(w.program.DocumentationText(55).contains(QStringLiteral("'inverte contato'")));
    EXPECT_TRUE(w.program.DocumentationText(59).contains(QStringLiteral("modo rotativo")));
    EXPECT_TRUE(w.program.DocumentationText(53).startsWith(QStringLiteral("Condição para ativar mensagem nro: 001")));
    EXPECT_FALSE(w.program.HasDocumentation(57));

    auto text = [&](int type, int number) {
        const OperandDescEntry *e = w.desc.FindEntry(type, number);
        return e ? e->Description : QStringLiteral("<none>");
    };
    // A description moves along with its output: "Motor" goes from O0000 to R0000 and "Sirene"
    // from O0017 to O0005. R0001 and O0002 have none to take over and get a standard text.
    EXPECT_EQ(text(R, 0), QStringLiteral("Motor"));
    EXPECT_FALSE(w.desc.HasEntry(O, 0));
    EXPECT_EQ(text(R, 1), QStringLiteral("Flag de status do Led 1 da IHM"));
    EXPECT_EQ(text(R, 15), QStringLiteral("Reservado - não utilizar na aplicação"));
    EXPECT_EQ(text(M, 0), QStringLiteral("Máscara dos Led´s da IHM"));
    EXPECT_EQ(text(O, 2), QStringLiteral("Saída digital 2"));
    EXPECT_EQ(text(O, 5), QStringLiteral("Sirene"));
    EXPECT_EQ(text(K, 2), QStringLiteral("Tempo de permanencia da mensagem"));
    EXPECT_EQ(text(R, 18), QStringLiteral("Procura próxima mensagem ativa"));
    QString value;
    int flags = 0;
    int32_t v = 0;
    ASSERT_EQ(w.desc.GetConstant(K, 2, value, flags, v), 0);
    EXPECT_EQ(v, 500);

    QFile txt(w.path("MMICV_WP.TXT"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QString report = platform::Cp1252::decode(txt.readAll());
    EXPECT_TRUE(report.contains(QStringLiteral(" - Saída O0012 foi realocada para O0002\r\n")));
    EXPECT_TRUE(report.contains(QStringLiteral(" - Saída O0017 foi realocada para O0005\r\n")));
    // Exactly two, since O0000 went to a contact and is covered by the line on R0000 to R0015
    // instead.
    EXPECT_EQ(report.count(QStringLiteral("foi realocada")), 2);
    EXPECT_TRUE(report.contains(QStringLiteral(" - Alocados contatos R0000 a R0015 para substituírem")));
    EXPECT_TRUE(report.contains(QStringLiteral("linha de programa número 51.")));
    EXPECT_FALSE(report.contains(QStringLiteral("[OBS2]")));
}
