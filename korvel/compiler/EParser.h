#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of the postfix parser: the text id and the number of logics read when it
// happened. The message is the text of the id in the current language.
class EParser : public std::exception
{
public:
    EParser(int textId, int logicCount);

    int TextId() const { return m_textId; }
    int LogicCount() const { return m_logicCount; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_logicCount;
    int m_textId;
    QString m_message;
    QByteArray m_what;
};
