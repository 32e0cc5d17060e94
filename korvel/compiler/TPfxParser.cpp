#include "korvel/compiler/TPfxParser.h"

#include "korvel/project/ProjectEnv.h"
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

TPfxParser::TPfxParser(const LadInstruction *elements, const QString &path)
    : m_env(GetProjectEnv()), m_elements(elements ? elements : LadderTables::Instructions)
{
    TFileMannager file(m_env->FileHeaderTexts);
    int status = file.OpenFile(path, FileType);
    if (status == 0 && TFileMannager::GetDataSize(path) > 0)
        status = file.ReadAll(m_buffer);
    file.Close();
    if (status != 0)
        fail(status);
    buildElementHash();
    Rewind();
}

TPfxParser::TPfxParser(const LadInstruction *elements, const QByteArray &data)
    : m_env(GetProjectEnv()), m_elements(elements ? elements : LadderTables::Instructions), m_buffer(data)
{
    buildElementHash();
    Rewind();
}

void TPfxParser::fail(int textId) const
{
    throw EParser(textId, m_logicCount);
}

char TPfxParser::at(int position) const
{
    return position >= 0 && position < m_buffer.size() ? m_buffer.at(position) : char(0);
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
    // Postfix text holds about one token to every two characters (NOC(R0001) is five);
    // room for a few more keeps the list from being copied while it grows.
    m_tokens.reserve(size_t(m_buffer.size()) * 3 / 5 + 16);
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
    // The kept token that starts here, or the end of those kept so far.
    const auto it = std::lower_bound(m_tokens.begin(), m_tokens.end(), m_position,
                                     [](const Token &t, int p) { return t.start < p; });
    if (it != m_tokens.end() && it->start == m_position)
        m_next = int(it - m_tokens.begin());
    else if (m_position == (m_tokens.empty() ? 0 : m_tokens.back().end) && it == m_tokens.end())
        m_next = int(m_tokens.size());
    else
        m_next = -1;
}

TPfxParser::Token TPfxParser::scan(int position) const
{
    Token t;
    t.start = position;
    while (at(position) == ' ' || at(position) == '\t')
        ++position;
    t.textBegin = position;
    const char c = at(position);
    if (c == 0) {
        // The end byte, or the end of the data: stays here on further reads.
        t.kind = KindEndOfText;
    } else if (c == '(' || c == ')' || c == ',') {
        t.kind = KindDelimiter;
        t.textLength = 1;
        ++position;
    } else if (c == '-' || c == '*' || c == '+' || c == '^' || c == '=' || c == ':') {
        t.kind = KindOperator;
        t.textLength = 1;
        ++position;
    } else if (c == ';') {
        while (at(position) == ';')
            ++position;
        t.kind = KindEndOfLogic;
    } else if (isDigit(c)) {
        const int begin = position;
        qint64 number = 0;
        while (isDigit(at(position))) {
            if (number <= std::numeric_limits<int>::max())
                number = number * 10 + (at(position) - '0');
            ++position;
        }
        t.textLength = position - begin;
        t.kind = t.textLength > MaxTokenLength ? KindNone : KindNumber;
        t.value = t.kind == KindNone ? ErrSymbolNotFound : 0;
        t.number = int(std::min<qint64>(number, std::numeric_limits<int>::max()));
    } else if (isLetter(c)) {
        const int begin = position;
        while (position < m_buffer.size() && !endsWord(at(position)))
            ++position;
        t.textLength = position - begin;
        if (t.textLength > MaxTokenLength) {
            t.value = ErrSymbolNotFound;
        } else if (const int code = findElement(m_buffer.constData() + begin, t.textLength); code >= 0) {
            t.kind = KindElement;
            t.value = code;
        } else if (const int type = TBaseLadElement::OperandTypeOfLetter(QLatin1Char(c)); type != 0) {
            t.kind = KindOperandType;
            t.value = type;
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
    if (token.kind == KindNone || token.textLength == 0)
        return {};
    const QString text = QString::fromLatin1(m_buffer.constData() + token.textBegin, token.textLength);
    return token.kind == KindElement || token.kind == KindOperandType ? text.toUpper() : text;
}

char TPfxParser::CurrentChar() const
{
    return m_current.kind == KindOperator || m_current.kind == KindDelimiter ? at(m_current.textBegin) : char(0);
}

int TPfxParser::NextToken(int &value)
{
    m_previousKind = m_currentKind;
    m_previousValue = m_currentValue;
    m_previous = m_current;
    m_currentKind = KindNone;
    m_currentValue = 0;
    m_current = Token();

    const int kept = int(m_tokens.size());
    Token t;
    if (m_next >= 0 && m_next < kept) {
        t = m_tokens[size_t(m_next)];
    } else {
        t = scan(m_position);
        if (t.kind == KindNone) {
            // Raised where it was found, each time it is reached.
            m_position = t.end;
            fail(t.value);
        }
        if (m_next == kept) {
            m_tokens.push_back(t);
        } else {
            m_next = -1;
        }
    }
    // The end of the text is read again by every further call.
    if (m_next >= 0 && t.kind != KindEndOfText)
        ++m_next;
    m_position = t.end;
    if (t.kind == KindEndOfLogic)
        ++m_logicCount;
    m_current = t;
    m_currentKind = t.kind;
    m_currentValue = t.kind == KindNumber ? 0 : t.value;
    m_currentNumber = t.number;
    value = m_currentValue;
    return m_currentKind;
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
    const int number = m_currentNumber;
    value = negative ? -int(number) : int(number);
    return value;
}

void TPfxParser::NextOperand(int &type, int &number)
{
    NextOperandType(type);
    NextNumber(number);
}
