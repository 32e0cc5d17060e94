/*
 * Turns the marked ladder block into one byte array and back, and inserts such a block into a
 * program. Write checks the block, measures the result, then writes a header, the lines with their
 * documentation and the records of the described operands. Parse reads the same order and rejects
 * data that does not fit, so a change of layout has to be made in both. Paste takes a parsed
 * block, inserts its lines first and merges the operand entries afterwards.
 */
#include "korvel/ladder/LadderClipboardBlock.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/OperandDescRecord.h"
#include "korvel/ladder/TLadderDocument.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

namespace LadderClipboardBlock {

namespace {

constexpr int LineCells = TLdProgAcs::Columns;
constexpr int CellBytes = LadderImage::LineSize;

struct RecordSource {
    int line;
    int column;
};

// The cells whose operand is used there for the first time in the block and has an
// entry: one record each, in block order.
std::vector<RecordSource> recordSources(const TLadderDocument &program, const TOperandDescription &descriptions)
{
    std::vector<RecordSource> out;
    for (int line = program.BlockFirstLine; line <= program.BlockLastLine; ++line)
        for (int col = 0; col < LineCells; ++col) {
            const LadderCell &cell = *program.CellAt(line, col);
            const int type = TBaseLadElement::OperandType(cell);
            // Counting starts at the block's first line, so a use higher up in the program does
            // not hide the operand.
            if (type == 0 || program.OperandOccurrence(line, col, 0, program.BlockFirstLine) != 1)
                continue;
            if (descriptions.HasEntry(type, TBaseLadElement::OperandNumber(cell)))
                out.push_back({line, col});
        }
    return out;
}

} // namespace

int CheckBlockBounds(const TLadderDocument &program)
{
    if (!program.CanInsertLine(program.BlockFirstLine))
        return LadderStatus::InvalidBlockBegin;
    if (program.BlockLastLine != TLdProgAcs::Lines - 1 && !program.CanInsertLine(program.BlockLastLine + 1))
        return LadderStatus::InvalidBlockEnd;
    return 0;
}

int CheckMoveTarget(const TLadderDocument &program, int targetLine)
{
    if (program.BlockFirstLine < targetLine && targetLine <= program.BlockLastLine)
        return LadderStatus::InsertInsideBlock;
    return CheckBlockBounds(program);
}

int Write(const TLadderDocument &program, const TOperandDescription &descriptions, QByteArray &out)
{
    const int lines = program.BlockLineCount();
    if (lines == 0 || program.BlockFirstLine < 0 || program.BlockLastLine >= TLdProgAcs::Lines)
        return LadderStatus::NoBlockToCopy;
    if (const int status = CheckBlockBounds(program))
        return status;

    // The texts are encoded before anything is written because their byte lengths go into the
    // size, which is tested against MaxSize before the buffer is reserved.
    std::vector<QByteArray> docs(static_cast<size_t>(lines));
    // Two bytes a line are counted beside the cells though the flag takes one; padTo fills the
    // difference at the end, and Parse ignores what follows the last record.
    qint64 size = HeaderSize + qint64(CellBytes + 2) * lines;
    for (int i = 0; i < lines; ++i) {
        if (program.HasDocumentation(program.BlockFirstLine + i)) {
            docs[size_t(i)] = platform::Cp1252::encode(program.DocumentationText(program.BlockFirstLine + i));
            // A NUL inside the text would end it early on the way back.
            docs[size_t(i)].replace('\0', ' ');
            size += docs[size_t(i)].size() + 1;
        }
    }
    const std::vector<RecordSource> sources = recordSources(program, descriptions);
    size += qint64(OperandDescRecord::Size) * qint64(sources.size());
    if (size > MaxSize)
        return LadderStatus::BlockTooLarge;

    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    LeWriter w(bytes);
    w.i32(program.BlockFirstLine).i32(program.BlockLastLine).i32(int32_t(sources.size()));
    for (int i = 0; i < lines; ++i) {
        char cells[CellBytes];
        for (int col = 0; col < LineCells; ++col)
            LadderImage::writeCell(cells + col * LadderImage::CellSize,
                                   *program.CellAt(program.BlockFirstLine + i, col));
        w.bytes(cells, CellBytes);
        const bool hasDoc = program.HasDocumentation(program.BlockFirstLine + i);
        w.u8(hasDoc ? 1 : 0);
        if (hasDoc)
            w.bytes(docs[size_t(i)]).u8(0);
    }
    for (const RecordSource &src : sources) {
        const LadderCell &cell = *program.CellAt(src.line, src.column);
        const int type = TBaseLadElement::OperandType(cell);
        // The dereference relies on recordSources having kept only cells for which HasEntry was
        // true.
        OperandDescRecord::write(bytes, *descriptions.FindEntry(type, TBaseLadElement::OperandNumber(cell)), type);
    }
    w.padTo(qsizetype(size));
    out = bytes;
    return 0;
}

int Parse(const QByteArray &bytes, Block &block)
{
    constexpr int Bad = LadderStatus::NoClipboardData;
    if (bytes.size() < HeaderSize || bytes.size() > MaxSize)
        return Bad;
    LeReader r(bytes);
    // Filled apart and moved into block at the end, so rejected data leaves the caller's block as
    // it was.
    Block parsed;
    parsed.firstLine = r.i32();
    parsed.lastLine = r.i32();
    const int32_t records = r.i32();
    // These limits also bound the line count, so the resize below cannot exceed the ladder's own
    // number of lines.
    if (parsed.firstLine < 0 || parsed.lastLine >= TLdProgAcs::Lines || parsed.firstLine > parsed.lastLine
        || records < 0)
        return Bad;
    const int lines = parsed.lastLine - parsed.firstLine + 1;
    parsed.lines.resize(size_t(lines));
    for (Line &line : parsed.lines) {
        if (!r.has(CellBytes + 1))
            return Bad;
        const QByteArray cells = r.bytes(CellBytes);
        for (int col = 0; col < LineCells; ++col)
            line.cells[size_t(col)] = LadderImage::readCell(cells.constData() + col * LadderImage::CellSize);
        const uint8_t hasDoc = r.u8();
        if (hasDoc > 1)
            return Bad;
        line.hasDocumentation = hasDoc == 1;
        if (line.hasDocumentation) {
            const qsizetype start = r.pos();
            // The text has no stored length and ends at its NUL; without one the data was cut
            // short.
            const qsizetype end = bytes.indexOf('\0', start);
            if (end < 0)
                return Bad;
            line.documentation = platform::Cp1252::decode(bytes.mid(start, end - start));
            r.seek(end + 1);
        }
    }
    // The product is formed in 64 bits and compared with the bytes left, so a huge count is
    // rejected before memory is taken for it.
    if (qint64(records) * OperandDescRecord::Size > r.remaining())
        return Bad;
    parsed.operands.resize(size_t(records));
    for (Operand &op : parsed.operands) {
        int32_t typeWord = 0;
        OperandDescRecord::read(bytes.constData() + r.pos(), op.entry, typeWord);
        r.skip(OperandDescRecord::Size);
        op.type = typeWord;
        int index = -1;
        // 32767 is the most the signed operand number word of a ladder cell can hold.
        if (!TBaseLadElement::IsDescribableType(op.type) || TBaseLadElement::OperandTypeIndex(op.type, index) != 0
            || op.entry.Number < TBaseLadElement::OperandMinNumber(op.type) || op.entry.Number > 32767)
            return Bad;
    }
    block = std::move(parsed);
    return 0;
}

int Paste(TLadderDocument &program, TOperandDescription &descriptions, const Block &block, int targetLine,
          PasteOutcome &outcome)
{
    outcome = {};
    if (targetLine < 0 || targetLine >= TLdProgAcs::Lines || !program.CanInsertLine(targetLine))
        return LadderStatus::InvalidInsertPosition;

    int result = 0;
    const int count = int(block.lines.size());
    for (int i = 0; i < count; ++i) {
        const int line = targetLine + i;
        // A block of four lines aimed at the last line but one can paste two at most. Lines
        // already inserted stay after a stop, and the operands are still merged.
        if (line >= TLdProgAcs::Lines) {
            result = LadderStatus::LadderFull;
            break;
        }
        if (const int status = program.InsertLine(line, false)) {
            result = status;
            break;
        }
        for (int col = 0; col < LineCells; ++col)
            *program.CellAt(line, col) = block.lines[size_t(i)].cells[size_t(col)];
        ++outcome.linesPasted;
        if (block.lines[size_t(i)].hasDocumentation) {
            result = program.SetDocumentation(line, block.lines[size_t(i)].documentation);
            outcome.documentationPasted = true;
        }
    }
    outcome.complete = outcome.linesPasted == count && result == 0;
    if (outcome.linesPasted > 0)
        program.SetModified(true);

    for (const Operand &op : block.operands) {
        const OperandDescEntry &rec = op.entry;
        // An entry already present is overwritten by the pasted one, texts and value alike; a
        // missing one has to be created first.
        OperandDescEntry *entry = descriptions.FindEntry(op.type, rec.Number);
        if (!entry) {
            const int status = descriptions.SetDescription(op.type, rec.Number, rec.Description, rec.Tag);
            if (status != 0) {
                // One failing operand does not end the merge; its status stays the result unless a
                // later one fails too.
                result = status;
                continue;
            }
            entry = descriptions.FindEntry(op.type, rec.Number);
            // A record with a value but neither text creates no entry above.
            if (!entry && (rec.Flags & OperandDescEntry::ValueSet))
                entry = descriptions.AddEntry(op.type, rec.Number, std::nullopt, std::nullopt);
            // A record with neither texts nor a set value can end here; it is not counted as
            // merged.
            if (!entry)
                continue;
        } else {
            entry->Tag = rec.Tag;
            entry->Description = rec.Description;
        }
        // SetDescription is given the two texts alone, so flags and values are set here for new
        // and existing entries alike.
        entry->Flags = rec.Flags;
        entry->Value = rec.Value;
        entry->TextValue = rec.TextValue;
        ++outcome.operandsMerged;
    }
    if (outcome.operandsMerged > 0)
        descriptions.SetModified(true);
    return result;
}

} // namespace LadderClipboardBlock
