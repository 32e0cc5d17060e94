/*
 * Reads and writes controllers over one port component: the base class handles the setup base, id
 * block, flash pages and code of a first-generation controller, and the derived class adds status,
 * program information, start and stop, and the force table. Nearly all synchronous calls of the
 * derived class first ask the device for its generation, keep it in Generation and go on only when
 * it fits. Results travel as int statuses, 0 for success, with the data in reference parameters.
 * The asynchronous variants chain their requests on the port and capture nothing of the access
 * object. The name tables at the top are shared by all objects.
 */
#include "comm/TControllerAccess.h"

#include "comm/ControllerBases.h"
#include "comm/ScpStatus.h"
#include "comm/TController.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QThread>

#include <algorithm>

namespace {

// Sub-functions of the service request. The setup, page and flash ones go through Service; start
// and stop go through SendServiceCommand, which brings its own timeout.
constexpr int kSubRestart = 1;
constexpr int kSubId = 2;
constexpr int kSubReadSetup = 18;
constexpr int kSubWriteSetup = 19;
constexpr int kSubApplySetup = 20;
constexpr int kSubSelectPage = 33;
constexpr int kSubFlashWrite = 49;
constexpr int kSubFlashRead = 50;
constexpr int kSubStart = 129;
constexpr int kSubStop = 130;
constexpr int kSubStopAfter = 142;
// Selectors of the information blocks: an argument of ReadInfoBlock in the synchronous reads, the
// first request byte of kInfoBlock in the asynchronous ones.
constexpr int kInfoProgram = 0;
constexpr int kInfoStatus = 2;
constexpr int kInfoCodeGen = 4;
// Milliseconds that start and stop requests may take, in place of the port's current response
// timeout.
constexpr int kRunTimeout = 2500;
// Command codes that the asynchronous reads hand to RequestAsync directly.
constexpr int kInfoBlock = 128;
constexpr int kStatusProbe = 152;
// A first-generation controller's answer to a command it does not know.
constexpr int kUnknownCommand = 6;

// One table per model index, in the order of indices 1 to 3. Each must keep its fallback row last,
// because the constructor names that row through back() and GetModelName starts from it. The
// tables are static and changeable, so constructing any access object renames the fallback row for
// all of them.
std::array<TControllerAccess::ModelNameTable, 3> &modelTables()
{
    static std::array<TControllerAccess::ModelNameTable, 3> tables = {{
        {{{0, QStringLiteral("Undefined")}, {1, QStringLiteral("QOT16")}, {2, QStringLiteral("QOT17")},
          {3, QStringLiteral("FYD420")}, {4, QStringLiteral("KYV550")}, {5, QStringLiteral("JEQ870")},
          {6, QStringLiteral("QOT16-QC")}, {255, QString()}}},
        {{{0, QStringLiteral("Undefined")}, {1, QStringLiteral("QOT16?")}, {2, QStringLiteral("QOT17?")},
          {3, QStringLiteral("FYD420?")}, {4, QStringLiteral("VH85")}, {5, QStringLiteral("JEQ870?")},
          {6, QStringLiteral("QOT16-QC?")}, {255, QString()}}},
        {{{0, QStringLiteral("Undefined")}, {1, QStringLiteral("QOT16?")}, {2, QStringLiteral("QOT17?")},
          {3, QStringLiteral("FYD420?")}, {4, QStringLiteral("VUQ-3")}, {5, QStringLiteral("JEQ870")},
          {6, QStringLiteral("QOT16-QC")}, {255, QString()}}},
    }};
    return tables;
}

// Rows are searched from the front, so their order is free except for the 256 row: it matches any
// type and must stay last.
std::array<TControllerAccess::NameRow, 12> &firmwareTable()
{
    static std::array<TControllerAccess::NameRow, 12> table = {{
        {0, QStringLiteral("GENÉRICO")}, {1, QStringLiteral("PLC")}, {10, QStringLiteral("PLC_GII")},
        {50, QStringLiteral("VOXA")}, {51, QStringLiteral("KERJ")}, {52, QStringLiteral("VOXA_GII")},
        {53, QStringLiteral("KERJ_GII")}, {54, QStringLiteral("VOXA_LT")}, {2, QStringLiteral("FUZZY")},
        {3, QStringLiteral("TYQUA")}, {250, QStringLiteral("LOADER")}, {256, QString()},
    }};
    return table;
}

} // namespace

