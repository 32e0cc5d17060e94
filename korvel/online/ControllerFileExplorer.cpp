#include "korvel/online/ControllerFileExplorer.h"

#include "comm/TController.h"
#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "comm/UnconfirmedWrite.h"
#include "korvel/online/InfoProgress.h"
#include "korvel/online/ProjectArchive.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/FileFailureCause.h"
#include "support/Texts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <iterator>
#include <utility>


using namespace InfoProgress;

namespace {

constexpr int kEntries = 32;

// Step texts.
enum Text {
    TxScan = 26333, TxFind = 26334, TxCopy = 26335, TxFormat = 26336, TxFetch = 26337, TxDelete = 26338,
    TxPack = 26339, TxSweep = 26340, TxReplaceLocal = 26341,
    TxPcWriteFailed = 26343,
    TxCopyStopped = 63904,
    TxCopyNotBegun = 63905,
    // A send that failed, and what the controller holds after it.
    TxSendFailed = 59780, TxOlderKept = 59781, TxOlderKeptLater = 59782, TxOlderKeptCopyLeft = 59783,
    TxOlderLost = 59784, TxBrokenRemoved = 59785, TxBrokenLater = 59786, TxBrokenLeft = 59787,
    TxTemporaryLeft = 59788, TxRemoveLater = 59789, TxRemoveIt = 59790, TxPartialLater = 59791,
    // Read back once the controller answers again.
    TxBackHead = 59792, TxNowOlder = 59793, TxNowNew = 59794, TxNowOlderLost = 59797, TxNowAbsent = 59798,
    TxNowSize = 59799, TxNowLeft = 59800, TxSendAgain = 59801, TxNowRemoved = 59802,
    // What the controller keeps of its stored projects after a send.
    TxStoredProjectKept = 59702, TxNoStoredProject = 59703,
    // The directory read of a project send, and a send that ended before anything was written.
    TxProjectSearch = 59871, TxNothingWritten = 59872,
    // An entry of the directory, or a file listed in it, the listing could not read.
    TxEntryUnread = 65202, TxFileUnread = 65203,
};

const char *const kReplaceRemote =
    "YN2:Arquivo já existe no equipamento remoto. Substitui ?||File already exists in the remote device. Replace it?";

// The controller answered (done, or a status of its own), as opposed to a failure of the
// line or the PC side.
bool answeredStatus(int status)
{
    return status >= 0 && status <= 255;
}

// The free bytes the information block gives. A count past 2^31 is no medium's free
// space but one counted below zero by a controller that stored past its capacity: none
// is free.
qint64 freeBytesOf(uint32_t count)
{
    return count > 0x7FFFFFFFu ? 0 : qint64(count);
}

// A failure the controller's file system gave for one entry of the directory (or the file
// it names), as opposed to the line's failure, an unformatted medium, a controller without
// a file system or one still busy: the listing goes on past that entry.
bool entryRefused(int status)
{
    constexpr int kUnknownCommand = 6, kInProgress = 16, kBusy = 34, kPageChecksum = 169;
    return status != 0 && answeredStatus(status) && status != kUnknownCommand && status != kInProgress
           && status != kBusy && status != kPageChecksum;
}

// Sets a flag for the life of one operation.
struct BusyScope {
    bool &flag;
    explicit BusyScope(bool &f) : flag(f) { flag = true; }
    ~BusyScope() { flag = false; }
};

} // namespace

ControllerFileExplorer::ControllerFileExplorer(TMplComPort *port, int station,
                                               std::shared_ptr<RemoteFileHandles> handles)
    : m_controller(std::make_unique<TController>(port))
    , m_port(port)
    , m_station(station)
{
    m_controller->ShareHandles(std::move(handles));
    // The operations run from a window: no frame holds the window thread.
    m_controller->AwaitFrames = true;
    m_controller->OnProgress = [this](int, int done, int total) { return progress(done, total) != 0; };
}

ControllerFileExplorer::~ControllerFileExplorer() = default;

QString ControllerFileExplorer::AttributeText(uint16_t attributes)
{
    static const char letters[] = "ODFJPSLRH";
    QString text;
    for (int i = 0; i < 9; ++i)
        text += (attributes >> (8 - i)) & 1 ? QLatin1Char(letters[i]) : QLatin1Char('.');
    return text;
}

QString ControllerFileExplorer::DateText(const RemoteFileEntry &entry)
{
    return QString::asprintf("%02d/%02d/%4d %02d:%02d:%02d", entry.day(), entry.month(), entry.year(), entry.hours(),
                             entry.minutes(), entry.seconds());
}

bool ControllerFileExplorer::ask(int id, const QString &text)
{
    if (Ask)
        return Ask(id, text);
    return (id != 0 ? ShowMessageId(id) : ShowMessageString(text)) == MrYes;
}

