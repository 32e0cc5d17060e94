/*
 * Checks the emitter through the two things it produces, machine code in a memory buffer and an
 * optional text listing. Each test drives a fresh fixture and compares the bytes as hex text, and
 * the listing where one was opened. Calls share state: the program counter gives the listed
 * addresses, and the evaluation depth decides which registers a push fills and a context save
 * pushes. Misuse is checked by error number, and the last test compares the decimal writer with
 * printf.
 */
#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/HexDigits.h"

#include "Asm180TestUtil.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

struct EmitterFixture {
    EmitterFixture() : buffer(0x4000, 0), em(buffer.data(), int(buffer.size())) {}
    std::string code() const { return hexBytes(buffer.data(), em.CodeSize()); }
    // Opens a listing in the temporary folder; the listing's text is read by listing().
    void openListing()
    {
        path = dir.filePath("LIST.TXT");
        ASSERT_EQ(em.OpenListing(path), 0);
    }
    QByteArray listing()
    {
        em.CloseListing();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Must stay declared before the emitter: members are built in this order, and the emitter's
    // constructor takes this buffer's data pointer and size.
    std::vector<std::uint8_t> buffer;
    T180Compiler em;
    QTemporaryDir dir;
    QString path;
};

const QByteArray kHeader =
    "\r\nVelm Rizadiruro - Ind\xFAstria e Com\xE9rcio LTDA\r\n\r\nKORVEL - Depurador 80180 - SET/2001\r\n\r\n";

} // namespace

TEST(T180Compiler, LineBuildersFormatTheirText)
{
    EmitterFixture f;
    f.openListing();
    f.em.SetProgramCounter(0x100);
    f.em.EmitOp(mnNOP);
    f.em.EmitOpR(mnPUSH, rgAF);
    f.em.EmitOpRR(mnLD, rgIndHL, rgA);
    // The same word is an address for A but an immediate value for HL: 3A 00 80 reads memory,
    // while 21 00 80 loads 8000h itself.
    f.em.EmitOpRWord(mnLD, rgA, 0x8000);
    f.em.EmitOpRWord(mnLD, rgHL, 0x8000);
    f.em.EmitOpRByte(mnLD, rgA, 0x1FF);
    f.em.EmitOpRValue(mnLD, rgHL, true, 0x12);
    f.em.EmitOpRValue(mnLD, rgDE, false, 0);
    f.em.EmitOpWordR(mnLD, 0xE000, rgA);
    f.em.EmitOpValueR(mnLD, 0xABCD, true, rgHL);
    f.em.EmitOpR(mnRET, ccNZ);
    f.em.EmitText("JR\tZ,:00001");
    f.em.DefineLabel(1, f.em.ProgramCounter());
    f.em.ResolveJumps();
    // A word before a register other than A is written bare; LD has no such row.
    EXPECT_EQ(asmErrorOf([&] { f.em.EmitOpWordR(mnLD, 0x1234, rgHL); }), 31303);
    // A refused line is still listed but adds no code, so both failing lines show 011Ah. The value
    // -1 appears as the word FFFFh.
    EXPECT_EQ(asmErrorOf([&] { f.em.EmitOpValueR(mnLD, -1, false, rgDE); }), 31303);

    EXPECT_EQ(f.code(), "00 F5 77 3A 00 80 21 00 80 3E FF 2A 12 00 11 00 00 32 00 E0 22 CD AB C0 28 00");
    const QByteArray expected = kHeader
        + "         0100h\tNOP\r\n"
          "         0101h\tPUSH\tAF\r\n"
          "         0102h\tLD\t(HL),A\r\n"
          "         0103h\tLD\tA,(8000h)\r\n"
          "         0106h\tLD\tHL,8000h\r\n"
          "         0109h\tLD\tA,FFh\r\n"
          "         010Bh\tLD\tHL,(12h)\r\n"
          "         010Eh\tLD\tDE,0h\r\n"
          "         0111h\tLD\t(E000h),A\r\n"
          "         0114h\tLD\t(ABCDh),HL\r\n"
          "         0117h\tRET\tNZ\r\n"
          "         0118h\tJR\tZ,:00001\r\n"
          "         011Ah\tLD\t1234h,HL\r\n"
          "         011Ah\tLD\tFFFFh,DE\r\n";
    EXPECT_EQ(f.listing(), expected);
}

TEST(T180Compiler, ListingShowsThePhysicalAddressInTheWindow)
{
    EmitterFixture f;
    f.openListing();
    f.em.SetProgramCounter(0x12345);
    f.em.EmitOp(mnNOP);
    // An address below E000h is listed without a physical part, and the window chosen before stays
    // at 04. This NOP moves the counter to E000h, so the last line shows E000h + 4 x 1000h =
    // 12000h.
    f.em.SetProgramCounter(0xDFFF);
    f.em.EmitOp(mnNOP);
    f.em.ListingComment("\n\t; - - - Logica 001 [ Linha 0002 ] - - - ", false);
    f.em.ListingComment(QString::fromUtf8("Fim de Página"), true);
    f.em.ListingComment("00001:", false);
    f.em.EmitOp(mnNOP);
    EXPECT_EQ(f.listing(), kHeader
                               + "12345h-04:E345h\tNOP\r\n"
                                 "         DFFFh\tNOP\r\n"
                                 "\r\n\t; - - - Logica 001 [ Linha 0002 ] - - - \r\n"
                                 "\t; Fim de P\xE1gina\r\n"
                                 "00001:\r\n"
                                 "12000h-04:E000h\tNOP\r\n");
}

