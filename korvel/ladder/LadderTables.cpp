/*
 * Holds the constant tables that describe operand types, ladder elements and run-time library
 * routines. Small constexpr helpers turn type letters and argument lists into the records, so a
 * table line stays readable while the stored form is masks and numbered slots. In the routine
 * table of the first two generations a row's position equals its id, which is why empty rows fill
 * 57 to 62. The third generation's table starts with ids 0, 2, 1, so there a routine has to be
 * found by its id and not by position.
 */
#include "korvel/ladder/LadderTables.h"

namespace {

// These bits must equal the first column of OperandTypes, because the masks built here are made of
// them. A letter not listed gives 0; that is how "-" comes to mean no type, but it also means a
// mistyped letter drops out of a mask without an error.
constexpr int32_t typeBitOf(char c)
{
    switch (c) {
    case 'R': return 1;
    case 'M': return 2;
    case 'D': return 4;
    case 'I': return 8;
    case 'O': return 16;
    case 'E': return 32;
    case 'S': return 64;
    case 'K': return 128;
    case 'L': return 256;
    case 'Q': return 512;
    case 'T': return 1024;
    case 'X': return 2048;
    case 'W': return 4096;
    case 'Y': return 8192;
    default: return 0;
    }
}

// A set of type letters ("-" none) as a mask of type bits.
constexpr int32_t typesOf(const char *letters)
{
    int32_t mask = 0;
    // The bits are joined by OR, so letter order and repeats do not matter: "RIO" gives 1 + 8 + 16
    // = 25.
    for (; *letters; ++letters)
        mask |= typeBitOf(*letters);
    return mask;
}

// These are placement bits, kept in a different field from the operand types. B11 has the same
// value as the type bit of X, 0x0800, so the two kinds of mask must not be mixed.
constexpr int32_t In = 0x4000, Out = 0x8000, B11 = 0x0800, None = 0;
constexpr int32_t IO = In | Out;

// A line of an element: its placement bits, default operand type and allowed types.
constexpr LadRowRecord row(int32_t bits, const char *defaultType, const char *allowed)
{
    // The default type is stored as a bit too, not as a letter. It should be one of the allowed
    // types or "-"; EBK allows T but has no default.
    return LadRowRecord{bits, typesOf(defaultType), typesOf(allowed)};
}

// Wraps the array in a struct because a function cannot return a plain array.
struct Gen
{
    uint16_t v[16];
};

// Code-generation values of an element without data of its own.
constexpr Gen noData()
{
    Gen g{};
    // The three selector slots get the NoData marker, while the sizes and the offset stay 0.
    g.v[13] = g.v[14] = g.v[15] = CodeGenIndex::NoData;
    return g;
}

constexpr uint16_t sel(int s)
{
    // The parameter is an int so that -1 can mean no selector. Real selectors such as 0x8403 need
    // all 16 bits and would not fit a signed 16-bit value.
    return s < 0 ? CodeGenIndex::NoData : uint16_t(s);
}

// Instance sizes per generation (gen. 1, gen. 2 second variant, gen. 2 first
// variant, gen. 3), the first generation's address offset and the three selectors.
constexpr Gen gen(int a1, int b1, int a2s, int b2s, int a2f, int b2f, int a3, int b3, int offset1,
                  int sel1, int sel2, int sel3)
{
    // Starts from noData, so slots 2, 5, 8 and 12, which are not set here, stay 0. The second
    // variant of generation 2 comes before the first, in the arguments and in the slots. For PID,
    // slots 0 and 1 become 21 and 55, slots 3 and 4 become 19 and 61, slots 9 and 10 become 19 and
    // 62, and slot 15 becomes 0x8401.
    Gen g = noData();
    g.v[0] = uint16_t(a1);
    g.v[1] = uint16_t(b1);
    g.v[3] = uint16_t(a2s);
    g.v[4] = uint16_t(b2s);
    g.v[6] = uint16_t(a2f);
    g.v[7] = uint16_t(b2f);
    g.v[9] = uint16_t(a3);
    g.v[10] = uint16_t(b3);
    g.v[11] = uint16_t(offset1);
    g.v[13] = sel(sel1);
    g.v[14] = sel(sel2);
    g.v[15] = sel(sel3);
    return g;
}

// The height must equal the number of rows passed, up to four. Nothing here compares them, so
// adding a line to an element means changing both. Rows left out are stored empty.
constexpr LadInstruction ins(int code, const char *mnemonic, int height, int help, int flags, int rule,
                             Gen g, LadRowRecord r0, LadRowRecord r1 = {}, LadRowRecord r2 = {},
                             LadRowRecord r3 = {})
{
    LadInstruction i{};
    i.code = code;
    i.helpContext = help;
    i.flags = flags;
    i.columnRule = rule;
    // Copies at most three characters and stops at the terminator, so the empty mnemonic of the
    // last table row leaves the field zeroed.
    for (int k = 0; k < 3 && mnemonic[k]; ++k)
        i.mnemonic[k] = mnemonic[k];
    for (int k = 0; k < 16; ++k)
        i.codeGen[k] = g.v[k];
    i.height = height;
    i.rows[0] = r0;
    i.rows[1] = r1;
    i.rows[2] = r2;
    i.rows[3] = r3;
    return i;
}

constexpr Gen N = noData();

} // namespace

