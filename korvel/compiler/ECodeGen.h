#pragma once

#include "korvel/compiler/ETextFailure.h"

// Failure of the code-image driver: the text id and two positions (-1 when none).
class ECodeGen : public ETextFailure
{
public:
    ECodeGen(int textId, int first, int second);

    int First() const { return m_first; }
    int Second() const { return m_second; }

private:
    int m_first;
    int m_second;
};
