/*
 * Records the cell and the logic with the failure text.
 */
#include "korvel/compiler/ELadderNode.h"

ELadderNode::ELadderNode(int textId, int line, int column, int logic, int logicLine)
    : ETextFailure(textId), m_line(line), m_column(column), m_logic(logic), m_logicLine(logicLine)
{
}
