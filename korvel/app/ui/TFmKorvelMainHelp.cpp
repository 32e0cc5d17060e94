// The main window's help, information, web-site and e-mail actions.

#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"

#include "korvel/app/TGlobEnv.h"
#include "platform/FilePaths.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/THtmlHelp.h"

#include <QDesktopServices>
#include <QUrl>

#include <climits>

using namespace KorvelMainWindow;

// Answers four commands of the main window from the settings in m_env and the text table. The
// about box is filled completely before it is run, while the web and mail commands hand an address
// to the desktop's own handler and show a message when that fails. Help does nothing without a
// help object.
void TFmKorvelMain::AcInfoExecute()
{
    TAboutPanel about(this);
    about.LbRelease->setText(LoadText(29952));
    about.LbProduct->setText(LoadText(29966));
    const int v = AppConfigStruct::ProgramVersion;
    // The number packs three parts: 5103 gives 5, 1 and 03, shown as "5.1.03" with a trailing
    // space.
    about.LbVersion->setText(QString::asprintf("%d.%d.%02d%c", v / 1000, (v % 1000) / 100, v % 100, ' '));
    about.LbComments->setText(LoadText(29958));
    about.LbUrl->setText(m_env->WebSite);
    const QString logo = platform::FilePaths::findNoCase(platform::FilePaths::programDir(), QStringLiteral("KORVELLOGO.BMP"));
    if (!logo.isEmpty())
        about.LoadLogo(QStringLiteral("KORVELLOGO.BMP"));
    else
        about.SetLogo(ModelPicture::Logo(QSize(100, 100), devicePixelRatioF()));
    about.exec();
}

void TFmKorvelMain::AcVELMWebExecute()
{
    // An address of 40 characters or more ends the command without a message.
    if (m_env->WebSite.size() >= 40)
        return;
    const QUrl url = QUrl::fromUserInput(m_env->WebSite);
    // fromUserInput also accepts file paths and other schemes, so only http and https go on to the
    // desktop.
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!web || !QDesktopServices::openUrl(url))
        ShowMessageId(45202);
}

void TFmKorvelMain::AcMailExecute()
{
    // The "@" stays as typed, while a "?" becomes %3F and cannot begin a mailto header field.
    const QString address = QString::fromLatin1(QUrl::toPercentEncoding(m_env->EMail, "@"));
    const QUrl url(QStringLiteral("mailto:") + address);
    if (m_env->EMail.isEmpty() || !url.isValid() || !QDesktopServices::openUrl(url))
        ShowMessageId(45203);
}

void TFmKorvelMain::AcHelpExecute()
{
    if (m_help)
        m_help->ShowContext(0, 40000);
}
