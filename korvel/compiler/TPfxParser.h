#pragma once

#include "korvel/compiler/EParser.h"
#include "korvel/ladder/LadderTables.h"

#include <QByteArray>
#include <QString>

class ProjectEnv;

// Reads a postfix file (.PFS, written by TLadPosfix) into memory and cuts it into
// tokens for the code generators. Failures raise EParser. The end of the buffer counts
// as the end of the text, so a truncated file is never read past its data.
class TPfxParser
{
public:
    enum Kind {
        KindDelimiter = 1,   // "(", ")" or ","
        KindOperandType = 2, // a word starting with an operand-type letter; value = type mask
        KindOperator = 3,    // "-", "*", "+", "^", "=" or ":"
        KindNumber = 4,      // a run of decimal digits
        KindElement = 5,     // an element mnemonic; value = element code
        KindEndOfLogic = 7,  // one or more ";"
        KindEndOfText = 8,   // the end byte 0 (or the end of the data)
        KindNone = 9,
    };

    static constexpr int FileType = 101;
    static constexpr int MaxTokenLength = 31; // tokens are held in 32-character texts

    // Reads the data part of the postfix file at `path`; `elements` is the instruction
    // table (ended by the row of code 128). Raises EParser with the file status.
    TPfxParser(const LadInstruction *elements, const QString &path);
    // Parses data already in memory (the data part of a postfix file).
    TPfxParser(const LadInstruction *elements, const QByteArray &data);

    void Rewind();
    void SetPosition(int position);
    // Reads the next token; its element code or type mask also goes to `value`.
    int NextToken(int &value);
    // Reads tokens up to an operand type (31104 at the end of the logic or text).
    int NextOperandType(int &mask);
    // Reads tokens up to a number, negative when an operator came before it in this
    // call (31104 at the end of the logic or text).
    int NextNumber(int &value);
    void NextOperand(int &type, int &number);

    int CurrentKind() const { return m_currentKind; }
    int CurrentValue() const { return m_currentValue; }
    const QString &CurrentText() const { return m_currentText; }
    int PreviousKind() const { return m_previousKind; }
    int PreviousValue() const { return m_previousValue; }
    const QString &PreviousText() const { return m_previousText; }
    int LogicCount() const { return m_logicCount; }
    int Position() const { return m_position; }
    const QByteArray &Buffer() const { return m_buffer; }

private:
    [[noreturn]] void fail(int textId) const;
    char at(int position) const;
    int findElement(const QString &word) const;

    ProjectEnv *m_env;
    const LadInstruction *m_elements;
    QByteArray m_buffer;
    int m_position = 0;
    int m_previousKind = KindNone;
    int m_currentKind = KindNone;
    int m_previousValue = 0;
    int m_currentValue = 0;
    int m_logicCount = 0;
    QString m_previousText;
    QString m_currentText;
};
