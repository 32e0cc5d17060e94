#include "korvel/compiler/ELadderNode.h"

#include "support/Texts.h"

ELadderNode::ELadderNode(int textId, int line, int column, int logic, int logicLine)
    : m_line(line), m_column(column), m_textId(textId), m_logic(logic), m_logicLine(logicLine),
      m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
