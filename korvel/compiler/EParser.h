#pragma once

#include "korvel/compiler/ETextFailure.h"

// Failure of the postfix parser: the text id and the number of logics read when it
// happened.
class EParser : public ETextFailure
{
public:
    EParser(int textId, int logicCount);

    int LogicCount() const { return m_logicCount; }

private:
    int m_logicCount;
};
