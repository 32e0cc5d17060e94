#pragma once

#include <functional>

#include "korvel/project/CtrlConfigStruct.h"

#include "SuiteVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>

class LeReader;
class LeWriter;
class TFileMannager;

// The project descriptor (186,576 bytes): identity of the project, node address, the
// NVRAM/Flash allocation words, the controller configuration block, project id,
// passwords, permission mask and the program-setup words. Byte-exact image of the
// body of a .PJW file; padding and reserved areas are kept as read so that a record
// read and written again is unchanged.
struct AppConfigStruct {
    static constexpr int Size = 186576;
    static constexpr int FileType = 128;          // current layout version
    static constexpr int FileSize = 272 + Size;   // 186,848
    static constexpr const char *FileDescription = "Arquivo Descritor de Projeto";
    static constexpr int ProgramVersion = SuiteVersion::Stamp; // version stamp of this program

    static constexpr int NameSize = 32;
    static constexpr int DescriptionSize = 256;
    static constexpr int ResponsibleSize = 64;
    static constexpr int CompanySize = 64;
    static constexpr int PasswordSize = 12;
    static constexpr int SetupDataSize = 348;

    // Body offsets the conversions and tests refer to.
    static constexpr int OffCreatedWith = 8;
    static constexpr int OffLastChange = 32;
    static constexpr int OffSavedWith = 40;
    static constexpr int OffName = 44;
    static constexpr int OffNodeAddress = 460;
    static constexpr int OffAllocation = 464;
    static constexpr int AllocationWords = 13;
    static constexpr int OffCtrlConfig = 492;
    static constexpr int OffProcessorCode = 528;  // first int32 of rack 0, module 0
    static constexpr int OffReserved = 186168;
    static constexpr int OffProjectId = 186172;
    static constexpr int OffProjectPassword = 186176;
    static constexpr int OffAppPassword = 186188;
    static constexpr int OffPermissionMask = 186200;
    static constexpr int OffPidScan = 186216;
    static constexpr int OffSetupWord = 186220;
    static constexpr int OffSetupFlag = 186572;
    static constexpr int OffCodeCurrent = 186573;

    int32_t version = 0;            // project version
    int32_t revision = 0;           // project revision
    int32_t createdWith = 0;        // program version that created it; negative: converted DOS project
    std::array<char, 4> pad12{};
    double created = 0;             // day counts since 30 Dec 1899
    double lastLoad = 0;
    double lastChange = 0;
    int32_t savedWith = 0;          // program version that last wrote it
    std::array<char, NameSize> name{};
    std::array<char, DescriptionSize> description{};
    std::array<char, ResponsibleSize> responsible{};
    std::array<char, CompanySize> company{};
    int32_t nodeAddress = 0;
    // NVRAM counts R, M, D, X; Flash counts R, M, D and word 4; NVRAM offsets R, M, D,
    // X; one further allocation word of the program setup.
    uint16_t nvCountR = 0, nvCountM = 0, nvCountD = 0, nvCountX = 0;
    uint16_t flCountR = 0, flCountM = 0, flCountD = 0, flWord4 = 0;
    uint16_t nvOffR = 0, nvOffM = 0, nvOffD = 0, nvOffX = 0;
    uint16_t allocWord488 = 0;
    std::array<char, 2> pad490{};
    CtrlConfigStruct ctrl;
    int32_t reserved = 0;
    int32_t projectId = 0;
    std::array<char, PasswordSize> projectPassword{};   // stored encoded; all zero = none
    std::array<char, PasswordSize> appPassword{};       // stored encoded
    int32_t permissionMask = 0;
    uint16_t nvOffL = 0;
    std::array<char, 2> pad186206{};
    uint16_t nvCountL = 0;
    std::array<char, 2> pad186210{};
    uint16_t flCountL = 0;
    std::array<char, 2> pad186214{};
    int32_t pidScanMs = 0;
    int32_t setupWord = 0;
    std::array<char, SetupDataSize> setupData{};
    uint8_t setupFlag = 0;
    uint8_t codeCurrent = 0;
    std::array<char, 2> pad186574{};

