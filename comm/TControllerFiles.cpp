// The controller file system: command 135 requests through a submit-and-poll engine.

#include "comm/TController.h"

#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"

#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using namespace ControllerStatus;

namespace {

constexpr int kFileCommand = 135;
constexpr int kSubmit = 1, kPoll = 0;
constexpr int kFlagsData = 2, kFlagsNone = 0, kFlagsRelease = 1;
constexpr int kLimit = 100;
constexpr int kNameField = 48;
constexpr int kSecondField = 16;
constexpr int kReadReply = 244;
constexpr int kFirstHandle = 1, kLastHandle = 5;

enum Sub { FormatStep = 4, FormatFinish = 8, Open = 9, CloseFile = 10, Size = 13, OpenSize = 14, Delete = 17,
           Info = 23, DirEntry = 24, WriteChunk = 25, ReadChunk = 26 };

QByteArray header(int sub)
{
    QByteArray p;
    p.append(char(sub)).append('\0');
    return p;
}

// A name field of `width` bytes; `terminated` keeps room for a closing zero.
QByteArray nameField(const QString &name, int width, bool terminated)
{
    QByteArray bytes = platform::Cp1252::encode(name).left(terminated ? width - 1 : width);
    bytes.resize(width, '\0');
    return bytes;
}


// Writes a file copied from the controller through a save file, as the shared whole-file
// write does, keeping the system's error number (errno) of a failure in `err`: it is read
// right after the call that failed, before anything else can change it.
bool writeWholeNamingCause(const QString &path, const QByteArray &data, int &err)
{
    const auto failed = [&err] {
        err = errno != 0 ? errno : EIO;
        return false;
    };
    err = 0;
    QSaveFile out(path);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly))
        return failed();
    errno = 0;
    if (out.write(data) != data.size()) {
        failed();
        out.cancelWriting();
        return false;
    }
    errno = 0;
    return platform::FilePaths::commitSave(out) || failed();
}

// Whether the controller answered: done, or a status of its own. Anything else is a
// failure of the line, the port or the PC side.
bool answered(int status)
{
    return status >= 0 && status <= 255;
}

uint32_t failedExchanges(const TMplComPort *port)
{
    return port ? port->Statistics()[ScpLinkStatistics::FailedExchanges] : 0;
}


// The frames of one file-system request: the submit, sent again while the controller says
// it is busy; the polls while the request is in progress; the release of its result. The
// synchronous, the awaited and the asynchronous paths all run these steps.
class FileSystemExchange
{
public:
    struct Frame {
        int lead;
        QByteArray framed; // a count byte and the packet
        int room;          // the reply bytes it may bring
    };

    FileSystemExchange(const QByteArray &packet, int room, int flags, int submitLimit, int pollLimit)
        : m_room(room), m_flags(flags), m_submitLimit(submitLimit), m_pollLimit(pollLimit)
        , m_buffer(std::max(room, 0), '\0'), m_length(room)
    {
        m_submit.append(char(packet.size())).append(packet);
        const char sub = packet.at(0);
        m_poll.append(char(2)).append(sub).append(char(flags));
        m_release.append(char(2)).append(sub).append(char(kFlagsRelease));
    }

