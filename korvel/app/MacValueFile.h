#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// The value file (.MAC) that the data loader writes into a controller's operands: INI
// text in Windows-1252 with one section "OUTPUT_SESSION_<n>" per run of operands, read
// and checked whole before anything is sent.
namespace MacValueFile {

constexpr int ErrStation = 19702, ErrType = 19703, ErrNumber = 19704, ErrQuantity = 19705, ErrEngineering = 19706,
              ErrController = 19707, ErrOutOfScale = 19708;
constexpr int MaxValueLength = 79;
// Largest file read: thousands of sections take a few hundred kilobytes.
constexpr qint64 MaxFileSize = 1024 * 1024;

// One section (the 40-byte record of the loader, field by field).
struct Record {
    int32_t ctrlId = 255;
    int32_t varType = -1;     // 0 R, 1 M, 2 D
    int32_t varNumber = -1;
    int32_t varQuant = 1;
    float ucMin = -1, ucMax = -1, ueMin = -1, ueMax = -1;
    float setValue = 0;
    float value = 0;          // what is sent
};

struct ReadResult {
    int status = 0;            // 0 or the text id of the first violation
    QString message;           // the violation's text with the section (and station)
    QList<Record> records;     // the sections read before the violation
};

// Reads a number as the loader does: upper-cased, the user's decimal separator taken as
// a point, a leading real number scanned (text after it ignored). False for a text
// without one, or whose number is not finite.
bool ParseNumber(const QString &text, QChar decimalSeparator, double *value);

// Reads the file's text (already decoded) and checks every section in order.
ReadResult Read(const QString &text, QChar decimalSeparator);
// Reads the file; a file that cannot be read, or is larger than MaxFileSize, gives no
// records and status -1.
ReadResult ReadFile(const QString &path, QChar decimalSeparator);

// The operand values of a record as the controller takes them: R one byte per operand
// (255 when the value is not 0), M a little-endian 16-bit integer (truncated toward
// zero), D a little-endian 32-bit real.
QByteArray OperandBytes(const Record &record);

} // namespace MacValueFile
