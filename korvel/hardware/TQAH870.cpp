#include "korvel/hardware/TQAH870.h"

#include "comm/TMplComPort.h"

#include <QCoreApplication>

namespace {

constexpr int kProbe = 0;
constexpr int kUnknownCommand = 6;
constexpr int kStatusPauseMs = 500;
constexpr int kStatusOffset = 6;

} // namespace

TQAH870::TQAH870(TMplComPort *port, int station, int16_t moduleAddress)
    : TSIOAccess(port, station, moduleAddress)
    , m_xio(std::make_unique<TXioAccess>(port, station))
    , m_rawAddress(moduleAddress)
{
    m_unitType = UnitQAH870;
    if (port) {
        int length = 0;
        m_raw = port->SendServiceCommand(station, kProbe, false, length, nullptr, nullptr) == kUnknownCommand;
    }
}

TQAH870::~TQAH870() = default;

int TQAH870::ReadStatusBlock(QByteArray &status)
{
    uint8_t area[IdentSize] = {};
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
        else
            QCoreApplication::processEvents();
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