// ---- TControllerAccess ------------------------------------------------------------------

TControllerAccess::TControllerAccess(TMplComPort *port)
    : m_port(port)
{
    // The end rows name what no row names, in the language in force now.
    const QString none = LoadText(NotIdentifiedText);
    for (ModelNameTable &t : modelTables())
        t.back().name = none;
    firmwareTable().back().name = none;
}

TControllerAccess::~TControllerAccess() = default;

const std::array<TControllerAccess::ModelNameTable, 3> &TControllerAccess::ModelNameTables()
{
    return modelTables();
}

const std::array<TControllerAccess::NameRow, 12> &TControllerAccess::FirmwareTypeTable()
{
    return firmwareTable();
}

int TControllerAccess::Service(int station, int subFunction, const QByteArray &request, QByteArray *reply,
                               int replySize)
{
    return m_port ? m_port->ServiceRequest(station, subFunction, request, reply, replySize) : -1;
}

// Runs the call under a response timeout of ms and puts the port's former timeout back whether the
// call succeeded or failed. Without a port the call is not run and the result is -1.
int TControllerAccess::WithResponseTimeout(int ms, const std::function<int()> &call)
{
    if (!m_port)
        return -1;
    const int saved = m_port->GetRespTmo();
    m_port->SetRespTmo(ms);
    const int r = call();
    m_port->SetRespTmo(saved);
    return r;
}

uint16_t TControllerAccess::SetupChecksum(const uint8_t *bytes, int n)
{
    return SetupBaseChecksum(bytes, n);
}

bool TControllerAccess::CheckSetupChecksum(const QByteArray &block)
{
    return CheckGISetupChecksum(block);
}

void TControllerAccess::DecodeSetupBase(const QByteArray &wire, SetupBaseGI &record)
{
    TController::DecodeGISetup(wire, record);
}

QByteArray TControllerAccess::EncodeSetupBase(const SetupBaseGI &record)
{
    return record.toBytes();
}

// The record is filled before the checksum is judged, so with CorruptedSetup the caller still
// holds what the controller sent. On any other failure the record is left untouched.
int TControllerAccess::ReadSetupBase(int station, SetupBaseGI &record)
{
    QByteArray wire;
    const int r = Service(station, kSubReadSetup, {}, &wire, SetupBaseGI::Size);
    if (r != 0)
        return r;
    if (wire.size() != SetupBaseGI::Size)
        return ScpStatus::ReplyInconsistent;
    DecodeSetupBase(wire, record);
    return CheckSetupChecksum(wire) ? 0 : CorruptedSetup;
}

// The checksum covers the first 46 bytes and goes into the two bytes behind them, low byte first:
// a sum of 0x1234 puts 0x34 at 46 and 0x12 at 47. It is set in the wire copy only, so the caller's
// record keeps the checksum it came with.
int TControllerAccess::WriteSetupBase(int station, const SetupBaseGI &record)
{
    QByteArray wire = EncodeSetupBase(record);
    const uint16_t sum = SetupChecksum(reinterpret_cast<const uint8_t *>(wire.constData()), 46);
    wire[46] = char(sum & 0xFF);
    wire[47] = char(sum >> 8);
    int r = Service(station, kSubWriteSetup, wire, nullptr, 0);
    // The apply request goes out only after the controller has accepted the new base; a failed
    // write returns without it.
    if (r == 0)
        r = Service(station, kSubApplySetup, {}, nullptr, 0);
    return r;
}

int TControllerAccess::ReadIdBlock(int station, IdBlockGI &id)
{
    QByteArray reply;
    const int r = Service(station, kSubId, {}, &reply, IdBlockGI::Size);
    if (r != 0)
        return r;
    // A reply the id block cannot be built from counts as a failure of its own, even though the
    // exchange went through.
    return id.fromBytes(reply) ? 0 : ScpStatus::ReplyInconsistent;
}

