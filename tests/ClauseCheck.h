#pragma once

// Whether a composed message sets a full sentence after a colon as it stands
// ("...failed: The controller..."), where it belongs as a clause: each colon's remainder
// is compared with what AsClause makes of it (a kind prefix or a capital first word that
// is no name). Returns the offending remainders' first words; empty when none.

#include "support/Texts.h"

#include <QRegularExpression>
#include <QStringList>

inline QStringList CapitalsAfterColons(const QString &text)
{
    QStringList found;
    static const QRegularExpression colon(QStringLiteral(":\\s+"));
    for (auto it = colon.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString rest = text.mid(m.capturedEnd()).section(QLatin1Char('\n'), 0, 0);
        if (AsClause(rest) != rest)
            found << rest.section(QLatin1Char(' '), 0, 1);
    }
    return found;
}
