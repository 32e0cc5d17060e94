#pragma once

#include "korvel/project/CompileStatistics.h"
#include "korvel/compiler/TBaseCodeGen.h"
#include "korvel/compiler/TMemoryAllocGII.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class TAppProgram;

// Where the later-generation drivers read the connected controller's bases: the port
// supervisor's station through the controller access of these generations, or
// recorded bases. `generation` selects the layout: 2 (second) or 4 (third). Each read
// returns 0 or a status.
class ControllerBasesSource
{
public:
    virtual ~ControllerBasesSource() = default;
    virtual int ReadDeviceGeneration(int &generation) = 0;
    virtual int ReadIdentification(QByteArray &identification) = 0;
    virtual int ReadBaseDirectory(int generation, QByteArray &directory) = 0;
    virtual int ReadStatus(int generation, QByteArray &status) = 0;
    virtual int ReadSpecBase(int generation, QByteArray &spec) = 0;
    virtual int ReadMemoryMap(int generation, QByteArray &memoryMap) = 0;
    virtual int ReadIoMap(int generation, QByteArray &ioMap) = 0;
};

// The code-image driver of the later generations: reads the controller's bases,
// compiles the program once for each of the controller's two program banks and writes
// both images with their program bases into one code file (.BLC) behind the 248-byte
// code-file header. TCodeGenGII serves the second generation, TCodeGenGIII the third.
class TCodeGenLater
{
public:
    static constexpr int EnvironmentId = 3;
    static constexpr int EnvironmentVersion = 2903;
    static constexpr int TextSlotSize = 50;
    static constexpr int TextLength = 48;

    static constexpr int ErrProgramArea = 30721;
    static constexpr int ErrInvalidBlock = 30732;
    static constexpr int ErrSecurityFlags = 30754;
    static constexpr int ErrFirmware = 31407;
    static constexpr int ErrModel = 31601;

    virtual ~TCodeGenLater();
    TCodeGenLater(const TCodeGenLater &) = delete;
    TCodeGenLater &operator=(const TCodeGenLater &) = delete;

    int ReadStatus() const { return m_readStatus; }
    void SetListingName(const QString &name) { m_listingName = name; }
    // The postfix as the postfix step made it (the data part of its file): the
    // generator reads it from here instead of reading the file back.
    void SetPostfixData(const QByteArray &data) { m_postfixData = data; }

    // Generates one bank into the image buffer; raises ECodeGen, passes EBaseCodeGen and
    // EAsm180.
    const uint8_t *GenerateBank(int bank, int &length);
    // Generates both banks and writes the code file; a failed write leaves the previous
    // file and no snapshots.
    void WriteBinaryLadderFile(const QString &path);
    void FillStatistics(CompileStatistics &statistics) const;
    void CheckControllerGII(const QByteArray &identification);
    void RaiseCodeGenError(int textId) const;

    // A constant's text as a table slot: quotes removed, "\" with two hex digits as that
    // byte, cut to 48 bytes.
    static QByteArray TextConstantBytes(const QString &text);

    const QByteArray &ProgramBase() const { return m_programBase; }
    const QByteArray &Spec() const { return m_spec; }
    const QByteArray &Identification() const { return m_identification; }
    const QByteArray &IoMapRecord() const { return m_ioMap; }

protected:
    // `loaded`: what the earlier steps read (empty when the files are to be read);
    // programBaseSize: the size of the generation's program base record.
    TCodeGenLater(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded, TAppProgram &project,
                  ControllerBasesSource &source, int imageSize, int programBaseSize);

    // The reads of the constructor for a generation layout; creates the allocator.
    void ReadController(int generation, bool (*accepted)(int));
    virtual TBaseMemoryAllocGII &Map() = 0;
    virtual const TBaseMemoryAllocGII &Map() const = 0;
    virtual int Allocate(int bank) = 0;
    virtual uint32_t CodeStart() const = 0;
    virtual void GenerateCode(TPfxParser &parser, T180Compiler &emitter, const TOperandDescription *descriptions) = 0;
    // Offsets of the base's password hash; the security flags, start-up and scan fields follow
    // the generation's own layout.
    struct BaseOffsets {
        int password, flags, startupSize, startupChecksum, scanStart, scanSize, scanChecksum;
    };
    virtual BaseOffsets Offsets() const = 0;
    virtual int WriteTextConstants(uint8_t *bankStart, int room) = 0;
    virtual uint32_t PidTableAddress() const = 0;
    // "PID" blocks the allocation gave table room (highest block number + 1).
    virtual int PidCount() const = 0;
    virtual uint32_t FifoBaseAddress() const = 0;
    virtual bool ThirdGenerationFifo() const = 0;
    virtual QByteArray EncodedProgramBase() const = 0;
    virtual void CreateAllocator() = 0;

