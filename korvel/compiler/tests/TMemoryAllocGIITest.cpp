#include "LaterGenFixture.h"

#include "comm/ControllerBases.h"
#include "korvel/compiler/TMemoryAllocGII.h"

using namespace LaterGenTest;

namespace {

class LaterMemory : public LaterProjectTest
{
protected:
    // Allocation of the drawn program for `bank` on the second generation.
    int allocateGII(const QStringList &rows, int bank = 0, const QByteArray &io = ioMap())
    {
        if (!prepare(rows))
            return -100;
        spec = specGII();
        this->io = io;
        gii = std::make_unique<TMemoryAllocGII>(*project, work("LBF"), this->io, spec, base);
        return gii->AllocateMemoryGII(memoryMapGII(), bank, identification(900, 0));
    }
    int allocateGIII(const QStringList &rows, int bank = 0)
    {
        if (!prepare(rows))
            return -100;
        spec = specGIII();
        io = ioMap();
        giii = std::make_unique<TMemoryAllocGIII>(*project, work("LBF"), io, spec, base, table);
        return giii->AllocateMemoryGIII(bank, identification(902, 1000));
    }

    QByteArray spec, io, base, table;
    std::unique_ptr<TMemoryAllocGII> gii;
    std::unique_ptr<TMemoryAllocGIII> giii;
};

const QStringList kSimple = {"NOC=R1 - - - - - - - - RLY=R2"};

} // namespace

TEST_F(LaterMemory, BankBasesAndTextConstants)
{
    useGII();
    for (int w : {0, 4, 9})
        setW(w, QStringLiteral("'T%1'").arg(w));
    project->Descriptor().ctrl.timerResolution = 7;
    project->Descriptor().setNameText(QStringLiteral("linha 2"));
    ASSERT_EQ(allocateGII(kSimple, 1), 0);
    EXPECT_EQ(gii->BankBase(0), 0x11000u);
    EXPECT_EQ(gii->BankBase(1), 0x30800u);
    // Three 50-byte slots, then the code.
    const LeReader b(base);
    EXPECT_EQ(b.u32At(72), 0x30800u + 150);
    EXPECT_EQ(b.u8At(2), 1);
    EXPECT_EQ(b.u8At(30), 1);   // bank byte
    EXPECT_EQ(b.u8At(31), 100); // scan setting 7
    EXPECT_EQ(b.u8At(66), 50);
    // The program's name from the project's data, as the debugger compares it.
    EXPECT_EQ(base.mid(5, 16), QByteArray("LINHA 2").leftJustified(16, '\0'));
    // The text slots of the bank: slot n at bank base + 50 n.
    EXPECT_EQ(gii->OperandAddress(2, 10, 1), 0x30800 + 100);

    useGIII();
    for (int w : {0, 4, 9})
        setW(w, QStringLiteral("'T%1'").arg(w));
    ASSERT_EQ(allocateGIII(kSimple), 0);
    EXPECT_EQ(giii->BankBase(1), 0x30800u);
    EXPECT_EQ(LeReader(base).u32At(ProgramBaseGIII::CodeStart), 0x11000u + 165);
    EXPECT_EQ(LeReader(base).u16At(ProgramBaseGIII::TableBytes), 165);
    // Slots behind the 3-byte head and the index: not past the count.
    EXPECT_EQ(giii->OperandAddress(1, 10, 0), 0x11000 + 12 + 3 + 50);
    EXPECT_EQ(giii->OperandAddress(3, 10, 0), 0);
}

TEST_F(LaterMemory, WithoutTextConstantsTheThirdGenerationKeepsOneByte)
{
    useGIII();
    ASSERT_EQ(allocateGIII(kSimple), 0);
    EXPECT_EQ(LeReader(base).u32At(ProgramBaseGIII::CodeStart), 0x11001u);
}

TEST_F(LaterMemory, OperandLimits)
{
    useGII();
    const QString below = QStringLiteral("NOC=R1 - - - - - - - - RLY=M%1").arg(MCount - 1);
    EXPECT_EQ(allocateGII({below}), 0);
    const QString at = QStringLiteral("NOC=R1 - - - - - - - - RLY=M%1").arg(MCount);
    EXPECT_EQ(allocateGII({at}), TMemoryAllocGII::ErrRamBase);
    // Inputs beyond the I/O map's limit; model 700 of the FCT variant skips the test.
    const QStringList input = {"NOC=I20 - - - - - - - - RLY=R2"};
    EXPECT_EQ(allocateGII(input), TMemoryAllocGII::ErrDigitalChannel);
    useModel(700, {107300000});
    EXPECT_EQ(allocateGII(input), 0);
    // Model 700 with another processor is neither variant.
    useModel(700, {107400000});
    EXPECT_EQ(allocateGII(kSimple), TMemoryAllocGII::ErrIncompatible);
    // Retained operands beyond the controller's counts.
    useGII();
    project->Descriptor().nvOffM = MCount - 10;
    project->Descriptor().nvCountM = 11;
    EXPECT_EQ(allocateGII(kSimple), TMemoryAllocGII::ErrNvramBase);
    project->Descriptor().nvCountM = 10;
    EXPECT_EQ(allocateGII(kSimple), 0);
    // Flash operands beyond the capacity of 4096 bytes.
    project->Descriptor().flCountD = 1025;
    EXPECT_EQ(allocateGII(kSimple), TMemoryAllocGII::ErrFlashBase);
    project->Descriptor().flCountD = 2;
    project->Descriptor().flCountR = 3;
    ASSERT_EQ(allocateGII(kSimple), 0);
    const LeReader b(base);
    EXPECT_EQ(b.u32At(48), 0x80000u);
    EXPECT_EQ(b.u32At(54), 0x80003u);
    EXPECT_EQ(b.u32At(60), 0x80003u);
    EXPECT_EQ(b.u16At(64), 2);
}

