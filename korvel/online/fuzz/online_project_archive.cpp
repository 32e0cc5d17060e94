// Feeds random bytes as a project archive fetched from a controller to the unpacker over
// bytes, both as they come and deflated (so that the group layout behind the compression
// is reached), with and without a password. Whatever the bytes, nothing may be written outside the
// chosen folder, and a failed unpack leaves the folder as it was.
#include "korvel/online/ProjectArchive.h"

#include "platform/FilePaths.h"
#include "support/TGroupFiles.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

QStringList tree(const QString &folder)
{
    QStringList out;
    const auto filters = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString &name : QDir(folder).entryList(filters, QDir::Name)) {
        out << name;
        if (QFileInfo(folder + QLatin1Char('/') + name).isDir())
            for (const QString &inner : tree(folder + QLatin1Char('/') + name))
                out << name + QLatin1Char('/') + inner;
    }
    return out;
}

QByteArray deflated(const QByteArray &bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
                  uLong(bytes.size()), 9) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

void unpack(const QTemporaryDir &root, const QByteArray &archive, const QByteArray &password)
{
    const QString target = root.filePath(QStringLiteral("alvo"));
    // The folder is made anew only after an unpack that changed it.
    static bool changed = true;
    if (changed) {
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        check(platform::FilePaths::writeWhole(target + QStringLiteral("/KEEP.PJW"), "keep"));
    }
    const int r = ProjectArchive::UnpackBytes(archive, password, target, [](const QStringList &) { return true; });
    // Nothing beside the folder.
    const QStringList outside = tree(root.path());
    for (const QString &entry : outside)
        check(entry == QLatin1String("alvo") || entry.startsWith(QLatin1String("alvo/")));
    if (r != 0)
        check(tree(target) == QStringList{QStringLiteral("KEEP.PJW")});
    changed = r == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // One private folder for every input: an unpack leaves only the target in it.
    static QTemporaryDir root;
    check(root.isValid());
    unpack(root, bytes, {});
    const QByteArray packed = deflated(bytes);
    if (!packed.isEmpty()) {
        unpack(root, packed, {});
        unpack(root, packed, QByteArrayLiteral("\xB1\xA3\xAC"));
    }
    // A good group header (the entry count from the first byte) in front of the bytes, so
    // that the entries behind it are reached.
    if (!bytes.isEmpty()) {
        QByteArray group = TGroupFiles::Signature.leftJustified(32, '\0');
        group.append(char(1101 & 0xFF)).append(char(1101 >> 8)).append(char(102)).append('\0');
        group.append(char(uint8_t(bytes.at(0)) % 8)).append('\0').append(QByteArray(64, '\0'));
        unpack(root, deflated(group + bytes.mid(1)), {});
    }
    return 0;
}