    bool finished() const { return m_phase == Finished; }
    // The wait before the next frame, in milliseconds.
    int pause() const { return m_pause; }
    Frame frame() const
    {
        switch (m_phase) {
        case Submit: return {kSubmit, m_submit, 0};
        case Poll: return {kPoll, m_poll, wantsData() ? m_room : 0};
        default: return {kPoll, m_release, 0};
        }
    }
    // The answer to the frame just sent: its status and the bytes it brought.
    void take(int status, const QByteArray &reply)
    {
        // The controller's own statuses (in progress, busy, a refusal) are answers, though
        // the frame layer counts each as a failed exchange: they are kept apart from
        // failures of the line (see OpenRemoteFile).
        if (status > 0 && status <= 255)
            ++m_statusReplies;
        m_pause = 0;
        switch (m_phase) {
        case Submit:
            m_status = status;
            if (status == FsBusy) {
                if (m_submitLimit > 0 && m_tries < m_submitLimit) {
                    ++m_tries;
                    m_pause = 1;
                } else if (m_submitLimit == -1) {
                    m_pause = 5;
                } else {
                    m_length = 0;
                    m_phase = Finished;
                }
                return;
            }
            if (status != FsInProgress) {
                if (status != 0)
                    m_length = 0;
                m_phase = Finished;
                return;
            }
            m_tries = 0;
            m_phase = Poll;
            return;
        case Poll:
            m_status = status;
            if (status == FsDone) {
                if (wantsData()) {
                    const int n = std::min(int(reply.size()), m_room);
                    std::copy_n(reply.constData(), n, m_buffer.data());
                    m_length = n;
                    m_written = n;
                } else {
                    m_length = 0;
                }
            } else if (status == FsInProgress && m_pollLimit > 0 && m_tries < m_pollLimit) {
                ++m_tries;
                m_pause = 1;
                return;
            } else if (status == FsInProgress && m_pollLimit == -1) {
                ++m_tries;
                m_pause = 5;
                return;
            } else {
                m_length = 0;
            }
            m_phase = Release;
            return;
        default:
            m_phase = Finished;
            return;
        }
    }
    // The request's status, once finished.
    int status() const { return m_status == FsDoneNoData ? 0 : m_status; }
    // The reply as the caller's buffer of `room` bytes holds it, up to the reply length.
    QByteArray reply() const { return m_buffer.left(std::max(m_length, 0)); }
    // The bytes a poll wrote into the buffer.
    int written() const { return m_written; }
    int statusReplies() const { return m_statusReplies; }

private:
    enum Phase { Submit, Poll, Release, Finished };
    bool wantsData() const { return (m_flags & kFlagsData) != 0; }

    int m_room, m_flags, m_submitLimit, m_pollLimit;
    QByteArray m_submit, m_poll, m_release;
    Phase m_phase = Submit;
    int m_tries = 0;
    int m_pause = 0;
    int m_status = 0;
    QByteArray m_buffer;
    int m_length;
    int m_written = 0;
    int m_statusReplies = 0;
};

// The request bytes of a frame of the file command as the port sends them.
QByteArray fileRequest(const FileSystemExchange::Frame &f)
{
    return char(f.lead) + f.framed.mid(1);
}

} // namespace

int TController::FileSystemRequest(int station, const QByteArray &packet, uint8_t *reply, int &replyLength,
                                   int flags, int submitLimit, int pollLimit)
{
    if (!Port() || packet.isEmpty() || packet.size() > 255)
        return -1;
    FileSystemExchange exchange(packet, (flags & kFlagsData) != 0 ? replyLength : 0, flags, submitLimit, pollLimit);
    while (!exchange.finished()) {
        Pause(exchange.pause());
        const FileSystemExchange::Frame f = exchange.frame();
        QByteArray bytes;
        int r;
        if (AwaitFrames) {
            TMplComPort *port = Port();
            const QPointer<TMplComPort> alive(port);
            r = port->Await([&](TMplComPort::AsyncDone done) {
                return port->RequestAsync(station, kFileCommand, fileRequest(f), f.room, std::move(done));
            }, &bytes);
            // The component went during the wait.
            if (!alive) {
                replyLength = 0;
                return r;
            }
        } else {
            QByteArray buffer(std::max(f.room, 1), '\0');
            int length = f.room;
            uint8_t *into = f.room > 0 ? reinterpret_cast<uint8_t *>(buffer.data()) : nullptr;
            r = Port()->SendFileCommand(station, f.lead, false, length, into,
                                        reinterpret_cast<const uint8_t *>(f.framed.constData()));
            if (r == 0 && f.room > 0)
                bytes = buffer.left(std::clamp(length, 0, f.room));
        }
        exchange.take(r, bytes);
    }
    m_statusReplies = exchange.statusReplies();
    const QByteArray received = exchange.reply();
    if (reply && exchange.written() > 0)
        std::memcpy(reply, received.constData(), size_t(std::min<qsizetype>(exchange.written(), received.size())));
    replyLength = int(received.size());
    return exchange.status();
}

