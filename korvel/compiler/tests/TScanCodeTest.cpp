#include "Asm180TestUtil.h"
#include "CodeGenFixture.h"
#include "RandomPostfix.h"

#include <QFile>

#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/compiler/TScanCode.h"
#include "korvel/compiler/TStartupCode.h"
#include "korvel/ladder/LadderTables.h"

#include <QStringList>

using namespace CodeGenTest;

namespace {

// The generators over a header with known areas: R at 2000h, M at 2100h, D at 2300h,
// I bytes at 2400h, O bytes at 2500h, packed images at 2600h/2610h, timers at 2700h.
class GeneratorTest : public ProjectTest
{
protected:
    static constexpr int Origin = 0x8200;

    void SetUp() override
    {
        ProjectTest::SetUp();
        header.groups[0].start = 0x2000;
        header.groups[2].start = 0x2100;
        header.groups[4].start = 0x2300;
        header.blockClass[1].b = 0x2400;
        header.blockClass[2].b = 0x2500;
        header.ioImage[0].b = 0x2600;
        header.ioImage[1].b = 0x2610;
        for (int e = 0; e < ProgramHeaderGI::FunctionBlocks; ++e)
            header.functionBlock[size_t(e)].b = uint16_t(0x2700 + 0x40 * e);
        header.functionBlock[8].a = 0x8100;
        header.codeStart = Origin;
        header.firstAfterHeader = Origin;
        info = controllerRecords().programInfo;
        routines = TBaseCodeGen::RoutinesFromInfo(controllerRecords().codeGenInfo);
        setK(5, 5);
        setK(0, 0);
        setK(16, 16);
        setK(3, 3);
    }

    // The code generated for the postfix records (scan, or start-up when `startup`).
    std::string generate(const char *records, bool startup = false)
    {
        buffer.assign(0x4000, 0);
        TPfxParser parser(LadderTables::Instructions, QByteArray(records) + '\0');
        T180Compiler emitter(buffer.data(), int(buffer.size()));
        emitter.SetProgramCounter(Origin);
        if (!listing.isEmpty())
            emitter.OpenListing(listing);
        if (startup) {
            TStartupCode gen(*project, parser, routines, emitter, &descriptions, header);
            gen.GenerateStartupCode(info);
        } else {
            TScanCode gen(*project, parser, routines, ladder, emitter, &descriptions, header);
            gen.GenerateScanCode(info);
        }
        return hexBytes(buffer.data(), emitter.CodeSize());
    }

    static std::string assemble(const QStringList &lines)
    {
        AsmFixture a;
        a.as.SetProgramCounter(Origin);
        for (const QString &l : lines)
            a.as.AssembleLine(l);
        return hexBytes(a.buffer.data(), a.as.CodeSize());
    }

    static QString call(int id) { return QString::asprintf("CALL\t%04Xh", RoutineAddress(id)); }

    ProgramHeaderGI header;
    ProgramInfoGI info;
    TBaseCodeGen::RoutineTable routines{};
    TBaseLadderProg ladder;
    std::vector<uint8_t> buffer;
    QString listing; // listed into this file when set
};

} // namespace

