#pragma once

#include "cravit/TCravitConverter.h"
#include "cravit/tests/ArdunFixture.h"
#include "korvel/project/TPlcDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the sample project, changed by `change` (may be empty), as <folder>/<name>.PJT
// and its companions, and passes the bytes of its file with extension `ext` through
// `damage` (may be empty). Returns that file's path, empty when a write failed.
inline QString writeDamagedProject(const QString &folder, const QString &name,
                                   const std::function<void(ArdunProject &)> &change, const char *ext,
                                   const std::function<QByteArray(const QByteArray &)> &damage)
{
    ArdunProject p = sampleProject();
    if (change)
        change(p);
    if (!p.writeTo(folder, name))
        return QString();
    const QString file = QDir(folder).filePath(name + QLatin1Char('.') + QLatin1String(ext));
    if (damage) {
        const QByteArray bytes = fileBytes(file);
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(damage(bytes)) < 0)
            return QString();
    }
    return file;
}

// A converted file's bytes less what differs from one conversion to the next: the three
// dates of the descriptor (.PJW, behind its 272-byte header).
inline QByteArray withoutDates(const QString &name, QByteArray bytes)
{
    if (name.endsWith(QLatin1String("PJW"), Qt::CaseInsensitive) && bytes.size() >= 272 + 448)
        bytes.replace(272 + 424, 24, QByteArray(24, '\0'));
    return bytes;
}

// The delivered files of the build's program folder.
inline QString deliveredFile(const char *name)
{
    return QStringLiteral(KORVEL_BINARY_DIR "/bin/") + QString::fromLatin1(name);
}

// A converter over the delivered controller database, its program folder holding the
// delivered DEFAULT.PFC, converting <in>/OLD.PJT into <out>/NOVO.PJW.
class ConverterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid() && input.isValid() && output.isValid());
        ASSERT_TRUE(QFile::copy(deliveredFile("DEFAULT.PFC"), program.filePath(QStringLiteral("DEFAULT.PFC"))));
        plcDb = std::make_unique<TPlcDb>(deliveredFile("KORVELDB0416.hsf"));
        ASSERT_EQ(plcDb->Status(), 0);
        makeConverter();
    }
    void makeConverter()
    {
        converter = std::make_unique<TCravitConverter>(program.path() + QLatin1Char('/'), plcDb.get());
        converter->Log = [this](const QString &line) { logLines << line; };
        converter->SetInputPath(input.filePath(QStringLiteral("OLD.PJT")));
        converter->SetOutputPath(output.filePath(QStringLiteral("NOVO.PJW")));
    }
    // Writes the project and reads it into the converter's work areas.
    void load(const ArdunProject &p)
    {
        ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("OLD")));
        converter->ClearWorkAreas();
        converter->Access().Reset();
        ASSERT_EQ(converter->ReadProject(converter->InputFilePath(QStringLiteral("PJT"))), 0);
    }
    // The reason the failure line gives for the failure noted last, without its prefix.
    QString failureReason()
    {
        logLines.clear();
        converter->LogFailure(-1);
        return logLines.isEmpty() ? QString() : logLines.last().section(QStringLiteral(": "), 1);
    }
    QString out(const char *ext) const { return output.filePath(QStringLiteral("NOVO.") + QLatin1String(ext)); }
    QStringList outputFiles() const { return QDir(output.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir program, input, output;
    std::unique_ptr<TPlcDb> plcDb;
    std::unique_ptr<TCravitConverter> converter;
    QStringList logLines;
};
