#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The files of an Ardun 5/6/7 project: the .PJT project file read into work areas, and
// the layouts of its companion files (.LAD ladder, .LDD documentation, .RSI/.MSI/.DSI/.BSI
// operand descriptions). Every file starts with the 105-byte legacy header; numbers are
// little-endian, texts are bytes as stored.
namespace Legacy {
constexpr int16_t ProjectType = 600;
constexpr int16_t LadderType = 601;
constexpr int16_t TextType = 602;

constexpr int HeaderSize = 339;
constexpr int PidSize = 71;
constexpr int MessageSize = 18;
constexpr int ScreenSize = 34;
constexpr int CellSize = 5;
constexpr int CellsPerLine = 8;
constexpr int LineBytes = CellSize * CellsPerLine;   // 40
constexpr int DocIndexEntries = 300;
constexpr int DocRecordSize = 189;
constexpr int DocPieceSize = 63;
constexpr int DescriptionSize = 31;
constexpr int SlotCount = 22;
constexpr int EmptySlot = 255;
constexpr int DescriptionsPerSlot = 16;

// The work areas: what a project may hold.
constexpr int MaxPid = 8;
constexpr int MaxQ = 500;
constexpr int MaxMessages = 128;
constexpr int MaxScreens = 128;
constexpr int MaxLines = 2000;

// Offsets in the project header.
namespace Hdr {
constexpr int SlotWords = 32;
constexpr int SlotBytes = 76;
constexpr int Cpu = 98;
constexpr int ProgramSize = 102;
constexpr int Family = 106;
constexpr int Terminal = 108;
constexpr int NodeAddress = 109;
constexpr int A1 = 110, A2 = 112, A3 = 114;
constexpr int Options = 116;
constexpr int SupervisorPassword = 118;
constexpr int SupervisorBounds = 120;
constexpr int OperatorPassword = 128;
constexpr int OperatorBounds = 130;
constexpr int InitialScreen = 138;
constexpr int MessageCounts = 172;   // R, M, D: three words
constexpr int ScreenCount = 178;
constexpr int FunctionKeys = 191;    // 18 words
constexpr int PidCount = 227;
constexpr int QCount = 229;
constexpr int Precision = 231;
constexpr int B1 = 232, B2 = 234, B3 = 236;
constexpr int Presentation = 238;
} // namespace Hdr

// Offsets in a PID record.
namespace Pid {
constexpr int Words = 0;        // six unsigned words
constexpr int SignedWords = 12; // two signed words
constexpr int RangeLow = 46;
constexpr int RangeHigh = 50;
constexpr int Scaled = 59;      // three reals
} // namespace Pid

constexpr int FunctionKeyCount = 18;
constexpr int ErrProjectFile = 32021;
} // namespace Legacy

// The project read from a .PJT: header, PID records, Q values and terminal records.
struct LegacyProject {
    QByteArray header;                                   // 339 bytes
    std::array<QByteArray, Legacy::MaxPid> pids;         // 71 bytes each, zero when absent
    std::array<float, Legacy::MaxQ> q{};
    std::array<std::vector<QByteArray>, 3> messages;     // R, M, D records in file order
    std::vector<QByteArray> screens;

    LegacyProject() { clear(); }
    // Zeroes every work area.
    void clear();

    uint8_t byte(int at) const { return uint8_t(header.at(at)); }
    int16_t word(int at) const { return int16_t(uword(at)); }
    uint16_t uword(int at) const { return uint16_t(byte(at) | (byte(at + 1) << 8)); }
    int32_t longWord(int at) const { return int32_t(uint32_t(uword(at)) | (uint32_t(uword(at + 2)) << 16)); }
    void setByte(int at, uint8_t v) { header[at] = char(v); }

    int16_t slotWord(int slot) const { return word(Legacy::Hdr::SlotWords + 2 * slot); }
    int family() const { return uword(Legacy::Hdr::Family) & 0xF; }
    bool hasTerminal() const { return byte(Legacy::Hdr::Terminal) != 0; }
};

// A legacy file of the project as its readers take it: the status of its open (0, or
// the code OpenLegacyFile gives with the converter's error base 17000) and, when it
// opened, the bytes behind its header. The readers work on these bytes; reading the
// file is left to ReadLegacyFile, so that they can be given bytes held in memory.
struct LegacyFileData {
    int status = 0;
    QByteArray data;
    // The bytes behind the header in the file (`data` holds fewer when the read was
    // bounded).
    qint64 size = 0;
};

// 0 when `path` (its links followed) is a regular file or does not exist; else the
// status that names what it is (a FIFO, a device, a folder, a socket, a link that leads
// back to itself).
int NotRegularFile(const QString &path);

// Opens the file at `path` (found without regard to case) as a legacy file of `type`
// and reads up to `maxData` bytes behind the header (negative: all of them). Anything
// but a regular file is refused before it is opened (NotRegularFile).
LegacyFileData ReadLegacyFile(const QString &path, int16_t type, qint64 maxData = -1);
// The same over the stored bytes of a file, header included.
LegacyFileData LegacyFileFromBytes(const QByteArray &stored, int16_t type);

// The most a reader takes from the project and ladder files behind their headers.
qint64 MaxProjectData();
qint64 MaxLadderData();
qint64 MaxDocumentationData();

// Reads the project file into the work areas (cleared first by the caller): 0, 32021
// when the file cannot be opened as a project file, or -1 where the layout cannot hold
// what the file gives: a short read, a count that does not fit the work areas, a message
// entry outside the terminal's lists, a screen past those the terminal's list holds, a
// screen text with no end within its record.
// `problem`, when given, takes what was wrong with the file: the open status's text, the
// record a short read stopped in, the count, or the record and why it cannot be held.
// Texts end at their zero byte; the bytes after it are not read. `remarks`, when given,
// take what converts but is said: a message replaced by a later record of the same
// entry, records that look misread (all padding: zeros, blanks or DOS end-of-file bytes;
// control bytes in their text) with the counts that place them, and the bytes after the
// last record, which are not read (with the list whose whole records they read as); empty
// when there is nothing to say.
int ReadProject(const QString &path, LegacyProject &project, QString *problem = nullptr,
                QStringList *remarks = nullptr);
int ReadProject(const LegacyFileData &file, LegacyProject &project, QString *problem = nullptr,
                QStringList *remarks = nullptr);

// The name of a legacy module code for messages; an unknown code gives the "invalid
// module" text with the code.
QString LegacyModuleName(int code);

// True when every byte is zero, blank or the DOS end-of-file byte (1Ah, which DOS programs
// pad a file with): what a file's padding holds, never a text or a description.
bool IsPaddingRecord(const QByteArray &record);

// The bytes of a text field up to its first zero (all of them when it has none). What
// follows the zero is never read: an editor that shortened a text in place leaves the old
// tail there.
QByteArray ZeroEnded(const QByteArray &field);
// The text of a fixed field: its bytes up to the first zero, as Windows-1252.
QString LegacyText(const QByteArray &field);
// Replaces each control byte of `text` (below 32, and 127) by a blank; returns how many.
int BlankControlBytes(QByteArray &text);
