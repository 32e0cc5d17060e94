#include "CodeGenFixture.h"

#include "korvel/project/TMmiApi.h"
#include "support/TFileMannager.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

using namespace CodeGenTest;

namespace {

class CodeGen : public ProjectTest
{
protected:
    // Allocation of the drawn program: its status, the header and the generator.
    int allocate(const QStringList &rows, ProgramHeaderGI &header, ControllerRecordsGI c = controllerRecords())
    {
        if (!prepare(rows))
            return -100;
        gen = codeGen(c);
        return gen->AllocateMemory(header, c.programInfo);
    }

    std::unique_ptr<TCodeGen> gen;
};

} // namespace

TEST_F(CodeGen, AllocationLayout)
{
    project->Descriptor().nvCountR = 8;
    // The program's name, not the project file's, names the program in the controller:
    // the debugger compares it before it opens.
    project->Descriptor().setNameText(QStringLiteral("prensa 3"));
    setK(7, 7);
    ProgramHeaderGI h;
    ASSERT_EQ(allocate({"NOC=R5 NOC=R10 - - - - - - - RLY=O15", "- RCB=M1 - - - - - - - RLY=R1", ". :=D10",
                        ". :=M2", ". :=K7"},
                       h),
              0);
    const QDate today = QDate::currentDate();
    EXPECT_EQ(h.format, 30);
    EXPECT_EQ(h.year, uint8_t(today.year() - 1990));
    EXPECT_EQ(QByteArray(h.name.data(), 8), QByteArray("PRENSA 3"));
    EXPECT_EQ(h.flags & 1, 1);
    // R: 8 retained in NVRAM, R8..R10 in RAM; the "RCB" over D10 with length 7 uses D16.
    EXPECT_EQ(h.groups[1].start, NvStart);
    EXPECT_EQ(h.groups[1].count, 8);
    EXPECT_EQ(h.groups[0].start, RamStart);
    EXPECT_EQ(h.groups[0].count, 3);
    EXPECT_EQ(h.groups[4].count, 17);
    EXPECT_EQ(TBaseMemoryAlloc::OperandAddress(5, 0, h), NvStart + 5);
    EXPECT_EQ(TBaseMemoryAlloc::OperandAddress(10, 0, h), RamStart + 2);
    // Outputs but no inputs: the input images take the output images' addresses.
    EXPECT_EQ(h.blockClass[2].count, 1);
    EXPECT_EQ(h.ioImage[2].count, 0);
    EXPECT_EQ(h.ioImage[2].b, h.ioImage[3].b);
    EXPECT_EQ(h.ioImage[0].b, h.ioImage[1].b);
    EXPECT_NE(h.ioImage[1].b, 0);
    // The "RCB" parameters in the code area behind the header; no terminal tables.
    EXPECT_EQ(h.firstAfterHeader, CodeStart + 488);
    EXPECT_EQ(h.functionBlock[4].a, CodeStart + 488);
    EXPECT_EQ(h.codeStart, CodeStart + 488 + 8);
    EXPECT_EQ(h.recordWidth, 18);
    EXPECT_EQ(h.defaultScreen, 0);
}

TEST_F(CodeGen, AllocationLimits)
{
    ProgramHeaderGI h;
    EXPECT_EQ(allocate({"NOC=I15 - - - - - - - - RLY=O0"}, h), 0);
    EXPECT_EQ(allocate({"NOC=I16 - - - - - - - - RLY=O0"}, h), 30737);
    EXPECT_EQ(allocate({"NOC=E2 - - - - - - - - RLY=O0"}, h), 30738);

    // RAM that ends exactly at the area end is accepted; one byte less overflows.
    const QStringList rows = {"NOC=R100 NOC=I3 - - - - - - - RLY=M40"};
    ASSERT_EQ(allocate(rows, h), 0);
    ControllerRecordsGI c = controllerRecords();
    c.programInfo.ramSize = uint16_t(gen->RamCounter() - RamStart);
    EXPECT_EQ(allocate(rows, h, c), 0);
    c.programInfo.ramSize -= 1;
    EXPECT_EQ(allocate(rows, h, c), 30719);

    project->Descriptor().nvCountD = 600;
    EXPECT_EQ(allocate(rows, h), 31421);
}

