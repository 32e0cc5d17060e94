#pragma once

#include <QString>

#include <stdexcept>

// The exception of the communication stack: a text id of the string table and, when
// the failure came from the operating system, its Windows error number.
class EScp : public std::runtime_error
{
public:
    explicit EScp(int ident, int systemError = 0);

    int Ident() const { return m_ident; }
    int SystemError() const { return m_systemError; }
    // The message text of the id in the current language.
    QString Message() const;

private:
    int m_ident;
    int m_systemError;
};
