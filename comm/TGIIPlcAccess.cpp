#include "comm/TGIIPlcAccess.h"

#include "comm/ControllerBases.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kPollPeriod = 200;
constexpr int kCommandLimit = 1000;
constexpr int kMaxMapEntriesGIII = 64;
constexpr int kMapEntryGIII = 5;

QByteArray commandBlock(int code, int parameter = 0)
{
    QByteArray block(CommandBlockSize, '\0');
    block[0] = char(code);
    block[2] = char(parameter);
    return block;
}

} // namespace

TGIIPlcAccess::TGIIPlcAccess(TMplComPort *port, int environmentVersion)
    : TCodeLoader(port, environmentVersion)
{
}

bool TGIIPlcAccess::HasProgram(const QByteArray &status)
{
    return LeReader(status).u8At(0) & 0x01;
}

bool TGIIPlcAccess::HasProgramGIII(const QByteArray &status)
{
    return LeReader(status).u8At(0) & 0x01;
}

bool TGIIPlcAccess::InStepMode(const QByteArray &status)
{
    return LeReader(status).u8At(0) & 0x0C;
}

bool TGIIPlcAccess::InStepModeGIII(const QByteArray &status)
{
    return LeReader(status).u8At(0) & 0x0C;
}

int TGIIPlcAccess::ReadAt(int station, uint16_t address, int n, QByteArray &out)
{
    if (!Port())
        return -1;
    QByteArray buffer(n, '\0');
    const int r = n > 0 ? Port()->ReadMemory(station, address, false, n, reinterpret_cast<uint8_t *>(buffer.data()))
                        : 0;
    if (r == 0)
        out = buffer;
    return r;
}

// ---- identification and directory ------------------------------------------------------

int TGIIPlcAccess::ReadIdentification(int station)
{
    const int r = Identify(station, Ident);
    if (r != 0)
        return r;
    if (Ident.generation == 2 || Ident.generation == 3)
        ReadBaseDirectoryGII(station);
    else if (Ident.generation == 4)
        ReadBaseDirectoryGIII(station);
    return 0;
}

int TGIIPlcAccess::ReadBaseDirectoryGII(int station)
{
    QByteArray wire(BaseDirectory::Size, '\0');
    int r = 0;
    if (Ident.generation == 2 && Ident.setupVersion < GIISetup::NewLayoutVersion) {
        wire = GIISetupRecord.mid(GIISetup::OldDirectory, BaseDirectory::Size);
    } else if (Ident.generation == 2 || Ident.generation == 3) {
        if (Ident.directory16 != 0) {
            r = ReadAt(station, Ident.directory16, BaseDirectory::Size, wire);
        } else if (Ident.directory32 != 0) {
            r = Port() ? Port()->ReadFarMemory(station, Ident.directory32, false, BaseDirectory::Size,
                                               reinterpret_cast<uint8_t *>(wire.data()))
                       : -1;
        } else if (Ident.generation == 3) {
            return -1;
        }
    } else {
        return -1;
    }
    if (r != 0)
        return r;
    return DecodeBaseDirectory(wire, DirectoryGII);
}

int TGIIPlcAccess::ReadBaseDirectoryGIII(int station)
{
    if (!IsGIIIFirmwareKind(Ident.firmwareType))
        return NotGIIIFirmware;
    QByteArray wire(BaseDirectory::Size, '\0');
    int r;
    if (Ident.directory16 != 0)
        r = ReadAt(station, Ident.directory16, BaseDirectory::Size, wire);
    else if (Ident.directory32 != 0)
        r = Port() ? Port()->ReadFarMemory(station, Ident.directory32, false, BaseDirectory::Size,
                                           reinterpret_cast<uint8_t *>(wire.data()))
                   : -1;
    else
        return -1;
    if (r == 0)
        DirectoryGIII = wire;
    return r;
}

int TGIIPlcAccess::BaseAddress(int station, uint16_t address, int offset, uint16_t &out)
{
    if (address != RefreshDirectory && address != PreviousDirectory) {
        out = address;
        return 0;
    }
    if (address == RefreshDirectory) {
        const int r = ReadIdentification(station);
        if (r != 0)
            return r;
    }
    const QByteArray &directory = Ident.generation == 4 ? DirectoryGIII : DirectoryGII;
    out = LeReader(directory).u16At(offset);
    // A directory without that address (never read, or none in the device).
    return out == 0 ? -1 : 0;
}

// ---- bases ------------------------------------------------------------------------------

