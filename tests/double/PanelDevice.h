#pragma once

#include "tests/double/ControllerModel.h"
#include "tests/double/DeviceParts.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>

namespace testdouble {

// An operator panel of the second (firmware types 10 and 31) or third generation
// (firmware type 12) behind a double's handler: status probe (152), description (142,
// third generation only), setup base (158, 157), memory (130, 131) with the base
// directory, the 33-byte panel data base and the 8-byte command area whose codes 1, 2, 4
// and 8 it runs once a settable delay has passed, the program area in far memory (143;
// written through the flash page buffer, 156 and 154), loader mode (firmware type 250,
// entered by 153 'S', left by 155 {2}) and the security block of SCP 153 {96} with its
// unlock and re-lock requests. Thread-safe.
class PanelDevice
{
public:
    static constexpr uint16_t Directory = 0x0100;
    static constexpr uint16_t DataBase = 0x0180;
    static constexpr uint16_t CommandArea = 0x01C0;
    static constexpr uint32_t ProgramAddress = 0x20000;
    static constexpr uint32_t FirmwareAddress = 0x10000;
    static constexpr int PageSize = FlashPageBuffer::PageSize;
    static constexpr int PageBufferSize = FlashPageBuffer::Size;
    static constexpr int WrongCode = 91;

    struct Config {
        int generation = 2;
        int model = 50;           // VOJ930
        int firmwareType = 31;
        int firmwareVersion = 2600;
        int setupVersion = 1200;  // third generation: 3000 and up
        uint16_t protection = 0;  // operations free without a password (0: none protected)
        uint16_t accessCode = 0;  // the code the panel keeps
        bool knowsSecurity = true; // false: 153 {96} gets status 6
    };
    // Second generation VOJ930 (model 50, type 31) and third generation KYV19X (model 22).
    static Config Gen2();
    static Config Gen4();

    explicit PanelDevice(const Config &config);

    void attach(ScpDoubleEngine &dbl);
    std::optional<ScpReply> answer(const ScpRequest &r);

    // The program area (bytes from the program address) and the panel data base.
    QByteArray program(int n) const;
    // How far from the program address the loads (or setProgram) wrote: 0 before any.
    int programExtent() const;
    void setProgram(const QByteArray &bytes);
    QByteArray dataBase() const;
    QByteArray passwords() const;
    void setPasswords(const QByteArray &block20);
    QByteArray setupRecord() const;
    // Memory image bytes (directory, data base, command area).
    void setMemory(int address, const QByteArray &bytes);
    // Service commands run, in order.
    QList<int> commands() const;
    // A command written to the command area is done once this much time has passed.
    void setCommandDelay(int ms);
    bool loaderMode() const;
    void setLoaderMode(bool on);
    bool unlocked() const;
    int pagesProgrammed() const;
    int setupWrites() const;

private:
    QByteArray setupWire() const;
    QByteArray description() const;
    void seed();
    void processCommand();

    Config m_config;
    ControllerModel m_model;
    mutable std::mutex m_lock;
    QByteArray m_setup; // 136-byte record (second generation) or 144-byte base (third)
    FlashPageBuffer m_pageBuffer;
    std::atomic<int> m_programExtent{0};
    bool m_loader = false;
    bool m_unlocked = false;
    PendingCommand m_command {CommandArea};
    QList<int> m_commands;
    int m_setupWrites = 0;
};

} // namespace testdouble