int TControllerAccess::ReadIdBlockAsync(int station, std::function<void(int status, const IdBlockGI &id)> done)
{
    if (!m_port)
        return -1;
    // The continuation holds only the callback, so this access object may be gone when the answer
    // comes. On failure the callback gets a default id block rather than a partly filled one.
    return m_port->ServiceRequestAsync(station, kSubId, {}, IdBlockGI::Size, [done](int r, const QByteArray &reply) {
        IdBlockGI id;
        if (r == 0 && !id.fromBytes(reply))
            r = ScpStatus::ReplyInconsistent;
        done(r, r == 0 ? id : IdBlockGI {});
    });
}

void TControllerAccess::FillIdentification(const SetupBaseGI &setup, const IdBlockGI &id, PlcIdentStruct &ident)
{
    FillIdentGI(setup, id.toBytes(), ident);
}

int TControllerAccess::GetFirmwareType(const PlcIdentStruct &ident, int &type)
{
    type = ident.firmwareType;
    return 0;
}

// Takes the first row whose code matches. A type no row lists, such as 99, runs on to the 256 row
// and gets its "not identified" name, so the name is set in every case.
int TControllerAccess::GetFirmwareTypeName(const PlcIdentStruct &ident, QString &name)
{
    for (const NameRow &row : FirmwareTypeTable()) {
        if (row.code == ident.firmwareType || row.code == 256) {
            name = row.name;
            break;
        }
    }
    return 0;
}

// The version is one decimal number: thousands, hundreds, then two digits. 2105 gives 2, 1 and 05,
// shown as "2.1.05".
int TControllerAccess::FormatFirmwareVersion(const PlcIdentStruct &ident, QString &text)
{
    const int v = ident.firmwareVersion;
    text = QString::asprintf("%d.%01d.%02d", v / 1000, (v % 1000) / 100, v % 100);
    return 0;
}

int TControllerAccess::GetModelCode(const PlcIdentStruct &ident, int &code)
{
    code = ident.modelCode;
    return 0;
}

// Index 0 is treated as 1, so an identification that carries no index uses the first table.
int TControllerAccess::GetModelTableIndex(const PlcIdentStruct &ident, int &index)
{
    index = ident.modelIndex == 0 ? 1 : ident.modelIndex;
    return 0;
}

int TControllerAccess::GetModelName(const PlcIdentStruct &ident, QString &name)
{
    int index = 0;
    GetModelTableIndex(ident, index);
    // An index the tables do not know selects none: the name is left as it was.
    if (index < 1 || index > 3)
        return 0;
    // The index counts from 1 and the array from 0. The same model code can have another name in
    // each table, so the index has to be settled before the code is looked up.
    const ModelNameTable &table = ModelNameTables()[size_t(index - 1)];
    // The fallback name is set first and replaced only when a row matches.
    name = table.back().name;
    for (const NameRow &row : table) {
        if (row.code == ident.modelCode) {
            name = row.name;
            break;
        }
    }
    return 0;
}

// Selects the page, then restarts the controller. The page is sent with its complement behind it,
// so page 1 goes out as 0x01 0xFE. The restart is not sent when the selection fails.
int TControllerAccess::RestartInMode(int station, int page)
{
    QByteArray request;
    request.append(char(page)).append(char(~page));
    int r = Service(station, kSubSelectPage, request, nullptr, 0);
    if (r == 0)
        r = Service(station, kSubRestart, {}, nullptr, 0);
    // The 200 ms pause follows failures too. A set Sleep hook replaces the blocking wait, so a
    // caller can decide how the time is spent.
    if (Sleep)
        Sleep(200);
    else
        QThread::msleep(200);
    return r;
}

// Reads n bytes of a flash page in one request and leaves them at the start of ReplyBuffer; the
// buffer is not touched on failure. The length travels in a single byte, and a request above
// MaxFlashRead is refused before anything is sent.
int TControllerAccess::ReadFlash(int station, int page, int n, uint16_t address)
{
    if (n > MaxFlashRead)
        return InvalidReadLength;
    return WithResponseTimeout(3000, [&] {
        QByteArray request;
        request.append(char(page)).append(char(address & 0xFF)).append(char(address >> 8)).append(char(n));
        QByteArray reply;
        const int r = Service(station, kSubFlashRead, request, &reply, n);
        // Only as many bytes as the reply has are replaced; what lies behind them in the buffer is
        // from before.
        if (r == 0)
            ReplyBuffer.replace(0, reply.size(), reply);
        return r;
    });
}