TEST(T180Compiler, ClosedListingOnlyAssembles)
{
    EmitterFixture f;
    f.em.ListingComment("ignored", true);
    EXPECT_EQ(f.em.EmitLine(QStringLiteral("LD\tA,(IX+5)")), 3);
    EXPECT_EQ(f.code(), "DD 7E 05");
    EXPECT_EQ(f.em.OpenListing(f.dir.filePath("no/such/folder/LIST.TXT")), 30067);
    EXPECT_FALSE(f.em.ListingOpen());
}

TEST(T180Compiler, PushesFillTheRegistersInOrder)
{
    EmitterFixture f;
    f.openListing();
    for (int i = 0; i < 7; ++i)
        f.em.PushEval();
    EXPECT_EQ(f.em.EvalDepth(), 7);
    EXPECT_EQ(f.code(), "47 4F 57 5F 67 6F");  // LD B,A .. LD L,A
    // A and the six registers B to L hold seven values, so seven pushes write six copies and an
    // eighth is refused.
    EXPECT_EQ(asmErrorOf([&] { f.em.PushEval(); }), 31401);
    for (int i = 0; i < 7; ++i)
        f.em.PopEval();
    EXPECT_EQ(asmErrorOf([&] { f.em.PopEval(); }), 31400);
    EXPECT_EQ(f.em.CodeSize(), 6);
    EXPECT_TRUE(f.listing().endsWith("         0005h\tLD\tL,A\r\n"));
}

TEST(T180Compiler, SaveAndRestoreContextByDepth)
{
    // `af` asks for AF to be saved too, and has no effect when nothing is held. The other
    // registers are pushed in pairs: depth 3 holds A, B and C, so AF and BC go out, depth 5 brings
    // in DE and depth 7 HL. Restoring pops in reverse order.
    struct Case { int depth; bool af; const char *save; const char *restore; };
    const Case cases[] = {
        {0, true, "", ""},                 // nothing held: nothing pushed, nothing popped
        {1, false, "", ""},
        {1, true, "F5", "F1"},
        {3, true, "F5 C5", "C1 F1"},
        {5, false, "C5 D5", "D1 C1"},
        {7, true, "F5 C5 D5 E5", "E1 D1 C1 F1"},
    };
    for (const Case &c : cases) {
        EmitterFixture f;
        f.em.SetEvalDepth(c.depth);
        f.em.SaveContext(c.af);
        EXPECT_EQ(f.code(), c.save) << c.depth;
        const int saved = f.em.CodeSize();
        f.em.RestoreContext();
        EXPECT_EQ(hexBytes(f.buffer.data() + saved, f.em.CodeSize() - saved), c.restore) << c.depth;
    }
}

TEST(T180Compiler, ContextErrorsAndReset)
{
    EmitterFixture f;
    EXPECT_EQ(asmErrorOf([&] { f.em.RestoreContext(); }), 31402);
    f.em.SaveContext(false);
    EXPECT_EQ(asmErrorOf([&] { f.em.SaveContext(false); }), 31403);
    // Set before the reset and still reported by the error after it: ResetEval clears the depth
    // and the saved context, but not the source line.
    f.em.SetSourceLine(12);
    f.em.ResetEval();
    EXPECT_FALSE(f.em.ContextSaved());
    EXPECT_EQ(f.em.EvalDepth(), 0);
    int line = 0;
    EXPECT_EQ(asmErrorOf([&] { f.em.PopEval(); }, &line), 31400);
    EXPECT_EQ(line, 12);
    EXPECT_EQ(asmErrorOf([&] { f.em.SetEvalDepth(8); }), 31401);
}

// The listing's decimal numbers (labels, logic heads) are written as printf writes them.
TEST(T180Compiler, DecimalDigitsAsPrintf)
{
    for (int width : {1, 3, 4, 5}) {
        // The last value is a difference because 2147483648 does not fit an int. The width is a
        // minimum that counts the sign: -7 in width 3 gives -07, while 123456 in width 5 keeps its
        // six digits.
        for (int value : {0, 7, -7, 42, 999, 12345, 123456, -99999, 2147483647, -2147483647 - 1}) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%0*d", width, value);
            char text[32];
            char *end = hexdigits::putDecimal(text, value, width);
            EXPECT_EQ(std::string(text, std::size_t(end - text)), std::string(expected)) << value << " width " << width;
        }
    }
}
