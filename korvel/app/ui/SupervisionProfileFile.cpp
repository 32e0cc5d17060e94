/*
 * Hands out the environment's own string, so assigning to it changes the environment.
 */
#include "korvel/app/ui/SupervisionProfileFile.h"

#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/ShellContext.h"

QString &SupervisionProfileFile(ShellContext &shell)
{
    return shell.Env().ProfileFile;
}
