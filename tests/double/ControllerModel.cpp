/*
 * Answers SCP requests out of byte images and records held in memory. The constructor fills the
 * images with patterns and builds the records through the serialisers; attach() then gives the
 * engine a lambda around answer(). Requests and the test's own getters and setters work on the
 * same members, so both sides take m_lock, and getters of byte data hand out deep copies. A reply
 * pairs a status with data, while nullopt means the model has no reply of its own for that
 * command.
 */
#include "tests/double/ControllerModel.h"

#include "comm/ControllerBases.h"
#include "comm/DeviceRecords.h"
#include "support/ByteBuffer.h"
#include "tests/double/DeviceParts.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace testdouble {

namespace {

constexpr int kUnknown = 6;
constexpr int kTypeNotDefined = 205;
constexpr int kOutOfRange = 206;
constexpr int kOperandSizes[4] = {1, 2, 4, 4};

// Writes `bytes` into `image` from `address` on, wrapping at its end as the device's
// addresses do.
void writeWrapped(QByteArray &image, qsizetype address, const QByteArray &bytes)
{
    const qsizetype size = image.size();
    // The second modulo brings a negative address into range: in an image of 65536 bytes, -1
    // becomes 65535. The image must not be empty, as its size is the divisor.
    qsizetype at = ((address % size) + size) % size;
    for (qsizetype done = 0; done < bytes.size();) {
        // Each round stops at the end of the image and the next starts at 0: four bytes at 0xFFFE
        // of a 64 KB image go out as two at 0xFFFE and two at 0. Replacing n bytes by n bytes
        // keeps the image's size. Data longer than the image goes round again, the later bytes
        // winning.
        const qsizetype n = std::min(bytes.size() - done, size - at);
        image.replace(at, n, bytes.constData() + done, n);
        done += n;
        at = 0;
    }
}

QByteArray pattern(int size, int seed)
{
    // Made once per size and seed and shared (copied when first written): a device is
    // made anew for every input of the fuzz target, and filling its images byte by byte
    // each time cost more than answering the input's frames.
    static std::mutex lock;
    static std::map<std::pair<int, int>, QByteArray> made;
    std::lock_guard g(lock);
    QByteArray &b = made[{size, seed}];
    // A key seen for the first time gives an empty array, so the size test tells a new entry from
    // a filled one. The bytes step by 7 from the seed: with seed 1, byte 37 is 260 & 0xFF = 4.
    if (b.size() != size) {
        b = QByteArray(size, Qt::Uninitialized);
        char *p = b.data();
        for (int i = 0; i < size; ++i)
            p[i] = char((i * 7 + seed) & 0xFF);
    }
    return b;
}

// Device model codes of the catalogue that the controller reports: a KYV550 (model 500)
// for the first generation, a KYV170 (900) for the second, an eKYV170 (900) for the
// dual-port variant and a KYV19X (902) for the third.
constexpr int kDeviceModel[5] = {0, 4, 17, 19, 22};

// The setup base of the generation, through the serialisers of the device records.
QByteArray seedSetup(int generation, int station)
{
    if (generation == 1) {
        SetupBaseGI gi;
        // The model code goes into the top four bits of the word: 4 << 12 is 0x4000.
        gi.modelWord = uint16_t(kDeviceModel[1] << 12);
        gi.station = uint16_t(station);
        gi.modelIndex = 1;
        gi.firmwareType = 1;
        // The checksum is taken over the serialised record, so it has to follow the other fields;
        // a field changed after it would leave it stale.
        gi.checksum = SetupBaseChecksum(gi.toBytes(), 0, 46);
        return gi.toBytes();
    }
    if (generation == 2) {
        QByteArray record(GIISetup::RecordSize, '\0');
        LeWriter w(record);
        w.setU16(GIISetup::Version, 1300);
        record[GIISetup::Length] = char(GIISetup::WireSize);
        record[GIISetup::ModelCode] = char(kDeviceModel[2]);
        w.setU16(GIISetup::Station, uint16_t(station));
        // COM1 and COM2 as a controller delivers them: able to run the ASCII family,
        // SCP and Modbus-RTU, set to SCP at 9600 bauds, 8 bits, no parity, 1 stop bit;
        // no COM3.
        const uint8_t port[8] = {0x68, 0x13, 0x40, 2, 10, 0, 0, 0};
        for (int p = 0; p < 2; ++p)
            record.replace(GIISetup::PortBlocks + 8 * p, 8, QByteArray(reinterpret_cast<const char *>(port), 8));
        // The two 8-byte port blocks take offsets 0 to 15 from PortBlocks, so offset 16 is the
        // first byte of the third block.
        record[GIISetup::PortBlocks + 16] = char(0x80);
        QByteArray wire;
        GIISetupBaseToWire(record, wire);
        return wire;
    }
    QByteArray record(SetupBase::Size, '\0');
    LeWriter w(record);
    w.setU16(SetupBase::Version, generation == 3 ? 2100 : 3100);
    record[SetupBase::Length] = char(SetupBase::Size);
    w.setU16(SetupBase::Station, uint16_t(station));
    QByteArray wire;
    SetupBaseToWire(record, wire);
    return wire;
}

QByteArray seedDescription(int generation)
{
    QByteArray d(DeviceDesc::Size, '\0');
    LeWriter w(d);
    // Any generation but 3 gets the values of generation 4. The constructor calls this for
    // generations 1 and 2 too, but answer() refuses them command 142.
    w.setU16(DeviceDesc::Version, generation == 3 ? 1999 : 2000);
    d[DeviceDesc::ModelCode] = char(kDeviceModel[generation == 3 ? 3 : 4]);
    w.setU16(DeviceDesc::FirmwareType, 1);
    w.setU16(DeviceDesc::FirmwareVersion, 1500);
    return d;
}

// A buffer of its own: what a test reads or hands in never shares a buffer with the
// images the double's thread writes (Qt's implicit sharing would hand such a buffer
// between the threads outside the lock, through a count the library changes unseen).
QByteArray own(const QByteArray &bytes)
{
    // The constructor taking a pointer and a size copies the bytes, where a plain return of the
    // argument would only raise the shared count.
    return QByteArray(bytes.constData(), bytes.size());
}

QByteArray seedFifo()
{
    QByteArray record(FifoBase::RecordSize, '\0');
    record[FifoBase::Revision] = 1;
    record[FifoBase::Configured] = char(FifoBase::NotConfigured);
    QByteArray wire;
    EncodeFifoBase(record, wire);
    return wire;
}

} // namespace

