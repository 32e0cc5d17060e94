#pragma once

#include "korvel/compiler/EParser.h"
#include "korvel/ladder/LadderTables.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

struct FileHeaderTexts;

// Reads a postfix file (.PFS, written by TLadPosfix) into memory and cuts it into
// tokens for the code generators. Failures raise EParser. The end of the buffer counts
// as the end of the text, so a truncated file is never read past its data.
//
// Every generator pass (element count, start-up code, look-ahead, scan) rewinds and
// reads the same text, so the whole text is cut once, when the parser is made, into a
// list of small tokens (kind, element code or type mask or number, end, text length)
// that every pass reads; mnemonics are found in a hash of the instruction table and a
// token's text is only made when asked for. A position that is no token's start (only
// a caller's own SetPosition makes one) and what follows a token in error are cut as
// they are read.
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

    // Reads the data part of the postfix file at `path`, whose header carries `texts`;
    // `elements` is the instruction table (ended by the row of code 128). Raises EParser
    // with the file status.
    TPfxParser(const LadInstruction *elements, const QString &path, const FileHeaderTexts &texts);
    // Parses data already in memory (the data part of a postfix file).
    TPfxParser(const LadInstruction *elements, const QByteArray &data);

    void Rewind();
    void SetPosition(int position);
    // Reads the next token; its element code or type mask also goes to `value`.
    int NextToken(int &value)
    {
        // A kept token (nearly every read) is taken here; the rest is cut from the text.
        if (m_next != NotKept) {
            const Token &t = m_tokens[size_t(m_next)];
            if (t.kind != KindNone) {
                m_previous = m_current;
                m_current = t;
                m_position = t.end;
                // The end of the text is read again by every further call.
                if (t.kind != KindEndOfText)
                    ++m_next;
                if (t.kind == KindEndOfLogic)
                    ++m_logicCount;
                value = valueOf(t);
                return t.kind;
            }
        }
        return nextTokenCut(value);
    }
    // Reads tokens up to an operand type (31104 at the end of the logic or text).
    int NextOperandType(int &mask);
    // Reads tokens up to a number, negative when an operator came before it in this
    // call (31104 at the end of the logic or text).
    int NextNumber(int &value);
    void NextOperand(int &type, int &number);
    // The operators `op` from the current position to the end of the logic or text,
    // without reading them (the position stays).
    int CountOperatorsToEndOfLogic(char op);

    int CurrentKind() const { return m_current.kind; }
    int CurrentValue() const { return valueOf(m_current); }
    // The token's text (words in upper case); empty after a rewind or a new position.
    QString CurrentText() const { return textOf(m_current); }
    // The operator or delimiter character of the current token (0 for other tokens).
    char CurrentChar() const { return m_current.character; }
    int PreviousKind() const { return m_previous.kind; }
    int PreviousValue() const { return valueOf(m_previous); }
    QString PreviousText() const { return textOf(m_previous); }
    int LogicCount() const { return m_logicCount; }
    int Position() const { return m_position; }
    const QByteArray &Buffer() const { return m_buffer; }

private:
    // A token as cut from the text: where its scan ended (the next token starts there;
    // its text is the `length` characters before), its kind, its value (element code,
    // type mask, the number of a number, the text id of a token in error) and the
    // character of an operator or delimiter.
    struct Token {
        int32_t end = 0;
        int32_t value = 0;
        uint16_t length = 0;
        uint8_t kind = KindNone;
        char character = 0;
    };
    static constexpr int HashSlots = 512;
    // The kept token that starts at m_position is m_tokens[m_next]; none: m_next is
    // NotKept and tokens are cut from the text as they are read.
    static constexpr int NotKept = -1;

    [[noreturn]] void fail(int textId) const;
    void buildElementHash();
    void cutText();
    int findElement(const char *word, int length) const;
    // Cuts the token that starts at `position` (raises EParser as the reader would).
    Token scan(int position) const;
    // NextToken for a position without a kept token, or a kept token in error.
    int nextTokenCut(int &value);
    static int valueOf(const Token &token) { return token.kind == KindNumber ? 0 : token.value; }
    // The text of a token; kind KindNone: none.
    QString textOf(const Token &token) const;

    const LadInstruction *m_elements;
    QByteArray m_buffer;
    std::vector<Token> m_tokens; // the whole text up to its end or a token in error
    std::array<uint64_t, HashSlots> m_hashKeys{};
    std::array<int16_t, HashSlots> m_hashCodes{};
    int m_next = 0;
    Token m_current; // kind KindNone: no token (after a rewind or a new position)
    Token m_previous;
    int m_position = 0;
    int m_logicCount = 0;
};