int TGIIPlcAccess::ReadStatusGII(int station, QByteArray &status, uint16_t address)
{
    uint16_t at = 0;
    int r = BaseAddress(station, address, BaseDirectory::Status, at);
    QByteArray wire;
    if (r == 0)
        r = ReadAt(station, at, StatusBaseGIISize, wire);
    if (r == 0)
        r = DecodeStatusGII(wire, status);
    return r;
}

int TGIIPlcAccess::ReadStatusGIII(int station, QByteArray &status, uint16_t address)
{
    uint16_t at = 0;
    int r = BaseAddress(station, address, BaseDirectory::Status, at);
    if (r == 0)
        r = ReadAt(station, at, StatusGIIISize, status);
    return r;
}

int TGIIPlcAccess::ReadBase(int station, uint16_t address, const BaseLayout &layout, QByteArray &wire)
{
    uint16_t at = 0;
    int r = BaseAddress(station, address, layout.directoryOffset, at);
    QByteArray head;
    if (r == 0)
        r = ReadAt(station, at, layout.fixedSize, head);
    if (r != 0)
        return r;
    const int n = LeReader(head).u8At(layout.countOffset);
    if (n > AreaTable::MaxEntries)
        return ScpStatus::InvalidSpecBase;
    QByteArray table;
    r = ReadAt(station, uint16_t(at + layout.fixedSize), int(layout.tableSize(n)), table);
    if (r == 0)
        wire = head + table;
    return r;
}

namespace {

// The third generation's bases hold their area entries in a fixed-size record.
QByteArray fixedRecord(QByteArray wire, int size)
{
    wire.resize(size, '\0');
    return wire;
}

} // namespace

int TGIIPlcAccess::ReadSpecBaseGII(int station, QByteArray &record, uint16_t address)
{
    QByteArray wire;
    const int r = ReadBase(station, address,
                           {BaseDirectory::Spec, SpecBaseGII::FixedSize, SpecBaseGII::AreaCount, AreaTable::wireSize}, wire);
    return r != 0 ? r : DecodeSpecBaseGII(wire, record);
}

int TGIIPlcAccess::ReadSpecBaseGIII(int station, QByteArray &record, uint16_t address)
{
    QByteArray wire;
    const int r = ReadBase(station, address, {BaseDirectory::Spec, 45, 44, [](int n) { return qsizetype(4 * n + 1); }},
                           wire);
    if (r == 0)
        record = fixedRecord(wire, SpecBaseGIIISize);
    return r;
}

int TGIIPlcAccess::ReadProgramBaseGII(int station, QByteArray &record, uint16_t address)
{
    QByteArray wire;
    const int r = ReadBase(station, address,
                           {BaseDirectory::Program, ProgramBaseGII::Areas, ProgramBaseGII::AreaCount, AreaTable::wireSize},
                           wire);
    return r != 0 ? r : DecodeProgramBaseGII(wire, record);
}

int TGIIPlcAccess::ReadProgramBaseGIII(int station, QByteArray &record, uint16_t address)
{
    // The area entries must fit the 231-byte record.
    QByteArray wire;
    const int r = ReadBase(station, address, {BaseDirectory::Program, 183, 182, [](int n) { return qsizetype(2 * n); }},
                           wire);
    if (r != 0)
        return r;
    record = fixedRecord(wire, ProgramBaseGIIISize);
    if (LeReader(record).u16At(0) != SetupBaseChecksum(record, 2, ProgramBaseGIIISize - 2))
        return ScpStatus::InvalidBaseCrc;
    return 0;
}

int TGIIPlcAccess::ReadMemoryMapGII(int station, QByteArray &record, uint16_t address)
{
    QByteArray spec;
    int r = ReadSpecBaseGII(station, spec, address == RefreshDirectory ? RefreshDirectory : PreviousDirectory);
    if (r != 0)
        return r;
    const uint16_t at = address == RefreshDirectory || address == PreviousDirectory
        ? LeReader(spec).u16At(SpecBaseGII::MemoryMap) : address;
    QByteArray wire;
    r = ReadAt(station, at, MemoryMapGIISize, wire);
    if (r == 0)
        r = CopyMemoryMapGII(wire, record);
    return r;
}

int TGIIPlcAccess::ReadMemoryMapGIII(int station, QByteArray &record, uint16_t address)
{
    const int count = LeReader(record).u8At(0);
    if (count > kMaxMapEntriesGIII)
        return ScpStatus::InvalidBaseCrc;
    QByteArray spec;
    int r = ReadSpecBaseGIII(station, spec, address == RefreshDirectory ? RefreshDirectory : PreviousDirectory);
    if (r != 0)
        return r;
    const uint16_t at = address == RefreshDirectory || address == PreviousDirectory ? LeReader(spec).u16At(39) : address;
    QByteArray entries;
    r = ReadAt(station, at, count * kMapEntryGIII, entries);
    if (r != 0)
        return r;
    if (record.size() < 3 + entries.size())
        record.resize(3 + entries.size(), '\0');
    record.replace(3, entries.size(), entries);
    return 0;
}