// Sends one piece under a 2000 ms timeout. The address must be a multiple of FlashChunk, otherwise
// nothing is sent. The request is the page, the address with its low byte first, the length, then
// the data.
int TControllerAccess::WriteFlashChunk(int station, int page, const uint8_t *data, int n, uint16_t address)
{
    if (address % FlashChunk != 0)
        return InvalidFlashAddress;
    return WithResponseTimeout(2000, [&] {
        QByteArray request;
        request.append(char(page)).append(char(address & 0xFF)).append(char(address >> 8)).append(char(n));
        request.append(reinterpret_cast<const char *>(data), n);
        return Service(station, kSubFlashWrite, request, nullptr, 0);
    });
}

// Cuts the data into pieces of FlashChunk bytes, the last one shorter: FlashChunk + 10 bytes make
// two pieces, the second of 10. Since all pieces before the last are full, an aligned start
// address keeps every piece aligned. The first failure ends the write, and the pieces sent before
// it stay written.
int TControllerAccess::WriteFlash(int station, uint16_t address, int page, const uint8_t *data, int n)
{
    for (int done = 0; done < n;) {
        const int piece = std::min(FlashChunk, n - done);
        const int r = WriteFlashChunk(station, page, data + done, piece, uint16_t(address + done));
        if (r != 0)
            return r;
        done += piece;
    }
    return 0;
}

// Writes code piece by piece to flash or to memory; page matters for flash only. Each piece is at
// most FlashChunk long, so WriteFlash sends it as a single request. As in WriteFlash, a failure
// leaves the earlier pieces written.
int TControllerAccess::WriteCode(int station, uint16_t address, int page, bool toFlash, const uint8_t *data, int n)
{
    // The memory path uses the port directly, without the null check that Service makes.
    if (!m_port)
        return -1;
    for (int done = 0; done < n;) {
        const int piece = std::min(FlashChunk, n - done);
        const uint16_t at = uint16_t(address + done);
        const int r = toFlash ? WriteFlash(station, at, page, data + done, piece)
                              : m_port->WriteMemory(station, at, false, piece, data + done);
        if (r != 0)
            return r;
        done += piece;
    }
    return 0;
}

// ---- TPlcAccess -------------------------------------------------------------------------

TPlcAccess::TPlcAccess(TMplComPort *port)
    : TControllerAccess(port)
    , m_gii(std::make_unique<TGIIPlcAccess>(port, 0))
{
}

TPlcAccess::~TPlcAccess() = default;

// Asks the device for its generation and keeps it. After a failure Generation still holds the
// value of an earlier probe, so callers must check the status before they look at it.
int TPlcAccess::Probe(int station)
{
    if (!Port())
        return -1;
    PlcIdentStruct ident;
    const int r = Port()->ReadDeviceGeneration(station, ident);
    if (r == 0)
        Generation = ident.generation;
    return r;
}

// Besides checking the generation, success here guarantees a port, which is why callers use Port()
// afterwards without testing it. A controller of another generation gives -1.
int TPlcAccess::ProbeFirstGeneration(int station)
{
    const int r = Probe(station);
    if (r != 0)
        return r;
    return Generation == 1 ? 0 : -1;
}

// A first-generation controller delivers the status as an information block. For generations 2 and
// 3 it is read from memory at an address found in the directory, then decoded. The caller's status
// changes only when the whole path succeeds.
int TPlcAccess::ReadStatus(int station, StatusGI &status)
{
    int r = Probe(station);
    if (r != 0)
        return r;
    if (Generation == 1) {
        QByteArray block(StatusGI::Size, '\0');
        r = Port()->ReadInfoBlock(station, kInfoStatus, false, StatusGI::Size, reinterpret_cast<uint8_t *>(block.data()),
                                  0);
        if (r == 0)
            status = StatusGI::fromBlock(block);
        return r;
    }
    if (Generation != 2 && Generation != 3)
        return -1;
    // The identification has to be read first, because the status address is taken from the
    // directory of that access object.
    r = m_gii->ReadIdentification(station);
    if (r != 0)
        return r;
    uint16_t address = 0;
    StatusBaseAddress(m_gii->Directory, address);
    // Address 0 means that the directory gives no status base, so no memory is read.
    if (address == 0)
        return -1;
    QByteArray wire(StatusBaseGIISize, '\0');
    r = Port()->ReadMemory(station, address, false, StatusBaseGIISize, reinterpret_cast<uint8_t *>(wire.data()));
    if (r != 0)
        return r;
    QByteArray decoded;
    r = DecodeStatusGII(wire, decoded);
    if (r != 0)
        return r;
    // Only the first two words are carried over from the decoded status; the other fields keep
    // their defaults.
    status = StatusGI{};
    const LeReader in(decoded);
    status.word0 = in.u16At(0);
    status.word2 = in.u16At(2);
    return 0;
}

