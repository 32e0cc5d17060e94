/*
 * Attaches a ladder line to a generator failure's text.
 */
#include "korvel/compiler/EBaseCodeGen.h"

EBaseCodeGen::EBaseCodeGen(int textId, int line)
    : ETextFailure(textId), m_line(line)
{
}
