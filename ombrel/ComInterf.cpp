/*
 * Identifies the panel on a station, finds its data base and uses the addresses in it to check the
 * loaded program, run service commands and change passwords. Identify reads the generation, the
 * setup records, a directory where the firmware type calls for one, and then the data base, and
 * stores its result in m_status. The program check, the commands and the password calls return
 * that status unless it is 0, so a successful Identify has to come first. The record buffers and
 * addresses describe the last panel read and are shared by the later calls.
 */
#include "ombrel/ComInterf.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/DeviceRecords.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/OPProject.h"
#include "ombrel/PanelModelTable.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

namespace {

// Setup records below this version carry the directory, the passwords and the panel's addresses
// themselves; later ones hold an address to read from.
constexpr int kOldLayout = 1200;
constexpr int kOldestSetup = 1100;
constexpr int kFirmwareGII = 10;
constexpr int kFirmwareGIII = 12;
constexpr int kFirmwarePanel = 31;
constexpr int kLoaderFirmware = 250;
constexpr int kOldPasswords = 116;
// Offset 104 serves twice: firmware type 31 has its command area word there, type 10 its
// directory. The firmware type must be known before either is read.
constexpr int kOldProgramLow = 96, kOldProgramHigh = 98, kOldSecondLow = 100, kOldSecondHigh = 102,
              kOldCommandArea = 104, kOldDataWord = 106, kOldDirectory = 104;
constexpr int kPolls = 3;
// The checksum word and the 27 bytes it covers.
constexpr int kHeaderBytes = 29;

} // namespace

// The buffers have their full size before the first read, so the fixed offsets used by the getters
// lie inside them.
TComInterf::TComInterf(TMplComPort *port, TController *controller)
    : m_port(port)
    , m_controller(controller)
    , m_passwords(PasswordBlockSize, '\0')
    , m_giiSetup(GIISetup::RecordSize, '\0')
    , m_giiiSetup(SetupBase::Size, '\0')
    , m_giiiDescription(DeviceDesc::Size, '\0')
    , m_giiiDirectory(DirectorySize, '\0')
    , m_giiDirectory(DirectorySize, '\0')
{
}

// Generation, description, directories, addresses and passwords keep their values; it is the
// status that makes later commands refuse until the next Identify.
int TComInterf::Reset()
{
    m_status = PanelStatus::NotInitialised;
    m_giiSetup.fill('\0');
    m_giiiSetup.fill('\0');
    return 0;
}

// The order of the tests decides which code the caller sees. Loader mode is tested before the
// firmware type is compared with the model's row, or it would come out as OtherFirmware. Both
// version limits are inclusive.
int TComInterf::checkIdentity(int setupVersion, int model, int firmwareType, int firmwareVersion) const
{
    if (setupVersion < kOldestSetup)
        return PanelStatus::SetupTooOld;
    const int row = PanelModels::RowOf(model);
    const int end = PanelModels::RowOf(PanelModels::EndMark);
    if (row < 1 || row >= end)
        return PanelStatus::NotCompatible;
    if (firmwareType == kLoaderFirmware)
        return PanelStatus::LoaderMode;
    const PanelModels::Row &r = PanelModels::Of(model);
    if (firmwareType != r.firmwareType)
        return PanelStatus::OtherFirmware;
    if (firmwareVersion > r.firmwareHigh)
        return PanelStatus::FirmwareTooNew;
    if (firmwareVersion < r.firmwareLow)
        return PanelStatus::FirmwareTooOld;
    return 0;
}

int TComInterf::readDirectory(int station, uint16_t address, QByteArray &directory)
{
    uint8_t raw[DirectorySize + 1] = {}; // memory reads go in whole words
    const int r = m_port->ReadMemory(station, address, false, DirectorySize, raw);
    if (r != 0)
        return r;
    // The first byte must be 0 or 1. The caller's buffer is assigned only after this test, so a
    // failed read leaves its earlier content.
    if (raw[0] >= 2)
        return PanelStatus::InvalidDirectory;
    directory = QByteArray(reinterpret_cast<const char *>(raw), DirectorySize);
    return 0;
}

