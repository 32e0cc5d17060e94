#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// File helpers of the support tests.

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `data`, creating the folder; a valid `time` becomes the modification time.
inline void writeFile(const QString &path, const QByteArray &data, const QDateTime &time = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    if (time.isValid())
        f.setFileTime(time, QFileDevice::FileModificationTime);
}
