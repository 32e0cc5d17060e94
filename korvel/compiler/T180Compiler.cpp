/*
 * Turns calls naming a mnemonic and its operands into machine code, with an optional listing
 * beside it. The EmitOp variants settle the operand form and number width, then meet in EmitParts,
 * which lists the instruction and hands it to the assembler base class. Listing text collects in a
 * buffer that goes to a temporary file, and CloseListing gives that file its real name. The
 * evaluation stack is a depth counter whose pushes and context saves emit the register moves
 * themselves, so its calls must follow the order of the generated code.
 */
#include "korvel/compiler/T180Compiler.h"

#include "korvel/compiler/HexDigits.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

constexpr int ErrStackUnderflow = 31400;
constexpr int ErrStackOverflow = 31401;
constexpr int ErrNoContext = 31402;
constexpr int ErrContextSaved = 31403;
constexpr int ErrListingCreate = 30067;

constexpr char kListingHeader[] =
    "\nVelm Rizadiruro - Ind\xFAstria e Com\xE9rcio LTDA\n\nKORVEL - Depurador 80180 - SET/2001\n\n";

constexpr qsizetype kListingFlushSize = 64 * 1024;

} // namespace

T180Compiler::T180Compiler(std::uint8_t *codeStart, int freeSpace)
    : TAssemblyPlc(codeStart, freeSpace)
{
    T180Compiler::ResetEval();
}

T180Compiler::~T180Compiler()
{
    CloseListing();
}

int T180Compiler::OpenListing(const QString &fileName)
{
    // Must come before m_listingName changes, because closing renames the earlier listing to the
    // name still held there.
    CloseListing();
    m_listingName = fileName;
    m_listing = std::make_unique<QTemporaryFile>(fileName + QStringLiteral(".XXXXXX"));
    // On failure m_listingOpen stays false, so later comments and instructions skip the listing
    // and code generation can go on.
    if (!m_listing->open()) {
        m_listing.reset();
        return ErrListingCreate;
    }
    // Temporary files are created for their owner alone; the rename keeps the permissions, so they
    // are widened here.
    m_listing->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                              | QFileDevice::ReadOther);
    m_listingOpen = true;
    // Room for a whole flush and the line that passes it: the buffer is filled and
    // emptied without growing again.
    m_listingBuffer.reserve(kListingFlushSize + 1024);
    writeListing(kListingHeader, qsizetype(sizeof(kListingHeader) - 1));
    return 0;
}

void T180Compiler::CloseListing()
{
    if (!m_listingOpen)
        return;
    flushListing();
    // A listing is made again by every compile: replaced whole, without waiting for the disk.
    m_listing->close();
    // Without this, destroying the object below would delete whatever still bears the temporary
    // name.
    m_listing->setAutoRemove(false);
    platform::FilePaths::renameOver(m_listing->fileName(), m_listingName);
    m_listing.reset();
    m_listingOpen = false;
}

void T180Compiler::writeListing(const char *data, qsizetype size)
{
    // A text file like the ladder's (LadderTextFile): every line break becomes CR LF on
    // disk. Written here into the listing's own buffer, which keeps its room.
    const char *const end = data + size;
    // "a\nb" is appended as "a", CR LF and "b"; text after the last break gets no break of its
    // own.
    for (;;) {
        const char *const lineEnd = static_cast<const char *>(std::memchr(data, '\n', std::size_t(end - data)));
        if (!lineEnd) {
            m_listingBuffer.append(data, std::size_t(end - data));
            break;
        }
        m_listingBuffer.append(data, std::size_t(lineEnd - data));
        m_listingBuffer.append("\r\n", 2);
        data = lineEnd + 1;
    }
    if (m_listingBuffer.size() >= std::size_t(kListingFlushSize))
        flushListing();
}

void T180Compiler::writeListingDiskForm(const char *data, qsizetype size)
{
    m_listingBuffer.append(data, std::size_t(size));
    if (m_listingBuffer.size() >= std::size_t(kListingFlushSize))
        flushListing();
}

void T180Compiler::flushListing()
{
    if (!m_listingBuffer.empty()) {
        m_listing->write(m_listingBuffer.data(), qint64(m_listingBuffer.size()));
        // Emptied keeping its room.
        m_listingBuffer.clear();
    }
    m_listing->flush();
}

