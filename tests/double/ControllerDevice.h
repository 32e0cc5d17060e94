#pragma once

#include "tests/double/ControllerModel.h"
#include "tests/double/DeviceParts.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace testdouble {

// A whole controller of one generation for the controller access: on top of the memory,
// operands and records of a ControllerModel it keeps the base directory and its bases
// (a command area it processes on a later read, program bases in two banks, maps and a
// force table), application and loader modes with their restarts, the flash page buffer
// (156, programmed by 154), service and loader codes (153, 155), a clock, a 32-entry file
// system (135 with submit, poll and release), and for the first generation the flash
// pages, sectors and info blocks of its service sub-functions. Thread-safe.
class ControllerDevice
{
public:
    // Device layout (16-bit addresses of the memory image).
    static constexpr uint16_t Directory = 0x0100;
    static constexpr uint16_t StatusBase = 0x0120;
    static constexpr uint16_t CommandArea = 0x0140;
    static constexpr uint16_t SpecBase = 0x0160;
    static constexpr uint16_t MemoryMap = 0x0200;
    static constexpr uint16_t IoMap = 0x0300;
    static constexpr uint16_t ForceTable = 0x0320;
    // The code area of the later generations, above the 64 KB, as the models' memory map
    // places it: the program base (at most 4096 bytes), then two banks of
    // (CodeSize - 4096) / 2 bytes. The program runs through the code window E000h-FFFFh,
    // which shows the 8 KB page that XPC selects.
    static constexpr uint32_t CodeStart = 0x10000;
    static constexpr uint32_t CodeSize = 0x40000;
    // The program base as the base directory names it (16-bit address): the device shows
    // the head of its code area here, so that the bases are read with 16-bit addresses.
    static constexpr uint16_t ProgramBaseWindow = 0x4000;
    static constexpr int ProgramBaseWindowSize = 0x1000;
    // Operand and data areas the device description base names (below the code window
    // E000h-FFFFh, so that the program reaches them whatever page the window shows).
    static constexpr uint16_t RBaseArea = 0x0800, MBaseArea = 0x0C00, DBaseArea = 0x2C00, LBaseArea = 0x3400;
    static constexpr uint16_t DataAreaStart = 0x3600, DataAreaSize = 0x0400;
    // Digital images the I/O map names: a byte a point, then the packed bits.
    static constexpr uint16_t InputImage = 0x0400, OutputImage = 0x0440;
    // Where the firmware's library routines are entered: the first generation's routine
    // table (code generation info) gives RoutinesGI + 4 x id, the second generation's
    // memory map RoutinesGII + 2 x id; the third generation calls its jump table at the
    // memory map, 5 bytes a routine.
    static constexpr uint16_t RoutinesGI = 0x1000, RoutinesGII = 0x0280;
    static constexpr int RoutineCount = 64;
    static constexpr int PageSize = FlashPageBuffer::PageSize;
    static constexpr int PageBufferSize = FlashPageBuffer::Size;
    static constexpr int FirmwareVersion = 1500;
    static constexpr uint16_t CodeStartGI = 0x2000;
    // First-generation program memory as the program information reports it.
    static constexpr uint16_t CodeSizeGI = 0x8000;
    static constexpr uint16_t RamStartGI = 0xA000, RamSizeGI = 0x1800;
    static constexpr uint16_t NvStartGI = 0xB800, NvSizeGI = 0x0800;
    static constexpr int Files = 32;
    static constexpr int Inputs = 20, Outputs = 12;
    // Later generations: the force table is applied only while the program base's
    // force-active bit is set (bit 2 of byte 30, third generation byte 29); command 135
    // through the command area sets it (AAh) and clears it (55h). A load writes a new base
    // and with it the bit the program carries. The first generation applies its table as
    // it stands (its forcing sub-functions are accepted; nothing reads them back).
    static constexpr uint8_t ForceActiveBit = 0x04;
    static int forceActiveByte(int generation) { return generation == 4 ? 29 : 30; }
    // Whether forcing is active in `memory` (the device's 16-bit memory image, which shows
    // the program base at ProgramBaseWindow); always for the first generation.
    static bool forcingActive(int generation, const uint8_t *memory, qsizetype size);

    explicit ControllerDevice(int generation, int station = 1);

    int generation() const { return m_model.generation(); }
    void attach(ScpDoubleEngine &dbl);
    // The handler attach() installs, for a test that wraps it in its own.
    ScpDoubleEngine::Handler handler();
    ControllerModel &model() { return m_model; }
    // The firmware type of the application firmware (250 in loader mode).
    int firmwareType() const;
    int modelCode() const;
    // The device model code the description reports (dual-port and third generation).
    void setModelCode(int code);
    // The descriptor the description gives serial port `port` (0..2; 0: no such port).
    void setChannelDescriptor(int port, int descriptor);

    bool loaderMode() const;
    void setLoaderMode(bool on);
    // The port status asks the user to change the port before loader mode.
    void setPortChangeNeeded(bool on);
    int restarts() const;
    // Restarts requested into loader mode leave the device in application mode.
    void setLoaderRefused(bool on);
    // A command written to the command area is processed on this read of it (1 = the first).
    void setCommandPolls(int reads);
    QList<int> commands() const;
    // How often the command area told the controller to take the program its program base
    // names: 128 when the program changed (it starts anew), 129 when it did not (it goes
    // on from the bank the base names). Until then a program keeps running from its bank
    // while the other bank and the base are written.
    struct ProgramTakes {
        int changed = 0;
        int unchanged = 0;
    };
    ProgramTakes programTakes() const;
    uint8_t statusFlags() const;
    void setStatusFlags(uint8_t flags);
    // The program stopped on a fault, as the controller reports it: not running; on the
    // later generations also failure code 7 ("invalid application program", status byte 2
    // bit 6) and one more hardware failure counted. A start clears the failure code.
    void haltOnFault();
    static constexpr uint8_t FailureInvalidProgram = 0x40;
    int pageClears() const;
    int pagesProgrammed() const;
    QByteArray clock() const;
    // Cycles asked for in step mode (command 136 with 55h while the step mode is on) and
    // not yet run; takes them.
    int takeStepRequests();

