#pragma once

#include <QString>

// Texts bound for the single-byte files and records of a project, which hold Windows-1252
// characters only: what such a text cannot hold, and the refusal that names it.
namespace CodePageText {

// The distinct characters of `text` outside the code page, in the order they first occur.
QString Unstorable(const QString &text);

// `text` in capitals where the code page has the capital: a character whose capital it
// lacks ("µ", "ß") stays as typed.
QString UpperCase(const QString &text);

// The characters as a message lists them: each quoted, separated by blanks.
QString Quoted(const QString &chars);

// The refusal, with its kind: `place` says where the text was typed ("R0003",
// "Tela T: 000") and `chars` are the characters that were not taken.
QString RefusalText(const QString &place, const QString &chars);

} // namespace CodePageText
