#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

class LeReader;
class LeWriter;

// The operator-terminal block of a project (220,388 bytes), stored whole as the body
// of the project's .MMI file. Byte-exact image of the stored layout; reserved areas
// are kept so that a block read and written again is unchanged. The contents are
// reached through TMmiApi.

// A display field of an entry (12 bytes).
struct MmiFieldRecord {
    static constexpr int Size = 12;
    uint8_t column = 0;
    uint8_t line = 0;
    uint8_t length = 0;
    uint8_t reserved = 0;
    int32_t dataType = 0;   // 0 none, 1 R, 2 M, 3 D, 4..6 operand given in M
    int16_t operand = 0;
    uint16_t flags = 0;     // bit 15 programming mode, bit 14 no refresh, low bits the format

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// One entry of a message or screen list (432 bytes).
struct MmiEntryRecord {
    static constexpr int Size = 432;
    static constexpr int MaxFields = 16;
    static constexpr int Lines = 4;
    static constexpr int LineSize = 41;
    static constexpr int ReservedSize = 64;

    int32_t reservedWord = 0;
    int32_t list = 0;         // list number when used (1..4), 0 = free
    int32_t fieldCount = 0;   // fields in use, as stored
    std::array<MmiFieldRecord, MaxFields> fields{};
    std::array<std::array<char, LineSize>, Lines> lines{};  // Windows-1252, zero-terminated
    std::array<char, ReservedSize> reserved{};

    // The field count limited to 0..MaxFields.
    int usedFields() const;
    // Text of a line up to its zero byte (empty for a line outside 0..3).
    QString lineText(int line) const;

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// A function-key record (8 bytes).
struct MmiFunctionKey {
    static constexpr int Size = 8;
    int32_t function = 0;   // 0 not programmed .. 10
    int16_t reserved = 0;
    int16_t operand = 0;

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

// A password level (84 bytes). The password is kept in clear because the terminal
// reads it so; it is never to be logged or shown unmasked.
struct MmiPasswordRecord {
    static constexpr int Size = 84;
    static constexpr int PasswordSize = 12;
    static constexpr int RangeWords = 8;
    static constexpr int ReservedSize = 40;

    std::array<char, PasswordSize> password{};
    std::array<int32_t, RangeWords> ranges{};  // R from, R to, M from, M to, D from, D to, 2 more; -1 = none
    std::array<char, ReservedSize> reserved{};

    void read(LeReader &in);
    void write(LeWriter &out) const;
};

struct MmiConfigStruct {
    static constexpr int Size = 220388;
    static constexpr int FileType = 104;
    static constexpr const char *FileDescription = "Arquivo Configuracao da IHM";

    static constexpr int Lists = 4;
    static constexpr int EntriesPerList = 127;
    static constexpr int MaxKeys = 40;
    static constexpr int MaxFunctionKeys = 32;
    static constexpr int MaxDisplayColumns = MmiEntryRecord::LineSize - 1;
    static constexpr int NameSize = 32;
    static constexpr int EntriesOffset = 508;
    static constexpr int SupervisorOffset = 219964;
    static constexpr int OperatorOffset = 220048;
    static constexpr int FlagsOffset = 220132;
    static constexpr int ReservedSize = 252;

    int32_t modelId = 0;
    int32_t modelType = 0;
    std::array<char, NameSize> modelName{};
    uint8_t modified = 0;
    uint8_t statusByte = 0;         // cleared whenever the block is marked modified
    std::array<char, 2> padding{};
    int32_t displayLines = 0;
    int32_t displayColumns = 0;
    int32_t keyCount = 0;
    int32_t functionKeyCount = 0;
    std::array<int32_t, MaxKeys> keys{};
    std::array<MmiFunctionKey, MaxFunctionKeys> functionKeys{};
    int32_t screenCount = 0;        // entries per list of the model
    int32_t tagCount = 0;           // fields per screen of the model
    int32_t presentationMode = 0;   // 0 by priority, 1 rotating
    int32_t rotationSeconds = 0;
    int32_t refreshIndex = 0;
    int32_t messageFormat = 0;
    int32_t identifierFormat = 0;
    std::array<char, 4> reserved504{};
    std::array<MmiEntryRecord, Lists * EntriesPerList> entries{};  // list n entry i at (n-1)*127+i
    MmiPasswordRecord supervisor;
    MmiPasswordRecord operatorLevel;
    uint32_t flags = 0;             // bit 0: the terminal's menu access is disabled
    std::array<char, ReservedSize> reserved{};

    // Zeroes every byte of the record.
    void reset();

    QString modelNameText() const;
    void setModelNameText(const QString &text);

    void read(LeReader &in);
    void write(LeWriter &out) const;

    // Parses exactly Size bytes; false (and the record untouched) for another size.
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;
};