ControllerModel::ControllerModel(int generation, int station)
    : m_generation(generation)
    , m_memory(pattern(MemorySize, 1))
    , m_far(pattern(FarMemorySize, 3))
    , m_setup(seedSetup(generation, station))
    , m_description(seedDescription(generation))
    , m_fifo(seedFifo())
    , m_id(QByteArray::fromHex("01020304050607"))
{
    // The areas hold 4096, 8192, 16384 and 16384 bytes, with seeds 5 to 8, so equal offsets in two
    // areas hold different bytes.
    for (int t = 0; t < 4; ++t)
        m_operands[size_t(t)] = pattern(OperandCount * kOperandSizes[t], 5 + t);
    m_info.insert(0, pattern(72, 9));
}

void ControllerModel::attach(ScpDoubleEngine &dbl)
{
    dbl.setGeneration(m_generation);
    dbl.setHandler(handler());
}

ScpDoubleEngine::Handler ControllerModel::handler()
{
    // The lambda keeps a bare pointer to this model, so the model must outlive every call made
    // through the handler.
    return [this](const ScpRequest &r) { return answer(r); };
}

std::optional<ScpReply> ControllerModel::answer(const ScpRequest &r)
{
    // Held for the whole request, so a frame sees and leaves the records in one consistent state.
    // The mutex is not recursive: nothing called from here, serviceCommand() included, may use the
    // public getters or setters.
    std::lock_guard g(m_lock);
    const QByteArray &d = r.data;
    const bool gi = m_generation == 1;
    switch (r.command) {
    case 152:
        return ScpReply {gi ? kUnknown : 0, {}};
    case 142:
        if (m_generation <= 2)
            return ScpReply {kUnknown, {}};
        return ScpReply {0, m_description};
    case 158:
        return gi ? ScpReply {kUnknown, {}} : ScpReply {0, m_setup};
    case 157:
        if (gi)
            return ScpReply {kUnknown, {}};
        // A shorter write changes only the start of the base. A refused one leaves both the base
        // and the write count as they were.
        if (const auto written = setupWritten(m_setup, d)) {
            m_setup = *written;
            ++m_setupWrites;
            return ScpReply {0, {}};
        }
        return ScpReply {kUnknown, {}};
    case 140:
        if (!gi)
            return std::nullopt; // the others echo
        return serviceCommand(d);
    case 128: {
        if (d.size() != 2)
            return ScpReply {kUnknown, {}};
        const auto it = m_info.constFind(uint8_t(d.at(0)));
        return it == m_info.cend() ? ScpReply {kUnknown, {}} : ScpReply {0, *it};
    }
    case 130: {
        // The count is one byte, so a read returns 0 to 255 bytes, and a count of 0 succeeds with
        // no data. Two bytes read at 0xFFFF are the last and the first of the image.
        if (d.size() != 3)
            return ScpReply {kUnknown, {}};
        const int at = LeReader(d).u16At(0);
        const int n = uint8_t(d.at(2));
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out.append(m_memory.at((at + i) % MemorySize));
        return ScpReply {0, out};
    }
    case 131: {
        // The first test guards the access to byte 2 in the second. The count must match the bytes
        // that follow exactly, or nothing is written.
        if (d.size() < 3 || d.size() != 3 + uint8_t(d.at(2)))
            return ScpReply {kUnknown, {}};
        const int at = LeReader(d).u16At(0);
        for (int i = 3; i < d.size(); ++i)
            m_memory[(at + i - 3) % MemorySize] = d.at(i);
        return ScpReply {0, {}};
    }
    case 143: {
        if (gi || d.size() != 5)
            return ScpReply {kUnknown, {}};
        // The unsigned sum may overflow without a jump in the image, since 0x80000 divides 2^32:
        // from 0xFFFFFFFF the first byte comes from 0x7FFFF and the next from 0.
        const uint32_t at = LeReader(d).u32At(0);
        const int n = uint8_t(d.at(4));
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out.append(m_far.at(int((at + uint32_t(i)) % FarMemorySize)));
        return ScpReply {0, out};
    }
    case 134: {
        if (gi || d.size() != 4 || LeReader(d).u16At(0) != 0xFFFF)
            return ScpReply {kUnknown, {}};
        // A requested length beyond the record returns the whole record, as left() stops at its
        // end.
        return ScpReply {0, m_fifo.left(LeReader(d).u16At(2))};
    }
    default:
        break;
    }
    // Commands 144 to 147 read and 148 to 151 write, with the types in the same order in both
    // groups. Command 150 gives 6 % 4 = 2, a write to type 2, whose elements take 4 bytes.
    if (r.command >= 144 && r.command <= 151) {
        const bool write = r.command >= 148;
        const int type = (r.command - 144) % 4;
        const int size = kOperandSizes[type];
        if (d.size() < 3)
            return ScpReply {kUnknown, {}};
        const int first = LeReader(d).u16At(0);
        const int count = uint8_t(d.at(2));
        // This has to come before the range test, where a limit of -1 would turn every request
        // into status 206.
        if (m_limits[size_t(type)] < 0)
            return ScpReply {kTypeNotDefined, {}};
        // With a limit of 100, two operands from 98 on pass and three answer 206. The range is
        // judged before a write's length, so a write that fails both tests gets 206.
        if (first + count > m_limits[size_t(type)])
            return ScpReply {kOutOfRange, {}};
        QByteArray &a = area(type);
        if (!write)
            return ScpReply {0, a.mid(first * size, count * size)};
        // Three operands of 4 bytes need a request of 3 + 12 = 15 bytes. The exact match makes the
        // replacement as long as the range it covers.
        if (d.size() != 3 + count * size)
            return ScpReply {kUnknown, {}};
        a.replace(first * size, count * size, d.mid(3));
        return ScpReply {0, {}};
    }
    return std::nullopt;
}

