#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of the assembler or the emitter: the text id, the ladder line being
// translated and the number of instructions assembled so far. The message is the text
// of the id in the current language.
class EAsm180 : public std::exception
{
public:
    EAsm180(int textId, int sourceLine, int instructionCount);

    int TextId() const { return m_textId; }
    int SourceLine() const { return m_sourceLine; }
    int InstructionCount() const { return m_instructionCount; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_textId;
    int m_sourceLine;
    int m_instructionCount;
    QString m_message;
    QByteArray m_what;
};