void ControllerFileExplorer::processMessages()
{
    if (ProcessMessages)
        ProcessMessages();
}

int ControllerFileExplorer::progress(int amount, int total)
{
    if (amount == 0)
        SetProgressRange(total, 0);
    PostProgress(amount, NoMark);
    processMessages();
    return 0;
}

int ControllerFileExplorer::await(const std::function<int(std::function<void(int)>)> &post)
{
    TMplComPort *port = m_controller->Port();
    if (!port)
        return -1;
    return port->Await([&post](TMplComPort::AsyncDone done) {
        return post([done = std::move(done)](int r) { done(r, {}); });
    });
}

int ControllerFileExplorer::ReadInfo()
{
    return await([this](std::function<void(int)> done) { return ReadInfoAsync(std::move(done)); });
}

int ControllerFileExplorer::ReadInfoAsync(std::function<void(int status)> done)
{
    if (Busy())
        return ControllerStatus::FsBusy;
    const std::weak_ptr<int> alive = m_alive;
    const auto answer = [this, alive, done = std::move(done)](int r, const QByteArray &info) {
        if (alive.expired())
            return;
        m_outstanding = false;
        m_freeBytes = r == 0 && info.size() >= 8 ? freeBytesOf(LeReader(info).u32At(4)) : -1;
        if (done)
            done(r);
    };
    const int r = m_controller->ReadFileSystemInfoAsync(m_station, answer);
    if (r != 0) {
        m_freeBytes = -1;
        return r;
    }
    m_outstanding = true;
    return 0;
}

int ControllerFileExplorer::List()
{
    return await([this](std::function<void(int)> done) { return ListAsync(std::move(done)); });
}

int ControllerFileExplorer::ListAsync(std::function<void(int status)> done)
{
    if (Busy())
        return ControllerStatus::FsBusy;
    SetProgressRange(kEntries, Incremental);
    PostStepText(TxScan, -1);
    // A listing that fails leaves the rows of the last whole one: the window says they are
    // from the last reading, and a part or none of them would read as files gone. An
    // unformatted medium holds no files.
    QVector<Row> lastRead = std::exchange(m_rows, {});
    QStringList lastUnread = std::exchange(m_unread, {});
    const std::weak_ptr<int> alive = m_alive;
    const auto finish = [this, alive, lastRead, lastUnread, done = std::move(done)](int r) {
        if (alive.expired())
            return;
        m_outstanding = false;
        if (r != 0 && r != NotFormatted) {
            m_rows = lastRead;
            m_unread = lastUnread;
        }
        PostProgress(0, r == 0 ? Done : Failed);
        if (done)
            done(r);
    };
    const int r = listFrom(0, finish);
    if (r != 0) {
        m_rows = lastRead;
        m_unread = lastUnread;
        PostProgress(0, Failed);
        return r;
    }
    m_outstanding = true;
    return 0;
}

bool ControllerFileExplorer::NameFits(const QString &name)
{
    return platform::Cp1252::encode(name).size() <= LongestName;
}

int ControllerFileExplorer::refuseLongName(const QString &name)
{
    PostStepText(TxCopy, -1);
    PostProgress(0, Failed);
    fail(MkErw, LoadText(NameTooLong)
                    .arg(name, QString::number(platform::Cp1252::encode(name).size()), QString::number(LongestName)));
    return NameTooLong;
}

QString ControllerFileExplorer::UnreadEntriesText() const
{
    if (m_unread.isEmpty())
        return {};
    return LoadText(TextUnreadEntries).arg(QString::number(m_station), m_unread.join(QStringLiteral("; ")));
}

