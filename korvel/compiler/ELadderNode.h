#pragma once

#include "korvel/compiler/ETextFailure.h"

// Failure of the logic node graph or of the postfix equations built over it: the text
// id, the cell (-1, -1 when none) and the logic it was met in (its number and first
// line).
class ELadderNode : public ETextFailure
{
public:
    ELadderNode(int textId, int line, int column, int logic, int logicLine);

    int Line() const { return m_line; }
    int Column() const { return m_column; }
    int Logic() const { return m_logic; }
    int LogicLine() const { return m_logicLine; }

private:
    int m_line;
    int m_column;
    int m_logic;
    int m_logicLine;
};
