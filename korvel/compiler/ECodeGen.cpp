#include "korvel/compiler/ECodeGen.h"

ECodeGen::ECodeGen(int textId, int first, int second)
    : ETextFailure(textId), m_first(first), m_second(second)
{
}