int ControllerFileExplorer::listFrom(int index, const std::function<void(int)> &finish)
{
    const std::weak_ptr<int> alive = m_alive;
    // The entry after this one, or the end of the listing.
    const auto next = [this, index, finish] {
        PostProgress(1, NoMark);
        const int r = index + 1 < kEntries ? listFrom(index + 1, finish) : 0;
        if (r != 0 || index + 1 == kEntries)
            finish(r);
    };
    const auto entryRead = [this, alive, index, finish, next](int r, const RemoteFileEntry &entry) {
        if (alive.expired())
            return;
        // The controller's own refusal of one entry (not an unformatted medium, not the
        // line): the entry is named and the others are listed all the same.
        if (entryRefused(r)) {
            m_unread << LoadText(TxEntryUnread)
                            .arg(QString::number(index + 1), PortFailureText::causeOnPort(m_port, r, m_station));
            next();
            return;
        }
        if (r != 0) {
            finish(r == PageChecksum ? NotFormatted : r);
            return;
        }
        const uint16_t attributes = entry.attributes();
        if (attributes == 0 || (attributes & RemoteFileEntry::Hidden) != 0) {
            next();
            return;
        }
        Row row;
        row.name = entry.name();
        row.date = DateText(entry);
        row.attributes = AttributeText(attributes);
        row.attributeWord = attributes;
        const auto sizeRead = [this, alive, finish, next, row](int r, qint64 size) mutable {
            if (alive.expired())
                return;
            // A name the controller cannot look up (one stored damaged, past its field):
            // named, and the listing goes on.
            if (entryRefused(r)) {
                m_unread << LoadText(TxFileUnread).arg(row.name, PortFailureText::causeOnPort(m_port, r, m_station));
                next();
                return;
            }
            if (r != 0) {
                finish(r);
                return;
            }
            row.size = size;
            m_rows.append(row);
            next();
        };
        if (const int posted = m_controller->RemoteFileSizeAsync(m_station, row.name, sizeRead); posted != 0)
            finish(posted);
    };
    return m_controller->ReadDirectoryEntryAsync(m_station, index, entryRead);
}

QString ControllerFileExplorer::PcWriteFailureText(const QString &path, int err)
{
    return LoadText(TxPcWriteFailed).arg(QDir::toNativeSeparators(path), FileFailureCause(err));
}

int ControllerFileExplorer::CopyToPc(const QString &name, const QString &target)
{
    ResetSteps();
    PostStepText(TxFetch, -1);
    m_pcWriteFailure.clear();
    m_copyFailure.clear();
    int r;
    r = ReleaseOrphanedHandles();
    bool tried = false;
    if (r == 0) {
        BusyScope busy(m_busy);
        tried = true;
        r = m_controller->CopyFileFromController(m_station, name, target);
    }
    if (r == ControllerStatus::ResourceWrite && m_controller->LastPcWriteError != 0) {
        m_pcWriteFailure = PcWriteFailureText(target, m_controller->LastPcWriteError);
    } else if (r != 0 && r != ControllerStatus::FileNotFound) {
        // The PC file is written only once the copy is whole: nothing of it was.
        const QString pcFile = QDir::toNativeSeparators(target);
        const QString cause = PortFailureText::causeOnPort(m_port, r, m_station);
        if (tried && m_controller->LastCopySize > 0)
            m_copyFailure = LoadText(TxCopyStopped)
                                .arg(name)
                                .arg(m_controller->LastCopyRead)
                                .arg(m_controller->LastCopySize)
                                .arg(pcFile, cause);
        else
            m_copyFailure = LoadText(TxCopyNotBegun).arg(name, pcFile, cause);
    }
    PostProgress(0, r == 0 ? Done : Failed);
    return r;
}

int ControllerFileExplorer::DeleteFile(const QString &name)
{
    ResetSteps();
    PostStepText(TxDelete, -1);
    int r;
    {
        BusyScope busy(m_busy);
        r = m_controller->DeleteRemoteFile(m_station, name);
    }
    PostProgress(0, r == 0 ? Done : UnconfirmedWrite::MayStillApply(r) ? Unsettled : Failed);
    return r;
}

void ControllerFileExplorer::SayDeleteSettled(const QString &name)
{
    const bool gone = std::none_of(m_rows.cbegin(), m_rows.cend(), [&name](const Row &row) {
        return row.name == name;
    });
    ResetSteps();
    PostStepText(TxDelete, -1);
    PostProgress(0, gone ? Done : Failed);
    PostStepText(TxScan, -1);
    PostProgress(0, Done);
}

int ControllerFileExplorer::Format()
{
    ResetSteps();
    PostStepText(TxFormat, -1);
    int r;
    {
        BusyScope busy(m_busy);
        r = m_controller->FormatFileSystem(m_station);
    }
    PostProgress(0, r == 0 ? Done : Failed);
    return r;
}

int ControllerFileExplorer::copyWithFreeHandle(const std::function<int()> &copy)
{
    const int r = copy();
    if (r != ControllerStatus::TooManyOpenFiles)
        return r;
    // No handle of the controller's is this session's (none open, no open in doubt): they
    // are another program's, and closing them would break its transfers.
    if (!m_controller->HoldsHandles())
        return HandlesTakenElsewhere;
    if (!ask(CloseSessionFiles, {}))
        return r;
    if (const int closed = m_controller->CloseSessionHandles(m_station); closed != 0)
        return closed;
    return copy();
}

