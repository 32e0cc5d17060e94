#include "support/UserLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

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

bool InstallQtTranslations(int textLanguage)
{
    static std::unique_ptr<QTranslator> installed;
    static int installedLanguage = -1;
    if (!QCoreApplication::instance())
        return false;
    if (textLanguage == installedLanguage)
        return installed != nullptr || textLanguage == 1;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    installedLanguage = textLanguage;
    QLocale locale;
    if (textLanguage == 0)
        locale = QLocale(QLocale::Portuguese, QLocale::Brazil);
    else if (textLanguage == 2)
        locale = QLocale(QLocale::Spanish, QLocale::Spain);
    else
        return true;
    // "qt" gathers the catalogues of Qt's modules (qtbase and the others installed).
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
