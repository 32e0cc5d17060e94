#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Puts the required files of a project in place as one set: a kill or a crash at any
// moment leaves, once the set is recovered, either all old files or all new ones.
//
// Each file is first written in full beside its target (for a symbolic link, beside the
// file at the end of its links, which the set replaces: links stay links), under that
// file's name with TempSuffix appended. Then a commit record ("<base>.KVSET") naming the targets is
// written atomically: from that moment the new set counts as written. The temporaries
// are renamed onto their targets and the record is removed. Recover(), run before a
// project is opened, saved or recovered, completes a set whose record it finds and
// removes temporaries that never reached a record (the old files stay), as well as the
// hidden files a writer prepared for the set before staging them (PreparedPath), which a
// kill leaves behind.
//
//   ProjectFileSet set(folder + name);
//   for (...) if (!set.stage(workFile, folder + name + ".PJW")) return error;
//   if (set.commit() >= 0) return error;
class ProjectFileSet
{
public:
    static constexpr const char *TempSuffix = ".KVNEW";
    static constexpr const char *RecordSuffix = ".KVSET";
    static constexpr const char *PreparedMarker = ".cravit.";

    // Where a writer that builds the set's files first (the converter) writes the file
    // with extension `ext`, hidden beside the set: ".<name>.cravit.<ext>". Staged from
    // there; Recover() and Discard() remove what is left of them (and of their saves).
    static QString PreparedPath(const QString &base, const QString &ext);

    // `base`: the set's folder and name without extension ("/p/PROJ").
    explicit ProjectFileSet(const QString &base);
    // Removes the temporaries of a set that was not committed.
    ~ProjectFileSet();
    ProjectFileSet(const ProjectFileSet &) = delete;
    ProjectFileSet &operator=(const ProjectFileSet &) = delete;

    // Whether a rename can put a new file in place of `target`: it is absent, or a
    // regular file that this process may write and whose folder lets it replace.
    enum Replace { Replaceable, NotAFile, ReadOnly, OwnedByOther };
    static Replace CheckReplaceable(const QString &target);

    // Reads `from` whole and writes it to the temporary of `to` (in the set's folder);
    // false too when `to` is not replaceable (CheckReplaceable).
    bool stage(const QString &from, const QString &to);
    // Writes the record and puts every staged file in place. -1 on success, else the
    // index of the first staged file that is not in place: 0 when the record could not
    // be written (no target changed); a later index when a rename failed, in which case
    // the record stays and the next Recover() completes the set.
    int commit();

    // Completes or rolls back what a save of the set `base` left: 0, or -1 when a
    // recorded temporary could not be put in place (the record then stays).
    static int Recover(const QString &base);
    // Whether a record of the set `base` is waiting to be completed by Recover().
    static bool Pending(const QString &base);
    // Whether commit() wrote the record: from then on the set counts as written.
    bool Recorded() const { return m_committed; }
    // Removes the record and the temporaries of the set `base`.
    static void Discard(const QString &base);

    // Test seam: called before each rename of commit() with its index, and with the
    // count of files after the last one; false stops the commit there, leaving the disk
    // as a kill at that moment would.
    std::function<bool(int)> BeforeRename;

    // The system's error number (errno) of the last failed write or rename of stage()
    // or commit() (ENOSPC on a full disk); 0 when none failed or it told none.
    int SystemError() const { return m_errno; }

private:
    // Keeps errno as the last failure's cause; answers false.
    bool failed();
    int m_errno = 0;
    QString m_base;
    QStringList m_targets; // full paths, in staging order
    QStringList m_finals;  // the files at the end of their links, replaced in place
    bool m_committed = false;
};
