// Screen analysis and operand allocation of the terminal export, on a program, operand
// descriptions and terminal block built in code.

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/MmiExport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

namespace {

using namespace OperandTypeBit;
constexpr int Noc = 2, Pid = 27, Eve = 29, Enp = 40;

// A work set: a program with its ENP element on line 100, empty descriptions and a
// two-line terminal.
struct Work {
    TLadderDocument program;
    TOperandDescription desc;
    // The block lives on the heap and is handed to mmi as a raw pointer, so mmi is declared after
    // it and destroyed before it.
    std::unique_ptr<MmiConfigStruct> block = std::make_unique<MmiConfigStruct>();
    std::unique_ptr<TMmiApi> mmi;
    // SetWork hands this object pointers to the members above, so it stays behind them in the
    // struct: members are destroyed in reverse order.
    MmiExport ex;
    int nextLine = 0;

    Work()
    {
        block->displayLines = 2;
        block->displayColumns = 16;
        block->screenCount = 126;
        mmi = std::make_unique<TMmiApi>(block.get());
        // EXPECT_EQ is needed here because the ASSERT macros return from the function, which does
        // not compile in a constructor.
        EXPECT_EQ(program.PlaceInstruction(100, 0, Enp), 0);
        ex.SetWork(&program, &desc, mmi.get());
    }
    // A screen with text; `dataType` on its first field.
    void screen(int number, const QString &line0, const QString &line1, int dataType = 0)
    {
        mmi->InitEntry(TMmiApi::ListScreens, number, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line0, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line1, 1);
        // The type of field 0 decides the kind of screen: a test that passes 2 expects
        // supervision, the default 0 means alarm or status.
        mmi->EntryField(TMmiApi::ListScreens, number, 0).dataType = dataType;
    }
    void eve(int screenNumber) { ASSERT_EQ(program.SetOperands1(Eve, nextLine++, 9, false, {T, screenNumber}), 0); }
    // A contact that makes the program use the operand.
    void use(int type, int number) { ASSERT_EQ(program.SetOperands1(Noc, nextLine++, 0, false, {type, number}), 0); }
    void key(int index, int function, int operand = 0)
    {
        // The count only grows, so keys may be added in any order: record 17 followed by record 5
        // leaves it at 18.
        block->functionKeyCount = std::max(block->functionKeyCount, index + 1);
        mmi->FunctionKey(index).function = function;
        mmi->FunctionKey(index).operand = int16_t(operand);
    }
    QString description(int type, int number) const
    {
        const OperandDescEntry *e = desc.FindEntry(type, number);
        return e ? e->Description : QStringLiteral("<none>");
    }
    bool hasValue(int number, int value) const
    {
        QString text;
        int flags = 0;
        int32_t v = 0;
        // The ValueSet flag is tested as well, since v starts at 0 and a constant without a value
        // could otherwise pass for one that holds 0.
        return desc.GetConstant(K, number, text, flags, v) == 0 && (flags & OperandDescEntry::ValueSet) && v == value;
    }
};

} // namespace