int TController::FileSystemRequestAsync(int station, const QByteArray &packet, int replyRoom, int flags,
                                        int submitLimit, int pollLimit, FileDone done)
{
    if (!Port() || packet.isEmpty() || packet.size() > 255)
        return -1;
    auto exchange = std::make_shared<FileSystemExchange>(packet, (flags & kFlagsData) != 0 ? replyRoom : 0, flags,
                                                         submitLimit, pollLimit);
    // Each frame's answer sends the next (after the pause the controller asked for); the
    // chain holds itself through the callback and ends when the port component goes.
    auto step = std::make_shared<std::function<int()>>();
    QPointer<TMplComPort> port(Port());
    *step = [port, station, exchange, done, weak = std::weak_ptr<std::function<int()>>(step)]() -> int {
        const FileSystemExchange::Frame f = exchange->frame();
        return port->RequestAsync(station, kFileCommand, fileRequest(f), f.room,
                                  [port, exchange, done, self = weak.lock()](int r, const QByteArray &bytes) {
            exchange->take(r, bytes);
            if (exchange->finished()) {
                if (done)
                    done(exchange->status(), exchange->reply());
                return;
            }
            const auto next = [port, exchange, done, self] {
                const int posted = port ? (*self)() : int(ScpStatus::ServerNotActive);
                if (posted != 0) {
                    // The next frame could not be posted: the request ends with why.
                    if (done)
                        done(posted, {});
                }
            };
            if (exchange->pause() > 0 && port)
                QTimer::singleShot(exchange->pause(), port, next);
            else
                next();
        });
    };
    return (*step)();
}

int TController::FormatFileSystem(int station)
{
    Progress(station, 0, 512);
    int none = 0;
    for (int step = 0; step < 512; ++step) {
        QByteArray packet = header(FormatStep);
        packet.append(char(step & 0xFF)).append(char(step >> 8)).append(2, '\0');
        none = 0;
        const int r = FileSystemRequest(station, packet, nullptr, none, kFlagsNone, kLimit, kLimit);
        if (r != 0)
            return r;
        Progress(station, 1, 512);
    }
    none = 0;
    return FileSystemRequest(station, header(FormatFinish), nullptr, none, kFlagsNone, kLimit, kLimit);
}

namespace {

// The requests the listing makes, built and decoded once for the synchronous and the
// asynchronous paths.
QByteArray directoryEntryPacket(int index)
{
    QByteArray packet = header(DirEntry);
    packet.append(char(index));
    return packet;
}

int directoryEntryOf(int r, const QByteArray &reply, RemoteFileEntry &entry)
{
    if (r != 0)
        return r;
    // The bytes a short reply did not carry stay zero.
    entry.bytes = reply.left(RemoteFileEntry::Size);
    entry.bytes.resize(RemoteFileEntry::Size, '\0');
    return 0;
}

QByteArray sizePacket(const QString &name)
{
    QByteArray packet = header(Size);
    packet.append(nameField(name, kNameField, true));
    return packet;
}

int sizeOf(int r, const QByteArray &reply, qint64 &size)
{
    size = -1;
    if (r != 0)
        return r;
    if (reply.size() < 4)
        return InvalidLength;
    size = qint64(LeReader(reply).u32At(0));
    return 0;
}

constexpr int kInfoReply = 18;

QByteArray infoPacket()
{
    QByteArray packet = header(Info);
    packet.append('\0');
    return packet;
}

int infoOf(int r, const QByteArray &reply, QByteArray &info)
{
    if (r == 0) {
        info = reply.left(kInfoReply);
        info.resize(kInfoReply, '\0');
    }
    return r;
}

} // namespace

int TController::FileRequest(int station, const QByteArray &packet, int room, QByteArray &reply)
{
    reply = QByteArray(room, '\0');
    int length = room;
    const int r = FileSystemRequest(station, packet, reinterpret_cast<uint8_t *>(reply.data()), length, kFlagsData,
                                    kLimit, kLimit);
    reply.truncate(std::clamp(length, 0, room));
    return r;
}

int TController::ReadDirectoryEntry(int station, int index, RemoteFileEntry &entry)
{
    QByteArray reply;
    const int r = FileRequest(station, directoryEntryPacket(index), RemoteFileEntry::Size, reply);
    return directoryEntryOf(r, reply, entry);
}