void T180Compiler::ListingComment(const QString &text, bool prefix)
{
    if (!m_listingOpen)
        return;
    // ASCII comments (nearly all) are copied as they are; others go through the code page.
    char ascii[160];
    const qsizetype n = text.size();
    // A text over 160 characters takes the code page route even when it is pure ASCII, since it
    // would not fit the array.
    bool plain = n <= qsizetype(sizeof ascii);
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = text[i].unicode();
        plain = c < 0x80;
        ascii[i] = char(c);
    }
    if (plain) {
        ListingCommentText(std::string_view(ascii, std::size_t(n)), prefix);
    } else {
        const QByteArray bytes = platform::Cp1252::encode(text);
        ListingCommentText(std::string_view(bytes.constData(), std::size_t(bytes.size())), prefix);
    }
}

void T180Compiler::ListingCommentText(std::string_view text, bool prefix)
{
    if (!m_listingOpen)
        return;
    // The whole line at once: the prefix, the text and its line break.
    char line[200];
    // The 4 covers the three prefix characters and the line break, so texts of up to 196 bytes are
    // built in one piece.
    if (text.size() + 4 > sizeof line) {
        if (prefix)
            writeListing("\t; ", 3);
        writeListing(text.data(), qsizetype(text.size()));
        writeListing("\n", 1);
        return;
    }
    char *p = line;
    if (prefix) {
        std::memcpy(p, "\t; ", 3);
        p += 3;
    }
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '\n';
    writeListing(line, qsizetype(p - line));
}

