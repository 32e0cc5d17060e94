#pragma once

#include "comm/DeviceRecords.h"
#include "comm/ProgramHeaderGI.h"
#include "comm/RecordsGI.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TMplComPort;
class TGIIPlcAccess;

// Access to first-generation controllers through the service command (140) and its
// sub-functions: the setup base, the 7-byte id, the identification record, restarts into
// a memory page, flash reads and writes, code writes, and the name tables of the
// first-generation models and firmware types.
class TControllerAccess
{
public:
    static constexpr int CorruptedSetup = 19070;    // "Corrupted Device Setup Base"
    static constexpr int InvalidFlashAddress = 19250;
    static constexpr int InvalidReadLength = 15213;
    static constexpr int NotIdentifiedText = 19900;
    static constexpr int FlashChunk = 128;
    static constexpr int MaxFlashRead = 248;

    struct NameRow {
        int32_t code;
        QString name;
    };
    using ModelNameTable = std::array<NameRow, 8>;

    explicit TControllerAccess(TMplComPort *port);
    virtual ~TControllerAccess();
    TControllerAccess(const TControllerAccess &) = delete;
    TControllerAccess &operator=(const TControllerAccess &) = delete;

    TMplComPort *Port() const { return m_port; }

    int ReadSetupBase(int station, SetupBaseGI &record);
    int WriteSetupBase(int station, const SetupBaseGI &record);
    static void DecodeSetupBase(const QByteArray &wire, SetupBaseGI &record);
    static QByteArray EncodeSetupBase(const SetupBaseGI &record);
    static uint16_t SetupChecksum(const uint8_t *bytes, int n);
    static bool CheckSetupChecksum(const QByteArray &block);
    // 0, the command's status, or 19101 for a reply that is not 7 bytes (the id unchanged).
    int ReadIdBlock(int station, IdBlockGI &id);
    int ReadIdentity(int station, IdBlockGI &id) { return ReadIdBlock(station, id); }
    // ReadIdBlock without waiting: `done` gets its status and the id on this thread. 0 when
    // posted; otherwise the status, and `done` is not called.
    int ReadIdBlockAsync(int station, std::function<void(int status, const IdBlockGI &id)> done);
    static void FillIdentification(const SetupBaseGI &setup, const IdBlockGI &id, PlcIdentStruct &ident);

    static int GetFirmwareType(const PlcIdentStruct &ident, int &type);
    static int GetFirmwareTypeName(const PlcIdentStruct &ident, QString &name);
    static int FormatFirmwareVersion(const PlcIdentStruct &ident, QString &text);
    static int GetModelCode(const PlcIdentStruct &ident, int &code);
    static int GetModelTableIndex(const PlcIdentStruct &ident, int &index);
    virtual int GetModelName(const PlcIdentStruct &ident, QString &name);

    int RestartInMode(int station, int page);
    // The bytes read are in ReplyBuffer (the first n of them).
    int ReadFlash(int station, int page, int n, uint16_t address);
    int WriteFlashChunk(int station, int page, const uint8_t *data, int n, uint16_t address);
    int WriteFlash(int station, uint16_t address, int page, const uint8_t *data, int n);
    int WriteCode(int station, uint16_t address, int page, bool toFlash, const uint8_t *data, int n);

    static const std::array<ModelNameTable, 3> &ModelNameTables();
    static const std::array<NameRow, 12> &FirmwareTypeTable();

    QByteArray ReplyBuffer = QByteArray(256, '\0');
    // The pause after a restart; tests set one that does not wait.
    std::function<void(int ms)> Sleep;

protected:
    int Service(int station, int subFunction, const QByteArray &request, QByteArray *reply, int replySize);
    // Runs `call` with the port's response time-out set to `ms`, restored afterwards.
    int WithResponseTimeout(int ms, const std::function<int()> &call);

private:
    TMplComPort *m_port;
};

// PLC-level operations that ask the station's generation first: generation 1 directly,
// the status of generations 2 and 3 through a second-generation access of its own, -1
// for the rest.
class TPlcAccess : public TControllerAccess
{
public:
    static constexpr int NoProgram = 19251; // "Controller with no application program"

    explicit TPlcAccess(TMplComPort *port);
    ~TPlcAccess() override;

    static bool HasProgram(const StatusGI &status) { return status.hasProgram(); }
    static bool IsRunning(const StatusGI &status) { return status.isRunning(); }
    static bool StatusFlashBit(const StatusGI &status) { return status.flashProgram(); }

    int ReadStatus(int station, StatusGI &status);
    // The first generation's status without waiting: the station check (command 152),
    // then the status block, on the port's worker; `done` gets the status and the record
    // as an event. A station that no longer answers as a first-generation controller
    // gets -1 (it is identified again by the supervisor). 0 when posted.
    int ReadStatusAsync(int station, std::function<void(int status, const StatusGI &record)> done);
    int ReadProgramInfo(int station, ProgramInfoGI &info);
    // ReadProgramInfo of a station known to be of the first generation, without waiting
    // (the generation check left out): `done` gets the status and the information.
    int ReadProgramInfoAsync(int station, std::function<void(int status, const ProgramInfoGI &info)> done);
    int ReadCodeGenInfo(int station, CodeGenInfoGI &info);
    int ReadProgramHeader(int station, ProgramHeaderGI &header);
    int EncodeProgramHeader(const ProgramHeaderGI &header, QByteArray &wire, int station);
    int DecodeProgramHeader(const QByteArray &wire, ProgramHeaderGI &header, int station);
    int StartProgram(int station);
    int StopProgram(int station);
    int SendServiceCommand(int station, int subFunction, int timeoutMs, int &replyLength, uint8_t *reply,
                           const uint8_t *packet);
    // Class 3 until known; 0 flash program, 1 current CPU, 2 obsolete CPU.
    void GetCpuClass(int station, const StatusGI &status, int &cpuClass);
    int WriteForceTable(int station, const QByteArray &table, const ProgramHeaderGI &header);
    int ReadForceTable(int station, QByteArray &table, const ProgramHeaderGI &header);
    // Flags bit 0 the input entries, bit 1 the output entries.
    int ClearForceTable(int station, const ProgramHeaderGI &header, int flags, QByteArray &table);
    static int MaxOperandIndex(int operandClass);

    TGIIPlcAccess *GIIAccess() const { return m_gii.get(); }
    int Generation = -1;

private:
    int Probe(int station);
    // Probe, and -1 unless the controller is of the first generation.
    int ProbeFirstGeneration(int station);
    // Probes the station and places its force table (first generation only, -1 for the
    // others): the forced inputs, then the forced outputs, four bytes each, from address.
    int ForceTableLayout(int station, const ProgramHeaderGI &header, int &inputs, int &outputs, uint16_t &address);
    // The same as one span of `size` bytes.
    int ForceTableSpan(int station, const ProgramHeaderGI &header, int &size, uint16_t &address);

    std::unique_ptr<TGIIPlcAccess> m_gii;
};
