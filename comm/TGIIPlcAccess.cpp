/*
 * Reads a controller's identification, its directory of base addresses and the bases themselves,
 * runs commands and loads applications, with 0 as success throughout. ReadIdentification fills
 * Ident and Directory; the base readers then take their addresses from Directory through
 * BaseAddress, so a call with PreviousDirectory needs an earlier identification, while
 * RefreshDirectory makes one first. A command is a small block written to the controller and
 * polled until its code byte reads zero. The asynchronous forms do the same work as chains of port
 * callbacks. A load that ends unconfirmed leaves a record in m_unconfirmed, which the next load
 * consults before it picks the bank to write.
 */
#include "comm/TGIIPlcAccess.h"

#include "comm/ControllerBases.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"
#include "platform/Cp1252.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Milliseconds between two read-backs of a command block. With the limit of 1000 below, a command
// gets at most 1000 / 200 = 5 read-backs before it counts as timed out.
constexpr int kPollPeriod = 200;
constexpr int kCommandLimit = 1000;

// Byte 0 carries the code and byte 2 the parameter. Byte 1 stays zero here because it is the
// controller's answer: RunCommand returns it once byte 0 reads back as zero.
QByteArray commandBlock(int code, int parameter = 0)
{
    QByteArray block(CommandBlockSize, '\0');
    block[0] = char(code);
    block[2] = char(parameter);
    return block;
}

} // namespace

TGIIPlcAccess::TGIIPlcAccess(TMplComPort *port, int environmentVersion)
    : TCodeLoader(port, environmentVersion)
{
}

bool TGIIPlcAccess::HasProgram(const QByteArray &status)
{
    return LeReader(status).u8At(StatusBits::At) & StatusBits::ProgramPresent;
}

bool TGIIPlcAccess::InStepMode(const QByteArray &status)
{
    return LeReader(status).u8At(StatusBits::At) & StatusBits::StepModeMask;
}

// `out` is replaced on success alone, so a caller's earlier data survives a failed read. A length
// of 0 succeeds with an empty result and sends nothing, which a base without area entries relies
// on; the port must exist even then.
int TGIIPlcAccess::ReadAt(int station, uint16_t address, int n, QByteArray &out)
{
    if (!Port())
        return -1;
    QByteArray buffer(n, '\0');
    const int r = n > 0 ? Port()->ReadMemory(station, address, false, n, reinterpret_cast<uint8_t *>(buffer.data()))
                        : 0;
    if (r == 0)
        out = buffer;
    return r;
}

// ---- identification and directory ------------------------------------------------------

TGIIPlcAccess::KeptIdentification::KeptIdentification(TGIIPlcAccess *access) : m_access(access)
{
    // A null access gives an object that keeps nothing, and the destructor then restores nothing,
    // so a caller can make the keeping conditional.
    if (!access)
        return;
    m_ident = access->Ident;
    m_directory = access->Directory;
    m_giiSetup = access->GIISetupRecord;
    m_duoSetup = access->DuoSetupRecord;
    m_duoDescription = access->DuoDescriptionRecord;
    m_giiiSetup = access->GIIISetupRecord;
    m_giiiDescription = access->GIIIDescriptionRecord;
    m_giIdBytes = access->GIIdBytes;
    m_giSetup = access->GISetupRecord;
}

// Puts back the identification, the directory and the setup records as one set, since
// LocateDirectory and BaseAddress read them together and a mixture of two controllers would give
// wrong addresses. The access is held as a plain pointer and must outlive this object.
TGIIPlcAccess::KeptIdentification::~KeptIdentification()
{
    if (!m_access)
        return;
    m_access->Ident = m_ident;
    m_access->Directory = m_directory;
    m_access->GIISetupRecord = m_giiSetup;
    m_access->DuoSetupRecord = m_duoSetup;
    m_access->DuoDescriptionRecord = m_duoDescription;
    m_access->GIIISetupRecord = m_giiiSetup;
    m_access->GIIIDescriptionRecord = m_giiiDescription;
    m_access->GIIdBytes = m_giIdBytes;
    m_access->GISetupRecord = m_giSetup;
}

// The result of the directory read is dropped, so 0 says that Identify succeeded and nothing about
// the directory. BaseAddress checks the address it takes from Directory when a base is wanted.
int TGIIPlcAccess::ReadIdentification(int station)
{
    const int r = Identify(station, Ident);
    if (r != 0)
        return r;
    const ControllerFamily *family = FindControllerFamily(Ident.generation);
    if (family && family->hasBases)
        ReadBaseDirectory(*family, station);
    return 0;
}

// Finds where the directory is without any traffic, from Ident and, for the old layout,
// GIISetupRecord, so both must be filled before. On 0 there are three cases: `near` is set, `far`
// is set, or both are zero and `wire` already holds the bytes to decode. The 16-bit address wins
// when Ident has both.
int TGIIPlcAccess::LocateDirectory(const ControllerFamily &family, QByteArray &wire, uint16_t &near,
                                   uint32_t &far) const
{
    near = 0;
    far = 0;
    // A family that depends on firmware is matched by firmware type and fails with its own status;
    // the others are matched by generation code and fail with -1.
    if (family.directoryNeedsFirmware ? !family.firmwareFits(Ident.firmwareType) : !family.Covers(Ident.generation))
        return family.directoryNeedsFirmware ? NotGIIIFirmware : -1;
    // Code 2 may keep its directory in an old-layout setup record, or have none.
    const bool oldCode = family.oldSetupDirectory && Ident.generation == 2;
    // Sized here because the far read in ReadBaseDirectory writes straight into this buffer. For a
    // code 2 device of the newer layout with no directory address the zeros are also the result:
    // they decode as a directory without addresses instead of failing here.
    wire = QByteArray(BaseDirectory::Size, '\0');
    if (oldCode && Ident.setupVersion < GIISetup::NewLayoutVersion)
        wire = GIISetupRecord.mid(GIISetup::OldDirectory, BaseDirectory::Size);
    else if (Ident.directory16 != 0)
        near = Ident.directory16;
    else if (Ident.directory32 != 0)
        far = Ident.directory32;
    else if (!oldCode)
        return -1;
    return 0;
}

// Fetches the directory by the route LocateDirectory found and decodes it into Directory. With
// neither address set no read is made and `wire` is decoded as it came.
int TGIIPlcAccess::ReadBaseDirectory(const ControllerFamily &family, int station)
{
    QByteArray wire;
    uint16_t near = 0;
    uint32_t far = 0;
    int r = LocateDirectory(family, wire, near, far);
    if (r != 0)
        return r;
    if (near != 0)
        r = ReadAt(station, near, BaseDirectory::Size, wire);
    else if (far != 0)
        r = Port() ? Port()->ReadFarMemory(station, far, false, BaseDirectory::Size,
                                           reinterpret_cast<uint8_t *>(wire.data()))
                   : -1;
    if (r != 0)
        return r;
    return family.decodeDirectory(wire, Directory);
}

