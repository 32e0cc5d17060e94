#include "korvel/app/ui/TFmKorvelMain.h"

#include "support/ui/FormTranslation.h"
#include "support/Texts.h"

TFmKorvelMain::TFmKorvelMain(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FmKorvelMain"));
    setWindowTitle(QStringLiteral("Korvel"));
    resize(1024, 720);
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
}
