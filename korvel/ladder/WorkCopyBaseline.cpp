#include "korvel/ladder/WorkCopyBaseline.h"

#include "platform/FilePaths.h"

#include <QFile>

bool WorkCopyBaseline::Remember(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (m_files.count(path))
        return true;
    QFile file(path);
    if (!file.exists()) {
        m_files[path] = std::nullopt;
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_files[path] = data;
    return true;
}

bool WorkCopyBaseline::Restore()
{
    bool ok = true;
    for (const auto &[path, content] : m_files) {
        if (content)
            ok = platform::FilePaths::writeWhole(path, *content) && ok;
        else if (QFile::exists(path))
            ok = QFile::remove(path) && ok;
    }
    m_files.clear();
    return ok;
}