    void WriteBankTables(int bank, int imageLength);
    void WriteFifoBase(int bank);
    void WritePidTable(int bank);
    // Text slots in ascending W number of the constants that have a value; `status`
    // 30732 when a value cannot be read.
    std::vector<QByteArray> TextSlots(int &status) const;
    const TOperandDescription &Descriptions() const;
    // The status of reading the descriptions (0: read).
    int DescriptionsStatus() const;

    int m_errorFirst = -1;
    int m_errorSecond = -1;
    std::vector<uint8_t> m_image;
    QString m_postfixPath;
    QByteArray m_postfixData;
    QString m_ladderPath;
    QByteArray m_directory;
    QByteArray m_identification;
    QByteArray m_status;
    QByteArray m_memoryMap;
    QByteArray m_ioMap;
    QByteArray m_programBase;
    QByteArray m_spec;
    int m_readStatus = 0;
    ControllerBasesSource &m_source;
    TAppProgram &m_project;
    QString m_listingName;
    int m_bank = 0;
    // The program and descriptions the earlier steps read, when given (its ladder set):
    // the allocator takes them instead of reading the files.
    LoadedProgram m_loaded;
};

class TCodeGenGII : public TCodeGenLater
{
public:
    static constexpr int ImageSize = 65536;

    TCodeGenGII(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
                ControllerBasesSource &source);
    // The ladder and descriptions the earlier steps read (`ladderPath` names the work
    // files still): no ladder or description file is read.
    TCodeGenGII(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded, TAppProgram &project,
                ControllerBasesSource &source);
    ~TCodeGenGII() override;

    TMemoryAllocGII *Allocator() { return m_alloc.get(); }

protected:
    TBaseMemoryAllocGII &Map() override;
    const TBaseMemoryAllocGII &Map() const override;
    int Allocate(int bank) override;
    uint32_t CodeStart() const override;
    void GenerateCode(TPfxParser &parser, T180Compiler &emitter, const TOperandDescription *descriptions) override;
    BaseOffsets Offsets() const override { return {68, 70, 76, 78, 80, 84, 86}; }
    int WriteTextConstants(uint8_t *bankStart, int room) override;
    uint32_t PidTableAddress() const override;
    int PidCount() const override;
    uint32_t FifoBaseAddress() const override;
    bool ThirdGenerationFifo() const override { return false; }
    QByteArray EncodedProgramBase() const override;
    void CreateAllocator() override;

    std::unique_ptr<TMemoryAllocGII> m_alloc;
};

class TCodeGenGIII : public TCodeGenLater
{
public:
    static constexpr int ImageSize = 131072;

    TCodeGenGIII(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
                 ControllerBasesSource &source);
    TCodeGenGIII(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded, TAppProgram &project,
                 ControllerBasesSource &source);
    ~TCodeGenGIII() override;

    TMemoryAllocGIII *Allocator() { return m_alloc.get(); }
    const QByteArray &BlockTable() const { return m_blockTable; }

protected:
    TBaseMemoryAllocGII &Map() override;
    const TBaseMemoryAllocGII &Map() const override;
    int Allocate(int bank) override;
    uint32_t CodeStart() const override;
    void GenerateCode(TPfxParser &parser, T180Compiler &emitter, const TOperandDescription *descriptions) override;
    BaseOffsets Offsets() const override { return {88, 90, 96, 98, 100, 104, 106}; }
    int WriteTextConstants(uint8_t *bankStart, int room) override;
    uint32_t PidTableAddress() const override;
    int PidCount() const override;
    uint32_t FifoBaseAddress() const override;
    bool ThirdGenerationFifo() const override { return true; }
    QByteArray EncodedProgramBase() const override;
    void CreateAllocator() override;

    QByteArray m_blockTable;
    std::unique_ptr<TMemoryAllocGIII> m_alloc;
};