// AllocateBlock looks for the first run of n unused numbers at or above start. It returns the
// first number of the run and moves start just past it, or returns -1 and leaves start alone. With
// start 10, length 4 and R12 used, 10 to 13 fails, the run begins at 13, and start ends at 17.
TEST(MmiExportAllocation, BlocksFollowTheRulesOfStartRangeAndUse)
{
    struct Case {
        const char *what;
        int start, n;
        std::initializer_list<int> used;
        int first, startAfter;
    };
    // The last number of the range is 2999. From 2993 a block of four meets R2996, would have to
    // move to 2997 to 3000, and so fails.
    const Case cases[] = {
        {"empty program", 0, 4, {}, 0, 4},
        {"first number used", 0, 1, {0}, 1, 2},
        {"a used number inside the block pushes it past", 0, 4, {3}, 4, 8},
        {"raised start past a used operand", 10, 4, {12, 20}, 13, 17},
        {"used numbers below the start do not count", 5, 2, {0, 1, 2}, 5, 7},
        {"last number alone", 2999, 1, {}, 2999, 3000},
        {"the whole block must lie in the range", 2997, 4, {}, -1, 2997},
        {"pushed out of the range", 2993, 4, {2996}, -1, 2993},
        {"start past the range", 3000, 1, {}, -1, 3000},
        {"last free number used", 2999, 1, {2999}, -1, 2999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Work w;
        for (int u : c.used)
            w.use(R, u);
        // Operands of another type never block.
        w.use(M, c.start);
        int start = c.start;
        EXPECT_EQ(w.ex.AllocateBlock(R, start, c.n), c.first);
        EXPECT_EQ(start, c.startAfter);
    }
}

// Occupied memories come from the PID records as well as from the operands in the cells. A pair
// starting at M0 meets the setpoint, one starting at M1 meets the process variable in M2, so the
// first free pair is M3 and M4.
TEST(MmiExportAllocation, MemoriesOfPidRecordsAreNeverHandedOut)
{
    Work w;
    ASSERT_EQ(w.program.SetOperands1(Pid, 0, 3, false, {T, 0}), 0);
    w.program.PidRecord(0)->SP = 0;
    w.program.PidRecord(0)->PV = 2;
    int start = 0;
    // M0 is free in the cells but is the PID setpoint; M2 is its process variable.
    EXPECT_EQ(w.ex.AllocateBlock(M, start, 2), 3);
    EXPECT_EQ(start, 5);
}

// Number 7 starts with a text and a tag, so the test shows that DefineConstant replaces both
// instead of only adding the value.
TEST(MmiExportAllocation, DefineConstantDescribesWithAnEmptyTagAndStoresTheValue)
{
    Work w;
    ASSERT_EQ(w.desc.SetDescription(K, 7, QStringLiteral("old"), QStringLiteral("TAG")), 0);
    EXPECT_EQ(w.ex.DefineConstant(QStringLiteral("Constante de Gerencia de IHM"), 7, 5), 0);
    EXPECT_EQ(w.description(K, 7), QStringLiteral("Constante de Gerencia de IHM"));
    EXPECT_EQ(w.desc.GetTag(K, 7), QString());
    EXPECT_TRUE(w.hasValue(7, 5));
}

// Screens are collected from the EVE elements and ordered by number, although the program selects
// 5 before 2. A default entry follows, numbered one above the highest selected screen, here 6. It
// counts as an alarm screen, which is why two alarm screens and one supervision screen stand
// against a collected count of two.
TEST(MmiExportAnalysis, WorkedExampleCollectsAndAllocatesInOrder)
{
    Work w;
    w.screen(2, QStringLiteral("ALARME BOMBA"), QStringLiteral("PRESSAO ALTA"));
    w.screen(3, QStringLiteral("SEM EVE"), QStringLiteral("nunca"));
    w.screen(5, QStringLiteral("NIVEL"), QStringLiteral("M0010"), 2);
    w.eve(5);
    w.eve(2);
    // An existing tag of an allocated memory is replaced by the empty one.
    ASSERT_EQ(w.desc.SetDescription(M, 0, QStringLiteral("velha"), QStringLiteral("ATIVA")), 0);

    ASSERT_EQ(w.ex.AnalyseScreens(), 0);

    const QVector<MmiExport::Screen> screens{{2, false}, {5, true}, {6, false}};
    EXPECT_EQ(w.ex.Screens(), screens);
    EXPECT_EQ(w.ex.CollectedCount(), 2);
    EXPECT_EQ(w.ex.AlarmCount(), 2);
    EXPECT_EQ(w.ex.SupervisionCount(), 1);
    const MmiExport::Operands &o = w.ex.Allocated();
    // The four memories come as one block, M0000 to M0003. The contacts begin with one flag per
    // selected screen, R0000 and R0001, followed by pulse and search.
    EXPECT_EQ(o.screenMemory, 0);
    EXPECT_EQ(o.messageMemory, 1);
    EXPECT_EQ(o.timerMemory, 2);
    EXPECT_EQ(o.indexMemory, 3);
    EXPECT_EQ(o.screenFlags, 0);
    EXPECT_EQ(o.pulseContact, 2);
    EXPECT_EQ(o.searchContact, 3);
    EXPECT_EQ(o.constantBase, 0);
    // The three entries use K0000 to K0002, each holding its position as value; K0003 is reserved
    // on top and has no description after the analysis.
    EXPECT_EQ(o.constantLast, 3);
    EXPECT_EQ(o.keyFlags, -1);
    EXPECT_EQ(o.ledMask, -1);
    EXPECT_EQ(w.ex.StartM, 4);
    EXPECT_EQ(w.ex.StartR, 4);
    EXPECT_EQ(w.ex.StartK, 4);

    EXPECT_EQ(w.description(M, 0), QStringLiteral("Tela ativa corrente"));
    EXPECT_EQ(w.desc.GetTag(M, 0), QString());
    EXPECT_EQ(w.description(M, 1), QStringLiteral("Nro da mensagem de alarme/superv. corrente"));
    // The timer memory is reserved but gets no description in this run.
    EXPECT_FALSE(w.desc.HasEntry(M, 2));
    for (int j = 0; j <= 2; ++j) {
        EXPECT_TRUE(w.hasValue(j, j)) << j;
        EXPECT_EQ(w.description(K, j), QStringLiteral("Constante de Gerencia de IHM"));
    }
    EXPECT_FALSE(w.desc.HasEntry(K, 3));

    const QStringList log{
        QStringLiteral("... Identificadas 2 tela(s) de alarme/status e 1 tela(s) de supervisão"),
        QStringLiteral("... Alocada memória M0000 para indicar a tela ativa corrente"),
        QStringLiteral("... Alocada memória M0001 para indicar a mensagem ativa corrente"),
        QStringLiteral("... Alocados flags para ativação das telas de mensagens a partir de R0000"),
        QStringLiteral("... Alocadas constantes a partir de K0000 para referencia das telas"),
        // The screen no EVE element selects is named, with its first line.
        QStringLiteral("... Não exportada: Tela T0003 \"SEM EVE\": nenhum elemento EVE do programa a seleciona"),
    };
    EXPECT_EQ(w.ex.LogLines(), log);
    EXPECT_EQ(w.ex.LeftOut(),
              QStringList({QStringLiteral("Tela T0003 \"SEM EVE\": nenhum elemento EVE do programa a seleciona")}));
}

// Screen 0 has text but no EVE element selects it, so the 0 in the result is the default entry and
// not that screen. With no flags to serve, pulse and search are not allocated either, while three
// constants are still reserved although only K0000 gets a value.
TEST(MmiExportAnalysis, WithoutEveOnlyTheDefaultEntryAndThreeConstants)
{
    Work w;
    w.screen(0, QStringLiteral("TELA"), QStringLiteral("ZERO"));
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    const QVector<MmiExport::Screen> screens{{0, false}};
    EXPECT_EQ(w.ex.Screens(), screens);
    const MmiExport::Operands &o = w.ex.Allocated();
    EXPECT_EQ(o.screenFlags, -1);
    EXPECT_EQ(o.pulseContact, -1);
    EXPECT_EQ(o.searchContact, -1);
    EXPECT_EQ(o.constantBase, 0);
    EXPECT_EQ(o.constantLast, 2);
    EXPECT_TRUE(w.hasValue(0, 0));
    EXPECT_FALSE(w.desc.HasEntry(K, 1));
    EXPECT_EQ(w.ex.StartR, 0);
    EXPECT_EQ(w.ex.LogLines().value(0),
              QStringLiteral("... Identificadas 1 tela(s) de alarme/status e 0 tela(s) de supervisão"));
    EXPECT_FALSE(w.ex.LogLines().join('\n').contains(QStringLiteral("R0")));
}

// Screen 4 yields one flag, R0000, so pulse is R0001 and search R0002; collecting it twice would
// push search to R0003. The default entry takes number 5.
TEST(MmiExportAnalysis, TwoEveForOneScreenCollectItOnce)
{
    Work w;
    w.screen(4, QStringLiteral("A"), QStringLiteral("B"));
    w.eve(4);
    w.eve(4);
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    const QVector<MmiExport::Screen> screens{{4, false}, {5, false}};
    EXPECT_EQ(w.ex.Screens(), screens);
    EXPECT_EQ(w.ex.Allocated().searchContact, 2);
}

// Each operand type moves on its own: M51 sends the four memories from 50 to 52, R101 sends the
// two flags from 100 to 102, and K0 sends the constants to 1. Every allocation raises the start
// number for the next one, so pulse, search and key flags follow at 104, 105 and 106.
TEST(MmiExportAnalysis, UsedOperandsAndStartNumbersMoveEveryBlock)
{
    Work w;
    w.screen(1, QStringLiteral("A"), QString());
    w.screen(7, QStringLiteral("B"), QString());
    w.eve(1);
    w.eve(7);
    w.key(0, 6);
    w.key(1, 2);
    w.key(2, 6, 40);
    w.use(R, 101); // inside the screen flags' first try
    w.use(M, 51);
    w.use(K, 0);
    w.ex.StartR = 100;
    w.ex.StartM = 50;
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    const MmiExport::Operands &o = w.ex.Allocated();
    EXPECT_EQ(o.screenMemory, 52);
    EXPECT_EQ(o.screenFlags, 102);
    EXPECT_EQ(o.pulseContact, 104);
    EXPECT_EQ(o.searchContact, 105);
    EXPECT_EQ(o.constantBase, 1);
    EXPECT_EQ(o.constantLast, 4);
    // The toggle-key flags come after the constants, in key order.
    EXPECT_EQ(o.keyFlags, 106);
    EXPECT_EQ(w.ex.ToggleKeyCount(), 2);
    // Named after the keys: records 0 and 2 are the digit keys 0 and 2.
    EXPECT_EQ(w.description(R, 106), QStringLiteral("Tratamento da tecla 0"));
    EXPECT_EQ(w.description(R, 107), QStringLiteral("Tratamento da tecla 2"));
    EXPECT_EQ(w.desc.GetTag(R, 107), QString());
    EXPECT_EQ(w.ex.StartR, 108);
    EXPECT_EQ(w.ex.LogLines().value(3),
              QStringLiteral("... Alocados flags para ativação das telas de mensagens a partir de R0102"));
}

// A key that opens an operand message the terminal does not have is named as left out,
// by its keycap; keys whose message exists, and other functions, are not.
TEST(MmiExportAnalysis, KeysWithoutTheirMessageAreNamedAsLeftOut)
{
    Work w;
    w.screen(1, QStringLiteral("A"), QString());
    w.eve(1);
    w.mmi->InitEntry(TMmiApi::ListM, 4, 4);
    w.mmi->SetEntryLine(TMmiApi::ListM, 4, QStringLiteral("VAZAO"), 0);
    w.key(1, 2, 4);   // digit 1 opens M0004: exported
    w.key(10, 1, 7);  // F1 opens R0007: no such message
    w.key(17, 3, 3000); // the sign key, an operand no message can have
    w.key(5, 4, 9);   // digit 5 switches R0009 on: no message needed
    ASSERT_EQ(w.ex.AnalyseScreens(), 0);
    const QStringList leftOut{QStringLiteral("Tecla F1: mensagem R0007 não definida na IHM"),
                              QStringLiteral("Tecla +/-: mensagem D3000 não definida na IHM")};
    EXPECT_EQ(w.ex.LeftOut(), leftOut);
    // The left-out lines close the log, each one being the LeftOut text behind a fixed prefix.
    EXPECT_EQ(w.ex.LogLines().mid(w.ex.LogLines().size() - 2),
              QStringList({QStringLiteral("... Não exportada: ") + leftOut[0], QStringLiteral("... Não exportada: ") + leftOut[1]}));
}

// Two selected screens and two toggle keys fix the needs: four memories, two screen flags, pulse
// and search, four constants, two key flags. Each start number leaves room for the steps before
// the one meant to fail. With StartR 2997 the flags take 2997 and 2998, leaving R2999 alone for
// pulse and search; with 2995 it is the key flags that find only R2999.
TEST(MmiExportAnalysis, FailedAllocationsAreLoggedAndEndWithMinusOne)
{
    struct Case {
        const char *what;
        int startM, startR, startK;
        const char *line;
    };
    const Case cases[] = {
        {"management memories", 2997, 0, 0, "... Não encontrada memória M disponível para gerencia da IHM"},
        {"screen flags", 0, 2999, 0, "... Não encontrados contatos consecutivos para alocação dos flags para telas"},
        {"pulse and search contacts", 0, 2997, 0,
         "... Não encontrados contatos consecutivos para gerencia da mensagem rotativa"},
        {"constant block", 0, 0, 2998, "... Não encontrada constante K disponível para gerencia da IHM"},
        {"toggle-key flags", 0, 2995, 0, "... Não encontrado contato R disponível para gerencia da IHM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Work w;
        w.screen(3, QStringLiteral("A"), QString());
        w.screen(4, QStringLiteral("B"), QString());
        w.eve(3);
        w.eve(4);
        w.key(0, 6);
        w.key(1, 6);
        w.ex.StartM = c.startM;
        w.ex.StartR = c.startR;
        w.ex.StartK = c.startK;
        EXPECT_EQ(w.ex.AnalyseScreens(), -1);
        EXPECT_TRUE(w.ex.LogLines().contains(QString::fromUtf8(c.line))) << w.ex.LogLines().join('\n').toStdString();
    }
}

TEST(MmiExportAnalysis, RotatingTerminalWithoutSelectedScreensEndsTheRun)
{
    Work w;
    w.block->presentationMode = 1;
    w.screen(0, QStringLiteral("A"), QString());
    // The run ends before the allocation, which is why screenMemory still reads -1 and M0000 has
    // no entry below.
    EXPECT_EQ(w.ex.AnalyseScreens(), -1);
    EXPECT_EQ(w.ex.LogLines().last(),
              QStringLiteral("... Apresentação rotativa sem telas ativadas pelo programa. Processo de conversão cancelado."));
    EXPECT_EQ(w.ex.Allocated().screenMemory, -1);
    EXPECT_FALSE(w.desc.HasEntry(M, 0));

    // With a selected screen the rotating terminal is analysed as usual.
    w.eve(0);
    // The second analysis uses the same exporter, so the results of the cancelled one are reset
    // first.
    w.ex.ResetResults();
    EXPECT_EQ(w.ex.AnalyseScreens(), 0);
}

// AllocateLeds takes one mask memory and sixteen consecutive contacts, but only when the terminal
// is set as an LED terminal and the program uses an output up to O0009. Otherwise it returns 0
// with an empty log.
TEST(MmiExportLeds, OnlyTheLedTerminalThatDrivesAnLedOutputAllocates)
{
    {
        SCOPED_TRACE("LED output used");
        Work w;
        w.use(O, 9);
        w.use(R, 0);
        w.ex.SetLedTerminal(true);
        EXPECT_EQ(w.ex.AllocateLeds(), 0);
        EXPECT_TRUE(w.ex.LedsInUse());
        EXPECT_EQ(w.ex.Allocated().ledMask, 0);
        EXPECT_EQ(w.ex.Allocated().ledFlags, 1);
        const QStringList log{QStringLiteral("... Programa utiliza Led´s da IHM"),
                              QStringLiteral("... Alocada memória M0000 para máscara dos Led´s"),
                              QStringLiteral("... Alocados contatos R0001 a R0016 para flag´s dos Led´s")};
        EXPECT_EQ(w.ex.LogLines(), log);
        // The management memories and flags follow the LED blocks.
        w.screen(0, QStringLiteral("A"), QString());
        w.eve(0);
        ASSERT_EQ(w.ex.AnalyseScreens(), 0);
        EXPECT_EQ(w.ex.Allocated().screenMemory, 1);
        EXPECT_EQ(w.ex.Allocated().screenFlags, 17);
    }
    {
        SCOPED_TRACE("outputs above 9 or another terminal");
        Work w;
        w.use(O, 10);
        w.ex.SetLedTerminal(true);
        EXPECT_EQ(w.ex.AllocateLeds(), 0);
        Work other;
        other.use(O, 0);
        EXPECT_EQ(other.ex.AllocateLeds(), 0);
        for (Work *x : {&w, &other}) {
            EXPECT_FALSE(x->ex.LedsInUse());
            EXPECT_EQ(x->ex.Allocated().ledMask, -1);
            EXPECT_TRUE(x->ex.LogLines().isEmpty());
        }
    }
    {
        SCOPED_TRACE("no room for the flags");
        Work w;
        w.use(O, 0);
        w.ex.SetLedTerminal(true);
        // Sixteen contacts from 2990 would end at 3005, past the last number 2999; the failed
        // search must leave the start number as it was.
        w.ex.StartR = 2990;
        EXPECT_EQ(w.ex.AllocateLeds(), -1);
        EXPECT_EQ(w.ex.LogLines().last(),
                  QStringLiteral("... Não encontrados 16 contatos consecutivos para alocação dos flags para os led´s"));
        EXPECT_EQ(w.ex.StartR, 2990);
    }
}
