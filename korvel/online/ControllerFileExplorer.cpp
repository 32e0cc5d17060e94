#include "korvel/online/ControllerFileExplorer.h"

#include "comm/TController.h"
#include "comm/TMplComPort.h"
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


using namespace InfoProgress;

namespace {

constexpr int kEntries = 32;

// Step texts.
enum Text {
    TxScan = 26333, TxFind = 26334, TxCopy = 26335, TxFormat = 26336, TxFetch = 26337, TxDelete = 26338,
    TxPack = 26339, TxSweep = 26340, TxReplaceLocal = 26341,
    TxPcWriteFailed = 26343,
    TxStoredProjectKept = 59702, TxNoStoredProject = 59703,
};

const char *const kReplaceRemote =
    "YN2:Arquivo já existe no equipamento remoto. Substitui ?||File already exists in the remote device. Replace it?";

// The controller answered (done, or a status of its own), as opposed to a failure of the
// line or the PC side.
bool answeredStatus(int status)
{
    return status >= 0 && status <= 255;
}

// Sets a flag for the life of one operation.
struct BusyScope {
    bool &flag;
    explicit BusyScope(bool &f) : flag(f) { flag = true; }
    ~BusyScope() { flag = false; }
};

} // namespace

ControllerFileExplorer::ControllerFileExplorer(TMplComPort *port, int station)
    : m_controller(std::make_unique<TController>(port))
    , m_station(station)
{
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
        m_freeBytes = r == 0 && info.size() >= 8 ? qint64(LeReader(info).u32At(4)) : -1;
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
    m_rows.clear();
    const std::weak_ptr<int> alive = m_alive;
    const auto finish = [this, alive, done = std::move(done)](int r) {
        if (alive.expired())
            return;
        m_outstanding = false;
        PostProgress(0, r == 0 ? Done : Failed);
        if (done)
            done(r);
    };
    const int r = listFrom(0, finish);
    if (r != 0) {
        PostProgress(0, Failed);
        return r;
    }
    m_outstanding = true;
    return 0;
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
    const auto entryRead = [this, alive, finish, next](int r, const RemoteFileEntry &entry) {
        if (alive.expired())
            return;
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
    int r;
    {
        BusyScope busy(m_busy);
        r = m_controller->CopyFileFromController(m_station, name, target);
    }
    if (r == ControllerStatus::ResourceWrite && m_controller->LastPcWriteError != 0)
        m_pcWriteFailure = PcWriteFailureText(target, m_controller->LastPcWriteError);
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
    PostProgress(0, r == 0 ? Done : Failed);
    return r;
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

int ControllerFileExplorer::SendFile(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    m_sendFailure.clear();
    ResetSteps();
    SetProgressRange(kEntries, Incremental);
    PostStepText(TxFind, -1);
    RemoteFileEntry entry;
    int r = m_controller->FindRemoteFile(m_station, name, entry);
    const bool replacing = r == 0;
    if (replacing) {
        if (!ask(0, QString::fromUtf8(kReplaceRemote))) {
            // The search step is done: its mark keeps the next step's mark on its row.
            PostProgress(0, Done);
            return 0;
        }
    } else if (r == ControllerStatus::FileNotFound) {
        r = 0;
    }
    // The older file's size, to tell afterwards whether an open in doubt replaced it.
    qint64 olderSize = -1;
    if (replacing && m_controller->RemoteFileSize(m_station, name, olderSize) != 0)
        olderSize = -1;
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;
    // The controller has no command to rename a file: the older file cannot wait under
    // its name while the new one arrives under another. It is replaced by the open of the
    // new one for writing, so that nothing of it is touched before the PC file was read
    // whole and the controller gave a handle for the new one (no free handle, a lost
    // line: the older file stays as it was).
    SetProgressRange(int(QFileInfo(path).size()), Incremental);
    PostStepText(TxCopy, -1);
    bool olderRemoved = false;
    {
        BusyScope busy(m_busy);
        const auto copy = [&] { return m_controller->CopyFileToController(m_station, path, DroppedAttributes); };
        r = copyWithFreeHandle(copy);
        // A controller that refuses to open an existing name for writing (a status of its
        // own, not "no free handle"): the older file is removed first after all.
        const int open = m_controller->OpenStatus();
        if (replacing && r != 0 && open > 0 && open < 256 && open != ControllerStatus::TooManyOpenFiles
            && open != ControllerStatus::FsInProgress && open != ControllerStatus::FsBusy) {
            const int removed = m_controller->DeleteRemoteFile(m_station, name);
            if (removed == 0) {
                olderRemoved = true;
                r = copyWithFreeHandle(copy);
            }
        }
    }
    PostProgress(0, r == 0 ? Done : Failed);
    if (r == 0)
        return 0;
    if (r == HandlesTakenElsewhere)
        return r;
    const bool touched = olderRemoved || copyTouched(name, replacing, olderSize);
    // Nothing of that name was opened: a file that was there is there as it was.
    if (!touched)
        return r;
    // Whatever the controller holds of a failed copy is not the file.
    int result = r;
    if (!olderRemoved || m_controller->OpenStatus() != TController::NotOpened) {
        BusyScope busy(m_busy);
        if (removeDamaged(name) != 0)
            return DamagedFileLeft;
        // A length that differs from the sent file's: the copy went through, damaged.
        if (r == ControllerStatus::InvalidLength && QFileInfo(path).size() <= TController::MaxCopySize)
            result = DamagedFileRemoved;
    }
    if (replacing) {
        // The older file of that name is gone with the failed copy: the user is told so.
        m_sendFailure = LoadText(OlderFileRemoved).arg(name, LoadText(result));
        return OlderFileRemoved;
    }
    return result;
}

int ControllerFileExplorer::SendProject(const QString &pjwPath, const QByteArray &password)
{
    m_sendFailure.clear();
    const QFileInfo pjw(pjwPath);
    const QString archive = pjw.absolutePath() + QLatin1Char('/') + pjw.completeBaseName() + QStringLiteral(".APP");
    ResetSteps();
    PostStepText(TxPack, -1);
    processMessages();
    int r = ProjectArchive::Pack(pjwPath, password, archive);
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;

    // The controller's project archives are only looked at here: none is touched before
    // the new one is stored. The one of the new archive's name is replaced by the open of
    // the new one (the controller cannot rename a file), so that a send that fails before
    // its open, for want of a handle among others, leaves it as it was; those of other
    // names go once the new one is stored.
    const QString name = QFileInfo(archive).fileName();
    bool replacing = false;
    QStringList others;
    PostStepText(TxSweep, -1);
    SetProgressRange(kEntries, Incremental);
    for (int i = 0; i < kEntries && r == 0; ++i) {
        processMessages();
        RemoteFileEntry entry;
        r = m_controller->ReadDirectoryEntry(m_station, i, entry);
        if (r == 0 && entry.inUse() && entry.name() == name)
            replacing = true;
        else if (r == 0 && (entry.attributes() & RemoteFileEntry::ProjectArchive) != 0)
            others << entry.name();
        PostProgress(1, NoMark);
    }
    qint64 olderSize = -1;
    if (r == 0 && replacing && m_controller->RemoteFileSize(m_station, name, olderSize) != 0)
        olderSize = -1;
    PostProgress(0, r == 0 ? Done : Failed);
    // What the controller holds after a send that stored nothing: the archives of other
    // names, and the one of the new archive's name unless the failed copy took it.
    const auto holds = [&](bool olderKept) {
        const QStringList kept = olderKept && replacing ? QStringList(name) + others : others;
        return kept.isEmpty() ? LoadText(TxNoStoredProject)
                              : LoadText(TxStoredProjectKept).arg(kept.join(QStringLiteral("\", \"")));
    };
    const auto notStored = [&](int cause) {
        m_sendFailure = LoadText(ProjectNotStored).arg(LoadText(cause), holds(true));
        return cause;
    };
    if (r != 0)
        return notStored(r);

    SetProgressRange(int(QFileInfo(archive).size()), Incremental);
    PostStepText(TxCopy, -1);
    r = copyWithFreeHandle([&] {
        return m_controller->CopyFileToController(m_station, archive, ArchiveAttributes,
                                                  platform::Cp1252::decode(password));
    });
    PostProgress(0, r == 0 ? Done : Failed);
    if (r == 0)
        return removeOlderArchives(name, others);
    // Nothing of that name was opened: an archive that was there is there as it was.
    if (r == HandlesTakenElsewhere || !copyTouched(name, replacing, olderSize))
        return notStored(r);

    // Whatever the controller holds of a failed copy is not the project.
    if (removeDamaged(name) != 0)
        return DamagedArchiveLeft;
    int result = r;
    // A length that differs from the sent archive's: the copy went through, damaged.
    if (r == ControllerStatus::InvalidLength && QFileInfo(archive).size() <= TController::MaxCopySize)
        result = DamagedArchiveRemoved;
    if (replacing) {
        // The older archive of that name went with the open of the new one.
        m_sendFailure = LoadText(ProjectReplacedAndLost).arg(name, LoadText(result), holds(false));
        return OlderFileRemoved;
    }
    // Its own text says that the controller keeps nothing of it.
    if (result == DamagedArchiveRemoved && others.isEmpty())
        return result;
    return notStored(result);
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
            m_sendFailure = LoadText(OlderArchiveLeft).arg(stored, name, LoadText(r));
            return OlderArchiveLeft;
        }
    }
    PostProgress(0, Done);
    return 0;
}

int ControllerFileExplorer::FindArchive(QString &name)
{
    for (int i = 0; i < kEntries; ++i) {
        RemoteFileEntry entry;
        if (m_controller->ReadDirectoryEntry(m_station, i, entry) != 0)
            break;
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
