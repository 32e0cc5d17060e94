/*
 * Identifies a controller over a TMplComPort, reads and writes its setup records, writes its
 * memory and switches it between loader and application mode. Identification picks the record
 * reads by generation, keeps the records in members and fills a PlcIdentStruct from them.
 * Retryable steps open with BeginStep and hand failures to AfterFailure, where OnRetry chooses
 * between another try and a cancel. For code blocks, BeginWritePass arms a watch on lost links,
 * WriteFlashBlock remembers the pages it programmed, and CheckWrittenPages compares them after a
 * loss. EndRewriteWatch then drops that state.
 */
#include "comm/TController.h"

#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QThread>

#include <algorithm>
#include <cstring>

using namespace ControllerStatus;

namespace {

constexpr int kDescription = 142;
constexpr int kServiceCode = 153;
constexpr int kProgramPage = 154;
constexpr int kLoaderCode = 155;
constexpr int kPageBuffer = 156;
constexpr int kWriteSetup = 157;
constexpr int kReadSetup = 158;
constexpr int kSetupReply = 176;
// Largest data piece of one request, shared by page loading, reading back and memory writes.
// LoadPageBuffer sends the piece length as a single byte, so this must not exceed 255.
constexpr int kPagePiece = 192;
constexpr int kSubReadSetupGI = 18;
constexpr int kSubReadId = 2;
constexpr int kRestartLoader = 83;
constexpr int kLeaveLoader = 2;
constexpr int kPortStatus = 96;
constexpr int kPings = 5;

// The record decoders of the setup and description reads, shared by the identification
// that waits and the one that does not.
int decodeGIISetup(const QByteArray &wire, QByteArray &out)
{
    // A record that already has the right size enters the conversion with its old bytes; one of
    // another size starts out zeroed.
    if (out.size() != GIISetup::RecordSize)
        out = QByteArray(GIISetup::RecordSize, '\0');
    return GIISetupBaseFromWire(wire, out);
}

int decodeGIIIDescription(const QByteArray &wire, QByteArray &out)
{
    // A short reply leaves the caller's record untouched, while one refused for its version has
    // already replaced it, so callers must go by the status.
    if (wire.size() < DeviceDesc::Size)
        return int(ScpStatus::ReplyInconsistent);
    out = wire;
    if (LeReader(out).u16At(DeviceDesc::Version) < 2000)
        return int(ScpStatus::InvalidBaseVersion);
    // A space is code 32; it is stored as 33 before the identification is filled from this record.
    if (out.at(DeviceDesc::ModelCode) == ' ')
        out[DeviceDesc::ModelCode] = char(33);
    return 0;
}

int decodeGIIISetup(const QByteArray &wire, QByteArray &out)
{
    if (wire.size() < SetupBase::Size)
        return int(ScpStatus::ReplyInconsistent);
    out = wire;
    const LeReader setup(out);
    // The checksum is tested before the version, since a damaged base cannot vouch for its version
    // field. The sum starts at byte 2 and so leaves out the two bytes that hold it.
    if (setup.u16At(SetupBase::Checksum) != SetupBaseChecksum(out, 2, SetupBase::Size - 2))
        return int(ScpStatus::InvalidBaseCrc);
    if (setup.u16At(SetupBase::Version) < SetupBase::GIIIVersion)
        return int(ScpStatus::InvalidBaseVersion);
    return 0;
}

} // namespace

QString RemoteFileEntry::name() const
{
    // Covers bytes 2 to 49 of the entry.
    const QByteArray field = bytes.mid(2, 48);
    return platform::Cp1252::decodeZ(field.constData(), field.size());
}

uint16_t RemoteFileEntry::attributes() const
{
    return LeReader(bytes).u16At(57);
}

TController::TController(TMplComPort *port)
    : m_port(port)
{
}

TController::~TController() = default;

// ---- helpers ----------------------------------------------------------------------------

int TController::Command(int station, int command, const QByteArray &request, QByteArray *reply, int replySize)
{
    if (!m_port)
        return -1;
    // At least one byte is allocated, so a command that expects no reply still hands the port a
    // real buffer.
    QByteArray buffer(std::max(replySize, 1), '\0');
    // Goes in as the request length and is read afterwards as the reply length. A 7-byte answer to
    // a request for 176 is therefore returned as 7 bytes, and the clamp below keeps an odd count
    // within the buffer.
    int count = int(request.size());
    const int r = m_port->SendCommand(station, command, false, replySize,
                                      reinterpret_cast<uint8_t *>(buffer.data()), count,
                                      reinterpret_cast<const uint8_t *>(request.constData()));
    if (reply)
        *reply = r == 0 ? buffer.left(std::clamp(count, 0, replySize)) : QByteArray();
    return r;
}