    // Generations 2 to 4: a program base without areas at CodeStart (and its window) holding the PID tables (block table
    // address, operand table address in far memory, block count); the third generation's
    // base keeps a valid checksum. First generation: the program header at CodeStartGI
    // (the one there, or an empty one) with the block table, the operand table in memory
    // and the count in its function-block table.
    void setPidTables(uint16_t blockTable, uint32_t operandTable, int count);

    // File system.
    void setFsBusySubmits(int n);
    void setFsPendingPolls(int n);
    // The next read chunk claims `n` data bytes whatever it carries.
    void setLyingReadCount(int n);
    // Directory reads fail with the page checksum (169) until the medium is formatted.
    void setFsUnformatted(bool on);
    // The medium's size in bytes (64 KiB by default): a write past it is refused with no
    // memory (51), as a controller refuses it, and the free count never goes below zero.
    void setFsCapacity(int bytes);
    // The medium as a controller started afresh has it: no file, no handle open.
    void dropFileSystem();
    void putFile(const QString &name, const QByteArray &data, uint16_t attributes);
    std::optional<QByteArray> file(const QString &name) const;
    QStringList fileNames() const;
    int formatSteps() const;
    int releases() const;
    // The file handles open now (1..5).
    QList<int> openHandles() const;
    // A client's connection is gone: its pending result goes and the files it left open
    // are closed, as a controller that sees its client leave does.
    void clientGone(uint64_t client);

    // Service requests (140) answered before the device's own, e.g. by a unit on its
    // remote-I/O port (SioUnitDouble::answer); nullopt passes the request on. Runs with
    // the device's lock held.
    using ServiceExtension = std::function<std::optional<ScpReply>(const QByteArray &request)>;
    void setServiceExtension(ServiceExtension extension);

    // Flash pages: the first generation's four, of which the later generations keep the
    // value area (page 1, service sub-functions 49 and 50).
    QByteArray flashPage(int page) const;
    void setFlash(int page, int at, const QByteArray &bytes);
    // First generation.
    QList<int> erasedSectors() const;
    int selectedPage() const;

    // Generations 2 to 4: writes into far memory, the part of the code area's head that
    // the program base window shows included.
    void writeFar(uint32_t address, const QByteArray &bytes);

private:
    struct FsFile {
        QString name;
        uint16_t attributes = 0;
        QByteArray data;
        // When the file was written (local time), as its directory entry gives it.
        QDateTime written = QDateTime::currentDateTime();
    };
    struct OpenFile {
        int slot = -1;
        int position = 0;
        uint64_t client = 0; // the connection that opened it
    };
    // The result of a client's last submitted file operation, until it releases it.
    struct FsResult {
        ScpReply reply;
        int pendingPolls = 0;
    };

    std::optional<ScpReply> answer(const ScpRequest &r);
    std::optional<ScpReply> serviceCode(const QByteArray &d);
    std::optional<ScpReply> serviceGI(const QByteArray &d);
    ScpReply fileCommand(const QByteArray &d, uint64_t client);
    ScpReply fileOperation(const QByteArray &d, uint64_t client);
    void processCommand();
    // Command 135: forcing on or off in the program base (its checksum kept valid).
    void setForcing(bool on);
    void seedBases();
    QByteArray setupReply() const;
    QByteArray descriptionReply() const;
    int findFile(const QString &name) const;
    // The bytes the medium's files take.
    int fsUsed() const;

    ControllerModel m_model;
    mutable std::mutex m_lock;
    QByteArray m_setup;          // wire form, application firmware
    QByteArray m_description;
    bool m_loader = false;
    bool m_portChange = false;
    bool m_loaderRefused = false;
    int m_restarts = 0;
    PendingCommand m_command {CommandArea};
    QList<int> m_commands;
    ProgramTakes m_takes;
    int m_stepRequests = 0;
    FlashPageBuffer m_pageBuffer;
    // 'Q' reply: seconds, minutes, hours, day, month, year - 1900, weekday (1 Sunday):
    // Monday 15 June 2026, 12:45:30.
    QByteArray m_clock = QByteArray::fromHex("1e2d0c0f067e02");
    // File system.
    std::array<std::optional<FsFile>, Files> m_files;
    std::array<std::optional<OpenFile>, 5> m_open;
    int m_fsBusy = 0;
    int m_fsPending = 0;
    int m_lyingCount = -1;
    bool m_fsUnformatted = false;
    int m_fsCapacity = 65536;
    // Each client (connection) has the result of its own last operation, as each of the
    // controller's links keeps its own.
    std::map<uint64_t, FsResult> m_fsResults;
    int m_formatSteps = 0;
    int m_releases = 0;
    // First generation.
    std::array<QByteArray, 4> m_flash;
    QList<int> m_erased;
    int m_page = 3;
    ServiceExtension m_serviceExtension;
};

} // namespace testdouble
