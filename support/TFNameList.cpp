/*
 * Holds recent file paths in a list padded with empty strings, so that its length stays m_count
 * through every change. The constructor fills it from the settings file, SetCurrentFile and Forget
 * reorder it in memory and report through refresh, and the destructor alone writes it back.
 */
#include "support/TFNameList.h"

#include "platform/FilePaths.h"
#include "platform/MessageEvent.h"
#include "support/TIniDataBase.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kMain = QStringLiteral("MAIN_SESSION");

QString entryKey(int index)
{
    return QString::asprintf("LFILE%d", index + 1);
}

} // namespace

TFNameList::TFNameList(const QString &settingsFile, int count, int clickMessage)
    : m_settingsFile(settingsFile), m_count(count > 0 ? count : 0), m_message(clickMessage)
{
    for (int i = 0; i < m_count; ++i)
        m_entries.append(QString());
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_settingsFile));
    for (int i = 0; i < m_count; ++i) {
        const QString path = platform::FilePaths::fromStored(db.Ini().ReadString(kMain, entryKey(i)));
        // The first empty key ends the list: with LFILE3 empty, a path in LFILE4 is not read.
        if (path.isEmpty())
            break;
        m_entries[i] = path;
    }
}

TFNameList::~TFNameList()
{
    const QString file = platform::FilePaths::resolveNoCase(m_settingsFile);
    if (!QFileInfo(file).isFile())
        return;
    TIniDataBase db(file);
    if (db.LoadStatus() != 0)
        return;
    for (int i = 0; i < m_count; ++i)
        db.Ini().WriteString(kMain, entryKey(i), platform::FilePaths::toStored(m_entries.value(i)));
    db.Save(file);
}

// cleanPath works on the text alone, so "a/./b" equals "a/b", but a link and its target stay
// different. Letter case is ignored on Windows and macOS and counts elsewhere.
bool TFNameList::SamePath(const QString &a, const QString &b)
{
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    const Qt::CaseSensitivity cs = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity cs = Qt::CaseSensitive;
#endif
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), cs) == 0;
}

void TFNameList::SetCurrentFile(const QString &path)
{
    if (m_count == 0)
        return;
    if (m_current.isEmpty())
        m_current = path;
    if (SamePath(path, m_current))
        return;

    auto indexOf = [this](const QString &p) {
        for (int i = 0; i < m_entries.size(); ++i)
            if (!m_entries[i].isEmpty() && SamePath(m_entries[i], p))
                return i;
        return -1;
    };

    const int k = indexOf(path);
    // With entries A, B, C and D current, opening the unlisted E drops C and gives D, A, B;
    // opening B takes it out and gives D, A, C. Either way one entry leaves and one comes in,
    // which keeps the length.
    if (k < 0) {
        m_entries.removeLast();
        // A current path that is already listed is not added twice; an empty entry fills the gap.
        if (indexOf(m_current) < 0)
            m_entries.prepend(m_current);
        else
            m_entries.append(QString());
    } else {
        m_entries.removeAt(k);
        m_entries.prepend(m_current);
    }
    m_current = path;
    refresh();
}

void TFNameList::Forget(const QString &path)
{
    bool changed = false;
    // Runs from the end, so the entries that shift down after a removal have already been checked.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i)
        if (!m_entries[i].isEmpty() && SamePath(m_entries[i], path)) {
            m_entries.removeAt(i);
            m_entries.append(QString());
            changed = true;
        }
    if (!m_current.isEmpty() && SamePath(m_current, path)) {
        m_current.clear();
        changed = true;
    }
    if (changed)
        refresh();
}

QString TFNameList::GetDisplayName(int index) const
{
    QString name = m_entries.value(index);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.remove(dot, 10);
    return name;
}

void TFNameList::OnRecentFileClick(int index, QObject *mainWindow) const
{
    if (index < 0 || index >= m_entries.size() || m_entries[index].isEmpty())
        return;
    platform::postMessage(mainWindow, m_message, 0, 0, m_entries[index]);
}

void TFNameList::refresh()
{
    if (OnChanged)
        OnChanged();
}