int TController::ServiceCommand(int station, int subFunction, const QByteArray &request, QByteArray *reply,
                                int replySize)
{
    return m_port ? m_port->ServiceRequest(station, subFunction, request, reply, replySize) : -1;
}

bool TController::Ask(int id, const QStringList &values)
{
    // Passed on as a function because the two ways of asking differ: OnQuestion receives the
    // finished text, while the message box is given the id and this function.
    const auto fill = [&values](const QString &t) { return FillTextPlaces(t, values); };
    if (OnQuestion)
        return OnQuestion(fill(LoadText(id)));
    return ShowMessageIdFilled(id, fill, MkYn2) == MrYes;
}

void TController::Pause(int ms)
{
    Pause(Sleep, ms);
}

void TController::Pause(const Sleeper &sleep, int ms)
{
    // Also keeps a negative time from turning into a huge unsigned one in the cast below.
    if (ms <= 0)
        return;
    if (sleep)
        sleep(ms);
    else
        QThread::msleep(ulong(ms));
}

void TController::ProcessMessages()
{
    if (OnIdle)
        OnIdle();
}

// Returns true when the hook wants the write stopped. A negative count takes back bytes that were
// reported earlier.
bool TController::Progress(int station, int done, int total)
{
    // Counted even without a hook, because the rewrite logic uses the sum to work out how much to
    // take back.
    m_passBytes += done;
    return OnProgress && OnProgress(station, done, total);
}

// Must run before each pass. It leaves m_firstLinkFailure alone, so the failure that ended an
// earlier pass can still be named when the whole write gives up.
void TController::BeginWritePass()
{
    m_rewriteOnLinkLoss = true;
    m_linkLost = false;
    m_passBytes = 0;
    m_written.clear();
}

void TController::EndRewriteWatch()
{
    m_rewriteOnLinkLoss = false;
    m_firstLinkFailure = 0;
    m_written.clear();
}

// Failures that are not the link's are ignored. If a lost link gives status A and the retry gives
// link failure B, a watched write keeps A as the first and B as the last.
void TController::NoteFailure(int status)
{
    if (!PortFailureText::isLinkFailure(status))
        return;
    m_linkLost = true;
    m_lastLinkFailure = status;
    if (m_rewriteOnLinkLoss && m_firstLinkFailure == 0)
        m_firstLinkFailure = status;
}

// Replaces a status only if it is one of the reconnection failures listed and a first link failure
// is on record; other statuses come back as they are.
int TController::StoppingLinkFailure(int status) const
{
    // A connection that could not be made again after the link was lost (refused, timed
    // out) only followed what stopped the write.
    namespace S = ScpStatus;
    const bool reconnection = status == S::Refused || status == S::ConnectTimeout || status == S::AccessTimeout
                              || status == S::NetworkNotFound || status == S::SocketGeneric;
    return m_firstLinkFailure != 0 && reconnection ? m_firstLinkFailure : status;
}

// Announces the step to the hook with status 0 before anything is sent, which gives the user a
// chance to cancel. Without a hook the step simply starts.
int TController::BeginStep(StepRun &step)
{
    if (!OnRetry)
        return 0;
    bool cancel = false;
    OnRetry(step.code, step.counter, cancel, 0);
    return cancel ? Aborted : 0;
}

// Returns 0 to mean "try again", not success; a non-zero result ends the step. Without OnRetry the
// first failure is final.
int TController::AfterFailure(StepRun &step, int status)
{
    NoteFailure(status);
    // A port that closed under the step (its line went away) fails every retry at once:
    // the step ends with the status rather than asking to try again; so does a wait the
    // user cancelled.
    if (!OnRetry || status == ScpStatus::ChannelNotOpen || status == ScpStatus::ServerNotActive || status == Aborted)
        return status;
    ++step.counter;
    bool cancel = false;
    OnRetry(step.code, step.counter, cancel, status);
    return cancel ? Aborted : 0;
}

// Runs the whole callable again for each retry, so it must be repeatable from its start. There is
// no limit here: the hook ends the loop by cancelling.
int TController::Attempt(StepRun &step, const std::function<int()> &attempt)
{
    for (;;) {
        const int r = attempt();
        if (r == 0)
            return 0;
        const int end = AfterFailure(step, r);
        if (end != 0)
            return end;
    }
}

// ---- setup bases and descriptions -------------------------------------------------------

int TController::ReadRecord(int station, int command, int replySize, QByteArray &record, const RecordCodec &decode)
{
    QByteArray wire;
    const int r = Command(station, command, {}, &wire, replySize);
    if (r != 0)
        return r;
    return decode(wire, record);
}

