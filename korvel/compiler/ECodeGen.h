#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of the code-image driver: the text id and two positions (-1 when none). The
// message is the text of the id in the current language.
class ECodeGen : public std::exception
{
public:
    ECodeGen(int textId, int first, int second);

    int TextId() const { return m_textId; }
    int First() const { return m_first; }
    int Second() const { return m_second; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_textId;
    int m_first;
    int m_second;
    QString m_message;
    QByteArray m_what;
};