int TGIIPlcAccess::ReadIoMapGII(int station, QByteArray &record, uint16_t address)
{
    QByteArray spec;
    int r = ReadSpecBaseGII(station, spec, address == RefreshDirectory ? RefreshDirectory : PreviousDirectory);
    if (r != 0)
        return r;
    const uint16_t at = address == RefreshDirectory || address == PreviousDirectory
        ? LeReader(spec).u16At(SpecBaseGII::IoMap) : address;
    QByteArray wire;
    r = ReadAt(station, at, IoMapGIISize, wire);
    if (r == 0)
        r = DecodeIoMapGII(wire, record);
    return r;
}

int TGIIPlcAccess::ReadIoMapGIII(int station, QByteArray &record, uint16_t address)
{
    QByteArray spec;
    int r = ReadSpecBaseGIII(station, spec, address == RefreshDirectory ? RefreshDirectory : PreviousDirectory);
    if (r != 0)
        return r;
    const uint16_t at = address == RefreshDirectory || address == PreviousDirectory ? LeReader(spec).u16At(41) : address;
    return ReadAt(station, at, IoMapGIIISize, record);
}

// ---- force tables -----------------------------------------------------------------------

namespace {

int forcePoints(const QByteArray &ioMap)
{
    return LeReader(ioMap).u16At(2) + LeReader(ioMap).u16At(8);
}

int forceWords(const QByteArray &ioMap)
{
    return (forcePoints(ioMap) - 1) / 8 + 1;
}

} // namespace

int TGIIPlcAccess::ReadForceTable(int station, const QByteArray &ioMap, QByteArray &table)
{
    return ReadAt(station, LeReader(ioMap).u16At(12), forceWords(ioMap) * 2, table);
}

int TGIIPlcAccess::WriteForceTable(int station, const QByteArray &ioMap, const QByteArray &table)
{
    if (!Port())
        return -1;
    const int n = forcePoints(ioMap);
    const int words = n / 8 + (n % 8 ? 1 : 0);
    QByteArray data = table.left(2 * words);
    data.resize(2 * words, '\0');
    const uint16_t at = LeReader(ioMap).u16At(12);
    int r = words > 0 ? Port()->WriteMemory(station, at, false, int(data.size()),
                                            reinterpret_cast<const uint8_t *>(data.constData()))
                      : 0;
    if (r != 0)
        return r;
    const uint16_t check = BaseChecksum(data, 0, data.size());
    const uint8_t word[2] = {uint8_t(check & 0xFF), uint8_t(check >> 8)};
    return Port()->WriteMemory(station, uint16_t(at + 2 * words), false, 2, word);
}

int TGIIPlcAccess::ReadForceTableGII(int station, const QByteArray &ioMap, QByteArray &table)
{
    return ReadForceTable(station, ioMap, table);
}

int TGIIPlcAccess::ReadForceTableGIII(int station, const QByteArray &ioMap, QByteArray &table)
{
    return ReadForceTable(station, ioMap, table);
}

int TGIIPlcAccess::WriteForceTableGII(int station, const QByteArray &ioMap, const QByteArray &table)
{
    return WriteForceTable(station, ioMap, table);
}

int TGIIPlcAccess::WriteForceTableGIII(int station, const QByteArray &ioMap, const QByteArray &table)
{
    return WriteForceTable(station, ioMap, table);
}

void TGIIPlcAccess::ClearForceTableGII(const QByteArray &ioMap, QByteArray &table)
{
    const int words = forceWords(ioMap);
    if (table.size() < 2 * words)
        table.resize(2 * words, '\0');
    for (int i = 0; i < words; ++i) {
        table[2 * i] = char(0xFF);
        table[2 * i + 1] = 0;
    }
}

void TGIIPlcAccess::ClearForceTableGIII(const QByteArray &ioMap, QByteArray &table)
{
    ClearForceTableGII(ioMap, table);
}

// ---- commands ---------------------------------------------------------------------------

