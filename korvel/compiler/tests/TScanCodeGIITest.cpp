#include "Asm180TestUtil.h"
#include "LaterGenFixture.h"
#include "RandomPostfix.h"

#include <QFile>

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TMemoryAllocGII.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/compiler/TScanCodeGIII.h"
#include "korvel/compiler/TStartupCodeGII.h"
#include "korvel/ladder/LadderTables.h"

using namespace LaterGenTest;
using CodeGenTest::errorOf;

namespace {

// The third-generation map with a given number of text constants.
class MapGIII : public TBaseMemoryAllocGIII
{
public:
    using TBaseMemoryAllocGIII::TBaseMemoryAllocGIII;
    int TextConstantCount() const override { return texts; }
    int texts = 0;
};

// The later generators over recorded bases: work areas of entry e at C000h + 40h x e.
class LaterGenerator : public LaterProjectTest
{
protected:
    static constexpr int Origin = 0xE100;
    static constexpr int OriginXpc = 0x10;

    void SetUp() override
    {
        LaterProjectTest::SetUp();
        useGII();
        specII = specGII();
        specIII = specGIII();
        io = ioMap();
        baseII = QByteArray(332, '\0');
        baseIII = QByteArray(231, '\0');
        table = QByteArray(TBaseMemoryAllocGIII::BlockTableSize, '\0');
        for (int e = 0; e < 21; ++e)
            LeWriter(baseII).setU16(90 + 8 * e, uint16_t(DataStart + 0x40 * e));
        for (int e = 0; e < TBaseMemoryAllocGIII::BlockEntries; ++e)
            LeWriter(table).setU16(8 * e, uint16_t(DataStart + 0x40 * e));
        LeWriter(baseII).setU32(90 + 8 * 3 + 2, 0x12345);
        mapII = std::make_unique<TBaseMemoryAllocGII>(*project, specII, io, baseII);
        mapIII = std::make_unique<MapGIII>(*project, specIII, io, baseIII, table);
        routinesII.table = TBaseCodeGen::RoutinesFromInfo(memoryMapGII());
        routinesIII.directory = true;
        routinesIII.entries = directoryGIII();
        routinesIII.jumpTable = JumpTable;
        setK(5, 5);
        setK(3, 3);
        descriptions.SetConstant(8192, 2, QStringLiteral("70000"), 0, 70000);
    }

    // The code of the postfix records; `third`: the third generation.
    std::string generate(const char *records, bool third = false, bool startup = false, int pc = Origin)
    {
        buffer.assign(0x10000, 0);
        TPfxParser parser(LadderTables::Instructions, QByteArray(records) + '\0');
        T180Compiler emitter(buffer.data(), int(buffer.size()));
        emitter.SetXpcValue(OriginXpc);
        emitter.SetProgramCounter(pc);
        if (!listing.isEmpty())
            emitter.OpenListing(listing);
        if (startup && third) {
            TStartupCodeGIII gen(*project, parser, routinesIII, emitter, &descriptions, *mapIII);
            gen.GenerateStartupCodeGIII();
        } else if (startup) {
            TStartupCodeGII gen(*project, parser, routinesII.table, emitter, &descriptions, *mapII);
            gen.GenerateStartupCodeGII();
        } else if (third) {
            TScanCodeGIII gen(*project, parser, routinesIII, ladder, emitter, &descriptions, *mapIII);
            gen.GenerateScanCode(0);
        } else {
            TScanCodeGII gen(*project, parser, routinesII, ladder, emitter, &descriptions, *mapII);
            gen.GenerateScanCode(0);
        }
        endPc = emitter.ProgramCounter();
        endXpc = emitter.XpcValue();
        size = emitter.CodeSize();
        return hexBytes(buffer.data(), emitter.CodeSize());
    }

    static std::string assemble(const QStringList &lines, int pc = Origin)
    {
        AsmFixture a(0x1000);
        a.as.SetProgramCounter(pc);
        for (const QString &l : lines)
            a.as.AssembleLine(l);
        return hexBytes(a.buffer.data(), a.as.CodeSize());
    }
    static QString call(int id) { return QString::asprintf("CALL\t%04Xh", CodeGenTest::RoutineAddress(id)); }
    static QString jt(int id) { return QString::asprintf("CALL\t%04Xh", JumpTable + 5 * id); }