std::optional<ScpReply> ControllerModel::serviceCommand(const QByteArray &d)
{
    // An empty request becomes -1, which matches no case and gets status 6. The caller already
    // holds m_lock, so it is not taken here.
    const int sub = d.isEmpty() ? -1 : uint8_t(d.at(0));
    switch (sub) {
    case 2: return ScpReply {0, m_id};
    case 18: return ScpReply {0, m_setup};
    case 19:
        if (d.size() != 1 + SetupBaseGI::Size)
            return ScpReply {kUnknown, {}};
        // Only staged: sub-function 18 goes on returning the old base until 20 arrives. A second
        // 19 before that replaces the staged bytes.
        m_pendingGI = d.mid(1);
        return ScpReply {0, {}};
    case 20:
        if (m_pendingGI.isEmpty())
            return ScpReply {kUnknown, {}};
        m_setup = m_pendingGI;
        // Clearing the staged bytes makes a repeated 20 fail with status 6 until another 19 comes,
        // so one staged write counts once.
        m_pendingGI.clear();
        ++m_setupWrites;
        return ScpReply {0, {}};
    default: return ScpReply {kUnknown, {}};
    }
}

void ControllerModel::setOperandLimit(int type, int count)
{
    std::lock_guard g(m_lock);
    // The cap keeps requests that pass the range test within OperandCount elements, while a
    // negative count goes through unchanged.
    m_limits[size_t(type)] = std::min(count, int(OperandCount));
}

