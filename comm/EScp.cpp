/*
 * The exception's what() text carries just the number; Message() looks up the wording when called.
 */
#include "comm/EScp.h"

#include "support/Texts.h"

#include <string>

EScp::EScp(int ident, int systemError)
    : std::runtime_error("SCP failure " + std::to_string(ident)), m_ident(ident), m_systemError(systemError)
{
}

QString EScp::Message() const
{
    return LoadText(m_ident);
}