    QByteArray specII, specIII, io, baseII, baseIII, table;
    std::unique_ptr<TBaseMemoryAllocGII> mapII;
    std::unique_ptr<MapGIII> mapIII;
    TBaseCodeGen::Routines routinesII, routinesIII;
    TBaseLadderProg ladder;
    std::vector<uint8_t> buffer;
    QString listing; // listed into this file when set
    int endPc = 0, endXpc = 0, size = 0;
};

// One logic of 6 bytes: LD A,(R1); LD (R2),A.
constexpr const char *kLogic = ":0001,0004,NOC(R0001)=RLY(R0002);";
constexpr const char *kTwoLogics = ":0001,0004,NOC(R0001)=RLY(R0002);:0002,0005,NOC(R0001)=RLY(R0002);";

} // namespace

TEST_F(LaterGenerator, PageBreakMovesTheLogicThatEndsPastFFFC)
{
    const std::string logic = assemble({"LD\tA,(8001h)", "LD\t(8002h),A"});
    // Ending at FFFCh: the logic stays, and the last logic (mended check) moves.
    std::string code = generate(kTwoLogics, false, false, 0xFFF6);
    ASSERT_EQ(size, 6 + 4 + 6);
    EXPECT_EQ(code.substr(0, logic.size()), logic);
    EXPECT_EQ(buffer[6], 0xC7); // LJP to E000h of XPC + 2
    EXPECT_EQ(buffer[7] | buffer[8] << 8, 0xE000);
    EXPECT_EQ(buffer[9], OriginXpc + 2);
    EXPECT_EQ(code.substr(3 * 10), logic);
    EXPECT_EQ(endXpc, OriginXpc + 2);
    EXPECT_EQ(endPc, 0xE006);

    // Ending at FFFEh: the first logic is generated again at E000h behind the jump and
    // four fill bytes; the second follows it.
    code = generate(kTwoLogics, false, false, 0xFFF8);
    ASSERT_EQ(size, 4 + 4 + 12);
    EXPECT_EQ(buffer[0], 0xC7);
    EXPECT_EQ(code.substr(3 * 4, 11), "FF FF FF FF");
    EXPECT_EQ(code.substr(3 * 8), logic + " " + logic);
    EXPECT_EQ(endPc, 0xE00C);
}

TEST_F(LaterGenerator, LogicLongerThanAPageFails)
{
    QByteArray records = ":0001,0007,NOC(R0001)";
    for (int i = 0; i < 1700; ++i)
        records += "^NOC(R0002)*";
    records += "=RLY(R0003);";
    records += kLogic;
    int line = -1;
    EXPECT_EQ(errorOf([&] { generate(records.constData(), false, false, 0xE000); }, &line), 31420);
    EXPECT_EQ(line, 7);
    // Started inside a page it moves once and fails on the fresh page.
    line = -1;
    EXPECT_EQ(errorOf([&] { generate(records.constData(), false, false, 0xE800); }, &line), 31420);
}

TEST_F(LaterGenerator, SecondGenerationElements)
{
    struct Case {
        const char *records;
        int error;
    };
    const Case cases[] = {
        {":0001,0003,NOC(R0001)=EVE(T0001);", 31412},
        {":0001,0003,NOC(R0001)RCB(M0001,M0002,M0003,K0005)=RLY(R0001);", 31412},
        {":0001,0003,NOC(R0001)RTC(M0001,M0002,M0003)=RLY(R0001);", 31412},
        {":0001,0003,NOC(R0001)MOV(X0001,O0000)=RLY(R0001);", 31417},
        {":0001,0003,NOC(R0001)MOV(W0001,M0000)=RLY(R0001);", 31417},
        {":0001,0003,NOC(R0001)MOV(R0001,O0000)=RLY(R0001);", 31423},
        // An analog output that no module serves.
        {":0001,0003,NOC(R0001)MOV(M0001,S0005)=RLY(R0001);", 31221},
    };
    for (const Case &c : cases) {
        int line = -1;
        EXPECT_EQ(errorOf([&] { generate(c.records); }, &line), c.error) << c.records;
        EXPECT_EQ(line, 3) << c.records;
    }
    // Block ends return with LRET; block calls are long calls.
    EXPECT_EQ(generate(":0001,0000,=ENP();"), assemble({"LRET"}));
    // Skipped when the logic is false: OR A,FFh; JR Z; LCALL xPC,20003 on this page.
    generate(":0001,0000,BLK(T0003);:0002,0001,=BBK(T0003);:0003,0002,=EBK();");
    EXPECT_EQ(buffer[2], 0x28);
    EXPECT_EQ(buffer[4], 0xCF);
    EXPECT_EQ(buffer[7], OriginXpc);
}

