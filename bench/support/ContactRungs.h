#pragma once

// The ladder the load benchmarks compile: `rungs` rungs of eight contacts, each driving a
// relay of its own, and the end (rows as LadderPicture draws them).

#include <QString>
#include <QStringList>

namespace benchproject {

inline QStringList contactRungs(int rungs)
{
    QStringList rows;
    for (int i = 0; i < rungs; ++i) {
        QString row;
        for (int c = 0; c < 8; ++c)
            row += QStringLiteral("%1=R%2 ").arg(c % 2 ? QStringLiteral("NCC") : QStringLiteral("NOC")).arg((i * 7 + c * 13) % 997 + 1);
        rows << row + QStringLiteral("- RLY=R%1").arg(i + 1);
    }
    rows << QStringLiteral("- - - - - - - - - ENP");
    return rows;
}

} // namespace benchproject