// The directory's address a record keeps: its 16-bit word, else the low word of the
// 32-bit one; 0 when neither is set.
static uint16_t directoryAddress(const QByteArray &record, int at16, int at32)
{
    const LeReader r(record);
    const uint16_t address = r.u16At(at16);
    // The port's near memory address has 16 bits, so the upper half is dropped: 0x00021234 gives
    // 0x1234.
    return address != 0 ? address : uint16_t(r.u32At(at32) & 0xFFFF);
}

// From version 1200 on the setup record gives only the directory's address, which costs another
// read. Below that the 11 bytes are cut from the record already in memory and get the same
// first-byte test as in readDirectory.
int TComInterf::readGIIDirectory(int station, int setupVersion)
{
    if (setupVersion >= kOldLayout) {
        const uint16_t address = directoryAddress(m_giiSetup, GIISetup::Directory16, GIISetup::Directory32);
        return address == 0 ? PanelStatus::InvalidDirectory : readDirectory(station, address, m_giiDirectory);
    }
    const QByteArray old = m_giiSetup.mid(kOldDirectory, DirectorySize);
    if (uint8_t(old.at(0)) >= 2)
        return PanelStatus::InvalidDirectory;
    m_giiDirectory = old;
    return 0;
}

int TComInterf::readGIIIDirectory(int station)
{
    const uint16_t address =
        directoryAddress(m_giiiDescription, DeviceDesc::GIIIDirectory16, DeviceDesc::GIIIDirectory32);
    return address == 0 ? PanelStatus::InvalidDirectory : readDirectory(station, address, m_giiiDirectory);
}

// The passwords start at byte 13 and run to the end of the block, 13 + 20 = 33. Byte 0 is not used
// here. WritePasswords relies on the same offset.
void TComInterf::takeDataBase(const QByteArray &base)
{
    const LeReader b(base);
    m_dataWord = b.u16At(1);
    m_commandArea = b.u16At(3);
    m_programAddress = b.u32At(5);
    m_secondAddress = b.u32At(9);
    m_passwords = base.mid(13, PasswordBlockSize);
}

// Each 32-bit address is stored as two words, low word first: 0x4000 and 0x0002 give 0x00024000.
// No data base is read on this path, so m_dataBaseAddress is not set.
void TComInterf::takeOldSetupFields()
{
    const LeReader s(m_giiSetup);
    m_programAddress = uint32_t(s.u16At(kOldProgramLow)) | (uint32_t(s.u16At(kOldProgramHigh)) << 16);
    m_secondAddress = uint32_t(s.u16At(kOldSecondLow)) | (uint32_t(s.u16At(kOldSecondHigh)) << 16);
    m_commandArea = s.u16At(kOldCommandArea);
    m_dataWord = s.u16At(kOldDataWord);
    m_passwords = m_giiSetup.mid(kOldPasswords, PasswordBlockSize);
}

int TComInterf::readDataBase(int station, uint16_t address, int setupVersion)
{
    uint8_t raw[DataBaseSize + 1] = {};
    const int r = m_port->ReadMemory(station, address, false, DataBaseSize, raw);
    if (r != 0)
        return r;
    QByteArray base(reinterpret_cast<const char *>(raw), DataBaseSize);
    // These old setups keep the passwords in the setup record, where WritePasswords also changes
    // them. They replace the block's bytes before takeDataBase runs, so that m_passwords receives
    // the right ones.
    if (setupVersion < kOldLayout && m_generation == TMplComPort::GenerationGII)
        base.replace(13, PasswordBlockSize, m_giiSetup.mid(kOldPasswords, PasswordBlockSize));
    m_dataBaseAddress = address;
    takeDataBase(base);
    return 0;
}

