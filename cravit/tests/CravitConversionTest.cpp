#include "cravit/tests/ConverterTestSupport.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/project/TMmiApi.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"

#include "support/Texts.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using namespace Legacy::Hdr;

// The four words of converted cell (line, column).
std::array<uint16_t, 4> cell(const QByteArray &image, int line, int column)
{
    const LeReader r(image);
    const qsizetype at = TCravitConverter::LadderCells + (qsizetype(line) * 10 + column) * 8;
    return {r.u16At(at), r.u16At(at + 2), r.u16At(at + 4), r.u16At(at + 6)};
}

float pidReal(const QByteArray &image, int pid, int item)
{
    const uint32_t v = LeReader(image).u32At(pid * 44 + item * 4);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

using ProjectFileTest = ConverterFixture;

TEST_F(ProjectFileTest, ReadsTheWorkAreasAndRefusesCountsBeyondThem)
{
    ArdunProject p = sampleProject();
    p.setByte(NodeAddress, 0);
    load(p);
    const LegacyProject &w = converter->Project();
    EXPECT_EQ(w.byte(NodeAddress), 255);
    EXPECT_EQ(w.messages[0].size(), 1u);
    EXPECT_EQ(w.screens.size(), 2u);
    EXPECT_FLOAT_EQ(w.q[1], 2.25f);
    EXPECT_EQ(w.pids[1], QByteArray(Legacy::PidSize, '\0'));

    // Without a terminal no terminal record is read, whatever the counts say.
    ArdunProject quiet = sampleProject();
    quiet.setByte(Terminal, 0);
    load(quiet);
    EXPECT_TRUE(converter->Project().messages[0].empty());

    struct Case {
        const char *what;
        int at;
        int value;
    };
    for (const Case &c : {Case{"pid", PidCount, 9}, Case{"q", QCount, 501}, Case{"q<0", QCount, -1},
                          Case{"msg", MessageCounts + 2, 129}, Case{"screens", ScreenCount, 129}}) {
        ArdunProject bad = sampleProject();
        bad.countsFromLists = false;
        bad.setWord(c.at, c.value);
        ASSERT_TRUE(bad.writeTo(input.path(), QStringLiteral("OLD")));
        makeConverter();
        logLines.clear();
        EXPECT_EQ(converter->ReadProject(converter->InputFilePath(QStringLiteral("PJT"))), -1) << c.what;
        EXPECT_TRUE(logLines.isEmpty()) << c.what;
        // The count is what the failure line says was wrong.
        converter->LogFailure(-1);
        EXPECT_TRUE(logLines.last().contains(QString::number(c.value))) << c.what;
    }

    // A short file, another file type and a missing file.
    const QString pjt = converter->InputFilePath(QStringLiteral("PJT"));
    const QByteArray whole = legacyFile(Legacy::ProjectType, sampleProject().pjtBody());
    QFile f(pjt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(whole.left(whole.size() - 3));
    f.close();
    EXPECT_EQ(converter->ReadProject(pjt), -1);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(legacyFile(Legacy::LadderType, sampleProject().pjtBody()));
    f.close();
    EXPECT_EQ(converter->ReadProject(pjt), 32021);
    EXPECT_EQ(converter->ReadProject(input.filePath(QStringLiteral("nada.PJT"))), 32021);
    EXPECT_EQ(LegacyModuleName(96), QStringLiteral("Módulo inválido, Cod (ARDUN): 96"));
    EXPECT_EQ(LegacyModuleName(0x51), QStringLiteral("WAJ730-01: Controlador de IHM Local"));
}

using LadderConversionTest = ConverterFixture;

TEST_F(LadderConversionTest, CellsLinksConstantsAndPidRecords)
{
    ArdunProject p = sampleProject();
    p.lines[1][2].nodeFlags = 1; // its own node bits: the input only
    load(p);
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    EXPECT_EQ(lines, 2);
    // The cells are copied as they stand: node bits only where the legacy cell has them.
    const QByteArray &img = converter->LadderImage();

    // The coil of legacy column 7: links in 7 and 8, the coil in 9.
    EXPECT_EQ(cell(img, 0, 7), (std::array<uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(cell(img, 0, 8), (std::array<uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(cell(img, 0, 9), (std::array<uint16_t, 4>{4, 0, 16, 10}));
    EXPECT_EQ(cell(img, 0, 0), (std::array<uint16_t, 4>{2 | LadderCellBits::LinkDown, 0, 1, 5}));
    // Constant 500 becomes K0, 501 (hexadecimal) K1; 500 again is K0. The element in
    // column 1 carries a down link on its left edge: cell 0 gets it; the size fields
    // land in bits 0-2 and 4-6.
    EXPECT_EQ(cell(img, 0, 1), (std::array<uint16_t, 4>{5, 1, 128, 0}));
    // Its second row, whose own height field is 0, takes the height of its first row:
    // every cell of a Korvel element carries the element's height.
    EXPECT_EQ(cell(img, 1, 1), (std::array<uint16_t, 4>{5, 0x11, 128, 1}));
    EXPECT_EQ(cell(img, 1, 2)[3], 0);
    EXPECT_EQ(cell(img, 1, 2)[0], 5 | LadderCellBits::Input);
    // The link below reaches line 1 as an up link on the cell to the left.
    EXPECT_EQ(cell(img, 1, 0)[0], 2 | LadderCellBits::LinkUp);
    EXPECT_EQ(cell(img, 1, 0)[2], OperandTypeBit::Q);
    ASSERT_EQ(converter->ConstantTable().size(), 2u);
    EXPECT_EQ(converter->ConstantTable()[0].value, 500u);
    EXPECT_FALSE(converter->ConstantTable()[0].hex);
    EXPECT_TRUE(converter->ConstantTable()[1].hex);
    EXPECT_EQ(converter->QOperandList(), std::vector<int>{3});

    // PID: words unsigned then signed, values scaled by 100 / (high - low) plus low.
    const LeReader r(img);
    EXPECT_EQ(r.i32At(5 * 4), 65535);
    EXPECT_EQ(r.i32At(6 * 4), -1);
    EXPECT_FLOAT_EQ(pidReal(img, 0, 8), 20.0f);
    EXPECT_FLOAT_EQ(pidReal(img, 0, 10), 60.0f);
    // An empty slot (zero range) gets zeros, not a division by zero.
    EXPECT_EQ(pidReal(img, 1, 8), 0.0f);
    EXPECT_EQ(img.mid(44 + 32, 12), QByteArray(12, '\0'));
}

// The cells are copied as they stand, whether their elements carry node bits or not: no
// link is laid across the gaps of a row, no node bit is added, and the log says nothing
// of the ladder. (A program so converted whose end its logic does not reach is refused by
// the compiler, which names the end.)
TEST_F(LadderConversionTest, CellsAreCopiedAsTheyStandWithOrWithoutNodeBits)
{
    ArdunProject p = sampleProject();
    std::array<ArdunCell, 8> gaps{}, flagged{}, upper{}, lower{}, end{};
    gaps[0] = {2, 0, 0, 0, false, 4, 0};    // NOC I0 . . NOC I1 . . . RLY O0
    gaps[3] = {2, 0, 0, 0, false, 4, 1};
    gaps[7] = {4, 0, 0, 0, false, 5, 0};
    gaps[5] = {0, 2, 3, 1, false, 7, 99};   // an empty cell holding other bytes
    flagged[0] = {2, 3, 0, 0, false, 4, 2}; // the same with node bits
    flagged[7] = {4, 3, 0, 0, false, 5, 1};
    upper[0] = {2, 0, 0, 0, false, 4, 3};   // two contacts joined at their right edges
    upper[1] = {0, 0, 0, 0, true, 0, 0};    // (the legacy link hangs on this left edge)
    upper[7] = {4, 0, 0, 0, false, 5, 2};
    lower[0] = {2, 0, 0, 0, false, 4, 4};
    end[7] = {40, 0, 0, 0, false, 0, 0};    // the end of the program alone
    p.lines = {gaps, flagged, upper, lower, end};
    load(p);
    logLines.clear();
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    const QByteArray &img = converter->LadderImage();
    const auto words = [&](int line) {
        QStringList out;
        for (int c = 0; c < 10; ++c)
            out << QString::number(cell(img, line, c)[0], 16);
        return out.join(QLatin1Char(' '));
    };
    EXPECT_EQ(words(0), "2 0 0 2 0 0 0 1 1 4");
    EXPECT_EQ(words(1), "c002 0 0 0 0 0 0 1 1 c004");
    EXPECT_EQ(words(2), "1002 0 0 0 0 0 0 1 1 4");
    EXPECT_EQ(words(3), "2002 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ(words(4), "0 0 0 0 0 0 0 1 1 28");
    // The empty cell keeps its size byte only.
    EXPECT_EQ(cell(img, 0, 5), (std::array<uint16_t, 4>{0, 0x13, 0, 0}));
    EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
    EXPECT_TRUE(converter->Notes().isEmpty());
}

TEST_F(LadderConversionTest, EmptyCellKeepsItsLinkAndSizeByte)
{
    ArdunProject p = sampleProject();
    std::array<ArdunCell, 8> line{};
    line[3] = {0, 3, 2, 1, true, 7, 99};   // empty, but with a link, size fields and junk
    p.lines = {line};
    load(p);
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    EXPECT_EQ(cell(converter->LadderImage(), 0, 3), (std::array<uint16_t, 4>{0, 0x12, 0, 0}));
    EXPECT_EQ(cell(converter->LadderImage(), 0, 2)[0], LadderCellBits::LinkDown);
}

TEST_F(LadderConversionTest, FailsOnTooManyConstantsUnknownTypesAndBadSizes)
{
    ArdunProject p = sampleProject();
    p.lines.clear();
    for (int i = 0; i < 500; i += 8) {
        std::array<ArdunCell, 8> line{};
        for (int c = 0; c < 8 && i + c < 500; ++c)
            line[size_t(c)] = {5, 0, 0, 0, false, 8, 1000 + i + c};
        p.lines.push_back(line);
    }
    load(p);
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    EXPECT_EQ(converter->ConstantTable().size(), 500u);

    // Each failure is what the failure line then says (a fresh converter a case: the
    // first failure noted is the one kept).
    p.lines.back()[7] = {5, 0, 0, 0, false, 9, 9999};
    makeConverter();
    load(p);
    EXPECT_EQ(converter->ConvertLadder(lines), -1);
    EXPECT_EQ(failureReason(), QStringLiteral("Programa com mais de 500 constantes distintas"));

    // An operand type Korvel does not have is refused at its line and cell.
    ArdunProject badType = sampleProject();
    badType.lines[1][2] = {5, 0, 0, 0, false, 13, 1};
    makeConverter();
    load(badType);
    EXPECT_EQ(converter->ConvertLadder(lines), -1);
    EXPECT_EQ(failureReason(), QStringLiteral("Tipo de operando inválido (13) na linha 1, célula 2"));

    for (int32_t size : {-40, 2001 * 40}) {
        ArdunProject s = sampleProject();
        s.countsFromLists = false;
        s.setWord(PidCount, 1);
        s.setWord(QCount, 4);
        s.setWord(MessageCounts, 1);
        s.setWord(MessageCounts + 2, 1);
        s.setWord(MessageCounts + 4, 1);
        s.setWord(ScreenCount, 2);
        s.setLong(ProgramSize, size);
        load(s);
        EXPECT_EQ(converter->ConvertLadder(lines), -1) << size;
    }

    // A ladder file shorter than the program size says.
    ArdunProject shortLad = sampleProject();
    load(shortLad);
    QFile lad(converter->InputFilePath(QStringLiteral("LAD")));
    ASSERT_TRUE(lad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lad.write(legacyFile(Legacy::LadderType, shortLad.ladBody().left(70)));
    lad.close();
    EXPECT_EQ(converter->ConvertLadder(lines), -1);
    QFile::remove(converter->InputFilePath(QStringLiteral("LAD")));
    EXPECT_EQ(converter->ConvertLadder(lines), 17002);
}

// An element code Korvel has no instruction for (between its codes, the crossed-rung
// code, above its last) is taken over unchanged, with its flags, size byte and operand;
// each such cell is named where Korvel's editor shows it, and the run ends with notes.
TEST_F(LadderConversionTest, ElementCodesKorvelLacksAreTakenOverAndNamed)
{
    ArdunProject p = sampleProject();
    std::array<ArdunCell, 8> odd{};
    odd[0] = {20, 3, 1, 0, false, 2, 7};
    odd[1] = {44, 0, 0, 0, false, 0, 0};
    odd[2] = {53, 1, 0, 0, true, 3, 40};
    odd[3] = {54, 0, 0, 0, false, 8, 500}; // the sample's constant 500: K0
    odd[4] = {58, 0, 0, 0, false, 0, 0};
    odd[5] = {60, 2, 0, 0, false, 1, 1};
    odd[6] = {61, 0, 0, 0, false, 0, 0};
    odd[7] = {63, 0, 0, 0, false, 5, 9};   // in the output column: links in 7 and 8
    std::array<ArdunCell, 8> next{};
    next[0] = {62, 0, 0, 1, false, 0, 0};
    p.lines.push_back(odd);
    p.lines.push_back(next);
    load(p);
    logLines.clear();
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    EXPECT_EQ(lines, 4);
    const QByteArray &img = converter->LadderImage();
    EXPECT_EQ(cell(img, 2, 0), (std::array<uint16_t, 4>{20 | 0xC000, 1, OperandTypeBit::M, 7}));
    EXPECT_EQ(cell(img, 2, 1), (std::array<uint16_t, 4>{44 | LadderCellBits::LinkDown, 0, 0, 0}));
    EXPECT_EQ(cell(img, 2, 2), (std::array<uint16_t, 4>{53 | LadderCellBits::Input, 0, OperandTypeBit::D, 40}));
    EXPECT_EQ(cell(img, 2, 3), (std::array<uint16_t, 4>{54, 0, OperandTypeBit::K, 0}));
    EXPECT_EQ(cell(img, 2, 5), (std::array<uint16_t, 4>{60 | LadderCellBits::Output, 0, OperandTypeBit::R, 1}));
    EXPECT_EQ(cell(img, 2, 7), (std::array<uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(cell(img, 2, 8), (std::array<uint16_t, 4>{1, 0, 0, 0}));
    EXPECT_EQ(cell(img, 2, 9), (std::array<uint16_t, 4>{63, 0, OperandTypeBit::O, 9}));
    EXPECT_EQ(cell(img, 3, 0), (std::array<uint16_t, 4>{62, 0x10, 0, 0}));
    EXPECT_EQ(converter->ConstantTable().size(), 2u);

    const QString lad = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("LAD")));
    QStringList named;
    for (const auto &[code, at] : std::vector<std::pair<int, const char *>>{
             {20, "0002, C: 00"}, {44, "0002, C: 01"}, {53, "0002, C: 02"}, {54, "0002, C: 03"}, {58, "0002, C: 04"},
             {60, "0002, C: 05"}, {61, "0002, C: 06"}, {63, "0002, C: 09"}, {62, "0003, C: 00"}})
        named << QStringLiteral("%1: elemento desconhecido (%2) em L: %3, copiado como está; o KORVEL o desenha como "
                                "degrau riscado e a compilação o recusa até que a célula seja trocada")
                     .arg(lad)
                     .arg(code)
                     .arg(QLatin1String(at));
    EXPECT_EQ(converter->Notes(), named);
    EXPECT_EQ(logLines, named);
}

TEST_F(LadderConversionTest, DocumentationEntriesAndTheirLimits)
{
    ArdunProject p = sampleProject();
    load(p);
    ASSERT_EQ(converter->ConvertDocumentation(), 0);
    const QStringList &doc = converter->DocumentationLines();
    ASSERT_EQ(doc.size(), 11);
    EXPECT_EQ(doc[0], QStringLiteral("@0000,2:"));
    EXPECT_EQ(doc[1], QStringLiteral("PARTIDA DO MOTOR").leftJustified(63));
    EXPECT_EQ(doc[4], QStringLiteral("CONTINUACAO").leftJustified(63));
    EXPECT_EQ(doc[7], QStringLiteral("@0001,1:"));
    EXPECT_EQ(doc[8], QStringLiteral("PARADA").leftJustified(63));

    EXPECT_TRUE(converter->Notes().isEmpty());

    // Eleven records on one line keep nine; a line outside the program is skipped, its
    // record still consumed; one past the program's end (line 3 of two lines) is kept;
    // control bytes become blanks. Each is said and noted.
    ArdunProject many = sampleProject();
    many.docIndex = {2300};
    many.docRecords = {ArdunProject::docRecord("FORA")};
    for (int i = 0; i < 11; ++i) {
        many.docIndex.push_back(3);
        many.docRecords.push_back(ArdunProject::docRecord("R" + QByteArray::number(i) + (i == 0 ? "\r\x7f" : "")));
    }
    load(many);
    logLines.clear();
    ASSERT_EQ(converter->ConvertDocumentation(), 0);
    EXPECT_EQ(converter->DocumentationLines().size(), 1 + 27);
    EXPECT_EQ(converter->DocumentationLines()[0], QStringLiteral("@0003,9:"));
    EXPECT_EQ(converter->DocumentationLines()[1], QStringLiteral("R0").leftJustified(63));
    const QString ldd = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("LDD")));
    EXPECT_EQ(converter->Notes(),
              (QStringList{QStringLiteral("Documentação da linha 2300 ignorada: linha fora do programa"),
                           ldd + QStringLiteral(": documentação da linha 3 com 11 blocos de texto; o KORVEL guarda 9 "
                                                "por linha e os blocos 10 a 11 não foram convertidos"),
                           ldd + QStringLiteral(": documentação da linha 3, e o programa tem 2 linha(s) (a primeira é a "
                                                "linha 0); ela foi mantida no arquivo de documentação, mas nenhuma linha "
                                                "do programa a mostra"),
                           ldd + QStringLiteral(", documentação da linha 3: 2 caractere(s) de controle trocado(s) por espaço")}));
    EXPECT_EQ(logLines, converter->Notes());

    // A missing, damaged or short documentation file is named with what the project lacks,
    // and records after those the index lists with what was left out.
    const struct {
        const char *what;
        std::function<QByteArray(const QByteArray &)> damage; // none: the file removed
        QString note;
    } cases[] = {
        {"missing", {}, QStringLiteral("Arquivo de documentação não convertido: %1 - Arquivo especificado não encontrado; "
                                       "o projeto fica sem a documentação das linhas do programa")},
        {"random bytes", [](const QByteArray &b) { return QByteArray(b.size(), '\x5a'); },
         QStringLiteral("Arquivo de documentação não convertido: %1 - ")},
        {"short", [](const QByteArray &b) { return b.left(b.size() - 189 - 100); },
         QStringLiteral("%1: 2 de 3 registros de documentação ausentes (arquivo curto); o projeto fica sem eles")},
        {"records beyond the index", [](const QByteArray &b) { return b + QByteArray(189 + 10, 'A'); },
         QStringLiteral("%1: 2 registro(s) de documentação após os 3 que o índice lista; não foram convertidos")},
        {"cut to one data byte", [](const QByteArray &b) { return b.left(105 + 1); },
         QStringLiteral("%1: arquivo cortado no índice (1 de 600 bytes); o projeto fica sem a documentação das linhas "
                        "do programa")},
        {"cut inside the index", [](const QByteArray &b) { return b.left(105 + 10); },
         QStringLiteral("%1: arquivo cortado no índice (10 de 600 bytes); o projeto fica sem a documentação das linhas "
                        "do programa")},
    };
    for (const auto &c : cases) {
        makeConverter();
        load(sampleProject());
        const QString path = converter->InputFilePath(QStringLiteral("LDD"));
        if (c.damage) {
            const QByteArray bytes = fileBytes(path);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.damage(bytes));
        } else {
            QFile::remove(path);
        }
        ASSERT_EQ(converter->ConvertDocumentation(), 0) << c.what;
        ASSERT_EQ(converter->Notes().size(), 1) << c.what;
        EXPECT_TRUE(converter->Notes()[0].startsWith(c.note.arg(QDir::toNativeSeparators(path)))) << c.what << ": "
            << converter->Notes()[0].toStdString();
        EXPECT_EQ(converter->DocumentationLines().isEmpty(),
                  std::string(c.what) != "short" && std::string(c.what) != "records beyond the index")
            << c.what;
    }
}

TEST_F(LadderConversionTest, DescriptionsOfRegistersChannelsConstantsAndQValues)
{
    ArdunProject p = sampleProject();
    p.lines[1][3] = {2, 0, 0, 0, false, 10, 700};   // Q700: beyond the project's values
    load(p);
    int lines = 0;
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    ASSERT_EQ(converter->ConvertDescriptions(), 0);
    const QStringList expected = {
        "[R_OPERAND]", "R0000=,A", "R0002=,B",
        " ", "[M_OPERAND]", "M0001=,VELOCIDADE",
        " ", "[D_OPERAND]", "D0000=,TEMPERATURA",
        " ", " ",
        " ", "[K_OPERAND]", "K0000=,,500", "K0001=,,01F5H",
        " ", "[Q_OPERAND]", "Q0003=,,-4.000000", "Q0700=,,0.000000",
        " ", "[I_OPERAND]"};
    const QStringList &d = converter->DescriptionLines();
    ASSERT_GE(d.size(), expected.size() + 16);
    EXPECT_EQ(d.mid(0, expected.size()), expected);
    EXPECT_EQ(d[expected.size()], QStringLiteral("I0000=,ENTRADA 0"));
    EXPECT_EQ(d[expected.size() + 15], QStringLiteral("I0015=,ENTRADA 15"));
    EXPECT_EQ(d[expected.size() + 16], QStringLiteral(" "));
    EXPECT_EQ(d[expected.size() + 17], QStringLiteral("[O_OPERAND]"));
    EXPECT_EQ(d[expected.size() + 18], QStringLiteral("O0000=,SAIDA 0"));
    EXPECT_EQ(d.last(), QStringLiteral("[S_OPERAND]"));

    // An input module in slot 3 takes records 32-47; a short last record is taken as
    // it stands; a missing .DSI ends the list before its section.
    ArdunProject slot3 = sampleProject();
    slot3.setSlot(2, 255);
    slot3.setSlot(3, 0x11);
    std::vector<QByteArray> bsi(47, QByteArray("X"));
    slot3.descriptions[QStringLiteral("BSI")] = bsi;
    load(slot3);
    QFile b(converter->InputFilePath(QStringLiteral("BSI")));
    ASSERT_TRUE(b.open(QIODevice::Append));
    b.write("CURTO");
    b.close();
    ASSERT_EQ(converter->ConvertLadder(lines), 0);
    ASSERT_EQ(converter->ConvertDescriptions(), 0);
    const QStringList &d3 = converter->DescriptionLines();
    const qsizetype i0 = d3.indexOf(QStringLiteral("[I_OPERAND]"));
    ASSERT_GT(i0, 0);
    EXPECT_EQ(d3[i0 + 1], QStringLiteral("I0000=,X"));
    EXPECT_EQ(d3[i0 + 15], QStringLiteral("I0014=,X"));
    EXPECT_EQ(d3[i0 + 16], QStringLiteral("I0015=,CURTO"));
    EXPECT_EQ(d3[i0 + 17], QStringLiteral(" "));

    // The short record is said; the named channels of slots 1 and 2, which hold no input
    // or output module, are not taken: said, with the slots.
    const QString bsiFile = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("BSI")));
    EXPECT_EQ(converter->Notes(),
              (QStringList{bsiFile + QStringLiteral(": o arquivo termina dentro do registro 48 (posição 3 do bastidor, "
                                                    "canal 15) (5 de 31 bytes); ele foi convertido como está e pode estar "
                                                    "incompleto"),
                           bsiFile + QStringLiteral(": 32 descrição(ões) de canais de entrada e saída não convertida(s): "
                                                    "as posições 1, 2 do bastidor não têm canal de entrada ou saída que as receba")}));

    // A missing .DSI leaves its own section out and is noted; the rest is written.
    QFile::remove(converter->InputFilePath(QStringLiteral("DSI")));
    ASSERT_EQ(converter->ConvertDescriptions(), 0);
    const QStringList &without = converter->DescriptionLines();
    EXPECT_FALSE(without.contains(QStringLiteral("[D_OPERAND]")));
    EXPECT_TRUE(without.contains(QStringLiteral("M0001=,VELOCIDADE")));
    EXPECT_TRUE(without.contains(QStringLiteral("K0000=,,500")));
    EXPECT_EQ(without.last(), QStringLiteral("[S_OPERAND]"));
    EXPECT_EQ(converter->Notes().filter(QStringLiteral("DSI")).size(), 1);
}

// What the description step cannot take as it stands is said and noted: the channels of
// a controller with fixed modules (no slot maps them), and control bytes, which become
// blanks so that no written line is split.
TEST_F(LadderConversionTest, DescriptionsNotTakenAsTheyStandAreNoted)
{
    ArdunProject fixed = sampleProject();
    fixed.setWord(Legacy::Hdr::Family, 3);
    for (int s = 0; s < Legacy::SlotCount; ++s)
        fixed.setSlot(s, Legacy::EmptySlot);
    load(fixed);
    ASSERT_EQ(converter->ConvertDescriptions(), 0);
    const QString bsi = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("BSI")));
    EXPECT_EQ(converter->Notes(),
              QStringList{bsi + QStringLiteral(": 32 descrição(ões) de canais de entrada e saída não convertida(s): o "
                                               "controlador do projeto (modelo 500) tem módulos fixos, sem as posições do "
                                               "bastidor a que o arquivo se refere")});
    const QStringList &d = converter->DescriptionLines();
    EXPECT_EQ(d[d.indexOf(QStringLiteral("[I_OPERAND]")) + 1], QStringLiteral(" "));

    ArdunProject controls = sampleProject();
    controls.descriptions[QStringLiteral("DSI")] = {"TEMP\rERATURA", "", "A\tB\x1f"};
    makeConverter();
    load(controls);
    logLines.clear();
    ASSERT_EQ(converter->ConvertDescriptions(), 0);
    const QStringList &lines = converter->DescriptionLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("D0000=,TEMP ERATURA")));
    EXPECT_TRUE(lines.contains(QStringLiteral("D0002=,A B ")));
    for (const QString &l : lines)
        EXPECT_FALSE(std::any_of(l.begin(), l.end(), [](QChar c) { return c.unicode() < 0x20; })) << l.toStdString();
    const QString dsi = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("DSI")));
    // Records are counted from 1, as the project file's are, with the operand they describe.
    EXPECT_EQ(converter->Notes(),
              (QStringList{dsi + QStringLiteral(", registro 1 (D0000): 1 caractere(s) de controle trocado(s) por espaço"),
                           dsi + QStringLiteral(", registro 3 (D0002): 2 caractere(s) de controle trocado(s) por espaço")}));
    EXPECT_EQ(logLines, converter->Notes());
}

