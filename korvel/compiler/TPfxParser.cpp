#include "korvel/compiler/TPfxParser.h"

#include "korvel/ladder/TBaseLadElement.h"
#include "support/TFileMannager.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int ErrSymbolNotFound = 31103;
constexpr int ErrUnexpectedEnd = 31104;

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters that end a word.
bool endsWord(char c)
{
    switch (c) {
    case '-': case ',': case '=': case '(': case ')': case 0: case '\t': case '\r': case 26:
        return true;
    default:
        return isDigit(c);
    }
}

} // namespace

TPfxParser::TPfxParser(const LadInstruction *elements, const QString &path, const FileHeaderTexts &texts)
    : m_elements(elements ? elements : LadderTables::Instructions)
{
    TFileMannager file(texts);
    int status = file.OpenFile(path, FileType);
    if (status == 0 && TFileMannager::GetDataSize(path) > 0)
        status = file.ReadAll(m_buffer);
    file.Close();
    if (status != 0)
        fail(status);
    buildElementHash();
    cutText();
    Rewind();
}

TPfxParser::TPfxParser(const LadInstruction *elements, const QByteArray &data)
    : m_elements(elements ? elements : LadderTables::Instructions), m_buffer(data)
{
    buildElementHash();
    cutText();
    Rewind();
}

void TPfxParser::fail(int textId) const
{
    throw EParser(textId, m_logicCount);
}

namespace {

// Up to eight characters of a word in upper case as one key; 0 when the word cannot
// be a mnemonic (longer, or a character outside ASCII).
uint64_t wordKey(const char *word, int length)
{
    if (length <= 0 || length > 8)
        return 0;
    uint64_t key = 0;
    for (int i = 0; i < length; ++i) {
        uint8_t c = uint8_t(word[i]);
        if (c >= 0x80)
            return 0;
        if (c >= 'a' && c <= 'z')
            c = uint8_t(c - 'a' + 'A');
        key = key << 8 | c;
    }
    return key;
}

int hashSlot(uint64_t key, int slots)
{
    return int((key * 0x9E3779B97F4A7C15ull) >> 55) & (slots - 1);
}

} // namespace

void TPfxParser::buildElementHash()
{
    // The first row of a mnemonic wins, as in a search of the table in its order.
    for (const LadInstruction *row = m_elements; row->code != LadderCode::EndRow && row->mnemonic[0]; ++row) {
        const uint64_t key = wordKey(row->mnemonic, int(qstrnlen(row->mnemonic, sizeof row->mnemonic)));
        if (key == 0)
            continue;
        int slot = hashSlot(key, HashSlots);
        while (m_hashKeys[size_t(slot)] != 0 && m_hashKeys[size_t(slot)] != key)
            slot = (slot + 1) & (HashSlots - 1);
        if (m_hashKeys[size_t(slot)] == 0) {
            m_hashKeys[size_t(slot)] = key;
            m_hashCodes[size_t(slot)] = int16_t(row->code);
        }
    }
}

int TPfxParser::findElement(const char *word, int length) const
{
    const uint64_t key = wordKey(word, length);
    if (key == 0)
        return -1;
    for (int slot = hashSlot(key, HashSlots);; slot = (slot + 1) & (HashSlots - 1)) {
        if (m_hashKeys[size_t(slot)] == key)
            return m_hashCodes[size_t(slot)];
        if (m_hashKeys[size_t(slot)] == 0)
            return -1;
    }
}

void TPfxParser::cutText()
{
    // An array of its own (not raw data, not shared) always has the end byte 0 behind
    // its data.
    m_buffer.detach();
    // Postfix text holds about one token to every two characters (NOC(R0001) is five);
    // room for a few more keeps the list from being copied while it grows.
    m_tokens.reserve(size_t(m_buffer.size()) * 3 / 5 + 16);
    int position = 0;
    for (;;) {
        const Token t = scan(position);
        m_tokens.push_back(t);
        // The end of the text stays the last token; a token in error ends the kept
        // list (it is raised when reached; what follows it is cut when read).
        if (t.kind == KindEndOfText || t.kind == KindNone)
            break;
        position = t.end;
    }
}

void TPfxParser::Rewind()
{
    m_position = 0;
    m_next = 0;
    m_previous = Token();
    m_current = Token();
    m_logicCount = 0;
}

void TPfxParser::SetPosition(int position)
{
    m_position = qBound(0, position, int(m_buffer.size()));
    m_previous = Token();
    m_current = Token();
    // The kept token that starts here: the one behind the first that ends here (the
    // ends rise; only the end of the text may end where the token before it ended).
    if (m_position == 0) {
        m_next = 0;
        return;
    }
    const auto it = std::lower_bound(m_tokens.begin(), m_tokens.end(), m_position,
                                     [](const Token &t, int p) { return t.end < p; });
    const bool kept = it != m_tokens.end() && it->end == m_position && it + 1 != m_tokens.end()
                      && it->kind != KindNone;
    m_next = kept ? int(it - m_tokens.begin()) + 1 : NotKept;
}

