#include "korvel/compiler/EBaseCodeGen.h"

#include "support/Texts.h"

EBaseCodeGen::EBaseCodeGen(int textId, int line)
    : m_textId(textId), m_line(line), m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
