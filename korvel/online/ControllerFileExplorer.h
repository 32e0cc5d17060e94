#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TController;
class TMplComPort;
struct RemoteFileEntry;
struct RemoteFileHandles;

// The work of the controller file explorer: listing the controller's 32 directory
// entries, copying a file either way, deleting, formatting, and moving a whole project
// as one archive (".APP", attribute 42) to and from the controller. Each operation
// reports its steps through the step-frame posts (InfoProgress). The listing and the
// medium's information are asked without waiting (their answers come back as events);
// the other operations are sequences of steps, each of whose frames is awaited in the
// port component's local event loop, so that the windows paint and the timers run while
// the controller takes its time.
class ControllerFileExplorer
{
public:
    // Status codes of its own.
    static constexpr int NotFormatted = 20545;    // first directory read failed on a page checksum
    static constexpr int NoArchive = 20544;       // no project archive in the controller
    static constexpr int PageChecksum = 169;
    static constexpr int DamagedArchiveRemoved = 20546; // the stored archive was not the sent one; removed
    static constexpr int DamagedArchiveLeft = 20547;    // ... and could not be removed
    static constexpr int DamagedFileRemoved = 20548;    // a sent file stored damaged; removed
    static constexpr int DamagedFileLeft = 20549;       // ... and could not be removed
    static constexpr int CloseSessionFiles = 20550;     // question: close this session's handles?
    static constexpr int HandlesTakenElsewhere = 59151; // no free handle, and none is this session's
    static constexpr int OlderFileRemoved = 59152;      // a replacing send failed: SendFailure() says so
    static constexpr int SendFailed = 59780;            // a send failed: SendFailure() says what the controller holds
    static constexpr int NotFoundInController = 59795;  // "O arquivo "%1" não foi encontrado no controlador."
    static constexpr int PcFileUnreadable = 59796;      // "O arquivo "%1" não pôde ser lido no computador."
    static constexpr int ProjectNotStored = 59701;       // text: the send stored nothing; what the controller keeps
    static constexpr int OlderArchiveLeft = 59704;       // the project was stored; an older archive could not go
    // Refused before anything is sent, SendFailure() naming the file: no room for it on
    // the medium, or no free entry in the 32-entry directory.
    static constexpr int NoRoomForFile = 59873;
    static constexpr int DirectoryFull = 59874;
    static constexpr int DirectoryFullForReplace = 59875;
    // Refused before anything is sent: the name does not fit the controller's name field.
    static constexpr int NameTooLong = 65200;
    // The listing met entries it could not read (said with the rest listed).
    static constexpr int TextUnreadEntries = 65201;
    // The longest name the controller's 48-byte name field holds with its terminating NUL,
    // in bytes of the controller's 8-bit code page.
    static constexpr int LongestName = 47;
    // Whether the controller's name field holds `name`.
    static bool NameFits(const QString &name);

    // Attribute words of what it stores.
    static constexpr uint16_t ArchiveAttributes = 42; // R, S and J
    static constexpr uint16_t DroppedAttributes = 64; // F

    struct Row {
        QString name;
        qint64 size = 0;
        QString date;
        QString attributes; // nine letters or "."
        uint16_t attributeWord = 0;
    };

    // (text id, or 0 with a ready text): true for Yes. Default: the message boxes.
    using Question = std::function<bool(int id, const QString &text)>;

    // `handles`: the file handles of the controller session, shared with the session's
    // other windows (by default its own).
    ControllerFileExplorer(TMplComPort *port, int station, std::shared_ptr<RemoteFileHandles> handles = {});
    ~ControllerFileExplorer();

    TController &Controller() { return *m_controller; }
    int Station() const { return m_station; }
    TMplComPort *Port() const { return m_port; }
    // An operation, or a listing or information read without waiting, is under way.
    bool Busy() const { return m_busy || m_outstanding; }

    // The nine-character attribute text ("ODFJPSLRH", "." for a clear bit).
    static QString AttributeText(uint16_t attributes);
    // A directory entry's date as listed ("%02d/%02d/%4d %02d:%02d:%02d").
    static QString DateText(const RemoteFileEntry &entry);

    // Free bytes of the medium, -1 when the information could not be read.
    qint64 FreeBytes() const { return m_freeBytes; }
    int ReadInfo();
    // The same without waiting: `done` gets the status once FreeBytes() is known. 0 when
    // posted; otherwise the status, and `done` is not called. Not while Busy().
    int ReadInfoAsync(std::function<void(int status)> done);