namespace LadderTables {

// Rows are not in bit order: L (256) and Y (8192) come last, so find a type by comparing its bit,
// not by computing an index. A high end of -1 lies below the low end of 0 and gives an empty
// range; for such types the limit has to come from the configuration, as the edit state's services
// do for I/O channels and X texts. The closing row has bit 0, which no type uses, and takes the
// extra place in the array size.
const LadOperandType OperandTypes[OperandTypeCount + 1] = {
    {1, 'R', 0, 8191, 40248, true},
    {2, 'M', 0, 8191, 40249, true},
    {4, 'D', 0, 8191, 40250, true},
    {8, 'I', 0, -1, 40251, true},
    {16, 'O', 0, -1, 40252, true},
    {32, 'E', 0, -1, 40253, true},
    {64, 'S', 0, -1, 40254, true},
    {128, 'K', 0, 499, 40255, true},
    {512, 'Q', 0, 499, 40256, true},
    {1024, 'T', 0, -1, 40257, false},
    {2048, 'X', 0, -1, 40258, true},
    {4096, 'W', 0, 499, 40259, true},
    {256, 'L', 0, 8191, 40677, true},
    {8192, 'Y', 0, 499, 40678, true},
    {0, '!', 0, 0, 40690, false},
};

// Rows are not in code order (21 follows 4), so an element must be looked up by its code and never
// by position. The line sets differ by role: ADD allows "MDKQLY" in its first two lines, mask
// 9094, but only "MDL", mask 262, in its third, so the constants K, Q and Y are refused there. An
// element without code-generation data passes N. The last row, code 128, has no mnemonic and needs
// the extra place in the array size; keep it at the end when adding elements.
const LadInstruction Instructions[InstructionCount + 1] = {
    ins(0, "FRE", 1, 40000, 0x01b, 3, N, row(None, "-", "-")),
    ins(1, "HOR", 1, 40620, 0x01b, 3, N, row(IO, "-", "-")),
    ins(2, "NOC", 1, 40640, 0x39b, 1, N, row(IO, "R", "RIO")),
    ins(3, "NCC", 1, 40650, 0x39b, 1, N, row(IO, "R", "RIO")),
    ins(4, "RLY", 1, 40660, 0x11b, 2, N, row(IO, "R", "RO")),
    ins(21, "MOV", 2, 40770, 0x19b, 1, N, row(IO, "M", "RMDIOEKQXWLY"), row(None, "M", "RMDOSXL")),
    ins(24, "TMR", 2, 40670, 0x3d9, 1, gen(0, 5, 0, 5, 0, 5, 0, 7, 0, 0x0400, 0x0400, 0x0400),
        row(IO, "M", "ML"), row(In, "M", "MKLY")),
    ins(22, "EFS", 1, 40680, 0x11b, 2, N, row(IO, "R", "RO")),
    ins(23, "EFR", 1, 40690, 0x11b, 2, N, row(IO, "R", "RO")),
    ins(34, "CFP", 1, 40700, 0x159, 2, gen(0, 1, 0, 1, 0, 1, 0, 1, 0, 0x0406, 0x0406, 0x040A),
        row(IO | B11, "R", "RO")),
    ins(42, "CFT", 1, 40710, 0x159, 2, gen(0, 1, 0, 1, 0, 1, 0, 1, 0, 0x0407, 0x0407, 0x040B),
        row(IO | B11, "R", "RO")),
    ins(46, "SEF", 1, 40720, 0x159, 2, gen(0, 1, 0, 1, 0, 1, 0, 1, 0, 0x0409, 0x0409, 0x040D),
        row(IO | B11, "R", "RO")),
    ins(47, "REF", 1, 40730, 0x159, 2, gen(0, 1, 0, 1, 0, 1, 0, 1, 0, 0x040A, 0x040A, 0x040E),
        row(IO | B11, "R", "RO")),
    ins(12, "ADD", 3, 40820, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY"), row(None, "M", "MDL")),
    ins(13, "SUB", 3, 40830, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY"), row(None, "M", "MDL")),
    ins(14, "MUL", 3, 40840, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY"), row(None, "M", "MDL")),
    ins(15, "DIV", 3, 40850, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY"), row(None, "M", "MDL")),
    ins(16, "SQR", 2, 40860, 0x09b, 1, N, row(IO, "D", "DQ"), row(None, "D", "D")),
    ins(51, "LOG", 2, 40875, 0x09b, 1, N, row(IO, "D", "DQ"), row(None, "D", "D")),
    ins(48, "EXP", 2, 40870, 0x09b, 1, N, row(IO, "D", "DQ"), row(None, "D", "D")),
    ins(49, "POW", 3, 40880, 0x09b, 1, N, row(IO, "D", "DQ"), row(None, "D", "DQ"), row(None, "D", "D")),
    ins(17, "AND", 3, 40890, 0x01b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "M")),
    ins(18, "LOR", 3, 40900, 0x01b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "M")),
    ins(19, "XOR", 3, 40910, 0x01b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "M")),
    ins(30, "SHL", 3, 40920, 0x01b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "M")),
    ins(31, "SHR", 3, 40930, 0x01b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "M")),
    ins(32, "MVX", 3, 40780, 0x09b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "MK")),
    ins(52, "MXX", 4, 40785, 0x09b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK"), row(None, "M", "MK"),
        row(None, "M", "MK")),
    ins(50, "SWP", 2, 40800, 0x01b, 1, N, row(IO, "M", "MDL"), row(None, "M", "MDL")),
    ins(33, "RTC", 3, 41110, 0x15b, 1, N, row(IO, "M", "M"), row(None, "M", "M"), row(None, "M", "M")),
    ins(5, "EQU", 2, 40950, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(6, "NEQ", 2, 40960, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(7, "LES", 2, 40990, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(8, "LEQ", 2, 41000, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(9, "MOR", 2, 40970, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(10, "MOE", 2, 40980, 0x09b, 1, N, row(IO, "M", "MDKQLY"), row(None, "M", "MDKQLY")),
    ins(11, "TST", 2, 41010, 0x09b, 1, N, row(IO, "M", "MK"), row(None, "M", "MK")),
    ins(43, "FIL", 3, 40790, 0x09b, 1, N, row(IO, "M", "MK"), row(None, "M", "RMDKQTLY"), row(None, "M", "MK")),
    ins(25, "UPC", 2, 40740, 0x3db, 1, gen(0, 5, 0, 5, 0, 5, 0, 7, 0, 0x0401, 0x0401, 0x0408),
        row(IO, "M", "M"), row(In, "M", "MK")),
    ins(26, "UDC", 3, 40750, 0x3db, 1, gen(0, 5, 0, 5, 0, 5, 0, 7, 0, 0x0402, 0x0402, 0x0409),
        row(IO, "M", "M"), row(In, "M", "MK"), row(In, "-", "-")),
    ins(27, "PID", 2, 41100, 0xb9b, 1, gen(21, 55, 19, 61, 19, 61, 19, 62, 0, 0x8403, 0x8403, 0x8401),
        row(IO, "T", "T"), row(In, "-", "-")),
    ins(28, "RCB", 4, 41120, 0x3db, 1, gen(8, 1, 8, 1, 8, 1, 8, 1, 0, 0x8404, 0x8404, -1),
        row(IO, "M", "M"), row(None, "M", "RMD"), row(None, "M", "M"), row(None, "K", "K")),
    ins(45, "SCB", 4, 41130, 0x3db, 1, gen(8, 4, 0, 15, 0, 15, 0, 15, 0, 0x8408, 0x8408, 0x840C),
        row(IO, "K", "K"), row(None, "M", "M"), row(None, "M", "M"), row(None, "M", "M")),
    ins(29, "EVE", 1, 41150, 0x91b, 2, gen(0, 1, 0, 1, 0, 1, 0, 1, 0, 0x0405, -1, -1), row(IO, "T", "T")),
    ins(41, "CTS", 2, 41140, 0x09b, 1, N, row(IO, "M", "MK"), row(None, "M", "M")),
    ins(35, "MRL", 1, 41030, 0x11b, 2, N, row(IO, "-", "-")),
    ins(36, "EMR", 1, 41040, 0x11b, 2, N, row(IO, "-", "-")),
    ins(37, "BLK", 2, 41070, 0x29b, 1, N, row(IO, "T", "T"), row(None, "-", "-")),
    ins(38, "BBK", 1, 41050, 0x15a, 2, N, row(IO, "T", "T")),
    ins(39, "EBK", 1, 41060, 0x11a, 2, N, row(IO, "-", "T")),
    ins(40, "ENP", 1, 41080, 0x111, 2, N, row(IO, "-", "-")),
    ins(55, "SVC", 3, 41180, 0x3fd, 1, gen(0, 18, 0, 18, 0, 18, 0, 18, 0, 0x8487, -1, -1),
        row(IO, "T", "T"), row(In, "M", "M"), row(In, "M", "M")),
    ins(56, "SMC", 3, 41180, 0x3fd, 1, gen(0, 19, 0, 19, 0, 19, 0, 19, 0, 0x8488, -1, -1),
        row(IO, "T", "T"), row(In, "M", "M"), row(In, "M", "M")),
    ins(57, "FCT", 2, 41190, 0x3fd, 1, gen(0, 20, 0, 1, 0, 5, 0, 5, 0, 0x8489, 0x8494, 0x848F),
        row(IO, "T", "T"), row(In, "M", "ML")),
    ins(59, "FQG", 3, 41200, 0x3fd, 1, gen(0, 21, 0, 0, 0, 0, 0, 7, 5, 0x848C, 0x8493, 0x8483),
        row(IO, "T", "T"), row(In, "M", "MK"), row(None, "M", "MK")),
    ins(64, "HLI", 1, 40000, 0x200, 3, N, row(None, "-", "-")),
    ins(128, "", 1, 40000, 0x000, 3, N, row(None, "-", "-")),
};

// Run-time library routines of the first two generations: ids 0 to 56, six empty rows,
// then 63. Flags A, B.
const LibraryRoutineRecord LibraryRoutines[LibraryRoutineCount] = {
    {0, 1, 1},   {1, 1, 0},   {2, 1, 0},   {3, 1, 1},   {4, 1, 1},   {5, 1, 1},   {6, 1, 1},
    {7, 1, 1},   {8, 1, 1},   {9, 1, 0},   {10, 1, 1},  {11, 1, 1},  {12, 1, 1},  {13, 1, 1},
    {14, 1, 1},  {15, 1, 1},  {16, 1, 1},  {17, 1, 1},  {18, 1, 1},  {19, 1, 1},  {20, 1, 1},
    {21, 1, 1},  {22, 1, 1},  {23, 1, 1},  {24, 1, 1},  {25, 1, 1},  {26, 0, 0},  {27, 0, 0},
    {28, 1, 1},  {29, 1, 1},  {30, 1, 1},  {31, 0, 0},  {32, 1, 0},  {33, 1, 1},  {34, 1, 1},
    {35, 1, 0},  {36, 1, 0},  {37, 1, 0},  {38, 1, 1},  {39, 1, 1},  {40, 1, 0},  {41, 1, 1},
    {42, 1, 1},  {43, 1, 0},  {44, 1, 0},  {45, 1, 0},  {46, 1, 0},  {47, 1, 0},  {48, 1, 0},
    {49, 1, 0},  {50, 1, 0},  {51, 1, 1},  {52, 1, 1},  {53, 1, 1},  {54, 1, 1},  {55, 1, 1},
    {56, 1, 1},  {-1, 0, 0},  {-1, 0, 0},  {-1, 0, 0},  {-1, 0, 0},  {-1, 0, 0},  {-1, 0, 0},
    {63, 1, 1},
};

// Run-time library routines of the third generation, ended by a -1 row.
const LibraryRoutineRecord LibraryRoutinesGIII[LibraryRoutineCountGIII] = {
    {0, 1, 1},   {2, 1, 0},   {1, 0, 0},   {3, 1, 1},   {4, 1, 1},   {5, 1, 1},   {6, 1, 1},
    {7, 1, 1},   {8, 0, 0},   {9, 0, 0},   {10, 0, 0},  {11, 0, 0},  {12, 0, 0},  {13, 0, 0},
    {14, 1, 1},  {15, 1, 1},  {16, 1, 1},  {17, 1, 1},  {18, 1, 1},  {19, 1, 1},  {20, 1, 0},
    {21, 1, 1},  {22, 1, 1},  {23, 1, 1},  {24, 1, 0},  {25, 1, 0},  {26, 1, 0},  {27, 1, 0},
    {28, 1, 0},  {29, 1, 0},  {-1, 0, 0},
};

} // namespace LadderTables