// Identifies first and then reads the directory from inside the callback, since the directory's
// address is known only from the new Ident. A failed identification reaches `done` with its
// status; a failed directory read ends as 0. If this object is gone when an answer arrives, `done`
// is not called.
int TGIIPlcAccess::ReadIdentificationAsync(int station, std::function<void(int status)> done)
{
    TMplComPort *port = Port();
    if (!port)
        return -1;
    // The callbacks can run after this object is destroyed, so each one tests this weak pointer
    // before it touches a member through `this`.
    const std::weak_ptr<bool> alive = Lifetime();
    return IdentifyAsync(station, [this, port, station, alive, done](int r, const PlcIdentStruct &ident) {
        if (alive.expired())
            return;
        Ident = ident;
        const ControllerFamily *family = r == 0 ? FindControllerFamily(Ident.generation) : nullptr;
        if (!family || !family->hasBases) {
            done(r);
            return;
        }
        // The directory, as ReadIdentification reads it: its failure leaves the
        // identification standing.
        QByteArray wire;
        uint16_t near = 0;
        uint32_t far = 0;
        if (LocateDirectory(*family, wire, near, far) != 0) {
            done(0);
            return;
        }
        const auto take = [this, alive, family, done](int r, const QByteArray &wire) {
            if (alive.expired())
                return;
            if (r == 0)
                family->decodeDirectory(wire, Directory);
            done(0);
        };
        int posted = 0;
        if (near != 0)
            posted = port->ReadMemoryAsync(station, near, BaseDirectory::Size, take);
        else if (far != 0)
            posted = port->ReadFarMemoryAsync(station, far, BaseDirectory::Size, take);
        else
            family->decodeDirectory(wire, Directory);
        // `take` calls `done` itself when its read was posted. It will not run if the post was
        // refused or if no read was needed, so `done` is called here for those two cases.
        if (posted != 0 || (near == 0 && far == 0))
            done(0);
    });
}

// `address` is either a real address, returned as it is with `offset` unused, or one of two
// markers that mean the directory entry at `offset`. RefreshDirectory identifies the controller
// again first, which replaces Ident and Directory as a side effect; PreviousDirectory causes no
// traffic.
int TGIIPlcAccess::BaseAddress(int station, uint16_t address, int offset, uint16_t &out)
{
    if (address != RefreshDirectory && address != PreviousDirectory) {
        out = address;
        return 0;
    }
    if (address == RefreshDirectory) {
        const int r = ReadIdentification(station);
        if (r != 0)
            return r;
    }
    out = LeReader(Directory).u16At(offset);
    // A directory without that address (never read, or none in the device).
    return out == 0 ? -1 : 0;
}

// ---- bases ------------------------------------------------------------------------------

int TGIIPlcAccess::ReadDecoded(int r, int station, uint16_t at, int n, const BaseDecoder &decode, QByteArray &out)
{
    // Takes the result of the caller's address lookup as `r` and does nothing more when it is not
    // 0, so that lookup, read and decoding form one chain that returns its first failure.
    QByteArray wire;
    if (r == 0)
        r = ReadAt(station, at, n, wire);
    if (r == 0)
        r = decode(wire, out);
    return r;
}

int TGIIPlcAccess::ReadStatus(const ControllerFamily &family, int station, QByteArray &status, uint16_t address)
{
    uint16_t at = 0;
    const int r = BaseAddress(station, address, BaseDirectory::Status, at);
    return ReadDecoded(r, station, at, int(family.statusSize), family.decodeStatus, status);
}

int TGIIPlcAccess::ReadStatusAsync(const ControllerFamily &family, int station,
                                   std::function<void(int status, const QByteArray &record)> done)
{
    // The address comes from the directory already held, because refreshing it here would block.
    // An identification must therefore have succeeded before. When the result is not 0 for want of
    // a port or an address, `done` is not called and the returned value is the whole answer.
    uint16_t at = 0;
    if (!Port() || BaseAddress(station, PreviousDirectory, BaseDirectory::Status, at) != 0)
        return -1;
    // The decoder is copied into the callback, which then needs neither `family` nor this object
    // when the answer arrives.
    const BaseDecoder decode = family.decodeStatus;
    return Port()->ReadMemoryAsync(station, at, int(family.statusSize),
                                   [decode, done = std::move(done)](int r, const QByteArray &wire) {
                                       QByteArray record;
                                       if (r == 0)
                                           r = decode(wire, record);
                                       if (done)
                                           done(r, r == 0 ? record : QByteArray());
                                   });
}

// Two reads are needed because the length of the area table is known only from the count in the
// fixed part. The table follows directly: with a fixed part of 40 bytes at 0x1000, say, it is read
// from 0x1028. `wire` is set once both parts are in, never with the first alone.
int TGIIPlcAccess::ReadBase(int station, uint16_t address, int directoryOffset, const BaseHead &head, QByteArray &wire)
{
    uint16_t at = 0;
    int r = BaseAddress(station, address, directoryOffset, at);
    QByteArray fixed;
    if (r == 0)
        r = ReadAt(station, at, int(head.fixedSize), fixed);
    int bytes = 0;
    if (r == 0)
        r = BaseTableBytes(head, fixed, bytes);
    if (r != 0)
        return r;
    QByteArray table;
    r = ReadAt(station, uint16_t(at + head.fixedSize), bytes, table);
    if (r == 0)
        wire = fixed + table;
    return r;
}

// The count comes from the device, so it is checked before it sizes a read; exactly MaxEntries is
// still accepted. `bytes` stays unchanged on a refusal.
int TGIIPlcAccess::BaseTableBytes(const BaseHead &head, const QByteArray &fixed, int &bytes)
{
    const int n = LeReader(fixed).u8At(head.countAt);
    if (n > AreaTable::MaxEntries)
        return ScpStatus::InvalidSpecBase;
    bytes = int(head.tableSize(n));
    return 0;
}

int TGIIPlcAccess::ReadSpecBase(const ControllerFamily &family, int station, QByteArray &record, uint16_t address)
{
    QByteArray wire;
    const int r = ReadBase(station, address, BaseDirectory::Spec, family.specHead, wire);
    return r != 0 ? r : family.decodeSpec(wire, record);
}

// The sum is formed over the decoded record and starts just after the two-byte checksum field, so
// the stored value is not part of its own sum. Families without a program checksum are accepted as
// soon as decoding succeeds. On InvalidBaseCrc `record` is already filled and must not be taken as
// valid.
int TGIIPlcAccess::DecodeProgramBase(const ControllerFamily &family, const QByteArray &wire, QByteArray &record)
{
    const int r = family.decodeProgram(wire, record);
    if (r == 0 && family.programChecksum
        && LeReader(record).u16At(family.program.checksum)
               != SetupBaseChecksum(record, family.program.checksum + 2, family.programRecordSize - 2))
        return ScpStatus::InvalidBaseCrc;
    return r;
}

