#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The recently used project files: a fixed number of entries, most recent first, kept
// in the settings file (keys "LFILE1" .. "LFILEn" of "MAIN_SESSION"). The project that
// is open now is never among them. The window that shows the list as menu items
// listens to `OnChanged` and shows each entry's display name, shortened to its width.
//
// Paths are compared the way this system's file system compares them: letter case
// counts.
class TFNameList
{
public:
    // Korvel's message; each program names its own.
    static constexpr int ClickMessage = 51252;

    // Reads the entries from the settings file; an unreadable file gives an empty list.
    // A click on an entry posts `clickMessage` to the main window.
    TFNameList(const QString &settingsFile, int count, int clickMessage = ClickMessage);
    // Writes every entry back (empty ones too) when the settings file still exists.
    ~TFNameList();
    TFNameList(const TFNameList &) = delete;
    TFNameList &operator=(const TFNameList &) = delete;

    // Records that `path` is the project open now: the project that was current moves to
    // the top, `path` leaves the list (or the last entry drops out).
    void SetCurrentFile(const QString &path);
    const QString &CurrentFile() const { return m_current; }
    // A file that is gone (a deleted project) leaves the list; when it was the current
    // one, nothing is current any more.
    void Forget(const QString &path);

    int Count() const { return m_count; }
    QString Entry(int index) const { return m_entries.value(index); }
    const QStringList &Entries() const { return m_entries; }
    // The entry with the ten characters from its first "." removed; the menu shortens
    // it further to fit.
    QString GetDisplayName(int index) const;

    // Asks the main window to open entry `index`: posts the click message with the path
    // as the message data.
    void OnRecentFileClick(int index, QObject *mainWindow) const;

    // Called whenever the entries or the current path changed (the menu refresh).
    std::function<void()> OnChanged;

    // True when two paths name the same file by the rules of the file system.
    static bool SamePath(const QString &a, const QString &b);

private:
    void refresh();

    QString m_settingsFile;
    int m_count;
    int m_message;
    QString m_current;
    QStringList m_entries;
};