bool ControllerFileExplorer::copyTouched(const QString &name, bool replacing, qint64 olderSize)
{
    if (m_controller->RemoteFileOpened())
        return true;
    // The copy ended before its open, on the PC side.
    if (m_controller->OpenStatus() == TController::NotOpened)
        return false;
    // No file of that name was there: whatever an open in doubt may have created goes.
    if (!replacing)
        return true;
    // An open whose reply was lost may have opened the file all the same (the frame sent
    // again is then refused): the older file is as it was only when its size still is.
    qint64 size = -1;
    int found = -1;
    // The line just failed: the question is asked again while it goes unanswered.
    for (int tries = 0; tries < TController::CloseTries; ++tries) {
        found = m_controller->RemoteFileSize(m_station, name, size);
        if (answeredStatus(found))
            break;
    }
    return (found == 0 && size != olderSize) || found == ControllerStatus::FileNotFound;
}

int ControllerFileExplorer::removeDamaged(const QString &name)
{
    PostStepText(TxDelete, -1);
    processMessages();
    int removed = m_controller->DeleteRemoteFile(m_station, name);
    if (removed == ControllerStatus::FileNotFound)
        removed = 0;
    PostProgress(0, removed == 0 ? Done : Failed);
    return removed;
}

void ControllerFileExplorer::fail(int kind, const QString &text)
{
    m_sendFailureKind = kind;
    m_sendFailure = text;
}

int ControllerFileExplorer::ReleaseOrphanedHandles()
{
    if (m_controller->OrphanedHandles().isEmpty())
        return 0;
    BusyScope busy(m_busy);
    return m_controller->CloseOrphanedHandles(m_station);
}

bool ControllerFileExplorer::NotAnswered(int status)
{
    static const int own[] = {NotFormatted,       NoArchive,         DamagedArchiveRemoved, DamagedArchiveLeft,
                              DamagedFileRemoved, DamagedFileLeft,   CloseSessionFiles,     HandlesTakenElsewhere,
                              OlderFileRemoved,   SendFailed,        NotFoundInController,  PcFileUnreadable,
                              ProjectNotStored,   OlderArchiveLeft,  NoRoomForFile,         DirectoryFull,
                              DirectoryFullForReplace, NameTooLong};
    return !answeredStatus(status) && std::find(std::begin(own), std::end(own), status) == std::end(own);
}

QString ControllerFileExplorer::causeLine(int status) const
{
    // The cause after "Cause:" as a clause ending its line as a sentence; a line that went
    // away names the port.
    return PortFailureText::causeOnPortEnded(m_port, status, m_station);
}

QString ControllerFileExplorer::StatusText(int status, const QString &name)
{
    if (status == ControllerStatus::FileNotFound && !name.isEmpty())
        return LoadText(NotFoundInController).arg(name);
    return LoadText(status);
}

int ControllerFileExplorer::readNames(QStringList &names)
{
    names.clear();
    for (int i = 0; i < kEntries; ++i) {
        processMessages();
        RemoteFileEntry entry;
        if (const int r = m_controller->ReadDirectoryEntry(m_station, i, entry); r != 0)
            return r;
        if (entry.inUse())
            names.append(entry.name());
    }
    return 0;
}

QString ControllerFileExplorer::temporaryName(const QString &name, const QStringList &names)
{
    // The delete and size requests carry at most 47 characters of a name.
    constexpr int kLongest = 47;
    for (int n = 0; n < 100; ++n) {
        const QString prefix = n == 0 ? QStringLiteral("~") : QStringLiteral("~%1").arg(n);
        const QString candidate = (prefix + name).left(kLongest);
        if (candidate != name && !names.contains(candidate))
            return candidate;
    }
    return {};
}

int ControllerFileExplorer::SendFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    m_sendFailure.clear();
    m_sendReached = false;
    ResetSteps();
    if (!NameFits(name))
        return refuseLongName(name);
    int r = ReleaseOrphanedHandles();
    // A file larger than the medium's free bytes fits neither as a new file nor as a
    // replacement: refused on the one request that says so, before the directory is read.
    const qint64 size = QFileInfo(path).size();
    const bool asked = r == 0 && size <= TController::MaxCopySize;
    const int info = asked ? ReadInfo() : 0;
    if (asked && info == 0 && m_freeBytes >= 0 && size > m_freeBytes) {
        PostStepText(TxCopy, -1);
        PostProgress(0, Failed);
        fail(MkErw, LoadText(NoRoomForFile).arg(name).arg(size).arg(m_freeBytes).arg(size));
        return NoRoomForFile;
    }
    SetProgressRange(kEntries, Incremental);
    PostStepText(TxFind, -1);
    // A controller that did not answer is not searched.
    if (asked && !answeredStatus(info))
        r = info;
    QStringList names;
    if (r == 0)
        r = readNames(names);
    const bool replacing = r == 0 && names.contains(name);
    if (replacing && !ask(0, QString::fromUtf8(kReplaceRemote))) {
        // The search step is done: its mark keeps the next step's mark on its row.
        PostProgress(0, Done);
        return 0;
    }
    // The older file's size, to tell afterwards whether an open in doubt replaced it.
    qint64 olderSize = -1;
    if (replacing && m_controller->RemoteFileSize(m_station, name, olderSize) != 0)
        olderSize = -1;
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;
    if (const int room = checkRoom(path, name, names, replacing, olderSize); room != 0) {
        // The copy is refused before anything is sent.
        PostStepText(TxCopy, -1);
        PostProgress(0, Failed);
        return room;
    }
    BusyScope busy(m_busy);
    m_sendReached = true;
    return store(path, name, names, replacing, olderSize, DroppedAttributes, QString(), DamagedFileRemoved,
                 DamagedFileLeft);
}

