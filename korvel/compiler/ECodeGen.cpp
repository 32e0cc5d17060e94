/*
 * Builds the driver's failure, moving the cell in to save copying its detail string.
 */
#include "korvel/compiler/ECodeGen.h"

#include <utility>

ECodeGen::ECodeGen(int textId, int first, int second, CodeGenCell cell)
    : ETextFailure(textId), m_first(first), m_second(second), m_cell(std::move(cell))
{
}
