#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <optional>

namespace testdouble {

// A unit on the remote-I/O port of a controller double (a remote I/O unit or the
// network-interface module), answering the service sub-functions the controller relays:
// 0 (probe), 66 and 67 (register read and write, block commands 1-4 in the command area)
// and the raw expansion-bus packets 82 and 83 (commands 97-100). Its register area holds
// 'Z' and the unit type at 0..2 and the status block at 6..15; its configuration block
// has 256 bytes. Thread-safe; install it with ControllerDevice::setServiceExtension.
class SioUnitDouble
{
public:
    explicit SioUnitDouble(int unitType);

    // The reply to a service request, or nullopt for one that is not the unit's.
    std::optional<ScpReply> answer(const QByteArray &request);

    // Status of the probe (sub-function 0): 0, or 6 for a controller that only relays
    // raw packets (and then answers 66/67 with 6 too).
    void setProbeStatus(int status);
    // The first `n` reads of the register area find no 'Z'.
    void setSilentReads(int n);
    // Every command keeps the unit busy for `n` status reads.
    void setBusyReads(int n);
    // The completion code of the next commands (0 = done).
    void setCompletion(int code);
    // The byte that answers at register 0 ('Z' by default).
    void setFirstByte(char c);

    QByteArray block() const;
    void setBlock(int offset, const QByteArray &bytes);
    // The block as last stored (after command 1 / 97).
    QByteArray storedBlock() const;
    int stores() const;
    // Block commands as they arrived (1-4 or 97-100).
    QList<int> commands() const;
    int statusReads() const;

private:
    ScpReply readRegisters(int word, int words);
    ScpReply command(int code, const QByteArray &params);
    void refreshArea();

    mutable std::mutex m_lock;
    int m_type;
    int m_probeStatus = 0;
    int m_silent = 0;
    int m_busyReads = 0;
    int m_busyLeft = 0;
    int m_completion = 0;
    char m_first = 'Z';
    QByteArray m_area = QByteArray(64, '\0');
    QByteArray m_window = QByteArray(8, '\0');
    QByteArray m_block = QByteArray(256, '\0');
    QByteArray m_stored = QByteArray(256, '\0');
    int m_stores = 0;
    int m_lastCompletion = 0;
    QList<int> m_commands;
    int m_statusReads = 0;
};

} // namespace testdouble
