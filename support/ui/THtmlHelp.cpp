/*
 * Shows help pages for numeric context ids. ShowContext finds the id's topic in one of two maps,
 * ShowTopic resolves that topic to a page and anchor in the help folder, and the viewer gets the
 * result as a file URL. Each step's failure comes back as a status code.
 */
#include "support/ui/THtmlHelp.h"

#include "support/HelpTopicMap.h"
#include "support/Texts.h"
#include "support/ui/HelpWindow.h"

#include <QFileInfo>

THtmlHelp::THtmlHelp(QObject *owner, const QString &appMapPath, const QString &helpFilePath)
    : QObject(owner), m_appMap(appMapPath), m_helpFile(helpFilePath), m_viewer(&HelpWindow::showPage)
{
    m_sharedMap = QFileInfo(appMapPath).path() + QStringLiteral("/sharedHelp.htd");
    // The viewer is built in, so it is always found.
    m_status = 0;
}

QString THtmlHelp::LanguageHelpFile(const QString &programDir, int languageId)
{
    const QString help = programDir + QStringLiteral("/help/");
    // The low 16 bits name the folder: 1046 gives "0416".
    const QString own = help + QString::asprintf("%04X/index.htm", unsigned(languageId) & 0xFFFFu);
    if (QFileInfo(own).isFile())
        return own;
    return help + (TextLanguage() == 0 ? QStringLiteral("0416") : QStringLiteral("0409")) + QStringLiteral("/index.htm");
}

int THtmlHelp::ShowContext(int command, int id)
{
    Q_UNUSED(command);
    if (id == 0)
        return 0;
    if (m_status != 0)
        return m_status;
    QString topic;
    // Ids from FirstAppId upwards belong to the program's own map, lower ones to the shared map
    // beside it.
    const int st = HelpTopicMap::FindTopic(id >= HelpTopicMap::FirstAppId ? m_appMap : m_sharedMap, id, topic);
    if (st != 0)
        return st;
    return ShowTopic(topic);
}

int THtmlHelp::ShowTopic(const QString &topic)
{
    const QFileInfo start(m_helpFile);
    QString page;
    QString anchor;
    if (topic.isEmpty()) {
        if (!start.isFile())
            return HelpTopicMap::ErrHelpFile;
        page = start.absoluteFilePath();
    } else if (!HelpTopicMap::ResolveTopic(start.path(), topic, page, anchor)) {
        return HelpTopicMap::ErrHelpFile;
    }
    QUrl url = QUrl::fromLocalFile(page);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    // A missing viewer and one that returns false give the same status.
    return m_viewer && m_viewer(url) ? 0 : HelpTopicMap::ErrHelpFile;
}