int TController::WriteSetupBase(int station, const QByteArray &record, int lengthOffset, const RecordCodec &encode)
{
    QByteArray wire;
    const int r = encode(record, wire);
    if (r != 0)
        return r;
    // The record's own length byte limits what is sent: 120 sends 120 bytes, and 200 with a
    // 176-byte wire form sends 176. The unsigned cast keeps lengths above 127 from turning
    // negative.
    const int n = std::min<int>(uint8_t(record.at(lengthOffset)), int(wire.size()));
    return Command(station, kWriteSetup, wire.left(n));
}

int TController::ReadGIISetup(int station, QByteArray &record)
{
    return ReadRecord(station, kReadSetup, kSetupReply, record, decodeGIISetup);
}

int TController::WriteGIISetup(int station, const QByteArray &record)
{
    const LeReader setup(record);
    // Loader records with a version below 1100 need a yes first; a no sends nothing and returns
    // Aborted.
    if (setup.u16At(GIISetup::FirmwareType) == FirmwareLoader && setup.u16At(GIISetup::FirmwareVersion) < 1100
        && !Ask(16419))
        return Aborted;
    return WriteSetupBase(station, record, GIISetup::Length, GIISetupBaseToWire);
}

int TController::ReadDuoDescription(int station, QByteArray &record)
{
    return ReadRecord(station, kDescription, DeviceDesc::Size, record, DeviceIdentFromWire);
}

int TController::ReadDuoSetup(int station, QByteArray &record)
{
    return ReadRecord(station, kReadSetup, kSetupReply, record, SetupBaseFromWire);
}

int TController::WriteDuoSetup(int station, const QByteArray &record)
{
    return WriteSetupBase(station, record, SetupBase::Length, SetupBaseToWire);
}

int TController::ReadGIIIDescription(int station, QByteArray &record)
{
    return ReadRecord(station, kDescription, DeviceDesc::Size, record, decodeGIIIDescription);
}

int TController::ReadGIIIDescriptionAsync(int station, std::function<void(int, const QByteArray &)> done)
{
    if (!m_port)
        return -1;
    // The callback does not capture this object, so the answer may arrive after the controller
    // object is gone. A failed read or decode hands over an empty record.
    return m_port->RequestAsync(station, kDescription, {}, DeviceDesc::Size,
                                [done = std::move(done)](int r, const QByteArray &wire) {
                                    QByteArray record;
                                    if (r == 0)
                                        r = decodeGIIIDescription(wire, record);
                                    if (done)
                                        done(r, r == 0 ? record : QByteArray());
                                });
}

int TController::ReadGIIISetup(int station, QByteArray &record)
{
    return ReadRecord(station, kReadSetup, SetupBase::Size, record, decodeGIIISetup);
}

int TController::WriteGIIISetup(int station, QByteArray &record)
{
    if (record.size() != SetupBase::Size)
        return -1;
    // Stored in the caller's record, low byte first: a sum of 0x1234 puts 0x34 in byte 0 and 0x12
    // in byte 1. decodeGIIISetup checks the same range when reading.
    const uint16_t sum = SetupBaseChecksum(record, 2, SetupBase::Size - 2);
    record[0] = char(sum & 0xFF);
    record[1] = char(sum >> 8);
    return Command(station, kWriteSetup, record);
}

// ---- identification ---------------------------------------------------------------------

void TController::FillIdentGI(PlcIdentStruct &ident) const
{
    ::FillIdentGI(GISetupRecord, GIIdBytes, ident);
}

// The leading :: in the body is needed: a plain call would find this member, whose parameters do
// not fit.
void TController::FillIdentGII(PlcIdentStruct &ident) const
{
    ::FillIdentGII(GIISetupRecord, ident);
}

void TController::FillIdentDuo(PlcIdentStruct &ident) const
{
    ::FillIdentDuo(DuoSetupRecord, DuoDescriptionRecord, ident);
}

void TController::FillIdentGIII(PlcIdentStruct &ident) const
{
    ::FillIdentGIII(GIIISetupRecord, GIIIDescriptionRecord, ident);
}

bool TController::CheckGISetupChecksum(const QByteArray &base)
{
    return ::CheckGISetupChecksum(base);
}

// Accepts a base of any length by cutting or zero-padding it to Size. Both areas are blanked, so
// their bytes cannot be read from the decoded record.
void TController::DecodeGISetup(const QByteArray &base, SetupBaseGI &record)
{
    SetupBaseGI decoded;
    QByteArray bytes = base.left(SetupBaseGI::Size);
    bytes.resize(SetupBaseGI::Size, '\0');
    decoded.fromBytes(bytes);
    decoded.areaA = {};
    decoded.areaB = {};
    record = decoded;
}

int TController::ReadGIIdBytes(int station, QByteArray &id)
{
    QByteArray reply;
    const int r = ServiceCommand(station, kSubReadId, {}, &reply, 7);
    // An answer of another length still counts as success but leaves id as it was; after
    // TakeGISetup that means seven zero bytes.
    if (r == 0 && reply.size() == 7)
        id = reply;
    return r;
}

