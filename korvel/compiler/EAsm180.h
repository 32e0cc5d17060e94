#pragma once

#include "korvel/compiler/ETextFailure.h"

// Failure of the assembler or the emitter: the text id, the ladder line being
// translated and the number of instructions assembled so far.
class EAsm180 : public ETextFailure
{
public:
    EAsm180(int textId, int sourceLine, int instructionCount);

    int SourceLine() const { return m_sourceLine; }
    int InstructionCount() const { return m_instructionCount; }

private:
    int m_sourceLine;
    int m_instructionCount;
};
