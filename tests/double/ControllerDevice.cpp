/*
 * Plays the controller's side of a conversation: requests come in through the handler that
 * attach() gives the engine, and answer() either builds the reply itself or passes the request on
 * to the handler of m_model. Addressable memory lives in m_model, while the flash pages, files,
 * clock, setup and description records and counters are members here. answer() holds m_lock for
 * the whole of a request, so the private helpers it calls take no lock themselves. The remaining
 * methods let a test arrange a state or a refusal beforehand and read afterwards what the requests
 * did.
 */
#include "tests/double/ControllerDevice.h"

#include "comm/DeviceRecords.h"
#include "comm/ProgramHeaderGI.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <utility>

namespace testdouble {

namespace {

constexpr int kUnknown = 6;
constexpr int kFsInProgress = 16, kFsNoData = 24, kFsBusy = 34;
constexpr int kFsNotFound = 174, kFsNoRoom = 51, kFsBadLength = 171;
// Goes out as the data byte of a reply whose status is 0, where the neighbouring codes are
// themselves the reply's status.
constexpr int kRefusedHandle = 6;
constexpr int kFsPageChecksum = 169;

// Low byte first, bits above the sixteenth dropped: 0x1234 becomes 34 12.
QByteArray le16(unsigned v)
{
    QByteArray b(2, '\0');
    b[0] = char(v & 0xFF);
    b[1] = char((v >> 8) & 0xFF);
    return b;
}

// Patches through LeWriter, which grows a short buffer instead of writing past its end.
void put16(QByteArray &b, int at, unsigned v)
{
    LeWriter(b).setU16(at, uint16_t(v));
}

void put32(QByteArray &b, int at, uint32_t v)
{
    LeWriter(b).setU32(at, v);
}

QString nameOf(const QByteArray &field)
{
    return platform::Cp1252::decodeZ(field.constData(), field.size());
}

// Generation 4 takes the default branch, as would a number outside 1 to 4.
int firmwareOf(int generation)
{
    switch (generation) {
    case 1: return 1;
    case 2: return 10;
    case 3: return 11;
    default: return 12;
    }
}

} // namespace

ControllerDevice::ControllerDevice(int generation, int station)
    : m_model(generation, station)
{
    // Erased pages, shared until written.
    static const QByteArray erased(0x10000, char(0xFF));
    for (QByteArray &page : m_flash)
        page = erased;
    seedBases();
}

// Generation 1 has its stored header decoded, patched and encoded again, so the header's other
// fields survive and the operand table is cut to 16 bits. The later generations get a fresh,
// otherwise zero base, which replaces whatever stood in the first 231 or 400 bytes of the code
// area.
void ControllerDevice::setPidTables(uint16_t blockTable, uint32_t operandTable, int count)
{
    if (generation() == 1) {
        // Record offsets 380, 382 and 384 of the header: table, count, operand table.
        QByteArray record = ProgramHeaderGI::DecodeWire(
                                m_model.memory().mid(CodeStartGI, ProgramHeaderGI::WireSize))
                                .toBytes();
        put16(record, 380, blockTable);
        put16(record, 382, uint16_t(count));
        put16(record, 384, uint16_t(operandTable));
        ProgramHeaderGI header;
        header.fromBytes(record);
        m_model.setMemory(CodeStartGI, header.EncodeWire());
        return;
    }
    const bool third = generation() == 4;
    const int size = third ? 231 : 400;
    // An empty program base (no areas) with the tables.
    QByteArray base(size, '\0');
    // The three values lie back to back from here. For generation 4 that is the block table at
    // 120, the 32-bit operand table at 122 and the count at 126; otherwise 114, 116 and 120.
    const int at = third ? 120 : 114;
    put16(base, at, blockTable);
    put32(base, at + 2, operandTable);
    put16(base, at + 6, uint16_t(count));
    // Must come after the patches above: the sum covers bytes 2 to 230, where the tables lie, and
    // is stored in bytes 0 and 1, outside its own range.
    if (third)
        put16(base, 0, SetupBaseChecksum(base, 2, size - 2));
    writeFar(CodeStart, base);
}

// Writes far memory and keeps the program base window in step with it. The window is a second copy
// in near memory, so code that changed the code area without coming through here would leave the
// window showing old bytes.
void ControllerDevice::writeFar(uint32_t address, const QByteArray &bytes)
{
    m_model.setFarMemory(int(address % ControllerModel::FarMemorySize), bytes);
    // The head of the code area shows at the program base window.
    const qint64 from = std::max<qint64>(address, CodeStart);
    // The sums are made in 64 bits so that a block near the top of the 32-bit range does not wrap.
    // Only the overlap is copied: 100 bytes written from 16 below CodeStart give from - address =
    // 16, so bytes 16 onwards land at the start of the window, as far as it reaches.
    const qint64 to = std::min<qint64>(qint64(address) + bytes.size(), qint64(CodeStart) + ProgramBaseWindowSize);
    if (from < to)
        m_model.setMemory(int(ProgramBaseWindow + (from - CodeStart)), bytes.mid(int(from - address), int(to - from)));
}

// Fills the two records this object owns, m_setup and m_description, then the memory images. The
// records are patched on each construction, while the images are written under a key that names
// the generation.
void ControllerDevice::seedBases()
{
    const int g = generation();
    // Generation 2 reports its firmware, page size, load address and directory in the setup base,
    // which is unpacked to a record for patching and packed again. From generation 3 on the same
    // facts go into the description below, and m_setup stays as the model gives it.
    if (g == 2) {
        QByteArray record;
        GIISetupBaseFromWire(m_model.setupWire(), record);
        LeWriter w(record);
        w.setU16(GIISetup::FirmwareType, uint16_t(firmwareOf(g)));
        w.setU16(GIISetup::FirmwareVersion, FirmwareVersion);
        w.setU16(GIISetup::FlashPageSize, PageSize);
        w.setU32(GIISetup::LoadAddress, CodeStart + 4096);
        w.setU16(GIISetup::Directory16, Directory);
        GIISetupBaseToWire(record, m_setup);
    } else {
        m_setup = m_model.setupWire();
    }
    m_description = m_model.description();
    if (g >= 3) {
        LeWriter w(m_description);
        w.setU16(DeviceDesc::FirmwareType, uint16_t(firmwareOf(g)));
        w.setU16(DeviceDesc::FirmwareVersion, FirmwareVersion);
        // Generations 3 and 4 hold the same three values at different offsets of the description.
        if (g == 3) {
            w.setU16(DeviceDesc::DuoFlashPageSize, PageSize);
            w.setU32(DeviceDesc::DuoLoadAddress, CodeStart + 4096);
            w.setU16(DeviceDesc::DuoDirectory16, Directory);
        } else {
            w.setU16(DeviceDesc::GIIIFlashPageSize, PageSize);
            w.setU32(DeviceDesc::GIIILoadAddress, CodeStart + 4096);
            w.setU16(DeviceDesc::GIIIDirectory16, Directory);
        }
    }

    // The memory's bases depend on the generation alone: written once, then shared.
    m_model.writeImagesOnce(QStringLiteral("controller %1").arg(g), [&] {
        // Eleven bytes: a zero, then five 16-bit addresses, with the status base at offset 1, the
        // command area at 3, the device description base at 5, the program base window at 7 and a
        // zero at 9. As the images are shared, nothing written in this block may depend on the
        // station or on one device's settings.
        QByteArray directory;
        directory.append(char(0)).append(le16(StatusBase)).append(le16(CommandArea)).append(le16(SpecBase));
        directory.append(le16(ProgramBaseWindow)).append(le16(0));
        m_model.setMemory(Directory, directory);
        m_model.setMemory(StatusBase, QByteArray(32, '\0'));
        m_model.setMemory(CommandArea, QByteArray(10, '\0'));

        // The device description base: operand counts, the operand areas above the code area
        // (R, M, D and, third generation, L) and a data area at the top of memory, so that
        // a program compiles against it.
        QByteArray spec(g == 4 ? 142 : 112, '\0');
        put16(spec, 0, 1000);
        put16(spec, 2, 4000);
        put16(spec, 4, 500);
        put16(spec, 6, 100);
        // Generation 4 has the L area as a fourth operand area and its fields sit at other
        // offsets, so the two branches cannot share their writes.
        if (g == 4) {
            put16(spec, 10, RBaseArea);
            put16(spec, 12, MBaseArea);
            put16(spec, 14, DBaseArea);
            put16(spec, 16, LBaseArea);
            put16(spec, 34, DataAreaSize);
            put16(spec, 36, DataAreaStart);
            put32(spec, 20, CodeSize);
            put32(spec, 24, CodeStart);
            put16(spec, 39, MemoryMap);
            put16(spec, 41, IoMap);
            spec[44] = 2;
            spec[45] = 2;
            for (int i = 0; i < 8; ++i)
                spec[46 + i] = char(0x21 + i);
            // 45 + 8 + 1 = 54, which ends the base right after the eight bytes just written at 46
            // to 53. A longer list needs a longer cut, or its tail is lost.
            spec.truncate(45 + 4 * 2 + 1);
        } else {
            put16(spec, 8, RBaseArea);
            put16(spec, 10, MBaseArea);
            put16(spec, 12, DBaseArea);
            put16(spec, 30, DataAreaSize);
            put16(spec, 32, DataAreaStart);
            put32(spec, 16, CodeSize);
            put32(spec, 20, CodeStart);
            put16(spec, 34, MemoryMap);
            put16(spec, 36, IoMap);
            spec[38] = 2;
            spec[39] = 2;
            const char areas[] = {1, 0, 5, 2, 0, 6};
            for (int i = 0; i < 6; ++i)
                spec[40 + i] = areas[i];
            // 39 + 1 + 6 = 46, just after the six area bytes at 40 to 45.
            spec.truncate(39 + 1 + 3 * 2);
        }
        m_model.setMemory(SpecBase, spec);
        QByteArray io(26, '\0');
        put16(io, 0, Inputs);
        put16(io, 2, Inputs);
        put16(io, 4, InputImage);
        put16(io, 6, Outputs);
        put16(io, 8, Outputs);
        put16(io, 10, OutputImage);
        put16(io, 12, ForceTable);
        m_model.setMemory(IoMap, io);
        m_model.setMemory(ForceTable, QByteArray::fromHex("ff00ff00ff00ff00"));
        // The routine entries: the second generation's memory map points at them, the third
        // generation's jump table is the memory map itself.
        if (g == 2 || g == 3) {
            // Room for 64 entries of two bytes each; entry 3 fills bytes 6 and 7 with RoutinesGII
            // + 6.
            QByteArray map(128, '\0');
            for (int i = 0; i < RoutineCount; ++i)
                put16(map, 2 * i, unsigned(RoutinesGII + 2 * i));
            m_model.setMemory(MemoryMap, map);
        }
        // No program: the program base is erased.
        if (g == 1)
            m_model.setMemory(ProgramBaseWindow, QByteArray(400, char(0xFF)));
        else
            writeFar(CodeStart, QByteArray(400, char(0xFF)));
    });
}

// The extension runs inside answer() with m_lock held, so the time it takes also holds up the
// other methods that need the lock.
void ControllerDevice::setServiceExtension(ServiceExtension extension)
{
    std::lock_guard g(m_lock);
    m_serviceExtension = std::move(extension);
}

// The functions handed over capture this object, so it must stay alive for as long as the engine
// can call them.
void ControllerDevice::attach(ScpDoubleEngine &dbl)
{
    dbl.setGeneration(generation());
    dbl.setHandler(handler());
    dbl.setClientGone([this](uint64_t client) { clientGone(client); });
}

ScpDoubleEngine::Handler ControllerDevice::handler()
{
    return [this](const ScpRequest &r) { return answer(r); };
}

int ControllerDevice::firmwareType() const
{
    return firmwareOf(generation());
}

int ControllerDevice::modelCode() const
{
    // As the records report it, so that a test's code-file header names this device.
    if (generation() == 1) {
        SetupBaseGI setup;
        setup.fromBytes(m_model.setupWire());
        return setup.modelCode();
    }
    // m_setup can be replaced by a setup write (command 157), hence the lock. Generation 1 needs
    // none above, because it reads the model's setup and not a member that m_lock guards.
    if (generation() == 2) {
        std::lock_guard g(m_lock);
        QByteArray record;
        GIISetupBaseFromWire(m_setup, record);
        return LeReader(record).u8At(GIISetup::ModelCode);
    }
    std::lock_guard g(m_lock);
    return LeReader(m_description).u8At(DeviceDesc::ModelCode);
}

// Changes the description record, which modelCode() reads from generation 3 on. For generations 1
// and 2 modelCode() goes on reporting what the setup holds.
void ControllerDevice::setModelCode(int code)
{
    std::lock_guard g(m_lock);
    m_description[DeviceDesc::ModelCode] = char(code);
}

// Ports count from 0 and take two bytes each: port 2 is written at Channels + 4.
void ControllerDevice::setChannelDescriptor(int port, int descriptor)
{
    std::lock_guard g(m_lock);
    LeWriter(m_description).setU16(DeviceDesc::Channels + 2 * port, uint16_t(descriptor));
}

// ---- replies ----------------------------------------------------------------------------

QByteArray ControllerDevice::setupReply() const
{
    // Works on a copy, so the loader's firmware type 250 shows only while m_loader is set and the
    // stored base keeps its own type. The checksum is made anew after the patch, since a base of
    // this generation is checked against it when read.
    QByteArray wire = m_setup;
    if (m_loader && generation() == 2) {
        put16(wire, GIISetup::FirmwareType, 250);
        put16(wire, 0, SetupBaseChecksum(wire, 2, wire.size() - 2));
    }
    return wire;
}

QByteArray ControllerDevice::descriptionReply() const
{
    QByteArray d = m_description;
    if (m_loader)
        put16(d, DeviceDesc::FirmwareType, 250);
    return d;
}

// Each case either returns a finished reply or breaks out of the switch, which sends the request
// to the model's handler at the end. A new case must choose between the two.
std::optional<ScpReply> ControllerDevice::answer(const ScpRequest &r)
{
    std::lock_guard g(m_lock);
    const QByteArray &d = r.data;
    const bool gi = generation() == 1;
    switch (r.command) {
    case 142:
        if (generation() >= 3)
            return ScpReply {0, descriptionReply()};
        break;
    case 158:
        if (!gi)
            return ScpReply {0, setupReply()};
        break;
    case 157:
        if (!gi) {
            // The base keeps its size; a second-generation base must still carry its
            // checksum, as its reads and the identification rely on it.
            const auto written = setupWritten(m_setup, d);
            QByteArray record;
            if (!written || (generation() == 2 && GIISetupBaseFromWire(*written, record) != 0))
                return ScpReply {kUnknown, {}};
            // Reached only when the write has passed the checks above, so a refused write leaves
            // the former base in force.
            m_setup = *written;
            return ScpReply {0, {}};
        }
        break;
    case 153:
        return gi ? ScpReply {kUnknown, {}} : serviceCode(d);
    case 154:
        if (gi)
            return ScpReply {kUnknown, {}};
        // A page that lies wholly in the first 64 KiB goes to near memory, including one that ends
        // exactly at 0x10000; other pages go to far memory. The end is computed in 64 bits so that
        // a high address cannot wrap round and pass for a near one.
        return m_pageBuffer.program(d, [this](uint32_t at, const QByteArray &page) {
            if (uint64_t(at) + PageSize <= 0x10000)
                m_model.setMemory(int(at), page);
            writeFar(at, page);
        });
    case 155:
        if (gi || d.size() != 1)
            return ScpReply {kUnknown, {}};
        // Value 2 leaves the loader and counts as a restart. Other values are acknowledged without
        // effect.
        if (d.at(0) == 2) {
            m_loader = false;
            ++m_restarts;
        }
        return ScpReply {0, {}};
    case 156:
        if (gi)
            return ScpReply {kUnknown, {}};
        return m_pageBuffer.fill(d);
    case 135:
        return gi ? ScpReply {kUnknown, {}} : fileCommand(d, r.client);
    case 140:
        // The extension is asked first, for each generation, and may override sub-functions
        // handled below. An empty result means it declines, and the normal handling goes on.
        if (m_serviceExtension) {
            if (auto reply = m_serviceExtension(d))
                return reply;
        }
        if (gi) {
            if (auto reply = serviceGI(d))
                return reply;
        } else if (!d.isEmpty() && uint8_t(d.at(0)) == 0) {
            // Sub-function 0 (the link test's write frame) is no command of the controller:
            // it answers "not recognised" with no data, as the first generation does.
            return ScpReply {kUnknown, {}};
        } else if (!d.isEmpty() && (uint8_t(d.at(0)) == 49 || uint8_t(d.at(0)) == 50)) {
            // The Flash value area: page 1 only.
            if (d.size() < 2 || uint8_t(d.at(1)) != 1)
                return ScpReply {kUnknown, {}};
            // The guards leave only sub-functions 49 and 50 on page 1, so the first generation's
            // flash code serves here, with its own checks of length and range.
            return serviceGI(d);
        }
        break;
    case 128:
        if (gi && d.size() == 2) {
            const uint8_t flags = uint8_t(m_model.memory().at(StatusBase));
            // The first of the two bytes selects the kind of information; the second is not looked
            // at. A kind other than 0, 2 and 4 falls through to the model.
            if (d.at(0) == 0) {
                QByteArray info(72, '\0');
                info[8] = 1;
                info[9] = 5;
                // From offset 10 on, start and size alternate for the code, RAM and NV areas.
                put16(info, 10, CodeStartGI);
                put16(info, 12, CodeSizeGI);
                put16(info, 14, RamStartGI);
                put16(info, 16, RamSizeGI);
                put16(info, 18, NvStartGI);
                put16(info, 20, NvSizeGI);
                return ScpReply {0, info};
            }
            if (d.at(0) == 2) {
                QByteArray status(14, '\0');
                status[0] = char(flags);
                status[1] = m_model.memory().at(StatusBase + 1);
                return ScpReply {0, status};
            }
            if (d.at(0) == 4) {
                // Code generation info: the entries of the library routines.
                QByteArray info(128, '\0');
                // Entries lie four bytes apart here, against two in the routine map of generations
                // 2 and 3: entry 3 is RoutinesGI + 12, at bytes 6 and 7 of the reply.
                for (int i = 0; i < RoutineCount; ++i)
                    put16(info, 2 * i, unsigned(RoutinesGI + 4 * i));
                return ScpReply {0, info};
            }
        }
        break;
    case 130:
        // The command is carried out before the model answers this request, so a reply read from
        // the command area already shows the outcome. Until due() agrees, the block is left as the
        // client wrote it, which is how a slow controller is played.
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

// Service commands of generations 2 to 4, selected by the first data byte. Empty data gives -1,
// which matches no case and is refused as unknown.
std::optional<ScpReply> ControllerDevice::serviceCode(const QByteArray &d)
{
    const int code = d.isEmpty() ? -1 : uint8_t(d.at(0));
    switch (code) {
    case 'Q':
        return ScpReply {0, m_clock};
    case 'R':
        if (d.size() != 29)
            return ScpReply {kUnknown, {}};
        // Bytes 1 to 6 of the request become the first six of the clock. The seventh, the weekday,
        // is not taken from the request and stays as it was.
        m_clock = d.mid(1, 6) + m_clock.right(1);
        return ScpReply {0, {}};
    case 'S':
        // With the loader refused, the request is still acknowledged and counted as a restart, so
        // a client finds out only by reading the firmware type afterwards.
        m_loader = !m_loaderRefused;
        ++m_restarts;
        return ScpReply {0, {}};
    case 'T':
        ++m_restarts;
        return ScpReply {0, {}};
    case 96: {
        QByteArray status(16, '\0');
        status[0] = char(m_portChange ? 1 : 0);
        return ScpReply {0, status};
    }
    default:
        return ScpReply {kUnknown, {}};
    }
}

// An empty optional and a kUnknown reply differ: the first lets the caller pass the request to the
// model, the second is a final refusal sent to the client.
std::optional<ScpReply> ControllerDevice::serviceGI(const QByteArray &d)
{
    const int sub = d.isEmpty() ? -1 : uint8_t(d.at(0));
    QByteArray memory;
    switch (sub) {
    case 1:
        ++m_restarts;
        return ScpReply {0, {}};
    case 16: {
        // The clock as a first-generation controller gives it: seconds, minutes, hours,
        // weekday, day, month, year - 1990.
        const auto at = [this](int i) { return uint8_t(m_clock.at(i)); };
        QByteArray clock;
        // m_clock is kept as seconds, minutes, hours, day, month, year - 1900, weekday, so the
        // weekday has to move from last to fourth place and the year to change its base: 2024 is
        // stored as 124 and sent as 124 + 1900 - 1990 = 34.
        for (const uint8_t b : {at(0), at(1), at(2), at(6), at(3), at(4), uint8_t(at(5) + 1900 - 1990)})
            clock.append(char(b));
        return ScpReply {0, clock};
    }
    case 17: {
        // The clock set, in the order of the read: seconds, minutes, hours, weekday (1
        // Sunday .. 7 Saturday), day, month, year - 1990. A value no clock holds is refused
        // and the clock left as it was.
        if (d.size() != 8)
            return ScpReply {kUnknown, {}};
        // Index 0 is the sub-function itself, so seconds are at 1 and the year at 7.
        const auto at = [&d](int i) { return uint8_t(d.at(i)); };
        if (at(1) > 59 || at(2) > 59 || at(3) > 23 || at(4) < 1 || at(4) > 7 || at(5) < 1 || at(5) > 31 || at(6) < 1
            || at(6) > 12)
            return ScpReply {kUnknown, {}};
        m_clock = QByteArray();
        // The reverse of the read above: the weekday goes back to the end, and a year sent as 34
        // is stored as 34 + 1990 - 1900 = 124.
        for (const uint8_t b : {at(1), at(2), at(3), at(5), at(6), uint8_t(at(7) + 1990 - 1900), at(4)})
            m_clock.append(char(b));
        return ScpReply {0, {}};
    }
    case 33:
        // The page number is followed by its complement as a check: page 3 must come as 03 FC.
        if (d.size() != 3 || uint8_t(d.at(2)) != uint8_t(~d.at(1)))
            return ScpReply {kUnknown, {}};
        m_page = uint8_t(d.at(1));
        return ScpReply {0, {}};
    case 49: {
        // The request holds the sub-function, page, 16-bit offset, count and then exactly count
        // bytes. The minimum length is tested first because the later conditions read bytes 1 and
        // 4.
        if (d.size() < 5 || uint8_t(d.at(1)) > 3 || d.size() != 5 + uint8_t(d.at(4)))
            return ScpReply {kUnknown, {}};
        QByteArray &page = m_flash[uint8_t(d.at(1))];
        const int at = LeReader(d).u16At(2);
        // Refused whole if it would pass the end, so a page keeps its 64 KiB: 16 bytes at 0xFFF0
        // just fit, 17 do not.
        if (at + uint8_t(d.at(4)) > page.size())
            return ScpReply {kUnknown, {}};
        page.replace(at, uint8_t(d.at(4)), d.mid(5));
        // Page 3 is the application's: the processor runs it at the code area, so the
        // code area of memory reads what was programmed there.
        if (uint8_t(d.at(1)) == 3) {
            // Cuts the write to its overlap with the code area; bytes of page 3 outside that area
            // stay in flash alone.
            const int from = std::max(at, int(CodeStartGI));
            const int to = std::min(at + int(uint8_t(d.at(4))), int(CodeStartGI) + int(CodeSizeGI));
            if (from < to)
                m_model.setMemory(from, page.mid(from, to - from));
        }
        return ScpReply {0, {}};
    }
    case 50: {
        if (d.size() != 5 || uint8_t(d.at(1)) > 3)
            return ScpReply {kUnknown, {}};
        // A read that reaches the end of the page comes back shorter than asked: 16 bytes from
        // 0xFFFE give 2.
        return ScpReply {0, m_flash[uint8_t(d.at(1))].mid(LeReader(d).u16At(2), uint8_t(d.at(4)))};
    }
    case 129:
    case 130: {
        memory = m_model.memory();
        uint8_t flags = uint8_t(memory.at(StatusBase));
        // Only the running bit changes: a loaded program at 0x01 goes to 0x03 on 129 and back to
        // 0x01 on 130. Unlike code 130 in processCommand(), the start here does not ask whether a
        // program is loaded.
        flags = sub == 129 ? uint8_t(flags | 0x02) : uint8_t(flags & ~0x02);
        m_model.setMemory(StatusBase, QByteArray(1, char(flags)));
        return ScpReply {0, QByteArray(4, '\0')};
    }
    case 142:
        return ScpReply {0, QByteArray(4, '\0')};
    case 141: // prepare the program load (parameters 1 and 255) or a change of mode (255)
        if (!(d.size() == 3 && uint8_t(d.at(1)) == 1 && uint8_t(d.at(2)) == 0xFF)
            && !(d.size() == 2 && uint8_t(d.at(1)) == 0xFF))
            return ScpReply {kUnknown, {}};
        return ScpReply {0, QByteArray(4, '\0')};
    case 143: { // the watchdog test: the controller restarts, its watchdog shown operational
        ++m_restarts;
        const uint8_t flags = uint8_t(m_model.memory().at(StatusBase + 1)) | 0x08;
        m_model.setMemory(StatusBase + 1, QByteArray(1, char(flags)));
        return ScpReply {0, {}};
    }
    case 145: // the operating mode, in the parameter byte
        if (d.size() != 2)
            return ScpReply {kUnknown, {}};
        return ScpReply {0, {}};
    case 132: { // erase the program: its code area in RAM and in flash page 3
        // Both copies have to go together, or a flash read (sub-function 50) and a memory read
        // would disagree about the program.
        const QByteArray erased(CodeSizeGI, char(0xFF));
        m_model.setMemory(CodeStartGI, erased);
        m_flash[3].replace(CodeStartGI, CodeSizeGI, erased);
        // Clears loaded and running in one step, since an erased program can be neither.
        const uint8_t flags = uint8_t(m_model.memory().at(StatusBase)) & ~0x03;
        m_model.setMemory(StatusBase, QByteArray(1, char(flags)));
        return ScpReply {0, QByteArray(4, '\0')};
    }
    case 128: { // the program is loaded
        const uint8_t flags = uint8_t(m_model.memory().at(StatusBase)) | 0x01;
        m_model.setMemory(StatusBase, QByteArray(1, char(flags)));
        return ScpReply {0, QByteArray(4, '\0')};
    }
    case 133: // restart the application program
    case 137: // inputs forced / not forced
    case 138:
    case 139: // outputs forced / not forced
    case 140:
        return ScpReply {0, QByteArray(4, '\0')};
    case 252:
        if (d.size() != 2)
            return ScpReply {kUnknown, {}};
        // Just noted for erasedSectors(); the contents of m_flash are not changed.
        m_erased.append(uint8_t(d.at(1)));
        return ScpReply {0, {}};
    default:
        return std::nullopt;
    }
}

// Carries out the block in the command area: byte 0 is the code, byte 2 its parameter, and byte 1
// takes the result, 0 for done and 1 for refused. Works from a copy of memory taken at the start
// and writes the block and the status flags back at the end.
void ControllerDevice::processCommand()
{
    const QByteArray memory = m_model.memory();
    QByteArray block = memory.mid(CommandArea, 10);
    uint8_t flags = uint8_t(memory.at(StatusBase));
    const int code = uint8_t(block.at(0));
    m_commands.append(code);
    block[1] = 0;
    switch (code) {
    case 128: {
        // A program counts as present unless the first 16 bytes of the window are all FF, the
        // state seedBases() leaves.
        const bool present = memory.mid(ProgramBaseWindow, 16) != QByteArray(16, char(0xFF));
        // Without a program the running bit goes too, so 0x03 becomes 0x00. With one, only the
        // loaded bit is set and a running program stays running.
        flags = present ? uint8_t(flags | 0x01) : uint8_t(flags & ~0x03);
        ++m_takes.changed;
        break;
    }
    case 129:
        ++m_takes.unchanged;
        break;
    case 130:
        // A start needs the loaded bit; without it the flags stay as they are and the result byte
        // reports the refusal.
        if (flags & 0x01) {
            flags |= 0x02;
            // A start clears the failure that halted the program before.
            QByteArray failures = memory.mid(StatusBase + 2, 1);
            failures[0] = char(uint8_t(failures.at(0)) & ~FailureInvalidProgram);
            m_model.setMemory(StatusBase + 2, failures);
        } else {
            block[1] = 1;
        }
        break;
    case 131:
        flags &= uint8_t(~0x02);
        break;
    case 135: // forcing on (AAh) or off (55h)
        if (uint8_t(block.at(2)) == 0xAA || uint8_t(block.at(2)) == 0x55)
            setForcing(uint8_t(block.at(2)) == 0xAA);
        else
            block[1] = 1;
        break;
    case 136:
        // Has to look at the flags before the next statement sets bit 2. From 0x03 the first 55h
        // gives 0x07 and counts no step; a second 55h finds the bit set and counts one.
        if (block.at(2) == 0x55 && (flags & 0x0C))
            ++m_stepRequests;
        flags = block.at(2) == 0x55 ? uint8_t(flags | 0x04) : uint8_t(flags & ~0x0C);
        break;
    default:
        block[1] = 1;
        break;
    }
    // A zero code marks the block as dealt with, beside the result in byte 1.
    block[0] = 0;
    m_model.setMemory(CommandArea, block);
    // One byte only, so the failure byte that a start has just changed at StatusBase + 2 is not
    // overwritten from the older copy.
    m_model.setMemory(StatusBase, QByteArray(1, char(flags)));
}

// Generation 1 has no such switch in its base and always counts as forcing. For the others the
// offset is compared with size before the byte is read, and a memory too short for it counts as
// not forcing.
bool ControllerDevice::forcingActive(int generation, const uint8_t *memory, qsizetype size)
{
    if (generation == 1)
        return true;
    const qsizetype at = ProgramBaseWindow + forceActiveByte(generation);
    return at < size && (memory[at] & ForceActiveBit);
}

void ControllerDevice::setForcing(bool on)
{
    const int g = generation();
    const int at = forceActiveByte(g);
    // The third generation's base carries a checksum over the 229 bytes after it: kept
    // valid when it was.
    const int size = g == 4 ? 231 : at + 1;
    QByteArray base = m_model.memory().mid(ProgramBaseWindow, size);
    // Has to be found out before the bit changes, as afterwards the old sum would no longer match.
    // A base whose sum was wrong already is left wrong instead of being made to look valid.
    const bool summed = g == 4 && LeReader(base).u16At(0) == SetupBaseChecksum(base, 2, size - 2);
    base[at] = char(on ? uint8_t(base.at(at)) | ForceActiveBit : uint8_t(base.at(at)) & ~ForceActiveBit);
    if (summed)
        put16(base, 0, SetupBaseChecksum(base, 2, size - 2));
    // Read from the window but written through writeFar(), so that the code area and the window
    // both get the new bit.
    writeFar(CodeStart, base);
}

// ---- file system ------------------------------------------------------------------------

int ControllerDevice::findFile(const QString &name) const
{
    // Names are compared exactly, upper and lower case included; -1 means no such file.
    for (int i = 0; i < Files; ++i)
        if (m_files[size_t(i)] && m_files[size_t(i)]->name == name)
            return i;
    return -1;
}

// A file operation takes several requests. One with first byte 1 submits it and is answered busy
// or in progress; later ones poll for the result, and one with flags 1 releases it. Results are
// kept per client, so clients do not collect each other's.
ScpReply ControllerDevice::fileCommand(const QByteArray &d, uint64_t client)
{
    if (d.size() < 3)
        return ScpReply {kUnknown, {}};
    if (d.at(0) == 1) {
        // A busy answer uses up one of the set refusals and runs nothing, so the client has to
        // submit again.
        if (m_fsBusy > 0) {
            --m_fsBusy;
            return ScpReply {kFsBusy, {}};
        }
        // The operation is done at once and only its result is held back, so its effect on the
        // files exists before the first poll. A new submit replaces the client's earlier result,
        // collected or not.
        m_fsResults[client] = FsResult {fileOperation(d.mid(1), client), m_fsPending};
        return ScpReply {kFsInProgress, {}};
    }
    const int flags = uint8_t(d.at(2));
    if (flags == 1) {
        ++m_releases;
        m_fsResults.erase(client);
        return ScpReply {0, {}};
    }
    const auto pending = m_fsResults.find(client);
    if (pending == m_fsResults.end())
        return ScpReply {kUnknown, {}};
    // With two pending polls, the submit and the next two polls say in progress, and the third
    // poll gets the result.
    if (pending->second.pendingPolls > 0) {
        --pending->second.pendingPolls;
        return ScpReply {kFsInProgress, {}};
    }
    const ScpReply result = pending->second.reply;
    // An error is reported before the data is considered, so it reaches clients that did not ask
    // for data.
    if (result.status != 0)
        return result;
    // Success with nothing to hand over, or with data the flags did not ask for, is reported as
    // kFsNoData and not as 0. The result is kept until release, so another poll can still fetch
    // the data.
    if (result.data.isEmpty() || !(flags & 2))
        return ScpReply {kFsNoData, {}};
    return result;
}

// Frees what belonged to the connection: its result and its handles. Files it wrote stay.
void ControllerDevice::clientGone(uint64_t client)
{
    std::lock_guard g(m_lock);
    m_fsResults.erase(client);
    for (auto &o : m_open)
        if (o && o->client == client)
            o.reset();
}

// Gives the numbers clients use, which are one more than the index in m_open.
QList<int> ControllerDevice::openHandles() const
{
    std::lock_guard g(m_lock);
    QList<int> handles;
    for (int i = 0; i < int(m_open.size()); ++i)
        if (m_open[size_t(i)])
            handles.append(i + 1);
    return handles;
}

// Counts file contents only, not names or entries. Takes no lock: it is called while answer()
// holds it.
int ControllerDevice::fsUsed() const
{
    int used = 0;
    for (const auto &f : m_files)
        if (f)
            used += int(f->data.size());
    return used;
}

// Expects the submit without its leading byte and at least one byte long, which the length check
// in fileCommand() ensures. The sub-function is at 0 and parameters start at 2.
ScpReply ControllerDevice::fileOperation(const QByteArray &p, uint64_t client)
{
    const int sub = uint8_t(p.at(0));
    // An open handle whose file is still there (a delete or a format may have removed it).
    const auto handleFile = [&](int h) -> OpenFile * {
        if (h < 1 || h > int(m_open.size()) || !m_open[size_t(h - 1)])
            return nullptr;
        OpenFile &f = *m_open[size_t(h - 1)];
        return f.slot >= 0 && f.slot < Files && m_files[size_t(f.slot)] ? &f : nullptr;
    };
    switch (sub) {
    case 4:
        // Does no more than count; the files are removed by sub-function 8.
        ++m_formatSteps;
        return {0, {}};
    case 8:
        m_fsUnformatted = false;
        for (auto &f : m_files)
            f.reset();
        for (auto &o : m_open)
            o.reset();
        return {0, {}};
    case 9: {
        if (p.size() < 5 + 48)
            return {kFsBadLength, {}};
        // Mode 1 creates a file or empties an existing one, mode 2 opens one that must exist.
        const int mode = uint8_t(p.at(2));
        if (mode != 1 && mode != 2)
            return {kFsBadLength, {}};
        const uint16_t attributes = LeReader(p).u16At(3);
        // The name field holds a name and its terminating NUL: a name that fills all 48
        // bytes is not stored (it would end in the bytes after the field).
        if (!p.mid(5, 48).contains('\0'))
            return {kFsBadLength, {}};
        const QString name = nameOf(p.mid(5, 48));
        int slot = findFile(name);
        if (mode == 2 && slot < 0)
            return {kFsNotFound, {}};
        // A free handle is looked for before the files are touched, so running out of handles
        // cannot empty an existing file or leave a new one behind. Handles start at 1, which
        // leaves 0 free to mean none found.
        int handle = 0;
        for (int i = 0; i < int(m_open.size()); ++i)
            if (!m_open[size_t(i)]) {
                handle = i + 1;
                break;
            }
        if (handle == 0)
            return {0, QByteArray(1, char(kRefusedHandle))};
        if (mode == 1) {
            if (slot < 0)
                for (int i = 0; i < Files && slot < 0; ++i)
                    if (!m_files[size_t(i)])
                        slot = i;
            if (slot < 0)
                return {kFsNoRoom, {}};
            // An existing file of that name keeps its slot but loses its contents and takes the
            // new attributes.
            m_files[size_t(slot)] = FsFile {name, attributes, {}};
        }
        m_open[size_t(handle - 1)] = OpenFile {slot, 0, client};
        return {0, QByteArray(1, char(handle))};
    }
    case 10:
        // Closing a handle that is missing, out of range or already closed succeeds as well.
        if (const int h = p.size() >= 3 ? uint8_t(p.at(2)) : 0; h >= 1 && h <= int(m_open.size()))
            m_open[size_t(h - 1)].reset();
        return {0, {}};
    case 13: {
        const int slot = findFile(nameOf(p.mid(2, 48)));
        if (slot < 0)
            return {kFsNotFound, {}};
        QByteArray size(4, '\0');
        put32(size, 0, uint32_t(m_files[size_t(slot)]->data.size()));
        return {0, size};
    }
    case 14: {
        OpenFile *f = p.size() >= 3 ? handleFile(uint8_t(p.at(2))) : nullptr;
        if (!f)
            return {kFsNotFound, {}};
        QByteArray reply(6, '\0');
        // The size sits at offset 2 of this reply, where the query by name (13) returns the four
        // bytes alone.
        put32(reply, 2, uint32_t(m_files[size_t(f->slot)]->data.size()));
        return {0, reply};
    }
    case 17: {
        const int slot = findFile(nameOf(p.mid(2, 48)));
        if (slot < 0)
            return {kFsNotFound, {}};
        m_files[size_t(slot)].reset();
        return {0, {}};
    }
    case 23: {
        QByteArray info(18, '\0');
        // Held at 0 because use can exceed the capacity: setFsCapacity() may lower it below what
        // is stored, and putFile() does not check it.
        put32(info, 4, uint32_t(std::max(0, m_fsCapacity - fsUsed())));
        return {0, info};
    }
    case 24: {
        // A missing index becomes Files, one past the last slot, and is refused below like any
        // other index out of range.
        const int index = p.size() >= 3 ? uint8_t(p.at(2)) : Files;
        if (m_fsUnformatted)
            return {kFsPageChecksum, {}};
        if (index >= Files)
            return {kFsBadLength, {}};
        // A free slot is answered with success and an all-zero entry, so a client walks the slots
        // by index and tells used ones by byte 0.
        QByteArray entry(128, '\0');
        if (const auto &f = m_files[size_t(index)]) {
            entry[0] = 1;
            // At most 47 bytes from offset 2, so byte 49 stays zero and ends even the longest
            // name.
            const QByteArray name = platform::Cp1252::encode(f->name).left(47);
            entry.replace(2, name.size(), name);
            // Day, month, year - 2000, hour, minute, second of the write.
            const QDate date = f->written.date();
            const QTime time = f->written.time();
            entry[51] = char(date.day());
            entry[52] = char(date.month());
            entry[53] = char(std::clamp(date.year() - 2000, 0, 255));
            entry[54] = char(time.hour());
            entry[55] = char(time.minute());
            entry[56] = char(time.second());
            put16(entry, 57, f->attributes);
        }
        return {0, entry};
    }
    case 25: {
        // A write has a fixed size of 246: four leading bytes and 242 of data, of which count says
        // how many are meant.
        OpenFile *f = p.size() == 246 ? handleFile(uint8_t(p.at(2))) : nullptr;
        const int count = p.size() >= 4 ? uint8_t(p.at(3)) : 0;
        if (!f || count > 242)
            return {kFsBadLength, {}};
        // The medium is full: nothing of the chunk is stored.
        if (fsUsed() + count > m_fsCapacity)
            return {kFsNoRoom, {}};
        // Always adds at the end, whatever the handle's read position. With a count of 10, bytes 4
        // to 13 are stored and the rest is padding.
        m_files[size_t(f->slot)]->data.append(p.mid(4, count));
        m_files[size_t(f->slot)]->written = QDateTime::currentDateTime();
        return {0, {}};
    }
    case 26: {
        OpenFile *f = p.size() >= 4 ? handleFile(uint8_t(p.at(2))) : nullptr;
        if (!f)
            return {kFsNotFound, {}};
        const QByteArray &data = m_files[size_t(f->slot)]->data;
        const QByteArray chunk = data.mid(f->position, uint8_t(p.at(3)));
        // Moves on by what was really read, so a file of 300 bytes read 200 at a time gives 200,
        // then 100, then an empty chunk with count 0 as the end.
        f->position += int(chunk.size());
        QByteArray reply(2, '\0');
        reply[1] = char(chunk.size());
        // Falsifies the count byte of one reply and then disarms itself. The chunk and the read
        // position stay true, so the following read is normal.
        if (m_lyingCount >= 0) {
            reply[1] = char(m_lyingCount);
            m_lyingCount = -1;
        }
        return {0, reply + chunk};
    }
    default:
        return {kUnknown, {}};
    }
}

// ---- state ------------------------------------------------------------------------------

bool ControllerDevice::loaderMode() const
{
    std::lock_guard g(m_lock);
    return m_loader;
}

void ControllerDevice::setLoaderMode(bool on)
{
    std::lock_guard g(m_lock);
    m_loader = on;
}

void ControllerDevice::setPortChangeNeeded(bool on)
{
    std::lock_guard g(m_lock);
    m_portChange = on;
}

void ControllerDevice::setLoaderRefused(bool on)
{
    std::lock_guard g(m_lock);
    m_loaderRefused = on;
}

int ControllerDevice::restarts() const
{
    std::lock_guard g(m_lock);
    return m_restarts;
}

void ControllerDevice::setCommandPolls(int reads)
{
    std::lock_guard g(m_lock);
    m_command.setPolls(reads);
}

QList<int> ControllerDevice::commands() const
{
    std::lock_guard g(m_lock);
    return m_commands;
}

ControllerDevice::ProgramTakes ControllerDevice::programTakes() const
{
    std::lock_guard g(m_lock);
    return m_takes;
}

uint8_t ControllerDevice::statusFlags() const
{
    return uint8_t(m_model.memory().at(StatusBase));
}

void ControllerDevice::setStatusFlags(uint8_t flags)
{
    m_model.setMemory(StatusBase, QByteArray(1, char(flags)));
}

void ControllerDevice::haltOnFault()
{
    // The first generation has no failure codes: its status says the program stopped.
    if (generation() == 1) {
        // The bit is changed on the memory that exchange() passes in, not on a copy from memory()
        // written back afterwards.
        m_model.exchange([&](QByteArray &memory, std::array<QByteArray, 4> &) {
            memory[StatusBase] = char(uint8_t(memory.at(StatusBase)) & ~0x02);
        });
        return;
    }
    // The hardware-failure counter: status bytes 6..7 of the third generation, 10..11 of
    // the second.
    const int counter = generation() == 4 ? 6 : 10;
    m_model.exchange([&](QByteArray &memory, std::array<QByteArray, 4> &) {
        // Clears running and the two step bits but leaves loaded, so 0x07 becomes 0x01. The
        // program can therefore be started again with code 130, which also clears the failure bit
        // set here.
        memory[StatusBase] = char(uint8_t(memory.at(StatusBase)) & ~0x0E);
        memory[StatusBase + 2] = char(uint8_t(memory.at(StatusBase + 2)) | FailureInvalidProgram);
        // A 16-bit count with its low byte first, wrapping after 65535: 0x00FF goes to 0x0100,
        // stored as 00 01.
        const uint16_t failures = uint16_t(LeReader(memory).u16At(StatusBase + counter) + 1);
        memory[StatusBase + counter] = char(failures & 0xFF);
        memory[StatusBase + counter + 1] = char(failures >> 8);
    });
}

int ControllerDevice::pageClears() const
{
    std::lock_guard g(m_lock);
    return m_pageBuffer.clears();
}

int ControllerDevice::pagesProgrammed() const
{
    std::lock_guard g(m_lock);
    return m_pageBuffer.pagesProgrammed();
}

QByteArray ControllerDevice::clock() const
{
    std::lock_guard g(m_lock);
    return m_clock;
}

void ControllerDevice::setFsBusySubmits(int n)
{
    std::lock_guard g(m_lock);
    m_fsBusy = n;
}

// Copied into each result at its submit, so a change does not affect an operation already
// submitted.
void ControllerDevice::setFsPendingPolls(int n)
{
    std::lock_guard g(m_lock);
    m_fsPending = n;
}

// Seen only by the listing of directory entries (24), until the client formats with sub-function
// 8.
void ControllerDevice::setFsUnformatted(bool on)
{
    std::lock_guard g(m_lock);
    m_fsUnformatted = on;
}

// Results already waiting for a client are kept, so a finished operation can still be collected.
void ControllerDevice::dropFileSystem()
{
    std::lock_guard g(m_lock);
    for (auto &f : m_files)
        f.reset();
    for (auto &o : m_open)
        o.reset();
}

void ControllerDevice::setFsCapacity(int bytes)
{
    std::lock_guard g(m_lock);
    m_fsCapacity = bytes;
}

void ControllerDevice::setLyingReadCount(int n)
{
    std::lock_guard g(m_lock);
    m_lyingCount = n;
}

// Goes past the handles and the capacity check. A file of the same name is replaced in its slot;
// with every slot taken by other names, nothing is stored.
void ControllerDevice::putFile(const QString &name, const QByteArray &data, uint16_t attributes)
{
    std::lock_guard g(m_lock);
    int slot = findFile(name);
    for (int i = 0; i < Files && slot < 0; ++i)
        if (!m_files[size_t(i)])
            slot = i;
    if (slot >= 0)
        m_files[size_t(slot)] = FsFile {name, attributes, data};
}

// An empty optional means no such file, while a file without contents gives an empty array.
std::optional<QByteArray> ControllerDevice::file(const QString &name) const
{
    std::lock_guard g(m_lock);
    const int slot = findFile(name);
    if (slot < 0)
        return std::nullopt;
    return m_files[size_t(slot)]->data;
}

QStringList ControllerDevice::fileNames() const
{
    std::lock_guard g(m_lock);
    QStringList names;
    for (const auto &f : m_files)
        if (f)
            names.append(f->name);
    return names;
}

int ControllerDevice::formatSteps() const
{
    std::lock_guard g(m_lock);
    return m_formatSteps;
}

int ControllerDevice::releases() const
{
    std::lock_guard g(m_lock);
    return m_releases;
}

void ControllerDevice::setFlash(int page, int at, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    // A range that does not fit is ignored, so the page keeps its size. Page 3 is not copied to
    // the code area here, as it is when a client programs it.
    if (page < 0 || page >= int(m_flash.size()) || at < 0 || at + bytes.size() > m_flash[size_t(page)].size())
        return;
    m_flash[size_t(page)].replace(at, bytes.size(), bytes);
}

int ControllerDevice::takeStepRequests()
{
    std::lock_guard g(m_lock);
    // Reads and resets under one lock, so each step request is handed out once.
    return std::exchange(m_stepRequests, 0);
}

// The page must be a valid index, as it is not checked here.
QByteArray ControllerDevice::flashPage(int page) const
{
    std::lock_guard g(m_lock);
    return m_flash[size_t(page)];
}

QList<int> ControllerDevice::erasedSectors() const
{
    std::lock_guard g(m_lock);
    return m_erased;
}

int ControllerDevice::selectedPage() const
{
    std::lock_guard g(m_lock);
    return m_page;
}

} // namespace testdouble