using DescriptorConversionTest = ConverterFixture;

TEST_F(DescriptorConversionTest, ModelsModulesAndTexts)
{
    struct Case {
        int family, cpu;
        int32_t model;
        int status;
    };
    // A family Korvel cannot open is refused as model 300 is (not written with model 0).
    for (const Case &c : {Case{0, 17, 202, 0}, Case{0, 14, 200, 0}, Case{1, 10, 300, 32030}, Case{2, 10, 0, 32030},
                          Case{0, 10, 201, 0}}) {
        makeConverter(); // a refusal noted outside a run stays the one a later failure names
        ArdunProject p = sampleProject();
        p.setWord(Family, c.family);
        p.setWord(Cpu, c.cpu);
        load(p);
        EXPECT_EQ(converter->BuildDescriptor(), c.status) << c.family << "/" << c.cpu;
        EXPECT_EQ(converter->Access().Descriptor().model, c.model) << c.family << "/" << c.cpu;
    }
    // Model 201 with its slots.
    const V10xx_AppConfigStruct &d = converter->Access().Descriptor();
    ASSERT_EQ(d.moduleCount, 4);
    EXPECT_EQ(d.modules[1].code, 1240001);
    EXPECT_EQ(d.modules[1].kind, 5013);
    EXPECT_EQ(d.modules[1].position, 1);
    EXPECT_EQ(d.modules[1].slotByte, 0x11);
    EXPECT_EQ(d.modules[2].code, 1213001);
    EXPECT_EQ(d.modules[2].channelCount, 16);
    EXPECT_NE(d.modules[2].channels[15].kind, 0);
    EXPECT_FALSE(d.modules[2].channels[0].text.isEmpty());
    EXPECT_EQ(d.modules[4].kind, 5000);
    EXPECT_EQ(d.name, QStringLiteral("NOVO"));
    EXPECT_EQ(d.description, QStringLiteral("Projeto OLD (ARDUN6/7)"));
    EXPECT_EQ(d.responsible, QStringLiteral("Responsável não definido"));
    EXPECT_EQ(d.nodeAddress, 7);
    EXPECT_EQ(d.allocation[0], 100);
    EXPECT_EQ(d.allocation[3], 0);
    EXPECT_EQ(d.allocation[6], 30);
    EXPECT_EQ(d.allocation[12], 1);
    EXPECT_EQ(d.timerBits, 3);
    EXPECT_EQ(d.analogBits, 2);
    EXPECT_EQ(d.firstDate, d.thirdDate);
    EXPECT_GT(d.firstDate, 40000.0);

    // The placeholders speak the program's language, as Korvel's own defaults do.
    {
        struct English {
            English() { SetTextLanguage(1); }
            ~English() { SetTextLanguage(0); }
        } english;
        load(sampleProject());
        ASSERT_EQ(converter->BuildDescriptor(), 0);
        EXPECT_EQ(d.description, QStringLiteral("Project OLD (ARDUN6/7)"));
        EXPECT_EQ(d.responsible, QStringLiteral("Responsible not defined"));
        EXPECT_EQ(d.company, QStringLiteral("Company not defined"));
    }

    // Model 500: the three modules of the controller, positions 0 to 2.
    ArdunProject five = sampleProject();
    five.setWord(Family, 3);
    load(five);
    ASSERT_EQ(converter->BuildDescriptor(), 0);
    EXPECT_EQ(d.model, 500);
    ASSERT_EQ(d.moduleCount, 3);
    EXPECT_EQ(d.modules[1].code, 9510001);
    EXPECT_EQ(d.modules[2].code, 9530001);
    EXPECT_EQ(d.modules[2].position, 2);
    EXPECT_EQ(d.modules[2].slotByte, 0);
    EXPECT_GT(d.modules[2].channelCount, 16);

    // A module kind without a catalogue code.
    ArdunProject bad = sampleProject();
    bad.setSlot(5, 0x61);
    load(bad);
    EXPECT_EQ(converter->BuildDescriptor(), 32040);
    EXPECT_EQ(converter->FailedModuleCode, 0x61);

    // An output name the name field cannot hold (a converter of its own: the failure a
    // run notes first is the one it keeps).
    makeConverter();
    load(sampleProject());
    converter->SetOutputPath(output.filePath(QString(32, QLatin1Char('n')) + QStringLiteral(".PJW")));
    EXPECT_EQ(converter->BuildDescriptor(), -1);
    EXPECT_TRUE(failureReason().endsWith(QString(32, QLatin1Char('n'))));
}

