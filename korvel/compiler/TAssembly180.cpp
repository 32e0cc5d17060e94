/*
 * Assembles instructions, given as text or as parts, into a buffer supplied by the caller. Text is
 * split, classified and matched to an encoding row; parts become the same operands directly and
 * look their row up in a cache. Both paths then meet in encode, which checks the numbers and
 * completes the opcode, and emitInstruction, which writes the bytes and moves the write position,
 * free space and program counter together. Label operands are written as zeros with a reference,
 * and ResolveJumps fills them in once the labels are defined. Errors leave as EAsm180 exceptions.
 */
#include "korvel/compiler/TAssembly180.h"

#include "korvel/compiler/HexDigits.h"

#include "korvel/compiler/EAsm180.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

enum AsmError {
    ErrIllegalMnemonic = 31301,
    ErrSyntax = 31303,
    ErrRegister = 31304,
    ErrRange = 31305,
    ErrOpenParen = 31306,
    ErrCloseParen = 31307,
    ErrValue = 31308,
    ErrCoding = 31309,
    ErrOverflow = 31310,
    ErrTableFull = 31312,
    ErrDuplicate = 31313,
    ErrNotSpecified = 31314,
    ErrBranchRange = 31315,
    ErrIdentifier = 31317,
};

inline unsigned char upper(char c)
{
    // Works on the unsigned value so that bytes from 80h up compare as greater than "Z" and pass
    // unchanged, whatever the locale.
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// Characters that can start an operand. The sign characters are accepted as well, so
// that a negative number such as LD A,-1 is read with its sign instead of losing it.
inline bool isOperandStart(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ':' || c == '(' || c == ')'
           || c == '+' || c == '-';
}

// Up to four characters packed into one integer; 0 for a longer text.
constexpr std::uint32_t pack4(const char *text, int length)
{
    // Four characters fill the 32 bits, the first in the lowest byte: "BC" gives 4342h. An empty
    // text also gives 0, so 0 can stand for "no name".
    if (length > 4)
        return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < length; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return v;
}

constexpr std::uint32_t pack4(const char *text)
{
    int n = 0;
    while (text[n])
        ++n;
    return pack4(text, n);
}

// The packed text of each kind that accepts one fixed operand, 0 for the others.
constexpr auto kExactText = [] {
    std::array<std::uint32_t, okR_ + 1> a{};
    for (int k = 0; k <= okR_; ++k)
        a[std::size_t(k)] = pack4(TProcessor180::FixedOperandText(k));
    return a;
}();

// Every register or condition name; such a text is never read as a number.
constexpr const char *kTokens[] = {
    "A", "B", "C", "D", "E", "H", "L", "(HL)", "IX", "IY", "AF", "BC", "DE", "HL", "SP", "AF'",
    "I", "R", "Z", "NZ", "NC", "PE", "PO", "P", "M", "XPC", "(C)", "(BC)", "(DE)", "(SP)",
    "(IX)", "(IY)",
};

// The kinds from okCc to okRr must stay consecutive, because kind - okCc is the column in
// TokenInfo::codes.
constexpr int kFieldKinds = okRr - okCc + 1;

// A register or condition name with its code in each field table (-1 where absent).
struct TokenInfo {
    std::uint32_t packed;
    std::int8_t codes[kFieldKinds];
};

constexpr int kTokenCount = int(std::size(kTokens));

// The names sorted by their packed form, for a binary search.
struct TokenTable {
    TokenInfo entries[kTokenCount];
};

const TokenTable &tokenTable()
{
    // Built once on first use and kept until the program ends, so the `codes` pointers that
    // operands take from it stay valid.
    static const TokenTable table = [] {
        TokenTable t{};
        for (int i = 0; i < kTokenCount; ++i) {
            TokenInfo &info = t.entries[i];
            info.packed = pack4(kTokens[i]);
            for (int k = 0; k < kFieldKinds; ++k) {
                info.codes[k] = -1;
                const FieldTable180 *ft = TProcessor180::FieldTableOf(okCc + k);
                // A name's code is its row number in the field table, the very number that encode
                // later shifts into the opcode.
                for (int row = 0; row < ft->codeRows; ++row)
                    if (pack4(ft->rows[std::size_t(row)].text) == info.packed)
                        info.codes[k] = std::int8_t(row);
            }
        }
        // The order is that of the packed numbers, not the alphabet; findToken compares the same
        // numbers, which is what its search needs.
        std::sort(std::begin(t.entries), std::end(t.entries),
                  [](const TokenInfo &x, const TokenInfo &y) { return x.packed < y.packed; });
        return t;
    }();
    return table;
}

const TokenInfo *findToken(std::uint32_t packed)
{
    if (packed == 0)
        return nullptr;
    const TokenInfo *t = tokenTable().entries;
    int lo = 0;
    int hi = kTokenCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (t[mid].packed == packed)
            return &t[mid];
        if (t[mid].packed < packed)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// Counts the bytes an operand adds to the opcode. Registers, conditions and bit numbers add none,
// as they sit inside it. The displacement of the Cb kinds counts although it is written before the
// last opcode byte: three opcode bytes and one displacement make 4.
int operandBytes(int kind)
{
    switch (kind) {
    case okAddrXpc: return 3;
    case okIndexIX: case okIndexIY: case okIndexIXCb: case okIndexIYCb: return 1;
    case okRelative: case okByte1: case okByte2: case okPort1: case okPort2: return 1;
    case okWord1: case okWord2: case okIndWord1: case okIndWord2: return 2;
    default: return 0;
    }
}

inline bool isIndexKind(int kind)
{
    // Relies on the four index kinds being consecutive in their enumeration.
    return kind >= okIndexIX && kind <= okIndexIYCb;
}

std::uint64_t pack8(const char *text, int length)
{
    // Takes at most eight characters: a ninth would shift by 64 bits, which the language leaves
    // undefined.
    std::uint64_t v = 0;
    for (int i = 0; i < length; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return v;
}

// Mnemonic lookup by an open-addressed hash of the packed text, and the rows of each
// mnemonic in table order.
struct MnemonicIndex {
    // Ids are held in an int8_t, so there can be at most 128 of them and half the slots stay
    // empty. The probe in find depends on that to end for an unknown mnemonic.
    static constexpr int kSlots = 256;
    std::uint64_t slotText[kSlots];
    std::int8_t slotId[kSlots];
    std::uint8_t rows[TProcessor180::kEncodingRows];
    std::uint8_t first[TProcessor180::kMnemonics];
    std::uint8_t count[TProcessor180::kMnemonics];

    static int slotOf(std::uint64_t packed)
    {
        // The top 8 bits of the product give a slot from 0 to 255; a different kSlots needs a
        // different shift.
        return int((packed * 0x9E3779B97F4A7C15ull) >> 56);
    }
    int find(std::uint64_t packed) const
    {
        for (int s = slotOf(packed);; s = (s + 1) % kSlots) {
            if (slotId[s] < 0)
                return -1;
            if (slotText[s] == packed)
                return slotId[s];
        }
    }
};

const MnemonicIndex &mnemonicIndex()
{
    static const MnemonicIndex index = [] {
        MnemonicIndex m{};
        for (int s = 0; s < MnemonicIndex::kSlots; ++s)
            m.slotId[s] = -1;
        for (int id = 0; id < TProcessor180::kMnemonics; ++id) {
            const char *t = TProcessor180::MnemonicChars(id);
            const std::uint64_t packed = pack8(t, int(std::strlen(t)));
            int s = MnemonicIndex::slotOf(packed);
            // Must step through the slots just as find does, or an entry displaced by a collision
            // would not be found again.
            while (m.slotId[s] >= 0)
                s = (s + 1) % MnemonicIndex::kSlots;
            m.slotText[s] = packed;
            m.slotId[s] = std::int8_t(id);
        }
        const auto table = TProcessor180::EncodingTable();
        // Groups the row numbers by mnemonic: those of `id` lie from first[id] on, count[id] of
        // them. Table order is kept within a group, because matchOperands takes the first row that
        // fits.
        int n = 0;
        for (int id = 0; id < TProcessor180::kMnemonics; ++id) {
            m.first[id] = std::uint8_t(n);
            for (std::size_t r = 0; r < table.size(); ++r)
                if (table[r].mnemonic == id)
                    m.rows[n++] = std::uint8_t(r);
            m.count[id] = std::uint8_t(n - m.first[id]);
        }
        return m;
    }();
    return index;
}

// Adds the decimal digits of [b, e) to `value`: 0, or 31308 without digits or for
// another character.
int parseDecimal(const char *b, const char *e, long long &value)
{
    // Continues from the value passed in, so callers start it at 0; "120" then runs through 1, 12
    // and 120.
    if (b == e)
        return ErrValue;
    for (; b < e; ++b) {
        if (*b < '0' || *b > '9')
            return ErrValue;
        value = value * 10 + (*b - '0');
    }
    return 0;
}

// Reads a number: ":ddd" is a label id, a text with "H" is hexadecimal (the digits before
// it, "H" last), anything else decimal; either may carry a sign. Returns 0 or 31308.
int parseNumber(const char *b, const char *e, long long &value, bool &isLabel)
{
    isLabel = false;
    value = 0;
    if (b >= e)
        return ErrValue;
    // A label id takes no sign: ":00012" is label 12, while ":-1" fails with 31308.
    if (*b == ':') {
        if (const int err = parseDecimal(b + 1, e, value))
            return err;
        isLabel = true;
        return 0;
    }
    bool negative = false;
    if (*b == '+' || *b == '-') {
        negative = *b == '-';
        ++b;
    }
    // An "H" is looked for first because it decides how the digits before it are read: "10" is ten
    // and "10H" sixteen. The text must already be in upper case, as splitLine leaves it.
    const char *h = static_cast<const char *>(std::memchr(b, 'H', std::size_t(e - b)));
    if (h) {
        // Refuses "H" without digits and anything after the "H", such as "1H2".
        if (h != e - 1 || h == b)
            return ErrValue;
        for (; b < h; ++b) {
            int d;
            if (*b >= '0' && *b <= '9')
                d = *b - '0';
            else if (*b >= 'A' && *b <= 'F')
                d = *b - 'A' + 10;
            else
                return ErrValue;
            value = value * 16 + d;
        }
    } else if (const int err = parseDecimal(b, e, value)) {
        return err;
    }
    if (negative)
        value = -value;
    return 0;
}

} // namespace

// One operand in the form the row search and the encoder share. The shape decides which row kinds
// accept it; innerBegin and innerEnd bound the text inside the parentheses. With `preset` the
// number comes from presetValue and the text is not read.
struct TAssembly180::Operand {
    enum Shape { None, Register, Number, Indirect, Indexed };
    char text[kMaxOperandChars + 1];
    int length = 0;
    Shape shape = None;
    std::uint32_t packed = 0;
    const std::int8_t *codes = nullptr; // Register: code in each field table
    int indexRegister = -1; // Indexed: 0 IX, 1 IY, -1 another name
    bool missingOpen = false;
    bool missingClose = false;
    int innerBegin = 0;
    int innerEnd = 0;
    // Given by its parts: the number (or label id) read from the text.
    bool preset = false;
    bool presetLabel = false;
    long long presetValue = 0;
};

struct TAssembly180::LineParts {
    char mnemonic[kMaxMnemonicChars];
    int mnemonicLength = 0;
    Operand op1;
    Operand op2;
};

struct TAssembly180::Encoded {
    const EncodingRow180 *row = nullptr;
    int rowIndex = -1;
    int opcodeCount = 0;    // opcode bytes of the row, 1 to 3
    std::uint8_t last = 0;  // the last opcode byte with the operand fields put in
    int value1 = 0;
    int value2 = 0;
    bool label1 = false;    // the operand is a label: zeros now, a reference to resolve
    bool label2 = false;
    int length = 0;         // the whole instruction in bytes
};

// The buffer stays the caller's: it must outlive this object and is not freed here. A negative
// size counts as 0, so the first instruction fails with 31310.
TAssembly180::TAssembly180(std::uint8_t *codeStart, int freeSpace)
    : m_codeStart(codeStart), m_write(codeStart), m_freeSpace(std::max(freeSpace, 0))
{
    m_labels.reserve(kMaxLabels);
    // A jump to every few instructions of a large program.
    m_refs.reserve(4096);
    ClearLabels();
}

TAssembly180::~TAssembly180() = default;

void TAssembly180::fail(int id) const
{
    // Does not return. The exception carries the current source line and the number of
    // instructions assembled so far.
    throw EAsm180(id, m_sourceLine, m_instructionCount);
}

void TAssembly180::failAtLine(int id, int line) const
{
    // For errors that belong to another line than the current one, as when ResolveJumps reports
    // the line of a label.
    throw EAsm180(id, line, m_instructionCount);
}

void TAssembly180::RaiseAsmError(int id) const
{
    // Accepts 0 as "no error" and returns then, so a status can be passed in directly.
    if (id != 0)
        fail(id);
}

void TAssembly180::classify(const char *text, int length, Operand &op) const
{
    op.length = length;
    if (length == 0) {
        op.shape = Operand::None;
        return;
    }
    op.packed = pack4(text, length);
    // Names are tried first, so "(HL)" and "(IX)" become registers and not addresses in
    // parentheses.
    if (const TokenInfo *token = findToken(op.packed)) {
        op.shape = Operand::Register;
        op.codes = token->codes;
        return;
    }
    // Gives 0 for IX, 1 for IY and -2 for other texts. A sign must follow the name: "IX+5"
    // qualifies, plain "IX" does not.
    auto indexName = [](const char *p, int n) {
        if (n >= 3 && p[0] == 'I' && (p[1] == 'X' || p[1] == 'Y') && (p[2] == '+' || p[2] == '-'))
            return p[1] == 'X' ? 0 : 1;
        return -2;
    };
    const bool open = text[0] == '(';
    const bool close = text[length - 1] == ')';
    const int bareIndex = indexName(text, length);
    // "IX+5" without parentheses is not taken as a number here. It goes on as an index operand
    // with its parenthesis marked missing, so that the encoder can report 31306 instead of a
    // general syntax error.
    if (!open && !close && bareIndex < 0) {
        op.shape = Operand::Number;
        op.innerBegin = 0;
        op.innerEnd = length;
        return;
    }
    op.missingOpen = !open;
    op.missingClose = !close || (open && length == 1);
    // For "(12H)" the inner text runs from 1 to 4 and is "12H"; for "()" it is empty, which
    // parseNumber later refuses with 31308.
    op.innerBegin = open ? 1 : 0;
    op.innerEnd = (close && !(open && length == 1)) ? length - 1 : length;
    const char *inner = text + op.innerBegin;
    const int innerLength = op.innerEnd - op.innerBegin;
    const int index = indexName(inner, innerLength);
    if (index >= 0) {
        op.shape = Operand::Indexed;
        op.indexRegister = index;
        return;
    }
    // Another name with an offset, such as "(BC+2)", is still an index operand but with register
    // -1, which encodeOperand turns into the register error 31304.
    if (innerLength > 0 && inner[0] >= 'A' && inner[0] <= 'Z') {
        for (int i = 1; i < innerLength; ++i) {
            if (inner[i] == '+' || inner[i] == '-') {
                op.shape = Operand::Indexed;
                op.indexRegister = -1;
                return;
            }
        }
    }
    op.shape = Operand::Indirect;
}

bool TAssembly180::kindMatches(int kind, const Operand &op) const
{
    // Looks at the shape and not at the number, so a value out of range still finds its row and is
    // reported as a range error by encodeOperand. It also means that the row found does not depend
    // on the number, on which the row cache of AssembleParts relies.
    switch (kind) {
    case okNone:
        return op.shape == Operand::None;
    case okAddrXpc: case okRelative: case okByte1: case okByte2: case okWord1: case okWord2:
    case okBit: case okRestart: case okMode:
        return op.shape == Operand::Number;
    case okIndexIX: case okIndexIXCb:
        // Accepts -1 as well as IX, so that an operand with a wrong index name reaches the encoder
        // and its more exact error.
        return op.shape == Operand::Indexed && op.indexRegister != 1;
    case okIndexIY: case okIndexIYCb:
        return op.shape == Operand::Indexed && op.indexRegister == 1;
    case okPort1: case okPort2: case okIndWord1: case okIndWord2:
        return op.shape == Operand::Indirect;
    case okCc: case okJcc: case okQq: case okR: case okSs: case okPp: case okRr:
        return op.shape == Operand::Register && op.codes[kind - okCc] >= 0;
    default:
        // Kinds with one fixed text. A kind without one has 0 in the table, which cannot equal the
        // packed text of a register operand.
        return op.shape == Operand::Register && kind <= okR_ && kExactText[std::size_t(kind)] == op.packed;
    }
}

void TAssembly180::encodeOperand(int kind, const Operand &op, int &field, int &value,
                                 bool &isLabel) const
{
    // `field` receives the code that goes into the opcode bits, `value` the number that goes into
    // bytes of its own.
    field = 0;
    value = 0;
    isLabel = false;
    long long v = 0;
    auto number = [&](const char *b, const char *e, bool labelAllowed) {
        bool label = false;
        // An operand built from parts already has its number; its text buffer is not filled and
        // must not be parsed.
        if (op.preset) {
            v = op.presetValue;
            label = op.presetLabel;
        } else if (const int err = parseNumber(b, e, v, label)) {
            fail(err);
        }
        if (label && !labelAllowed)
            fail(ErrRegister);
        isLabel = label;
    };
    // Compares in 64 bits before narrowing to int, so a long number cannot wrap round into the
    // permitted range.
    auto range = [&](long long lo, long long hi) {
        if (v < lo || v > hi)
            fail(ErrRange);
        value = int(v);
    };
    const char *b = op.text + op.innerBegin;
    const char *e = op.text + op.innerEnd;

    switch (kind) {
    case okCc: case okJcc: case okQq: case okR: case okSs: case okPp: case okRr:
        field = op.codes[kind - okCc];
        return;
    case okBit: case okMode:
        number(b, e, false);
        range(0, 7);
        field = value;
        return;
    case okRestart:
        number(b, e, false);
        // Restart addresses are multiples of 8 up to 38h, and the opcode holds the quotient: RST
        // 28H gives 40 / 8 = 5.
        if (v < 0 || v > 0x38 || v % 8 != 0)
            fail(ErrRange);
        value = int(v);
        field = value / 8;
        return;
    case okAddrXpc: case okWord1: case okWord2:
        number(b, e, true);
        // For a label the value is its id, not an address, so the address range does not apply;
        // ResolveJumps checks the real address.
        if (isLabel)
            value = int(v);
        else
            range(0, 0xFFFF);
        return;
    case okRelative:
        // A plain number is the displacement itself, not a target address; a label's displacement
        // is worked out by ResolveJumps.
        number(b, e, true);
        if (isLabel)
            value = int(v);
        else
            range(-128, 127);
        return;
    case okByte1: case okByte2:
        number(b, e, false);
        // Covers signed and unsigned bytes alike: -1 and 255 both end up as FFh.
        range(-128, 255);
        return;
    case okPort1: case okPort2: case okIndWord1: case okIndWord2:
        if (op.missingOpen)
            fail(ErrOpenParen);
        if (op.missingClose)
            fail(ErrCloseParen);
        number(b, e, false);
        range(0, (kind == okPort1 || kind == okPort2) ? 0xFF : 0xFFFF);
        return;
    case okIndexIX: case okIndexIY: case okIndexIXCb: case okIndexIYCb: {
        if (op.missingOpen)
            fail(ErrOpenParen);
        if (op.indexRegister < 0)
            fail(ErrRegister);
        if (op.missingClose)
            fail(ErrCloseParen);
        // After IX or IY: the sign, then the number (which may carry a sign of its own).
        const bool negative = b[2] == '-';
        // In "(IX-10H)" the sign is at b[2] and the digits start at b + 3, giving 16 and then -16.
        // The range is checked after the sign, so "(IX-128)" passes and "(IX+128)" does not.
        number(b + 3, e, false);
        if (negative)
            v = -v;
        range(-128, 127);
        return;
    }
    default:
        return;
    }
}

void TAssembly180::addReference(int labelId, int kind, int target, int pc)
{
    m_refs.push_back({labelId, kind, target, pc});
}

void TAssembly180::advance(int length)
{
    // Passing 64K is noted, not refused, because a RollBack may still take the code away;
    // ResolveJumps fails if the mark remains. Ending at exactly 10000h is allowed. The first such
    // position is kept, being the one a rollback has to reach.
    if (m_pc + length > 0x10000 && m_overrunPos < 0)
        m_overrunPos = CodeSize();
    m_write += length;
    m_freeSpace -= length;
    m_pc += length;
}

int TAssembly180::AssembleLine(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    return AssembleLine(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

int TAssembly180::AssembleLine(std::string_view text)
{
    LineParts line;
    // A blank or comment line yields 0 and leaves the buffer, counters and labels untouched.
    if (!splitLine(text, line))
        return 0;
    Encoded ins;
    encode(matchRow(line), line, ins);
    return emitInstruction(ins);
}

namespace {

using hexdigits::putHex;

char *putText(char *p, const char *text)
{
    while (*text)
        *p++ = *text++;
    return p;
}

char *putArg(char *p, const TAssembly180::Arg &arg)
{
    switch (arg.kind) {
    case TAssembly180::Arg::Register:
        return putText(p, TProcessor180::RegisterChars(arg.value));
    case TAssembly180::Arg::Value:
        // The lower-case suffix reads back correctly because splitLine turns the text into upper
        // case before parseNumber looks for "H".
        p = putHex(p, unsigned(arg.value));
        *p++ = 'h';
        return p;
    case TAssembly180::Arg::Indirect:
        *p++ = '(';
        p = putHex(p, unsigned(arg.value));
        *p++ = 'h';
        *p++ = ')';
        return p;
    case TAssembly180::Arg::Label:
        *p++ = ':';
        return hexdigits::putDecimal(p, arg.value, 5);
    default:
        return p;
    }
}

} // namespace

int TAssembly180::FormatParts(char *out, int mnemonic, Arg first, Arg second)
{
    // Writes no terminating zero and checks no bounds: the caller provides the room and uses the
    // returned length.
    char *p = putText(out, MnemonicChars(mnemonic));
    if (first.kind != Arg::None) {
        *p++ = '\t';
        p = putArg(p, first);
    }
    if (second.kind != Arg::None) {
        *p++ = first.kind != Arg::None ? ',' : '\t';
        p = putArg(p, second);
    }
    return int(p - out);
}

// An operand as classify makes it from the text FormatParts writes; false for parts
// whose text would not read back as the same operand (they go through the text).
bool TAssembly180::operandOf(const Arg &arg, Operand &op) const
{
    switch (arg.kind) {
    case Arg::None:
        return true;
    case Arg::Register: {
        // Each register's operand is classified once from its name.
        static constexpr int kIds = 32;
        struct Classified {
            Operand op;
            bool ok = false;
        };
        // Built through the first object that gets here and then shared by all, which works
        // because classify reads nothing of the object.
        static const std::array<Classified, kIds> registers = [this] {
            std::array<Classified, kIds> a{};
            for (int id = 0; id < kIds; ++id) {
                const char *text = RegisterChars(id);
                const int length = int(std::strlen(text));
                if (text[0] == '?' || length > kMaxOperandChars)
                    continue;
                Operand &o = a[std::size_t(id)].op;
                std::memcpy(o.text, text, std::size_t(length) + 1);
                classify(o.text, length, o);
                a[std::size_t(id)].ok = o.shape == Operand::Register;
            }
            return a;
        }();
        if (arg.value < 0 || arg.value >= kIds || !registers[std::size_t(arg.value)].ok)
            return false;
        op = registers[std::size_t(arg.value)].op;
        return true;
    }
    case Arg::Value:
    case Arg::Indirect:
        // Numbers of up to four hexadecimal digits read back as a number or an address.
        if (arg.value < 0 || arg.value > 0xFFFF)
            return false;
        // Sets just what kindMatches and encodeOperand read for these shapes: the shape and the
        // preset number.
        op.shape = arg.kind == Arg::Value ? Operand::Number : Operand::Indirect;
        op.length = arg.kind == Arg::Value ? 2 : 4;
        op.preset = true;
        op.presetValue = arg.value;
        return true;
    case Arg::Label:
        // A label's text holds at most seven characters, as LabelText makes it.
        if (arg.value > 999999)
            fail(ErrIdentifier);
        if (arg.value < 0 || arg.value > 99999)
            return false;
        op.shape = Operand::Number;
        op.length = 6;
        op.preset = true;
        op.presetLabel = true;
        op.presetValue = arg.value;
        return true;
    }
    return false;
}

int TAssembly180::AssembleParts(int mnemonic, Arg first, Arg second)
{
    LineParts line;
    // Whatever cannot be given directly is formatted and assembled as a line, so it meets the same
    // checks and error ids as written text.
    if (mnemonic < 0 || mnemonic >= kMnemonics || (first.kind == Arg::None && second.kind != Arg::None)
        || !operandOf(first, line.op1) || !operandOf(second, line.op2)) {
        char text[64];
        const int n = FormatParts(text, mnemonic, first, second);
        return AssembleLine(std::string_view(text, std::size_t(n)));
    }
    // The form's key: mnemonic, then each operand's kind and register (ids below 32:
    // others are not given by parts).
    auto formOf = [](const Arg &arg) {
        return std::uint32_t(arg.kind) << 5 | (arg.kind == Arg::Register ? std::uint32_t(arg.value) & 31u : 0u);
    };
    // Adding 1 to the mnemonic keeps the key from being 0, which marks an empty slot. Numbers are
    // left out: LD A,5 and LD A,6 share one entry, as both match the same row and differ only in
    // what encode writes.
    const std::uint32_t key = (std::uint32_t(mnemonic) + 1) << 16 | formOf(first) << 8 | formOf(second);
    // The mask requires kRowCacheSlots to be a power of two, and the shift leaves nine bits,
    // enough for at most 512 slots.
    int slot = int((key * 0x9E3779B1u) >> 23) & (kRowCacheSlots - 1);
    while (m_rowCacheKeys[std::size_t(slot)] != 0 && m_rowCacheKeys[std::size_t(slot)] != key)
        slot = (slot + 1) & (kRowCacheSlots - 1);
    int row = 0;
    if (m_rowCacheKeys[std::size_t(slot)] == key) {
        row = m_rowCacheRows[std::size_t(slot)];
    } else {
        // A form without a row throws here, so failures do not enter the cache. Once the cache is
        // half full, new forms are simply matched again at each use.
        row = matchOperands(mnemonic, line.op1, line.op2);
        // Half full at most, so that a search always meets an empty slot.
        if (m_rowCacheCount < kRowCacheSlots / 2) {
            m_rowCacheKeys[std::size_t(slot)] = key;
            m_rowCacheRows[std::size_t(slot)] = std::int16_t(row);
            ++m_rowCacheCount;
        }
    }
    Encoded ins;
    encode(row, line, ins);
    return emitInstruction(ins);
}

// Splits the line, read in upper case, into the mnemonic and up to two operand texts;
// false for a blank or comment line.
bool TAssembly180::splitLine(std::string_view text, LineParts &line) const
{
    const char *p = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;

    // Leading characters outside "0".."Z" are skipped; a ";" first makes a comment.
    while (i < n) {
        const unsigned char c = upper(p[i]);
        if (c >= '0' && c <= 'Z')
            break;
        ++i;
    }
    // The loop above stops at ";" too, since its code 3Bh lies between those of "0" and "Z".
    if (i == n || p[i] == ';')
        return false;

    // Copies the token at i, in upper case, up to a blank or ";" (or a "," when it ends
    // the token); one longer than `room` fails with `error`.
    const auto readToken = [&](char *out, int &length, int room, int error, bool commaEnds) {
        for (; i < n; ++i) {
            const unsigned char c = upper(p[i]);
            if (c == ';' || c == ' ' || c == '\t' || (commaEnds && c == ','))
                break;
            // Tested before storing, so a token may fill `room` exactly; the operand buffers keep
            // one more place for the zero set at the end.
            if (length == room)
                fail(error);
            out[length++] = char(c);
        }
    };
    readToken(line.mnemonic, line.mnemonicLength, kMaxMnemonicChars, ErrIllegalMnemonic, false);

    Operand &op1 = line.op1;
    Operand &op2 = line.op2;
    while (i < n) {
        const unsigned char c = upper(p[i]);
        if (c == ';' || isOperandStart(c))
            break;
        ++i;
    }
    if (i < n && p[i] != ';') {
        // Stops at the comma without consuming it, so that the loop below sees it and can tell
        // "A,B" from "A B", which fails with 31303.
        readToken(op1.text, op1.length, kMaxOperandChars, ErrSyntax, true);
        bool comma = false;
        bool second = false;
        for (; i < n; ++i) {
            const unsigned char c = upper(p[i]);
            if (c == ';')
                break;
            if (c == ',') {
                comma = true;
            } else if (isOperandStart(c)) {
                if (!comma)
                    fail(ErrSyntax);
                second = true;
                break;
            }
        }
        if (second) {
            readToken(op2.text, op2.length, kMaxOperandChars, ErrSyntax, false);
            if (op2.length == 0)
                fail(ErrSyntax);
        }
    }
    op1.text[op1.length] = 0;
    op2.text[op2.length] = 0;
    return true;
}

// Classifies the operands and returns the index of the first encoding row of the
// mnemonic whose operand kinds match them; 31303 for an unknown mnemonic or no row.
int TAssembly180::matchRow(LineParts &line) const
{
    const MnemonicIndex &index = mnemonicIndex();
    const int mnemonicId = index.find(pack8(line.mnemonic, line.mnemonicLength));
    if (mnemonicId < 0)
        fail(ErrSyntax);
    // Has to precede matchOperands, which reads the shape, packed text and field codes that
    // classify fills in.
    classify(line.op1.text, line.op1.length, line.op1);
    classify(line.op2.text, line.op2.length, line.op2);
    return matchOperands(mnemonicId, line.op1, line.op2);
}

int TAssembly180::matchOperands(int mnemonicId, const Operand &op1, const Operand &op2) const
{
    const MnemonicIndex &index = mnemonicIndex();
    const std::uint8_t *rows = index.rows + index.first[mnemonicId];
    // The first match wins, so where two rows accept the same shape, such as a byte and a word
    // number, their order in the encoding table decides.
    for (int k = 0; k < index.count[mnemonicId]; ++k) {
        const int r = rows[k];
        const EncodingRow180 &row = Encoding[r];
        if (!kindMatches(row.kind1, op1) || !kindMatches(row.kind2, op2))
            continue;
        // (HL) as r beside (HL) or an index operand would encode HALT or DD/FD 76:
        // another instruction than the one written, so such forms have no row.
        if (row.kind1 == okR || row.kind2 == okR) {
            // Code 6 is the place of (HL) in the r field. LD with 6 in both fields would be 40h +
            // 30h + 6 = 76h, the code of HALT.
            const int c1 = row.kind1 == okR ? op1.codes[okR - okCc] : -1;
            const int c2 = row.kind2 == okR ? op2.codes[okR - okCc] : -1;
            if ((c1 == 6 && c2 == 6) || (c1 == 6 && isIndexKind(row.kind2))
                || (c2 == 6 && isIndexKind(row.kind1)))
                continue;
        }
        return r;
    }
    fail(ErrSyntax);
}

// Encodes the operands by the row's kinds and puts their field codes into the last
// opcode byte.
void TAssembly180::encode(int rowIndex, const LineParts &line, Encoded &out) const
{
    const EncodingRow180 &row = Encoding[rowIndex];
    out.row = &row;
    out.rowIndex = rowIndex;
    int field1, field2;
    encodeOperand(row.kind1, line.op1, field1, out.value1, out.label1);
    encodeOperand(row.kind2, line.op2, field2, out.value2, out.label2);

    // FFh marks an unused opcode place. A row needs at least one opcode byte, because the next
    // statement reads the one at opcodeCount - 1.
    while (out.opcodeCount < 3 && row.opcode[out.opcodeCount] != 0xFF)
        ++out.opcodeCount;
    out.last = row.opcode[out.opcodeCount - 1];
    auto putField = [&](std::uint8_t mask, int kind, int code) {
        if (mask == 0 || kind < okBit || kind > okRr)
            return;
        // The table must hold zeros where a field goes; a bit already set there is an inconsistent
        // row and gives 31309.
        if (out.last & mask)
            fail(ErrCoding);
        // The code moves up to the lowest bit of its mask. For LD D,B the first mask 38h shifts
        // code 2 by 3 to 10h, which turns 40h into 50h; B has code 0 and adds nothing.
        const int shifted = code << std::countr_zero(mask);
        if (shifted & ~int(mask))
            fail(ErrRange);
        out.last = std::uint8_t(out.last | shifted);
    };
    putField(row.mask1, row.kind1, field1);
    putField(row.mask2, row.kind2, field2);
    // Known before anything is written, which lets emitInstruction check the free space first.
    out.length = out.opcodeCount + operandBytes(row.kind1) + operandBytes(row.kind2);
}

// Writes the encoded instruction at the write position, records its label references
// and advances; the buffer and the reference table are checked before any byte is
// written.
int TAssembly180::emitInstruction(const Encoded &ins)
{
    const EncodingRow180 &row = *ins.row;
    // These two checks may throw; after them the writing runs to its end, so a refused instruction
    // leaves buffer and references as they were.
    if (ins.length > m_freeSpace)
        fail(ErrOverflow);
    if (int(m_refs.size()) + int(ins.label1) + int(ins.label2) > kMaxReferences)
        fail(ErrTableFull);

    std::uint8_t *w = m_write;
    for (int k = 0; k < ins.opcodeCount - 1; ++k)
        *w++ = row.opcode[k];
    // DD CB d xx, FD CB d xx: the displacement sits before the last opcode byte.
    if (ins.opcodeCount == 3) {
        // Takes the displacement from whichever operand is the index one: BIT 3,(IX+5) becomes DD
        // CB 05 5E. putOperand passes over these kinds, so the byte is not written twice.
        const bool cb1 = row.kind1 == okIndexIXCb || row.kind1 == okIndexIYCb;
        *w++ = std::uint8_t(cb1 ? ins.value1 : ins.value2);
    }
    *w++ = ins.last;
    auto putOperand = [&](int kind, int value, bool isLabel) {
        // The place is kept as an offset from the start of the code, which RollBack compares with
        // its cut and ResolveJumps turns back into a pointer.
        const int target = int(w - m_codeStart);
        switch (kind) {
        case okIndexIX: case okIndexIY: case okByte1: case okByte2: case okPort1: case okPort2:
            *w++ = std::uint8_t(value);
            break;
        case okRelative:
            // m_pc is still the address of this instruction, since advance runs later; the
            // displacement is measured from it.
            if (isLabel)
                addReference(value, RefRelative, target, m_pc);
            *w++ = isLabel ? 0 : std::uint8_t(value);
            break;
        // Words are stored low byte first: 1234h becomes 34h 12h.
        case okWord1: case okWord2: case okIndWord1: case okIndWord2:
            if (isLabel)
                addReference(value, RefWord, target, m_pc);
            *w++ = isLabel ? 0 : std::uint8_t(value);
            *w++ = isLabel ? 0 : std::uint8_t(value >> 8);
            break;
        case okAddrXpc:
            // A numeric address keeps the current window: the XPC byte is the present XPC.
            if (isLabel)
                addReference(value, RefWordXpc, target, m_pc);
            *w++ = isLabel ? 0 : std::uint8_t(value);
            *w++ = isLabel ? 0 : std::uint8_t(value >> 8);
            *w++ = isLabel ? 0 : std::uint8_t(m_xpc);
            break;
        default:
            break;
        }
    };
    putOperand(row.kind1, ins.value1, ins.label1);
    putOperand(row.kind2, ins.value2, ins.label2);

    advance(ins.length);
    ++m_instructionCount;
    m_lastLength = ins.length;
    m_lastRow = ins.rowIndex;
    return ins.length;
}

void TAssembly180::SetProgramCounter(int address)
{
    if (address < 0)
        fail(ErrRange);
    if (address > 0xFFFF) {
        // Splits a long address into window and offset: 20345h - E000h is 12345h, so XPC is 12h
        // and the program counter E345h. CurrentAddress joins them again to 20345h. The highest
        // address that fits is 10DFFFh. Below 10000h the XPC is left unchanged.
        const int xpc = (address - 0xE000) >> 12;
        if (xpc > 0xFF)
            fail(ErrRange);
        m_xpc = xpc;
        m_pc = 0xE000 + (address & 0xFFF);
    } else {
        m_pc = address;
    }
}

int TAssembly180::CurrentAddress() const
{
    // From E000h up the window adds XPC times 4096 to the program counter; below it the counter is
    // the address.
    return m_pc > 0xDFFF ? m_xpc * 4096 + m_pc : m_pc;
}

void TAssembly180::EmitFill(int count, std::uint8_t value)
{
    if (count <= 0)
        return;
    if (count > m_freeSpace)
        fail(ErrOverflow);
    std::memset(m_write, value, std::size_t(count));
    // Goes through advance like an instruction, so filling past 64K is noted as well, but it does
    // not count as an instruction.
    advance(count);
}

void TAssembly180::RollBack(int count)
{
    // A count larger than the code drops all of it; zero or less does nothing.
    count = std::min(count, CodeSize());
    if (count <= 0)
        return;
    const int point = CodeSize() - count;
    m_write -= count;
    m_freeSpace += count;
    m_pc -= count;
    if (m_pc < 0)
        m_pc += 0x10000;
    // If the code that passed 64K is among the dropped bytes, the mark goes with it and
    // ResolveJumps can succeed again.
    if (m_overrunPos >= point)
        m_overrunPos = -1;

    // References into the dropped bytes must go, or ResolveJumps would later write label addresses
    // over the code generated in their place.
    std::erase_if(m_refs, [point](const Reference &r) { return r.target >= point; });
    const std::size_t before = m_labels.size();
    std::erase_if(m_labels, [point](const Label &l) { return l.position > point; });
    // A label recorded exactly at the point may belong to the dropped code (it is then
    // defined again where that code is generated anew) or end the code before it.
    for (Label &l : m_labels)
        if (l.position == point)
            l.movable = true;
    // Erasing shifts the later labels in the vector, so the positions held by the index are out of
    // date.
    if (m_labels.size() != before)
        rebuildLabelIndex();
}

void TAssembly180::rebuildLabelIndex()
{
    m_labelIndex.clear();
    for (std::size_t k = 0; k < m_labels.size(); ++k)
        m_labelIndex.insert(m_labels[k].id, int(k));
}

QString TAssembly180::LabelText(int id)
{
    // Pads to five digits: 12 gives ":00012". Ids up to 999999 fit in seven characters; a longer
    // text fails with 31317.
    const QString text = QString::asprintf(":%05d", id);
    if (text.size() > 7)
        fail(ErrIdentifier);
    return text;
}

void TAssembly180::DefineLabel(int id, int address)
{
    if (id <= 0)
        fail(ErrIdentifier);
    const auto found = m_labelIndex.constFind(id);
    if (found != m_labelIndex.constEnd()) {
        Label &l = m_labels[std::size_t(*found)];
        // Defining a label again at the same address is accepted and changes nothing.
        if (l.address == address)
            return;
        // Another address is allowed solely for a label that RollBack marked as movable; otherwise
        // the id is used twice and 31313 is raised. The entry is replaced in place, so its index
        // position holds.
        if (!l.movable)
            fail(ErrDuplicate);
        l = {id, address, m_sourceLine, m_xpc, CodeSize(), false};
        return;
    }
    if (int(m_labels.size()) >= kMaxLabels)
        fail(ErrTableFull);
    // The size before the push is the position the new label will take, so the index is filled
    // first.
    m_labelIndex.insert(id, int(m_labels.size()));
    m_labels.push_back({id, address, m_sourceLine, m_xpc, CodeSize(), false});
}

bool TAssembly180::LabelAddress(int id, int *address, int *xpc) const
{
    const auto found = m_labelIndex.constFind(id);
    // For an unknown label the outputs are left untouched; either pointer may be null when the
    // caller does not need that value.
    if (found == m_labelIndex.constEnd())
        return false;
    const Label &l = m_labels[std::size_t(*found)];
    if (address)
        *address = l.address;
    if (xpc)
        *xpc = l.xpc;
    return true;
}

void TAssembly180::ResolveJumps()
{
    // Run this after the last label is defined: a reference to an undefined one fails with 31314.
    // References stay recorded, so another call writes all of them again.
    if (m_overrunPos >= 0)
        fail(ErrOverflow);
    for (const Reference &r : m_refs) {
        const auto found = m_labelIndex.constFind(r.labelId);
        if (found == m_labelIndex.constEnd())
            fail(ErrNotSpecified);
        const Label &l = m_labels[std::size_t(*found)];
        std::uint8_t *target = m_codeStart + r.target;
        if (r.kind == RefRelative) {
            // Counts from the end of the two-byte jump: from 100h to a label at 110h it is 0Eh,
            // and a jump to itself gives -2, stored as FEh.
            const int displacement = l.address - r.pc - 2;
            // The line reported is the one where the label was defined, not that of the jump.
            if (displacement < -128 || displacement > 127)
                failAtLine(ErrBranchRange, l.sourceLine);
            target[0] = std::uint8_t(displacement);
            continue;
        }
        if (l.address < 0 || l.address > 0xFFFF)
            fail(ErrRange);
        target[0] = std::uint8_t(l.address);
        target[1] = std::uint8_t(l.address >> 8);
        // The third byte is the XPC in force when the label was defined, which may differ from
        // that of the jump.
        if (r.kind == RefWordXpc)
            target[2] = std::uint8_t(l.xpc);
    }
}

void TAssembly180::ClearLabels()
{
    // Code and program counter stay as they are, so references not yet resolved would keep their
    // zeros. Numbering restarts at 1 because DefineLabel refuses ids of 0 and below.
    m_labels.clear();
    m_labelIndex.clear();
    m_refs.clear();
    m_nextLabel = 1;
}
