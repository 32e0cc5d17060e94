/*
 * Adds the assembler's position to a failure whose text ETextFailure loads.
 */
#include "korvel/compiler/EAsm180.h"

EAsm180::EAsm180(int textId, int sourceLine, int instructionCount)
    : ETextFailure(textId), m_sourceLine(sourceLine), m_instructionCount(instructionCount)
{
}
