#pragma once

#include "korvel/hardware/TSIOAccess.h"
#include "korvel/hardware/TXioAccess.h"
#include "support/ByteBuffer.h"

#include <array>
#include <memory>

// The network-interface module on a controller's remote-I/O port: its list of 30
// configured network modules (4 bytes each: ident, length in bits, on-fail flag, 0) and
// its status area. A controller that does not know the service sub-function probe at
// creation (status 6) is reached through the raw expansion-bus packets instead.
class TQAH870 : public TSIOAccess
{
public:
    static constexpr int ErrNotDetected = 19350;
    static constexpr int ModuleCount = 30, EntrySize = 4;
    static constexpr int ModuleListSize = ModuleCount * EntrySize;
    static constexpr int StatusReads = 20;
    static constexpr int DataSize = 32;
    static constexpr int InterfaceStatusSize = 6;
    static constexpr int DiagnosticSize = 8, InstalledSize = 4;
    // Status reads of an interface command, 100 ms apart.
    static constexpr int CommandReads = 20;
    enum Command { CmdInstalledModule = 34, CmdDiagnostic = 35, CmdModuleDiagnostic = 37, CmdResetNetwork = 38 };

    TQAH870(TMplComPort *port, int station, int16_t moduleAddress);
    ~TQAH870() override;

    // Bytes 6..15 of the register area once the interface answers with 'Z'.
    int ReadStatusBlock(QByteArray &status) override;
    int ReadModuleList();
    int WriteModuleList();
    int SaveModuleList();
    // Bytes 0..5 of the register area into InterfaceStatus.
    int ReadInterfaceStatus();
    // The interface status, then the module list; clears the data copies.
    int Refresh();
    // The 32 bytes of network input data into InputData; OutputData to the network.
    int ReadInputData();
    int WriteOutputData();
    // The module installed at network position 1..30: {ident, length in bits, on-fail
    // flag, spare}; ident 0 where there is none.
    int ReadInstalledModule(int position, uint8_t out[InstalledSize]);
    // Runs the network diagnostic; `progress` is called on every status read.
    int RunDiagnostic(const std::function<void()> &progress);
    // The diagnostic record of a position (0: the network as a whole).
    int ReadModuleDiagnostic(int position, uint8_t out[DiagnosticSize]);
    int ResetNetwork();
    // The status record into CommandStatus.
    int ReadCommandStatus();

    int BoardState() const { return InterfaceStatus[1]; }
    int FirmwareRevision() const { return InterfaceStatus[3]; }
    int LastIbStatus() const { return LeReader(InterfaceStatus.data(), InterfaceStatus.size()).u16At(4); }
    int ResultWord() const { return LeReader(CommandStatus.data(), CommandStatus.size()).u16At(0); }

    // The copy of the interface's module list.
    std::array<uint8_t, ModuleListSize> ModuleList{};
    std::array<uint8_t, DataSize> InputData{};
    std::array<uint8_t, DataSize> OutputData{};
    std::array<uint8_t, InterfaceStatusSize> InterfaceStatus{};
    std::array<uint8_t, StatusRecordSize> CommandStatus{};
    bool RawFrames() const { return m_raw; }
    TXioAccess &Xio() { return *m_xio; }
    // Called between the status reads, where a window may paint; nothing by default
    // (this library runs no event loop).
    std::function<void()> ProcessEvents;

private:
    // Sends an interface command and waits for its result; `reply` takes `replySize`
    // bytes of the status record's data.
    int InterfaceCommand(int code, const uint8_t *data, int n, uint8_t *reply, int replySize,
                         const std::function<void()> &progress = {});

    std::unique_ptr<TXioAccess> m_xio;
    int m_rawAddress;
    bool m_raw = false;
};
