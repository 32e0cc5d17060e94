#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Failure of the logic node graph or of the postfix equations built over it: the text
// id, the cell (-1, -1 when none) and the logic it was met in (its number and first
// line). The message is the text of the id in the current language.
class ELadderNode : public std::exception
{
public:
    ELadderNode(int textId, int line, int column, int logic, int logicLine);

    int TextId() const { return m_textId; }
    int Line() const { return m_line; }
    int Column() const { return m_column; }
    int Logic() const { return m_logic; }
    int LogicLine() const { return m_logicLine; }
    QString Message() const { return m_message; }

    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_line;
    int m_column;
    int m_textId;
    int m_logic;
    int m_logicLine;
    QString m_message;
    QByteArray m_what;
};
