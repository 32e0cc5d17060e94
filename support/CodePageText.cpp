/*
 * Finds the characters of a text that Windows-1252 cannot hold and words the refusal that names
 * them. An empty result from Unstorable means that the text can be stored as it is. Otherwise its
 * result, a plain run of characters, goes to RefusalText, where Quoted splits it again without
 * parting surrogate pairs.
 */
#include "support/CodePageText.h"

#include "platform/Cp1252.h"
#include "support/Texts.h"

#include <QStringList>

namespace CodePageText {

namespace {
constexpr int RefusedCharactersText = 64100;
} // namespace

QString Unstorable(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is a surrogate pair: both halves go together.
        QString ch(text[i]);
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ch += text[++i];
        else if (ch[0].unicode() < 0x80 || platform::Cp1252::canEncode(ch[0].unicode()))
            continue;
        if (!out.contains(ch))
            out += ch;
    }
    return out;
}

QString UpperCase(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const QChar up = c.toUpper();
        // The test is on the capital, not on c: "ÿ" becomes "Ÿ", which has a byte in the code
        // page, while the Greek capital of "µ" has none.
        if (up != c && (up.unicode() < 0x80 || platform::Cp1252::canEncode(up.unicode())))
            c = up;
    }
    return out;
}

QString Quoted(const QString &chars)
{
    QStringList parts;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        QString ch(chars[i]);
        if (chars[i].isHighSurrogate() && i + 1 < chars.size())
            ch += chars[++i];
        parts << QLatin1Char('"') + ch + QLatin1Char('"');
    }
    return parts.join(QLatin1Char(' '));
}

QString RefusalText(const QString &place, const QString &chars)
{
    return FormatMessageId(RefusedCharactersText).arg(place, Quoted(chars));
}

} // namespace CodePageText
