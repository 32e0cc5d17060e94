/*
 * Draws small ladder programs from text, runs TSintaxCheck over them and compares the status and
 * the reported cell with expected values. The checker gets the program through the work folder, so
 * a project has to be drawn, changed and saved before Check is called; the descriptor and the
 * terminal reach it through pointers in the options. Most checks go through one helper that builds
 * a new project per call, while the controller generation sits in the fixture's environment and
 * carries over from call to call. The last two tests build their project by hand, to leave the
 * file out or to attach a progress recorder.
 */
#include "TLadNodeFixture.h"

#include "korvel/project/TMmiApi.h"
#include "korvel/compiler/TSintaxCheck.h"

#include <QCoreApplication>

using LadderPicture::draw;
using FrontendTest::WorkFolderTest;

namespace {

// Ten cells: a contact in column 0, eight links and a coil in column 9. It writes R100, which the
// cases on double use of R100 count on when they add an EFS=R100 or a second Rung.
const char *const Rung = "NOC=R1 - - - - - - - - RLY=R100";
// Nine free cells put ENP in column 9, the column expected whenever an element in this position is
// reported.
const char *const End = ". . . . . . . . . ENP";

// One project for a check: the program drawn into a grid saved as the work program,
// the descriptor, the terminal block and the operand descriptions.
struct Project {
    TBaseLadderProg program;
    std::unique_ptr<AppConfigStruct> descriptor = FrontendTest::descriptorWithIo();
    MmiConfigStruct terminal;
    TOperandDescription descriptions;
    SintaxCheckOptions options;

    // A terminal left in this state counts as none: an EVE then gives 30829.
    Project() { terminal.reset(); }

    // Fills record n with values that pass the parameter test. A PID block whose record was not
    // filled gives 30745, so cases aimed at a later PID rule call this first.
    void setPid(int n)
    {
        TPidRecord &r = *program.PidRecord(n);
        r.SP = 0;
        r.PV = 1;
        r.OV = 2;
        r.GP = 0;
        r.TI = 1;
        r.TD = 2;
    }
};

// Line and column count from 0. Both are -1 when the program passes or when the error belongs to
// the program as a whole, such as a missing end element.
struct Result {
    int status;
    int line;
    int column;
};

class SintaxCheck : public WorkFolderTest
{
protected:
    // Row i of the list is drawn on grid line i. Save failures are reported with EXPECT because
    // the ASSERT macros return without a value and cannot be used in a function that returns a
    // Result.
    Result run(const QStringList &rows, const std::function<void(Project &)> &tweak = {})
    {
        Project p;
        draw(p.program, 0, rows);
        // Runs before the saves, because a tweak may draw more cells or set constants, and these
        // reach the checker only through the files.
        if (tweak)
            tweak(p);
        EXPECT_EQ(p.program.Save(workFile("KORVEL_WP.LBF")), 0);
        EXPECT_EQ(p.descriptions.Save(workFile("KORVEL_WP.ODF")), 0);
        // Set after the tweak, so a tweak has to change the descriptor and terminal objects
        // themselves; pointers it put into the options would be overwritten here.
        p.options.Descriptor = p.descriptor.get();
        p.options.Terminal = &p.terminal;
        TSintaxCheck check(*env, p.options);
        // Starts at 0, 0, so an expected -1, -1 shows that Check wrote the position itself.
        Result r{};
        r.status = check.Check(r.line, r.column);
        return r;
    }
};

// One row of the table: the grid, an optional change to the project, the generation to check for,
// and the expected result.
struct Case {
    const char *name;
    QStringList rows;
    // Left empty when the drawn rows and the default project are enough.
    std::function<void(Project &)> tweak;
    int generation;
    int status;
    int line;
    int column;
};

// Gives 20 screens but sets up only entry 3. Hence EVE=T3 passes, T4 is in range but empty
// (30827), and T20 is the first number past the count (30828), as screens count from 0.
void terminalWithScreens(Project &p)
{
    p.terminal.modelId = 2;
    p.terminal.screenCount = 20;
    TMmiApi api(&p.terminal);
    api.InitEntry(TMmiApi::ListScreens, 3, 0);
}

} // namespace

