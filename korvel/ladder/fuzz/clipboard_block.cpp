// Fuzzes the ladder clipboard block reader; a block it accepts is pasted into an empty
// program and copied out again.
#include "korvel/ladder/LadderClipboardBlock.h"
#include "korvel/ladder/TLadderDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    LadderClipboardBlock::Block block;
    if (LadderClipboardBlock::Parse(bytes, block) != 0)
        return 0;
    // One program for every input, cleared each time: a program image per input costs
    // more than the paste.
    static TLadderDocument program;
    program.ClearImage();
    TOperandDescription descriptions;
    LadderClipboardBlock::PasteOutcome outcome;
    LadderClipboardBlock::Paste(program, descriptions, block, 0, outcome);
    program.BlockFirstLine = 0;
    program.BlockLastLine = outcome.linesPasted - 1;
    QByteArray again;
    LadderClipboardBlock::Write(program, descriptions, again);
    return 0;
}