// A block with an enable input on the left rail, in series with a longer chain of
// contacts ("chain^block*"), is enabled by the rail in both later generations: after the
// chain's code and its push, A is set true before the block's code.
TEST_F(LaterGenerator, BlockAtTheRailIsEnabledByTheRail)
{
    const QByteArray tail = ":0002,0001,=BBK(T0003);:0003,0002,=EBK();";
    const std::string railTrue = " " + assemble({"LD\tB,A", "OR\tA,FFh"});
    for (const bool third : {false, true}) {
        std::string chain = generate(":0001,0000,NCC(R0008)^NCC(I0007)*^NOC(R0031)*=RLY(R0001);", third);
        chain.resize(chain.size() - 9); // without the coil's LD (R1),A
        for (const char *block : {"BLK(T0003)", "RCB(M0001,M0002,M0003,M0004)", "SCB(K0003,M0001,M0002,M0003)"}) {
            SCOPED_TRACE(std::string(block) + (third ? " third" : " second"));
            std::string chained;
            const int error = errorOf([&] {
                chained = generate((QByteArray(":0001,0000,NCC(R0008)^NCC(I0007)*^NOC(R0031)*^") + block
                                    + "*=RLY(R0001);" + tail)
                                       .constData(),
                                   third);
            });
            if (error == 31412)
                continue; // not an element of this generation
            ASSERT_EQ(error, 0);
            EXPECT_EQ(chained.substr(0, chain.size() + railTrue.size()), chain + railTrue) << chained;
        }
    }
}

TEST_F(LaterGenerator, TextMoves)
{
    setW(3, QStringLiteral("'A'"));
    setW(7, QStringLiteral("'B'"));
    // W7 is the second constant with a value: slot 1 of bank 0 at 11000h + 50.
    const uint32_t slot = 0x11000 + 50;
    const int x1 = MBase + 2 * (MCount - 50);
    EXPECT_EQ(generate(":0001,0000,MOV(W0007,X0001);"),
              assemble({"OR\tA,FFh", "LD\tA,20h", QString::asprintf("LD\tB,%Xh", slot >> 16),
                        QString::asprintf("LD\tHL,%Xh", slot & 0xFFFF), QString::asprintf("LD\tDE,%Xh", x1),
                        call(63)}));
    // X to M keeps the logic state routine 63 left; at depth 2 the stack levels are saved.
    const std::string code = generate(":0001,0000,NOC(R0001)^NOC(R0002)MOV(X0001,M0010)*=RLY(R0003);");
    EXPECT_NE(code.find(assemble({"PUSH\tBC", "LD\tA,1h", QString::asprintf("LD\tDE,%Xh", x1),
                                  QString::asprintf("LD\tHL,%Xh", MBase + 20), call(63), "POP\tBC"})),
              std::string::npos);
    // K5 to O16: saved around routine 39 at any depth.
    EXPECT_NE(generate(":0001,0000,NOC(R0001)^NOC(R0002)MOV(K0005,O0016)*=RLY(R0003);")
                  .find(assemble({"PUSH\tBC", "LD\tHL,5h", "LD\tBC,10h", call(39), "POP\tBC"})),
              std::string::npos);
}

TEST_F(LaterGenerator, StartupOfTheSecondGeneration)
{
    const std::string timer = assemble(
        {"LD\tHL,8402h", "LD\t(C001h),HL", "LD\tA,80h", "LD\t(C000h),A", "LD\tHL,5h", "LD\t(C003h),HL"});
    EXPECT_EQ(generate(":0001,0000,HLI()^NOC(R0001)TMR(M0001,K0005)=RLY(R0000);:0002,0001,=BBK(T0000);", false,
                       true)
                  .substr(0, timer.size()),
              timer);
    EXPECT_EQ(buffer[size_t(size - 6)], 0xCF); // LCALL of label 20000
    EXPECT_EQ(hexBytes(&buffer[size_t(size - 2)], 2), "ED 45");
    // "PID": work area, then the 32-bit table address in DE and BC.
    EXPECT_EQ(generate(":0001,0000,HLI()^NOC(R0001)PID(T0002)=RLY(R0000);", false, true),
              assemble({QString::asprintf("LD\tHL,%Xh", DataStart + 0xC0 + 122), "LD\tDE,236Bh", "LD\tBC,1h",
                        call(31), "LRET"}));
}

