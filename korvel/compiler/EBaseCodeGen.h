#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of a start-up or scan code generator: the text id and the ladder line being
// compiled (-1 when none). The message is the text of the id in the current language.
class EBaseCodeGen : public std::exception
{
public:
    EBaseCodeGen(int textId, int line);

    int TextId() const { return m_textId; }
    int Line() const { return m_line; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_textId;
    int m_line;
    QString m_message;
    QByteArray m_what;
};
