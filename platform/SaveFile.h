#pragma once

#include <QFile>

namespace platform {

// A file saved whole or not at all: open() creates a temporary beside the target under a
// name of the saves' own, "<target>.KVSAVE-" and six letters or digits
// ("PROJ.BLC.KVSAVE-a1B2c3"), and commit() puts it in place of the target once every byte
// is on the disk. A failed write, cancelWriting() or a file destroyed without commit()
// leaves the old target as it was and removes the temporary. Only that marked shape is
// ever removed as a stale temporary (FilePaths::removeStaleSaveTemporaries), so no file a
// user names is taken for one.
//
// Used as QSaveFile is: fileName() is the target; open() takes WriteOnly (with Text or
// Unbuffered); a target that is a symbolic link (or a chain of them) has the file at its
// end replaced, the temporary written beside that file, so the links stay links; an
// existing target that is not writable (also a read-only one for root), or a folder, is
// refused; a new file gets the
// permissions the umask leaves, a replaced one keeps its own, and its owner and group as
// far as the system lets this process give them (keepOwner).
class SaveFile : public QFile
{
    Q_OBJECT
public:
    static constexpr const char *Marker = ".KVSAVE-";
    static constexpr int RandomLength = 6;

    SaveFile() = default;
    explicit SaveFile(const QString &target);
    ~SaveFile() override;

    // The target (QFile would name the open descriptor's file: nothing).
    QString fileName() const override { return m_target; }
    void setFileName(const QString &target) { m_target = target; }

    bool open(OpenMode mode) override;
    // Flushes, checks every write (a full disk, a file-size limit), syncs and renames the
    // temporary over the target; false (the old target kept) on any failure.
    bool commit();
    // The next commit() puts nothing in place; later writes fail.
    void cancelWriting();
    // Off: commit() does not wait for the disk (files every run writes again).
    void setSyncToDisk(bool sync) { m_sync = sync; }

    // The system's error number (errno) of the step that failed: the temporary that
    // could not be made, a write, the flush, the sync or the rename (ENOSPC on a full
    // disk); 0 when nothing failed or the step told none.
    int systemError() const { return m_errno; }

    // The temporary being written; empty when none is open.
    QString temporaryName() const { return m_temporary; }

    // Creates, exclusively, a new marked temporary beside `target` with `mode` (before the
    // umask); its descriptor (-1 when none could be made) and its name in `name`.
    static int createTemporary(const QString &target, unsigned mode, QString &name);
    // Gives the open file `fd`, written to replace `replaced`, the owner and group of
    // `replaced` where the system allows it: root gives both, any other user only a group
    // it belongs to (else the file keeps the saver's). Then its mode is `replaced`'s
    // (giving an owner clears the set-id bits). Nothing when `replaced` does not exist.
    static void keepOwnerAndMode(int fd, const QString &replaced);
    // The same without the mode.
    static void keepOwner(int fd, const QString &replaced);

protected:
    qint64 writeData(const char *data, qint64 len) override;

private:
    void discardTemporary();
    // Keeps errno as the failure's cause unless one is kept already.
    void noteError();

    QString m_target;
    QString m_temporary;
    QString m_final; // the target with a symbolic link followed
    bool m_cancelled = false;
    int m_errno = 0;
    bool m_sync = true;
};

} // namespace platform