int TGIIPlcAccess::RunCommand(int station, QByteArray &block, uint16_t address, int limitMs)
{
    if (!Port())
        return -1;
    uint16_t at = 0;
    int r = BaseAddress(station, address, BaseDirectory::Command, at);
    if (r != 0)
        return r;
    QByteArray wire;
    r = EncodeCommandBlock(block, wire);
    if (r != 0)
        return r;
    r = Port()->WriteMemory(station, at, false, CommandBlockSize, reinterpret_cast<const uint8_t *>(wire.constData()));
    if (r != 0)
        return r;
    // A read that fails is polled again while the port stays ready; once the line is
    // gone the command's outcome is unknown and the read's failure says why.
    int readError = 0;
    for (int remaining = limitMs; remaining > 0;) {
        remaining -= kPollPeriod;
        Pause(kPollPeriod);
        QByteArray read;
        readError = ReadAt(station, at, CommandBlockSize, read);
        if (readError == 0) {
            DecodeCommandBlock(read, block);
            if (block.at(0) == 0)
                break;
        } else if (Port()->PortState() != TMplComPort::PortReady) {
            break;
        }
    }
    if (block.at(0) != 0)
        return readError != 0 ? readError : CommandTimeout;
    return uint8_t(block.at(1));
}

int TGIIPlcAccess::StartProgram(int station)
{
    QByteArray block = commandBlock(CmdStart);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

int TGIIPlcAccess::StopProgram(int station)
{
    QByteArray block = commandBlock(CmdStop);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

int TGIIPlcAccess::StepMode(int station, bool on)
{
    QByteArray block = commandBlock(CmdStep, on ? 0x55 : 0);
    return RunCommand(station, block, RefreshDirectory, kCommandLimit);
}

int TGIIPlcAccess::KillProgram(int station)
{
    if (!Port())
        return -1;
    PlcIdentStruct generation;
    int r = Port()->ReadDeviceGeneration(station, generation);
    if (r != 0)
        return r;
    QByteArray spec;
    int size = 0;
    uint32_t target = 0;
    if (generation.generation == 2 || generation.generation == 3) {
        r = ReadSpecBaseGII(station, spec, RefreshDirectory);
        size = ProgramBaseSizeGII(LeReader(spec).u8At(SpecBaseGII::AreaCount));
        target = LeReader(spec).u32At(SpecBaseGII::CodeStart);
    } else if (generation.generation == 4) {
        r = ReadSpecBaseGIII(station, spec, RefreshDirectory);
        size = 2 * LeReader(spec).u8At(44) + 183;
        target = LeReader(spec).u32At(24);
    } else {
        return -1;
    }
    if (r != 0)
        return r;
    const QByteArray erased(size, char(0xFF));
    int length = size;
    r = WriteFlashBlock(station, reinterpret_cast<const uint8_t *>(erased.constData()), target, length);
    if (r != 0)
        return r;
    QByteArray block = commandBlock(CmdReloadProgram);
    return RunCommand(station, block, PreviousDirectory, kCommandLimit);
}

int TGIIPlcAccess::LoadApplication(int station, const QString &path, int environmentVersion, int expectedEnvironment)
{
    EnvironmentVersion = environmentVersion;
    int r = CheckCodeFile(station, path, expectedEnvironment);
    if (r == 0)
        r = ReadIdentification(station);
    if (r != 0)
        return r;

    const bool third = Ident.generation == 4;
    QByteArray &status = third ? StatusGIII : StatusGII;
    r = third ? ReadStatusGIII(station, status, PreviousDirectory) : ReadStatusGII(station, status, PreviousDirectory);
    if (r != 0)
        return r;
    const bool present = LeReader(status).u8At(0) & 0x01;
    const bool running = LeReader(status).u8At(0) & 0x02;
    int bank = 0;
    int baseLength = ProgramBaseGIIISize;
    if (present) {
        if (third) {
            r = ReadProgramBaseGIII(station, ProgramBaseGIII, PreviousDirectory);
            bank = LeReader(ProgramBaseGIII).u8At(29);
        } else {
            r = ReadProgramBaseGII(station, ProgramBaseGII, PreviousDirectory);
            bank = LeReader(ProgramBaseGII).u8At(ProgramBaseGII::Bank);
        }
        if (r != 0)
            return r;
    }
    if (!third)
        baseLength = ProgramBaseSizeGII(std::min<int>(LeReader(ProgramBaseGII).u8At(ProgramBaseGII::AreaCount),
                                                      AreaTable::MaxEntries));
    const bool bankOne = present && (bank & 0x01) == 0;

    bool changed = true;
    if (running) {
        CodeFileHeader header;
        qint64 bodyLength = 0;
        r = Reader.ReadCodeFileHeader(path, header, bodyLength);
        const QByteArray body = r == 0 ? Reader.ReadCodeFileBody(path, bodyLength, r) : QByteArray();
        if (r != 0)
            return r;
        const qint64 from = bankOne ? header.BlockOffset(1) : header.BlockOffset(3);
        if (from < 0 || from + baseLength > body.size())
            return CodeFileError::InvalidBlockLength;
        const QByteArray fileBase = body.mid(from, baseLength);
        if (third) {
            const QByteArray &device = ProgramBaseGIII;
            changed = !(LeReader(fileBase).u16At(3) == LeReader(device).u16At(3) && fileBase.mid(5, 16) == device.mid(5, 16)
                        && LeReader(fileBase).u16At(98) == LeReader(device).u16At(98));
            const int n = std::min<int>(LeReader(device).u8At(182), AreaTable::MaxEntries);
            if (LeReader(fileBase).u8At(182) != LeReader(device).u8At(182) || fileBase.mid(183, 2 * n) != device.mid(183, 2 * n))
                changed = true;
        } else {
            QByteArray record;
            r = DecodeProgramBaseGII(fileBase, record);
            if (r != 0)
                return r;
            const QByteArray &device = ProgramBaseGII;
            using namespace ProgramBaseGII;
            changed = !(LeReader(record).u16At(ProgramVersion) == LeReader(device).u16At(ProgramVersion)
                        && record.mid(ProgramName, 16) == device.mid(ProgramName, 16)
                        && LeReader(record).u16At(StartupChecksum) == LeReader(device).u16At(StartupChecksum));
            if (LeReader(record).u8At(Areas) != LeReader(device).u8At(Areas)) {
                changed = true;
            } else {
                for (int i = 0; i < AreaTable::MaxEntries; ++i) {
                    const qsizetype e = Areas + 1 + AreaTable::EntrySize * i;
                    if (LeReader(record).u8At(e) != LeReader(device).u8At(e) || LeReader(record).u8At(e + 2) != LeReader(device).u8At(e + 2))
                        changed = true;
                }
            }
        }
        if (changed && OnProgramChanged) {
            bool proceed = true;
            OnProgramChanged(proceed);
            if (!proceed)
                return CanceledByUser;
        }
    }

    const AddressList addresses = bankOne ? AddressList{-2, -2, -1, -1} : AddressList{-1, -1, -2, -2};
    r = OnWriteApplication ? OnWriteApplication(station, path, expectedEnvironment, addresses)
                           : LoadBlocks(station, path, expectedEnvironment, &addresses);
    if (r != 0)
        return r;
    QByteArray block = commandBlock(changed ? CmdReloadProgram : CmdProgramUnchanged);
    return RunCommand(station, block, PreviousDirectory, kCommandLimit);
}

// ---- text operands ----------------------------------------------------------------------

int TGIIPlcAccess::TextOperandFirstWord(int index, int size, int &first) const
{
    if (index < 0 || size < 2 || size > 254 || size % 2 != 0)
        return IllegalValue;
    const qint64 word = qint64(TextOperandTop) - (qint64(size) * (index + 1)) / 2;
    if (word < 0)
        return IllegalValue;
    first = int(word);
    return 0;
}

int TGIIPlcAccess::ReadTextOperand(int station, int index, int size, QByteArray &text)
{
    int first = 0;
    int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    if (!Port())
        return -1;
    QByteArray buffer(size, '\0');
    r = Port()->ReadMOperands(station, first, false, reinterpret_cast<uint8_t *>(buffer.data()), size / 2);
    if (r != 0)
        return r;
    text = buffer;
    if (uint8_t(buffer.at(0)) > size - 2)
        return IllegalValue;
    return 0;
}

int TGIIPlcAccess::WriteTextOperand(int station, int index, int size, const QByteArray &text)
{
    int first = 0;
    int r = TextOperandFirstWord(index, size, first);
    if (r != 0)
        return r;
    if (text.size() > size - 2)
        return IllegalValue;
    if (!Port())
        return -1;
    QByteArray buffer(255, '\0');
    buffer[0] = char(text.size());
    buffer.replace(1, text.size(), text);
    buffer.truncate(255);
    return Port()->WriteMOperands(station, first, false, reinterpret_cast<const uint8_t *>(buffer.constData()),
                                  size / 2);
}

int TGIIPlcAccess::MaxOperandIndexGII(const QByteArray &spec, int operandClass)
{
    if (operandClass < 0 || operandClass > 2)
        return -1;
    return LeReader(spec).u16At(2 * operandClass) - 1;
}

int TGIIPlcAccess::MaxOperandIndexGIII(const QByteArray &spec, int operandClass)
{
    if (operandClass < 0 || operandClass > 3)
        return -1;
    return LeReader(spec).u16At(2 * operandClass) - 1;
}
