// The main window's help, information, web-site and e-mail actions.

#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmKorvelMainParts.h"
#include "korvel/app/ui/MainWindowExtensions.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/app/ControllerHooks.h"
#include "korvel/app/ControllerCommands.h"
#include "korvel/app/LiveControllerOps.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "support/TFNameList.h"
#include "korvel/app/PanelEditorLaunch.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/app/ui/MainWindowActions.h"
#include "korvel/app/TCtrlCom.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TMplComPort.h"
#include "comm/TScpThread.h"
#include "comm/TVelmScpPort.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/THtmlHelp.h"
#include "support/ui/TTrafficLight.h"

#include <QDesktopServices>
#include <QUrl>

#include <climits>

using namespace KorvelMainWindow;

void TFmKorvelMain::AcInfoExecute()
{
    TAboutPanel about(this);
    about.LbRelease->setText(LoadText(29952));
    about.LbProduct->setText(LoadText(29966));
    const int v = AppConfigStruct::ProgramVersion;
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
    if (m_env->WebSite.size() >= 40)
        return;
    const QUrl url = QUrl::fromUserInput(m_env->WebSite);
    const bool web = url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    if (!web || !QDesktopServices::openUrl(url))
        ShowMessageId(45202);
}

void TFmKorvelMain::AcMailExecute()
{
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