TEST(CravitCatalogue, EveryModuleKindWithItsCatalogueCode)
{
    const std::pair<int, int32_t> kinds[] = {{0x02, 1209001}, {0x11, 1213001}, {0x21, 1217001}, {0x31, 1230001},
                                            {0x41, 1260001}, {0x51, 1240001}, {0x71, 1283001}, {0x81, 1280001},
                                            {0x91, 1285002}, {0xC0, 1285004}};
    for (const auto &[legacy, catalogue] : kinds) {
        int32_t code = 0;
        EXPECT_EQ(TCravitConverter::CatalogueCode(legacy, code), 0) << legacy;
        EXPECT_EQ(code, catalogue) << legacy;
    }
    for (int legacy : {0x61, 0xA1, 0xB1, 0xD0, 0xF0, 256, -1}) {
        int32_t code = 1;
        EXPECT_EQ(TCravitConverter::CatalogueCode(legacy, code), 32040) << legacy;
    }
}

using TerminalConversionTest = ConverterFixture;

TEST_F(TerminalConversionTest, MessagesScreensKeysOptionsAndPasswords)
{
    load(sampleProject());
    ASSERT_EQ(converter->BuildDescriptor(), 0);
    ASSERT_EQ(converter->ConvertTerminal(), 0);
    MmiConfigStruct &t = converter->Access().Terminal();
    TMmiApi api(&t, nullptr, TAppAccess::TerminalProfile());
    EXPECT_EQ(t.modelId, 1);
    EXPECT_EQ(api.ModelName(), QStringLiteral("IHM Local QOT16"));
    EXPECT_EQ(t.displayColumns, 16);

    const MmiEntryRecord &msg = api.Entry(1, 5);
    EXPECT_EQ(msg.list, 1);
    EXPECT_EQ(api.EntryLineText(1, 5, 0), QStringLiteral("MOTOR LIGADO    "));
    EXPECT_EQ(msg.fields[0].column, 6);
    EXPECT_EQ(msg.fields[0].length, 10);
    EXPECT_EQ(msg.fields[0].dataType, 1);
    EXPECT_EQ(msg.fields[0].operand, 5);
    EXPECT_EQ(msg.fields[0].flags, 0x8000);
    EXPECT_EQ(api.Entry(2, 3).fields[0].flags, 0);

    const MmiEntryRecord &temp = api.Entry(4, 0);
    EXPECT_EQ(temp.list, 4);
    EXPECT_EQ(temp.fields[0].column, 5);
    EXPECT_EQ(temp.fields[0].length, 4);
    EXPECT_EQ(temp.fields[0].dataType, 3);
    EXPECT_EQ(temp.fields[0].operand, 12);
    EXPECT_EQ(api.EntryLineText(4, 0, 0), QStringLiteral("TEMP            "));
    const MmiEntryRecord &date = api.Entry(4, 1);
    EXPECT_EQ(date.fields[0].line, 1);
    EXPECT_EQ(date.fields[0].dataType, 2);
    EXPECT_EQ(date.fields[0].operand, 7);
    EXPECT_EQ(date.fields[0].flags, 8);
    EXPECT_EQ(api.EntryLineText(4, 1, 0), QStringLiteral("DATA            "));
    EXPECT_EQ(api.EntryLineText(4, -1, 0), QStringLiteral("BEM VINDO       "));
    EXPECT_EQ(api.EntryLineText(4, -1, 1), QStringLiteral("LINHA 2         "));

    EXPECT_EQ(t.functionKeys[0].function, 1);
    EXPECT_EQ(t.functionKeys[0].operand, 12);
    EXPECT_EQ(t.functionKeys[1].operand, 5);
    EXPECT_EQ(t.refreshIndex, 4);
    EXPECT_EQ(t.messageFormat, 2);
    EXPECT_EQ(t.identifierFormat, 3);
    EXPECT_EQ(t.presentationMode, 1);
    EXPECT_EQ(t.rotationSeconds, 5);
    EXPECT_EQ(QByteArray(t.supervisor.password.data()), QByteArray("1234"));
    EXPECT_EQ(QByteArray(t.operatorLevel.password.data()), QByteArray("40000"));
    EXPECT_EQ(t.supervisor.ranges[1], 10);
    EXPECT_EQ(t.supervisor.ranges[4], -1);
    EXPECT_EQ(t.operatorLevel.ranges[2], -1);
    EXPECT_EQ(t.operatorLevel.ranges[5], 2);
    EXPECT_EQ(t.operatorLevel.ranges[6], -1);
}