// Each step runs only while r is 0, so the first failure is the result. `setupVersion` is written
// once the setup has been read; on an earlier failure the caller's value stays.
int TComInterf::Identify(int station, int &setupVersion)
{
    int generation = 0;
    int r = ReadPanelGeneration(m_port, station, generation);
    // Stored before the result is tested, so the generation of an earlier panel does not outlive a
    // failed read.
    m_generation = generation;
    int firmwareType = 0;
    if (r == 0) {
        if (generation == TMplComPort::GenerationGII) {
            r = m_controller->ReadGIISetup(station, m_giiSetup);
            if (r == 0) {
                const LeReader s(m_giiSetup);
                setupVersion = s.u16At(GIISetup::Version);
                firmwareType = s.u16At(GIISetup::FirmwareType);
                r = checkIdentity(setupVersion, uint8_t(m_giiSetup.at(GIISetup::ModelCode)), firmwareType,
                                  s.u16At(GIISetup::FirmwareVersion));
                if (r == 0 && firmwareType == kFirmwareGII)
                    r = readGIIDirectory(station, setupVersion);
            }
        } else if (generation == TMplComPort::GenerationGIII) {
            // Two records are needed here: the setup gives only the version, while model, firmware
            // type and firmware version come from the description.
            r = m_controller->ReadGIIISetup(station, m_giiiSetup);
            if (r == 0)
                r = m_controller->ReadGIIIDescription(station, m_giiiDescription);
            if (r == 0) {
                const LeReader d(m_giiiDescription);
                setupVersion = LeReader(m_giiiSetup).u16At(SetupBase::Version);
                firmwareType = d.u16At(DeviceDesc::FirmwareType);
                r = checkIdentity(setupVersion, uint8_t(m_giiiDescription.at(DeviceDesc::ModelCode)), firmwareType,
                                  d.u16At(DeviceDesc::FirmwareVersion));
                if (r == 0 && firmwareType == kFirmwareGIII)
                    r = readGIIIDirectory(station);
            }
        } else {
            // Neither a first-generation nor a dual-port station is a panel: nothing of
            // it is read, so no field of an earlier panel passes for this one.
            r = PanelStatus::NotCompatible;
        }
    }
    if (r == 0 && (firmwareType == kFirmwareGII || firmwareType == kFirmwareGIII)) {
        const QByteArray &dir = firmwareType == kFirmwareGII ? m_giiDirectory : m_giiiDirectory;
        // The last two of the directory's 11 bytes hold the data base address; 0 means the
        // controller's firmware offers no panel data.
        const uint16_t address = LeReader(dir).u16At(9);
        r = address == 0 ? PanelStatus::NoPanelSupport : readDataBase(station, address, setupVersion);
    } else if (r == 0 && firmwareType == kFirmwarePanel) {
        // For this firmware type the word is the address of the data base itself, with no
        // directory in between.
        if (setupVersion >= kOldLayout)
            r = readDataBase(station, LeReader(m_giiSetup).u16At(GIISetup::Directory16), setupVersion);
        else
            takeOldSetupFields();
        // Without these two addresses there is nowhere to write a command, so a zero in either
        // fails the identification.
        if (r == 0 && (m_commandArea == 0 || m_dataWord == 0))
            r = PanelStatus::NoDataBase;
    }
    m_status = r;
    return r;
}