int TController::Identify(int station, PlcIdentStruct &ident)
{
    // Cleared first, so values from an earlier controller cannot survive a failed identification.
    ident = PlcIdentStruct{};
    StepRun generation{StepGeneration};
    int r = BeginStep(generation);
    if (r == 0)
        r = Attempt(generation, [&] { return m_port ? m_port->ReadDeviceGeneration(station, ident) : -1; });
    if (r != 0)
        return r;
    return IdentifyGeneration(station, ident.generation, ident);
}

int TController::IdentifyGeneration(int station, int generation, PlcIdentStruct &ident)
{
    StepRun setup{StepSetup};
    // An unknown generation is no failure: the caller gets 0 and an ident without the setup
    // details, so it has to look at the generation itself.
    if (generation < 1 || generation > 4)
        return 0;
    int r = BeginStep(setup);
    if (r != 0)
        return r;
    // The two newer generations read a setup base and then a description.
    using Reader = int (TController::*)(int, QByteArray &);
    using Filler = void (TController::*)(PlcIdentStruct &) const;
    // Both reads share one step, so the retry counter runs on from the setup read into the
    // description read. ident is filled only after both have succeeded.
    const auto readBoth = [&](Reader readSetup, QByteArray &setupRecord, Reader readDescription,
                              QByteArray &descriptionRecord, Filler fill) {
        int s = Attempt(setup, [&] { return (this->*readSetup)(station, setupRecord); });
        if (s == 0)
            s = Attempt(setup, [&] { return (this->*readDescription)(station, descriptionRecord); });
        if (s == 0)
            (this->*fill)(ident);
        return s;
    };
    switch (generation) {
    case 4:
        return readBoth(&TController::ReadGIIISetup, GIIISetupRecord, &TController::ReadGIIIDescription,
                        GIIIDescriptionRecord, &TController::FillIdentGIII);
    case 3:
        return readBoth(&TController::ReadDuoSetup, DuoSetupRecord, &TController::ReadDuoDescription,
                        DuoDescriptionRecord, &TController::FillIdentDuo);
    case 2:
        r = Attempt(setup, [&] { return ReadGIISetup(station, GIISetupRecord); });
        if (r == 0)
            FillIdentGII(ident);
        return r;
    default:
        // Reached for generation 1 alone, given the range test above. Setup, checksum and id bytes
        // form one attempt, so a failure in the id read fetches the setup again as well.
        r = Attempt(setup, [&] {
            QByteArray base;
            int s = ServiceCommand(station, kSubReadSetupGI, {}, &base, SetupBaseGI::Size);
            if (s != 0)
                return s;
            s = TakeGISetup(base);
            if (s != 0)
                return s;
            return ReadGIIdBytes(station, GIIdBytes);
        });
        if (r == 0)
            FillIdentGI(ident);
        return r;
    }
}

int TController::TakeGISetup(const QByteArray &base)
{
    if (base.size() != SetupBaseGI::Size)
        return ScpStatus::ReplyInconsistent;
    // The record is decoded even if the checksum is wrong, so GISetupRecord is valid only when 0
    // is returned.
    const bool sound = CheckGISetupChecksum(base);
    DecodeGISetup(base, GISetupRecord);
    if (!sound)
        return ScpStatus::InvalidBaseCrc;
    // Zeroed before the id read, so a short answer cannot leave the bytes of a previously
    // identified controller.
    GIIdBytes = QByteArray(7, '\0');
    return 0;
}

