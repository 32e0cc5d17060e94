#pragma once

#include <QByteArray>

#include <cstdint>

// The bases that second- and third-generation controllers keep in their memory (base
// directory, status base, command area, device description base, program base, memory
// map, I/O map, FIFO configuration base), between their bytes in the device and the
// records the programs work with. Records keep the device offsets unless stated; every
// decoder needs at least the bytes of its layout (19101 otherwise, record untouched) and
// ignores any tail.

// Bitwise NOT of the 16-bit sum of the bytes.
uint16_t BaseChecksum(const uint8_t *bytes, qsizetype count);
uint16_t BaseChecksum(const QByteArray &bytes, qsizetype from, qsizetype count);

// Base directory, 11 bytes: version byte, then the addresses of the status base, command
// area, device description base, program base and a fifth word.
namespace BaseDirectory {
constexpr qsizetype Size = 11;
constexpr qsizetype Version = 0, Status = 1, Command = 3, Spec = 5, Program = 7, Fifth = 9;
} // namespace BaseDirectory

// 0, or 16522 for a version of 2 or more (the words are copied first).
int DecodeBaseDirectory(const QByteArray &wire, QByteArray &record);
int StatusBaseAddress(const QByteArray &directory, uint16_t &address);
int CommandAreaAddress(const QByteArray &directory, uint16_t &address);
int SpecBaseAddress(const QByteArray &directory, uint16_t &address);
int ProgramBaseAddress(const QByteArray &directory, uint16_t &address);

// Second-generation status base, 16 bytes; the third generation's has 19 bytes and the
// same first byte.
constexpr qsizetype StatusBaseGIISize = 16;
constexpr qsizetype StatusBaseGIIISize = 19;
namespace StatusBits {
constexpr qsizetype At = 0; // the byte of the bits below
constexpr uint8_t ProgramPresent = 0x01;
constexpr uint8_t ProgramRunning = 0x02;
constexpr uint8_t StepModeMask = 0x0C; // bits 2-3
constexpr int StepModeShift = 2;
} // namespace StatusBits
int DecodeStatusGII(const QByteArray &wire, QByteArray &record);

// Command block, 10 bytes: command code (the device clears it once processed), status of
// the processed command (0 done), 8 parameter bytes.
constexpr qsizetype CommandBlockSize = 10;
namespace CommandBlock {
constexpr qsizetype Code = 0, Status = 1, Parameters = 2;
} // namespace CommandBlock
// -1 for a record that is not 10 bytes long.
int EncodeCommandBlock(const QByteArray &record, QByteArray &wire);
int DecodeCommandBlock(const QByteArray &wire, QByteArray &record);

// Second-generation memory map, 128 bytes copied unchanged.
constexpr qsizetype MemoryMapGIISize = 128;
int CopyMemoryMapGII(const QByteArray &wire, QByteArray &record);

// Second-generation I/O map: 13 words; the offsets of the words with a known meaning.
constexpr qsizetype IoMapGIISize = 26;
namespace IoMapGII {
constexpr qsizetype DigitalInputLimit = 0, DigitalInputs = 2, InputImage = 4, DigitalOutputLimit = 6,
                    DigitalOutputs = 8, OutputImage = 10, ForceTable = 12, AnalogInputLimit = 14,
                    AnalogInputImage = 18, AnalogOutputLimit = 20, AnalogOutputImage = 24;
} // namespace IoMapGII
int DecodeIoMapGII(const QByteArray &wire, QByteArray &record);

// Area table record: a count byte and 24 entries of 3 bytes. On the wire: the count byte
// and n entries.
namespace AreaTable {
constexpr int MaxEntries = 24;
constexpr qsizetype EntrySize = 3;
constexpr qsizetype RecordSize = 1 + MaxEntries * EntrySize; // 73
constexpr qsizetype wireSize(int n) { return 1 + EntrySize * n; }
} // namespace AreaTable

// Copies the count byte and the entries the wire holds, at most 24, into a zeroed
// 73-byte record. 19101 for an empty wire.
int DecodeAreaTable(const QByteArray &wire, QByteArray &record);
// Writes the count byte and the first n entries of the record (1 + 3n bytes). 16516 for n
// outside 0..24, -1 for a record that is not 73 bytes long; `wire` untouched then.
int EncodeAreaTable(const QByteArray &record, QByteArray &wire, int n);

// Second-generation device description base: 39 bytes, then the area table of n
// entries (n at 38); record 112 bytes.
namespace SpecBaseGII {
constexpr qsizetype FixedSize = 39;
constexpr qsizetype RecordSize = 112;
constexpr qsizetype OperandCounts = 0, BaseAddresses = 8, CodeSize = 16, CodeStart = 20, FlashCapacity = 24,
                    FlashBase = 26, DataSize = 30, DataStart = 32, MemoryMap = 34, IoMap = 36, AreaCount = 38,
                    Areas = 39;
} // namespace SpecBaseGII

// 0; 16516 for an area count above 24; 19101 for a wire shorter than its layout.
int DecodeSpecBaseGII(const QByteArray &wire, QByteArray &record);

// Second-generation program base: 3n + 260 bytes on the wire, record 332 bytes.
namespace ProgramBaseGII {
constexpr qsizetype RecordSize = 332;
constexpr qsizetype Checksum = 0, Revision = 2, ProgramVersion = 3, ProgramName = 5, Day = 21, Month = 22,
                    Year = 23, Second = 25, Minute = 26, Hour = 27, FirmwareVersion = 28, Bank = 30, ScanPercent = 31,
                    NvramOffsets = 32, NvramCounts = 40, FlashGroups = 48, XCapacity = 67, PasswordHash = 68,
                    SecurityFlags = 70, StartupCode = 72, StartupChecksum = 78, ScanCode = 80, FunctionBlocks = 90,
                    AreaCount = 258, Areas = 259;
} // namespace ProgramBaseGII

// 3n + 260.
int ProgramBaseSizeGII(int n);
// Wire of 3n + 260 bytes with its checksum, n = record byte 258. 16516 for n above 24,
// -1 for a record that is not 332 bytes long; `wire` untouched then.
int EncodeProgramBaseGII(const QByteArray &record, QByteArray &wire);
// 0 (the checksum is not tested); 16516 for n above 24; 19101 for a short wire.
int DecodeProgramBaseGII(const QByteArray &wire, QByteArray &record);

// FIFO configuration base: 108 bytes on the wire, record 113 bytes.
namespace FifoBase {
constexpr qsizetype WireSize = 108;
constexpr qsizetype RecordSize = 113;
constexpr int Fifos = 4;
constexpr int Fields = 5;
constexpr uint8_t NotConfigured = 255;
// Record offsets.
constexpr qsizetype Revision = 0, InUse = 4, Configured = 8;
constexpr qsizetype pageCount(int f) { return 9 + 26 * f; }  // u16
constexpr qsizetype nameIndex(int f) { return 11 + 26 * f; }
constexpr qsizetype fieldsInUse(int f) { return 14 + 26 * f; }
constexpr qsizetype field(int f, int j) { return 15 + 26 * f + 4 * j; } // basic, derived, u16 quantity
} // namespace FifoBase

// Record to the 108-byte wire with its record sizes and checksum. -1 for a record that
// is not 113 bytes long.
int EncodeFifoBase(const QByteArray &record, QByteArray &wire);
// 0, or -1 when the checksum differs (the record is filled in both cases); 19101 for a
// wire under 108 bytes (record untouched).
int DecodeFifoBase(const QByteArray &wire, QByteArray &record);