TEST_F(TerminalConversionTest, TerminalTypeAndRefusedEntries)
{
    // Without the local terminal controller: the remote terminal; model 500: KYV550.
    ArdunProject remote = sampleProject();
    remote.setSlot(1, 255);
    load(remote);
    ASSERT_EQ(converter->BuildDescriptor(), 0);
    ASSERT_EQ(converter->ConvertTerminal(), 0);
    EXPECT_EQ(converter->Access().Terminal().modelId, 2);
    ArdunProject five = sampleProject();
    five.setWord(Family, 3);
    load(five);
    ASSERT_EQ(converter->BuildDescriptor(), 0);
    ASSERT_EQ(converter->ConvertTerminal(), 0);
    EXPECT_EQ(converter->Access().Terminal().modelId, 3);

    // A project without terminal: the cleared block.
    ArdunProject none = sampleProject();
    none.setByte(Terminal, 0);
    load(none);
    ASSERT_EQ(converter->ConvertTerminal(), 0);
    EXPECT_EQ(converter->Access().Terminal().modelId, 0);
    EXPECT_EQ(converter->Access().Terminal().supervisor.ranges[0], -1);

    struct Case {
        const char *what;
        std::function<void(ArdunProject &)> change;
        int status;
    };
    // (A message of entry 127, and a screen past the 126 the terminal holds, are refused
    // as they are read: the damaged copies of the run's tests.)
    const Case cases[] = {
        {"marker @X", [](ArdunProject &p) { p.screens.push_back(ArdunProject::screen("A @X3")); }, 32041},
        {"marker without number", [](ArdunProject &p) { p.screens.push_back(ArdunProject::screen("A @R")); }, 32041},
        {"date format 4", [](ArdunProject &p) { p.screens.push_back(ArdunProject::screen("@F4:1")); }, 32041},
    };
    for (const Case &c : cases) {
        ArdunProject p = sampleProject();
        c.change(p);
        load(p);
        ASSERT_EQ(converter->BuildDescriptor(), 0);
        EXPECT_EQ(converter->ConvertTerminal(), c.status) << c.what;
        // The keys, options and passwords are set all the same.
        EXPECT_EQ(converter->Access().Terminal().functionKeys[0].operand, 12) << c.what;
    }
}