// Chains the reads through callbacks and uses no retry step: the first failure is reported through
// done and ends the identification. The return value tells only whether the first request was
// posted.
int TController::IdentifyAsync(int station, std::function<void(int status, const PlcIdentStruct &ident)> done)
{
    TMplComPort *port = m_port;
    if (!port)
        return -1;
    // The port outlives its requests; this object may not: its answers then go nowhere.
    const std::weak_ptr<bool> alive = m_alive;
    // Shared because the report function is copied into several callbacks; the copies all lead to
    // the one done function.
    auto finish = std::make_shared<std::function<void(int, const PlcIdentStruct &)>>(std::move(done));
    const auto report = [finish](int r, const PlcIdentStruct &ident) {
        if (*finish)
            (*finish)(r, ident);
    };
    // One record read of the identification: `decode` takes the reply into this object's
    // record; `then` goes on, or the failure ends the identification.
    using Then = std::function<void()>;
    const auto read = [this, port, station, alive, report](int command, int subFunction, int replySize,
                                                            std::function<int(const QByteArray &)> decode, Then then) {
        const auto answer = [alive, report, decode, then](int r, const QByteArray &reply) {
            // Tested before decode, which writes into members of this object.
            if (alive.expired())
                return;
            if (r == 0)
                r = decode(reply);
            if (r != 0)
                report(r, PlcIdentStruct {});
            else
                then();
        };
        // A subFunction of 0 or more selects a service request and ignores command; -1 selects a
        // plain command.
        const int posted = subFunction >= 0 ? port->ServiceRequestAsync(station, subFunction, {}, replySize, answer)
                                            : port->RequestAsync(station, command, {}, replySize, answer);
        // A follow-up request that cannot be posted would bring no answer, so its status is
        // reported here.
        if (posted != 0)
            report(posted, PlcIdentStruct {});
    };
    return port->ReadDeviceGenerationAsync(station, [this, alive, report, read](int r, int generation) {
        if (alive.expired())
            return;
        if (r != 0) {
            report(r, PlcIdentStruct {});
            return;
        }
        const auto filled = [this, report, generation](void (TController::*fill)(PlcIdentStruct &) const) {
            return [this, report, generation, fill] {
                // Built only after the reads are done; the generation is carried over from the
                // first answer because the record fillers start from a fresh ident.
                PlcIdentStruct ident;
                ident.generation = generation;
                (this->*fill)(ident);
                report(0, ident);
            };
        };
        const auto into = [](QByteArray &record, int (*decode)(const QByteArray &, QByteArray &)) {
            // The reference captured here is to a member record, which stays valid as long as the
            // alive test in read holds.
            return [&record, decode](const QByteArray &wire) { return decode(wire, record); };
        };
        switch (generation) {
        case 4:
            // Nested so that the description is requested only after the setup was accepted. The
            // captures are copies, because the locals are gone by the time the answer comes.
            read(kReadSetup, -1, SetupBase::Size, into(GIIISetupRecord, decodeGIIISetup), [=, this] {
                read(kDescription, -1, DeviceDesc::Size, into(GIIIDescriptionRecord, decodeGIIIDescription),
                     filled(&TController::FillIdentGIII));
            });
            return;
        case 3:
            read(kReadSetup, -1, kSetupReply, into(DuoSetupRecord, SetupBaseFromWire), [=, this] {
                read(kDescription, -1, DeviceDesc::Size, into(DuoDescriptionRecord, DeviceIdentFromWire),
                     filled(&TController::FillIdentDuo));
            });
            return;
        case 2:
            read(kReadSetup, -1, kSetupReply, into(GIISetupRecord, decodeGIISetup), filled(&TController::FillIdentGII));
            return;
        case 1:
            read(0, kSubReadSetupGI, SetupBaseGI::Size, [this](const QByteArray &base) { return TakeGISetup(base); },
                 [=, this] {
                     read(0, kSubReadId, 7,
                          [this](const QByteArray &id) {
                              // As in ReadGIIdBytes, an id of another length is not an error and
                              // leaves the zeros set by TakeGISetup.
                              if (id.size() == 7)
                                  GIIdBytes = id;
                              return 0;
                          },
                          filled(&TController::FillIdentGI));
                 });
            return;
        default: {
            PlcIdentStruct ident;
            ident.generation = generation;
            report(0, ident);
            return;
        }
        }
    });
}

// ---- service and loader codes, clock ----------------------------------------------------

int TController::SendServiceCode(int station, int code)
{
    // The request is two bytes long, and the second stays zero.
    QByteArray request(2, '\0');
    request[0] = char(code);
    return Command(station, kServiceCode, request);
}

int TController::SendLoaderCode(int station, int code)
{
    return Command(station, kLoaderCode, QByteArray(1, char(code)));
}

PlcClock PlcClock::fromReply(const QByteArray &reply)
{
    // Cut or padded to seven bytes, so the reads below stay in range even for an empty reply.
    QByteArray b = reply.left(7);
    b.resize(7, '\0');
    const auto at = [&](int i) { return int(uint8_t(b.at(i))); };
    // The year travels as an offset from 1900, so a byte of 124 becomes 2024.
    return {at(0), at(1), at(2), at(3), at(4), at(5) + 1900, at(6)};
}

int TController::ReadClock(int station, PlcClock &clock)
{
    QByteArray reply;
    const int r = Command(station, kServiceCode, QByteArray(1, 'Q'), &reply, 7);
    // Written even after a failure, when the empty reply gives zeros and the year 1900; use clock
    // only if 0 is returned.
    clock = PlcClock::fromReply(reply);
    return r;
}

int TController::SetClock(int station, const PlcClock &clock)
{
    QByteArray request(29, '\0');
    request[0] = 'R';
    request[1] = char(clock.seconds);
    request[2] = char(clock.minutes);
    request[3] = char(clock.hours);
    request[4] = char(clock.day);
    request[5] = char(clock.month);
    // The year goes out as one byte, the reverse of fromReply: 2024 is sent as 124. The bytes
    // after it stay zero.
    request[6] = char((clock.year - 1900) & 0xFF);
    return Command(station, kServiceCode, request);
}

