#include "korvel/app/ui/TFmKorvelMain.h"
#include "support/Texts.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    QtMessagePresenter::install();

    // Portuguese and Spanish systems read the Portuguese texts, others the English ones.
    const QLocale::Language lang = QLocale::system().language();
    SetTextLanguage(lang == QLocale::Portuguese || lang == QLocale::Spanish ? 0 : 1);
    SetTextLanguageFallback(true);

    TFmKorvelMain window;
    window.show();
    return app.exec();
}