// Serves first-generation controllers only, unlike ReadStatus, and leaves Generation as it is. It
// sends the probe, and its answer decides whether the status block is requested.
int TPlcAccess::ReadStatusAsync(int station, std::function<void(int status, const StatusGI &record)> done)
{
    TMplComPort *port = Port();
    if (!port)
        return -1;
    // Both steps of the chain share one copy of the callback. An empty callback is allowed: the
    // report is then dropped.
    auto finish = std::make_shared<std::function<void(int, const StatusGI &)>>(std::move(done));
    const auto report = [finish](int r, const StatusGI &status) {
        if (*finish)
            (*finish)(r, status);
    };
    // The answer comes from the port itself, which outlives its requests; this object
    // may not, so the continuation holds nothing of it.
    return port->RequestAsync(station, kStatusProbe, {}, 0, [port, station, report](int r, const QByteArray &) {
        // A first-generation controller answers the check with "unknown command".
        if (r != kUnknownCommand) {
            // Success of the probe means the controller knows the command and so is not of the
            // first generation; it is reported as -1 so that the caller does not take it for a
            // status. Other failures are passed on unchanged.
            report(r == 0 ? -1 : r, StatusGI {});
            return;
        }
        const int posted = port->RequestAsync(station, kInfoBlock, QByteArray(1, char(kInfoStatus)) + '\0',
                                              StatusGI::Size, [report](int r, const QByteArray &reply) {
                                                  QByteArray block = reply;
                                                  // A short reply is filled with zeros and a long one
                                                  // cut, so that fromBlock gets a block of the full
                                                  // size.
                                                  block.resize(StatusGI::Size, '\0');
                                                  report(r, r == 0 ? StatusGI::fromBlock(block) : StatusGI {});
                                              });
        // This method has already returned by now, so a second request that cannot be posted is
        // reported through the callback.
        if (posted != 0)
            report(posted, StatusGI {});
    });
}

// Builds the information from two reads: the first 22 bytes of the program block, followed by the
// setup base in its byte form. The caller's info is set only after both reads have succeeded.
int TPlcAccess::ReadProgramInfo(int station, ProgramInfoGI &info)
{
    int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    QByteArray wire;
    r = Service(station, 18, {}, &wire, SetupBaseGI::Size);
    if (r != 0)
        return r;
    QByteArray block(ProgramInfoGI::Size, '\0');
    r = Port()->ReadInfoBlock(station, kInfoProgram, false, ProgramInfoGI::Size,
                              reinterpret_cast<uint8_t *>(block.data()), 0);
    if (r != 0)
        return r;
    SetupBaseGI setup;
    DecodeSetupBase(wire, setup);
    info.fromBytes(block.left(22) + setup.toBytes());
    return 0;
}

int TPlcAccess::ReadProgramInfoAsync(int station, std::function<void(int status, const ProgramInfoGI &info)> done)
{
    TMplComPort *port = Port();
    if (!port)
        return -1;
    // The setup base, then the program block, as ReadProgramInfo reads them.
    return port->ServiceRequestAsync(station, 18, {}, SetupBaseGI::Size, [port, station, done](int r, const QByteArray &wire) {
        if (r != 0) {
            done(r, ProgramInfoGI {});
            return;
        }
        // The setup reply travels along in the second continuation, since the two parts can be
        // joined only when the program block has arrived.
        const int posted = port->RequestAsync(station, kInfoBlock, QByteArray(1, char(kInfoProgram)) + '\0',
                                              ProgramInfoGI::Size, [wire, done](int r, const QByteArray &reply) {
                                                  ProgramInfoGI info;
                                                  if (r == 0) {
                                                      QByteArray block = reply.left(ProgramInfoGI::Size);
                                                      block.resize(ProgramInfoGI::Size, '\0');
                                                      SetupBaseGI setup;
                                                      DecodeSetupBase(wire, setup);
                                                      info.fromBytes(block.left(22) + setup.toBytes());
                                                  }
                                                  done(r, info);
                                              });
        // The caller can no longer get this status as a return value, so the callback receives it.
        if (posted != 0)
            done(posted, ProgramInfoGI {});
    });
}