TEST_F(GeneratorTest, ContactsAndCoils)
{
    struct Case {
        const char *name;
        const char *records;
        QStringList code;
    };
    const std::vector<Case> cases = {
        {"series", ":0001,0000,NOC(R0002)^NOC(R0001)*=RLY(O0003);",
         {"LD\tA,(2002h)", "LD\tB,A", "LD\tA,(2001h)", "AND\tA,B", "LD\t(2503h),A"}},
        {"parallel", ":0001,0000,NOC(R0002)^NOC(R0001)+=RLY(O0003);",
         {"LD\tA,(2002h)", "LD\tB,A", "LD\tA,(2001h)", "OR\tA,B", "LD\t(2503h),A"}},
        {"coil alone", ":0001,0000,=RLY(R0007);", {"OR\tA,FFh", "LD\t(2007h),A"}},
        {"pushed value kept by a series", ":0001,0000,NCC(I0017)^*=RLY(O0000);",
         {"LD\tA,(2411h)", "CPL", "LD\tB,A", "LD\tA,B", "AND\tA,A", "LD\t(2500h),A"}},
        {"pushed value and a parallel give true", ":0001,0000,NOC(O0001)^+=RLY(O0000);",
         {"LD\tA,(2501h)", "LD\tB,A", "OR\tA,FFh", "LD\t(2500h),A"}},
        {"two coils", ":0001,0000,NOC(R0001)=RLY(O0000)=RLY(R0002);",
         {"LD\tA,(2001h)", "LD\t(2500h),A", "LD\t(2002h),A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(generate(c.records), assemble(c.code));
    }
}

// A block with an enable input on the left rail, in series with a chain of contacts
// longer than its text (so the chain comes first, "chain^block*"), is enabled by the rail:
// after the chain's code and its push, A is set true before the block's code.
TEST_F(GeneratorTest, BlockAtTheRailIsEnabledByTheRail)
{
    const QByteArray tail = ":0002,0001,=BBK(T0003);:0003,0002,=EBK();";
    const std::string store = assemble({"LD\t(2500h),A"});
    std::string chain = generate(":0001,0000,NCC(R0008)^NCC(I0007)*^NOC(R0031)*=RLY(O0000);");
    ASSERT_EQ(chain.substr(chain.size() - store.size()), store);
    chain.resize(chain.size() - store.size() - 1);
    const std::string railTrue = " " + assemble({"LD\tB,A", "OR\tA,FFh"});
    for (const char *block : {"BLK(T0003)", "SCB(K0003,M0001,M0002,M0003)"}) {
        SCOPED_TRACE(block);
        std::string chained;
        ASSERT_EQ(errorOf([&] {
                      chained = generate((QByteArray(":0001,0000,NCC(R0008)^NCC(I0007)*^NOC(R0031)*^") + block
                                          + "*=RLY(O0000);" + tail)
                                             .constData());
                  }),
                  0);
        EXPECT_EQ(chained.substr(0, chain.size() + railTrue.size()), chain + railTrue) << chained;
    }
}

TEST_F(GeneratorTest, EvaluationErrors)
{
    struct Case {
        const char *records;
        int error;
    };
    const Case cases[] = {
        {":0001,0003,NOC(R0002)^NOC(R0001)=RLY(O0003);", 31415}, // unmatched push
        {":0001,0003,NOC(M0002)=RLY(O0003);", 31413},
        {":0001,0003,NOC(R0002)=NOC(R0001);", 0},                  // a contact after "=" makes nothing
        {":0001,0003,NOC(R0002)=*;", 31406},
        {":0001,0003,NOC(R0002)=EMR();", 31415},                   // no zone opened
        {":0001,0003,HLI()^UDC(M0001,M0002)=RLY(O0003);", 31416},
        {":0001,0003,NOC(R0001)MOV(M0001,O0020)=RLY(O0003);", 31417},
        {":0001,0003,NOC(R0001)MOV(R0005,D0002)=RLY(O0003);", 31423},
        {":0001,0003,NOC(R0001)MOV(M0001,K0002)=RLY(O0003);", 31423},
        {":0001,0003,NOC(R0001)ADD(M0001,K0009,M0002)=RLY(O0003);", 30629},
        {":0001,0003,NOC(R0001)SQR(M0001,D0002)=RLY(O0003);", 31418},
    };
    for (const Case &c : cases) {
        int line = -1;
        EXPECT_EQ(errorOf([&] { generate(c.records); }, &line), c.error) << c.records;
        if (c.error != 0 && c.error != 30629 && c.error < 31400) {
            EXPECT_EQ(line, 3) << c.records;
        }
    }
}

TEST_F(GeneratorTest, TwoAndThreeInputBlocks)
{
    // Timer at depth 2: the area and the call only; the third timer uses entry 0 + 10.
    EXPECT_EQ(generate(":0001,0000,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(O0000);"),
              assemble({"OR\tA,FFh", "LD\tB,A", "LD\tA,(2001h)", "LD\tHL,2700h", call(0), "LD\t(2500h),A"}));
    const std::string third = generate(":0001,0000,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(O0000);"
                                       ":0002,0001,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(O0000);"
                                       ":0003,0002,HLI()^NOC(R0001)TMR(M0001,M0002)=RLY(O0000);");
    EXPECT_NE(third.find(assemble({"LD\tHL,270Ah", call(0)})), std::string::npos);
    // At depth 4 the block is wrapped and leaves depth 3.
    EXPECT_EQ(generate(":0001,0000,NOC(R0001)^NOC(R0002)^HLI()^NOC(R0003)TMR(M0001,M0002)**=RLY(O0000);"),
              assemble({"LD\tA,(2001h)", "LD\tB,A", "LD\tA,(2002h)", "LD\tC,A", "OR\tA,FFh", "LD\tD,A",
                        "LD\tA,(2003h)", "PUSH\tBC", "LD\tB,D", "LD\tHL,2700h", call(0), "POP\tBC", "AND\tA,C",
                        "AND\tA,B", "LD\t(2500h),A"}));
}

TEST_F(GeneratorTest, MovesArithmeticAndComparisons)
{
    // D1 into M2: conversion routine 27 between the context save and restore.
    EXPECT_EQ(generate(":0001,0000,MOV(D0001,M0002);"),
              assemble({"OR\tA,FFh", "LD\tBC,(2306h)", "LD\tDE,(2304h)", call(27), "LD\t(2104h),HL", "OR\tA,FFh"}));
    // I16 into M3 loads the packed input word 1.
    EXPECT_EQ(generate(":0001,0000,MOV(I0016,M0003);"),
              assemble({"OR\tA,FFh", "LD\tHL,(2602h)", "LD\t(2106h),HL"}));
    // D1 + M2 into D3: M2 converted (26), then routine 22; M1 + M2 into D3: routine 14.
    EXPECT_EQ(generate(":0001,0000,ADD(D0001,M0002,D0003);"),
              assemble({"LD\tHL,(2104h)", call(26), "LD\tHL,(2306h)", "PUSH\tHL", "LD\tHL,(2304h)", "PUSH\tHL",
                        "LD\tHL,230Ch", call(22)}));
    EXPECT_EQ(generate(":0001,0000,ADD(M0001,M0002,D0003);"),
              assemble({"LD\tHL,(2102h)", "LD\tBC,(2104h)", "LD\tDE,230Ch", call(14)}));
    // LEQ: routine 13 and the complement.
    EXPECT_EQ(generate(":0001,0000,LEQ(M0001,M0002)=RLY(R0000);"),
              assemble({"LD\tHL,(2102h)", "LD\tDE,(2104h)", call(13), "XOR\tA,FFh", "LD\t(2000h),A"}));
}

TEST_F(GeneratorTest, ShiftCountOfZeroLeavesTheValue)
{
    // A K count whose low four bits are 0 skips the loop as an M count of 0 does.
    EXPECT_EQ(generate(":0001,0000,SHL(M0001,K0016,M0002);"),
              assemble({"LD\tHL,(2102h)", "LD\t(2104h),HL", "OR\tA,FFh"}));
    const std::string shr = generate(":0001,0000,SHR(M0001,K0003,M0002);");
    EXPECT_EQ(shr,
              assemble({"LD\tHL,(2102h)", "LD\tB,3h", "SRL\tH", "RR\tL", "DJNZ\t-6", "LD\t(2104h),HL",
                        "OR\tA,FFh"}));
}

TEST_F(GeneratorTest, StartupRecords)
{
    // Two timers and an up counter: timer records 0 and 1, counter record 0; a K
    // preset marks the record with 80h; consecutive flip-flops clear A once.
    const std::string code = generate(":0001,0000,HLI()^NOC(R0001)TMR(M0001,K0005)=RLY(O0000);"
                                      ":0002,0001,HLI()^NOC(R0001)TMR(M0002,M0003)=RLY(O0000);"
                                      ":0003,0002,HLI()^NOC(R0001)UPC(M0004,M0005)=RLY(O0000);"
                                      ":0004,0003,NOC(R0001)=CFP(R0010)=CFT(O0001);",
                                      true);
    EXPECT_EQ(code, assemble({"LD\tHL,2102h", "LD\t(2701h),HL", "LD\tA,80h", "LD\t(2700h),A", "LD\tHL,5h",
                              "LD\t(2703h),HL",
                              "LD\tHL,2104h", "LD\t(2706h),HL", "XOR\tA,A", "LD\t(2705h),A", "LD\tHL,2106h",
                              "LD\t(2708h),HL",
                              "LD\tHL,2108h", "LD\t(2741h),HL", "LD\t(2740h),A", "LD\tHL,210Ah", "LD\t(2743h),HL",
                              "LD\t(2880h),A", "LD\t(28C0h),A", "RET"}));
    EXPECT_EQ(header.startupSize, buffer.size() ? uint16_t(code.size() / 3 + 1) : 0);
}

TEST_F(GeneratorTest, StartupCallsBlockZero)
{
    const std::string code = generate(":0001,0000,=BBK(T0000);:0002,0001,NOC(R0001)=EBK();", true);
    EXPECT_EQ(code, "CD 00 00 C9"); // the call of label 20000 is resolved by the scan
    EXPECT_EQ(errorOf([&] { generate(":0001,0000,NOC(R0001)SCB(M0001,M0002,M0003,M0004)=RLY(O0000);", true); }),
              31211);
}

TEST_F(GeneratorTest, BaseOperations)
{
    descriptions.SetConstant(512, 3, QStringLiteral("1.0"), 0, 0x3F800000);
    const auto codeOf = [&](const std::function<void(TBaseCodeGen &)> &f) {
        buffer.assign(256, 0);
        TPfxParser parser(LadderTables::Instructions, QByteArray(1, '\0'));
        T180Compiler emitter(buffer.data(), int(buffer.size()));
        emitter.SetProgramCounter(Origin);
        TBaseCodeGen gen(&descriptions, routines, parser, emitter, header);
        f(gen);
        return hexBytes(buffer.data(), emitter.CodeSize());
    };
    EXPECT_EQ((codeOf([](TBaseCodeGen &g) { g.LoadOperand(TBaseCodeGen::GroupStack, TBaseCodeGen::Q, 3); })),
              assemble({"LD\tHL,3F80h", "PUSH\tHL", "LD\tHL,0h", "PUSH\tHL"}));
    EXPECT_EQ((codeOf([](TBaseCodeGen &g) { g.LoadOperand(TBaseCodeGen::GroupBCDE, TBaseCodeGen::D, 5); })),
              assemble({"LD\tBC,(2316h)", "LD\tDE,(2314h)"}));
    const std::string inputs = codeOf([](TBaseCodeGen &g) {
        g.LoadOperand(TBaseCodeGen::GroupA, TBaseCodeGen::I, 17);
        g.LoadOperand(TBaseCodeGen::GroupHL, TBaseCodeGen::I, 17);
        g.PlaceLabel(-1);
    });
    EXPECT_EQ(inputs, assemble({"LD\tA,(2411h)", "LD\tHL,(2602h)"}));
    EXPECT_EQ(errorOf([&] { (codeOf([](TBaseCodeGen &g) { g.LoadOperand(TBaseCodeGen::GroupA, TBaseCodeGen::M, 4); })); }),
              31418);
    EXPECT_EQ(errorOf([&] { (codeOf([](TBaseCodeGen &g) { g.LoadOperand(TBaseCodeGen::GroupHL, TBaseCodeGen::D, 4); })); }),
              31418);
    EXPECT_EQ(errorOf([&] { (codeOf([](TBaseCodeGen &g) { g.LoadOperand(TBaseCodeGen::GroupHL, 4096, 4); })); }), 31221);
    EXPECT_EQ(errorOf([&] { (codeOf([](TBaseCodeGen &g) { g.EmitLibraryCall(64); })); }), 31409);
    routines[7] = 0;
    EXPECT_EQ(errorOf([&] { (codeOf([](TBaseCodeGen &g) { g.EmitLibraryCall(7); })); }), 31408);
    // Without operand descriptions every constant lookup fails.
    buffer.assign(256, 0);
    TPfxParser parser(LadderTables::Instructions, QByteArray(1, '\0'));
    T180Compiler emitter(buffer.data(), int(buffer.size()));
    TBaseCodeGen bare(nullptr, routines, parser, emitter, header);
    EXPECT_EQ(errorOf([&] { bare.GetKConstant(1); }), 31223);
}

TEST_F(GeneratorTest, StartupScbFlashModes)
{
    setK(1, 1);
    const char *const mode3 = ":0001,0000,NOC(R0001)SCB(K0003,M0001,M0002,M0003)=RLY(O0000);";
    const char *const mode1 = ":0001,0000,NOC(R0001)SCB(K0001,M0001,M0002,M0003)=RLY(O0000);";
    // Mode 3 never looks at the Flash operands; modes 1 and 2 need some.
    EXPECT_EQ(generate(mode3, true),
              assemble({"LD\tA,3h", "LD\tHL,2900h", call(49), "RET"}));
    EXPECT_EQ(header.flags & ProgramHeaderGI::FlagFlashScb, 0);
    EXPECT_EQ(errorOf([&] { generate(mode1, true); }), 31410);
    project->Descriptor().flCountM = 4;
    generate(mode1, true);
    EXPECT_NE(header.flags & ProgramHeaderGI::FlagFlashScb, 0);
}

// The scan and start-up code of random block programs, pinned by a hash: the element
// tables behind the generators must keep every byte.
TEST_F(GeneratorTest, BlockElementCodeIsPinned)
{
    addBlockModule(project->Descriptor().ctrl);
    // Servo, step, counter and frequency-generator records and module ports.
    for (int cls : {7, 8, 9, 12}) {
        header.blockClass[size_t(cls)].b = uint16_t(0x2A00 + 0x80 * (cls - 7));
        header.moduleMap[size_t(6 * cls)] = 2;
        header.moduleMap[size_t(6 * cls + 1)] = uint8_t(0x10 * cls);
    }
    listing = work("LST");
    int failed = 0;
    const auto code = [&](uint32_t seed, bool startup) {
        const QByteArray records = RandomPostfix(seed, 1).build(3);
        std::string out;
        const int error = errorOf([&] { out = generate(records.constData(), startup); });
        failed += error != 0;
        QFile file(listing);
        return error ? "error " + std::to_string(error) : out + (file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "");
    };
    const uint64_t scan = goldenHash(1, 300, [&](uint32_t s) { return code(s, false); });
    const uint64_t startup = goldenHash(1, 300, [&](uint32_t s) { return code(s, true); });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(scan, 13591453195615335139u);
    EXPECT_EQ(startup, 2396281793880298505u);
}
