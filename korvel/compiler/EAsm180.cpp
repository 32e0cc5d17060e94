#include "korvel/compiler/EAsm180.h"

#include "support/Texts.h"

EAsm180::EAsm180(int textId, int sourceLine, int instructionCount)
    : m_textId(textId), m_sourceLine(sourceLine), m_instructionCount(instructionCount),
      m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
