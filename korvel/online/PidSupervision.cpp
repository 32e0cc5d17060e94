/*
 * Finds the PID blocks of a controller program, reads and writes their memory, and keeps each
 * block's display settings in a sectioned text file. On the controller side the calls build on
 * each other: ReadTables gives the table addresses, Select turns an index into a block address and
 * gain addresses, and ReadBlock fetches the block and the SP, PV and OV words it points to. The
 * Async forms follow the same path by chaining port callbacks. SupervisionFile loads its document
 * when constructed, and its setters change only that document until Save writes it out.
 */
#include "korvel/online/PidSupervision.h"

#include "comm/ProgramHeaderGI.h"
#include "comm/RecordsGI.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstring>
#include <memory>

namespace PidSupervision {

Layout LayoutOf(int generation)
{
    // For an unknown generation the layout is empty; TablesFrom and locate recognise it by a
    // blockEntry of 0.
    switch (generation) {
    case 1: return {380, 384, 382, 55, 21, false};
    case 2:
    case 3: return {114, 116, 120, 61, 19, true};
    case 4: return {120, 122, 126, 62, 19, true};
    default: return {};
    }
}

bool TablesFrom(const Layout &l, const QByteArray &d, Tables &t)
{
    // The operand table address takes four bytes in a wide layout and two otherwise, so the length
    // needed depends on the layout. On false, t is left as it was.
    if (l.blockEntry == 0 || d.size() < std::max(l.countAt + 2, l.operandTableAt + (l.wideOperandTable ? 4 : 2)))
        return false;
    LeReader in(d);
    t.blockTable = in.u16At(l.blockTableAt);
    t.operandTable = l.wideOperandTable ? in.u32At(l.operandTableAt) : in.u16At(l.operandTableAt);
    t.count = in.u16At(l.countAt);
    return true;
}

float FloatOf(uint32_t bits)
{
    // Takes the same 32 bits as a float, without converting the number: 3F800000h gives 1.0.
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool DecodeBlock(const QByteArray &bytes, Block &b)
{
    // The offsets below reach up to byte 54, so the length is checked before b is touched; a short
    // reply leaves b unchanged.
    if (bytes.size() < BlockSize)
        return false;
    LeReader in(bytes);
    b.mode = in.u8At(1);
    b.spAddress = in.u16At(2);
    b.pvAddress = in.u16At(4);
    b.pv1 = in.u16At(6);
    b.pv2 = in.u16At(8);
    b.pv3 = in.u16At(10);
    b.ovAddress = in.u16At(12);
    b.ovInitial = in.u16At(14);
    b.ovMin = in.u16At(16);
    b.ovMax = in.u16At(18);
    b.pg = in.u32At(20);
    b.it = in.u32At(24);
    b.dt = in.u32At(28);
    // From here the 32-bit fields start at odd offsets (35, 39 and so on), so they are read by
    // offset and could not be mapped by a plainly aligned struct.
    b.state = in.u8At(34);
    b.errorSum = in.u32At(35);
    b.error = in.u32At(39);
    b.ka = in.u32At(43);
    b.kb = in.u32At(47);
    b.kc = in.u32At(51);
    return true;
}

int StateTextId(const Block &b)
{
    // A bit in the low half of state wins over the mode bit: state 02h gives 19989 whatever the
    // mode, while state 10h leaves the choice to mode.
    if (b.state & 0x0F)
        return 19989;
    return (b.mode & 0x01) ? 19990 : 19991;
}

uint16_t RawWord(float raw)
{
    // Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -0.4 gives 0.
    const double v = std::floor(double(raw) + 0.5);
    // Written as a negation so that NaN, which fails every comparison, also gives 0. Both limits
    // are tested before the cast, because casting a double outside the range of uint16_t is
    // undefined.
    if (!(v >= 0))
        return 0;
    return v > 65535 ? 65535 : uint16_t(v);
}

double TrendTime(qint64 elapsedMs, bool minutes)
{
    // The integer division drops the started second before the scaling: 90500 ms is 90 seconds, or
    // 1.5 minutes.
    const double s = double(elapsedMs / 1000);
    return minutes ? s / 60.0 : s;
}

// ---- supervision file ----

namespace {
const QString kForm = QStringLiteral("PID_FORM_SESSION");
}

// The path is made absolute at once, so a later change of the working directory does not make Save
// write elsewhere.
SupervisionFile::SupervisionFile(const QString &path)
    : m_path(path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath())
{
    // Without a path the document starts empty and lives in memory only.
    if (m_path.isEmpty())
        return;
    QFile f(m_path);
    // A file far beyond any real one (a few kilobytes for every block) is not read.
    if (f.open(QIODevice::ReadOnly) && f.size() <= MaxFileSize)
        m_doc.setLines(platform::Cp1252::decode(f.readAll()).split(QLatin1Char('\n')));
}

QString SupervisionFile::Section(int block)
{
    return QStringLiteral("PID%1_SESSION").arg(block);
}

QString SupervisionFile::FloatText(float value)
{
    // 15 digits are more than a float needs to be restored exactly, so the widening to double
    // becomes visible: 0.1f is written as 0.100000001490116, with the decimal sign of the default
    // locale.
    return QLocale().toString(double(value), 'g', 15);
}

WindowPlace SupervisionFile::Place() const
{
    WindowPlace p;
    p.rect = QRect(m_doc.ReadInteger(kForm, QStringLiteral("M_WIN_LEFT"), 50),
                   m_doc.ReadInteger(kForm, QStringLiteral("M_WIN_TOP"), 50),
                   m_doc.ReadInteger(kForm, QStringLiteral("M_WIN_WIDTH"), 700),
                   m_doc.ReadInteger(kForm, QStringLiteral("M_WIN_HEIGHT"), 445));
    p.block = m_doc.ReadInteger(kForm, QStringLiteral("PID_BLK"), 0);
    return p;
}

void SupervisionFile::SetPlace(const WindowPlace &p)
{
    m_doc.WriteInteger(kForm, QStringLiteral("M_WIN_LEFT"), p.rect.left());
    m_doc.WriteInteger(kForm, QStringLiteral("M_WIN_TOP"), p.rect.top());
    m_doc.WriteInteger(kForm, QStringLiteral("M_WIN_WIDTH"), p.rect.width());
    m_doc.WriteInteger(kForm, QStringLiteral("M_WIN_HEIGHT"), p.rect.height());
    m_doc.WriteInteger(kForm, QStringLiteral("PID_BLK"), p.block);
}

BlockSettings SupervisionFile::Settings(int block) const
{
    const QString s = Section(block);
    BlockSettings b;
    // A block without a stored tag is named after its number, so block 3 shows as "PID3".
    b.tag = m_doc.ReadString(s, QStringLiteral("PID_TAG"), QStringLiteral("PID%1").arg(block));
    b.acquisitionMs = m_doc.ReadInteger(s, QStringLiteral("PID_AQUTIME"), 1000);
    b.spMin = float(m_doc.ReadFloat(s, QStringLiteral("PID_SPMIN"), 0));
    b.spMax = float(m_doc.ReadFloat(s, QStringLiteral("PID_SPMAX"), 100));
    b.spUnit = m_doc.ReadString(s, QStringLiteral("PID_UN"), QStringLiteral("%"));
    b.ovMin = float(m_doc.ReadFloat(s, QStringLiteral("PID_OVMIN"), 0));
    b.ovMax = float(m_doc.ReadFloat(s, QStringLiteral("PID_OVMAX"), 100));
    b.ovUnit = m_doc.ReadString(s, QStringLiteral("PID_OVUN"), QStringLiteral("%"));
    // Any number other than 0 selects minutes.
    b.minutes = m_doc.ReadInteger(s, QStringLiteral("PID_TMEBASE"), 0) != 0;
    return b;
}

void SupervisionFile::SetSettings(int block, const BlockSettings &b)
{
    const QString s = Section(block);
    m_doc.WriteString(s, QStringLiteral("PID_TAG"), b.tag);
    m_doc.WriteInteger(s, QStringLiteral("PID_AQUTIME"), b.acquisitionMs);
    m_doc.WriteString(s, QStringLiteral("PID_SPMIN"), FloatText(b.spMin));
    m_doc.WriteString(s, QStringLiteral("PID_SPMAX"), FloatText(b.spMax));
    m_doc.WriteString(s, QStringLiteral("PID_UN"), b.spUnit);
    m_doc.WriteString(s, QStringLiteral("PID_OVMIN"), FloatText(b.ovMin));
    m_doc.WriteString(s, QStringLiteral("PID_OVMAX"), FloatText(b.ovMax));
    m_doc.WriteString(s, QStringLiteral("PID_OVUN"), b.ovUnit);
    m_doc.WriteBool(s, QStringLiteral("PID_TMEBASE"), b.minutes);
}

int SupervisionFile::Save()
{
    // Having no path is not a failure: there is nothing to write, and the caller sees 0.
    if (m_path.isEmpty())
        return 0;
    const QByteArray bytes = platform::Cp1252::encode(m_doc.lines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return platform::FilePaths::writeWhole(m_path, bytes) ? 0 : -1;
}

namespace {

bool parseScale(QString text, float &out)
{
    text = text.trimmed();
    const QLocale locale;
    // The first comma, or without a comma the first point, becomes the locale's decimal sign, so
    // "2.5" and "2,5" both read as 2.5 in either kind of locale.
    qsizetype at = text.indexOf(QLatin1Char(','));
    if (at < 0)
        at = text.indexOf(QLatin1Char('.'));
    if (at >= 0)
        text.replace(at, 1, locale.decimalPoint());
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    // The test is on the float, not the double: 1e39 is a finite double but overflows to infinity
    // as a float and is refused.
    if (!ok || !std::isfinite(float(v)))
        return false;
    out = float(v);
    return true;
}

} // namespace

int ParseSettings(const QString &interval, const QString &spMin, const QString &spMax, const QString &ovMin,
                  const QString &ovMax, BlockSettings &out)
{
    bool ok = false;
    const int ms = interval.trimmed().toInt(&ok);
    if (!ok || ms < MinAcquisitionMs)
        return InvalidParameter;
    // Works on a copy, so out changes only when every text has passed. Fields that are not typed
    // here, such as the tag and the units, keep the values the caller put into out.
    BlockSettings b = out;
    b.acquisitionMs = ms;
    if (!parseScale(spMin, b.spMin) || !parseScale(spMax, b.spMax) || !parseScale(ovMin, b.ovMin)
        || !parseScale(ovMax, b.ovMax))
        return InvalidParameter;
    // The panels and the chart axes need a range that is not empty or reversed.
    if (!(b.spMin < b.spMax) || !(b.ovMin < b.ovMax))
        return InvalidParameter;
    out = b;
    return 0;
}

// ---- controller side ----

Access::Access(TMplComPort *port, TPlcAccess *plc, TGIIPlcAccess *gii, int generation, int station)
    : m_port(port)
    , m_plc(plc)
    , m_gii(gii)
    , m_generation(generation)
    , m_station(station)
{
}

int Access::ReadTables(Tables &tables)
{
    QByteArray description;
    int r = 0;
    if (m_generation == 1) {
        if (!m_plc)
            return -1;
        StatusGI status;
        r = m_plc->ReadStatus(m_station, status);
        if (r != 0)
            return r;
        if (!TPlcAccess::HasProgram(status))
            return NoProgram;
        ProgramHeaderGI header;
        r = m_plc->ReadProgramHeader(m_station, header);
        if (r != 0)
            return r;
        description = header.toBytes();
    } else if (m_generation >= 2 && m_generation <= 4) {
        if (!m_gii)
            return -1;
        QByteArray status;
        const ControllerFamily &family = LaterFamily(m_generation);
        // This call passes RefreshDirectory and the program base call after it PreviousDirectory,
        // so the status has to stay first.
        r = m_gii->ReadStatus(family, m_station, status, TGIIPlcAccess::RefreshDirectory);
        if (r != 0)
            return r;
        if (!TGIIPlcAccess::HasProgram(status))
            return NoProgram;
        r = m_gii->ReadProgramBase(family, m_station, description, TGIIPlcAccess::PreviousDirectory);
        if (r != 0)
            return r;
    } else {
        // A generation outside 1 to 4 is not reported as an error; tables keeps what the caller
        // passed in.
        return 0;
    }
    // Decoded into a local first, so that an inconsistent description does not disturb the
    // caller's tables.
    Tables t;
    if (!TablesFrom(LayoutOf(m_generation), description, t))
        return ScpStatus::ReplyInconsistent;
    tables = t;
    return 0;
}

namespace {

// The block and operand entry of block `index`; false when there is none.
bool locate(int generation, const Tables &tables, int index, Access::Selected &s)
{
    const Layout l = LayoutOf(generation);
    if (l.blockEntry == 0 || index < 0 || index >= tables.count)
        return false;
    // Starts from a fresh selection, so that gain addresses of a block selected earlier cannot
    // remain.
    s = Access::Selected();
    // The block address is kept in 16 bits, while the operand entry keeps 32 for the wide tables
    // that are read through ReadFarMemory.
    s.block = uint16_t(tables.blockTable + index * l.blockEntry);
    s.operandEntry = tables.operandTable + uint32_t(index * l.operandEntry);
    return true;
}

// The gains' addresses from the operand entry's words (the first generation's entry
// starts with them; later ones hold them at 13).
void takeGains(const uint8_t *words, int n, Access::Selected &s)
{
    // The three addresses are taken in sequence from the first six bytes, so the pointer has to be
    // at the pg word already.
    LeReader gains(words, n);
    s.pg = gains.u16();
    s.it = gains.u16();
    s.dt = gains.u16();
}

} // namespace

int Access::Select(const Tables &tables, int index, Selected &s)
{
    if (!locate(m_generation, tables, index, s))
        return NoBlocks;
    // Sized for the longer read of generation 1. Later generations fill only six bytes, which is
    // all takeGains uses.
    uint8_t words[8] = {};
    const int r = m_generation == 1 ? m_port->ReadMemory(m_station, uint16_t(s.operandEntry), false, 8, words)
                                    : m_port->ReadFarMemory(m_station, s.operandEntry + 13, false, 6, words);
    if (r != 0) {
        // locate has already filled in the block address, so it is set back to 0 to mark the
        // selection as unusable.
        s.block = 0;
        return r;
    }
    takeGains(words, sizeof words, s);
    return 0;
}

int Access::SelectAsync(const Tables &tables, int index, SelectDone done)
{
    Selected s;
    // This return and the next come before anything is posted, so done is not called for them.
    if (!locate(m_generation, tables, index, s))
        return NoBlocks;
    if (!m_port)
        return -1;
    // The selection is captured by value and completed when the answer arrives, hence mutable;
    // tables need not live that long.
    auto gains = [s, done = std::move(done)](int r, const QByteArray &words) mutable {
        if (r == 0)
            takeGains(reinterpret_cast<const uint8_t *>(words.constData()), int(words.size()), s);
        else
            s.block = 0;
        if (done)
            done(r, s);
    };
    return m_generation == 1 ? m_port->ReadMemoryAsync(m_station, uint16_t(s.operandEntry), 8, std::move(gains))
                             : m_port->ReadFarMemoryAsync(m_station, s.operandEntry + 13, 6, std::move(gains));
}

int Access::ReadTablesAsync(TablesDone done)
{
    const int generation = m_generation, station = m_station;
    // report is copied into several nested callbacks; the shared pointer keeps one single done
    // behind all the copies.
    auto finish = std::make_shared<TablesDone>(std::move(done));
    // The tables of the program description, or the failure, once.
    const auto report = [finish, generation](int r, const QByteArray &description) {
        Tables t;
        if (r == 0 && !TablesFrom(LayoutOf(generation), description, t))
            r = ScpStatus::ReplyInconsistent;
        if (*finish)
            (*finish)(r, r == 0 ? t : Tables());
    };
    // The answers come from the port; the continuations hold the session's access objects
    // and values, nothing of this object.
    if (generation == 1) {
        if (!m_plc || !m_port)
            return -1;
        // The status, then the program header as ReadProgramHeader finds it: the program
        // information gives where the code starts.
        TPlcAccess *plc = m_plc;
        TMplComPort *port = m_port;
        return plc->ReadStatusAsync(station, [=](int r, const StatusGI &status) {
            if (r == 0 && !TPlcAccess::HasProgram(status))
                r = NoProgram;
            if (r == 0)
                r = plc->ReadProgramInfoAsync(station, [=](int r, const ProgramInfoGI &info) {
                    if (r == 0)
                        r = port->ReadMemoryAsync(station, info.codeStart, ProgramHeaderGI::WireSize,
                                                  [=](int r, const QByteArray &wire) {
                                                      // The wire bytes are converted to the toBytes form
                                                      // that ReadTables also uses, because the offsets of
                                                      // the layout count in that form.
                                                      report(r, r == 0 ? ProgramHeaderGI::DecodeWire(wire).toBytes()
                                                                       : QByteArray());
                                                  });
                    if (r != 0)
                        report(r, {});
                });
            // r is nonzero here either because the status failed or because the next read could
            // not be posted. In both cases no later callback will run, so this is the one report.
            if (r != 0)
                report(r, {});
        });
    }
    if (generation < 2 || generation > 4 || !m_gii)
        return -1;
    TGIIPlcAccess *gii = m_gii;
    // Kept as a pointer because capturing a reference with [=] would copy the object. That object
    // has to outlive the callbacks.
    const ControllerFamily *family = &LaterFamily(generation);
    return gii->ReadStatusAsync(*family, station, [=](int r, const QByteArray &status) {
        if (r == 0 && !TGIIPlcAccess::HasProgram(status))
            r = NoProgram;
        // The last step hands its answer straight to report, which decodes the tables.
        if (r == 0)
            r = gii->ReadProgramBaseAsync(*family, station, report);
        if (r != 0)
            report(r, {});
    });
}

int Access::ReadBlock(const Selected &s, Block &block, uint16_t &sp, uint16_t &pv, uint16_t &ov)
{
    QByteArray bytes(BlockSize, '\0');
    int r = m_port->ReadMemory(m_station, s.block, false, BlockSize, reinterpret_cast<uint8_t *>(bytes.data()));
    if (r != 0)
        return r;
    Block b;
    // The result needs no test, as the buffer was created with exactly BlockSize bytes.
    DecodeBlock(bytes, b);
    uint8_t w[2];
    uint16_t values[3];
    // These addresses come out of the block just read, so the block has to be first. Each word is
    // a read of its own and may be from a slightly later moment than the block.
    const uint16_t at[3] = {b.spAddress, b.pvAddress, b.ovAddress};
    for (int i = 0; i < 3; ++i) {
        r = m_port->ReadMemory(m_station, at[i], false, 2, w);
        if (r != 0)
            return r;
        values[i] = LeReader(w, 2).u16At(0);
    }
    // The outputs are set only after all four reads have worked; on an error the caller keeps its
    // previous values.
    block = b;
    sp = values[0];
    pv = values[1];
    ov = values[2];
    return 0;
}

namespace {

QByteArray wordBytes(uint16_t value)
{
    // Low byte first: 1234h goes out as 34 12.
    QByteArray w(2, '\0');
    w[0] = char(value & 0xFF);
    w[1] = char(value >> 8);
    return w;
}

QByteArray floatBytes(float value)
{
    QByteArray w(4, '\0');
    // Copies the bytes in the order of the host, so this relies on a little-endian host.
    std::memcpy(w.data(), &value, 4);
    return w;
}

// A block read in progress: the block, then its SP, PV and OV words one by one.
struct BlockChain {
    TMplComPort *port;
    int station;
    Block block;
    uint16_t values[3] = {};
    // Index of the word being read, 0 to 2, and the place in values where its answer goes.
    int next = 0;
    Access::BlockDone done;
};

int readWord(const std::shared_ptr<BlockChain> &c)
{
    const uint16_t at[3] = {c->block.spAddress, c->block.pvAddress, c->block.ovAddress};
    return c->port->ReadMemoryAsync(c->station, at[c->next], 2, [c](int r, const QByteArray &w) {
        if (r == 0) {
            c->values[c->next] = LeReader(w).u16At(0);
            // Each answer posts the next word, and the callback's copy of the shared pointer keeps
            // the chain alive until the last one. If posting fails, the status falls through to
            // done below.
            if (++c->next < 3) {
                r = readWord(c);
                if (r == 0)
                    return;
            }
        }
        // Words not reached before a failure are passed as 0, so the values count only when r is
        // 0.
        if (c->done)
            c->done(r, c->block, c->values[0], c->values[1], c->values[2]);
    });
}

} // namespace

int Access::WriteWord(uint16_t address, uint16_t value)
{
    const QByteArray w = wordBytes(value);
    return m_port->WriteMemory(m_station, address, false, 2, reinterpret_cast<const uint8_t *>(w.constData()));
}

int Access::WriteFloat(uint16_t address, float value)
{
    const QByteArray w = floatBytes(value);
    return m_port->WriteMemory(m_station, address, false, 4, reinterpret_cast<const uint8_t *>(w.constData()));
}

int Access::WriteWordAsync(uint16_t address, uint16_t value, WriteDone done)
{
    // Without a port the answer is -1 and done is not called.
    return m_port ? m_port->WriteMemoryAsync(m_station, address, wordBytes(value), std::move(done)) : -1;
}

int Access::WriteFloatAsync(uint16_t address, float value, WriteDone done)
{
    return m_port ? m_port->WriteMemoryAsync(m_station, address, floatBytes(value), std::move(done)) : -1;
}

int Access::ReadBlockAsync(const Selected &s, BlockDone done)
{
    if (!m_port)
        return -1;
    auto chain = std::make_shared<BlockChain>();
    chain->port = m_port;
    chain->station = m_station;
    chain->done = std::move(done);
    return m_port->ReadMemoryAsync(m_station, s.block, BlockSize, [chain](int r, const QByteArray &bytes) {
        // Unlike in ReadBlock the length is set by the reply, so a short one has to be caught
        // here.
        if (r == 0 && !DecodeBlock(bytes, chain->block))
            r = ScpStatus::ReplyInconsistent;
        if (r == 0) {
            // Once the first word is posted, readWord's callback has the duty to call done; going
            // on from here would call it a second time.
            r = readWord(chain);
            if (r == 0)
                return;
        }
        if (chain->done)
            chain->done(r, chain->block, 0, 0, 0);
    });
}

} // namespace PidSupervision
