#pragma once

// The ways a user's settings file is found damaged, for the start-up tests of the three
// programs: emptied, cut short (inside the 272-byte header of the typed files), overwritten
// with random bytes, or replaced by a folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

enum class Damage { Empty, Cut, Random, Folder };

struct DamageKind {
    Damage damage;
    const char *name;
};

inline constexpr DamageKind kDamageKinds[] = {
    {Damage::Empty, "empty"}, {Damage::Cut, "cut"}, {Damage::Random, "random bytes"}, {Damage::Folder, "a folder"}};

// Puts the damage in place of `path` (whatever was there first goes); `good` is the file's
// intact content. False when it could not be made.
inline bool makeDamagedFile(const QString &path, const QByteArray &good, Damage damage)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
    if (damage == Damage::Folder)
        return QDir().mkpath(path) && QFile(QDir(path).filePath(QStringLiteral("inside"))).open(QIODevice::WriteOnly);
    QByteArray bytes;
    if (damage == Damage::Cut)
        bytes = good.left(100);
    if (damage == Damage::Random) {
        QRandomGenerator random(66);
        bytes.resize(4096);
        for (char &c : bytes)
            c = char(random.bounded(256));
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Removes what a test left at `path`: a file or a folder.
inline void removeFileOrFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
}