int TGIIPlcAccess::ReadProgramBase(const ControllerFamily &family, int station, QByteArray &record, uint16_t address)
{
    QByteArray wire;
    const int r = ReadBase(station, address, BaseDirectory::Program, family.programHead, wire);
    return r != 0 ? r : DecodeProgramBase(family, wire, record);
}

// The same two reads as ReadBase, the second posted from the callback of the first. A result other
// than 0 means that nothing was started and `done` is not called by this method; after a
// successful post every callback path ends in `done`, which must not be empty. `head` is captured
// by value, so the caller's copy need not last.
int TGIIPlcAccess::ReadBaseAsync(int station, int directoryOffset, const BaseHead &head, RecordDone done)
{
    TMplComPort *port = Port();
    uint16_t at = 0;
    if (!port || BaseAddress(station, PreviousDirectory, directoryOffset, at) != 0)
        return -1;
    // The fixed part, then as many area entries as it counts.
    const int fixedSize = int(head.fixedSize);
    return port->ReadMemoryAsync(station, at, fixedSize, [port, station, at, head, done](int r, const QByteArray &fixed) {
        if (r != 0) {
            done(r, {});
            return;
        }
        int bytes = 0;
        if (const int bad = BaseTableBytes(head, fixed, bytes)) {
            done(bad, {});
            return;
        }
        const int posted = port->ReadMemoryAsync(station, uint16_t(at + head.fixedSize), bytes,
                                                 [fixed, done](int r, const QByteArray &table) {
                                                     done(r, r == 0 ? fixed + table : QByteArray());
                                                 });
        // The inner callback does not run for a read that was refused, so the failure is passed on
        // here; without this the caller would wait for ever.
        if (posted != 0)
            done(posted, {});
    });
}

int TGIIPlcAccess::ReadSpecBaseAsync(const ControllerFamily &family, int station, RecordDone done)
{
    const auto decode = family.decodeSpec;
    return ReadBaseAsync(station, BaseDirectory::Spec, family.specHead, [decode, done](int r, const QByteArray &wire) {
        QByteArray record;
        if (r == 0)
            r = decode(wire, record);
        done(r, r == 0 ? record : QByteArray());
    });
}

int TGIIPlcAccess::ReadProgramBaseAsync(const ControllerFamily &family, int station, RecordDone done)
{
    // The callback keeps a pointer because DecodeProgramBase needs the checksum layout as well as
    // the decoder. The family passed in must therefore live until `done` has been called, which
    // ReadSpecBaseAsync does not ask for.
    const ControllerFamily *row = &family;
    return ReadBaseAsync(station, BaseDirectory::Program, family.programHead, [row, done](int r, const QByteArray &wire) {
        QByteArray record;
        if (r == 0)
            r = DecodeProgramBase(*row, wire, record);
        done(r, r == 0 ? record : QByteArray());
    });
}

// Gives the address of a map whose pointer lies in the spec base. The spec base is read even when
// `address` is a real address: that address is then returned as given, but a controller whose spec
// base cannot be read still makes the call fail.
int TGIIPlcAccess::SpecPointer(const ControllerFamily &family, int station, uint16_t address, qsizetype offset,
                               uint16_t &at)
{
    QByteArray spec;
    const int r = ReadSpecBase(family, station, spec, address == RefreshDirectory ? RefreshDirectory : PreviousDirectory);
    if (r == 0)
        at = address == RefreshDirectory || address == PreviousDirectory ? LeReader(spec).u16At(offset) : address;
    return r;
}

// Handles two forms. With a fixed size the whole map is read and copied by CopyMemoryMapGII.
// Otherwise `record` is input as well as output: its count byte must already be set and decides
// how many entries are read, for example 3 entries of 8 bytes give a read of 24 bytes.
int TGIIPlcAccess::ReadMemoryMap(const ControllerFamily &family, int station, QByteArray &record, uint16_t address)
{
    const MemoryMapForm &form = family.memoryMap;
    // The count is tested before any traffic, and one beyond the form's room is reported with the
    // same status as a bad checksum.
    const int count = form.size == 0 ? LeReader(record).u8At(form.countAt) : 0;
    if (count > form.maxEntries)
        return ScpStatus::InvalidBaseCrc;
    uint16_t at = 0;
    int r = SpecPointer(family, station, address, family.spec.memoryMap, at);
    if (r != 0)
        return r;
    QByteArray wire;
    r = ReadAt(station, at, int(form.size != 0 ? form.size : count * form.entrySize), wire);
    if (r != 0)
        return r;
    if (form.size != 0)
        return CopyMemoryMapGII(wire, record);
    // The record grows when the entries do not fit and is never shortened, so what precedes the
    // entries, the count included, and what follows them stays as it was.
    if (record.size() < form.entriesAt + wire.size())
        record.resize(form.entriesAt + wire.size(), '\0');
    record.replace(form.entriesAt, wire.size(), wire);
    return 0;
}

int TGIIPlcAccess::ReadIoMap(const ControllerFamily &family, int station, QByteArray &record, uint16_t address)
{
    uint16_t at = 0;
    const int r = SpecPointer(family, station, address, family.spec.ioMap, at);
    return ReadDecoded(r, station, at, int(family.ioMapSize), family.decodeIoMap, record);
}

// ---- force tables -----------------------------------------------------------------------

namespace {

int forcePoints(const QByteArray &ioMap)
{
    return LeReader(ioMap).u16At(IoMapGII::DigitalInputs) + LeReader(ioMap).u16At(IoMapGII::DigitalOutputs);
}

// One word serves eight points, rounded up: 8 points give 7 / 8 + 1 = 1 and 9 points give 8 / 8 +
// 1 = 2. For 0 points the division of -1 truncates to 0 and the result is 1, so reading and
// clearing cover one word even then.
int forceWords(const QByteArray &ioMap)
{
    return (forcePoints(ioMap) - 1) / 8 + 1;
}

} // namespace

// Reads the table words alone; the checksum word that WriteForceTable stores behind them is not
// fetched or compared.
int TGIIPlcAccess::ReadForceTable(int station, const QByteArray &ioMap, QByteArray &table)
{
    return ReadAt(station, LeReader(ioMap).u16At(IoMapGII::ForceTable), forceWords(ioMap) * 2, table);
}

