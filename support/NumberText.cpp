/*
 * Reads floats typed with either decimal separator and tests raw float bits for finiteness.
 */
#include "support/NumberText.h"

#include <QLocale>

EConvertError::EConvertError(const QString &text)
    : std::runtime_error(QStringLiteral("'%1' is not a valid floating point value").arg(text).toStdString()),
      m_text(text)
{
}

bool IsFiniteFloat(uint32_t bits)
{
    // An exponent of all ones marks infinity (0x7F800000) or NaN.
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Changes `text` in place. Empty text gives 0, but blanks alone throw.
float ParseFloatText(QString &text)
{
    if (text.isEmpty())
        return 0.0f;
    text = text.trimmed();
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    const QString decimal = locale.decimalPoint();
    const QChar other = decimal == QLatin1String(",") ? QLatin1Char('.') : QLatin1Char(',');
    // Only the first one is replaced: where "." is the decimal point, "1,5" gives 1.5, while
    // "1,234.5" becomes "1.234.5" and throws.
    const qsizetype at = text.indexOf(other);
    if (at >= 0)
        text.replace(at, 1, decimal);
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    if (!ok)
        throw EConvertError(text);
    return float(v);
}
