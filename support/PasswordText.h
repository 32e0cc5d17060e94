#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Password helpers: the reversible 24-hex-digit encoding of a group-file password and
// the character substitution of stored passwords and scrambled texts (the same one as
// script-file lines, see ScrambleFormat.h). Texts are Windows-1252 bytes.

// 24 upper-case hexadecimal digits for a password of at most 10 characters; an empty
// text for a longer one.
QString EncodeHexPassword(const QByteArray &password);
// The password of a 24-digit encoding; nothing when the text is not exactly what
// EncodeHexPassword produces for it (so lower-case digits never decode).
std::optional<QByteArray> DecodeHexPassword(const QString &hex);

// The substituted text, same length (the text up to its first NUL). Return 0.
int ScramblePassword(const QByteArray &text, QByteArray &out);
int UnscramblePassword(const QByteArray &text, QByteArray &out);
// The restoring substitution for the scrambled string-table texts.
int UnscrambleText(const QByteArray &text, QByteArray &out);
