#include "korvel/compiler/TPfxParser.h"

#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "support/TFileMannager.h"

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
    Rewind();
}

TPfxParser::TPfxParser(const LadInstruction *elements, const QByteArray &data)
    : m_env(GetProjectEnv()), m_elements(elements ? elements : LadderTables::Instructions), m_buffer(data)
{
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

void TPfxParser::Rewind()
{
    m_position = 0;
    m_previousText.clear();
    m_currentText.clear();
    m_logicCount = 0;
}

void TPfxParser::SetPosition(int position)
{
    m_position = qBound(0, position, int(m_buffer.size()));
    m_previousText.clear();
    m_currentText.clear();
}

int TPfxParser::findElement(const QString &word) const
{
    for (const LadInstruction *row = m_elements; row->code != LadderCode::EndRow && row->mnemonic[0]; ++row) {
        const QString mnemonic = QString::fromLatin1(row->mnemonic, qstrnlen(row->mnemonic, sizeof row->mnemonic));
        if (mnemonic.compare(word, Qt::CaseInsensitive) == 0)
            return row->code;
    }
    return -1;
}

int TPfxParser::NextToken(int &value)
{
    m_previousKind = m_currentKind;
    m_previousValue = m_currentValue;
    m_previousText = m_currentText;
    m_currentKind = KindNone;
    m_currentValue = 0;
    m_currentText.clear();

    while (at(m_position) == ' ' || at(m_position) == '\t')
        ++m_position;

    const char c = at(m_position);
    if (c == 0) {
        // The end byte, or the end of the data: stays here on further reads.
        m_currentKind = KindEndOfText;
    } else if (c == '(' || c == ')' || c == ',') {
        m_currentKind = KindDelimiter;
        m_currentText = QChar::fromLatin1(c);
        ++m_position;
    } else if (c == '-' || c == '*' || c == '+' || c == '^' || c == '=' || c == ':') {
        m_currentKind = KindOperator;
        m_currentText = QChar::fromLatin1(c);
        ++m_position;
    } else if (c == ';') {
        while (at(m_position) == ';')
            ++m_position;
        m_currentKind = KindEndOfLogic;
        ++m_logicCount;
    } else if (isDigit(c)) {
        const int begin = m_position;
        while (isDigit(at(m_position)))
            ++m_position;
        if (m_position - begin > MaxTokenLength)
            fail(ErrSymbolNotFound);
        m_currentKind = KindNumber;
        m_currentText = QString::fromLatin1(m_buffer.constData() + begin, m_position - begin);
    } else if (isLetter(c)) {
        const int begin = m_position;
        while (m_position < m_buffer.size() && !endsWord(at(m_position)))
            ++m_position;
        if (m_position - begin > MaxTokenLength)
            fail(ErrSymbolNotFound);
        const QString word = QString::fromLatin1(m_buffer.constData() + begin, m_position - begin).toUpper();
        m_currentText = word;
        const int code = findElement(word);
        if (code >= 0) {
            m_currentKind = KindElement;
            m_currentValue = code;
        } else if (const int type = TBaseLadElement::OperandTypeOfLetter(word.at(0)); type != 0) {
            m_currentKind = KindOperandType;
            m_currentValue = type;
        } else {
            fail(ErrSymbolNotFound);
        }
    } else {
        fail(ErrSymbolNotFound);
    }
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
    qint64 number = 0;
    for (QChar digit : m_currentText) {
        number = number * 10 + (digit.unicode() - '0');
        if (number > std::numeric_limits<int>::max()) {
            number = std::numeric_limits<int>::max();
            break;
        }
    }
    value = negative ? -int(number) : int(number);
    return value;
}

void TPfxParser::NextOperand(int &type, int &number)
{
    NextOperandType(type);
    NextNumber(number);
}