TEST_F(CodeGen, CheckController)
{
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=O0"}));
    struct Case {
        int projectModel, deviceModel, major, minor;
        bool clock;
        int error;
    };
    const Case cases[] = {
        {200, 1, 7, 0, true, 0},      // 202 connected (same device) for a 200 project
        {200, 6, 7, 0, true, 31601},  // model 251
        {200, 1, 6, 99, true, 31407}, // firmware 6.99 below 7.00
        {500, 4, 1, 0, false, 0},     // no clock needed without "RTC"
    };
    for (const Case &c : cases) {
        project->Descriptor().ctrl.modelCode = c.projectModel;
        auto g = codeGen();
        const ControllerRecordsGI r = controllerRecords(c.deviceModel, c.clock, c.major, c.minor);
        ProgramHeaderGI h;
        EXPECT_EQ(errorOf([&] { g->CheckController(r.statusRecord, r.programInfo, r.identification, h); }), c.error)
            << c.projectModel << " " << c.deviceModel;
    }
    ProgramHeaderGI rtc;
    rtc.flags = ProgramHeaderGI::FlagRtc;
    const ControllerRecordsGI r = controllerRecords(4, false);
    auto g = codeGen();
    EXPECT_EQ(errorOf([&] { g->CheckController(r.statusRecord, r.programInfo, r.identification, rtc); }), 31602);
}

TEST_F(CodeGen, ProgramFileAndStatistics)
{
    ASSERT_TRUE(prepare({"NOC=R1 NCC=I2 - - - - - - - RLY=O3", "- - - - - - - - - ENP"}));
    QFile::remove(work("BLC"));
    CompileStatistics s;
    {
        auto g = codeGen();
        g->GenerateProgram(QString(), &s, false);
        EXPECT_FALSE(QFile::exists(work("BLC")));
        EXPECT_FALSE(QFile::exists(work("LBG")));
        EXPECT_EQ(s.codeBytes, g->Header().startupSize + g->Header().scanSize);
        EXPECT_EQ(s.nvramSize, NvSize);
        EXPECT_EQ(s.fixedSize, 0x4000);
    }
    ControllerRecordsGI small = controllerRecords();
    small.programInfo.nvSize = 49;
    codeGen(small)->GenerateProgram(QString(), &s, false);
    EXPECT_EQ(s.nvramSize, 0);
    small.programInfo.nvSize = 50;
    codeGen(small)->GenerateProgram(QString(), &s, false);
    EXPECT_EQ(s.nvramSize, 50);

    auto g = codeGen();
    g->GenerateProgram(work("LST"), nullptr, true);
    TFileMannager file;
    ASSERT_EQ(file.OpenFile(work("BLC"), 102), 0);
    QByteArray data;
    file.ReadAll(data);
    file.Close();
    ASSERT_EQ(data.size(), TCodeGen::DescriptorPartSize + 72 + g->ImageLength());
    EXPECT_EQ(LeReader(data).i32At(0), project->Descriptor().ctrl.modelCode);
    const QByteArray image = data.mid(TCodeGen::DescriptorPartSize + 72);
    // The encoded header leads the image and checks the code.
    const ProgramHeaderGI back = ProgramHeaderGI::DecodeWire(image.left(488));
    EXPECT_EQ(back.codeStart, g->Header().codeStart);
    EXPECT_EQ(back.summedLength, g->ImageLength() - 488);
    uint16_t sum = 0;
    for (int i = 488; i < image.size(); ++i)
        sum = uint16_t(sum + uint8_t(image[i]));
    EXPECT_EQ(back.checksum, uint16_t(~sum));
    EXPECT_TRUE(QFile::exists(work("LBG")));
    EXPECT_TRUE(QFile::exists(work("ODG")));
    EXPECT_GT(QFileInfo(work("LST")).size(), 0);
}

TEST_F(CodeGen, ReadFailureAndCodeAreaOverflow)
{
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=O3"}));
    ControllerRecordsGI c = controllerRecords();
    c.status = 19001;
    EXPECT_EQ(errorOf([&] { codeGen(c)->GenerateProgram(QString(), nullptr, false); }), 19001);
    // A code area larger than the image: the image still bounds the code.
    c = controllerRecords();
    c.programInfo.codeStart = 0x0000;
    c.programInfo.codeSize = 0xFFFF;
    EXPECT_EQ(errorOf([&] { codeGen(c)->GenerateProgram(QString(), nullptr, false); }), 0);
    // A code area too small for the code: the assembler stops at its room.
    c.programInfo.codeSize = 490;
    EXPECT_EQ(errorOf([&] { codeGen(c)->GenerateProgram(QString(), nullptr, false); }), 31310);
}

TEST_F(CodeGen, FailedProgramLoadStops)
{
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=O3"}));
    QFile::remove(work("LBF"));
    // The descriptions load after the program failed: the program's status stays.
    auto g = codeGen();
    EXPECT_NE(g->ConstructionStatus(), 0);
    EXPECT_EQ(errorOf([&] { g->GenerateProgram(QString(), nullptr, false); }), g->ConstructionStatus());
}

