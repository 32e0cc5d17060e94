#include "support/UserLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace {

// Qt's catalogue as Qt 6 asks it. The file dialog's type column ("Folder", "Drive",
// "%1 File") is asked under a context that the delivered catalogues of this Qt version
// do not carry yet; they hold the same words under the file dialog's own context.
class QtCatalogue : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", sourceText, disambiguation, n);
        return text;
    }
};

} // namespace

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
    std::unique_ptr<QTranslator> translator = std::make_unique<QtCatalogue>();
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}
