#pragma once

#include "comm/TCodeLoader.h"

#include <QByteArray>

#include <functional>

// Controller access of the second generation (generation codes 2 and 3) and the third
// (code 4): the base directory and the bases it points to, commands through the
// device's command area, run/stop/step modes, deleting the program, loading an
// application into the bank that is not running, and the text operands in M words.
//
// Base readers and RunCommand take a 16-bit address: 0 refreshes the identification and
// the directory and uses the directory's address, 0xFFFF uses the directory read before,
// any other value is the device address to use.
class TGIIPlcAccess : public TCodeLoader
{
public:
    using ProgramChangedHook = std::function<void(bool &proceed)>;
    using WriteApplicationHook =
        std::function<int(int station, const QString &path, int expectedEnvironment, const AddressList &addresses)>;

    static constexpr uint16_t RefreshDirectory = 0;
    static constexpr uint16_t PreviousDirectory = 0xFFFF;
    static constexpr int IllegalValue = 16082;       // "Illegal data value"
    static constexpr int CanceledByUser = 16254;     // "Process canceled by user"
    static constexpr int CommandTimeout = 16517;     // "Sent command processing timeout"
    static constexpr int NotGIIIFirmware = 16523;
    static constexpr int StatusGIIISize = 19;
    static constexpr int SpecBaseGIIISize = 142;
    static constexpr int ProgramBaseGIIISize = 231;
    static constexpr int IoMapGIIISize = 26;
    // Commands of the command area.
    enum { CmdReloadProgram = 128, CmdProgramUnchanged = 129, CmdStart = 130, CmdStop = 131, CmdStep = 136 };

    TGIIPlcAccess(TMplComPort *port, int environmentVersion);

    static bool HasProgram(const QByteArray &status);
    static bool HasProgramGIII(const QByteArray &status);
    static bool InStepMode(const QByteArray &status);
    static bool InStepModeGIII(const QByteArray &status);

    int ReadIdentification(int station);
    int ReadBaseDirectoryGII(int station);
    int ReadBaseDirectoryGIII(int station);
    int ReadStatusGII(int station, QByteArray &status, uint16_t address);
    int ReadStatusGIII(int station, QByteArray &status, uint16_t address);
    int ReadSpecBaseGII(int station, QByteArray &record, uint16_t address);
    int ReadSpecBaseGIII(int station, QByteArray &record, uint16_t address);
    int ReadProgramBaseGII(int station, QByteArray &record, uint16_t address);
    int ReadProgramBaseGIII(int station, QByteArray &record, uint16_t address);
    int ReadMemoryMapGII(int station, QByteArray &record, uint16_t address);
    // `record` byte 0 holds the entry count on entry (at most 64); the entries go from byte 3.
    int ReadMemoryMapGIII(int station, QByteArray &record, uint16_t address);
    int ReadIoMapGII(int station, QByteArray &record, uint16_t address);
    int ReadIoMapGIII(int station, QByteArray &record, uint16_t address);

    // Force tables of an I/O map (point counts at words 1 and 4, table address at word 6).
    int ReadForceTableGII(int station, const QByteArray &ioMap, QByteArray &table);
    int ReadForceTableGIII(int station, const QByteArray &ioMap, QByteArray &table);
    int WriteForceTableGII(int station, const QByteArray &ioMap, const QByteArray &table);
    int WriteForceTableGIII(int station, const QByteArray &ioMap, const QByteArray &table);
    static void ClearForceTableGII(const QByteArray &ioMap, QByteArray &table);
    static void ClearForceTableGIII(const QByteArray &ioMap, QByteArray &table);

    // The 10-byte command block is written, then read back every 200 ms within the
    // limit; the controller's status of the command, or 16517 when it was not processed.
    int RunCommand(int station, QByteArray &block, uint16_t address, int limitMs);
    int StartProgram(int station);
    int StopProgram(int station);
    int StepMode(int station, bool on);
    int KillProgram(int station);
    int LoadApplication(int station, const QString &path, int environmentVersion, int expectedEnvironment);

    // Text operands of `size` bytes (even, 2..254) below M word TextOperandTop.
    int ReadTextOperand(int station, int index, int size, QByteArray &text);
    int WriteTextOperand(int station, int index, int size, const QByteArray &text);

    // The operand count of a class in a specification record, less one; -1 for another class.
    static int MaxOperandIndexGII(const QByteArray &spec, int operandClass);
    static int MaxOperandIndexGIII(const QByteArray &spec, int operandClass);

    ProgramChangedHook OnProgramChanged;
    WriteApplicationHook OnWriteApplication;
    int TextOperandTop = 3000;
    PlcIdentStruct Ident;
    QByteArray ProgramBaseGII;
    QByteArray ProgramBaseGIII;
    QByteArray StatusGII;
    QByteArray StatusGIII;
    QByteArray DirectoryGII = QByteArray(11, '\0');
    QByteArray DirectoryGIII = QByteArray(11, '\0');

private:
    // The device address of a base: the given one, or the directory's word at `offset`.
    int BaseAddress(int station, uint16_t address, int offset, uint16_t &out);
    int ReadAt(int station, uint16_t address, int n, QByteArray &out);
    // Where a base's fixed part ends, where it counts its area entries and how many
    // bytes that many entries take.
    struct BaseLayout {
        int directoryOffset;
        int fixedSize;
        int countOffset;
        qsizetype (*tableSize)(int entries);
    };
    // Reads a base of `layout`: its fixed part, then as many area entries as it
    // counts (at most AreaTable::MaxEntries, else 16308), into `wire`.
    int ReadBase(int station, uint16_t address, const BaseLayout &layout, QByteArray &wire);
    int ReadForceTable(int station, const QByteArray &ioMap, QByteArray &table);
    int WriteForceTable(int station, const QByteArray &ioMap, const QByteArray &table);
    int TextOperandFirstWord(int index, int size, int &first) const;
};
