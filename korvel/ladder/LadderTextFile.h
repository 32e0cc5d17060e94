#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {
class SaveFile;
}

// The plain-text project files of the ladder (.LDF, .ODF) as the original writes them:
// Windows-1252, written in text mode (every "\n" reaches the disk as CR LF, so a CR LF
// inside a text becomes CR CR LF), read tolerantly: any mix of LF, CR LF and extra CRs
// ends a line, and a line is read whole however long it is.
namespace LadderTextFile {

// The lines of the file, without their line ends; false when it cannot be read. The
// name is matched without regard to case inside its folder.
bool readLines(const QString &path, QStringList &lines);
// The lines of a file's bytes, read as readLines reads a file.
QStringList splitLines(const QByteArray &data);

// `text` in its on-disk form: "\n" becomes CR LF, characters become Windows-1252.
QByteArray toDiskForm(const QString &text);

// Appends `size` bytes of text already in Windows-1252 to `out`, every "\n" as CR LF.
void appendDiskForm(QByteArray &out, const char *data, qsizetype size);

} // namespace LadderTextFile

// A text file being written: opened on a save file so that a failed write keeps the old
// file; nothing reaches the final name before commit() succeeds.
class LadderTextWriter
{
public:
    LadderTextWriter();
    ~LadderTextWriter();

    bool open(const QString &path);
    bool isOpen() const;
    // Appends text in its on-disk form; a failed write is remembered.
    void write(const QString &text);
    // Appends bytes already in their on-disk form.
    void writeBytes(const QByteArray &bytes);
    // Puts the file in place; false when any write or the commit failed.
    bool commit();
    void discard();

private:
    std::unique_ptr<platform::SaveFile> m_file;
    bool m_failed = false;
};