// One case marks its path with a second error: EFS=O5 in row 1, a contact without operand in row
// 2, EFR=O5 in row 3 and a coil on O5 in row 4. The expected 30802 at row 2 shows that the search
// begun at row 1 stopped at the EFR and did not go on to the coil.
TEST_F(SintaxCheck, RulesReportTheirCodeAndCell)
{
    const std::vector<Case> cases = {
        {"valid program", {Rung, End}, {}, 1, 0, -1, -1},
        {"no end element", {Rung}, {}, 1, 30820, -1, -1},
        {"last failing final test wins", {Rung, ". . . . . . . . . MRL"}, {}, 1, 30820, -1, -1},
        {"MRL without EMR", {Rung, ". . . . . . . . . MRL", End}, {}, 1, 30818, -1, -1},
        {"EMR before MRL", {Rung, ". . . . . . . . . EMR", End}, {}, 1, 30805, 1, 9},
        {"BBK without EBK at the end", {Rung, End, ". . . . . . . . . BBK=T0"}, {}, 1, 30819, -1, -1},
        {"second BBK without EBK", {Rung, End, ". . . . . . . . . BBK=T0", ". . . . . . . . . BBK=T1"}, {}, 1,
         30805, 3, 9},
        {"EBK without BBK", {Rung, End, ". . . . . . . . . EBK"}, {}, 1, 30805, 2, 9},
        {"BBK in the main program", {Rung, ". . . . . . . . . BBK=T0", End}, {}, 1, 30806, 1, 9},
        {"BLK without implementation", {"BLK=T4 - - - - - - - - RLY=R1", ":", End}, {}, 1, 30826, 0, 0},
        {"BLK with its BBK",
         {"BLK=T4 - - - - - - - - RLY=R1", ":", End, ". . . . . . . . . BBK=T4", "NOC=R2 - - - - - - - - RLY=R3",
          ". . . . . . . . . EBK"},
         {}, 1, 0, -1, -1},
        {"second end element", {Rung, End, End}, {}, 1, 30804, 2, 9},
        {"TMR in a logic block", {Rung, End, "TMR=M1 - - - - - - - - RLY=R2", ":=M2"}, {}, 1, 30807, 2, 0},
        {"TMR in a logic block, allowed by option 10h",
         {Rung, End, "TMR=M1 - - - - - - - - RLY=R2", ":=M2"},
         [](Project &p) { p.options.CompileOptions = 0x10; }, 1, 0, -1, -1},
        {"element sharing a line it must have alone",
         {Rung, End, "NOC=R1 . . . . . . . . HLI"}, [](Project &p) { p.options.CompileOptions = 0x10; }, 1, 30808,
         2, 9},
        {"element it must have alone on a line of free cells", {Rung, End, ". . . . . . . . . HLI"},
         [](Project &p) { p.options.CompileOptions = 0x10; }, 1, 30808, 2, 9},
        {"element it must have alone on a line of links", {Rung, End, "- - - - - - - - - HLI"},
         [](Project &p) { p.options.CompileOptions = 0x10; }, 1, 0, -1, -1},
        {"undefined operand", {"NOC - - - - - - - - RLY=R1", End}, {}, 1, 30802, 0, 0},
        {"R beyond the first generation", {"NOC=R1000 - - - - - - - - RLY=R1", End}, {}, 1, 30802, 0, 0},
        {"M at the first generation's limit", {"EQU=M2999 - - - - - - - - RLY=R1", ":=K0", End},
         [](Project &p) { p.descriptions.SetConstant(OperandTypeBit::K, 0, QString(), 0, 5); }, 1, 0, -1, -1},
        {"limit of the connected controller", {"NOC=R1000 - - - - - - - - RLY=R1", End},
         [](Project &p) { p.options.MaxOperandIndex = [](int cls) { return cls == 0 ? 4095 : -1; }; }, 2, 0, -1,
         -1},
        {"K beyond the table", {"EQU=M1 - - - - - - - - RLY=R1", ":=K500", End}, {}, 1, 30802, 1, 0},
        {"K without value", {"EQU=M1 - - - - - - - - RLY=R1", ":=K7", End}, {}, 1, 30629, 1, 0},
        {"missing digital input", {"NOC=I16 - - - - - - - - RLY=R1", End}, {}, 1, 30810, 0, 0},
        {"missing digital output", {"NOC=R1 - - - - - - - - RLY=O16", End}, {}, 1, 30811, 0, 9},
        {"missing analog input", {"MOV=E2 - - - - - - - - RLY=R1", ":=M0", End}, {}, 1, 30812, 0, 0},
        {"missing analog output", {"MOV=M0 - - - - - - - - RLY=R1", ":=S2", End}, {}, 1, 30813, 1, 0},
        {"MOV of a digital input into M off a 16 boundary", {"MOV=I1 - - - - - - - - RLY=R1", ":=M0", End}, {},
         1, 30810, 0, 0},
        {"MOV into O off a 16 boundary", {"MOV=M0 - - - - - - - - RLY=R1", ":=O3", End}, {}, 1, 30811, 1, 0},
        {"MOV on 16 boundaries", {"MOV=I0 - - - - - - - - RLY=R1", ":=M0", "MOV=M0", ":=O0", End}, {}, 1, 0, -1,
         -1},
        {"same O in two coils", {"NOC=R1 - - - - - - - - RLY=O3", "NOC=R2 - - - - - - - - RLY=O3", End}, {}, 1,
         30823, 1, 9},
        {"same O in two coils, test off by option 4", {"NOC=R1 - - - - - - - - RLY=O3",
                                                       "NOC=R2 - - - - - - - - RLY=O3", End},
         [](Project &p) { p.options.CompileOptions = 0x04; }, 1, 0, -1, -1},
        {"coil then set on the same R", {Rung, ". . . . . . . . . -", "NOC=R2 - - - - - - - - EFS=R100", End}, {},
         1, 30824, 2, 9},
        {"set then coil on the same R", {"NOC=R2 - - - - - - - - EFS=R100", Rung, End}, {}, 1, 30825, 1, 9},
        {"set and reset on the same R", {"NOC=R2 - - - - - - - - EFS=R100", "NOC=R3 - - - - - - - - EFR=R100", End},
         {}, 1, 0, -1, -1},
        {"set then reset ends the search before a later coil",
         {"NOC=R1 - - - - - - - - RLY=O1", "NOC=R2 - - - - - - - - EFS=O5", "NOC - - - - - - - - RLY=R9",
          "NOC=R3 - - - - - - - - EFR=O5", "NOC=R4 - - - - - - - - RLY=O5", End},
         {}, 1, 30802, 2, 0},
        {"same R in two coils, test off by option 8", {Rung, Rung, End},
         [](Project &p) { p.options.CompileOptions = 0x08; }, 1, 0, -1, -1},
        {"PID blocks out of sequence",
         {"PID=T0 - - - - - - - - RLY=R1", ":", "PID=T2 - - - - - - - - RLY=R2", ":", End},
         [](Project &p) { p.setPid(0); p.setPid(2); }, 1, 30750, -1, -1},
        {"PID blocks in sequence",
         {"PID=T1 - - - - - - - - RLY=R1", ":", "PID=T0 - - - - - - - - RLY=R2", ":", End},
         [](Project &p) { p.setPid(0); p.setPid(1); }, 1, 0, -1, -1},
        {"PID used twice", {"PID=T0 - - - - - - - - RLY=R1", ":", "PID=T0 - - - - - - - - RLY=R2", ":", End},
         [](Project &p) { p.setPid(0); }, 1, 30749, 2, 0},
        {"PID parameters", {"PID=T0 - - - - - - - - RLY=R1", ":", End}, {}, 1, 30745, 0, 0},
        {"PID 8 on the first generation", {"PID=T8 - - - - - - - - RLY=R1", ":", End},
         [](Project &p) { p.setPid(8); }, 1, 30726, 0, 0},
        {"PID 8 on the third generation", {"PID=T8 - - - - - - - - RLY=R1", ":", End},
         [](Project &p) {
             // Fills all nine records, so missing parameters are not what fails. T8 is accepted as
             // a number on this generation, and the check then stops at 30750 because T0 to T7 are
             // not used.
             for (int i = 0; i <= 8; ++i)
                 p.setPid(i);
         },
         4, 30750, -1, -1},
        {"EVE without terminal", {"NOC=R1 - - - - - - - - EVE=T3", End}, {}, 1, 30829, 0, 9},
        {"EVE of a defined screen", {"NOC=R1 - - - - - - - - EVE=T3", End}, terminalWithScreens, 1, 0, -1, -1},
        {"EVE beyond the screen count", {"NOC=R1 - - - - - - - - EVE=T20", End}, terminalWithScreens, 1, 30828, 0,
         9},
        {"EVE beyond the screen table", {"NOC=R1 - - - - - - - - EVE=T126", End},
         [](Project &p) {
             // Has to come before the next line, since it sets the count to 20. In the other order
             // T126 would be refused by the count, with the same code, and the limit of the table
             // would go untested.
             terminalWithScreens(p);
             p.terminal.screenCount = 500;
         },
         1, 30828, 0, 9},
        {"EVE of an empty screen", {"NOC=R1 - - - - - - - - EVE=T4", End}, terminalWithScreens, 1, 30827, 0, 9},
        {"two EVE of one screen", {"NOC=R1 - - - - - - - - EVE=T3", "NOC=R2 - - - - - - - - EVE=T3", End},
         terminalWithScreens, 1, 30830, 1, 9},
        {"terminal the controller does not take", {Rung, End},
         [](Project &p) {
             // The rows hold no EVE, so 30746 comes from the pairing of controller and terminal
             // alone and has no cell.
             p.descriptor->ctrl.modelCode = 200;
             p.terminal.modelId = 3;
         },
         1, 30746, -1, -1},
        {"configuration failure", {Rung, End}, [](Project &p) { p.descriptor->ctrl.racks[0].moduleCount = 0; }, 1,
         30711, -1, -1},
        {"specification read failure", {Rung, End}, [](Project &p) { p.options.SpecReadStatus = 19001; }, 2,
         19001, -1, -1},
        {"hardware block without channel", {"FCT=T1 - - - - - - - - RLY=R1", ":=M0", End}, {}, 1, 30822, 0, 0},
        {"hardware block number used twice",
         {"FCT=T0 - - - - - - - - RLY=R1", ":=M0", "FCT=T0 - - - - - - - - RLY=R2", ":=M1", End}, {}, 1, 30803,
         2, 0},
        {"SWP on the highest M (first generation)", {"SWP=M7 - - - - - - - - RLY=R1", ":=D1", End}, {}, 1, 30833,
         0, 0},
        {"SWP on the last NVRAM M", {"SWP=M7 - - - - - - - - RLY=R1", ":=D1", "MOV=M9", ":=M10", End},
         [](Project &p) { p.descriptor->nvCountM = 8; }, 1, 30833, 0, 0},
        {"SWP off the first generation", {"SWP=M7 - - - - - - - - RLY=R1", ":=D1", End}, {}, 2, 0, -1, -1},
        {"SWP of one type", {"SWP=M7 - - - - - - - - RLY=R1", ":=M1", End}, {}, 1, 0, -1, -1},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the trace gives the name of the
    // case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The environment outlives each run, so the generation is set for every case; otherwise a
        // case would inherit the one before it.
        env->Generation = c.generation;
        const Result r = run(c.rows, c.tweak);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.line, c.line);
        EXPECT_EQ(r.column, c.column);
    }
}