int ControllerFileExplorer::checkRoom(const QString &path, const QString &name, const QStringList &names,
                                      bool replacing, qint64 olderSize)
{
    // A replace writes the new file under a temporary name first: it needs a free entry
    // as a new file does.
    if (names.size() >= kEntries) {
        fail(MkErw, LoadText(replacing ? DirectoryFullForReplace : DirectoryFull).arg(name).arg(kEntries));
        return replacing ? DirectoryFullForReplace : DirectoryFull;
    }
    // A file larger than any copy takes is refused by the copy itself, as such.
    const qint64 size = QFileInfo(path).size();
    if (size > TController::MaxCopySize)
        return 0;
    const int r = ReadInfo();
    // A controller that does not give its free bytes is left to refuse the writes itself.
    if (r != 0)
        return answeredStatus(r) ? 0 : r;
    // Replacing: the new file whole beside the older one, then the older one's bytes
    // written over (its content goes at the open) while the copy is still there.
    const qint64 needed = replacing ? std::max(size, 2 * size - std::max<qint64>(olderSize, 0)) : size;
    if (m_freeBytes < 0 || needed <= m_freeBytes)
        return 0;
    fail(MkErw, LoadText(NoRoomForFile).arg(name).arg(size).arg(m_freeBytes).arg(needed));
    return NoRoomForFile;
}

int ControllerFileExplorer::store(const QString &path, const QString &name, const QStringList &names, bool replacing,
                                  qint64 olderSize, uint16_t attributes, const QString &secondText,
                                  int damagedRemoved, int damagedLeft)
{
    if (replacing)
        return replace(path, name, names, olderSize, attributes, secondText);
    SetProgressRange(int(QFileInfo(path).size()), Incremental);
    PostStepText(TxCopy, -1);
    const int r = copyWithFreeHandle(
        [&] { return m_controller->CopyFileToController(m_station, path, name, attributes, secondText); });
    PostProgress(0, r == 0 ? Done : Failed);
    if (r == 0 || untouched(r, name, path))
        return r;
    // Whatever the controller holds of a failed copy is not the file.
    const int removed = removeDamaged(name);
    if (removed == 0) {
        // A length that differs from the sent file's: the copy went through, damaged.
        if (r == ControllerStatus::InvalidLength && QFileInfo(path).size() <= TController::MaxCopySize)
            return damagedRemoved;
        return r;
    }
    if (answeredStatus(removed))
        return damagedLeft;
    // The controller stopped answering: what it keeps is removed and said once it
    // answers again.
    m_pending = PendingCheck {name, QString(), name, -1, QFileInfo(path).size(), false, Left::Partial};
    fail(MkErw, LoadText(TxSendFailed).arg(name, causeLine(r)) + QLatin1Char('\n') + LoadText(TxPartialLater).arg(name));
    return r;
}

bool ControllerFileExplorer::untouched(int r, const QString &name, const QString &path)
{
    // The PC file could not be read: nothing was sent.
    if (m_controller->OpenStatus() == TController::NotOpened) {
        if (r == ControllerStatus::FileNotFound)
            fail(MkErw, LoadText(PcFileUnreadable).arg(QDir::toNativeSeparators(path)));
        return true;
    }
    // The controller refused the open (no free handle): it created nothing, unless an
    // open of this session was answered twice (the second refused, the first taken).
    if (r == HandlesTakenElsewhere || m_controller->OpenStatus() == ControllerStatus::TooManyOpenFiles)
        return !m_controller->UncertainOpens();
    return !copyTouched(name, false, -1);
}