int T180Compiler::EmitLine(const QString &text)
{
    const QByteArray bytes = platform::Cp1252::encode(text);
    return EmitLine(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

namespace {

using hexdigits::putHex;

} // namespace

void T180Compiler::listLine(const char *text, int length)
{
    // The address column: "         nnnnh" below E000h, "ppppph-xx:nnnnh" in the window.
    char line[128];
    char *p = line;
    // With XPC 12h and the program counter at E345h the column reads "20345h-12:E345h", as 12h *
    // 1000h + E345h is 20345h.
    if (ProgramCounter() < 0xE000) {
        std::memset(p, ' ', 9);
        p = putHex(p + 9, unsigned(ProgramCounter()), 4);
    } else {
        p = putHex(p, unsigned(CurrentAddress()), 5);
        *p++ = 'h';
        *p++ = '-';
        p = putHex(p, unsigned(XpcValue()), 2);
        *p++ = ':';
        p = putHex(p, unsigned(ProgramCounter()), 4);
    }
    *p++ = 'h';
    *p++ = '\t';
    // An instruction's text has no line break of its own: the line goes out in its
    // disk form at once.
    if (length <= int(sizeof line) - int(p - line) - 2 && !std::memchr(text, '\n', std::size_t(length))) {
        std::memcpy(p, text, std::size_t(length));
        p += length;
        *p++ = '\r';
        *p++ = '\n';
        writeListingDiskForm(line, qsizetype(p - line));
        return;
    }
    writeListing(line, qsizetype(p - line));
    writeListing(text, qsizetype(length));
    writeListing("\n", 1);
}

int T180Compiler::EmitLine(std::string_view text)
{
    // Listing comes first because listLine reads the program counter, which assembling moves on. A
    // line that fails to assemble is therefore already listed.
    if (m_listingOpen)
        listLine(text.data(), int(text.size()));
    return AssembleLine(text);
}

int T180Compiler::EmitParts(int mnemonic, Arg first, Arg second)
{
    if (m_listingOpen) {
        char text[64];
        listLine(text, FormatParts(text, mnemonic, first, second));
    }
    return AssembleParts(mnemonic, first, second);
}

int T180Compiler::EmitOp(int mnemonic)
{
    return EmitParts(mnemonic);
}

int T180Compiler::EmitOpR(int mnemonic, int reg)
{
    return EmitParts(mnemonic, Reg(reg));
}

int T180Compiler::EmitOpRR(int mnemonic, int reg1, int reg2)
{
    return EmitParts(mnemonic, Reg(reg1), Reg(reg2));
}

int T180Compiler::EmitOpRWord(int mnemonic, int reg, int value)
{
    // The mask lets negative numbers through as their 16-bit pattern: -2 becomes FFFEh, which the
    // assembler would otherwise refuse as out of range.
    const int word = int(unsigned(value) & 0xFFFFu);
    return EmitParts(mnemonic, Reg(reg), reg == rgA ? Ind(word) : Num(word));
}

int T180Compiler::EmitOpRByte(int mnemonic, int reg, int value)
{
    // Reduced to 8 bits, so -1 is emitted as FFh and 256 as 0.
    return EmitParts(mnemonic, Reg(reg), Num(int(unsigned(value) & 0xFFu)));
}

int T180Compiler::EmitOpRValue(int mnemonic, int reg, bool indirect, int value)
{
    const int word = int(unsigned(value) & 0xFFFFu);
    return EmitParts(mnemonic, Reg(reg), indirect ? Ind(word) : Num(word));
}

int T180Compiler::EmitOpWordR(int mnemonic, int value, int reg)
{
    const int word = int(unsigned(value) & 0xFFFFu);
    return EmitParts(mnemonic, reg == rgA ? Ind(word) : Num(word), Reg(reg));
}

int T180Compiler::EmitOpValueR(int mnemonic, int value, bool indirect, int reg)
{
    const int word = int(unsigned(value) & 0xFFFFu);
    return EmitParts(mnemonic, indirect ? Ind(word) : Num(word), Reg(reg));
}

int T180Compiler::EvalRegister(int level)
{
    static constexpr int kLevels[kMaxEvalDepth + 1] = {0, rgA, rgB, rgC, rgD, rgE, rgH, rgL};
    return (level >= 1 && level <= kMaxEvalDepth) ? kLevels[level] : 0;
}

void T180Compiler::PushEval()
{
    if (m_depth >= kMaxEvalDepth)
        RaiseAsmError(ErrStackOverflow);
    // A is the working register: at depth 2 a push emits LD C,A and frees A for the next value.
    // The first push emits nothing, as A holds no value yet.
    if (m_depth > 0)
        EmitOpRR(mnLD, EvalRegister(m_depth + 1), rgA);
    ++m_depth;
}

void T180Compiler::PopEval()
{
    // No instruction is emitted; the level's register keeps its contents and merely counts as free
    // again.
    if (m_depth <= 0)
        RaiseAsmError(ErrStackUnderflow);
    --m_depth;
}

namespace {

// The register pairs a saved context holds once the evaluation depth reaches `depth`,
// pushed in this order and popped in the reverse one.
struct HeldPair {
    // Depth 3 occupies B and C, so BC is enough; depth 4 adds D and with it the pair DE.
    int depth;
    int reg;
};
constexpr HeldPair kHeldPairs[] = {{2, rgBC}, {4, rgDE}, {6, rgHL}};

} // namespace

void T180Compiler::SaveContext(bool withAF)
{
    if (m_contextSaved)
        RaiseAsmError(ErrContextSaved);
    m_contextSaved = true;
    m_saveAF = withAF;
    // RestoreContext pops by this depth, not by m_depth, so the pops match the pushes even if the
    // depth changes in between.
    m_savedDepth = m_depth;
    // At depth 5 with AF the pushes are AF, BC, DE, and RestoreContext pops DE, BC, AF.
    if (m_depth >= 1 && withAF)
        EmitOpR(mnPUSH, rgAF);
    for (const HeldPair &held : kHeldPairs) {
        if (m_depth >= held.depth)
            EmitOpR(mnPUSH, held.reg);
    }
}

void T180Compiler::RestoreContext()
{
    // Contexts do not nest: one save, then one restore. The evaluation depth is left as it stands;
    // registers alone come back.
    if (!m_contextSaved)
        RaiseAsmError(ErrNoContext);
    m_contextSaved = false;
    for (auto held = std::rbegin(kHeldPairs); held != std::rend(kHeldPairs); ++held) {
        if (m_savedDepth >= held->depth)
            EmitOpR(mnPOP, held->reg);
    }
    // AF was pushed only when something was held (depth 1 or more).
    if (m_savedDepth >= 1 && m_saveAF)
        EmitOpR(mnPOP, rgAF);
}

void T180Compiler::ResetEval()
{
    // Emits no code, so pushes of a context still saved are forgotten here, not popped.
    m_depth = 0;
    m_contextSaved = false;
    m_saveAF = false;
}

void T180Compiler::SetEvalDepth(int depth)
{
    if (depth < 0)
        RaiseAsmError(ErrStackUnderflow);
    if (depth > kMaxEvalDepth)
        RaiseAsmError(ErrStackOverflow);
    // Moves no values: the caller states which registers are in use at this point of the generated
    // code.
    m_depth = depth;
}
