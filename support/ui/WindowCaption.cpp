/*
 * Shortens a project path to fit a window's caption at its current width.
 */
#include "support/ui/WindowCaption.h"

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

QString ProjectPathCaption(QString format, QString projectPath, const QWidget &window)
{
    if (projectPath.endsWith(QLatin1Char('.')))
        projectPath.chop(1);
    // A window 600 pixels wide leaves the path 350; below 290 it gets 40.
    const QString shown =
        window.fontMetrics().elidedText(projectPath, Qt::ElideMiddle, std::max(window.width() - 250, 40));
    return format.replace(QStringLiteral("%s"), shown);
}
