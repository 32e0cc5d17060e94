// Linked into every benchmark: unless KORVEL_DATA_ROOT names a folder already, the run's
// settings, recent lists and work folders go to a folder of its own under the system's
// temporary folder, removed when the benchmark ends, never to the user's folders.

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QtGlobal>

#include <optional>

namespace {

struct BenchDataRoot {
    BenchDataRoot()
    {
        if (!qEnvironmentVariableIsEmpty("KORVEL_DATA_ROOT"))
            return;
        dir.emplace(QDir::tempPath() + QStringLiteral("/korvel-bench-XXXXXX"));
        if (dir->isValid())
            qputenv("KORVEL_DATA_ROOT", QFile::encodeName(dir->path()));
    }
    std::optional<QTemporaryDir> dir;
};

const BenchDataRoot g_root;

} // namespace