// A MOV or SWP whose second line would lie below the grid is refused, never read.
TEST_F(SintaxCheck, ElementCutOffByTheEndOfTheGrid)
{
    // Both elements take their second operand from the line below, so both could reach past the
    // grid.
    for (const char *mnemonic : {"MOV=M1", "SWP=M1"}) {
        SCOPED_TRACE(mnemonic);
        Result r = run({Rung, End}, [&](Project &p) { draw(p.program, 2999, {mnemonic}); });
        EXPECT_EQ(r.status, 30801);
        // The position is that of the element's first cell, which is still inside the grid.
        EXPECT_EQ(r.line, 2999);
        EXPECT_EQ(r.column, 0);
    }
}

TEST_F(SintaxCheck, MissingWorkProgram)
{
    // Nothing is saved here, so Check finds no program to load. The descriptor is still supplied,
    // which leaves the missing file as the cause.
    Project p;
    p.options.Descriptor = p.descriptor.get();
    TSintaxCheck check(*env, p.options);
    // Nonzero start values make no difference to the check, but 0 differs from the -1 that Check
    // must write.
    int line = 0, column = 0;
    EXPECT_NE(check.Check(line, column), 0);
    EXPECT_EQ(line, -1);
}

TEST_F(SintaxCheck, PostsProgressAndFlushesTheEditor)
{
    testApp();
    Project p;
    // Each rung has its own coil, R100 to R129, so the test for double use of an R does not end
    // the check early.
    for (int l = 0; l < 30; ++l)
        draw(p.program, l, {QStringLiteral("NOC=R%1 - - - - - - - - RLY=R%2").arg(l).arg(l + 100)});
    draw(p.program, 30, {End});
    ASSERT_EQ(p.program.Save(workFile("KORVEL_WP.LBF")), 0);
    bool flushed = false;
    p.options.Descriptor = p.descriptor.get();
    // Shows that Check calls the hook, but not at which point of the check.
    p.options.FlushEditor = [&] { flushed = true; };
    MessageRecorder recorder;
    TSintaxCheck check(*env, p.options, &recorder);
    int line = 0, column = 0;
    EXPECT_EQ(check.Check(line, column), 0);
    EXPECT_TRUE(flushed);
    const std::vector<qint64> percents = recorder.drain();
    // Stops the test here, since front and back below are undefined on an empty vector.
    ASSERT_FALSE(percents.empty());
    // The program uses 31 lines, 30 rungs and the end element, so the first step is 100 / 31 = 3
    // in integer division.
    EXPECT_EQ(percents.front(), 100 / 31);
    // Equal neighbours are accepted; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_LT(percents.back(), 100);
}