void ControllerModel::exchange(const std::function<void(QByteArray &, std::array<QByteArray, 4> &)> &f)
{
    // `f` must not call this model's locking methods, since the mutex is already held, and must
    // not keep the references after it returns.
    std::lock_guard g(m_lock);
    f(m_memory, m_operands);
}

QByteArray ControllerModel::memory() const
{
    std::lock_guard g(m_lock);
    return own(m_memory);
}

void ControllerModel::setMemory(int address, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    writeWrapped(m_memory, address, bytes);
}

void ControllerModel::writeImagesOnce(const QString &key, const std::function<void()> &write)
{
    static std::mutex cacheLock;
    static std::map<QString, std::pair<QByteArray, QByteArray>> written;
    {
        std::lock_guard c(cacheLock);
        if (const auto it = written.find(key); it != written.end()) {
            // Both paths take cacheLock before m_lock; the opposite order in one of them could
            // deadlock. The stored images replace both memories whole, so anything written to them
            // earlier is lost.
            std::lock_guard g(m_lock);
            m_memory = it->second.first;
            m_far = it->second.second;
            return;
        }
    }
    // Runs with neither lock held, because `write` fills the images through setters such as
    // setMemory(), which take m_lock themselves.
    write();
    std::lock_guard c(cacheLock);
    std::lock_guard g(m_lock);
    // emplace() leaves an entry that is already there alone, so the first images stored for a key
    // stay.
    written.emplace(key, std::make_pair(m_memory, m_far));
}

QByteArray ControllerModel::farMemory() const
{
    std::lock_guard g(m_lock);
    return own(m_far);
}

void ControllerModel::setFarMemory(int address, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    writeWrapped(m_far, address, bytes);
    // Counts calls, not bytes: a write of any length adds one.
    ++m_farWrites;
}

quint64 ControllerModel::farWrites() const
{
    std::lock_guard g(m_lock);
    return m_farWrites;
}

QByteArray ControllerModel::operands(int type) const
{
    std::lock_guard g(m_lock);
    return own(m_operands[size_t(type)]);
}

void ControllerModel::setOperands(int type, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    // The bytes become the whole area and their length is not checked; a full area of type 2 is
    // 4096 * 4 = 16384 bytes.
    m_operands[size_t(type)] = own(bytes);
}

QByteArray ControllerModel::setupWire() const
{
    std::lock_guard g(m_lock);
    return own(m_setup);
}

QByteArray ControllerModel::description() const
{
    std::lock_guard g(m_lock);
    return own(m_description);
}

QByteArray ControllerModel::fifoWire() const
{
    std::lock_guard g(m_lock);
    return own(m_fifo);
}

void ControllerModel::setFifoWire(const QByteArray &wire)
{
    std::lock_guard g(m_lock);
    m_fifo = own(wire);
}

QByteArray ControllerModel::idBytes() const
{
    std::lock_guard g(m_lock);
    return own(m_id);
}

void ControllerModel::setIdBytes(const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    m_id = own(bytes);
}

void ControllerModel::setInfoBlock(int code, const QByteArray &bytes)
{
    std::lock_guard g(m_lock);
    m_info.insert(code, own(bytes));
}

int ControllerModel::setupWrites() const
{
    std::lock_guard g(m_lock);
    return m_setupWrites;
}

} // namespace testdouble
