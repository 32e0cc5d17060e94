/*
 * Fits a controller double with named modules and plays their changing inputs. install() picks the
 * bus from the generation and the module names, fills the unit or bus doubles with sample
 * configurations, writes the module list into the controller's memory and registers answer() as
 * its service extension. The kind recorded by the installer decides which double answer() asks.
 * Modules with inputs to move are also noted in m_animated, from which follow() later rewrites
 * their input data in step with the animator.
 */
#include "tests/double/ModuleRack.h"

#include "comm/DeviceRecords.h"
#include "support/ByteBuffer.h"
#include "tests/double/ControllerDevice.h"
#include "tests/double/OperandAnimator.h"

#include <QSet>

#include <initializer_list>

namespace testdouble {

namespace {

// Takes ints so that values above 127, such as 0xF7, can be listed without a cast at each one.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

// Catalogue ids.
constexpr int kWiq170 = 19, kYub550 = 35, kQav560 = 51, kQah870OnBus = 67;
constexpr int kZaw840 = 144, kZaw841 = 148, kKiq161 = 96;
constexpr int kKej360 = 16, kWoq380 = 32;
constexpr int kNyf340 = 208, kNyf341 = 212, kNyf342 = 210, kNyf343 = 214;
// Device model codes of the racks' processors.
constexpr int kR4N = 32, kR4NG3 = 33;
constexpr int kBlockHeader = 5;
constexpr int kSpecList2 = 39, kSpecList3 = 45;

// A module configuration block {checksum, length, id, version, data}, sealed.
QByteArray sealedBlock(int id, int size)
{
    QByteArray block(size, '\0');
    // The length counts the data after the 5-byte header: a block of 21 bytes holds 16.
    block[2] = char(size - kBlockHeader);
    block[3] = char(id);
    // Must come last: the checksum covers everything from byte 2 on, the length and id included,
    // and is stored in the two bytes before that.
    LeWriter(block).setU16(0, SetupBaseChecksum(block, 2, size - 2));
    return block;
}

// The GIW590's block as it leaves the factory.
QByteArray giw590Block()
{
    QByteArray b = bytes({0, 0, 0xF7, 0});
    // Four equal groups of 4 bytes, one after another, between the 4-byte head and the 10-byte
    // tail: 30 bytes in all.
    for (int i = 0; i < 4; ++i)
        b += bytes({201, 0, 51, 40});
    b += bytes({0x08, 0x0E, 100, 95, 0, 0, 100, 100, 0, 0});
    return b;
}

// QAV560: 16 samples, slope 16, offset register 204, gain 51/40.
QByteArray qav560Block()
{
    // The sample count is stored less one, so 15 stands for 16 samples.
    return bytes({0, 0, 0, 0, 15, 16, 204, 0, 51, 40, 0, 0, 0, 0});
}

// YUB550 in the PT100 integer mode (maximum temperatures 150.0 on E1 and E3), the
// frequency generator on O08.
// A network interface with an Interbus network of three modules, the first of them
// reporting a fault, and its list configured alike.
void interbusNetwork(SioUnitDouble &unit)
{
    // Three entries of 4 bytes, the same ones given singly to setInstalled() below. Change both
    // together, or the configured list and the installed modules no longer agree.
    unit.setBlock(0, bytes({0x02, 8, 0xFF, 0, 0x02, 16, 0, 0, 0x01, 8, 0, 0}));
    unit.setInstalled(1, bytes({0x02, 8, 0xFF, 0}));
    unit.setInstalled(2, bytes({0x02, 16, 0, 0}));
    unit.setInstalled(3, bytes({0x01, 8, 0, 0}));
    unit.setDiagnostic(0, bytes({1, 0, 0, 0, 0, 0, 0x34, 0x12}));
    unit.setDiagnostic(1, bytes({0x02, 8, 0, 0x04, 3, 0, 0, 0}));
    unit.setDiagnostic(2, bytes({0x02, 16, 0, 0, 0, 0, 0, 0}));
    QByteArray input(32, '\0');
    input[2] = 0x41;
    unit.setInputData(input);
}

QByteArray yub550Block()
{
    QByteArray block(46, '\0');
    block[2] = char(0x81);
    block[4] = 9;
    block[5] = 1;
    // Eight groups of 4 bytes from byte 6 to byte 37, all given the same offset and gain to start
    // with.
    for (int i = 0; i < 8; ++i) {
        block[6 + 4 * i] = char(204);
        block[8 + 4 * i] = 51;
        block[9 + 4 * i] = 40;
    }
    // Runs after the loop above because it replaces the gain bytes of groups 1 and 3, at bytes 12
    // and 20, with the maximum temperature in tenths: 1500 for 150.0.
    for (int i : {1, 3})
        LeWriter(block).setU16(8 + 4 * i, 1500);
    block[38] = char(204);
    block[40] = 1;
    block[41] = 1;
    return block;
}

QByteArray yub550Inputs()
{
    // One word of digital inputs and eight of analog values. E1 is the second analog word, hence
    // byte 4, the same place animate() gives that channel.
    QByteArray io(18, '\0');
    io[4] = char(234); // E1: 23.4 oC
    return io;
}

// NYF340/NYF342 configuration registers: inputs 0..3 on, 5 samples, slope 20, unit gains.
QByteArray nyf340Config()
{
    QByteArray config(128, '\0');
    config[0] = 0x03;
    config[2] = 0x01;
    // Stored less one: 4 for 5 samples.
    config[38] = 4;
    config[39] = 20;
    // Ten pairs of gain bytes, at 42 and 43 up to 78 and 79, each set to 1/1.
    for (int i = 0; i < 10; ++i)
        config[42 + 4 * i] = config[43 + 4 * i] = 1;
    return config;
}

// NYF341/NYF343: PT100 channels, 10 samples, unit gains.
QByteArray nyf341Config()
{
    QByteArray config(128, '\0');
    LeWriter c(config);
    c.setU8(0, 0x05);
    c.setU8(34, 9);
    c.setU8(35, 20);
    c.setU16(38, 2560);
    c.setU16(42, 1500);
    c.setU8(44, 4);
    c.setU8(45, 20);
    // Six pairs of gain bytes, from 48 and 49 to 68 and 69.
    for (int i = 0; i < 6; ++i)
        c.setU8(48 + 4 * i, 1), c.setU8(49 + 4 * i, 1);
    return config;
}

// A name as it is given in the module options, with its number on the bus.
struct Named {
    const char *name;
    int id;
};
constexpr Named kKyv170[] = {{"wiq170", kWiq170}, {"yub550", kYub550}, {"qav560", kQav560}, {"qah870", kQah870OnBus}};
// The WIQ19X has the same catalogue id as the WIQ170; only the name tells on which generation's
// bus it belongs.
constexpr Named kKyv19x[] = {{"wiq19x", kWiq170}, {"yub550", kYub550}, {"qav560", kQav560}};
constexpr Named kR4NRack[] = {{"nyf340", kNyf340}, {"nyf341", kNyf341}, {"kej360", kKej360}, {"woq380", kWoq380}};
constexpr Named kR4NG3Rack[] = {{"kiq161", kKiq161}, {"nyf340", kNyf340}, {"nyf341", kNyf341}, {"nyf342", kNyf342},
                                {"nyf343", kNyf343}, {"kej360", kKej360}, {"woq380", kWoq380}};
// These numbers are unit types for SioUnitDouble, not catalogue ids as in the tables above.
constexpr Named kUnits[] = {{"giw590", 1}, {"giw360", 2}, {"qah870", 3}};

// Returns -1 for a name not in the table. Names must match exactly, in lower case.
template <size_t N>
int idOf(const Named (&table)[N], const QString &name)
{
    for (const Named &n : table)
        if (name == QLatin1String(n.name))
            return n.id;
    return -1;
}

template <size_t N>
QStringList namesOf(const Named (&table)[N])
{
    QStringList out;
    for (const Named &n : table)
        out << QString::fromLatin1(n.name);
    return out;
}

// Lets install() tell the buses apart: a list belongs to a bus only if its table knows each name.
// An empty list would pass too, but install() returns before asking.
template <size_t N>
bool allIn(const Named (&table)[N], const QStringList &modules)
{
    for (const QString &m : modules)
        if (idOf(table, m) < 0)
            return false;
    return true;
}

} // namespace

QStringList ModuleRack::defaults(int generation)
{
    if (generation == 1)
        return {QStringLiteral("giw590")};
    // Both names stand in the tables of the KYV170 and the KYV19X, so this one pair serves
    // generations 2 to 4.
    return {QStringLiteral("qav560"), QStringLiteral("yub550")};
}

QStringList ModuleRack::names(int generation)
{
    switch (generation) {
    case 1: return namesOf(kUnits);
    case 2: return namesOf(kKyv170);
    case 3: return namesOf(kKyv170) + namesOf(kR4NRack);
    default: {
        QStringList all = namesOf(kKyv19x);
        for (const QString &n : namesOf(kR4NG3Rack))
            if (!all.contains(n))
                all << n;
        return all;
    }
    }
}

QList<QStringList> ModuleRack::sets(int generation)
{
    // Starts with the empty rack and the default set; the sets added below bring in the remaining
    // modules.
    QList<QStringList> out {{}, defaults(generation)};
    // Cuts the names into twos, as the expansion buses hold two modules. An odd name at the end
    // gets a set of its own: the KYV19X names give {wiq19x, yub550} and {qav560}.
    const auto pairs = [&out](const QStringList &names) {
        for (qsizetype i = 0; i < names.size(); i += 2)
            out << names.mid(i, 2);
    };
    switch (generation) {
    case 1:
        // The default unit is already in the list and is not added again.
        for (const QString &unit : namesOf(kUnits))
            if (!out.contains(QStringList {unit}))
                out << QStringList {unit};
        break;
    case 2: pairs(namesOf(kKyv170)); break;
    case 3:
        pairs(namesOf(kKyv170));
        out << namesOf(kR4NRack);
        break;
    default:
        pairs(namesOf(kKyv19x));
        out << namesOf(kR4NG3Rack);
        break;
    }
    return out;
}

QString ModuleRack::install(ControllerDevice &device, const QStringList &modules)
{
    // No extension is registered for an empty rack, so the controller keeps its own handling of
    // service packets.
    if (modules.isEmpty())
        return {};
    // A set drops repeats, so a smaller size than the list's shows a name given twice.
    if (QSet<QString>(modules.begin(), modules.end()).size() != modules.size())
        return QStringLiteral("a module is named twice");
    QString error;
    // Generations 3 and 4 have two possible buses each, and the whole list must fit one of them:
    // qav560 with nyf340 is refused on generation 3, though it takes either alone.
    const int g = device.generation();
    if (g == 1)
        error = installUnit(modules);
    else if (g == 2 || (g == 3 && allIn(kKyv170, modules)))
        error = installExpansion(device, modules);
    else if (g == 4 && allIn(kKyv19x, modules))
        error = installKyv19x(device, modules);
    else if ((g == 3 && allIn(kR4NRack, modules)) || (g == 4 && allIn(kR4NG3Rack, modules)))
        error = installRack(device, modules);
    else
        error = QStringLiteral("generation %1 takes the modules of one bus: %2").arg(g).arg(names(g).join(QLatin1Char(',')));
    if (!error.isEmpty())
        return error;
    // Only installRack() sets a model code; with the other buses the device keeps the one it has.
    if (m_modelCode != 0)
        device.setModelCode(m_modelCode);
    // Registered only after the installer succeeded. The callback holds a pointer to this rack,
    // which must therefore live as long as the device may call it.
    device.setServiceExtension([this](const QByteArray &d) { return answer(d); });
    m_installed = modules;
    return {};
}

std::optional<ScpReply> ModuleRack::answer(const QByteArray &d)
{
    switch (m_kind) {
    case Kind::Unit: return m_unit->answer(d);
    case Kind::Kyv170:
        // The bus is asked first, and its status 255 for an empty address counts as an answer.
        // Only packets it declines go on to the separate unit, which exists when a QAH870 was
        // installed.
        if (auto r = m_expansion.answer(d))
            return r;
        return m_unit ? m_unit->answer(d) : std::nullopt;
    case Kind::Kyv19x:
    case Kind::Rack: return m_bus.answer(d);
    default: return std::nullopt;
    }
}

// Notes where a module's inputs lie in its input data: the byte offset of the digital word, the
// program inputs that feed it, and for each analog channel its offset and range. Modules without
// an entry here keep the inputs they were installed with.
void ModuleRack::animate(const QString &name, SioUnitDouble *unit, int slot)
{
    constexpr int kFullScale = 4095;
    constexpr int kPt100Low = 200, kPt100High = 400; // tenths of a degree
    Animated a;
    a.unit = unit;
    a.slot = slot;
    if (name == QLatin1String("qav560")) {
        a.inputsAt = 0, a.firstPoint = 8, a.points = 8;
        a.channels = {{2, 0, kFullScale}};
    } else if (name == QLatin1String("yub550")) {
        // Channel k lies at byte 2 + 2k, after the digital word. E1 and E3 run between 20.0 and
        // 40.0 degrees, the others over the full scale.
        a.inputsAt = 0, a.firstPoint = 8, a.points = 4;
        // E0..E3 (E1 and E3 the PT100 channels), then the four plain channels E4..E7.
        a.channels = {{2, 0, kFullScale},  {4, kPt100Low, kPt100High}, {6, 0, kFullScale},  {8, kPt100Low, kPt100High},
                      {10, 0, kFullScale}, {12, 0, kFullScale},        {14, 0, kFullScale}, {16, 0, kFullScale}};
    } else if (name == QLatin1String("wiq170") || name == QLatin1String("wiq19x")) {
        a.inputsAt = 0, a.firstPoint = 0, a.points = 8;
    } else if (name == QLatin1String("giw590")) {
        a.channels = {{4, 0, kFullScale}, {6, 0, kFullScale}, {8, 0, kFullScale}, {10, 0, kFullScale}};
    } else {
        return;
    }
    m_animated.append(a);
}

// A module with a unit double gets the word in its input data; one on the register bus gets it in
// registers from 192 on. Offset 2 thus becomes register 194.
void ModuleRack::writeWord(const Animated &a, int at, int value)
{
    QByteArray word(2, '\0');
    LeWriter(word).setU16(0, uint16_t(value));
    if (a.unit)
        a.unit->setInputBytes(at, word);
    else if (a.slot >= 0)
        m_bus.setRegisters(a.slot, 128 + 64 + at, word); // the KYV19X I/O-data registers
}

void ModuleRack::follow(const OperandAnimator &animator)
{
    // Until the animator has changed something, the installed sample inputs stay untouched.
    if (animator.changes() == 0)
        return;
    const int step = animator.ticks();
    // A triangle of 40 steps, each channel a quarter of it behind the one before.
    constexpr int kPeriod = 40, kHalf = kPeriod / 2;
    for (const Animated &a : m_animated) {
        // Bit i mirrors program input firstPoint + i: with input 10 alone on, a module starting at
        // 8 gets bit 2, the value 4.
        if (a.inputsAt >= 0) {
            int bits = 0;
            for (int i = 0; i < a.points; ++i)
                if (animator.programInput(a.firstPoint + i))
                    bits |= 1 << i;
            writeWord(a, a.inputsAt, bits);
        }
        if (step == 0)
            continue; // held inputs alone leave the analog values as installed
        for (qsizetype k = 0; k < a.channels.size(); ++k) {
            const Channel &c = a.channels[k];
            // Channel 1 at step 15 stands at 25 of 40, past the peak, so its rise is 15 of 20. For
            // the YUB550's E1 that gives 200 + 200 * 15 / 20 = 350, or 35.0 degrees. Channels four
            // apart move together, being a full period apart.
            const int at = (step + int(k) * kPeriod / 4) % kPeriod;
            const int rise = at <= kHalf ? at : kPeriod - at;
            // Multiplied before dividing, because rise / kHalf alone would be 0 in integers
            // everywhere but at the peak.
            writeWord(a, c.at, c.low + (c.high - c.low) * rise / kHalf);
        }
    }
}

// Modules may share points, and each is listed once: a QAV560 on 8 to 15 and a YUB550 on 8 to 11
// give 8 to 15.
QList<int> ModuleRack::inputPoints() const
{
    QList<int> points;
    for (const Animated &a : m_animated)
        for (int i = 0; i < a.points; ++i)
            if (!points.contains(a.firstPoint + i))
                points.append(a.firstPoint + i);
    return points;
}

// One unit on the remote-I/O port, at module address 1.
QString ModuleRack::installUnit(const QStringList &modules)
{
    // Checked before anything is created, so a refused list leaves the rack as it was.
    if (modules.size() != 1 || idOf(kUnits, modules[0]) < 0)
        return QStringLiteral("generation 1 holds one unit on its remote-I/O port: giw590, giw360 or qah870");
    const int type = idOf(kUnits, modules[0]);
    m_unit = std::make_unique<SioUnitDouble>(type);
    switch (type) {
    case 1:
        m_unit->setBlock(0, giw590Block());
        // Twelve bytes: the four analog words that animate() moves begin at byte 4 and end with
        // the data.
        m_unit->setInputData(bytes({0, 0, 0x81, 0, 0x00, 0x08, 0xFF, 0xFF, 0, 0, 0, 0}));
        animate(modules[0], m_unit.get(), -1);
        break;
    case 2: m_unit->setAreaByte(3, 4); break;
    default: interbusNetwork(*m_unit); break;
    }
    m_kind = Kind::Unit;
    return {};
}

// The KYV170 bus: at most two modules, listed at byte 39 of the description base
// {count, {id, 0, position}}; WIQ170 answers at its position, the others at their id.
QString ModuleRack::installExpansion(ControllerDevice &device, const QStringList &modules)
{
    if (modules.size() > 2)
        return QStringLiteral("the expansion bus holds two modules");
    // The list for {wiq170, yub550} comes out as {2, 19, 0, 0, 35, 0, 1}.
    QByteArray list(1, char(modules.size()));
    for (int p = 0; p < modules.size(); ++p) {
        const int id = idOf(kKyv170, modules[p]);
        list += bytes({id, 0, p});
        // The network interface is set up twice: as a type 3 module at bus address 67, and as a
        // separate unit for the packets the bus declines. The two are distinct objects with equal
        // starting data, so a change made to one does not show in the other.
        if (id == kQah870OnBus) {
            interbusNetwork(m_expansion.addModule(id, id, 3));
            m_unit = std::make_unique<SioUnitDouble>(3);
            interbusNetwork(*m_unit);
            continue;
        }
        // A WIQ170 in second position answers at address 1, a YUB550 at 35 in either position. The
        // reference and the pointer given to animate() hold as long as the module stays on the
        // bus.
        SioUnitDouble &unit = m_expansion.addModule(id == kWiq170 ? p : id, id);
        animate(modules[p], &unit, -1);
        switch (id) {
        case kWiq170:
            unit.setAreaByte(5, 0x12);
            unit.setBlock(0, bytes({0x05, 0x40}));
            unit.setInputData(bytes({0x05, 0x00, 0xFE, 0xFF}));
            break;
        case kYub550:
            unit.setAreaByte(5, 0x21);
            unit.setBlock(0, yub550Block());
            unit.setInputData(yub550Inputs());
            break;
        default:
            unit.setAreaByte(5, 0x11);
            unit.setBlock(0, qav560Block());
            unit.setInputData(bytes({0x01, 0, 0x00, 0x08, 0, 0}));
            break;
        }
    }
    device.model().setMemory(ControllerDevice::SpecBase + kSpecList2, list);
    m_kind = Kind::Kyv170;
    return {};
}

// The KYV19X bus: slots 1 and 2, listed at byte 45 {count, {id, slot, status, revision}};
// each module answers its registers and its configuration or expansion block.
QString ModuleRack::installKyv19x(ControllerDevice &device, const QStringList &modules)
{
    if (modules.size() > 2)
        return QStringLiteral("the expansion bus holds two modules");
    QByteArray list(1, char(modules.size()));
    for (int p = 0; p < modules.size(); ++p) {
        // Slots count from 1 here, while the KYV170 list counts positions from 0. {qav560, yub550}
        // gives {2, 51, 1, 0, 0x21, 35, 2, 0, 0x21}.
        const int id = idOf(kKyv19x, modules[p]), slot = p + 1;
        list += bytes({id, slot, 0, 0x21});
        m_bus.setModule(slot, id);
        m_bus.setRegisters(slot, 1, bytes({0x00, 0x21}));
        animate(modules[p], nullptr, slot);
        // The WIQ19X gets its settings as a configuration block, read with command 30h; the other
        // two hold theirs in the expansion block, reached through the commands at register 160.
        switch (id) {
        case kWiq170: m_bus.setBlock(slot, sealedBlock(id, 21)); break;
        case kYub550:
            m_bus.setExpansionBlock(slot, yub550Block());
            // Register 192 is where writeWord() later puts the moving values, so these are the
            // starting inputs.
            m_bus.setRegisters(slot, 128 + 64, yub550Inputs());
            break;
        default: m_bus.setExpansionBlock(slot, qav560Block()); break;
        }
    }
    device.model().setMemory(ControllerDevice::SpecBase + kSpecList3, list);
    m_kind = Kind::Kyv19x;
    return {};
}

// An R4N rack (model 700, generation 3) or an R4N_G3 rack (model 720, generation 4):
// the processor module in slot 0, the named modules in slots 1...
QString ModuleRack::installRack(ControllerDevice &device, const QStringList &modules)
{
    const bool g3 = device.generation() == 4;
    // The slot table has 24 entries and the processor takes the first, which leaves 23.
    if (modules.size() > 23)
        return QStringLiteral("the rack holds 23 modules beside the processor");
    const int cpu = g3 ? kZaw841 : kZaw840;
    m_bus.setModule(0, cpu);
    // 8 bytes of head and 24 entries of two words each: 8 + 24 * 4 = 104.
    QByteArray table(104, '\0');
    LeWriter t(table);
    // Marks each slot empty first; the slots in use then overwrite the first word of their entry.
    for (int s = 0; s < 24; ++s)
        t.setU16(8 + 4 * s, 0xC0FF), t.setU16(10 + 4 * s, 0xFFFF);
    t.setU16(8, uint16_t(0xC000 | cpu));
    // Both lists are built, but only the one for the generation is stored. The count includes the
    // processor module, so four named modules give 5.
    QByteArray list2(1, char(modules.size() + 1));
    list2 += bytes({cpu, 0, 0});
    QByteArray list3(1, char(modules.size() + 1));
    list3 += bytes({cpu, 0, 0, 0x21});
    for (int p = 0; p < modules.size(); ++p) {
        const int id = g3 ? idOf(kR4NG3Rack, modules[p]) : idOf(kR4NRack, modules[p]);
        const int slot = p + 1;
        // A NYF340 (208, D0h) in slot 1 puts 0xC0D0 at byte 12. Its second word stays 0xFFFF.
        t.setU16(8 + 4 * slot, uint16_t(0xC000 | id));
        // The two lists order their fields differently: the slot comes last in the first one and
        // right after the id in the second.
        list2 += bytes({id, 0, slot});
        list3 += bytes({id, slot, 0, 0x21});
        m_bus.setModule(slot, id);
        m_bus.setRegisters(slot, 1, bytes({0x20, 0x21}));
        if (id == kNyf340 || id == kNyf342) {
            // The current and the factory registers start out equal, so command 64 undoes whatever
            // was written since the installation.
            m_bus.setRegisters(slot, 128, nyf340Config());
            m_bus.setFactory(slot, nyf340Config());
        } else if (id == kNyf341 || id == kNyf343) {
            m_bus.setRegisters(slot, 128, nyf341Config());
            m_bus.setFactory(slot, nyf341Config());
        } else if (id == kKiq161) {
            m_bus.setRegisters(slot, 8, bytes({0x05}));
            m_bus.setBlock(slot, sealedBlock(id, 21));
        }
    }
    // The processor module's configuration registers from 128 hold the slot table.
    m_bus.setRegisters(0, 128, table);
    // The byte before the list gives the rack's module positions (the length of the base).
    if (g3)
        device.model().setMemory(ControllerDevice::SpecBase + kSpecList3 - 1, char(24) + list3);
    else
        device.model().setMemory(ControllerDevice::SpecBase + kSpecList2 - 1, char(24) + list2);
    // Passed to the device by install() once this returns without an error.
    m_modelCode = g3 ? kR4NG3 : kR4N;
    m_kind = Kind::Rack;
    return {};
}

} // namespace testdouble
