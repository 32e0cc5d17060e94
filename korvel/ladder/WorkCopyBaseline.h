#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>
#include <optional>

// The editor's work files as they stood when its changes were last handed over (the
// editor opened, saved, or flushed before a compile). Changes kept in the work folder
// as they are made still belong to the editor until then: abandoning them puts these
// contents back.
class WorkCopyBaseline
{
public:
    // Notes the file's present content (or that it is missing), unless noted already;
    // false when it could not be read (it must then not be overwritten).
    bool Remember(const QString &path);
    // Puts every noted file back as it was, bytes and modification time (one that was
    // missing is removed), and forgets them; false when one could not be put back.
    bool Restore();
    void Forget() { m_files.clear(); }
    bool IsEmpty() const { return m_files.empty(); }

private:
    struct Content {
        QByteArray bytes;
        QDateTime modified;
    };
    std::map<QString, std::optional<Content>> m_files;
};