// A field marker is its type letter and the decimal number right after it: a sign or a
// blank there is refused as an unknown letter is, and so is a number above what the
// field holds. The refusal names the project file, the screen, its line and the marker,
// the failure line says it was a screen's, and the run leaves nothing behind.
TEST_F(TerminalConversionTest, ARefusedFieldMarkerNamesTheFileTheScreenAndTheMarker)
{
    const struct {
        QByteArray text;
        bool initial;
        QString place;
    } cases[] = {
        {"NIVEL @Z99", false, QStringLiteral("tela 3 de 3, linha 1 (\"NIVEL @Z99\"): marcador de campo inválido \"@Z99\"")},
        {"Nivel @D-5", false, QStringLiteral("tela 3 de 3, linha 1 (\"Nivel @D-5\"): marcador de campo inválido \"@D-5\"")},
        {"Nivel @M 7", false, QStringLiteral("tela 3 de 3, linha 1 (\"Nivel @M 7\"): marcador de campo inválido \"@M 7\"")},
        {"OK\nNivel @R+3 C", false,
         QStringLiteral("tela 3 de 3, linha 2 (\"Nivel @R+3 C\"): marcador de campo inválido \"@R+3\"")},
        {"@F2: 7", false, QStringLiteral("tela 3 de 3, linha 1 (\"@F2: 7\"): marcador de campo inválido \"@F2:\"")},
        {"@Q1", true, QStringLiteral("tela inicial, linha 1 (\"@Q1\"): marcador de campo inválido \"@Q1\"")},
        // A number the field's 16-bit operand cannot hold.
        {"NIVEL @D70000", false,
         QStringLiteral("tela 3 de 3, linha 1 (\"NIVEL @D70000\"): o marcador de campo \"@D70000\" dá o número 70000, acima "
                        "de 32767, o maior que o campo guarda")},
        {"@R99999", false,
         QStringLiteral("tela 3 de 3, linha 1 (\"@R99999\"): o marcador de campo \"@R99999\" dá o número 99999, acima de "
                        "32767, o maior que o campo guarda")},
        {"HORA\n@F1:40000", false,
         QStringLiteral("tela 3 de 3, linha 2 (\"@F1:40000\"): o marcador de campo \"@F1:40000\" dá o número 40000, acima "
                        "de 32767, o maior que o campo guarda")},
        // The number as typed, whatever its length; the marker up to its last digit, also
        // where a blank parts the time field's number from its format.
        {"@D4294967296", false,
         QStringLiteral("tela 3 de 3, linha 1 (\"@D4294967296\"): o marcador de campo \"@D4294967296\" dá o número "
                        "4294967296, acima de 32767, o maior que o campo guarda")},
        {"HORA @F1 40000 H", false,
         QStringLiteral("tela 3 de 3, linha 1 (\"HORA @F1 40000 H\"): o marcador de campo \"@F1 40000\" dá o número 40000, "
                        "acima de 32767, o maior que o campo guarda")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.constData());
        ArdunProject p = sampleProject();
        if (c.initial)
            p.setText(InitialScreen, c.text.leftJustified(Legacy::ScreenSize, '\0', true));
        else
            p.screens.push_back(ArdunProject::screen(c.text));
        makeConverter();
        load(p);
        ASSERT_EQ(converter->BuildDescriptor(), 0);
        EXPECT_EQ(converter->ConvertTerminal(), 32041);
        logLines.clear();
        converter->LogFailure(32041);
        EXPECT_EQ(logLines,
                  (QStringList{QStringLiteral("Arquivo: %1 - %2")
                                   .arg(QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("PJT"))), c.place),
                               QStringLiteral(">>> Falha: Identificador de variável inválido em tela")}));
        logLines.clear();
        EXPECT_NE(converter->AcConvertExecute(), 0);
        EXPECT_TRUE(outputFiles().isEmpty()) << outputFiles().join(' ').toStdString();
    }
}

