/*
 * Keeps the first snapshot taken of a path in a map, then writes the snapshots back and empties
 * the map, so that a later Remember starts afresh.
 */
#include "korvel/ladder/WorkCopyBaseline.h"

#include "platform/FilePaths.h"

#include <QFile>
#include <QFileInfo>

bool WorkCopyBaseline::Remember(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (m_files.count(path))
        return true;
    QFile file(path);
    if (!file.exists()) {
        // An entry without content stands for an absent file, which is what makes Restore delete a
        // file found there later.
        m_files[path] = std::nullopt;
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_files[path] = Content{data, QFileInfo(file).lastModified()};
    return true;
}

bool WorkCopyBaseline::Restore()
{
    // A failure is only noted here; the loop still goes on to the remaining files.
    bool ok = true;
    for (const auto &[path, content] : m_files) {
        if (content) {
            // Its date too: code compiled from the file before counts as current again.
            bool put = platform::FilePaths::writeWhole(path, content->bytes);
            QFile file(path);
            put = put && file.open(QIODevice::ReadWrite)
                  && file.setFileTime(content->modified, QFileDevice::FileModificationTime);
            ok = put && ok;
        } else if (QFile::exists(path))
            ok = QFile::remove(path) && ok;
    }
    m_files.clear();
    return ok;
}
