#include "korvel/app/ui/SupervisionProfileFile.h"

#include "korvel/app/TGlobEnv.h"

QString &SupervisionProfileFile()
{
    return GetGlobEnv()->ProfileFile;
}