// A Flash base the controller cannot hold says what it takes, term by term, and what
// the controller offers.
TEST_F(LaterMemory, FlashBaseBeyondTheControllerNamesItsSizeAndTheControllers)
{
    useGII();
    project->Descriptor().flCountM = 4;
    project->Descriptor().flCountD = 1025;
    ASSERT_EQ(allocateGII(kSimple), TMemoryAllocGII::ErrFlashBase);
    EXPECT_EQ(gii->FailedCell.line, -1);
    EXPECT_EQ(gii->FailedCell.detail,
              QStringLiteral("a base de dados da Flash do programa ocupa 4108 bytes (R 0 + 2 \u00D7 M 4 + 4 \u00D7 D 1025) e o "
                             "controlador oferece 4096 bytes para ela: reduza as quantidades em Projeto > Configuração do "
                             "programa..., página Base de Dados"));

    useGIII();
    project->Descriptor().flCountM = 40000;
    project->Descriptor().flCountD = 0;
    ASSERT_EQ(allocateGIII(kSimple), TMemoryAllocGII::ErrFlashBase);
    EXPECT_TRUE(giii->FailedCell.detail.contains(QStringLiteral("ocupa 80000 bytes (R 0 + 2 \u00D7 M 40000 + 4 \u00D7 D 0 + 50 \u00D7 X 0 + 4 \u00D7 L 0)")))
        << giii->FailedCell.detail.toStdString();
}

TEST_F(LaterMemory, FunctionBlockEntries)
{
    useGII();
    ASSERT_EQ(allocateGII({"- TMR=M1 - - - - - - - RLY=R1", "NOC=R1 :=M2", "- PID=T2 - - - - - - - RLY=R3",
                           "NOC=R2 :"}),
              0);
    const LeReader b(base);
    // Timer: one instance of 5 data bytes at the data start; "PID" counted by identifier
    // (3 blocks) with 19 code-area bytes and 61 data bytes each.
    EXPECT_EQ(b.u16At(90 + 6), 1);
    EXPECT_EQ(b.u16At(90 + 8 * 3 + 6), 3);
    const uint16_t timerB = b.u16At(90);
    const uint16_t pidB = b.u16At(90 + 8 * 3);
    EXPECT_TRUE((timerB == DataStart && pidB == DataStart + 5) || (pidB == DataStart && timerB == DataStart + 183));
    EXPECT_EQ(b.u32At(90 + 8 * 3 + 2), 0x11000u);
    EXPECT_EQ(b.u32At(72), 0x11000u + 57);
    EXPECT_EQ(gii->DataCounter(), DataStart + 5u + 183u);
}

TEST_F(LaterMemory, PidMaskOfTheThirdGeneration)
{
    useGIII();
    const QStringList pids = {"- PID=T4 - - - - - - - RLY=R1", "NOC=R2 :"};
    ASSERT_EQ(allocateGIII(pids), 0);
    EXPECT_EQ(LeReader(base).u32At(ProgramBaseGIII::PidMask), 0xFFFFFFE0u);
    EXPECT_EQ(LeReader(base).u16At(ProgramBaseGIII::PidDivider), 2); // 200 ms at 100 %
    // The block table's first entries are copied into the base.
    EXPECT_EQ(base.mid(ProgramBaseGIII::BlockEntries, 64), table.left(64));
    project->Descriptor().pidScanMs = 50;
    project->Descriptor().ctrl.timerResolution = 0;
    EXPECT_EQ(allocateGIII(pids), TMemoryAllocGII::ErrPidScan);
    // Without "PID" blocks: all bits set and no divider.
    ASSERT_EQ(allocateGIII(kSimple), 0);
    EXPECT_EQ(LeReader(base).u32At(ProgramBaseGIII::PidMask), 0xFFFFFFFFu);
}

TEST_F(LaterMemory, OperandAddresses)
{
    useGII();
    spec = specGII();
    io = ioMap();
    TBaseMemoryAllocGII map(*project, spec, io, base);
    struct Case {
        int number, typeIndex;
        int64_t address;
    };
    const Case cases[] = {
        {5, 0, RBase + 5},
        {5, 1, MBase + 10},
        {5, 2, DBase + 20},
        {17, 3, InImage + 17},
        {17, 4, OutImage + 17},
        {17, 7, InImage + 16 + 2},
        {17, 8, OutImage + 16 + 2},
        // Analog input 0 behind the counter word of module 19.
        {0, 5, AinImage + 2},
        {7, 5, AinImage + 16},
        // Analog output 0 behind the two output words of the generator of module 19.
        {0, 6, AoutImage + 4},
        // No ninth analog input and no second output on this bus.
        {8, 5, TOperandMap::NoPlace},
        {1, 6, TOperandMap::NoPlace},
        // Texts: 25 M words each from the top of the M area.
        {0, 9, MBase + 2 * (MCount - 25)},
        {1, 9, MBase + 2 * (MCount - 50)},
        {3, 10, 0x11000 + 150},
        {3, 12, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(map.OperandAddress(c.number, c.typeIndex, 0), c.address) << c.number << " " << c.typeIndex;
    // Models outside the bus catalogues have no analog positions.
    useModel(500, {});
    EXPECT_EQ(map.OperandAddress(0, 5, 0), TOperandMap::NoPlace);
}
