#pragma once

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TOperandDescription.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

class TLadderDocument;

// The ladder block that travels through the clipboard between editors and programs:
//   0 first line (int32), 4 last line (int32), 8 operand record count n (int32),
//   12 one record per line: 80 bytes of cells, 1 byte has-documentation and, when 1,
//      the documentation as NUL-terminated Windows-1252 text,
//   then n operand records of 168 bytes (OperandDescRecord, second word = type bit).
// The writer sizes the block as 12 + 82 per line + documentation + records, zero
// padded; the reader takes anything from another program as untrusted.
namespace LadderClipboardBlock {

constexpr const char *FormatName = "CBF_KORVEL_LAD_V100";
constexpr const char *MimeType = "application/x-CBF_KORVEL_LAD_V100";
constexpr int MaxSize = 0xFFFFF;
constexpr int HeaderSize = 12;

struct Line {
    std::array<LadderCell, 10> cells{};
    bool hasDocumentation = false;
    QString documentation;
};

struct Operand {
    int type = 0;
    OperandDescEntry entry;
};

struct Block {
    int firstLine = 0;
    int lastLine = -1;
    std::vector<Line> lines;
    std::vector<Operand> operands;
};

// What a paste changed, for the notifications of its caller.
struct PasteOutcome {
    int linesPasted = 0;
    bool documentationPasted = false;
    int operandsMerged = 0;
    // Every line of the block was inserted (a move may then delete its source).
    bool complete = false;
};

// The marked block of `program` (BlockFirstLine..BlockLastLine) as clipboard bytes.
// 0, 30612 (no block), 30610, 30611 (the block cuts an instruction), 30613 (too big).
int Write(const TLadderDocument &program, const TOperandDescription &descriptions, QByteArray &out);

// 0 with the block, or 30614 when the bytes are not a well-formed block: lines outside
// 0..2999 or first above last, a documentation text without its NUL, records beyond
// the data, a record of a type that carries no descriptions.
int Parse(const QByteArray &bytes, Block &block);

// Inserts the block's lines at `targetLine` and merges its operand records. The target
// is checked first (30615, nothing changes). A failing line insertion stops the lines
// with its status; the records are merged all the same.
int Paste(TLadderDocument &program, TOperandDescription &descriptions, const Block &block, int targetLine,
          PasteOutcome &outcome);

// The checks a move-paste makes before anything changes: 30616 when the target lies
// inside the marked block, 30610/30611 when the block cuts an instruction.
int CheckMoveTarget(const TLadderDocument &program, int targetLine);
// The block-boundary checks shared by copy, move and block delete: 0, 30610 or 30611.
int CheckBlockBounds(const TLadderDocument &program);

} // namespace LadderClipboardBlock
