#include "korvel/compiler/EParser.h"

#include "support/Texts.h"

EParser::EParser(int textId, int logicCount)
    : m_logicCount(logicCount), m_textId(textId), m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