int TController::ReadDirectoryEntryAsync(int station, int index,
                                         std::function<void(int status, const RemoteFileEntry &entry)> done)
{
    return FileSystemRequestAsync(station, directoryEntryPacket(index), RemoteFileEntry::Size, kFlagsData, kLimit,
                                  kLimit, [done = std::move(done)](int r, const QByteArray &reply) {
                                      RemoteFileEntry entry;
                                      r = directoryEntryOf(r, reply, entry);
                                      if (done)
                                          done(r, entry);
                                  });
}

int TController::FindRemoteFile(int station, const QString &name, RemoteFileEntry &entry)
{
    for (int i = 0; i < 32; ++i) {
        const int r = ReadDirectoryEntry(station, i, entry);
        if (r != 0)
            return r;
        if (entry.inUse() && entry.name() == name)
            return 0;
    }
    return FileNotFound;
}

int TController::DeleteRemoteFile(int station, const QString &name)
{
    QByteArray packet = header(Delete);
    packet.append(nameField(name, kNameField, true));
    int none = 0;
    return FileSystemRequest(station, packet, nullptr, none, kFlagsNone, kLimit, kLimit);
}

int TController::DeleteFilesByAttribute(int station, uint16_t mask)
{
    int deleted = 0;
    for (int i = 0; i < 32; ++i) {
        RemoteFileEntry entry;
        int r = ReadDirectoryEntry(station, i, entry);
        if (r != 0)
            return r;
        if (!entry.inUse() || (entry.attributes() & mask) == 0)
            continue;
        bool veto = false;
        if (OnDeleteQuery)
            OnDeleteQuery(entry.name(), veto);
        if (veto)
            continue;
        r = DeleteRemoteFile(station, entry.name());
        if (r != 0)
            return r;
        ++deleted;
    }
    return deleted == 0 ? FileNotFound : 0;
}

int TController::OpenRemoteFile(int station, int &handle, const QString &name, int mode, uint16_t attributes,
                                const QString &secondText)
{
    QByteArray packet = header(Open);
    packet.append(char(mode)).append(char(attributes & 0xFF)).append(char(attributes >> 8));
    packet.append(nameField(name, kNameField, false));
    packet.append(nameField(secondText, kSecondField, false));
    uint8_t reply = 0;
    int length = 1;
    const uint32_t failuresBefore = failedExchanges(Port());
    const int r = FileSystemRequest(station, packet, &reply, length, kFlagsData, kLimit, kLimit);
    handle = r == 0 && length >= 1 ? reply : FailedHandle;
    if (handle >= kFirstHandle && handle <= kLastHandle && !m_handles->held.contains(handle)) {
        m_handles->held.append(handle);
        m_handles->orphaned.removeAll(handle);
    }
    // A frame of the open failed on the line and was sent again, or the open went
    // unanswered: the controller may have opened a file whose handle it never reported.
    // The controller's own statuses (in progress, busy) are counted as failed exchanges
    // by the frame layer too, but they were answers.
    const uint32_t failures = failedExchanges(Port()) - failuresBefore;
    if (failures > uint32_t(m_statusReplies) || !answered(r))
        m_handles->uncertain = true;
    if (r == 0 && length < 1)
        return InvalidLength;
    return r;
}

int TController::CloseRemoteFile(int station, int handle)
{
    QByteArray packet = header(CloseFile);
    packet.append(char(handle));
    // A close lost on the line would leave the controller's handle taken until its
    // handles run out; closing a handle twice is harmless, so an unanswered close is sent
    // again until the controller answers or the link is lost.
    int r = 0;
    for (int unanswered = 0; unanswered < CloseTries; ++unanswered) {
        int none = 0;
        r = FileSystemRequest(station, packet, nullptr, none, kFlagsNone, kLimit, kLimit);
        if (r == 0)
            forgetHandle(handle);
        // Answered (closed, or refused by the controller), or the port gave up the link.
        if (answered(r) || !Port() || Port()->PortState() != TMplComPort::PortReady)
            break;
    }
    return r;
}

void TController::ShareHandles(std::shared_ptr<RemoteFileHandles> handles)
{
    if (handles)
        m_handles = std::move(handles);
}