int ControllerFileExplorer::replace(const QString &path, const QString &name, const QStringList &names,
                                    qint64 olderSize, uint16_t attributes, const QString &secondText)
{
    const qint64 newSize = QFileInfo(path).size();
    const QString temporary = temporaryName(name, names);
    if (temporary.isEmpty())
        return ControllerStatus::TooManyOpenFiles;
    const QString head = QStringLiteral("%1\n");
    // A failure that left the older file untouched: the temporary copy goes (now, or once
    // the controller answers again), and the text says the older file is there as it was.
    const auto olderKept = [&](const QString &failed) {
        const int removed = removeDamaged(temporary);
        if (removed == 0)
            fail(MkErw, failed + LoadText(TxOlderKept).arg(name));
        else if (answeredStatus(removed))
            fail(MkErw, failed + LoadText(TxOlderKeptCopyLeft).arg(name, temporary, AsClause(LoadText(removed))));
        else {
            m_pending = PendingCheck {name, temporary, temporary, olderSize, newSize, true, Left::Partial};
            fail(MkErw, failed + LoadText(TxOlderKeptLater).arg(name, temporary));
        }
    };
    // The new file whole under the temporary name; not a second project archive meanwhile.
    const uint16_t temporaryAttributes = attributes & ~RemoteFileEntry::ProjectArchive;
    SetProgressRange(int(newSize), Incremental);
    PostStepText(TxCopy, -1);
    int r = copyWithFreeHandle([&] {
        return m_controller->CopyFileToController(m_station, path, temporary, temporaryAttributes, secondText);
    });
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0) {
        // Nothing of the temporary name was opened: nothing changed in the controller.
        if (untouched(r, temporary, path))
            return r;
        const QString failed = head.arg(LoadText(TxSendFailed).arg(name, causeLine(r)));
        olderKept(failed);
        return r;
    }

    // The new file is whole in the controller: now over the older one.
    SetProgressRange(int(newSize), Incremental);
    PostStepText(TxCopy, -1);
    const auto copy = [&] { return m_controller->CopyFileToController(m_station, path, name, attributes, secondText); };
    r = copyWithFreeHandle(copy);
    bool olderRemoved = false;
    // A controller that refuses to open an existing name for writing (a status of its
    // own, not "no free handle"): the older file is removed first after all.
    const int open = m_controller->OpenStatus();
    if (r != 0 && open > 0 && open < 256 && open != ControllerStatus::TooManyOpenFiles
        && open != ControllerStatus::FsInProgress && open != ControllerStatus::FsBusy) {
        if (m_controller->DeleteRemoteFile(m_station, name) == 0) {
            olderRemoved = true;
            r = copyWithFreeHandle(copy);
        }
    }
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0) {
        const QString failed = head.arg(LoadText(TxSendFailed).arg(name, causeLine(r)));
        if (!olderRemoved && (r == HandlesTakenElsewhere || !copyTouched(name, true, olderSize))) {
            // The older file was not touched: the temporary copy goes, nothing else changed.
            olderKept(failed);
            return r;
        }
        // The older file is lost; the new one stays whole under the temporary name.
        QString text = failed + LoadText(TxOlderLost).arg(name, temporary) + QLatin1Char(' ');
        const int removed = olderRemoved && m_controller->OpenStatus() == TController::NotOpened ? 0 : removeDamaged(name);
        if (removed == 0)
            text += LoadText(TxBrokenRemoved).arg(name, temporary);
        else if (answeredStatus(removed))
            text += LoadText(TxBrokenLeft).arg(name, AsClause(LoadText(removed)));
        else {
            m_pending = PendingCheck {name, temporary, name, olderSize, newSize, true, Left::OlderLost};
            text += LoadText(TxBrokenLater).arg(name);
        }
        fail(MkErw, text);
        return OlderFileRemoved;
    }

    // The file is replaced: the temporary copy goes.
    const int removed = removeDamaged(temporary);
    if (removed != 0) {
        if (answeredStatus(removed)) {
            fail(MkWaw, LoadText(TxTemporaryLeft).arg(name, temporary, LoadText(TxRemoveIt).arg(AsClause(LoadText(removed)))));
        } else {
            m_pending = PendingCheck {name, temporary, temporary, olderSize, newSize, true, Left::Temporary};
            fail(MkWaw, LoadText(TxTemporaryLeft).arg(name, temporary, LoadText(TxRemoveLater)));
        }
    }
    return 0;
}