TEST_F(CodeGen, ScreenFieldOutsideTheDisplay)
{
    TMmiApi mmi(&project->Mmi());
    project->Mmi().modelId = 1;
    project->Mmi().modelType = 1;
    project->Mmi().displayColumns = 16;
    project->Mmi().displayLines = 2;
    mmi.SetEntryLine(4, -1, QStringLiteral("START"), 0);
    mmi.Entry(4, -1).list = 4;
    mmi.SetEntryLine(4, 0, QStringLiteral("VALUE"), 0);
    MmiEntryRecord &screen = mmi.Entry(4, 0);
    screen.list = 4;
    screen.fieldCount = 1;
    screen.fields[0].dataType = 2;
    screen.fields[0].line = 2; // past the two lines of the record
    ASSERT_TRUE(prepare({"NOC=R1 - - - - - - - - RLY=O3"}));
    EXPECT_EQ(errorOf([&] { codeGen()->GenerateProgram(QString(), nullptr, false); }), 30902);
    screen.fields[0].line = 1;
    screen.fields[0].column = 15;
    EXPECT_EQ(errorOf([&] { codeGen()->GenerateProgram(QString(), nullptr, false); }), 0);
}

TEST(ParameterTables, ScalePercent)
{
    const std::pair<float, int> cases[] = {{0.0f, 0}, {100.0f, 4095}, {100.5f, 4095}, {50.0f, 2047},
                                           {-3.0f, 0}, {std::nanf(""), 0}};
    for (const auto &[p, v] : cases)
        EXPECT_EQ(TCodeGen::ScalePercent(p, 100, 0), v) << p;
}

TEST_F(CodeGen, PidAndTerminalTables)
{
    pid[1] = TPidRecord{3, 4, 5, 6, 7, 8, 3, 1, 0.0f, 50.0f, 100.0f};
    TMmiApi mmi(&project->Mmi());
    project->Mmi().modelId = 1;
    project->Mmi().modelType = 1;
    project->Mmi().displayColumns = 16;
    project->Mmi().displayLines = 2;
    // The start screen and screen 0, whose "&/" becomes two A0h bytes.
    mmi.SetEntryLine(4, -1, QStringLiteral("START"), 0);
    mmi.Entry(4, -1).list = 4;
    mmi.SetEntryLine(4, 0, QStringLiteral("VALUE &/"), 0);
    mmi.Entry(4, 0).list = 4;
    ASSERT_TRUE(prepare({"- PID=T1 - - - - - - - RLY=R1", "NOC=R2 :"}));
    auto g = codeGen();
    g->GenerateProgram(QString(), nullptr, false);
    const ProgramHeaderGI &h = g->Header();
    const std::vector<uint8_t> &img = g->Image();
    const auto at = [&](int address) { return int(uint16_t(address - CodeStart)); };
    const auto word = [&](int offset) { return img[size_t(offset)] | (img[size_t(offset) + 1] << 8); };
    // Entry 1 of the PID table: D addresses, work area, options, M addresses, outputs.
    const int e = at(h.functionBlock[3].a + 21);
    EXPECT_EQ(word(e), TBaseMemoryAlloc::OperandAddress(6, 2, h));
    EXPECT_EQ(word(e + 6), h.functionBlock[3].b + 55);
    EXPECT_EQ(img[size_t(e + 8)], 0x02 | 0x04 | 0x08);
    EXPECT_EQ(word(e + 9), TBaseMemoryAlloc::OperandAddress(3, 1, h));
    EXPECT_EQ(word(e + 15), 4095); // initial 100 %
    EXPECT_EQ(word(e + 17), 0);
    EXPECT_EQ(word(e + 19), 2047); // maximum 50 %
    // Message lists without entries are the end byte alone.
    ASSERT_NE(h.messageLists[0], 0);
    EXPECT_EQ(img[size_t(at(h.messageLists[0]))], 127);
    EXPECT_EQ(h.messageLists[1], h.messageLists[0] + 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&img[size_t(at(h.defaultScreen))]), 5), QByteArray("START"));
    const int screen = at(h.screenTable);
    EXPECT_EQ(h.terminalCounts[3], 1);
    EXPECT_EQ(img[size_t(screen + 6)], 0xA0);
    EXPECT_EQ(img[size_t(screen + 7)], 0xA0);
    EXPECT_EQ(img[size_t(screen + 33)], 0x80);
}
