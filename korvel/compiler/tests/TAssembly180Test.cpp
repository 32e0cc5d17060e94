/*
 * Checks the assembler from single lines up to whole label and page handling. A line given as text
 * or as parts becomes bytes in the fixture's buffer and moves the program counter, while jumps to
 * labels leave references that ResolveJumps fills in once the labels are defined. Roll back undoes
 * code, references and labels together, which the page change depends on. Refused input is checked
 * by error number, source line and the absence of new code. The last two tests hold the parts
 * route to the same bytes and errors as the text route.
 */
#include "korvel/compiler/TAssembly180.h"

#include "Asm180TestUtil.h"

#include "support/Texts.h"

TEST(TAssembly180, CommentAndBlankLinesAssembleNothing)
{
    AsmFixture f;
    // Lines made only of punctuation, such as ((( and --, count as blank rather than as errors.
    for (const char *line : {"", "   ", "\t \t", "; comment", "   ;LD A,B", "(((", "--"}) {
        EXPECT_EQ(f.as.AssembleLine(line), 0) << line;
    }
    EXPECT_EQ(f.as.CodeSize(), 0);
    EXPECT_EQ(f.as.InstructionCount(), 0);
}

TEST(TAssembly180, LineSyntax)
{
    AsmFixture f;
    struct Case { const char *line; const char *bytes; };
    // A numeric JR operand is the displacement itself, so JR -2 gives 18 FE. In IX+-5 the second
    // sign belongs to the number, which is stored as FBh. Names are read in either case, and a
    // word after a complete instruction is ignored.
    const Case cases[] = {
        {"\tNOP", "00"},
        {"nop ; idle", "00"},
        {"LD\tA,B", "78"},
        {"ld a , b ; with blanks around the comma", "78"},
        {"LD A,B extra", "78"},
        {"LD A,-1", "3E FF"},          // the sign belongs to the number
        {"LD A,-128", "3E 80"},
        {"LD A,FFh", "3E FF"},         // the emitter writes hex numbers without a leading 0
        {"LD HL,E000h", "21 00 E0"},
        {"LD A,(IX+0FH)", "DD 7E 0F"},
        {"LD A,(IX-128)", "DD 7E 80"},
        {"LD A,(IX+-5)", "DD 7E FB"},
        {"JR -2", "18 FE"},
        {"EX AF,AF'", "08"},
        {"LD A,(8000h)", "3A 00 80"},
        {"LD (8000h),HL", "22 00 80"},
        {"IN A,(C)", "ED 78"},
        {"IN A,(0FEH)", "DB FE"},
        {"LJP xPC,1234h", "C7 34 12 00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.bytesOf(c.line), c.bytes) << c.line;
}

TEST(TAssembly180, ErrorsFireOnTheirInputs)
{
    struct Case { const char *line; int error; };
    // Byte operands take -128 to 255 but words start at 0, so -1 passes for A as FFh and is
    // refused for BC. The parenthesis errors are kept apart: 31306 when the opening one is
    // missing, 31307 when the closing one is.
    const Case cases[] = {
        {"LDIRXYZ", 31301},
        {"FOO", 31303},
        {"NOP X", 31303},
        {"LD A B", 31303},
        {"LD A,", 31303},
        {"LD ABCDEFGHIJK,A", 31303},
        {"LD A,ABCDEFGHIJK", 31303},
        {"LD A,BC", 31303},
        {"LD A,256", 31305},
        {"LD A,-129", 31305},
        {"LD A,(IZ+5)", 31304},
        {"LD A,:00005", 31304},
        {"BIT :00001,A", 31304},
        {"LD A,IX+5)", 31306},
        {"LD A,IX+5", 31306},
        {"LD A,1234H)", 31306},
        {"LD A,(IX+5", 31307},
        {"LD A,(1234H", 31307},
        {"LD A,(IX+128)", 31305},
        {"LD A,(IY-129)", 31305},
        {"LD A,(IX+ZZ)", 31308},
        {"LD A,(IX+)", 31308},
        {"LD A,12G", 31308},
        {"LD A,1H2", 31308},
        {"JP 5H5", 31308},
        {"JP :", 31308},
        {"LD A,(10000H)", 31305},
        {"LD BC,10000H", 31305},
        {"LD BC,-1", 31305},
        {"OUT (256),A", 31305},
        {"JR 128", 31305},
        {"DJNZ -129", 31305},
        {"RST 9", 31305},
        {"RST 40H", 31305},
        {"BIT 8,A", 31305},
        {"IM 4", 31305},            // would spill out of the mode field
        {"LD (HL),(HL)", 31303},    // would be HALT
        {"LD (IX+1),(HL)", 31303},  // would be DD 76
        {"LD (HL),(IY+1)", 31303},
        {"PUSH AF'", 31303},        // AF' is only a text row of qq
        {"INC XPC", 31303},         // XPC is only a text row of r
    };
    for (const Case &c : cases) {
        AsmFixture f;
        f.as.SetSourceLine(42);
        int line = 0;
        EXPECT_EQ(asmErrorOf([&] { f.as.AssembleLine(c.line); }, &line), c.error) << c.line;
        EXPECT_EQ(line, 42) << c.line;
        EXPECT_EQ(f.as.CodeSize(), 0) << c.line;
    }
}

TEST(TAssembly180, ErrorCarriesTextAndCounts)
{
    AsmFixture f;
    f.as.AssembleLine("NOP");
    try {
        f.as.AssembleLine("LD A,256");
        FAIL() << "no exception";
    } catch (const EAsm180 &e) {
        EXPECT_EQ(e.TextId(), 31305);
        EXPECT_EQ(e.SourceLine(), -1);
        EXPECT_EQ(e.InstructionCount(), 1);
        EXPECT_EQ(e.Message(), LoadText(31305));
        EXPECT_EQ(e.Message(), QStringLiteral("Faixa numérica inválida"));
    }
    EXPECT_EQ(asmErrorOf([&] { f.as.RaiseAsmError(0); }), 0);
    EXPECT_EQ(asmErrorOf([&] { f.as.RaiseAsmError(31309); }), 31309);
}

TEST(TAssembly180, ProgramCounterAndCodeBufferAdvance)
{
    AsmFixture f;
    f.as.SetProgramCounter(0x8000);
    EXPECT_EQ(f.as.AssembleLine("LD HL,1234H"), 3);
    EXPECT_EQ(f.as.AssembleLine("LD A,(IX+1)"), 3);
    EXPECT_EQ(f.as.ProgramCounter(), 0x8006);
    EXPECT_EQ(f.as.CodeSize(), 6);
    EXPECT_EQ(f.as.FreeSpace(), 4096 - 6);
    EXPECT_EQ(f.as.InstructionCount(), 2);
    EXPECT_EQ(f.as.LastLength(), 3);
    EXPECT_EQ(f.as.CurrentAddress(), 0x8006);
}

TEST(TAssembly180, PhysicalAddressSelectsTheXpcWindow)
{
    AsmFixture f;
    f.as.SetProgramCounter(0x12345);
    // 12345h - E000h = 4345h, whose whole 4 KB steps give window 04; taking 4000h off the address
    // leaves the logical E345h. CurrentAddress joins the two again.
    EXPECT_EQ(f.as.XpcValue(), 0x04);
    EXPECT_EQ(f.as.ProgramCounter(), 0xE345);
    EXPECT_EQ(f.as.CurrentAddress(), 0x12345);
    f.as.SetProgramCounter(0xDFFF);
    EXPECT_EQ(f.as.CurrentAddress(), 0xDFFF);
    // This address would need window 1F2h, which does not fit the single XPC byte a long transfer
    // carries.
    EXPECT_EQ(asmErrorOf([&] { f.as.SetProgramCounter(0x200000); }), 31305);
}

TEST(TAssembly180, CodeBufferOverflow)
{
    AsmFixture f(3);
    EXPECT_EQ(f.as.AssembleLine("LD A,5"), 2);
    // Needs three bytes where one is left. The line is refused whole, as is the fill of two below,
    // so the free byte is still there for the fill of one.
    EXPECT_EQ(asmErrorOf([&] { f.as.AssembleLine("LD HL,5"); }), 31310);
    EXPECT_EQ(f.as.CodeSize(), 2);
    EXPECT_EQ(asmErrorOf([&] { f.as.EmitFill(2, 0xFF); }), 31310);
    f.as.EmitFill(1, 0xFF);
    EXPECT_EQ(f.buffer[2], 0xFF);
    EXPECT_EQ(f.as.FreeSpace(), 0);
    EXPECT_EQ(f.as.ProgramCounter(), 3);
    EXPECT_EQ(asmErrorOf([&] { f.as.AssembleLine("NOP"); }), 31310);
}

TEST(TAssembly180, LabelsAreResolvedByKind)
{
    AsmFixture f;
    f.as.SetProgramCounter(0xE000);
    f.as.SetXpcValue(0x06);
    const int l1 = f.as.NewLabel();
    const int l2 = f.as.NewLabel();
    EXPECT_EQ(l1, 1);
    EXPECT_EQ(f.as.LabelText(l2), ":00002");
    f.as.AssembleLine("JR NZ,:00001");      // 0..1
    f.as.AssembleLine("JP :00002");         // 2..4
    f.as.AssembleLine("LCALL XPC,:00002");  // 5..8
    f.as.AssembleLine("LD HL,:00001");      // 9..11
    f.as.AssembleLine("DJNZ :00001");       // 12..13
    f.as.DefineLabel(l1, f.as.ProgramCounter());  // E00E
    // A definition records the window current at that moment. The LCALL therefore carries 08, the
    // window of its target, although it was assembled under 06.
    f.as.SetXpcValue(0x08);
    f.as.DefineLabel(l2, 0xE123);
    f.as.ResolveJumps();
    // JR NZ ends at E002h, so its displacement to E00Eh is 0Ch; DJNZ ends exactly at E00Eh and
    // gets 0. JP and LD HL take the whole logical address, low byte first.
    EXPECT_EQ(hexBytes(f.buffer.data(), 14), "20 0C C3 23 E1 CF 23 E1 08 21 0E E0 10 00");
}

TEST(TAssembly180, RelativeBranchOutOfRangeReportsTheLabelLine)
{
    AsmFixture f;
    f.as.SetSourceLine(3);
    f.as.AssembleLine("JR NZ,:00007");
    f.as.EmitFill(130, 0);
    f.as.SetSourceLine(17);
    f.as.DefineLabel(7, f.as.ProgramCounter());
    f.as.SetSourceLine(25);
    int line = 0;
    EXPECT_EQ(asmErrorOf([&] { f.as.ResolveJumps(); }, &line), 31315);
    EXPECT_EQ(line, 17);

    AsmFixture g;
    g.as.AssembleLine("JR :00001");
    g.as.EmitFill(127, 0);
    g.as.DefineLabel(1, g.as.ProgramCounter());  // displacement 127: still in reach
    g.as.AssembleLine("JR :00002");
    // The second jump starts at 81h and ends at 83h, so the farthest label it reaches backwards is
    // 83h - 128 = 3.
    g.as.DefineLabel(2, 0x81 - 128 + 2);          // displacement -128
    g.as.ResolveJumps();
    EXPECT_EQ(g.buffer[1], 0x7F);
    EXPECT_EQ(g.buffer[0x82], 0x80);
}

TEST(TAssembly180, LabelTableRules)
{
    AsmFixture f;
    f.as.DefineLabel(5, 0x100);
    f.as.DefineLabel(5, 0x100);  // the same address again is fine
    EXPECT_EQ(asmErrorOf([&] { f.as.DefineLabel(5, 0x101); }), 31313);
    EXPECT_EQ(asmErrorOf([&] { f.as.DefineLabel(0, 0x101); }), 31317);
    EXPECT_EQ(asmErrorOf([&] { f.as.LabelText(10000000); }), 31317);
    // Five digits are only the minimum width: 999999 is written in full, while the eight-digit
    // number above is refused.
    EXPECT_EQ(f.as.LabelText(999999), ":999999");

    f.as.AssembleLine("JP :00009");
    EXPECT_EQ(asmErrorOf([&] { f.as.ResolveJumps(); }), 31314);

    // Label 5 already takes one place, so kMaxLabels - 1 further ones fill the table exactly and
    // the next definition must fail.
    for (int id = 6; id < 6 + TAssembly180::kMaxLabels - 1; ++id)
        f.as.DefineLabel(id, 0);
    EXPECT_EQ(f.as.LabelCount(), TAssembly180::kMaxLabels);
    EXPECT_EQ(asmErrorOf([&] { f.as.DefineLabel(99999, 0); }), 31312);

    f.as.ClearLabels();
    EXPECT_EQ(f.as.LabelCount(), 0);
    EXPECT_EQ(f.as.ReferenceCount(), 0);
    EXPECT_EQ(f.as.NewLabel(), 1);
}

TEST(TAssembly180, ReferenceTableKeepsItsEndMark)
{
    // Large enough for the reference table to fill before the code buffer: 2999 jumps of three
    // bytes take 8997 bytes.
    AsmFixture f(16000);
    for (int i = 0; i < TAssembly180::kMaxReferences; ++i)
        f.as.AssembleLine("JP :00001");
    EXPECT_EQ(asmErrorOf([&] { f.as.AssembleLine("JP :00001"); }), 31312);
    EXPECT_EQ(f.as.ReferenceCount(), 2999);
}

// The paged generator moves a logic that does not fit its page: it rolls the code
// back to the logic start, closes the page and generates the logic again on the next.
TEST(TAssembly180, RollBackForgetsWhatWasRecordedAfterThePoint)
{
    AsmFixture f(0x4000);
    f.as.SetProgramCounter(0xE000);
    f.as.SetXpcValue(0x02);
    f.as.DefineLabel(1, 0xE000);                 // earlier page code
    f.as.AssembleLine("JP NZ,:00010");           // end label of this logic, placed at P
    f.as.AssembleLine("LCALL XPC,:20000");       // block placed at P, later moved
    // Recorded before the point is taken, so it must survive the roll back. Label 20000 gets the
    // same address, E007h, after the point and must still be free to move to the next page.
    f.as.DefineLabel(10, f.as.ProgramCounter());
    const int point = f.as.CodeSize();
    const int pointPc = f.as.ProgramCounter();
    const int freeAtPoint = f.as.FreeSpace();

    // The logic that will not fit.
    f.as.DefineLabel(20000, f.as.ProgramCounter());
    const int inner = 30;
    f.as.AssembleLine("JR Z,:00001");
    f.as.DefineLabel(inner, f.as.ProgramCounter());
    f.as.AssembleLine("JP :" + std::to_string(inner));
    EXPECT_EQ(f.as.ReferenceCount(), 4);

    f.as.RollBack(f.as.CodeSize() - point);
    EXPECT_EQ(f.as.CodeSize(), point);
    EXPECT_EQ(f.as.ProgramCounter(), pointPc);
    EXPECT_EQ(f.as.FreeSpace(), freeAtPoint);
    EXPECT_EQ(f.as.ReferenceCount(), 2);
    EXPECT_FALSE(f.as.LabelAddress(inner, nullptr));

    // Close the page, then generate the logic again on the next one.
    f.as.AssembleLine("LJP XPC,:00050");
    // The long jump ends at E00Bh, so 1FF5h fill bytes bring the counter to 10000h. A page filled
    // exactly to its end is not an overrun.
    f.as.EmitFill(0x10000 - f.as.ProgramCounter(), 0xFF);
    EXPECT_FALSE(f.as.PcOverrun());
    // The page from E000h to FFFFh is 8 KB, while one XPC step moves the window by 4 KB, hence two
    // steps. Setting the counter to E000h below leaves the XPC at 04.
    f.as.SetXpcValue(f.as.XpcValue() + 2);
    f.as.SetProgramCounter(0xE000);
    f.as.DefineLabel(50, 0xE000);
    f.as.DefineLabel(20000, 0xE000);             // no false 31313
    f.as.DefineLabel(inner, 0xE003);             // no false 31313
    f.as.AssembleLine("JR Z,:00001");
    f.as.ResolveJumps();

    int address = 0, xpc = 0;
    ASSERT_TRUE(f.as.LabelAddress(20000, &address, &xpc));
    EXPECT_EQ(address, 0xE000);
    EXPECT_EQ(xpc, 0x04);
    ASSERT_TRUE(f.as.LabelAddress(10, &address, &xpc));
    EXPECT_EQ(address, pointPc);  // the jump there now meets the long jump to the next page
    // The LCALL assembled before the point follows label 20000 to its new place, E000h in window
    // 04, while JP NZ still goes to E007h.
    EXPECT_EQ(hexBytes(f.buffer.data(), 7), "C2 07 E0 CF 00 E0 04");
    EXPECT_EQ(hexBytes(f.buffer.data() + point, 4), "C7 00 E0 04");
}

TEST(TAssembly180, RollBackIsClampedToTheCode)
{
    AsmFixture f;
    f.as.AssembleLine("LD HL,1");
    // A negative count changes nothing, and one larger than the code stops at its start, with
    // counter and free space back at their first values.
    f.as.RollBack(-4);
    EXPECT_EQ(f.as.CodeSize(), 3);
    f.as.RollBack(100);
    EXPECT_EQ(f.as.CodeSize(), 0);
    EXPECT_EQ(f.as.ProgramCounter(), 0);
    EXPECT_EQ(f.as.FreeSpace(), 4096);
}

TEST(TAssembly180, ProgramCounterDoesNotWrapSilently)
{
    AsmFixture f;
    f.as.SetProgramCounter(0xFFFD);
    f.as.AssembleLine("LD HL,0");                // ends exactly at FFFFh
    EXPECT_EQ(f.as.ProgramCounter(), 0x10000);
    EXPECT_FALSE(f.as.PcOverrun());
    f.as.AssembleLine("NOP");                   // past the end of the address space
    EXPECT_EQ(f.as.ProgramCounter(), 0x10001);
    // The counter must run past 16 bits: wrapped, it would read 1 here, and a check for room at
    // the end of the page would pass.
    EXPECT_GT(f.as.ProgramCounter(), 0xFFFC);
    EXPECT_TRUE(f.as.PcOverrun());
    EXPECT_EQ(asmErrorOf([&] { f.as.ResolveJumps(); }), 31310);
    f.as.RollBack(1);
    EXPECT_FALSE(f.as.PcOverrun());
    f.as.ResolveJumps();
}

TEST(TAssembly180, NumericLongBranchKeepsTheCurrentWindow)
{
    AsmFixture f;
    f.as.SetXpcValue(0x06);
    // A plain number names no window, so the fourth byte is the current XPC value; a label would
    // supply the window it was defined in.
    EXPECT_EQ(f.bytesOf("LJP XPC,1234H"), "C7 34 12 06");
    EXPECT_EQ(f.bytesOf("LCALL XPC,0FFFFH"), "CF FF FF 06");
}

// An instruction given by its parts assembles as the text FormatParts writes for them:
// every mnemonic with every register and condition, numbers at the edges of the byte
// and word ranges, addresses and labels, in both places; same bytes, same references,
// same error.
TEST(TAssembly180, PartsAssembleAsTheirText)
{
    using Arg = TAssembly180::Arg;
    std::vector<Arg> args = {Arg{}};
    for (int id = 0; id <= 30; ++id)
        args.push_back(TAssembly180::Reg(id));
    // 38h is a valid RST target, and the other values lie on or near the limits of signed bytes,
    // unsigned bytes and words.
    for (int v : {0, 5, 0x38, 0x7F, 0x80, 0xFF, 0x100, 0xABCD, 0xFFFF})
        args.push_back(TAssembly180::Num(v));
    for (int v : {0, 0xFE, 0x1234, 0xFFFF})
        args.push_back(TAssembly180::Ind(v));
    for (int id : {7, 123456})
        args.push_back(TAssembly180::Lbl(id));
    int assembled = 0;
    // Runs one step outside the mnemonic table at either end, so that both routes must also answer
    // a bad number with the same error.
    for (int mnemonic = -1; mnemonic <= TAssembly180::kMnemonics; ++mnemonic) {
        for (const Arg &a : args) {
            for (const Arg &b : args) {
                char text[64];
                const int n = TAssembly180::FormatParts(text, mnemonic, a, b);
                const std::string line(text, std::size_t(n));
                AsmFixture byText(16), byParts(16);
                byText.as.SetProgramCounter(0x8000);
                byParts.as.SetProgramCounter(0x8000);
                // Both lengths stay at -1 when the line is refused, so the checks below hold for
                // refused lines as well as for assembled ones.
                int lengthText = -1, lengthParts = -1;
                const int errorText = asmErrorOf([&] { lengthText = byText.as.AssembleLine(line); });
                const int errorParts = asmErrorOf([&] { lengthParts = byParts.as.AssembleParts(mnemonic, a, b); });
                ASSERT_EQ(errorParts, errorText) << line;
                ASSERT_EQ(lengthParts, lengthText) << line;
                ASSERT_EQ(byParts.buffer, byText.buffer) << line;
                ASSERT_EQ(byParts.as.ReferenceCount(), byText.as.ReferenceCount()) << line;
                assembled += errorText == 0;
            }
        }
    }
    EXPECT_GT(assembled, 1000);
}

// One assembler given every form by its parts, twice over (the second time each form's
// row is already known), writes the bytes a fresh assembler writes for the text.
TEST(TAssembly180, KnownFormsAssembleAsTheirText)
{
    using Arg = TAssembly180::Arg;
    std::vector<Arg> args = {Arg{}};
    for (int id = 0; id <= 30; ++id)
        args.push_back(TAssembly180::Reg(id));
    for (int v : {5, 0xABCD})
        args.push_back(TAssembly180::Num(v));
    args.push_back(TAssembly180::Ind(0x1234));
    args.push_back(TAssembly180::Lbl(7));
    // Kept for the whole test, unlike byText, so that what it learns about a form in the first
    // round is in use in the second.
    AsmFixture byParts(16);
    int assembled = 0;
    for (int round = 0; round < 2; ++round) {
        for (int mnemonic = 0; mnemonic < TAssembly180::kMnemonics; ++mnemonic) {
            for (const Arg &a : args) {
                for (const Arg &b : args) {
                    char text[64];
                    const std::string line(text, std::size_t(TAssembly180::FormatParts(text, mnemonic, a, b)));
                    AsmFixture byText(16);
                    byText.as.SetProgramCounter(0x8000);
                    byParts.as.SetProgramCounter(0x8000);
                    int lengthText = -1, lengthParts = -1;
                    const int errorText = asmErrorOf([&] { lengthText = byText.as.AssembleLine(line); });
                    const int errorParts = asmErrorOf([&] { lengthParts = byParts.as.AssembleParts(mnemonic, a, b); });
                    ASSERT_EQ(errorParts, errorText) << line << " round " << round;
                    if (errorText != 0)
                        continue;
                    ASSERT_EQ(lengthParts, lengthText) << line;
                    // Only the bytes of this instruction are compared, because the shared buffer
                    // may still hold leftovers of longer forms assembled before.
                    ASSERT_EQ(hexBytes(byParts.buffer.data(), lengthParts), hexBytes(byText.buffer.data(), lengthText))
                        << line << " round " << round;
                    // Taking each instruction back keeps the 16-byte buffer and the reference
                    // table from filling up over the thousands of forms.
                    byParts.as.RollBack(lengthParts);
                    ++assembled;
                }
            }
        }
    }
    EXPECT_GT(assembled, 1000);
}