void TController::forgetHandle(int handle)
{
    m_handles->held.removeAll(handle);
    m_handles->orphaned.removeAll(handle);
}

void TController::closeEnded(int station, int handle)
{
    CloseRemoteFile(station, handle);
    // The transfer is over: a handle whose close went unanswered is closed once the
    // controller answers again.
    if (m_handles->held.contains(handle) && !m_handles->orphaned.contains(handle))
        m_handles->orphaned.append(handle);
}

int TController::CloseOrphanedHandles(int station)
{
    const QList<int> handles = m_handles->orphaned;
    for (const int h : handles) {
        const int r = CloseRemoteFile(station, h);
        if (!answered(r))
            return r;
        // Closed, or refused as not open: either way the controller no longer holds it.
        forgetHandle(h);
    }
    return 0;
}

int TController::CloseSessionHandles(int station)
{
    QList<int> handles = m_handles->held;
    if (m_handles->uncertain) {
        handles.clear();
        for (int h = kFirstHandle; h <= kLastHandle; ++h)
            handles.append(h);
    }
    // A handle the controller does not have open may be refused: only a close the line
    // loses ends the walk.
    for (const int h : handles) {
        const int r = CloseRemoteFile(station, h);
        if (!answered(r))
            return r;
        forgetHandle(h);
    }
    m_handles->uncertain = false;
    return 0;
}

int TController::ReadRemoteFile(int station, int handle, QByteArray &buffer, int &count)
{
    const int total = count;
    count = 0;
    buffer.clear();
    Progress(station, 0, total);
    int remaining = total;
    while (remaining > 0) {
        const int chunk = std::min(FileChunk, remaining);
        QByteArray packet = header(ReadChunk);
        packet.append(char(handle)).append(char(chunk));
        QByteArray reply(kReadReply, '\0');
        int length = kReadReply;
        const int r = FileSystemRequest(station, packet, reinterpret_cast<uint8_t *>(reply.data()), length,
                                        kFlagsData, kLimit, kLimit);
        Progress(station, chunk, total);
        if (r != 0)
            return r;
        const int n = length >= 2 ? uint8_t(reply.at(1)) : 0;
        if (n == 0)
            break;
        // A count the chunk or the reply cannot hold is a damaged reply, not data.
        if (n > chunk || n > length - 2)
            return InvalidLength;
        buffer.append(reply.constData() + 2, n);
        count += n;
        if (n < chunk)
            break;
        remaining -= chunk;
    }
    return 0;
}

int TController::WriteRemoteFile(int station, int handle, const QByteArray &data)
{
    const int total = int(data.size());
    Progress(station, 0, total);
    for (int done = 0; done < total;) {
        const int chunk = std::min(FileChunk, total - done);
        QByteArray packet = header(WriteChunk);
        packet.append(char(handle)).append(char(chunk));
        packet.append(data.constData() + done, chunk);
        packet.append(FileChunk - chunk, '\0');
        int none = 0;
        const int r = FileSystemRequest(station, packet, nullptr, none, kFlagsNone, kLimit, kLimit);
        if (r != 0)
            return r;
        Progress(station, chunk, total);
        done += chunk;
    }
    return 0;
}

qint64 TController::OpenFileSize(int station, int handle, int &statusByte)
{
    QByteArray packet = header(OpenSize);
    packet.append(char(handle)).append('\0');
    QByteArray reply(6, '\0');
    int length = 6;
    const int r = FileSystemRequest(station, packet, reinterpret_cast<uint8_t *>(reply.data()), length, kFlagsData,
                                    kLimit, kLimit);
    if (r != 0 || length < 6)
        return -1;
    statusByte = uint8_t(reply.at(1));
    return qint64(LeReader(reply).u32At(2));
}

int TController::RemoteFileSize(int station, const QString &name, qint64 &size)
{
    QByteArray reply;
    const int r = FileRequest(station, sizePacket(name), 4, reply);
    return sizeOf(r, reply, size);
}

int TController::RemoteFileSizeAsync(int station, const QString &name,
                                     std::function<void(int status, qint64 size)> done)
{
    return FileSystemRequestAsync(station, sizePacket(name), 4, kFlagsData, kLimit, kLimit,
                                  [done = std::move(done)](int r, const QByteArray &reply) {
                                      qint64 size = -1;
                                      r = sizeOf(r, reply, size);
                                      if (done)
                                          done(r, size);
                                  });
}

