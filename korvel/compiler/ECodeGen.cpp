#include "korvel/compiler/ECodeGen.h"

#include "support/Texts.h"

ECodeGen::ECodeGen(int textId, int first, int second)
    : m_textId(textId), m_first(first), m_second(second), m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