int TComInterf::CheckLoadedProgram(int station, uint16_t programNumber, const QString &projectName)
{
    if (m_status != 0)
        return m_status;
    // 29 header bytes rounded up to whole words.
    uint8_t raw[30] = {};
    const int r = m_port->ReadFarMemory(station, m_programAddress, false, 30, raw);
    if (r != 0)
        return r;
    const QByteArray header(reinterpret_cast<const char *>(raw), kHeaderBytes);
    const LeReader h(header);
    // The word at 0 covers bytes 2 to 28. A mismatch means that there is no valid program, which
    // is reported apart from a valid program of another project.
    if (h.u16At(0) != SetupBaseChecksum(header, 2, kHeaderBytes - 2))
        return PanelStatus::NoProgram;
    // The name field has 8 bytes and no terminator of its own.
    const QString name = platform::Cp1252::decodeZ(header.constData() + 19, 8);
    // The panel stores only 8 characters, so the project's name is cut before comparing:
    // "PACKAGING1" matches a stored "PACKAGIN".
    if (h.u16At(17) != programNumber || name != projectName.left(8))
        return PanelStatus::OtherProject;
    return 0;
}

int TComInterf::CheckLoadedProgram(int station, const TOPProject &project)
{
    // Decoded from the record with the same code page and length as the panel's header, so that
    // both sides compare alike.
    const QString name = platform::Cp1252::decodeZ(
        project.Record().bytes().constData() + TOPProject::ProjectNameOffset, 8);
    return CheckLoadedProgram(station, project.ProgramNumber(), name);
}

// Writes the command into the panel's command area and polls the same area for the answer. A port
// error ends the call at once; otherwise the panel's own result byte is returned, or CommandFailed
// when the polls run out.
int TComInterf::SendPanelCommand(int station, int code, bool slow, int count, const uint8_t *parameters)
{
    if (m_status != 0)
        return m_status;
    if (count > 6 || count < 0)
        return PanelStatus::TooManyParameters;
    // Byte 0 holds the code, byte 1 is preset to 0xFF and the parameters take bytes 2 to 7, hence
    // the limit of 6. Parameter bytes not supplied stay 0.
    uint8_t area[CommandAreaSize] = {uint8_t(code), 0xFF};
    for (int i = 0; i < count; ++i)
        area[2 + i] = parameters[i];
    int r = m_port->WriteMemory(station, m_commandArea, false, CommandAreaSize, area);
    if (r != 0)
        return r;
    // The pause comes before each read, so a command has up to 3 x 200 ms, or 3 x 1000 ms when
    // slow, besides the transfers.
    for (int poll = 0; poll < kPolls; ++poll) {
        TController::Pause(Sleep, slow ? 1000 : 200);
        uint8_t back[CommandAreaSize] = {};
        r = m_port->ReadMemory(station, m_commandArea, false, CommandAreaSize, back);
        if (r != 0)
            return r;
        // A cleared code byte marks the command as done, and only then is byte 1 its result. Code
        // 0 could therefore not be told from a finished command.
        if (back[0] == 0)
            return back[1];
    }
    return PanelStatus::CommandFailed;
}

int TComInterf::SendPanelCode(int station, int code, bool slow)
{
    return SendPanelCommand(station, code, slow, 0, nullptr);
}

// Gives the copy taken by Identify or by the last write, without asking the panel.
int TComInterf::GetPasswords(QByteArray &block) const
{
    if (m_status != 0)
        return m_status;
    block = m_passwords;
    return 0;
}