// Control bytes of message and screen texts become blanks (the line feed still parts a
// screen's two lines). A message or screen record that holds them is named as it is read,
// with the counts that place it (a count that is wrong makes records be read from the
// wrong place); the initial screen of the header is named by the terminal step.
TEST_F(TerminalConversionTest, ControlBytesOfTheTextsAreBlankedAndNoted)
{
    ArdunProject p = sampleProject();
    p.messages[0][0] = ArdunProject::message(0x85, "MOTOR\rLIGADO");
    p.screens[1] = ArdunProject::screen("DA\tTA\n@F2:7");
    p.setText(InitialScreen, QByteArray("BEM\x1bVINDO\nLINHA 2"));
    logLines.clear();
    load(p);
    const QString pjt = QDir::toNativeSeparators(converter->InputFilePath(QStringLiteral("PJT")));
    const QString placed = QStringLiteral("o registro pode ter sido lido fora do lugar, com os registros antes dele, se "
                                          "uma contagem estiver errada: confira as contagens (%1)");
    const QStringList read{
        pjt + QStringLiteral(": mensagem R 1 de 1 tem 1 caractere(s) de controle no texto, trocado(s) por espaço; ")
            + placed.arg(QStringLiteral("registros PID: 1, valores Q: 4, mensagens R: 1")),
        pjt + QStringLiteral(": tela 2 de 2 tem 1 caractere(s) de controle no texto, trocado(s) por espaço; ")
            + placed.arg(QStringLiteral("registros PID: 1, valores Q: 4, mensagens R: 1, mensagens M: 1, mensagens D: 1, "
                                        "telas: 2"))};
    EXPECT_EQ(logLines, read);
    ASSERT_EQ(converter->BuildDescriptor(), 0);
    logLines.clear();
    ASSERT_EQ(converter->ConvertTerminal(), 0);
    TMmiApi api(&converter->Access().Terminal(), nullptr, TAppAccess::TerminalProfile());
    EXPECT_EQ(api.EntryLineText(1, 5, 0).trimmed(), QStringLiteral("MOTOR LIGADO"));
    EXPECT_EQ(api.EntryLineText(4, 1, 0).trimmed(), QStringLiteral("DA TA"));
    EXPECT_EQ(api.Entry(4, 1).fields[0].line, 1);
    EXPECT_EQ(api.EntryLineText(4, -1, 0).trimmed(), QStringLiteral("BEM VINDO"));
    const QStringList initial{pjt + QStringLiteral(", tela inicial: 1 caractere(s) de controle trocado(s) por espaço")};
    EXPECT_EQ(logLines, initial);
    EXPECT_EQ(converter->Notes(), read + initial);
}

