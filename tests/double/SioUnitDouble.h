#pragma once

#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QList>
#include <QPair>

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

    // As an expansion module: the id that byte 2 of the register area carries in place
    // of the unit type.
    void setModuleId(int id);
    // A byte of the register area (1, 3, 4, 5: flags, identification, status word).
    void setAreaByte(int at, int value);
    // The I/O data the unit answers from address 0 (input image) and what was written.
    void setInputData(const QByteArray &bytes);
    // Replaces the input bytes from byte `at` (what does not fit is left out).
    void setInputBytes(int at, const QByteArray &bytes);
    QByteArray outputData() const;
    // Every I/O data write as {address, data}.
    QList<QPair<int, QByteArray>> ioWrites() const;
    // Network positions 1..30 ({ident, bits, on-fail, spare}) and diagnostic records
    // 0..30 (8 bytes); interface command 38 clears their error counts.
    void setInstalled(int position, const QByteArray &entry);
    void setDiagnostic(int position, const QByteArray &record);
    // The result word the next interface commands end with.
    void setCommandResult(int word);
    // Every request, reply or not, fails with this controller status while nonzero.
    void setLinkStatus(int status);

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
    ScpReply readIo(int word, int words);
    ScpReply writeIo(int word, const QByteArray &data);
    ScpReply interfaceCommand(int code, const QByteArray &params);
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
    QByteArray m_inputs = QByteArray(64, '\0');
    QByteArray m_outputs = QByteArray(64, '\0');
    QList<QPair<int, QByteArray>> m_ioWrites;
    QByteArray m_installed = QByteArray(31 * 4, '\0');
    QByteArray m_diagnostic = QByteArray(31 * 8, '\0');
    int m_commandResult = 0;
    int m_link = 0;
    int m_moduleId = -1;
};

} // namespace testdouble
