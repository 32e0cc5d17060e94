#include "korvel/online/ControllerFileExplorer.h"

#include "comm/TController.h"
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
};

const char *const kReplaceRemote =
    "YN2:Arquivo já existe no equipamento remoto. Substitui ?||File already exists in the remote device. Replace it?";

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

int ControllerFileExplorer::ReadInfo()
{
    QByteArray info;
    const int r = m_controller->ReadFileSystemInfo(m_station, info);
    m_freeBytes = r == 0 && info.size() >= 8 ? qint64(LeReader(info).u32At(4)) : -1;
    return r;
}

int ControllerFileExplorer::List()
{
    BusyScope busy(m_busy);
    SetProgressRange(kEntries, Incremental);
    PostStepText(TxScan, -1);
    m_rows.clear();
    int r = 0;
    for (int j = 0; j < kEntries; ++j) {
        processMessages();
        RemoteFileEntry entry;
        r = m_controller->ReadDirectoryEntry(m_station, j, entry);
        if (r != 0) {
            if (r == PageChecksum)
                r = NotFormatted;
            break;
        }
        const uint16_t attributes = entry.attributes();
        if (attributes != 0 && (attributes & RemoteFileEntry::Hidden) == 0) {
            Row row;
            row.name = entry.name();
            r = m_controller->RemoteFileSize(m_station, row.name, row.size);
            if (r != 0)
                break;
            row.date = DateText(entry);
            row.attributes = AttributeText(attributes);
            row.attributeWord = attributes;
            m_rows.append(row);
        }
        PostProgress(1, NoMark);
    }
    PostProgress(0, r == 0 ? Done : Failed);
    return r;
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
    if (r != ControllerStatus::TooManyOpenFiles || !m_controller->HoldsHandles() || !ask(CloseSessionFiles, {}))
        return r;
    if (const int closed = m_controller->CloseSessionHandles(m_station); closed != 0)
        return closed;
    return copy();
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
    ResetSteps();
    SetProgressRange(kEntries, Incremental);
    PostStepText(TxFind, -1);
    RemoteFileEntry entry;
    int r = m_controller->FindRemoteFile(m_station, name, entry);
    if (r == 0) {
        if (!ask(0, QString::fromUtf8(kReplaceRemote))) {
            // The search step is done: its mark keeps the next step's mark on its row.
            PostProgress(0, Done);
            return 0;
        }
        BusyScope busy(m_busy);
        r = m_controller->DeleteRemoteFile(m_station, name);
    } else if (r == ControllerStatus::FileNotFound) {
        r = 0;
    }
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;
    SetProgressRange(int(QFileInfo(path).size()), Incremental);
    PostStepText(TxCopy, -1);
    {
        BusyScope busy(m_busy);
        r = copyWithFreeHandle([&] { return m_controller->CopyFileToController(m_station, path, DroppedAttributes); });
    }
    PostProgress(0, r == 0 ? Done : Failed);
    if (r == 0)
        return 0;
    // Whatever the controller holds of a failed copy is not the file.
    BusyScope busy(m_busy);
    if (removeDamaged(name) != 0)
        return DamagedFileLeft;
    // A length that differs from the sent file's: the copy went through, damaged.
    if (r == ControllerStatus::InvalidLength && QFileInfo(path).size() <= TController::MaxCopySize)
        return DamagedFileRemoved;
    return r;
}

int ControllerFileExplorer::SendProject(const QString &pjwPath, const QByteArray &password)
{
    const QFileInfo pjw(pjwPath);
    const QString archive = pjw.absolutePath() + QLatin1Char('/') + pjw.completeBaseName() + QStringLiteral(".APP");
    ResetSteps();
    PostStepText(TxPack, -1);
    processMessages();
    int r = ProjectArchive::Pack(pjwPath, password, archive);
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;

    PostStepText(TxSweep, -1);
    SetProgressRange(kEntries, Incremental);
    for (int i = 0; i < kEntries && r == 0; ++i) {
        processMessages();
        RemoteFileEntry entry;
        r = m_controller->ReadDirectoryEntry(m_station, i, entry);
        if (r == 0 && (entry.attributes() & RemoteFileEntry::ProjectArchive) != 0)
            r = m_controller->DeleteRemoteFile(m_station, entry.name());
        PostProgress(1, NoMark);
    }
    PostProgress(0, r == 0 ? Done : Failed);
    if (r != 0)
        return r;

    SetProgressRange(int(QFileInfo(archive).size()), Incremental);
    PostStepText(TxCopy, -1);
    r = copyWithFreeHandle([&] {
        return m_controller->CopyFileToController(m_station, archive, ArchiveAttributes,
                                                  platform::Cp1252::decode(password));
    });
    PostProgress(0, r == 0 ? Done : Failed);
    if (r == 0)
        return 0;

    // Whatever the controller holds of a failed copy is not the project.
    if (removeDamaged(QFileInfo(archive).fileName()) != 0)
        return DamagedArchiveLeft;
    // A length that differs from the sent archive's: the copy went through, damaged.
    if (r == ControllerStatus::InvalidLength && QFileInfo(archive).size() <= TController::MaxCopySize)
        return DamagedArchiveRemoved;
    return r;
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