// The reply goes into a local block first, so a failed read leaves the caller's info unchanged.
int TPlcAccess::ReadCodeGenInfo(int station, CodeGenInfoGI &info)
{
    int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    QByteArray block(CodeGenInfoGI::Size, '\0');
    r = Port()->ReadInfoBlock(station, kInfoCodeGen, false, CodeGenInfoGI::Size,
                              reinterpret_cast<uint8_t *>(block.data()), 0);
    if (r == 0)
        info.bytes = block;
    return r;
}

// Goes from the status to the program information to memory: the status tells whether there is a
// program, the program information where its code starts, and the header is decoded from the first
// WireSize bytes there.
int TPlcAccess::ReadProgramHeader(int station, ProgramHeaderGI &header)
{
    StatusGI status;
    int r = ReadStatus(station, status);
    if (r != 0)
        return r;
    // ReadStatus also succeeds for generations 2 and 3, so the generation it found has to be
    // tested separately.
    if (Generation != 1)
        return -1;
    if (!status.hasProgram())
        return NoProgram;
    ProgramInfoGI info;
    r = ReadProgramInfo(station, info);
    if (r != 0)
        return r;
    QByteArray wire(ProgramHeaderGI::WireSize, '\0');
    r = Port()->ReadMemory(station, info.codeStart, false, ProgramHeaderGI::WireSize,
                           reinterpret_cast<uint8_t *>(wire.data()));
    if (r == 0)
        header = ProgramHeaderGI::DecodeWire(wire);
    return r;
}

// The conversion itself needs no device; the station is asked only to make sure that this
// first-generation layout applies to it. When the probe fails, wire is left unchanged.
int TPlcAccess::EncodeProgramHeader(const ProgramHeaderGI &header, QByteArray &wire, int station)
{
    const int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    wire = header.EncodeWire();
    return 0;
}

int TPlcAccess::DecodeProgramHeader(const QByteArray &wire, ProgramHeaderGI &header, int station)
{
    const int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    header = ProgramHeaderGI::DecodeWire(wire);
    return 0;
}

int TPlcAccess::SendServiceCommand(int station, int subFunction, int timeoutMs, int &replyLength, uint8_t *reply,
                                   const uint8_t *packet)
{
    const int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    // The generation probe above still runs under the port's usual timeout; only the command
    // itself gets timeoutMs.
    return WithResponseTimeout(timeoutMs, [&] {
        return Port()->SendServiceCommand(station, subFunction, false, replyLength, reply, packet);
    });
}

int TPlcAccess::StartProgram(int station)
{
    uint8_t reply[4] = {};
    int length = 4;
    return SendServiceCommand(station, kSubStart, kRunTimeout, length, reply, nullptr);
}

// Stopping takes two commands, the second sent only when the first succeeded. A failure of the
// second is returned although the controller has already accepted the stop.
int TPlcAccess::StopProgram(int station)
{
    uint8_t reply[4] = {};
    int length = 4;
    int r = SendServiceCommand(station, kSubStop, kRunTimeout, length, reply, nullptr);
    if (r == 0) {
        // The length is passed by reference and may have changed in the first call, so it is set
        // to the buffer size again.
        length = 4;
        r = SendServiceCommand(station, kSubStopAfter, kRunTimeout, length, reply, nullptr);
    }
    return r;
}

