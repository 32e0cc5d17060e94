#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

// Number helpers for values read from controllers and typed by the user.

// The conversion failure of ParseFloatText; callers catch it and report their own
// invalid-value status.
class EConvertError : public std::runtime_error
{
public:
    explicit EConvertError(const QString &text);
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// False exactly when the exponent field (bits 23..30) is all ones (NaN, infinity).
bool IsFiniteFloat(uint32_t bits);

// An empty text gives 0. Otherwise the text is trimmed (in the caller's string too),
// the first "." or "," that is not the locale's decimal separator is replaced by it
// (in the caller's string too), and the text is converted with the locale's rules (no
// group separators). Throws EConvertError when it does not convert.
float ParseFloatText(QString &text);
