#pragma once

#include "korvel/compiler/EParser.h"
#include "korvel/ladder/LadderTables.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class ProjectEnv;

// Reads a postfix file (.PFS, written by TLadPosfix) into memory and cuts it into
// tokens for the code generators. Failures raise EParser. The end of the buffer counts
// as the end of the text, so a truncated file is never read past its data.
//
// Every generator pass (element count, start-up code, look-ahead, scan) rewinds and
// reads the same text, so each token is cut once and kept: a later read from the same
// position takes the kept token. Mnemonics are found in a hash of the instruction
// table, and a token's text is only made when asked for.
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
    // The token's text (words in upper case); empty after a rewind or a new position.
    QString CurrentText() const { return textOf(m_current); }
    // The operator or delimiter character of the current token (0 for other tokens).
    char CurrentChar() const;
    int PreviousKind() const { return m_previousKind; }
    int PreviousValue() const { return m_previousValue; }
    QString PreviousText() const { return textOf(m_previous); }
    int LogicCount() const { return m_logicCount; }
    int Position() const { return m_position; }
    const QByteArray &Buffer() const { return m_buffer; }

private:
    // A token as cut from the text: where its scan started (before blanks) and ended,
    // where its text lies, its kind and value, and a number's value.
    struct Token {
        int start = 0;
        int end = 0;
        int textBegin = 0;
        int textLength = 0;
        int kind = KindNone;
        int value = 0;
        int number = 0;
    };
    static constexpr int HashSlots = 512;

    [[noreturn]] void fail(int textId) const;
    char at(int position) const;
    void buildElementHash();
    int findElement(const char *word, int length) const;
    // Cuts the token that starts at `position` (raises EParser as the reader would).
    Token scan(int position) const;
    // The text of a token; kind KindNone: none.
    QString textOf(const Token &token) const;

    ProjectEnv *m_env;
    const LadInstruction *m_elements;
    QByteArray m_buffer;
    std::vector<Token> m_tokens; // cut so far, from the start of the text in order
    std::array<uint64_t, HashSlots> m_hashKeys{};
    std::array<int16_t, HashSlots> m_hashCodes{};
    int m_next = 0;   // the kept token that starts at m_position, when it is kept
    Token m_current;  // kind KindNone: no text (after a rewind or a new position)
    Token m_previous;
    int m_position = 0;
    int m_previousKind = KindNone;
    int m_currentKind = KindNone;
    int m_previousValue = 0;
    int m_currentValue = 0;
    int m_currentNumber = 0;
    int m_logicCount = 0;
};