// ---- code blocks ------------------------------------------------------------------------

int TController::LoadPageBuffer(int station, const uint8_t *data, int pageSize, int length)
{
    int r;
    // A full page skips the clear step because its pieces cover the whole buffer; a shorter last
    // piece would leave part of the buffer unwritten.
    if (length != pageSize) {
        StepRun clear{StepClearPage};
        r = BeginStep(clear);
        if (r == 0)
            r = Attempt(clear, [&] { return Command(station, kPageBuffer, QByteArray(4, char(0xFF))); });
        if (r == 0 && RewriteDue())
            r = RewriteFromStart;
        if (r != 0)
            return r;
    }
    StepRun load{StepLoadPage};
    r = BeginStep(load);
    if (r != 0)
        return r;
    for (int offset = 0; offset < length;) {
        const int piece = std::min(kPagePiece, length - offset);
        QByteArray request;
        // Each request carries the offset, low byte first, then the length and the data. A
        // 256-byte page goes as 192 bytes at 0 and 64 bytes at 192, the second starting with C0 00
        // 40.
        request.append(char(offset & 0xFF)).append(char((offset >> 8) & 0xFF)).append(char(piece));
        request.append(reinterpret_cast<const char *>(data + offset), piece);
        // Reset for each piece, so the hook sees the retries of this piece and not the sum for the
        // page.
        load.counter = 0;
        r = Attempt(load, [&] { return Command(station, kPageBuffer, request); });
        // Success alone is not enough: if the link was lost and the retry got through, the pieces
        // sent earlier may be gone from the buffer.
        if (r == 0 && RewriteDue())
            r = RewriteFromStart;
        if (r != 0)
            return r;
        // Bytes are reported when they reach the buffer, before the page is programmed, which is
        // why WriteFlashBlock may have to take some back.
        if (Progress(station, piece, int(TotalBytes)))
            return Aborted;
        offset += piece;
    }
    return 0;
}

int TController::ProgramFlashPage(int station, uint32_t address)
{
    QByteArray request(4, '\0');
    // Sends the address low byte first: 0x00012000 becomes 00 20 01 00.
    for (int i = 0; i < 4; ++i)
        request[i] = char((address >> (8 * i)) & 0xFF);
    StepRun program{StepProgramPage};
    int r = BeginStep(program);
    if (r != 0)
        return r;
    // A loop of its own instead of Attempt, because a repeated program command is preceded by a
    // 200 ms pause.
    for (;;) {
        r = Command(station, kProgramPage, request);
        if (r == 0)
            return RewriteDue() ? RewriteFromStart : 0;
        const int end = AfterFailure(program, r);
        if (end != 0)
            return end;
        Pause(200);
    }
}

// Identifies the controller first to learn its page size, then loads and programs one page at a
// time. With pages of 256 bytes, a block of 600 goes as 256, 256 and 88.
int TController::WriteFlashBlock(int station, const uint8_t *data, uint32_t address, int &length)
{
    PlcIdentStruct ident;
    int r = Identify(station, ident);
    // Lost before this block: the blocks written before are checked first.
    if (r == 0 && RewriteDue())
        r = CheckWrittenPages(station);
    if (r != 0)
        return r;
    const int pageSize = ident.flashPageSize;
    // A device that reports no page size cannot take a flash block.
    if (pageSize <= 0)
        return ScpStatus::ReplyInconsistent;
    // A page whose link keeps failing is written again a bounded number of times; then the
    // load ends with the link's failure (a retry answered Sim each time never ends it).
    int pageRewrites = 0;
    for (int done = 0; done < length;) {
        const int piece = std::min(pageSize, length - done);
        // Remembers the progress at the start of this page, so a rewrite can return to exactly
        // this point.
        const qint64 reported = m_passBytes;
        // With a hook, retrying is up to LoadPageBuffer's own steps. Without one, the page is
        // tried up to three times here, 200 ms apart.
        if (OnRetry) {
            r = LoadPageBuffer(station, data + done, pageSize, piece);
        } else {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (attempt > 0)
                    Pause(200);
                r = LoadPageBuffer(station, data + done, pageSize, piece);
                // A cancel or a due rewrite must not use up further attempts; both are dealt with
                // below.
                if (r == 0 || r == Aborted || r == RewriteFromStart)
                    break;
                NoteFailure(r);
                // Lost within the page: its buffer is loaded again from the first piece.
                if (RewriteDue())
                    break;
            }
            // Turns the plain link status into the marker, so both ways of loading reach the same
            // rewrite branch.
            if (r != 0 && r != Aborted && RewriteDue())
                r = RewriteFromStart;
        }
        if (r == 0)
            r = ProgramFlashPage(station, address);
        if (r == RewriteFromStart) {
            // The link was lost while this page was under way: a controller that restarted
            // meanwhile lost the page buffer and perhaps the pages programmed before. Those
            // are read back; when they still hold what was sent this page is written again
            // from its first piece, else the pass ends and the blocks are written again.
            if (++pageRewrites > MaxWritePasses)
                return StoppingLinkFailure(m_lastLinkFailure != 0 ? m_lastLinkFailure : ScpStatus::ChannelNotOpen);
            // With nothing written yet there is nothing to compare, and the page is simply
            // repeated.
            r = CheckWrittenPages(station);
            if (r != 0)
                return r;
            // If the count stood at 1024 before the page and 192 bytes were sent since, -192 is
            // reported.
            if (m_passBytes != reported)
                Progress(station, int(reported - m_passBytes), int(TotalBytes));
            // done and address have not moved, so the loop starts the same page again.
            continue;
        }
        if (r != 0)
            return r;
        // Recorded only after programming succeeded and only while a watched pass runs, so direct
        // calls outside a pass do not pile up copies.
        if (m_rewriteOnLinkLoss)
            m_written.append({address, QByteArray(reinterpret_cast<const char *>(data + done), piece)});
        // The limit applies to each page separately, so scattered losses in a long block do not
        // add up.
        pageRewrites = 0;
        // The link has evidently recovered, so a later failure must not be blamed on this earlier
        // loss.
        m_firstLinkFailure = 0;
        done += piece;
        address += uint32_t(piece);
    }
    return 0;
}