// Writes the words first and their checksum in the two bytes behind them. With 20 points, 20 / 8 =
// 2 with a remainder gives 3 words, so 6 bytes go to the table's address and the checksum to that
// address plus 6. A failed table write returns before the checksum is touched.
int TGIIPlcAccess::WriteForceTable(int station, const QByteArray &ioMap, const QByteArray &table)
{
    if (!Port())
        return -1;
    const int n = forcePoints(ioMap);
    const int words = n / 8 + (n % 8 ? 1 : 0);
    // A table of another length is cut or filled with zeros to the exact size, since the checksum
    // and its place both depend on that size.
    QByteArray data = table.left(2 * words);
    data.resize(2 * words, '\0');
    const uint16_t at = LeReader(ioMap).u16At(IoMapGII::ForceTable);
    int r = words > 0 ? Port()->WriteMemory(station, at, false, int(data.size()),
                                            reinterpret_cast<const uint8_t *>(data.constData()))
                      : 0;
    if (r != 0)
        return r;
    QByteArray check;
    LeWriter(check).u16(BaseChecksum(data, 0, data.size()));
    return Port()->WriteMemory(station, uint16_t(at + 2 * words), false, 2,
                               reinterpret_cast<const uint8_t *>(check.constData()));
}

// Changes the caller's buffer and sends nothing; WriteForceTable has to follow for the controller
// to see it. Each word becomes 0xFF, 0x00 in byte order, and bytes beyond the last word are left
// as they are.
void TGIIPlcAccess::ClearForceTable(const QByteArray &ioMap, QByteArray &table)
{
    const int words = forceWords(ioMap);
    if (table.size() < 2 * words)
        table.resize(2 * words, '\0');
    for (int i = 0; i < words; ++i) {
        table[2 * i] = char(0xFF);
        table[2 * i + 1] = 0;
    }
}

// ---- commands ---------------------------------------------------------------------------

int TGIIPlcAccess::RunCommand(int station, QByteArray &block, uint16_t address, int limitMs)
{
    // `block` is input and output: each successful read-back is decoded into it. The result is 0
    // when the controller accepted the command, its status byte when it answered otherwise, or a
    // port or timeout code when no answer was seen.
    if (!Port())
        return -1;
    uint16_t at = 0;
    int r = BaseAddress(station, address, BaseDirectory::Command, at);
    if (r != 0)
        return r;
    QByteArray wire;
    // Encoding comes before the first write, so a block that cannot be encoded leaves the
    // controller and the held records untouched.
    r = EncodeCommandBlock(block, wire);
    if (r != 0)
        return r;
    // Another command over a load's unconfirmed one leaves unknown whether that was taken.
    m_commandHeld = false;
    ReleaseHeldOrder(station);
    r = Port()->WriteMemory(station, at, false, CommandBlockSize, reinterpret_cast<const uint8_t *>(wire.constData()));
    if (r != 0)
        return r;
    // From here the controller holds the command, whatever the read-backs say. NoteLoadEnd uses
    // this flag to tell a load that stopped before its command was written from one whose command
    // may still be carried out.
    m_commandHeld = true;
    // A read that fails is polled again while the port stays ready; once the line is
    // gone the command's outcome is unknown and the read's failure says why.
    int readError = 0;
    // The budget counts pauses, not the time the reads take. Each round takes off 200 before it
    // waits, so a limit of 500 still gives three read-backs: 500, 300 and 100 are all above zero.
    for (int remaining = limitMs; remaining > 0;) {
        remaining -= kPollPeriod;
        Pause(kPollPeriod);
        QByteArray read;
        readError = ReadAt(station, at, CommandBlockSize, read);
        // The controller clears the code byte when it has processed the command; until then a good
        // read just means waiting on.
        if (readError == 0) {
            DecodeCommandBlock(read, block);
            if (block.at(0) == 0)
                break;
        } else if (Port()->PortState() != TMplComPort::PortReady) {
            break;
        }
    }
    // A code byte still set means no answer was seen. The failure of the last read is then
    // reported, but a later good read has reset it: a read that fails in round 2 followed by one
    // that works in round 5 with the code still set ends as CommandTimeout.
    if (block.at(0) != 0)
        return readError != 0 ? readError : CommandTimeout;
    // Converted to unsigned so that a status of 0x80 or more stays positive; 0xFF would otherwise
    // turn into -1 where char is signed and look like the result for a missing port.
    return uint8_t(block.at(1));
}

int TGIIPlcAccess::RunCommandAsync(int station, const QByteArray &command, int limitMs,
                                   std::function<void(int status)> done)
{
    // Runs as a chain: identification, write of the block, then pause and read-back until an
    // answer or the limit. A missing port or a block that cannot be encoded is reported by the
    // return value before anything starts, without a call of `done`.
    TMplComPort *port = Port();
    if (!port)
        return -1;
    QByteArray wire;
    QByteArray block = command;
    const int encoded = EncodeCommandBlock(block, wire);
    if (encoded != 0)
        return encoded;
    // State shared by the steps of one command. The callbacks own it together, so it lasts as long
    // as one of them is pending and two commands do not mix. `at` is filled in after the
    // identification.
    struct Run
    {
        uint16_t at = 0;
        QByteArray block;
        int remaining = 0;
        int readError = 0;
    };
    // Another command over a load's unconfirmed one leaves unknown whether that was taken.
    ReleaseHeldOrder(station);
    auto run = std::make_shared<Run>();
    run->block = block;
    run->remaining = limitMs;
    const std::weak_ptr<bool> alive = Lifetime();
    // The outcome as RunCommand gives it.
    const auto finish = [run, done] {
        if (run->block.at(0) != 0)
            done(run->readError != 0 ? run->readError : CommandTimeout);
        else
            done(uint8_t(run->block.at(1)));
    };
    // Each read-back after the pause, while the block is not processed and time is left;
    // the requests on their way hold the chain.
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, port, station, alive, run, finish, done, weak = std::weak_ptr<std::function<void()>>(poll)] {
        // With the owner gone `finish` still reports an end, normally CommandTimeout as the code
        // byte is still set. This test must come before Sleep, which is a member of the owner; the
        // callbacks further in use the port and the shared state alone.
        if (alive.expired() || run->remaining <= 0) {
            finish();
            return;
        }
        run->remaining -= kPollPeriod;
        int pause = kPollPeriod;
        // When a Sleep hook is set it does the waiting, and the timer then runs with 0 so that the
        // read is still posted from the event loop and not from within the current callback.
        if (Sleep) {
            Sleep(pause);
            pause = 0;
        }
        // The function holds itself weakly, since a strong reference inside it would form a cycle
        // that is never freed. The strong one taken here passes to the timer and then to the read
        // callback, which keeps the function alive exactly while a round is pending. The port is
        // the timer's context object, so the timer does not fire once the port is destroyed.
        QTimer::singleShot(pause, port, [port, station, run, finish, done, self = weak.lock()] {
            const int posted =
                port->ReadMemoryAsync(station, run->at, CommandBlockSize, [port, run, finish, self](int r, const QByteArray &read) {
                    run->readError = r;
                    if (r == 0) {
                        DecodeCommandBlock(read, run->block);
                        if (run->block.at(0) == 0) {
                            finish();
                            return;
                        }
                    } else if (port->PortState() != TMplComPort::PortReady) {
                        finish();
                        return;
                    }
                    (*self)();
                });
            // A refused read brings no callback and so no further round; `done` gets the refusal
            // itself instead of the outcome `finish` would form.
            if (posted != 0)
                done(posted);
        });
    };
    // Identifying first gives the asynchronous form the effect of RefreshDirectory without
    // blocking. The lookup with PreviousDirectory then uses the directory that has just arrived.
    return ReadIdentificationAsync(station, [this, port, station, alive, run, wire, done, poll](int r) {
        if (alive.expired())
            return;
        if (r == 0)
            r = BaseAddress(station, PreviousDirectory, BaseDirectory::Command, run->at);
        // Polling starts only from the callback of a write that succeeded, because a read-back
        // before that could find an older block with a cleared code byte and take it as the
        // answer.
        if (r == 0)
            r = port->WriteMemoryAsync(station, run->at, wire, [done, poll](int r, const QByteArray &) {
                if (r != 0)
                    done(r);
                else
                    (*poll)();
            });
        if (r != 0)
            done(r);
    });
}

