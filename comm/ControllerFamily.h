#pragma once

#include <QByteArray>

#include <cstdint>

// What differs between the controller families, one row a family: the first generation
// (code 1), the second (codes 2 and 3) and the third (code 4). The access objects, the
// load job and the compiler read these rows instead of testing the generation.

// A base that a later-generation controller keeps in its memory: a fixed part that
// counts its area entries, then the area table.
struct BaseHead {
    qsizetype fixedSize;  // bytes of the fixed part, the count byte included
    qsizetype countAt;    // where the fixed part counts the area entries
    qsizetype tableHead;  // bytes the area table holds before its entries
    qsizetype entrySize;  // bytes of one area entry
    constexpr qsizetype tableSize(int entries) const { return tableHead + entrySize * entries; }
    constexpr qsizetype wireSize(int entries) const { return fixedSize + tableSize(entries); }
};

// Turns a base as read from the device into the record the programs work with: 0, or a
// communication status.
using BaseDecoder = int (*)(const QByteArray &wire, QByteArray &record);

// Offsets of the device description base's fields in its record.
struct SpecFields {
    qsizetype operandCounts;  // u16 a class: count of operands
    int operandClasses;       // classes counted there
    qsizetype codeStart;      // u32
    qsizetype memoryMap;      // u16 address
    qsizetype ioMap;          // u16 address
    qsizetype areaCount;      // u8
};

// Offsets of the program base's fields in its record.
struct ProgramFields {
    qsizetype checksum;         // u16 over the rest of the record, when programChecksum
    qsizetype version;          // u16
    qsizetype name;             // nameSize bytes
    qsizetype nameSize;
    qsizetype bank;             // u8: bit 0 clear when bank 1 runs
    qsizetype startupChecksum;  // u16
    qsizetype areas;            // u8 count, then the entries
    qsizetype areaEntry;        // bytes of one entry in the record
    uint8_t areaKey;            // the bytes of an entry (bit i: byte i) that tell programs apart
};

// The memory map: a record of fixed size, or entries counted by the caller.
struct MemoryMapForm {
    qsizetype size;        // bytes of a fixed map; 0 when entries are counted
    qsizetype countAt;     // counted form: the record's byte giving the count on entry
    int maxEntries;        // counted form: the count the record's byte 0 may give
    qsizetype entrySize;
    qsizetype entriesAt;   // where the entries go in the record
};

struct ControllerFamily {
    const char *name;
    int codes[2];             // the generation codes of the family (0 when unused)
    int generation;           // the code that stands for the family in the compiler's tables
    int codeBufferSize;       // the load job's buffer for the code part of a code file
    bool (*firmwareFits)(int firmwareType);  // whether a firmware runs applications of the family

    // The rest is for the families that keep bases in their memory.
    bool hasBases;
    // The base directory: read only under the family's firmware (else NotFirmware), or,
    // on code 2, taken from an old-layout setup record or left empty without an address.
    bool directoryNeedsFirmware;
    bool oldSetupDirectory;
    BaseDecoder decodeDirectory;

    qsizetype statusSize;
    BaseDecoder decodeStatus;

    BaseHead specHead;
    BaseDecoder decodeSpec;
    SpecFields spec;

    BaseHead programHead;
    qsizetype programRecordSize;
    BaseDecoder decodeProgram;
    bool programChecksum;     // a read program base must carry its checksum at byte 0
    bool programFixedInFile;  // the code file keeps the whole record, not its wire
    ProgramFields program;

    MemoryMapForm memoryMap;
    qsizetype ioMapSize;
    BaseDecoder decodeIoMap;

    bool Covers(int generation) const { return generation != 0 && (generation == codes[0] || generation == codes[1]); }
    // The bytes the program base of `entries` area entries takes in a code file.
    qsizetype ProgramInFile(int entries) const
    {
        return programFixedInFile ? programRecordSize : programHead.wireSize(entries);
    }
    // The operand count of a class in a device description record, less one; -1 for a
    // class the family does not count.
    int MaxOperandIndex(const QByteArray &spec, int operandClass) const;
};

namespace ControllerFamilies {
extern const ControllerFamily First;
extern const ControllerFamily Second;
extern const ControllerFamily Third;
} // namespace ControllerFamilies

// The family of a generation code; null for an unknown code.
const ControllerFamily *FindControllerFamily(int generation);
// The family of a later-generation code: the third for 4, else the second.
const ControllerFamily &LaterFamily(int generation);