    // The listing (files neither empty nor hidden); status 169 becomes 20545. The rows
    // read before a failure stay.
    int List();
    // The same without waiting, entry after entry: `done` gets the status once the listing
    // has ended; it is not called when this object went first. 0 when posted; otherwise
    // the status (the listing's step marked failed), and `done` is not called. Not while
    // Busy().
    int ListAsync(std::function<void(int status)> done);
    const QVector<Row> &Rows() const { return m_rows; }
    // Entries the last listing met but could not read (the controller answered the entry
    // or its size with a failure of its own): each named with its cause. The other
    // entries are listed all the same.
    const QStringList &UnreadEntries() const { return m_unread; }
    // The sentence that names them for station `station`; empty when there are none.
    QString UnreadEntriesText() const;

    // Copies the controller file `name` to `target` on the PC. When the PC file could not
    // be written, PcWriteFailure() names the file and the system's cause.
    // A copy the line or the controller ended leaves CopyFailure() naming the file, how
    // much of it was read and the cause.
    int CopyToPc(const QString &name, const QString &target);
    const QString &PcWriteFailure() const { return m_pcWriteFailure; }
    const QString &CopyFailure() const { return m_copyFailure; }
    // "Arquivo: <path> - <cause>" for a PC file that could not be written, the cause of
    // the system's error number `err` in the user's language.
    static QString PcWriteFailureText(const QString &path, int err);
    // A delete that went out unanswered (the controller may still carry it out) leaves its
    // step unmarked; SayDeleteSettled marks it once a listing read again shows the outcome.
    int DeleteFile(const QString &name);
    // After a whole listing (Rows() read again): the steps say the delete of `name` and
    // that listing, the delete done when the controller no longer lists the file.
    void SayDeleteSettled(const QString &name);
    int Format();
    // Sends one PC file with attribute 64; an existing one of that name is replaced only
    // when the question agrees (else 0 and nothing sent). What the controller keeps of a
    // failed copy is removed from it again; a file stored damaged gives 20548 (removed)
    // or 20549 (left there). A failure that leaves the older file of that name as it was
    // gives its own status; one after the older file was replaced gives OlderFileRemoved,
    // with SendFailure() naming the file and the cause.
    int SendFile(const QString &path);
    // The text that says how a send ended, naming what the controller holds (empty when
    // the status says it all), and its message kind.
    const QString &SendFailure() const { return m_sendFailure; }
    int SendFailureKind() const { return m_sendFailureKind; }
    // The last SendFile went as far as writing to the controller (its directory may have
    // changed); false when it was refused or declined before anything was sent.
    bool SendReachedController() const { return m_sendReached; }

    // A send that the line broke left something for the controller's next answer: the
    // part of a copy to remove, and what it holds to read back and say.
    bool HasPendingCheck() const { return m_pending.has_value(); }
    // Once the controller answers again: removes what the broken send left, reads back
    // what the controller holds of that file and gives it in `text` (of message kind
    // `kind`). 0 when done or nothing was pending (text empty); the line's failure when
    // the controller still does not answer (the check stays pending).
    int CheckPending(QString &text, int &kind);
    // Closes the handles of the session whose transfer broke before the controller
    // answered their close; the operations do it first. 0 when none is left; the line's
    // failure when the controller still does not answer.
    int ReleaseOrphanedHandles();

    // A send's status that says the controller did not answer (the line's or the port's
    // failure), as opposed to its own answer or a refusal of this class's.
    static bool NotAnswered(int status);

    // The text of a status about the file `name`: the controller's "not found" names it.
    static QString StatusText(int status, const QString &name);

    // Packs the project `pjwPath` beside it as ".APP" and stores it with the project
    // password (stored form). No archive of the controller's is touched before the pack
    // succeeded and the controller opened the new one: one of the same name is replaced by
    // that open, those of other names are removed once the new one is stored
    // (OlderArchiveLeft when one could not be). An archive whose copy failed is removed
    // from the controller again, so that no damaged archive waits there to be recovered.
    // A failure after the pack leaves SendFailure() saying what the controller holds now:
    // the archives it kept, or that the older archive of that name went with the failed
    // copy (OlderFileRemoved).
    int SendProject(const QString &pjwPath, const QByteArray &password);
    // The name of the first project archive of the directory, or 20544. With `failure`,
    // a read that failed is given there (20544 is then no proof that none is stored).
    int FindArchive(QString &name, int *failure = nullptr);
    // Fetches the archive `name` with `password`, unpacks it into `folder` and gives the
    // project's descriptor path. ProjectArchive::Declined when the user kept the files.
    int RecoverProject(const QString &name, const QString &folder, const QByteArray &password,
                       QString &projectPath);