TEST_F(TerminalConversionTest, ScreenLineMarkers)
{
    MmiConfigStruct block;
    TMmiApi api(&block, nullptr, TAppAccess::TerminalProfile());
    api.SetModel(1);
    struct Case {
        QByteArray line, after;
        int status, column, length, dataType, operand, flags;
    };
    const Case cases[] = {
        {"TEMP @D12", "TEMP     ", 0, 5, 4, 3, 12, 0},
        {"@F2:7", "     ", 0, 0, 5, 2, 7, 8},
        {"V=@m40 /", "V=&/    ", 0, 2, 6, 2, 40, 0},
        {"V=@m 40", "V=@m 40", 32041, -2, 0, 0, 0, 0}, // the number starts right after the letter
        {"V=@D-5", "V=@D-5", 32041, -2, 0, 0, 0, 0},
        {"@R32767", "       ", 0, 0, 7, 1, 32767, 0},
        {"@R32768", "@R32768", 32041, -2, 0, 0, 0, 0},
        {"@F3:32767", "         ", 0, 0, 9, 2, 32767, 10},
        {"@F3:32768", "@F3:32768", 32041, -2, 0, 0, 0, 0},
        {"X @/ Y", "X &/ Y", 0, -1, 0, 0, 0, 0},
        {"SEM CAMPO", "SEM CAMPO", 0, -1, 0, 0, 0, 0},
        // Within the display's 16 columns: a field past them is left out, one running past
        // them is cut at the last.
        {"NIVEL DO TANQUE 1 @D10", "NIVEL DO TANQUE 1     ", 0, -1, 0, 0, 0, 0},
        {"TEMPERATURA @D12 C", "TEMPERATURA       ", 0, 12, 4, 3, 12, 0},
    };
    for (const Case &c : cases) {
        api.Entry(4, 0) = MmiEntryRecord();
        QByteArray line = c.line;
        EXPECT_EQ(converter->ConvertScreenLine(line, 0, api, 0), c.status) << c.line.constData();
        EXPECT_EQ(line, c.after) << c.line.constData();
        const MmiFieldRecord &f = api.Entry(4, 0).fields[0];
        if (c.column == -2)
            continue; // refused
        if (c.column < 0) {
            EXPECT_EQ(api.Entry(4, 0).fieldCount, 0) << c.line.constData();
            continue;
        }
        EXPECT_EQ(f.column, c.column) << c.line.constData();
        EXPECT_EQ(f.length, c.length) << c.line.constData();
        EXPECT_EQ(f.dataType, c.dataType) << c.line.constData();
        EXPECT_EQ(f.operand, c.operand) << c.line.constData();
        EXPECT_EQ(f.flags, c.flags) << c.line.constData();
    }
}

} // namespace