// Returns 0 if the controller still holds the recorded pages, and RewriteFromStart at the first
// difference or failed read.
int TController::CheckWrittenPages(int station)
{
    StepRun check{StepCheckWritten};
    int r = BeginStep(check);
    if (r != 0)
        return r;
    // Cleared before reading back, so the test in the loop reacts only to a new loss.
    m_linkLost = false;
    for (const WrittenPage &page : std::as_const(m_written)) {
        for (qsizetype at = 0; at < page.bytes.size();) {
            const uint32_t address = page.address + uint32_t(at);
            // Even lengths inside one 64 KB page of the far memory.
            int n = int(std::min<qsizetype>(kPagePiece, page.bytes.size() - at));
            // At address 0x1FFF0 only 16 bytes remain before the next 64 KB boundary, so the read
            // stops there and the loop continues at 0x20000.
            n = int(std::min<uint32_t>(uint32_t(n), 0x10000u - (address & 0xFFFFu)));
            // An odd rest is rounded up for the request, but only the wanted bytes are compared:
            // 57 bytes are asked for as 58.
            const int asked = n + (n & 1);
            QByteArray read(asked, '\0');
            const int s = m_port ? m_port->ReadFarMemory(station, address, false, asked,
                                                          reinterpret_cast<uint8_t *>(read.data()))
                                 : -1;
            // What cannot be read back is not taken as held: the blocks are written again.
            if (s != 0 || read.left(n) != page.bytes.mid(at, n) || m_linkLost)
                return RewriteFromStart;
            at += n;
        }
    }
    return 0;
}

int TController::WriteMemoryBlock(int station, const uint8_t *data, uint32_t address, int &length)
{
    if (!m_port)
        return -1;
    // Memory blocks are written at 16-bit addresses: one that would wrap is refused
    // rather than written over the start of memory.
    if (address > 0xFFFFu || uint64_t(address) + uint64_t(std::max(length, 0)) > 0x10000u)
        return 16420;
    for (int done = 0; done < length;) {
        const int piece = std::min(kPagePiece, length - done);
        const int r = m_port->WriteMemory(station, uint16_t(address + uint32_t(done)), false, piece, data + done);
        if (r != 0)
            return r;
        if (Progress(station, piece, length))
            return Aborted;
        done += piece;
    }
    return 0;
}

// ---- mode switches ----------------------------------------------------------------------

void TController::WaitWithProgress(int ms)
{
    if (ms <= 0)
        return;
    // Splits the wait into ten parts so that the hook, which gets codes 10 to 19, and the idle
    // handler run in between. 200 ms becomes ten pauses of 20 ms.
    for (int step = 0; step < 10; ++step) {
        if (OnUserAction) {
            bool flag = true;
            OnUserAction(10 + step, flag);
        }
        ProcessMessages();
        Pause(ms / 10);
    }
}

// Gives the wait in milliseconds after the port is closed. The setup version is tested first, so
// the 0x08 flag matters only below version 2000.
int TController::SwitchWait(const PlcIdentStruct &ident) const
{
    if (ident.setupVersion >= 2000)
        return 2000;
    if (ident.setupFlags & 0x08)
        return 6000;
    return 1500;
}