// Gives 0 for a first-generation controller with a flash program, 1 or 2 by a bit of its id block
// otherwise, and 1 for other generations. The value 3 stays when the probe or the id read fails,
// so it stands for "not determined". The id block is requested only when the status does not
// settle the class.
void TPlcAccess::GetCpuClass(int station, const StatusGI &status, int &cpuClass)
{
    cpuClass = 3;
    if (Probe(station) != 0)
        return;
    if (Generation != 1) {
        cpuClass = 1;
        return;
    }
    if (status.flashProgram()) {
        cpuClass = 0;
        return;
    }
    IdBlockGI id;
    if (ReadIdBlock(station, id) != 0)
        return;
    cpuClass = id.cpuClassBit() ? 1 : 2;
}

// Takes the counts of inputs and outputs from entries 2 and 3 of the header's ioImage. The table
// starts at the inputs' address, or at the outputs' when there are no inputs.
int TPlcAccess::ForceTableLayout(int station, const ProgramHeaderGI &header, int &inputs, int &outputs,
                                 uint16_t &address)
{
    const int r = ProbeFirstGeneration(station);
    if (r != 0)
        return r;
    inputs = header.ioImage[2].count;
    outputs = header.ioImage[3].count;
    address = inputs != 0 ? header.ioImage[2].b : header.ioImage[3].b;
    return 0;
}

// Each input and output takes 4 bytes: 8 inputs and 6 outputs give 14 * 4 = 56. When the layout
// fails, both counts are still 0, so size becomes 0 and the address is not set.
int TPlcAccess::ForceTableSpan(int station, const ProgramHeaderGI &header, int &size, uint16_t &address)
{
    int inputs = 0, outputs = 0;
    const int r = ForceTableLayout(station, header, inputs, outputs, address);
    size = (inputs + outputs) * 4;
    return r;
}

int TPlcAccess::WriteForceTable(int station, const QByteArray &table, const ProgramHeaderGI &header)
{
    int size = 0;
    uint16_t address = 0;
    const int r = ForceTableSpan(station, header, size, address);
    // A program without inputs and outputs has no table; this returns 0 and writes nothing.
    if (r != 0 || size == 0)
        return r;
    // The data is brought to exactly the size the header gives: a longer table is cut, a shorter
    // one filled with zeros.
    QByteArray data = table.left(size);
    data.resize(size, '\0');
    return Port()->WriteMemory(station, address, false, size, reinterpret_cast<const uint8_t *>(data.constData()));
}

int TPlcAccess::ReadForceTable(int station, QByteArray &table, const ProgramHeaderGI &header)
{
    int size = 0;
    uint16_t address = 0;
    int r = ForceTableSpan(station, header, size, address);
    // With an empty layout the result is 0 and the caller's table keeps its former content.
    if (r != 0 || size == 0)
        return r;
    QByteArray data(size, '\0');
    r = Port()->ReadMemory(station, address, false, size, reinterpret_cast<uint8_t *>(data.data()));
    if (r == 0)
        table = data;
    return r;
}

// Changes only the caller's copy of the table; WriteForceTable has to be called to bring it to the
// controller. Bit 1 of flags clears the inputs, bit 2 the outputs, and 3 clears both.
int TPlcAccess::ClearForceTable(int station, const ProgramHeaderGI &header, int flags, QByteArray &table)
{
    int inputs = 0, outputs = 0;
    uint16_t address = 0;
    const int r = ForceTableLayout(station, header, inputs, outputs, address);
    if (r != 0)
        return r;
    // The table is enlarged when it is too short for the layout but never shortened, so the
    // replacements below stay within it.
    if (table.size() < (inputs + outputs) * 4)
        table.resize((inputs + outputs) * 4, '\0');
    static const char kNothingForced[4] = {0x00, char(0xFF), 0x00, char(0xFF)};
    // Entries are counted with the inputs first and the outputs directly behind. With 8 inputs and
    // 6 outputs, flag 2 rewrites entries 8 to 13, which are bytes 32 to 55.
    const auto clear = [&](int first, int count) {
        for (int i = first; i < first + count; ++i)
            table.replace(4 * i, 4, kNothingForced, 4);
    };
    if (flags & 1)
        clear(0, inputs);
    if (flags & 2)
        clear(inputs, outputs);
    return 0;
}

// An unknown class gives -1, which lies below every valid index, so a comparison against the
// maximum rejects any index of that class.
int TPlcAccess::MaxOperandIndex(int operandClass)
{
    switch (operandClass) {
    case 0: return 999;
    case 1: return 2999;
    case 2: return 499;
    default: return -1;
    }
}