int TComInterf::WritePasswords(int station, const QByteArray &block)
{
    if (m_status != 0)
        return m_status;
    // A block of another length would make replace() shift the bytes behind it and change the size
    // of the record.
    if (block.size() != PasswordBlockSize)
        return -1;
    int generation = 0;
    // Only the result counts here: a station that does not answer ends the call before anything is
    // written. The branches below go by the generation Identify stored.
    int r = ReadPanelGeneration(m_port, station, generation);
    if (r != 0)
        return r;
    uint16_t address = 0;
    if (m_generation == TMplComPort::GenerationGII) {
        // The whole record is written back, so it is read afresh to keep the panel's current
        // values in all other fields.
        QByteArray setup(GIISetup::RecordSize, '\0');
        r = m_controller->ReadGIISetup(station, setup);
        if (r != 0)
            return r;
        const LeReader s(setup);
        if (s.u16At(GIISetup::Version) < kOldLayout) {
            setup.replace(kOldPasswords, PasswordBlockSize, block);
            r = m_controller->WriteGIISetup(station, setup);
            if (r == 0) {
                // The copies change only after a successful write, so GetPasswords does not report
                // a block that never reached the panel. This path sends no service command.
                m_giiSetup = setup;
                m_passwords = block;
            }
            return r;
        }
        // The same routes to the data base as in Identify: through the directory for type 10,
        // straight from the setup word otherwise.
        address = s.u16At(GIISetup::FirmwareType) == kFirmwareGII ? LeReader(m_giiDirectory).u16At(9)
                                                                   : s.u16At(GIISetup::Directory16);
    } else if (m_generation == TMplComPort::GenerationGIII) {
        address = LeReader(m_giiiDirectory).u16At(9);
    } else {
        return PanelStatus::NotCompatible;
    }
    uint8_t raw[DataBaseSize + 1] = {};
    r = m_port->ReadMemory(station, address, false, DataBaseSize, raw);
    if (r != 0)
        return r;
    QByteArray base(reinterpret_cast<const char *>(raw), DataBaseSize);
    // Only bytes 13 to 32 change; the addresses in front of them go back as they were read.
    base.replace(13, PasswordBlockSize, block);
    r = m_port->WriteMemory(station, address, false, DataBaseSize,
                            reinterpret_cast<const uint8_t *>(base.constData()));
    if (r != 0)
        return r;
    m_passwords = block;
    // The block is already in the panel's memory at this point, so an error from the command
    // undoes neither the write nor the copy.
    return SendPanelCode(station, NewPasswords, true);
}

// A word of the identification records: of the second generation's setup base at
// giiAt, of the given third-generation record at giiiAt; 0 for the other generations.
static int recordWord(int generation, const QByteArray &giiSetup, int giiAt, const QByteArray &giiiRecord, int giiiAt)
{
    if (generation == TMplComPort::GenerationGII)
        return LeReader(giiSetup).u16At(giiAt);
    if (generation == TMplComPort::GenerationGIII)
        return LeReader(giiiRecord).u16At(giiiAt);
    return 0;
}

// The cast keeps codes above 127 positive where char is signed.
int TComInterf::ModelCode() const
{
    if (m_generation == TMplComPort::GenerationGII)
        return uint8_t(m_giiSetup.at(GIISetup::ModelCode));
    if (m_generation == TMplComPort::GenerationGIII)
        return uint8_t(m_giiiDescription.at(DeviceDesc::ModelCode));
    return 0;
}

int TComInterf::FirmwareType() const
{
    return recordWord(m_generation, m_giiSetup, GIISetup::FirmwareType, m_giiiDescription, DeviceDesc::FirmwareType);
}

int TComInterf::FirmwareVersion() const
{
    return recordWord(m_generation, m_giiSetup, GIISetup::FirmwareVersion, m_giiiDescription, DeviceDesc::FirmwareVersion);
}

// Unlike the firmware words, the third-generation version comes from the setup record. Reset
// clears that record, so the version then reads 0.
int TComInterf::SetupVersion() const
{
    return recordWord(m_generation, m_giiSetup, GIISetup::Version, m_giiiSetup, SetupBase::Version);
}

// ModelCode gives 0 for other generations, and that must not be looked up as a model.
QString TComInterf::ModelName() const
{
    if (m_generation != TMplComPort::GenerationGII && m_generation != TMplComPort::GenerationGIII)
        return {};
    return DeviceModelName(ModelCode());
}

QString TComInterf::FirmwareVersionText() const
{
    const int v = FirmwareVersion();
    // 1234 is split into 1, 2 and 34. The loaded text serves as the printf format, so in every
    // language its specifiers must fit these three integers.
    return QString::asprintf(LoadText(55025).toUtf8().constData(), v / 1000, (v % 1000) / 100, v % 100);
}