TEST_F(LaterGenerator, ThirdGenerationCode)
{
    const int l3 = LBase + 12;
    // Word P1, float P2, long result: P2 converted, selector 12h.
    EXPECT_EQ(generate(":0001,0000,ADD(M0001,D0002,L0003);", true),
              assemble({"LD\tBC,(A40Ah)", "LD\tDE,(A408h)", jt(10), "LD\tC,L", "LD\tB,H", "LD\tHL,(8402h)",
                        QString::asprintf("LD\tDE,%Xh", l3), "LD\tA,12h", jt(3)}));
    EXPECT_EQ(generate(":0001,0000,LES(L0001,Y0002)=RLY(R0000);", true),
              assemble({"LD\tHL,(B406h)", "PUSH\tHL", "LD\tHL,(B404h)", "PUSH\tHL", "LD\tBC,1h", "LD\tDE,1170h",
                        "LD\tA,41h", jt(7), "LD\t(8000h),A"}));
    // Long to word moves the low word; word to long widens through routine 9.
    EXPECT_EQ(generate(":0001,0000,MOV(L0001,M0002);", true),
              assemble({"OR\tA,FFh", "LD\tHL,(B404h)", "LD\t(8404h),HL"}));
    EXPECT_EQ(generate(":0001,0000,MOV(M0001,L0002);", true),
              assemble({"OR\tA,FFh", "LD\tHL,(8402h)", jt(9), "LD\t(B408h),DE", "LD\t(B40Ah),BC", "OR\tA,FFh"}));
    // The fourth timer's record is 21 bytes into entry 0.
    const std::string timers = generate(":0001,0000,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(R0000);"
                                        ":0002,0001,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(R0000);"
                                        ":0003,0002,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(R0000);"
                                        ":0004,0003,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(R0000);",
                                        true);
    EXPECT_NE(timers.find(assemble({QString::asprintf("LD\tHL,%Xh", DataStart + 21), jt(0)})), std::string::npos);
    // SQR, LOG and EXP differ only in the selector.
    int selector = 1;
    for (const char *op : {"SQR", "LOG", "EXP"}) {
        const QByteArray records = QByteArray(":0001,0000,") + op + "(D0001,D0002);";
        EXPECT_EQ(generate(records.constData(), true),
                  assemble({"LD\tBC,(A406h)", "LD\tDE,(A404h)", "LD\tHL,A408h",
                            QString::asprintf("LD\tA,%Xh", selector++), jt(14)}))
            << op;
    }
    // A kind code of 0 and an X into an L are refused.
    EXPECT_EQ(errorOf([&] { generate(":0001,0000,ADD(M0001,R0002,M0003);", true); }), 31418);
    EXPECT_EQ(errorOf([&] { generate(":0001,0000,MOV(X0001,L0002);", true); }), 31423);
}

TEST_F(LaterGenerator, RoutineDirectory)
{
    TPfxParser parser(LadderTables::Instructions, QByteArray(":0001,0000;") + '\0');
    buffer.assign(64, 0);
    T180Compiler emitter(buffer.data(), int(buffer.size()));
    const auto callOf = [&](const TBaseCodeGen::Routines &routines, int id) {
        TStartupCodeGIII gen(*project, parser, routines, emitter, &descriptions, *mapIII);
        return errorOf([&] { gen.EmitLibraryCall(id); });
    };
    emitter.SetProgramCounter(0xE000);
    EXPECT_EQ(callOf(routinesIII, 29), 0);
    EXPECT_EQ(hexBytes(buffer.data(), 3), "CD 91 04");
    EXPECT_EQ(callOf(routinesIII, 30), 31409);
    TBaseCodeGen::Routines missing = routinesIII;
    missing.entries = directoryGIII(30, {5});
    EXPECT_EQ(callOf(missing, 5), 31408);
    // A count beyond the bytes read: the entries that are not there are not read.
    TBaseCodeGen::Routines cut = routinesIII;
    cut.entries = directoryGIII(30).left(3 + 5 * 10);
    EXPECT_EQ(callOf(cut, 10), 31409);
    EXPECT_EQ(callOf(cut, 9), 0);
}

// The scan and start-up code of random block programs of both later generations,
// pinned by a hash: the element tables behind the generators must keep every byte.
TEST_F(LaterGenerator, BlockElementCodeIsPinned)
{
    listing = work("LST");
    int failed = 0;
    const auto code = [&](uint32_t seed, bool third, bool startup) {
        if (third)
            useGIII();
        else
            useGII();
        CodeGenTest::addBlockModule(project->Descriptor().ctrl);
        const QByteArray records = CodeGenTest::RandomPostfix(seed, third ? 3 : 2).build(3);
        std::string out;
        const int error = errorOf([&] { out = generate(records.constData(), third, startup); });
        failed += error != 0;
        QFile file(listing);
        return error ? "error " + std::to_string(error) : out + (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "");
    };
    std::vector<uint64_t> hashes;
    for (bool third : {false, true})
        for (bool startup : {false, true})
            hashes.push_back(CodeGenTest::goldenHash(1, 300, [&](uint32_t s) { return code(s, third, startup); }));
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(hashes, (std::vector<uint64_t>{6398332121072318333u, 9220081539545185040u, 21549733821134451u,
                                             4409600377900911690u}));
}
