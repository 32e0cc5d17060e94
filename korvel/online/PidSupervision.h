#pragma once

#include "support/IniDocument.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class TMplComPort;
class TPlcAccess;
class TGIIPlcAccess;

// The PID blocks of the program running in a controller: where their tables are per
// generation, the 60-byte block as read, the write-back of SP, OV and the gains, and
// the supervision file (.SSP) with the per-block settings and the window placement.
namespace PidSupervision {

constexpr int BlockSize = 60;
constexpr int NoBlocks = 19252;
constexpr int NoProgram = 19253;
constexpr int InvalidParameter = 15252;
constexpr int MinAcquisitionMs = 500;

// Where the tables are, per generation.
struct Layout {
    int blockTableAt = 0;   // offset of the u16 block table address in the program description
    int operandTableAt = 0; // offset of the operand table address (u16 first generation, else u32)
    int countAt = 0;        // offset of the u16 block count
    int blockEntry = 0;     // bytes per block entry
    int operandEntry = 0;   // bytes per operand entry
    bool wideOperandTable = false;
};
// Generation 1, 2-3 or 4; generation 0 (unknown) gives an empty layout.
Layout LayoutOf(int generation);

struct Tables {
    uint16_t blockTable = 0;
    uint32_t operandTable = 0;
    int count = 0;
};
// The tables from the program description (first generation: the 492-byte header
// record; later generations: the program base record). False when it is too short.
bool TablesFrom(const Layout &layout, const QByteArray &description, Tables &tables);

struct Block {
    uint8_t mode = 0;
    uint16_t spAddress = 0, pvAddress = 0, ovAddress = 0;
    uint16_t pv1 = 0, pv2 = 0, pv3 = 0;
    uint16_t ovInitial = 0, ovMin = 0, ovMax = 0;
    uint32_t pg = 0, it = 0, dt = 0; // float bits
    uint8_t state = 0;
    uint32_t errorSum = 0, error = 0, ka = 0, kb = 0, kc = 0;
};
// Decodes the first 60 bytes; false for fewer.
bool DecodeBlock(const QByteArray &bytes, Block &block);
float FloatOf(uint32_t bits);

// State panel text id: 19989 failure (state bits 0..3), 19990 automatic, 19991 manual.
int StateTextId(const Block &block);

// Raw SP or OV to write back: the raw value plus 0.5, truncated, within 0..65535.
uint16_t RawWord(float raw);

// Elapsed trend time in seconds (or minutes), from the start; it does not wrap.
double TrendTime(qint64 elapsedMs, bool minutes);

// ---- supervision file ----
struct BlockSettings {
    QString tag;
    int acquisitionMs = 1000;
    float spMin = 0, spMax = 100;
    QString spUnit = QStringLiteral("%");
    float ovMin = 0, ovMax = 100;
    QString ovUnit = QStringLiteral("%");
    bool minutes = false;
};
struct WindowPlace {
    QRect rect = QRect(50, 50, 700, 445);
    int block = 0;
};

class SupervisionFile
{
public:
    // Largest file read.
    static constexpr qint64 MaxFileSize = 1024 * 1024;
    // Reads the file (a missing or unreadable file, or one larger than MaxFileSize, gives
    // the defaults).
    explicit SupervisionFile(const QString &path);
    const QString &path() const { return m_path; }
    bool hasPath() const { return !m_path.isEmpty(); }

    WindowPlace Place() const;
    void SetPlace(const WindowPlace &place);
    BlockSettings Settings(int block) const;
    void SetSettings(int block, const BlockSettings &settings);
    // Writes the file: 0, or -1 when it could not be written (nothing without a path).
    int Save();

    // The float text of the file: the 32-bit value widened, 15 significant digits,
    // the locale's decimal separator.
    static QString FloatText(float value);
    static QString Section(int block);

private:
    QString m_path;
    IniDocument m_doc;
};

// The settings the configuration tab gives; 0, or InvalidParameter (interval not a
// number or below 500 ms, a scale that is not a number, or a minimum not below its
// maximum).
int ParseSettings(const QString &interval, const QString &spMin, const QString &spMax, const QString &ovMin,
                  const QString &ovMax, BlockSettings &out);

// The controller side: status and program check, the block tables, the selected block.
class Access
{
public:
    Access(TMplComPort *port, TPlcAccess *plc, TGIIPlcAccess *gii, int generation, int station);

    int generation() const { return m_generation; }
    // Status, program present (else NoProgram), tables.
    int ReadTables(Tables &tables);
    struct Selected {
        uint16_t block = 0;
        uint32_t operandEntry = 0;
        uint16_t pg = 0, it = 0, dt = 0;
    };
    int Select(const Tables &tables, int index, Selected &selected);
    // The block and its SP, PV and OV words.
    int ReadBlock(const Selected &selected, Block &block, uint16_t &sp, uint16_t &pv, uint16_t &ov);
    int WriteWord(uint16_t address, uint16_t value);
    int WriteFloat(uint16_t address, float value);

    // The tables without waiting, as ReadTables finds them (later generations over the
    // directory the session's access read before); -1 for an unknown generation. Then
    // the selection the same way.
    using TablesDone = std::function<void(int status, const Tables &tables)>;
    int ReadTablesAsync(TablesDone done);
    using SelectDone = std::function<void(int status, const Selected &selected)>;
    int SelectAsync(const Tables &tables, int index, SelectDone done);
    // The same without waiting, through the port's worker: each read posted when the one
    // before has answered; `done` comes once, as an event, when the last answered or one
    // failed. 0 when posted; otherwise the status, and `done` is not called.
    using BlockDone = std::function<void(int status, const Block &block, uint16_t sp, uint16_t pv, uint16_t ov)>;
    int ReadBlockAsync(const Selected &selected, BlockDone done);
    using WriteDone = std::function<void(int status, const QByteArray &reply)>;
    int WriteWordAsync(uint16_t address, uint16_t value, WriteDone done);
    int WriteFloatAsync(uint16_t address, float value, WriteDone done);

private:
    TMplComPort *m_port;
    TPlcAccess *m_plc;
    TGIIPlcAccess *m_gii;
    int m_generation;
    int m_station;
};

} // namespace PidSupervision
