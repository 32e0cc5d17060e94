#include "support/UserLanguage.h"

#include <QLocale>

int UserDefaultLanguageId()
{
    switch (QLocale::system().language()) {
    case QLocale::Portuguese: return 0x0416;
    case QLocale::Spanish: return 0x0C0A;
    case QLocale::German: return 0x0407;
    case QLocale::French: return 0x040C;
    case QLocale::Italian: return 0x0410;
    default: return 0x0409;
    }
}
