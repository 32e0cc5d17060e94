/*
 * Plays an operator panel by answering its protocol requests from simulated memory. attach()
 * installs answer() as the engine's handler; it deals with setup, security, loader mode and flash
 * pages itself and passes memory requests and whatever else it does not know to the model's
 * handler. seed() fills the memory images and the setup record from the configuration when the
 * panel is built. A command written to the command area is left pending, and a later memory read
 * that finds it due runs it before being answered. One mutex guards the panel's own state.
 */
#include "tests/double/PanelDevice.h"

#include "comm/DeviceRecords.h"
#include "support/ByteBuffer.h"

namespace testdouble {

namespace {

constexpr int kUnknown = 6;
constexpr int kLoaderFirmware = 250;

} // namespace

PanelDevice::Config PanelDevice::Gen2()
{
    return Config{};
}

// Fields not set here keep the defaults of Config: nothing protected, access code 0, security
// block known.
PanelDevice::Config PanelDevice::Gen4()
{
    Config c;
    c.generation = 4;
    c.model = 22;
    c.firmwareType = 12;
    c.firmwareVersion = 1200;
    c.setupVersion = 3000;
    return c;
}

PanelDevice::PanelDevice(const Config &config)
    : m_config(config)
    , m_model(config.generation)
{
    seed();
}

void PanelDevice::seed()
{
    const Config &c = m_config;
    // These records carry the passwords themselves, which decides where passwords() and
    // setPasswords() look.
    const bool oldLayout = c.generation == 2 && c.setupVersion < GIISetup::NewLayoutVersion;
    // Base directory and data base (firmware types 10 and 12 find it through the
    // directory, type 31 through the setup record).
    QByteArray directory(11, '\0');
    LeWriter(directory).setU16(9, DataBase);
    QByteArray base(33, '\0');
    LeWriter b(base);
    // The data base leads a loader on to the command area (byte 3) and the program (byte 5); the
    // four passwords fill bytes 13 to 32.
    b.setU16(1, 0x0001);
    b.setU16(3, CommandArea);
    b.setU32(5, ProgramAddress);
    b.setU32(9, 0);
    // The explicit length keeps the zero bytes, at which a plain literal would end. The literal is
    // split because \0 followed by a digit would be read as one octal escape.
    base.replace(13, 20, QByteArray("1\0\0\0\0" "2\0\0\0\0" "3\0\0\0\0" "4\0\0\0\0", 20));
    // The same for every panel: written once, then shared.
    m_model.writeImagesOnce(QStringLiteral("panel"), [&] {
        m_model.setMemory(Directory, directory);
        m_model.setMemory(DataBase, base);
        m_model.setMemory(CommandArea, QByteArray(8, '\0'));
        // No program: the program area is erased.
        m_model.setFarMemory(int(ProgramAddress), QByteArray(4096, char(0xFF)));
    });

    if (c.generation == 2) {
        m_setup = QByteArray(GIISetup::RecordSize, '\0');
        LeWriter w(m_setup);
        w.setU8(GIISetup::Length, uint8_t(GIISetup::WireSize));
        w.setU16(GIISetup::Version, uint16_t(c.setupVersion));
        w.setU8(GIISetup::ModelCode, uint8_t(c.model));
        w.setU16(GIISetup::FirmwareType, uint16_t(c.firmwareType));
        w.setU16(GIISetup::FirmwareVersion, uint16_t(c.firmwareVersion));
        w.setU8(24, 7);
        w.setU8(25, 3);
        w.setU8(GIISetup::ModelIndex, 7);
        w.setU16(GIISetup::FlashPageSize, PageSize);
        if (!oldLayout) {
            w.setU32(GIISetup::LoadAddress, FirmwareAddress);
            // Type 31 has no directory step: its record names the data base directly.
            w.setU16(GIISetup::Directory16, c.firmwareType == 31 ? DataBase : Directory);
        } else if (c.firmwareType == 31) {
            // The 32-bit program address is stored as two words, low one first: 20000h becomes
            // 0000h and 0002h.
            w.setU16(96, uint16_t(ProgramAddress & 0xFFFF));
            w.setU16(98, uint16_t(ProgramAddress >> 16));
            w.setU16(104, CommandArea);
            w.setU16(106, 0x0001);
            m_setup.replace(116, 20, base.mid(13, 20));
        } else {
            m_setup.replace(104, 11, directory);
            // The 20 password bytes end exactly at the record's 136 bytes, so replacing them does
            // not change its length.
            m_setup.replace(116, 20, base.mid(13, 20));
        }
    } else {
        m_setup = QByteArray(SetupBase::Size, '\0');
        LeWriter w(m_setup);
        w.setU8(SetupBase::Length, uint8_t(SetupBase::Size));
        w.setU16(SetupBase::Version, uint16_t(c.setupVersion));
        w.setU8(SetupBase::ModelIndex, 5);
        w.setU16(SetupBase::Variant, 0x0102);
    }
}

// The handler keeps a pointer to this panel, which therefore has to outlive the engine's use of
// it.
void PanelDevice::attach(ScpDoubleEngine &dbl)
{
    dbl.setGeneration(m_config.generation);
    dbl.setHandler([this](const ScpRequest &r) { return answer(r); });
}

QByteArray PanelDevice::setupWire() const
{
    if (m_config.generation == 2) {
        QByteArray record = m_setup;
        // Set in a copy: the stored record keeps the real firmware type for when loader mode ends.
        if (m_loader)
            LeWriter(record).setU16(GIISetup::FirmwareType, kLoaderFirmware);
        QByteArray wire;
        GIISetupBaseToWire(record, wire);
        return wire;
    }
    QByteArray wire = m_setup;
    // The sum covers the base from byte 2 on and goes into the first two bytes, computed anew for
    // each read.
    const uint16_t sum = SetupBaseChecksum(wire, 2, wire.size() - 2);
    LeWriter(wire).setU16(0, sum);
    return wire;
}

// In the third generation loader mode shows here, through the firmware type, and not in the setup
// base.
QByteArray PanelDevice::description() const
{
    QByteArray d(DeviceDesc::Size, '\0');
    LeWriter w(d);
    w.setU16(DeviceDesc::Version, 3000);
    w.setU8(DeviceDesc::ModelCode, uint8_t(m_config.model));
    w.setU16(DeviceDesc::FirmwareType, uint16_t(m_loader ? kLoaderFirmware : m_config.firmwareType));
    w.setU16(DeviceDesc::FirmwareVersion, uint16_t(m_config.firmwareVersion));
    w.setU16(DeviceDesc::GIIIFlashPageSize, PageSize);
    w.setU32(DeviceDesc::GIIILoadAddress, FirmwareAddress);
    w.setU16(DeviceDesc::GIIIDirectory16, Directory);
    return d;
}

// Expects m_lock to be held. Byte 0 of the area is the code and is cleared once handled; byte 1
// receives 0 for a known code and 1 for another. Unknown codes are logged too.
void PanelDevice::processCommand()
{
    QByteArray area = m_model.memory().mid(CommandArea, 8);
    const int code = uint8_t(area.at(0));
    m_commands.append(code);
    switch (code) {
    case 1: case 2: case 4: case 8: area[1] = 0; break;
    default: area[1] = 1; break;
    }
    area[0] = 0;
    m_model.setMemory(CommandArea, area);
}

std::optional<ScpReply> PanelDevice::answer(const ScpRequest &r)
{
    // Held for the whole request. The mutex is not recursive, so nothing called from here may use
    // the locking accessors.
    std::lock_guard g(m_lock);
    const QByteArray &d = r.data;
    switch (r.command) {
    case 152:
        return ScpReply{0, {}};
    case 142:
        if (m_config.generation == 2)
            return ScpReply{kUnknown, {}};
        return ScpReply{0, description()};
    case 158:
        return ScpReply{0, setupWire()};
    case 157:
        // Counts refused writes as well.
        ++m_setupWrites;
        if (m_config.generation == 2) {
            QByteArray wire = d;
            wire.resize(GIISetup::WireSize, '\0');
            // Converted into a copy, so that a refused write leaves the current setup as it was.
            QByteArray record = m_setup;
            if (GIISetupBaseFromWire(wire, record) != 0)
                return ScpReply{1, {}};
            m_setup = record;
        } else {
            if (d.size() != SetupBase::Size)
                return ScpReply{1, {}};
            m_setup = d;
        }
        return ScpReply{0, {}};
    case 153: {
        // Empty data gives -1, which matches no subcommand and ends in the unknown status.
        const int sub = d.isEmpty() ? -1 : uint8_t(d.at(0));
        if (sub == 96) {
            if (!m_config.knowsSecurity)
                return ScpReply{kUnknown, {}};
            QByteArray block(16, '\0');
            LeWriter(block).setU16(7, m_config.protection);
            LeWriter(block).setU16(9, m_config.accessCode);
            return ScpReply{0, block};
        }
        if (sub == 0x55 && d.size() == 5) {
            const uint16_t code = LeReader(d).u16At(1);
            // Tested before the comparison: code 0 re-locks even when the panel's access code is 0
            // too. A wrong code leaves the lock state unchanged.
            if (code == 0) {
                m_unlocked = false;
                return ScpReply{0, {}};
            }
            if (code != m_config.accessCode)
                return ScpReply{WrongCode, {}};
            m_unlocked = true;
            return ScpReply{0, {}};
        }
        if (sub == 'S') {
            m_loader = true;
            return ScpReply{0, {}};
        }
        return ScpReply{kUnknown, {}};
    }
    case 155:
        if (d.size() == 1 && d.at(0) == 2)
            m_loader = false;
        return ScpReply{0, {}};
    case 156:
        return m_pageBuffer.fill(d);
    case 154:
        return m_pageBuffer.program(d, [this](uint32_t at, const QByteArray &page) {
            const int address = int(at % ControllerModel::FarMemorySize);
            m_model.setFarMemory(address, page);
            // The extent is the furthest end reached, so pages may come in any order. A page of n
            // bytes at 20100h gives 100h + n; pages below the program address, such as firmware,
            // do not count.
            const int end = address + int(page.size()) - int(ProgramAddress);
            if (address >= int(ProgramAddress) && end > m_programExtent)
                m_programExtent = end;
        });
    case 130:
        // Run before the model answers, so that this same read already returns the result.
        if (m_command.due(d))
            processCommand();
        break;
    case 131:
        m_command.written(d);
        break;
    default:
        break;
    }
    return m_model.handler()(r);
}

QByteArray PanelDevice::program(int n) const
{
    return m_model.farMemory().mid(int(ProgramAddress), n);
}

void PanelDevice::setProgram(const QByteArray &bytes)
{
    m_model.setFarMemory(int(ProgramAddress), bytes);
    // Replaces the extent, where flash pages can just extend it.
    m_programExtent = int(bytes.size());
}

// Read without the lock, which is why the field is atomic.
int PanelDevice::programExtent() const
{
    return m_programExtent;
}

QByteArray PanelDevice::dataBase() const
{
    return m_model.memory().mid(DataBase, 33);
}

QByteArray PanelDevice::passwords() const
{
    std::lock_guard g(m_lock);
    if (m_config.generation == 2 && m_config.setupVersion < GIISetup::NewLayoutVersion)
        return m_setup.mid(116, 20);
    return m_model.memory().mid(DataBase + 13, 20);
}

void PanelDevice::setPasswords(const QByteArray &block20)
{
    std::lock_guard g(m_lock);
    // On the old layout the block goes into the record and the data base alike, and passwords()
    // reads the record. It must be 20 bytes long, or replace() would change the record's length.
    if (m_config.generation == 2 && m_config.setupVersion < GIISetup::NewLayoutVersion)
        m_setup.replace(116, 20, block20);
    m_model.setMemory(DataBase + 13, block20);
}

// Returns the stored record: loader mode does not show in its firmware type as it does on the
// wire.
QByteArray PanelDevice::setupRecord() const
{
    std::lock_guard g(m_lock);
    return m_setup;
}

void PanelDevice::setMemory(int address, const QByteArray &bytes)
{
    m_model.setMemory(address, bytes);
}

QList<int> PanelDevice::commands() const
{
    std::lock_guard g(m_lock);
    return m_commands;
}

void PanelDevice::setCommandDelay(int ms)
{
    std::lock_guard g(m_lock);
    m_command.setDelay(std::chrono::milliseconds(ms));
}

bool PanelDevice::loaderMode() const
{
    std::lock_guard g(m_lock);
    return m_loader;
}

void PanelDevice::setLoaderMode(bool on)
{
    std::lock_guard g(m_lock);
    m_loader = on;
}

bool PanelDevice::unlocked() const
{
    std::lock_guard g(m_lock);
    return m_unlocked;
}

int PanelDevice::pagesProgrammed() const
{
    std::lock_guard g(m_lock);
    return m_pageBuffer.pagesProgrammed();
}

int PanelDevice::setupWrites() const
{
    std::lock_guard g(m_lock);
    return m_setupWrites;
}

} // namespace testdouble