    Question Ask;
    // Called between requests and after each chunk of a transfer (default: nothing).
    std::function<void()> ProcessMessages;

private:
    // A copy refused before anything is sent: `name` does not fit the controller's field.
    int refuseLongName(const QString &name);
    // What a broken send left in the controller, and what remains to be done of it.
    enum class Left {
        Partial,   // a part of the copy under `partial`; the older file (when replacing) untouched
        OlderLost, // the older file overwritten by a copy that broke; the new one whole as `temporary`
        Temporary, // the file replaced whole; the temporary copy still there
    };
    struct PendingCheck {
        QString name;      // the file sent
        QString temporary; // the name the new file went under first (when replacing)
        QString partial;   // the name of the broken copy to remove
        qint64 olderSize = -1;
        qint64 newSize = -1;
        bool replacing = false;
        Left left = Left::Partial;
    };

    bool ask(int id, const QString &text);
    // Before a send of `path` as `name`, with the directory's names in use: 0 when the
    // controller has a free entry and the free bytes the send needs (or does not give
    // them); otherwise the refusal, said in SendFailure(), or the line's failure.
    int checkRoom(const QString &path, const QString &name, const QStringList &names, bool replacing,
                  qint64 olderSize);
    // Stores the PC file `path` in the controller as `name`. A file of that name is
    // replaced so that it is touched only once its replacement is whole in the
    // controller: the new file is written under a temporary name, then over the older
    // file, and the temporary copy goes. A failure sets SendFailure() to what the
    // controller holds.
    int store(const QString &path, const QString &name, const QStringList &names, bool replacing, qint64 olderSize,
              uint16_t attributes, const QString &secondText, int damagedRemoved, int damagedLeft);
    int replace(const QString &path, const QString &name, const QStringList &names, qint64 olderSize,
                uint16_t attributes, const QString &secondText);
    // After a failed copy to the new name `name`: true when nothing of it was created in
    // the controller (a PC file that could not be read is named in SendFailure()).
    bool untouched(int r, const QString &name, const QString &path);
    // The names of the controller's directory entries in use (the search step).
    int readNames(QStringList &names);
    // A name for the new file while it is written: none of `names`.
    static QString temporaryName(const QString &name, const QStringList &names);
    // Sets the text of a failed send.
    void fail(int kind, const QString &text);
    // Runs a copy to the controller; when the controller has no free handle (176) and
    // this session holds some, offers to close them and, on a Yes, runs it once more.
    int copyWithFreeHandle(const std::function<int()> &copy);
    // After a failed copy to `name`: whether the controller's file of that name may have
    // been opened by it (a file that was there, of `olderSize` bytes, replaced).
    bool copyTouched(const QString &name, bool replacing, qint64 olderSize);
    // After a failed copy of `name`: removes what the controller kept of it. 0 when
    // nothing is left there, else the delete's status.
    int removeDamaged(const QString &name);
    // After `stored` was stored: removes the project archives `older`.
    int removeOlderArchives(const QString &stored, const QStringList &older);
    void processMessages();
    int progress(int amount, int total);
    // Posts the listing's read of entry `index` and of what follows.
    int listFrom(int index, const std::function<void(int)> &finish);
    // Waits for one request of this object's own without waiting (for the synchronous
    // twins).
    int await(const std::function<int(std::function<void(int)>)> &post);

    // A failed request's cause for a "Cause:" line.
    QString causeLine(int status) const;

    std::unique_ptr<TController> m_controller;
    TMplComPort *m_port;
    QString m_pcWriteFailure;
    QString m_copyFailure;
    QString m_sendFailure;
    int m_sendFailureKind = 2; // MkErw
    bool m_sendReached = false;
    std::optional<PendingCheck> m_pending;
    int m_station;
    bool m_busy = false;
    bool m_outstanding = false;
    // Expires with this object: the answers of its requests without waiting check it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    qint64 m_freeBytes = -1;
    QVector<Row> m_rows;
    QStringList m_unread;
};