int TController::ReadFileSystemInfo(int station, QByteArray &info)
{
    QByteArray reply;
    const int r = FileRequest(station, infoPacket(), kInfoReply, reply);
    return infoOf(r, reply, info);
}

int TController::ReadFileSystemInfoAsync(int station, std::function<void(int status, const QByteArray &info)> done)
{
    return FileSystemRequestAsync(station, infoPacket(), kInfoReply, kFlagsData, kLimit, kLimit,
                                  [done = std::move(done)](int r, const QByteArray &reply) {
                                      QByteArray info;
                                      r = infoOf(r, reply, info);
                                      if (done)
                                          done(r, info);
                                  });
}

int TController::CopyFileToController(int station, const QString &pcPath, uint16_t attributes,
                                       const QString &secondText)
{
    return CopyFileToController(station, pcPath, QString(), attributes, secondText);
}

int TController::CopyFileToController(int station, const QString &pcPath, const QString &remoteName,
                                       uint16_t attributes, const QString &secondText)
{
    // The controller name is the last part of the path, whichever separator it uses.
    const qsizetype cut = std::max(pcPath.lastIndexOf(QLatin1Char('\\')), pcPath.lastIndexOf(QLatin1Char('/')));
    const QString name = remoteName.isEmpty() ? pcPath.mid(cut + 1) : remoteName;
    m_remoteFileOpened = false;
    m_openStatus = NotOpened;
    // The PC file is read whole first: a file that cannot be read, or one too big, leaves
    // whatever the controller holds under that name as it was.
    QFile file(pcPath);
    if (!file.open(QIODevice::ReadOnly))
        return FileNotFound;
    if (file.size() > MaxCopySize)
        return InvalidLength;
    const QByteArray content = file.readAll();
    const bool whole = content.size() == file.size();
    file.close();
    if (!whole)
        return ResourceRead;
    int handle = FailedHandle;
    int r = OpenRemoteFile(station, handle, name, OpenForWriting, attributes, secondText);
    m_openStatus = r == 0 && handle == RefusedHandle ? TooManyOpenFiles : r;
    if (r != 0)
        return r;
    if (handle == RefusedHandle)
        return TooManyOpenFiles;
    m_remoteFileOpened = true;
    if (const int written = WriteRemoteFile(station, handle, content); written != 0) {
        // The controller refusing a chunk (its status, 1..255) is the resource's write
        // failure; a line that failed under the copy is named as itself.
        r = (written > 0 && written < 256) || written == -1 ? ResourceWrite : written;
    } else {
        // A chunk whose reply was lost is written again by the frame retry; only a
        // controller file exactly as long as the PC file is the file that was sent.
        int statusByte = 0;
        if (OpenFileSize(station, handle, statusByte) != content.size())
            r = InvalidLength;
    }
    closeEnded(station, handle);
    return r;
}

int TController::CopyFileFromController(int station, const QString &name, const QString &pcPath,
                                         const QString &secondText)
{
    int handle = FailedHandle;
    LastCopySize = -1;
    LastCopyRead = 0;
    int r = OpenRemoteFile(station, handle, name, OpenForReading, 0, secondText);
    if (r == 0 && handle == RefusedHandle)
        r = FileNotFound;
    QByteArray content;
    if (r == 0) {
        int statusByte = 0;
        const qint64 size = OpenFileSize(station, handle, statusByte);
        if (size < 0) {
            r = InvalidLength;
        } else if (size > 0) {
            LastCopySize = size;
            int count = int(std::min<qint64>(size, MaxCopySize));
            r = size > MaxCopySize ? InvalidLength : ReadRemoteFile(station, handle, content, count);
            LastCopyRead = count;
            // A copy shorter than the size the controller announced is not the file.
            if (r == 0 && count != size)
                r = InvalidLength;
        }
    }
    LastPcWriteError = 0;
    if (r == 0 && !writeWholeNamingCause(pcPath, content, LastPcWriteError))
        r = ResourceWrite;
    closeEnded(station, handle);
    return r;
}