    // A default-constructed record is all zeros. The reset state: zeros except analog
    // scan -1, permission mask 0xFFFF and PID scan time 200.
    void clear();
    void reset();

    QString nameText() const;
    void setNameText(const QString &text);
    // The program's name as the compiled program carries it and the debugger compares it
    // (not the project file's name): upper case, Windows-1252, at most `size` bytes.
    QByteArray programName(int size) const;
    QString descriptionText() const;
    void setDescriptionText(const QString &text);
    QString responsibleText() const;
    void setResponsibleText(const QString &text);
    QString companyText() const;
    void setCompanyText(const QString &text);

    bool hasProjectPassword() const { return projectPassword[0] != 0; }
    // The processor part code: the first int32 of the first module record of rack 0.
    int32_t processorCode() const { return ctrl.racks[0].modules[0].code; }
    // The node address with 0 read as 255.
    int32_t effectiveNodeAddress() const { return nodeAddress == 0 ? 255 : nodeAddress; }

    void read(LeReader &in);
    void write(LeWriter &out) const;
    // Parses exactly Size bytes; false (and the record untouched) for another size.
    bool fromBytes(const QByteArray &bytes);
    QByteArray toBytes() const;

    // Date fields: days since 30 December 1899, the fraction the time of day.
    static double toDayCount(const QDateTime &when);
    static QDateTime fromDayCount(double days);
    static double now();
    // Whether the program was ever loaded into a controller: a new project stamps its last
    // load with its creation, and only a load moves it on.
    bool everLoaded() const { return lastLoad > created; }
    // What a window or the report shows for the last load: its date and time as `format`
    // writes them, or "nunca" for a program never loaded.
    QString lastLoadText(const std::function<QString(double)> &format) const;
};

// The classes of controller model codes and the terminal types each model accepts.
namespace ControllerModels {
bool IsFirstGenerationModel(int32_t modelCode);
bool IsGIIModel(int32_t modelCode);
bool IsGIIFctModel(int32_t modelCode, int32_t processorCode);
bool IsG3Model(int32_t modelCode, int32_t processorCode);
bool IsMmiTypeSupported(int32_t modelCode, int32_t terminalType);

// The processor part code that marks model 700 as a second-generation function
// controller and model 720 as anything but third generation.
constexpr int32_t FctProcessorCode = 107300000;
constexpr int32_t NotIdentified = 1000;

// A row of the controller identification table.
struct IdentRow {
    int32_t modelCode;
    int32_t deviceModel;       // model code the controller reports in its identification
    int32_t minFirmware;       // firmware version x 100 + revision
    int32_t analogScan;        // 0: the analog-scan choice does not apply
};
// The 17 rows, the last one (model code 1000) ends the table.
const std::array<IdentRow, 17> &IdentTable();
// The model code of the first row with that device model code, 1000 when none.
int32_t ModelForDeviceModel(int32_t deviceModel);
// The row of a model code, null when the table has none.
const IdentRow *FindIdentRow(int32_t modelCode);
} // namespace ControllerModels

// Project ids: the counter of the settings (ProjectEnv.ProgramSeed) hands them out. The
// controllers keep a program's id in 16 bits, so ids stay within 1..65535.
namespace ProjectIds {
// The id a counter value stands for: the value itself within 1..65535, else wrapped
// into that range.
int32_t FromSeed(int64_t seed);
// Advances the counter and gives the new value, which is the id of a new project.
int32_t Next(int32_t &seed);
} // namespace ProjectIds

// The .PJW file: the common header (type = layout version) and the body.
namespace DescriptorFile {
// Creates the file (the old one stays until the new one is complete) and writes the
// record as it stands; 0 or the container's code.
int Write(TFileMannager &file, const QString &path, const AppConfigStruct &record);
// Opens the file with any type and gives its type as the layout version; on 0 the
// file is positioned behind the header.
int Open(TFileMannager &file, const QString &path, int &version);
// Opens the bytes of a whole file as Open opens the file.
int OpenBytes(TFileMannager &file, const QByteArray &fileBytes, int &version);
// Reads a current-layout body into `record`; `record` is changed only on success.
int ReadBody(TFileMannager &file, AppConfigStruct &record);
} // namespace DescriptorFile
