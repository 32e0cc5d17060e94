/*
 * Loads the failure text once, when the exception is built, and keeps a UTF-8 copy so that the
 * pointer from what() stays valid as long as the exception does.
 */
#include "korvel/compiler/ETextFailure.h"

#include "support/Texts.h"

// m_what is made from m_message, so m_message must stay declared before it.
ETextFailure::ETextFailure(int textId)
    : m_textId(textId), m_message(LoadText(textId)), m_what(m_message.toUtf8())
{
}
