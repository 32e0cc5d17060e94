/*
 * Clears an action's unavailable mark and both its tips; without such an action nothing happens.
 */
#include "korvel/app/ui/ShellContext.h"

#include <QAction>

void ShellContext::MakeAvailable(const char *name)
{
    if (QAction *a = action(QString::fromLatin1(name))) {
        a->setProperty("available", true);
        a->setToolTip(QString());
        a->setStatusTip(QString());
    }
}