TPfxParser::Token TPfxParser::scan(int position) const
{
    // The text is read through its end byte 0 (cutText makes sure one follows the data,
    // and a 0 inside the data ends the text as well), so no read needs a bound.
    const char *const text = m_buffer.constData();
    position = std::clamp(position, 0, int(m_buffer.size()));
    Token t;
    while (text[position] == ' ' || text[position] == '\t')
        ++position;
    const char c = text[position];
    if (c == 0) {
        // The end byte, or the end of the data: stays here on further reads.
        t.kind = KindEndOfText;
    } else if (c == '(' || c == ')' || c == ',') {
        t.kind = KindDelimiter;
        t.character = c;
        t.length = 1;
        ++position;
    } else if (c == '-' || c == '*' || c == '+' || c == '^' || c == '=' || c == ':') {
        t.kind = KindOperator;
        t.character = c;
        t.length = 1;
        ++position;
    } else if (c == ';') {
        while (text[position] == ';')
            ++position;
        t.kind = KindEndOfLogic;
    } else if (isDigit(c)) {
        const int begin = position;
        qint64 number = 0;
        while (isDigit(text[position])) {
            if (number <= std::numeric_limits<int>::max())
                number = number * 10 + (text[position] - '0');
            ++position;
        }
        const int length = position - begin;
        if (length > MaxTokenLength) {
            t.value = ErrSymbolNotFound;
        } else {
            t.kind = KindNumber;
            t.length = uint16_t(length);
            t.value = int(std::min<qint64>(number, std::numeric_limits<int>::max()));
        }
    } else if (isLetter(c)) {
        const int begin = position;
        while (!endsWord(text[position]))
            ++position;
        const int length = position - begin;
        if (length > MaxTokenLength) {
            t.value = ErrSymbolNotFound;
        } else if (const int code = findElement(text + begin, length); code >= 0) {
            t.kind = KindElement;
            t.value = code;
            t.length = uint16_t(length);
        } else if (const int type = TBaseLadElement::OperandTypeOfLetter(QLatin1Char(c)); type != 0) {
            t.kind = KindOperandType;
            t.value = type;
            t.length = uint16_t(length);
        } else {
            t.value = ErrSymbolNotFound;
        }
    } else {
        t.value = ErrSymbolNotFound;
    }
    t.end = position;
    return t;
}

QString TPfxParser::textOf(const Token &token) const
{
    if (token.kind == KindNone || token.length == 0)
        return {};
    const QString text = QString::fromLatin1(m_buffer.constData() + token.end - token.length, token.length);
    return token.kind == KindElement || token.kind == KindOperandType ? text.toUpper() : text;
}

int TPfxParser::nextTokenCut(int &value)
{
    m_previous = m_current;
    m_current = Token();
    const Token t = m_next != NotKept ? m_tokens[size_t(m_next)] : scan(m_position);
    if (t.kind == KindNone) {
        // Raised where it was found, each time it is reached.
        m_position = t.end;
        m_next = NotKept;
        fail(t.value);
    }
    m_position = t.end;
    if (t.kind == KindEndOfLogic)
        ++m_logicCount;
    m_current = t;
    value = valueOf(t);
    return t.kind;
}

int TPfxParser::CountOperatorsToEndOfLogic(char op)
{
    int count = 0;
    if (m_next != NotKept) {
        for (size_t i = size_t(m_next);; ++i) {
            const Token &t = m_tokens[i];
            if (t.kind == KindEndOfLogic || t.kind == KindEndOfText)
                return count;
            if (t.kind == KindNone)
                break; // raised as the reader raises it
            if (t.kind == KindOperator && t.character == op)
                ++count;
        }
    }
    // Read as the generator reads it, then put back.
    const int position = m_position;
    const int next = m_next;
    const int logics = m_logicCount;
    const Token current = m_current;
    const Token previous = m_previous;
    count = 0;
    int value = 0;
    for (;;) {
        const int kind = NextToken(value);
        if (kind == KindEndOfLogic || kind == KindEndOfText)
            break;
        if (kind == KindOperator && CurrentChar() == op)
            ++count;
    }
    m_position = position;
    m_next = next;
    m_logicCount = logics;
    m_current = current;
    m_previous = previous;
    return count;
}

int TPfxParser::NextOperandType(int &mask)
{
    int value = 0;
    for (;;) {
        const int kind = NextToken(value);
        if (kind == KindEndOfLogic || kind == KindEndOfText)
            fail(ErrUnexpectedEnd);
        if (kind == KindOperandType) {
            mask = value;
            return mask;
        }
    }
}

int TPfxParser::NextNumber(int &value)
{
    bool negative = false;
    int ignored = 0;
    for (;;) {
        const int kind = NextToken(ignored);
        if (kind == KindEndOfLogic || kind == KindEndOfText)
            fail(ErrUnexpectedEnd);
        if (kind == KindOperator)
            negative = true;
        if (kind == KindNumber)
            break;
    }
    const int number = m_current.value;
    value = negative ? -int(number) : int(number);
    return value;
}

void TPfxParser::NextOperand(int &type, int &number)
{
    NextOperandType(type);
    NextNumber(number);
}