// Each reader over the bytes of a file gives what it gives over the file: the same
// status, work areas, image, lines and log, for a whole project, damaged files (cut,
// another type, a bad check, missing) and a short last description record.
TEST_F(ProjectFileTest, ReadersOverBytesMatchTheFileReaders)
{
    const QStringList exts = {"PJT", "LAD", "LDD", "RSI", "MSI", "DSI", "BSI"};
    const int16_t types[] = {Legacy::ProjectType, Legacy::LadderType, Legacy::TextType, Legacy::TextType,
                             Legacy::TextType,    Legacy::TextType,   Legacy::TextType};
    struct Case {
        const char *what;
        std::function<void(const QString &path, QByteArray &bytes)> damage;   // on every file
    };
    const auto everyFile = [](const char *ext, std::function<void(QByteArray &)> f) {
        return [ext, f](const QString &path, QByteArray &bytes) {
            if (path.endsWith(QLatin1String(ext)))
                f(bytes);
        };
    };
    const Case cases[] = {
        {"whole", {}},
        {"cut project", everyFile(".PJT", [](QByteArray &b) { b.chop(3); })},
        {"cut ladder", everyFile(".LAD", [](QByteArray &b) { b.chop(7); })},
        {"ladder of another type", everyFile(".LAD", [](QByteArray &b) { b[101] = char(Legacy::TextType); })},
        {"bad check on the documentation", everyFile(".LDD", [](QByteArray &b) { b[99] = char(b[99] ^ 1); })},
        {"cut documentation", everyFile(".LDD", [](QByteArray &b) { b.chop(100); })},
        {"short description header", everyFile(".MSI", [](QByteArray &b) { b.truncate(50); })},
        {"short last description", everyFile(".BSI", [](QByteArray &b) { b.append("CURTO"); })},
        {"no ladder", everyFile(".LAD", [](QByteArray &b) { b = QByteArray(); })},
        {"no descriptions", everyFile(".DSI", [](QByteArray &b) { b = QByteArray(); })},
    };
    for (const Case &c : cases) {
        ArdunProject p = sampleProject();
        p.descriptions[QStringLiteral("BSI")] = std::vector<QByteArray>(20, QByteArray("X"));
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
        std::array<LegacyFileData, 7> fromBytes;
        for (int i = 0; i < exts.size(); ++i) {
            const QString path = converter->InputFilePath(exts[i]);
            QByteArray bytes = fileBytes(path);
            if (c.damage)
                c.damage(path, bytes);
            QFile::remove(path);
            // An empty result stands for a missing file.
            if (!bytes.isEmpty()) {
                ASSERT_TRUE(platform::FilePaths::writeWhole(path, bytes));
                fromBytes[size_t(i)] = LegacyFileFromBytes(bytes, types[i]);
            } else {
                fromBytes[size_t(i)] = ReadLegacyFile(path, types[i]);
                EXPECT_EQ(fromBytes[size_t(i)].status, 17002) << c.what;
            }
        }

        struct Result {
            int project = 0, ladder = 0, lines = 0, documentation = 0, descriptions = 0;
            QByteArray header, image;
            std::vector<QByteArray> pids, screens, messages;
            std::array<float, Legacy::MaxQ> q{};
            QStringList doc, desc, log;
        };
        const auto collect = [&](Result &r) {
            const LegacyProject &w = converter->Project();
            r.header = w.header;
            r.pids.assign(w.pids.begin(), w.pids.end());
            r.screens = w.screens;
            for (const auto &list : w.messages)
                r.messages.insert(r.messages.end(), list.begin(), list.end());
            r.q = w.q;
            r.image = converter->LadderImage();
            r.doc = converter->DocumentationLines();
            r.desc = converter->DescriptionLines();
            r.log = logLines;
        };
        Result files, bytes;
        for (Result *r : {&files, &bytes}) {
            converter->ClearWorkAreas();
            converter->Access().Reset();
            logLines.clear();
            const bool byBytes = r == &bytes;
            r->project = byBytes ? converter->ReadProject(fromBytes[0])
                                 : converter->ReadProject(converter->InputFilePath(QStringLiteral("PJT")));
            r->ladder = byBytes ? converter->ConvertLadder(r->lines, fromBytes[1]) : converter->ConvertLadder(r->lines);
            r->documentation =
                byBytes ? converter->ConvertDocumentation(fromBytes[2]) : converter->ConvertDocumentation();
            r->descriptions =
                byBytes ? converter->ConvertDescriptions({fromBytes[3], fromBytes[4], fromBytes[5], fromBytes[6]})
                        : converter->ConvertDescriptions();
            collect(*r);
        }
        EXPECT_EQ(bytes.project, files.project) << c.what;
        EXPECT_EQ(bytes.ladder, files.ladder) << c.what;
        EXPECT_EQ(bytes.lines, files.lines) << c.what;
        EXPECT_EQ(bytes.documentation, files.documentation) << c.what;
        EXPECT_EQ(bytes.descriptions, files.descriptions) << c.what;
        EXPECT_EQ(bytes.header, files.header) << c.what;
        EXPECT_EQ(bytes.pids, files.pids) << c.what;
        EXPECT_EQ(bytes.screens, files.screens) << c.what;
        EXPECT_EQ(bytes.messages, files.messages) << c.what;
        EXPECT_EQ(bytes.q, files.q) << c.what;
        EXPECT_EQ(bytes.image, files.image) << c.what;
        EXPECT_EQ(bytes.doc, files.doc) << c.what;
        EXPECT_EQ(bytes.desc, files.desc) << c.what;
        EXPECT_EQ(bytes.log, files.log) << c.what;
    }
}