int TGIIPlcAccess::StartProgramAsync(int station, std::function<void(int status)> done)
{
    return RunCommandAsync(station, commandBlock(CmdStart), kCommandLimit, std::move(done));
}

int TGIIPlcAccess::StopProgramAsync(int station, std::function<void(int status)> done)
{
    return RunCommandAsync(station, commandBlock(CmdStop), kCommandLimit, std::move(done));
}

// One command code serves both directions: parameter 0x55 switches step mode on and 0 switches it
// off.
int TGIIPlcAccess::StepModeAsync(int station, bool on, std::function<void(int status)> done)
{
    return RunCommandAsync(station, commandBlock(CmdStep, on ? 0x55 : 0), kCommandLimit, std::move(done));
}

// Works without an earlier identification because RefreshDirectory makes one first. It therefore
// replaces Ident and Directory, which matters to a caller in the middle of a longer sequence, such
// as LoadApplication when it stops or restarts a controller.
int TGIIPlcAccess::StartProgram(int station)
{
    QByteArray block = commandBlock(CmdStart);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

int TGIIPlcAccess::StopProgram(int station)
{
    QByteArray block = commandBlock(CmdStop);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

int TGIIPlcAccess::StepMode(int station, bool on)
{
    QByteArray block = commandBlock(CmdStep, on ? 0x55 : 0);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

// Overwrites the program base in flash with 0xFF and then orders the controller to reload its
// program, so that it meets the blank base. The family is chosen from a freshly read generation
// and not from Ident, and the spec base read with RefreshDirectory also supplies the directory
// that the command uses afterwards.
int TGIIPlcAccess::KillProgram(int station)
{
    if (!Port())
        return -1;
    PlcIdentStruct generation;
    int r = Port()->ReadDeviceGeneration(station, generation);
    if (r != 0)
        return r;
    const ControllerFamily *family = FindControllerFamily(generation.generation);
    if (!family || !family->hasBases)
        return -1;
    QByteArray spec;
    r = ReadSpecBase(*family, station, spec, RefreshDirectory);
    if (r != 0)
        return r;
    // The program base as big as the device description base counts areas.
    const int size = int(family->programHead.wireSize(LeReader(spec).u8At(family->spec.areaCount)));
    const uint32_t target = LeReader(spec).u32At(family->spec.codeStart);
    const QByteArray erased(size, char(0xFF));
    int length = size;
    r = WriteFlashBlock(station, reinterpret_cast<const uint8_t *>(erased.constData()), target, length);
    if (r != 0)
        return r;
    QByteArray block = commandBlock(CmdReloadProgram);
    r = RunCommand(station, block, PreviousDirectory, kCommandLimit);
    // The base that an earlier record speaks of is gone, so the station's record goes too,
    // whichever controller it names. It stays when the command fails.
    if (r == 0)
        ForgetUnconfirmedLoad(station);
    return r;
}

int TGIIPlcAccess::LoadApplication(int station, const QString &path, int environmentVersion, int expectedEnvironment)
{
    // Cleared first so that a caller never sees the stop details of an earlier load. The order of
    // the steps is what protects the running program: check the file, identify, find the bank in
    // use, write the other bank, give the command, then compare what the controller reports.
    LastStop = {};
    EnvironmentVersion = environmentVersion;
    int r = CheckCodeFile(station, path, expectedEnvironment);
    if (r == 0)
        r = ReadIdentification(station);
    if (r != 0)
        return r;
    // Fixes the controller that the held records are matched against for the whole load, because
    // StopProgram and StartProgram read Ident again on the way. The guard clears it on every
    // return.
    m_loadController = ControllerOf(Ident);
    const auto loadEnds = qScopeGuard([this] { m_loadController.clear(); });

    const ControllerFamily &family = LaterFamily(Ident.generation);
    r = ReadStatus(family, station, Status, PreviousDirectory);
    if (r != 0)
        return r;
    const bool present = LeReader(Status).u8At(StatusBits::At) & StatusBits::ProgramPresent;
    bool running = LeReader(Status).u8At(StatusBits::At) & StatusBits::ProgramRunning;
    if (present) {
        r = ReadProgramBase(family, station, ProgramBase, PreviousDirectory);
        if (r != 0)
            return r;
    }
    // The bank byte of the base tells the bank that runs only when the controller took
    // that base. After a load that ended unconfirmed it may name the other bank: the
    // controller is then stopped first, at the user's word, or nothing is written.
    bool stoppedFirst = false;
    if (running) {
        // Done before the bank is judged: if the held command turns out to have been carried out,
        // the record is removed and the base names the running bank again, which spares the user
        // the stop.
        r = SettleHeldOrder(station, ProgramBase);
        if (r != 0)
            return r;
        if (!BaseNamesRunningProgram(station, ProgramBase)) {
            // Starts as false, so without a handler the load ends here with nothing written.
            bool stop = false;
            if (OnBankUnknown)
                OnBankUnknown(stop);
            if (!stop)
                return RunningBankUnknown;
            r = StopProgram(station);
            if (r == 0)
                r = ReadStatus(family, station, Status, PreviousDirectory);
            if (r != 0)
                return r;
            // The stop command's own success is not enough; the load goes on only when a newly
            // read status shows the program no longer running.
            if (LeReader(Status).u8At(StatusBits::At) & StatusBits::ProgramRunning)
                return RunningBankUnknown;
            running = false;
            stoppedFirst = true;
            LastStop.stoppedFirst = true;
        }
    }
    // The base the controller is last known to have taken. It differs from ProgramBase after an
    // unconfirmed load, when the device may show a base that was written but never taken.
    const auto known = HeldLoad(station);
    const QByteArray takenBefore = known != m_unconfirmed.end() ? known->second.taken : ProgramBase;
    const int bank = present ? LeReader(ProgramBase).u8At(family.program.bank) : 0;
    const qsizetype baseLength = family.ProgramInFile(
        std::min<int>(LeReader(ProgramBase).u8At(family.programHead.countAt), AreaTable::MaxEntries));
    // Bit 0 of the bank byte decides: 0x02 has it clear and gives true, 0x03 gives false. Without
    // a program the result is false as well, and the first pair of blocks is written.
    const bool bankOne = present && (bank & 0x01) == 0;

    bool changed = true;
    // The comparison matters only for a program that runs, as only that can go on unchanged. It
    // uses the file's block for the bank in use, 1 or 3, whose areas correspond to the base just
    // read. In all other cases `changed` stays true.
    if (running) {
        QByteArray record;
        r = ProgramInCodeFile(family, path, bankOne ? 1 : 3, baseLength, record);
        if (r != 0)
            return r;
        changed = !SameProgram(family, record, ProgramBase);
        // Asked before the first write, so a refusal returns directly and needs no read-back.
        // Without a handler the load proceeds.
        if (changed && OnProgramChanged) {
            bool proceed = true;
            OnProgramChanged(proceed);
            if (!proceed)
                return CanceledByUser;
        }
    }

    // The pair marked -1 is the one written and the pair marked -2 is left alone. With the program
    // in the bank that bankOne names, the last two blocks are written, which is why the check at
    // the end looks at block 3 in that case and at block 1 otherwise.
    const AddressList addresses = bankOne ? AddressList{-2, -2, -1, -1} : AddressList{-1, -1, -2, -2};
    const QByteArray before = present ? ProgramBase : QByteArray();
    // A load that ends once its writes have begun, cancelled by the user or on a line that
    // failed, reads back what the controller holds, until the controller has confirmed
    // the command to take the program written; what runs is unknown from then on unless
    // the read-back finds the base the controller had taken.
    const auto stopped = [&](int status) {
        // The read-back must come before NoteLoadEnd, which judges by what it left in LastStop.
        // Other failures skip it.
        if (status == ScpStatus::UserCanceled || PortFailureText::isLinkFailure(status))
            ReadBackStoppedLoad(family, station, before);
        NoteLoadEnd(station, before, takenBefore);
        return status;
    };
    // The stage is advanced before each step and not after it, so a failure inside a step is
    // reported with the stage it happened in.
    LastStop.reach = LoadReach::Blocks;
    r = OnWriteApplication ? OnWriteApplication(station, path, expectedEnvironment, addresses)
                           : LoadBlocks(station, path, expectedEnvironment, &addresses);
    if (r != 0)
        return stopped(r);
    LastStop.reach = LoadReach::Written;
    if (!changed) {
        // The same program goes on from the bank just written only while the controller
        // still runs the one it ran: one that restarted during the writes (a link lost and
        // the writes done again) has no program to go on from, and takes this one anew.
        QByteArray now;
        r = ReadStatus(family, station, now, PreviousDirectory);
        if (r != 0)
            return stopped(r);
        const uint8_t bits = LeReader(now).u8At(StatusBits::At);
        changed = !(bits & StatusBits::ProgramPresent) || !(bits & StatusBits::ProgramRunning);
    }
    // A program that is the same and still running is told to go on; one that changed, was stopped
    // first or was not running is taken anew.
    QByteArray block = commandBlock(changed ? CmdReloadProgram : CmdProgramUnchanged);
    LastStop.reach = LoadReach::Ordered;
    r = RunCommand(station, block, PreviousDirectory, kCommandLimit);
    if (r != 0)
        return stopped(r);
    LastStop.reach = LoadReach::Commanded;
    // The controller took the base just written: it names the bank that runs.
    ForgetHeldLoad(station);
    // The controller's own word ends the load: a line that failed and came back during the
    // writes may reach a controller that restarted meanwhile and holds no program, and
    // such a load must not end as a success.
    r = ReadStatus(family, station, Status, PreviousDirectory);
    // From here failures return directly and not through `stopped`: the controller has taken the
    // new program, so there is no unconfirmed load to record.
    if (r != 0)
        return r;
    if (!(LeReader(Status).u8At(StatusBits::At) & StatusBits::ProgramPresent))
        return ProgramMissingAfterLoad;
    // The load ends only once the program the controller reports is the one sent: its base
    // read back (version, name, start-up checksum and areas) against the written bank's
    // base in the code file. A controller that restarted meanwhile (a link lost during the
    // writes, also one the block loader window met and retried) reports another program.
    QByteArray loaded;
    r = ReadProgramBase(family, station, loaded, PreviousDirectory);
    if (r != 0)
        return r;
    // Worked out again from the base just read, because the new program may have another number of
    // areas than the one measured before the writes.
    const qsizetype loadedLength = family.ProgramInFile(
        std::min<int>(LeReader(loaded).u8At(family.programHead.countAt), AreaTable::MaxEntries));
    QByteArray sent;
    r = ProgramInCodeFile(family, path, bankOne ? 3 : 1, loadedLength, sent);
    if (r != 0)
        return r;
    if (!SameProgram(family, sent, loaded))
        return ProgramDiffersAfterLoad;
    // Replaced after the comparison has passed, so a load that fails its check leaves the earlier
    // base in the member.
    ProgramBase = loaded;
    // Stopped only so that no running bank was written: it runs again, as it did.
    if (stoppedFirst)
        r = StartProgram(station);
    return r;
}

// True when no load is held for this controller, or when the base equals the one it is known to
// have taken. If base A was taken and an unconfirmed load wrote B, the answer is false for B and
// true for A.
bool TGIIPlcAccess::BaseNamesRunningProgram(int station, const QByteArray &base) const
{
    const auto it = HeldLoad(station);
    return it == m_unconfirmed.end() || it->second.taken == base;
}

// Removes the station's record without looking at which controller it belongs to, unlike
// ForgetHeldLoad. The file is rewritten only when something was removed.
void TGIIPlcAccess::ForgetUnconfirmedLoad(int station)
{
    if (m_unconfirmed.erase(station) != 0)
        StoreUnconfirmed();
}

void TGIIPlcAccess::ForgetHeldLoad(int station)
{
    if (const auto held = HeldLoad(station); held != m_unconfirmed.end()) {
        m_unconfirmed.erase(held);
        StoreUnconfirmed();
    }
}

// Clears the flag but keeps the record: the base is still unconfirmed, and SettleHeldOrder will no
// longer read the command block as the answer to that load's command, since another command has
// taken its place.
void TGIIPlcAccess::ReleaseHeldOrder(int station)
{
    if (const auto held = m_unconfirmed.find(station); held != m_unconfirmed.end() && held->second.orderHeld) {
        held->second.orderHeld = false;
        StoreUnconfirmed();
    }
}

// Generation, model and serial number, for example 2:17:4711. The text must stay free of spaces,
// because the record file is split at them.
QByteArray TGIIPlcAccess::ControllerOf(const PlcIdentStruct &ident)
{
    return QByteArray::number(ident.generation) + ':' + QByteArray::number(ident.modelCode) + ':' +
           QByteArray::number(ident.serialNumber);
}

QByteArray TGIIPlcAccess::RecordController() const
{
    return m_loadController.isEmpty() ? ControllerOf(Ident) : m_loadController;
}

// Finds a record by station and then requires the same controller, so a device exchanged for
// another at the same station number does not inherit its record.
std::map<int, TGIIPlcAccess::UnconfirmedLoad>::iterator TGIIPlcAccess::HeldLoad(int station)
{
    const auto it = m_unconfirmed.find(station);
    return it != m_unconfirmed.end() && it->second.controller == RecordController() ? it : m_unconfirmed.end();
}

std::map<int, TGIIPlcAccess::UnconfirmedLoad>::const_iterator TGIIPlcAccess::HeldLoad(int station) const
{
    const auto it = m_unconfirmed.find(station);
    return it != m_unconfirmed.end() && it->second.controller == RecordController() ? it : m_unconfirmed.cend();
}

// One line a record: "<station> <controller> <order held 0|1> <taken base in hex>".
void TGIIPlcAccess::KeepUnconfirmedLoadsIn(const QString &path)
{
    // An empty path switches storing off. A missing or unreadable file leaves the records as they
    // are, a line of another form is skipped, and a later line for a station replaces an earlier
    // one. A line such as "5 2:17:4711 1 0a00" gives station 5 a held order and a taken base of
    // two bytes.
    m_unconfirmedFile = path;
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
        bool stationOk = false;
        const int station = fields.value(0).toInt(&stationOk);
        if (fields.size() != 4 || !stationOk || (fields[2] != "0" && fields[2] != "1"))
            continue;
        UnconfirmedLoad &load = m_unconfirmed[station];
        load.controller = fields[1];
        load.orderHeld = fields[2] == "1";
        load.taken = QByteArray::fromHex(fields[3]);
    }
}

// Writes the whole map each time, which is how removed records vanish from the file. A failure to
// open it is not reported; the records in memory still apply.
void TGIIPlcAccess::StoreUnconfirmed() const
{
    if (m_unconfirmedFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_unconfirmedFile).absolutePath());
    platform::SaveFile file(m_unconfirmedFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    for (const auto &[station, load] : m_unconfirmed)
        file.write(QByteArray::number(station) + ' ' + load.controller + ' ' + (load.orderHeld ? '1' : '0') + ' ' +
                   load.taken.toHex() + '\n');
    file.commit();
}

// Asks the controller's command block whether the command of an unconfirmed load was carried out
// after all. The result 0 means that the question could be dealt with, not that it was answered
// with yes: the caller still has to call BaseNamesRunningProgram. A read that fails is returned
// and stops the load.
int TGIIPlcAccess::SettleHeldOrder(int station, const QByteArray &base)
{
    const auto it = HeldLoad(station);
    if (it == m_unconfirmed.end() || !it->second.orderHeld || it->second.taken == base)
        return 0;
    uint16_t at = 0;
    int r = BaseAddress(station, PreviousDirectory, BaseDirectory::Command, at);
    QByteArray read, block;
    if (r == 0)
        r = ReadAt(station, at, CommandBlockSize, read);
    if (r == 0)
        r = DecodeCommandBlock(read, block);
    if (r != 0)
        return r;
    // Processed and done: the controller took the base it names now.
    if (block.at(CommandBlock::Code) == 0 && block.at(CommandBlock::Status) == 0) {
        m_unconfirmed.erase(it);
        StoreUnconfirmed();
    }
    return 0;
}

void TGIIPlcAccess::NoteLoadEnd(int station, const QByteArray &before, const QByteArray &takenBefore)
{
    if (LastStop.reach == LoadReach::Commanded)
        return;
    // Without a program nothing ran: a restart takes whatever base is there.
    if (before.isEmpty())
        return;
    // Read back, the base the controller had taken is still there: it names the bank that runs.
    if (LastStop.readBack == 0 && LastStop.kept && before == takenBefore) {
        ForgetHeldLoad(station);
        return;
    }
    // Keeps `takenBefore` and not `before`, so a chain of failed loads still remembers the base
    // that was really taken: with A taken and B written unconfirmed, a second load that fails
    // finds B in the device but records A again.
    UnconfirmedLoad &load = m_unconfirmed[station];
    load.controller = RecordController();
    load.taken = takenBefore;
    // A command counts as held only if the load got as far as giving it and its block was written;
    // otherwise a cleared command block would be misread later as this load's answer.
    load.orderHeld = LastStop.reach == LoadReach::Ordered && m_commandHeld;
    StoreUnconfirmed();
}

void TGIIPlcAccess::ReadBackStoppedLoad(const ControllerFamily &family, int station, const QByteArray &before)
{
    // These two survive the reset because the load has already set them; the other fields must
    // start afresh so that an early return leaves no old findings.
    const LoadReach reach = LastStop.reach;
    const bool stoppedFirst = LastStop.stoppedFirst;
    LastStop = {};
    LastStop.reach = reach;
    LastStop.stoppedFirst = stoppedFirst;
    LastStop.earlierProgram = !before.isEmpty();
    if (!LastStop.earlierProgram)
        return;
    // Read although the user cancelled, for a bounded time: a line that does not answer
    // leaves it unread.
    const TMplComPort::ReadBackScope readBack(Port(), ReadBackLimitMs);
    QByteArray status;
    int r = ReadStatus(family, station, status, PreviousDirectory);
    const uint8_t bits = r == 0 ? LeReader(status).u8At(StatusBits::At) : 0;
    QByteArray base;
    // With no program reported the base stays empty and the result stays 0, so the read-back
    // counts as done while `kept` becomes false.
    if (r == 0 && (bits & StatusBits::ProgramPresent))
        r = ReadProgramBase(family, station, base, PreviousDirectory);
    LastStop.readBack = r;
    if (r != 0)
        return;
    // The whole record: a base the writes reached names the other bank.
    LastStop.kept = (bits & StatusBits::ProgramPresent) && base == before;
    LastStop.running = bits & StatusBits::ProgramRunning;
    // The length is limited to what the record holds and cannot go negative. A name field of 32
    // bytes at offset 20 in a record of 40 bytes gives min(32, 20) = 20 bytes; a record shorter
    // than 20 gives 0.
    if (!base.isEmpty())
        LastStop.name = platform::Cp1252::decodeZ(base.constData() + family.program.name,
                                                  std::min<qsizetype>(family.program.nameSize,
                                                                      std::max<qsizetype>(base.size() - family.program.name, 0)))
                            .trimmed();
}

// Takes `length` bytes at the offset the file header gives for `block` and decodes them as a
// program base, so the result can be compared with one read from a device. ReadCodeFileBody
// reports its failure through `r`, which is why one test after it covers both reads.
int TGIIPlcAccess::ProgramInCodeFile(const ControllerFamily &family, const QString &path, int block,
                                     qsizetype length, QByteArray &record)
{
    CodeFileHeader header;
    qint64 bodyLength = 0;
    int r = Reader.ReadCodeFileHeader(path, header, bodyLength);
    const QByteArray body = r == 0 ? Reader.ReadCodeFileBody(path, bodyLength, r) : QByteArray();
    if (r != 0)
        return r;
    const qint64 from = header.BlockOffset(block);
    // A negative offset and a range running past the body are refused alike; a block that ends
    // exactly at the body's end is accepted.
    if (from < 0 || from + length > body.size())
        return CodeFileError::InvalidBlockLength;
    return family.decodeProgram(body.mid(from, length), record);
}

bool TGIIPlcAccess::SameProgram(const ControllerFamily &family, const QByteArray &file, const QByteArray &device)
{
    // Version, name, start-up checksum and the key bytes of the areas.
    const ProgramFields &f = family.program;
    const LeReader a(file), b(device);
    if (a.u16At(f.version) != b.u16At(f.version) || file.mid(f.name, f.nameSize) != device.mid(f.name, f.nameSize)
        || a.u16At(f.startupChecksum) != b.u16At(f.startupChecksum) || a.u8At(f.areas) != b.u8At(f.areas))
        return false;
    // The counts were found equal above, so the device's count serves for both records.
    const int n = std::min<int>(b.u8At(f.areas), AreaTable::MaxEntries);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < f.areaEntry; ++k) {
            // The entries follow the count byte. With the areas at 50 and entries of 6 bytes, byte
            // 1 of entry 2 is at 50 + 1 + 12 + 1 = 64. Bit k of areaKey selects byte k of each
            // entry, so a mask of 0x05 compares bytes 0 and 2 and ignores differences in the
            // others.
            const qsizetype e = f.areas + 1 + f.areaEntry * i + k;
            if ((f.areaKey >> k & 1) && a.u8At(e) != b.u8At(e))
                return false;
        }
    return true;
}

// ---- text operands ----------------------------------------------------------------------

int TGIIPlcAccess::TextOperandFirstWord(int index, int size, int &first) const
{
    // Text operands are stacked downwards from TextOperandTop, `size` bytes or size / 2 words
    // each: with 10 bytes, index 0 starts 5 words below the top and index 1 starts 10 below. The
    // size must be even to fill whole words. Since the size enters the address, all operands of
    // one stack have to be addressed with the same size.
    if (index < 0 || size < 2 || size > 254 || size % 2 != 0)
        return IllegalValue;
    // Computed in 64 bits so that a large index cannot overflow; the result is then negative and
    // is refused below.
    const qint64 word = qint64(TextOperandTop) - (qint64(size) * (index + 1)) / 2;
    if (word < 0)
        return IllegalValue;
    first = int(word);
    return 0;
}

namespace {

// The record read is kept even when its length byte is past its room (16082 then).
int takeTextRecord(const QByteArray &buffer, int size, QByteArray &text)
{
    text = buffer;
    // Two bytes of the record are not text, one of them the length byte, so a record of 10 bytes
    // holds at most 8 characters. The length byte is read as unsigned, or 0x80 and above would
    // pass as negative. The buffer must not be empty.
    return uint8_t(buffer.at(0)) > size - 2 ? TGIIPlcAccess::IllegalValue : 0;
}

// The record written: the length byte, the text and zeros, `size` bytes.
QByteArray textRecord(const QByteArray &text, int size)
{
    // For "AB" and a size of 6 the bytes are 02 41 42 00 00 00. Callers have already limited the
    // text to size - 2, at most 252, so its length fits the first byte and at least one zero
    // follows the text.
    QByteArray buffer(255, '\0');
    buffer[0] = char(text.size());
    buffer.replace(1, text.size(), text);
    buffer.truncate(255);
    return buffer.left(size);
}

} // namespace

// The arguments are checked before the port, so a wrong index or size gives IllegalValue even
// without a connection. `text` receives the whole record with its length byte, also when that byte
// is too large and the result is IllegalValue.
int TGIIPlcAccess::ReadTextOperand(int station, int index, int size, QByteArray &text)
{
    int first = 0;
    int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    if (!Port())
        return -1;
    QByteArray buffer(size, '\0');
    r = Port()->ReadMOperands(station, first, false, reinterpret_cast<uint8_t *>(buffer.data()), size / 2);
    if (r != 0)
        return r;
    return takeTextRecord(buffer, size, text);
}

int TGIIPlcAccess::WriteTextOperand(int station, int index, int size, const QByteArray &text)
{
    int first = 0;
    int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    // Text that is too long is refused, not shortened, and the controller keeps its former value.
    if (text.size() > size - 2)
        return IllegalValue;
    if (!Port())
        return -1;
    const QByteArray record = textRecord(text, size);
    return Port()->WriteMOperands(station, first, false, reinterpret_cast<const uint8_t *>(record.constData()),
                                  size / 2);
}

// Wrong arguments and a missing port are reported by the return value, without a call of `done`.
// The callback holds nothing of this object, so it needs no lifetime check. After a failed read it
// passes an empty text; after a bad length byte it passes the record with IllegalValue.
int TGIIPlcAccess::ReadTextOperandAsync(int station, int index, int size,
                                        std::function<void(int, const QByteArray &)> done)
{
    int first = 0;
    const int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    if (!Port())
        return -1;
    return Port()->ReadOperandsAsync(station, TMplComPort::OperandM, first, size / 2,
                                     [size, done = std::move(done)](int status, const QByteArray &buffer) {
                                         QByteArray text;
                                         if (status == 0)
                                             status = takeTextRecord(buffer, size, text);
                                         if (done)
                                             done(status, text);
                                     });
}

int TGIIPlcAccess::WriteTextOperandAsync(int station, int index, int size, const QByteArray &text,
                                         std::function<void(int, const QByteArray &)> done)
{
    int first = 0;
    const int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    if (text.size() > size - 2)
        return IllegalValue;
    if (!Port())
        return -1;
    // The caller's callback goes to the port as it is, so it receives the port's own status and
    // data with nothing checked or changed in between.
    return Port()->WriteOperandsAsync(station, TMplComPort::OperandM, first, textRecord(text, size), std::move(done));
}