int ControllerFileExplorer::CheckPending(QString &text, int &kind)
{
    text.clear();
    kind = MkInw;
    if (!m_pending)
        return 0;
    const PendingCheck p = *m_pending;
    ResetSteps();
    // The broken transfer's handle first: the controller closes it before anything else.
    if (const int closed = ReleaseOrphanedHandles(); !answeredStatus(closed))
        return closed;
    BusyScope busy(m_busy);
    PostStepText(TxDelete, -1);
    processMessages();
    const int deleted = m_controller->DeleteRemoteFile(m_station, p.partial);
    PostProgress(0, deleted == 0 || deleted == ControllerStatus::FileNotFound ? Done : Failed);
    // Still no answer: the check waits for the next one.
    if (!answeredStatus(deleted))
        return deleted;
    m_pending.reset();
    const int removed = deleted == ControllerStatus::FileNotFound ? 0 : deleted;
    const auto sizeOf = [this](const QString &name) {
        qint64 size = -1;
        const int r = m_controller->RemoteFileSize(m_station, name, size);
        return r == 0 ? size : -1;
    };
    const qint64 now = sizeOf(p.name);
    const qint64 temporary = p.replacing ? sizeOf(p.temporary) : -1;
    // A file gone is put down to the send (the copy removed, the older file lost in the
    // replacement) only while the controller holds what the send left beside it; a
    // controller that restarted empty or was formatted holds neither, and a file it does
    // not hold is then said absent, with no cause.
    bool sendsDoing = false;
    switch (p.left) {
    case Left::Partial: sendsDoing = p.replacing ? now >= 0 && now == p.olderSize : deleted == 0; break;
    case Left::OlderLost: sendsDoing = temporary >= 0 && temporary == p.newSize; break;
    case Left::Temporary: sendsDoing = now >= 0 && now == p.newSize; break;
    }
    QStringList lines {LoadText(TxBackHead).arg(m_station).arg(p.name)};
    if (now < 0 && p.left == Left::OlderLost && sendsDoing)
        lines << LoadText(TxNowOlderLost).arg(p.name);
    else if (now < 0)
        lines << LoadText(!p.replacing && sendsDoing ? TxNowRemoved : TxNowAbsent).arg(p.name);
    else if (p.replacing && p.left == Left::Partial && now == p.olderSize)
        lines << LoadText(TxNowOlder).arg(p.name).arg(now);
    else if (p.left == Left::Temporary && now == p.newSize)
        lines << LoadText(TxNowNew).arg(p.name).arg(now);
    else
        lines << LoadText(TxNowSize).arg(p.name).arg(now);
    if (p.replacing) {
        if (temporary < 0)
            lines << LoadText(sendsDoing ? TxNowRemoved : TxNowAbsent).arg(p.temporary);
        else if (p.left == Left::OlderLost && temporary == p.newSize)
            lines << LoadText(TxNowNew).arg(p.temporary).arg(temporary);
        else
            lines << LoadText(TxNowSize).arg(p.temporary).arg(temporary);
    }
    if (removed != 0)
        lines << LoadText(TxNowLeft).arg(p.partial, AsClause(LoadText(removed)));
    if (now < 0 && p.replacing) {
        kind = MkErw;
        if (p.left == Left::OlderLost && temporary == p.newSize)
            lines << LoadText(TxSendAgain).arg(p.name, p.temporary);
    }
    text = lines.join(QLatin1Char('\n'));
    return 0;
}

