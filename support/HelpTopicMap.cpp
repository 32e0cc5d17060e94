/*
 * Leads from a help id to a page in two steps. FindTopic scans the map for the id and hands back
 * its topic, then ResolveTopic splits the topic into page and anchor and looks for the page below
 * the help folder. On failure FindTopic leaves topic as it was, while ResolveTopic may already
 * have changed anchor.
 */
#include "support/HelpTopicMap.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace HelpTopicMap {

int FindTopic(const QString &mapPath, int id, QString &topic)
{
    QFile map(platform::FilePaths::resolveNoCase(mapPath));
    if (!map.open(QIODevice::ReadOnly))
        return ErrMapFile;
    const QList<QByteArray> lines = map.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = platform::Cp1252::decode(raw);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype semi = line.indexOf(QLatin1Char(';'));
        // The first ";" must follow the first "=", so a line such as "; a=5;" is passed over.
        if (eq < 0 || semi < 0 || semi < eq)
            continue;
        bool ok = false;
        const int value = line.mid(eq + 1, semi - eq - 1).trimmed().toInt(&ok, 10);
        if (!ok || value != id)
            continue;
        const qsizetype slashes = line.indexOf(QLatin1String("//"));
        if (slashes < 0)
            continue;
        // The length is cut before trimming, so blanks after "//" count towards it.
        topic = line.mid(slashes + 2, MaxTopic).trimmed();
        return 0;
    }
    return ErrNoTopic;
}

bool ResolveTopic(const QString &helpFolder, const QString &topic, QString &pagePath, QString &anchor)
{
    QString page = platform::FilePaths::fromStored(topic);
    anchor.clear();
    const qsizetype hash = page.indexOf(QLatin1Char('#'));
    if (hash >= 0) {
        anchor = page.mid(hash + 1);
        page.truncate(hash);
    }
    // A topic of an anchor alone ("#top") leaves no page and fails here.
    if (page.isEmpty() || page.startsWith(QLatin1Char('/')) || page.contains(QLatin1Char(':')))
        return false;
    const QString root = QFileInfo(helpFolder).canonicalFilePath();
    if (root.isEmpty())
        return false;
    const QString real = QFileInfo(platform::FilePaths::resolveNoCase(root + QLatin1Char('/') + page)).canonicalFilePath();
    // Canonical paths have their links and ".." resolved. The slash after root keeps a neighbour
    // such as "/help2" from passing as part of "/help".
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return false;
    pagePath = real;
    return true;
}

} // namespace HelpTopicMap
