/*
 * Checks, stores and reads back one password level in its fixed-size record. Commit asks IsDefined
 * which of two paths to take: an undefined level is cleared, while a defined one passes its checks
 * before the first byte is written. BoundText and ParseBound convert bounds to and from cell text,
 * and PasswordText returns what Commit stored.
 */
#include "korvel/terminal/PasswordRules.h"

#include "platform/Cp1252.h"
#include "support/Texts.h"

#include <algorithm>

namespace PasswordRules {

bool IsDefined(const QString &password)
{
    bool ok = false;
    const int v = password.trimmed().toInt(&ok);
    return ok && v >= 1 && v <= 32767;
}

QString BoundText(int bound, bool operatorRow)
{
    if (bound > 125 || (operatorRow && bound < 0) || (!operatorRow && bound == -1))
        return LoadText(NotDefinedText);
    return QString::number(bound);
}

int ParseBound(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

bool Commit(const QString &password, const std::array<int32_t, 6> &bounds, bool operatorRow, MmiPasswordRecord &record)
{
    if (!IsDefined(password)) {
        record.password.fill('\0');
        const int words = operatorRow ? 6 : MmiPasswordRecord::RangeWords;
        std::fill_n(record.ranges.begin(), words, -1);
        return true;
    }
    // The text is encoded untrimmed, so blanks around the number count towards the nine bytes and
    // are stored with it.
    const QByteArray bytes = platform::Cp1252::encode(password);
    if (bytes.size() > 9)
        return false;
    for (int pair = 0; pair < 3; ++pair)
        if (bounds[size_t(2 * pair + 1)] < bounds[size_t(2 * pair)])
            return false;
    record.password.fill('\0');
    std::copy(bytes.begin(), bytes.end(), record.password.begin());
    std::copy(bounds.begin(), bounds.end(), record.ranges.begin());
    return true;
}

QString PasswordText(const MmiPasswordRecord &record)
{
    const auto end = std::find(record.password.begin(), record.password.end(), '\0');
    return platform::Cp1252::decode(QByteArray(record.password.data(), qsizetype(end - record.password.begin())));
}

} // namespace PasswordRules