int ControllerFileExplorer::SendProject(const QString &pjwPath, const QByteArray &password)
{
    m_sendFailure.clear();
    const QFileInfo pjw(pjwPath);
    const QString archive = pjw.absolutePath() + QLatin1Char('/') + pjw.completeBaseName() + QStringLiteral(".APP");
    ResetSteps();
    if (const QString name = QFileInfo(archive).fileName(); !NameFits(name))
        return refuseLongName(name);
    PostStepText(TxPack, -1);
    processMessages();
    int r = ProjectArchive::Pack(pjwPath, password, archive);
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;

    // The controller's project archives are only looked at here: none is touched before
    // the new one is stored. The one of the new archive's name is replaced once the new one
    // is whole in the controller (the controller cannot rename a file); those of other
    // names go once the new one is stored.
    const QString name = QFileInfo(archive).fileName();
    bool replacing = false;
    QStringList names;
    QStringList others;
    PostStepText(TxProjectSearch, -1);
    SetProgressRange(kEntries, Incremental);
    r = ReleaseOrphanedHandles();
    for (int i = 0; i < kEntries && r == 0; ++i) {
        processMessages();
        RemoteFileEntry entry;
        r = m_controller->ReadDirectoryEntry(m_station, i, entry);
        if (r == 0 && entry.inUse() && entry.name() == name)
            replacing = true;
        else if (r == 0 && (entry.attributes() & RemoteFileEntry::ProjectArchive) != 0)
            others << entry.name();
        if (r == 0 && entry.inUse() && entry.name() != name)
            names.append(entry.name());
        PostProgress(1, NoMark);
    }
    if (replacing)
        names.append(name);
    qint64 olderSize = -1;
    if (r == 0 && replacing && m_controller->RemoteFileSize(m_station, name, olderSize) != 0)
        olderSize = -1;
    PostProgress(0, r == 0 ? Done : Failed);
    // What the controller holds after a send that stored nothing: the archives of other
    // names, and the one of the new archive's name as it was.
    const auto holds = [&]() {
        const QStringList kept = replacing ? QStringList(name) + others : others;
        return kept.isEmpty() ? LoadText(TxNoStoredProject)
                              : LoadText(TxStoredProjectKept).arg(kept.join(QStringLiteral("\", \"")));
    };
    if (r != 0) {
        // The directory was not read whole: what the controller holds is not known, but
        // nothing was written to it.
        m_sendFailure = LoadText(ProjectNotStored).arg(causeLine(r), LoadText(TxNothingWritten));
        m_sendFailureKind = MkErw;
        return r;
    }
    if (const int room = checkRoom(archive, name, names, replacing, olderSize); room != 0) {
        PostStepText(TxCopy, -1);
        PostProgress(0, Failed);
        m_sendFailure = !m_sendFailure.isEmpty()
                            ? m_sendFailure + QLatin1Char('\n') + holds()
                            : LoadText(ProjectNotStored).arg(LoadText(room), LoadText(TxNothingWritten));
        m_sendFailureKind = MkErw;
        return room;
    }
    r = store(archive, name, names, replacing, olderSize, ArchiveAttributes, platform::Cp1252::decode(password),
              DamagedArchiveRemoved, DamagedArchiveLeft);
    if (r == 0)
        return removeOlderArchives(name, others);
    if (m_sendFailure.isEmpty()) {
        // Nothing of the new archive's name changed in the controller.
        if (!(r == DamagedArchiveRemoved && others.isEmpty() && !replacing)) {
            m_sendFailure = LoadText(ProjectNotStored).arg(causeLine(r), holds());
            m_sendFailureKind = MkErw;
        }
    } else if (!others.isEmpty()) {
        // The send's own text says what went with the archive of that name; the others stay.
        m_sendFailure += QLatin1Char('\n')
                         + LoadText(TxStoredProjectKept).arg(others.join(QStringLiteral("\", \"")));
    }
    return r;
}

int ControllerFileExplorer::removeOlderArchives(const QString &stored, const QStringList &older)
{
    if (older.isEmpty())
        return 0;
    PostStepText(TxSweep, -1);
    SetProgressRange(int(older.size()), Incremental);
    for (const QString &name : older) {
        processMessages();
        int r = m_controller->DeleteRemoteFile(m_station, name);
        if (r == ControllerStatus::FileNotFound)
            r = 0;
        PostProgress(1, NoMark);
        if (r != 0) {
            PostProgress(0, Failed);
            m_sendFailure = LoadText(OlderArchiveLeft).arg(stored, name, causeLine(r));
            return OlderArchiveLeft;
        }
    }
    PostProgress(0, Done);
    return 0;
}

int ControllerFileExplorer::FindArchive(QString &name, int *failure)
{
    if (failure)
        *failure = 0;
    for (int i = 0; i < kEntries; ++i) {
        RemoteFileEntry entry;
        if (const int r = m_controller->ReadDirectoryEntry(m_station, i, entry); r != 0) {
            if (failure)
                *failure = r;
            break;
        }
        if ((entry.attributes() & RemoteFileEntry::ProjectArchive) != 0) {
            name = entry.name();
            return 0;
        }
    }
    return NoArchive;
}

int ControllerFileExplorer::RecoverProject(const QString &name, const QString &folder, const QByteArray &password,
                                           QString &projectPath)
{
    projectPath.clear();
    // The name comes from the controller: it may only name a file, never a path.
    if (!ProjectArchive::IsPlainFileName(name))
        return ProjectArchive::BadName;
    ResetSteps();
    PostStepText(TxFetch, -1);
    // The fetched archive lives in a private temporary file, removed whatever happens;
    // a file of the archive's name in the chosen folder is left alone.
    QTemporaryFile local(QDir::tempPath() + QStringLiteral("/korveltmpXXXXXX.app"));
    int r = local.open() ? 0 : ProjectArchive::NoTemporary;
    local.close();
    if (r == 0)
        r = ReleaseOrphanedHandles();
    if (r == 0)
        r = m_controller->CopyFileFromController(m_station, name, local.fileName(),
                                                 platform::Cp1252::decode(password));
    if (r == 0) {
        r = ProjectArchive::Unpack(local.fileName(), password, folder, [this](const QStringList &) {
            return ask(TxReplaceLocal, QString());
        });
    }
    if (r == 0) {
        const QString base = QFileInfo(name).completeBaseName() + QStringLiteral(".PJW");
        const QString found = platform::FilePaths::findNoCase(folder, base);
        projectPath = found.isEmpty() ? QDir(folder).filePath(base) : found;
    }
    PostProgress(0, r == 0 ? Done : Failed);
    return r;
}
