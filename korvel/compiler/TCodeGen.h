#pragma once

#include "korvel/project/CompileStatistics.h"
#include "korvel/compiler/TMemoryAlloc.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct TPidRecord;

// The four records the code-image driver reads from the connected controller. The
// compile driver fills them through the controller-access objects; `status` is the
// status of the first read that failed (0 when all succeeded).
struct ControllerRecordsGI
{
    int status = 0;
    QByteArray statusRecord;    // 14 bytes; bit 7 of byte 0: real-time clock present
    ProgramInfoGI programInfo;
    QByteArray codeGenInfo;     // 128 bytes: the 64 library routine addresses
    QByteArray identification; // 128 bytes
};

// The first-generation code-image driver: lays out memory, checks the connected
// controller, generates the start-up and scan code into its image, writes the
// parameter tables and the compiled program file (KORVEL_WP.BLC).
class TCodeGen : public TMemoryAlloc
{
public:
    static constexpr int ImageSize = 32768;
    static constexpr int DescriptorPartSize = 185676;

    static constexpr int ErrModel = 31601;
    static constexpr int ErrNoClock = 31602;
    static constexpr int ErrFirmware = 31407;
    static constexpr int ErrMessageLength = 30902;

    TCodeGen(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
             const ControllerRecordsGI &controller);
    // The ladder, its operand descriptions and the postfix data already in memory: no
    // file is read (the fuzz targets' entry).
    TCodeGen(const QByteArray &postfixData, TBaseLadderProg &ladder, std::unique_ptr<TOperandDescription> descriptions,
             TAppProgram &project, const ControllerRecordsGI &controller);
    ~TCodeGen() override;
    // The postfix as the postfix step made it (the data part of its file): the
    // generator reads it from here instead of reading the file back.
    void SetPostfixData(const QByteArray &data) { m_postfixData = data; }

    // Raises ECodeGen; EBaseCodeGen and EAsm180 of the generators pass through.
    void GenerateProgram(const QString &listingName, CompileStatistics *statistics, bool writeFile);
    void CheckController(const QByteArray &statusRecord, const ProgramInfoGI &info, const QByteArray &identification,
                         const ProgramHeaderGI &header);
    void WriteBinaryLadderFile(const ProgramInfoGI &info, const ProgramHeaderGI &header, int imageLength,
                               const uint8_t *image);
    void RaiseCodeGenError(int textId) const;

    const ProgramHeaderGI &Header() const { return m_header; }
    const std::vector<uint8_t> &Image() const { return m_image; }
    int ImageLength() const { return m_imageLength; }

    // Parameter tables (after the code is generated).
    void WriteParameterTablesGI(ProgramHeaderGI &header, const ProgramInfoGI &info);
    static uint16_t ScalePercent(float value, float maximum, float minimum);
    // Option bits of a "PID" parameter table entry.
    static uint8_t PidOptions(const TPidRecord &pid);
    // Gives a work program that carries no checksum (a converted one, never saved by the
    // editor) its checksum. Called before the code file is written, so that the program
    // file is never newer than the code made from it.
    static void StampWorkChecksum(TAppProgram &project);
    // Copies the work files LBF, LDF and ODF to their snapshots LBG, LDG and ODG: 0, or
    // the status of the first copy that failed.
    static int CopyWorkSnapshots(TAppProgram &project);

private:
    void WriteTerminalTables(uint16_t codeStart, ProgramHeaderGI &header);
    int WriteMessageList(int position, int list, TMmiApi &terminal);
    void WritePidTable(uint16_t codeStart, const ProgramHeaderGI &header);
    void WriteRcbTable(uint16_t codeStart, const ProgramHeaderGI &header);
    void WriteScbTable(uint16_t codeStart, const ProgramHeaderGI &header);
    // Image offset of `address` with room for `size` bytes; 30721 past the image.
    int imageOffset(uint16_t codeStart, int address, int size) const;
    void put16(int offset, int value);
    uint16_t Address(int number, int typeIndex) const { return OperandAddress(number, typeIndex, m_header); }

    int m_errorFirst = -1;
    int m_errorSecond = -1;
    ControllerRecordsGI m_controller;
    std::vector<uint8_t> m_image;
    int m_imageLength = 0;
    QString m_postfixPath;
    QByteArray m_postfixData;
    QString m_ladderPath;
    ProgramHeaderGI m_header;
};