// One restart-reopen-identify cycle: 0 when the device ended in the wanted mode, else a
// status for the retry protocol; `fatal` marks the failures that end the switch at once
// (the port does not reopen, the device cannot be identified).
int TController::ModeSwitchCycle(int station, bool toLoader, int wait, bool &fatal)
{
    fatal = false;
    // The port's retry count is lowered to 1 for the switch command alone and then restored. The
    // command's status is not used, since the identification below decides whether the switch
    // worked.
    const int retries = m_port->GetComRetry();
    m_port->SetComRetry(1);
    if (toLoader)
        SendServiceCode(station, kRestartLoader);
    else
        SendLoaderCode(station, kLeaveLoader);
    m_port->SetComRetry(retries);
    if (!toLoader)
        WaitWithProgress(200);
    m_port->Close();
    // When the user moves the connection by hand, the hook call takes the place of the timed wait
    // on the way to the loader. On the way back the hook is told and the wait still runs.
    if (UserSwitchedPort && toLoader) {
        bool flag = true;
        if (OnUserAction)
            OnUserAction(0, flag);
    } else {
        if (UserSwitchedPort && OnUserAction) {
            bool flag = true;
            OnUserAction(1, flag);
        }
        WaitWithProgress(wait);
    }
    // Reopened with the settings file the port already had, so the connection parameters stay the
    // same.
    int r = m_port->Open(m_port->SettingsFileName());
    if (r != 0) {
        fatal = true;
        return r;
    }
    // Gives the controller up to five tries, each after a wait of 1000 ms. Running out of pings is
    // not an error in itself; Identify then gives the verdict.
    for (int ping = 0; ping < kPings; ++ping) {
        WaitWithProgress(1000);
        if (m_port->PingStation(station) == 0)
            break;
    }
    PlcIdentStruct ident;
    r = Identify(station, ident);
    if (r != 0) {
        fatal = true;
        return r;
    }
    // The wrong mode is not marked fatal, so RetryModeSwitch may run the whole cycle again.
    if (toLoader && ident.firmwareType != FirmwareLoader)
        return LoaderSwitchFailed;
    if (!toLoader && ident.firmwareType == FirmwareLoader)
        return AppSwitchFailed;
    return 0;
}

// Returns 0 at once if the loader is already active. Otherwise it asks for the port status, which
// decides whether the user has to act, and then runs the switch.
int TController::EnterLoaderMode(int station)
{
    UserSwitchedPort = false;
    PlcIdentStruct ident;
    int r = m_port ? Identify(station, ident) : -1;
    if (r != 0 || ident.firmwareType == FirmwareLoader)
        return r;
    StepRun portStatus{StepPortStatus};
    r = BeginStep(portStatus);
    QByteArray status;
    if (r == 0)
        r = Attempt(portStatus, [&] {
            const int s = Command(station, kServiceCode, QByteArray(1, char(kPortStatus)), &status, 16);
            // A controller that does not know this request counts as having nothing to report, so
            // the switch goes on without user action.
            if (s == UnknownCommand) {
                status.clear();
                return 0;
            }
            return s;
        });
    if (r != 0)
        return r;
    // This status needs the user's help, so without a hook the switch is refused before anything
    // is restarted.
    if (!status.isEmpty() && status.at(0) == 1) {
        if (!OnUserAction)
            return ChannelUnsupported;
        bool confirmed = true;
        OnUserAction(-1, confirmed);
        if (!confirmed)
            return AbortedByUser;
        // Set before the switch starts, because ModeSwitchCycle reads it; it stays set so that
        // EnterApplicationMode knows about it later.
        UserSwitchedPort = true;
    }
    const int wait = SwitchWait(ident);
    return RetryModeSwitch(station, StepEnterLoader, true, wait);
}

// Needs an existing port, which both callers make sure of. Without OnRetry a single cycle is run,
// because AfterFailure then returns the failure itself.
int TController::RetryModeSwitch(int station, int stepCode, bool toLoader, int wait)
{
    StepRun cycle{stepCode};
    int r = BeginStep(cycle);
    while (r == 0) {
        bool fatal = false;
        r = ModeSwitchCycle(station, toLoader, wait, fatal);
        // Fatal failures bypass AfterFailure, so the user is not asked to repeat a switch whose
        // port or identification failed.
        if (r == 0 || fatal)
            return r;
        r = AfterFailure(cycle, r);
        if (r != 0)
            return r;
    }
    return r;
}

// A controller that is not in loader mode is left alone and 0 is returned, so a caller may use
// this without checking the mode first.
int TController::EnterApplicationMode(int station)
{
    PlcIdentStruct ident;
    int r = m_port ? Identify(station, ident) : -1;
    if (r != 0 || ident.firmwareType != FirmwareLoader)
        return r;
    // After a switch by hand the wait is fixed at 1500 ms; otherwise it depends on the identified
    // setup.
    const int wait = UserSwitchedPort ? 1500 : SwitchWait(ident);
    return RetryModeSwitch(station, StepEnterApplication, false, wait);
}
