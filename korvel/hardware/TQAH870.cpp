/*
 * Reads and writes the module list, network data and status of an interface module, and runs
 * commands on it. The constructor probes the controller once, and the result decides for the
 * object's lifetime whether the raw expansion-bus access or the inherited serial access carries
 * each request. Commands are sent first and then polled through ReadStatusBlock until the result
 * is ready. The public arrays are local copies that change only when a method here or the caller
 * fills them.
 */
#include "korvel/hardware/TQAH870.h"

#include "comm/TMplComPort.h"
#include "korvel/hardware/ModuleLine.h"
#include "support/ByteBuffer.h"


#include <algorithm>

namespace {

constexpr int kProbe = 0;
constexpr int kUnknownCommand = 6;
constexpr int kStatusPauseMs = 500;
constexpr int kStatusOffset = 6;
constexpr int kReadIoData = 64, kWriteIoData = 65;
constexpr int kCommandPauseMs = 100;

} // namespace

TQAH870::TQAH870(TMplComPort *port, int station, int16_t moduleAddress)
    : TSIOAccess(port, station, moduleAddress)
    , m_xio(std::make_unique<TXioAccess>(port, station))
    , m_rawAddress(moduleAddress)
{
    m_unitType = UnitQAH870;
    if (port) {
        // Only the unknown-command status selects raw packets; other probe failures keep the
        // inherited access. Without a port there is no probe and raw access stays off.
        m_raw = ModuleLine::Service(port, station, kProbe, {}, nullptr, 0) == kUnknownCommand;
    }
}

TQAH870::~TQAH870() = default;

int TQAH870::ReadStatusBlock(QByteArray &status)
{
    uint8_t area[IdentSize] = {};
    // A communication error ends the loop at once; only an answer without 'Z' is retried. Twenty
    // reads have 19 pauses of 500 ms between them, about 9.5 seconds before ErrNotDetected.
    for (int read = 1;; ++read) {
        const int r = m_raw ? m_xio->ReadRegisters(m_rawAddress, 0, area, IdentSize) : ReadRegisters(0, IdentSize, area);
        if (r != 0)
            return r;
        if (area[0] == 'Z')
            break;
        if (read >= StatusReads)
            return ErrNotDetected;
        Pause(kStatusPauseMs);
        if (ProcessEvents)
            ProcessEvents();
    }
    status = QByteArray(reinterpret_cast<const char *>(area) + kStatusOffset, StatusRecordSize);
    return 0;
}

int TQAH870::ReadModuleList()
{
    if (m_raw)
        return m_xio->ReadBlock(m_rawAddress, 0, ModuleListSize, ModuleList.data(), ModuleListSize);
    return ReadBlock(0, ModuleListSize, ModuleList.data());
}

int TQAH870::WriteModuleList()
{
    if (m_raw)
        return m_xio->WriteBlock(m_rawAddress, 0, ModuleList.data(), ModuleListSize);
    return WriteBlock(0, ModuleListSize, ModuleList.data());
}

int TQAH870::SaveModuleList()
{
    return m_raw ? m_xio->SaveConfig(m_rawAddress) : SaveConfig();
}

int TQAH870::ReadInterfaceStatus()
{
    if (m_raw)
        return m_xio->ReadRegisters(m_rawAddress, 0, InterfaceStatus.data(), InterfaceStatusSize);
    return ReadRegisters(0, InterfaceStatusSize, InterfaceStatus.data());
}

int TQAH870::Refresh()
{
    if (const int r = ReadInterfaceStatus())
        return r;
    // The data copies are cleared even if the list read fails, but they stay as they are when the
    // interface status could not be read.
    const int r = ReadModuleList();
    InputData.fill(0);
    OutputData.fill(0);
    return r;
}

int TQAH870::ReadInputData()
{
    if (m_raw)
        return m_xio->ReadIoData(m_rawAddress, 0, InputData.data(), DataSize, DataSize);
    QByteArray params;
    // The low four bits of the address are combined with 0x10, so address 3 gives 0x13. The last
    // byte is half the data size, 16 for 32 bytes.
    params.append(char(0x10 | (ModuleAddress() & 0x0F))).append('\0').append(char(DataSize / 2));
    return Request(kReadIoData, params, InputData.data(), DataSize);
}

int TQAH870::WriteOutputData()
{
    if (m_raw)
        return m_xio->WriteIoData(m_rawAddress, 0, OutputData.data(), DataSize);
    QByteArray params;
    params.append(char(ModuleAddress())).append('\0').append(char(DataSize / 2));
    params.append(reinterpret_cast<const char *>(OutputData.data()), DataSize);
    return Request(kWriteIoData, params);
}

int TQAH870::InterfaceCommand(int code, const uint8_t *data, int n, uint8_t *reply, int replySize,
                              const std::function<void()> &progress)
{
    // The inherited access has no separate command register here: the command code itself is the
    // register number written to.
    const int sent = m_raw ? m_xio->SendCommand(m_rawAddress, code, data, n) : WriteRegisters(uint16_t(code), n, data);
    if (sent != 0)
        return sent;
    QByteArray status;
    for (int read = 1;; ++read) {
        Pause(kCommandPauseMs);
        if (progress)
            progress();
        if (const int r = ReadStatusBlock(status))
            return r;
        // Byte 1 is the high byte of the result word, so its top bit marks a command still
        // running. The word is taken as a result only once that bit is clear; 20 busy reads end in
        // ErrTimeout after at least 2 seconds of pauses.
        if (!(uint8_t(status.at(1)) & 0x80))
            break;
        if (read >= CommandReads)
            return ErrTimeout;
    }
    const int result = LeReader(status).u16At(0);
    if (result != 0)
        return result;
    // The reply data starts behind the two result bytes, so replySize may not exceed the record
    // size less 2. A size of 0 copies nothing, which lets commands without a reply pass a null
    // pointer.
    std::copy(status.constBegin() + 2, status.constBegin() + 2 + replySize, reply);
    return 0;
}

int TQAH870::ReadInstalledModule(int position, uint8_t out[InstalledSize])
{
    // The position is sent as a single byte, and the output is filled only when the command
    // succeeds.
    const uint8_t p = uint8_t(position);
    return InterfaceCommand(CmdInstalledModule, &p, 1, out, InstalledSize);
}

int TQAH870::RunDiagnostic(const std::function<void()> &progress)
{
    return InterfaceCommand(CmdDiagnostic, nullptr, 0, nullptr, 0, progress);
}

int TQAH870::ReadModuleDiagnostic(int position, uint8_t out[DiagnosticSize])
{
    const uint8_t p = uint8_t(position);
    return InterfaceCommand(CmdModuleDiagnostic, &p, 1, out, DiagnosticSize);
}

int TQAH870::ResetNetwork()
{
    return InterfaceCommand(CmdResetNetwork, nullptr, 0, nullptr, 0);
}

int TQAH870::ReadCommandStatus()
{
    QByteArray status;
    if (const int r = ReadStatusBlock(status))
        return r;
    // InterfaceCommand keeps its status record to itself, so CommandStatus and ResultWord() change
    // only through this call, and keep their old values if the read fails.
    std::copy(status.constBegin(), status.constBegin() + StatusRecordSize, CommandStatus.begin());
    return 0;
}
