#pragma once

#include "korvel/hardware/TSIOAccess.h"
#include "korvel/hardware/TXioAccess.h"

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

    TQAH870(TMplComPort *port, int station, int16_t moduleAddress);
    ~TQAH870() override;

    // Bytes 6..15 of the register area once the interface answers with 'Z'.
    int ReadStatusBlock(QByteArray &status) override;
    int ReadModuleList();
    int WriteModuleList();
    int SaveModuleList();

    // The copy of the interface's module list.
    std::array<uint8_t, ModuleListSize> ModuleList{};
    bool RawFrames() const { return m_raw; }
    TXioAccess &Xio() { return *m_xio; }
    // Lets the window paint while the status read waits for the interface.
    std::function<void()> ProcessEvents;

private:
    std::unique_ptr<TXioAccess> m_xio;
    int m_rawAddress;
    bool m_raw = false;
};
