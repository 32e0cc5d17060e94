#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of the compiler's failures: a text id whose text in the current language is the
// message; what() gives the same text in UTF-8.
class ETextFailure : public std::exception
{
public:
    explicit ETextFailure(int textId);

    int TextId() const { return m_textId; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_textId;
    QString m_message;
    QByteArray m_what;
};
