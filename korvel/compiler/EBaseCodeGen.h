#pragma once

#include "korvel/compiler/ETextFailure.h"

// Failure of a start-up or scan code generator: the text id and the ladder line being
// compiled (-1 when none).
class EBaseCodeGen : public ETextFailure
{
public:
    EBaseCodeGen(int textId, int line);

    int Line() const { return m_line; }

private:
    int m_line;
};
