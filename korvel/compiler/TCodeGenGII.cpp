/*
 * Builds the flash contents for controllers of generations 2 and up: an image for each of two
 * banks plus a program base, joined into one code file. The derived constructors read the
 * controller's records and create the allocator. WriteBinaryLadderFile then has GenerateBank
 * allocate memory, check the controller, emit start-up and scan code and place the tables in the
 * image. Both banks reuse m_image and m_programBase, so a bank's results must be copied or encoded
 * before the next one is generated. The derived classes supply the record offsets, table layouts
 * and code generators.
 */
#include "korvel/compiler/TCodeGenGII.h"

#include "comm/ControllerBases.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TCodeGeneration.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/EParser.h"
#include "korvel/compiler/T180Compiler.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TMemoryAllocGII.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/compiler/TScanCodeGIII.h"
#include "korvel/compiler/TStartupCodeGII.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderTables.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

constexpr int kTypeW = 4096;

// Goes with record layout 2; generation 3 controllers are handled as second generation.
bool secondGeneration(int generation)
{
    return generation == 2 || generation == 3;
}

// Has no upper limit, so a generation above 4 is also read with layout 4.
bool thirdGeneration(int generation)
{
    return generation >= 4;
}

} // namespace

// Sizes and zero-fills the buffers but reads nothing from the controller: ReadController ends in
// CreateAllocator, which must reach the derived class, and that is not possible while this base is
// under construction.
TCodeGenLater::TCodeGenLater(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded,
                             TAppProgram &project, ControllerBasesSource &source, int imageSize, int programBaseSize)
    : m_image(size_t(imageSize), 0), m_postfixPath(postfixPath), m_ladderPath(ladderPath),
      m_programBase(programBaseSize, '\0'), m_source(source), m_project(project), m_loaded(std::move(loaded))
{
}

TCodeGenLater::~TCodeGenLater() = default;

// Each read runs only if all earlier ones gave 0, so m_readStatus keeps the first failure. Nothing
// is thrown here; GenerateBank raises the status later.
void TCodeGenLater::ReadController(int layout, bool (*accepted)(int))
{
    int generation = 0;
    m_readStatus = m_source.ReadDeviceGeneration(generation);
    // The generation was read but does not suit this class, for example 1 with secondGeneration;
    // -1 then stops the remaining reads.
    if (m_readStatus == 0 && !accepted(generation))
        m_readStatus = -1;
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadIdentification(m_identification);
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadBaseDirectory(layout, m_directory);
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadStatus(layout, m_status);
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadSpecBase(layout, m_spec);
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadMemoryMap(layout, m_memoryMap);
    if (m_readStatus == 0)
        m_readStatus = m_source.ReadIoMap(layout, m_ioMap);
    // Comes last because the allocator is built from the I/O map and the spec base read above.
    if (m_readStatus == 0)
        CreateAllocator();
}

// A textId of 0 means success and returns, so callers can pass a status straight in. Otherwise the
// error carries the two positions, which the entry methods reset to -1.
void TCodeGenLater::RaiseCodeGenError(int textId) const
{
    if (textId != 0)
        throw ECodeGen(textId, m_errorFirst, m_errorSecond);
}

// Raises ErrModel or ErrFirmware when the connected controller cannot take the program. It works
// on the identification already read and does no communication.
void TCodeGenLater::CheckControllerGII(const QByteArray &identification)
{
    m_errorFirst = m_errorSecond = -1;
    const LeReader ident(identification);
    const int connected = ModelNumberOfCode(int(ident.u32At(16)));
    // The last decimal digit is ignored: codes 1234 and 1239 both give 123 and match, while 1244
    // gives 124 and is refused.
    if (m_project.GetControllerConfig()->modelCode / 10 != connected / 10)
        RaiseCodeGenError(ErrModel);
    const int firmware = ident.u16At(52);
    for (const ControllerModels::IdentRow &row : ControllerModels::IdentTable()) {
        // This row ends the search. A connected model with no row before it has no minimum
        // firmware and passes.
        if (row.modelCode == ControllerModels::NotIdentified)
            break;
        if (row.modelCode == connected && row.minFirmware > firmware)
            RaiseCodeGenError(ErrFirmware);
    }
}

// The static_cast is unchecked, so Generation() must return 4 exactly when the allocator is a
// TMemoryAllocGIII; any other pairing would be undefined behaviour.
const TOperandDescription &TCodeGenLater::Descriptions() const
{
    const TBaseMemoryAllocGII &map = Map();
    if (map.Generation() == 4)
        return static_cast<const TMemoryAllocGIII &>(map).Descriptions();
    return static_cast<const TMemoryAllocGII &>(map).Descriptions();
}

// Follows the same cast rule as Descriptions(). A status other than 0 makes GenerateBank pass the
// code generators a null description pointer.
int TCodeGenLater::DescriptionsStatus() const
{
    const TBaseMemoryAllocGII &map = Map();
    if (map.Generation() == 4)
        return static_cast<const TMemoryAllocGIII &>(map).ConstructionStatus();
    return static_cast<const TMemoryAllocGII &>(map).ConstructionStatus();
}

// Returns a pointer into m_image, valid until the next call overwrites it. `length` counts from
// the start of the bank, not from the first instruction, so it includes the space in front of the
// code.
const uint8_t *TCodeGenLater::GenerateBank(int bank, int &length)
{
    m_errorFirst = m_errorSecond = -1;
    // Raises the failure kept by ReadController, before the allocator is used.
    RaiseCodeGenError(m_readStatus);
    // GenerateCode has no bank parameter and takes the bank from this member.
    m_bank = bank;
    // Must come before anything that uses CodeStart() or the table addresses, which depend on the
    // allocation. Thrown directly rather than through RaiseCodeGenError so that the failed cell
    // goes with the error.
    if (const int allocated = Allocate(bank))
        throw ECodeGen(allocated, m_errorFirst, m_errorSecond, Map().FailedCell);
    CheckControllerGII(m_identification);

    // The bank's room is bounded by the image buffer as well as by the code area.
    const TBaseMemoryAllocGII &map = Map();
    const uint32_t bankBase = map.BankBase(bank);
    const int64_t bankRoom = std::min<int64_t>(map.BankSize(), int64_t(m_image.size()));
    // Signed 64-bit arithmetic lets a code start below the bank show up as a negative offset
    // instead of wrapping. With a bank base of 1000 and a code start of 1200 the code begins at
    // image byte 200.
    const int64_t offset = int64_t(CodeStart()) - bankBase;
    if (offset < 0 || offset > bankRoom)
        RaiseCodeGenError(ErrProgramArea);

    // The descriptions beside the ladder as the allocator read them (not read again for
    // each bank).
    const bool described = DescriptionsStatus() == 0;
    const BaseOffsets at = Offsets();
    try {
        // The emitter gets only the room behind the offset, so it cannot be given space past the
        // end of the bank or of the image.
        T180Compiler emitter(m_image.data() + offset, int(bankRoom - offset));
        const FileHeaderTexts &texts = m_project.Env()->FileHeaderTexts;
        // Postfix data held in memory wins; the file is opened only when there is none.
        TPfxParser parser = m_postfixData.isEmpty() ? TPfxParser(LadderTables::Instructions, m_postfixPath, texts)
                                                    : TPfxParser(LadderTables::Instructions, m_postfixData);
        if (!m_listingName.isEmpty())
            RaiseCodeGenError(emitter.OpenListing(m_listingName));
        // The emitter writes at an image offset but counts in controller addresses, so the program
        // counter has to be set before any code is generated.
        emitter.SetProgramCounter(int(CodeStart()));
        GenerateCode(parser, emitter, described ? &Descriptions() : nullptr);
        length = int(offset) + emitter.CodeSize();
        if (length > bankRoom)
            RaiseCodeGenError(ErrProgramArea);
        emitter.CloseListing();
    } catch (const EParser &e) {
        // Parser errors leave as ECodeGen with their own text id, so callers need no separate
        // handler for them.
        throw ECodeGen(e.TextId(), m_errorFirst, m_errorSecond);
    }
    WriteBankTables(bank, length);

    const AppConfigStruct &d = m_project.Descriptor();
    LeWriter w(m_programBase);
    // The password hash and the flags go into the program base, not the image. They must be set
    // before EncodedProgramBase() is called for this bank.
    w.setU16(at.password, PasswordHash(m_project.Env(), fixedFieldText(d.appPassword)));
    const uint16_t flags = uint16_t(d.permissionMask);
    // Only the low 16 bits are kept, so a mask of 0x10000 also counts as empty and is refused.
    if (flags == 0)
        RaiseCodeGenError(ErrSecurityFlags);
    w.setU16(at.flags, flags);
    return m_image.data();
}

// Returns the defined constants in rising number order without gaps: if only 0, 3 and 7 are
// defined, they take slots 0, 1 and 2. An empty result may mean no constants or a failure, so
// callers have to test `status`.
std::vector<QByteArray> TCodeGenLater::TextSlots(int &status) const
{
    status = 0;
    std::vector<QByteArray> texts;
    const TOperandDescription &descriptions = Descriptions();
    const int highest = TBaseLadElement::OperandMaxNumber(kTypeW);
    for (int n = 0; n <= highest; ++n) {
        // The constants counted by the allocation, in the same order.
        int index = -1;
        if (descriptions.DefinedValueIndex(kTypeW, n, index) != 0 || index < 0)
            continue;
        QString text;
        int flags = 0;
        int32_t value = 0;
        // A constant that is defined but cannot be fetched fails the whole list; skipping it would
        // move every later text to a wrong slot.
        if (descriptions.GetConstant(kTypeW, n, text, flags, value) != 0) {
            status = ErrInvalidBlock;
            return {};
        }
        texts.push_back(TextConstantBytes(text));
    }
    return texts;
}

// Turns the text as typed into controller bytes. The input 'A\0D' loses its quotes, keeps A, and
// turns the escape into one byte 0x0D, giving two bytes.
QByteArray TCodeGenLater::TextConstantBytes(const QString &text)
{
    QByteArray raw = platform::Cp1252::encode(text);
    // Quotes are removed only as a pair; the size test keeps a single quote character from being
    // taken as both ends.
    if (raw.size() >= 2 && raw.startsWith('\'') && raw.endsWith('\''))
        raw = raw.mid(1, raw.size() - 2);
    QByteArray out;
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Exactly two hex digits after the backslash; anything else stays literal.
        if (raw[i] == '\\' && i + 2 < raw.size() && hex(raw[i + 1]) && hex(raw[i + 2])) {
            // With the loop's own step, the extra 2 moves past all three characters of the escape.
            out.append(char(raw.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(raw[i]);
        }
    }
    // Cut after decoding, so an escape counts as one byte towards the limit. The slot writers copy
    // without a check of their own and rely on this length plus the length byte fitting a slot.
    return out.left(TextLength);
}

// Runs after code generation because it needs the final image length. Text constants go to the
// start of the bank; the FIFO base and the PID table are written at their allocated addresses, and
// a PID table address of 0 means there is none.
void TCodeGenLater::WriteBankTables(int bank, int imageLength)
{
    const int status = WriteTextConstants(m_image.data(), imageLength);
    RaiseCodeGenError(status);
    if (TMemoryAllocGII::UsesFifos(m_project))
        WriteFifoBase(bank);
    if (PidTableAddress() != 0)
        WritePidTable(bank);
}

// Rebuilds the project's FIFO settings as a controller record, encodes it and copies it into the
// bank image.
void TCodeGenLater::WriteFifoBase(int bank)
{
    const auto &fifo = m_project.Descriptor().ctrl.fifoConfig;
    const LeReader in(fifo.data(), qsizetype(fifo.size()));
    QByteArray record(FifoBase::RecordSize, '\0');
    LeWriter w(record);
    w.setU8(FifoBase::Revision, uint8_t(in.u32At(0)));
    w.setU8(FifoBase::InUse, uint8_t(in.u32At(4)));
    w.setU8(FifoBase::Configured, in.u8At(8));
    for (int f = 0; f < FifoBase::Fifos; ++f) {
        // The settings have a 10-byte head and 26 bytes per FIFO, whose 4-byte field entries start
        // at byte 6. For FIFO 1, field 2, `at` is 36 and the entry occupies bytes 50 to 53.
        const int at = 10 + 26 * f;
        // The third generation ignores the configured page count and uses a fixed 4096.
        w.setU16(FifoBase::pageCount(f), ThirdGenerationFifo() ? 4096 : in.u16At(at));
        w.setU8(FifoBase::nameIndex(f), uint8_t(in.u16At(at + 2)));
        w.setU8(FifoBase::fieldsInUse(f), in.u8At(at + 5));
        for (int j = 0; j < FifoBase::Fields; ++j) {
            w.setU8(FifoBase::field(f, j), in.u8At(at + 6 + 4 * j));
            w.setU8(FifoBase::field(f, j) + 1, in.u8At(at + 7 + 4 * j));
            w.setU16(FifoBase::field(f, j) + 2, in.u16At(at + 8 + 4 * j));
        }
    }
    QByteArray wire;
    RaiseCodeGenError(EncodeFifoBase(record, wire));
    // The address becomes an offset in this bank's image. The check uses the encoded size, since
    // those are the bytes copied.
    const int64_t offset = int64_t(FifoBaseAddress()) - Map().BankBase(bank);
    if (offset < 0 || offset + wire.size() > int64_t(m_image.size()))
        RaiseCodeGenError(ErrProgramArea);
    std::copy(wire.begin(), wire.end(), m_image.begin() + offset);
}

// Writes one 19-byte entry per PID: an option byte and nine 16-bit words. Entries stay at their
// own index, so entry 2 begins 38 bytes into the table even if entry 1 is skipped.
void TCodeGenLater::WritePidTable(int bank)
{
    const TBaseMemoryAllocGII &map = Map();
    const TBaseLadderProg &ladder = map.Generation() == 4
                                        ? static_cast<TMemoryAllocGIII &>(Map()).LadderProgram()
                                        : static_cast<TMemoryAllocGII &>(Map()).LadderProgram();
    // A negative result from OperandAddress is stored as address 0 instead of being cut to a
    // misleading 16-bit value.
    const auto address = [&](int number, int typeIndex) {
        const int64_t a = map.OperandAddress(number, typeIndex, bank);
        return uint16_t(a < 0 ? 0 : a);
    };
    const uint32_t table = PidTableAddress();
    // Only the entries the allocation gave room for.
    const int count = std::min(PidCount(), 32);
    for (int b = 0; b < count; ++b) {
        const TPidRecord *pid = ladder.PidRecord(b);
        // No record or a negative SP marks an unused entry; its bytes in the image are left as
        // they are.
        if (!pid || pid->SP < 0)
            continue;
        const int64_t offset = int64_t(table) + 19 * b - map.BankBase(bank);
        if (offset < 0 || offset + 19 > int64_t(m_image.size()))
            RaiseCodeGenError(ErrProgramArea);
        QByteArray entry;
        LeWriter w(entry);
        w.u8(TCodeGen::PidOptions(*pid));
        w.u16(address(pid->SP, 1)).u16(address(pid->PV, 1)).u16(address(pid->OV, 1));
        // ScalePercent takes the maximum before the minimum, so 100, 0 is the range from 0 to 100.
        w.u16(TCodeGen::ScalePercent(pid->OvInit, 100, 0));
        w.u16(TCodeGen::ScalePercent(pid->OvMin, 100, 0));
        w.u16(TCodeGen::ScalePercent(pid->OvMax, 100, 0));
        w.u16(address(pid->GP, 2)).u16(address(pid->TI, 2)).u16(address(pid->TD, 2));
        std::copy(entry.begin(), entry.end(), m_image.begin() + offset);
    }
}

// Generates both banks, writes them with their program bases as one code file, then updates the
// work snapshots. Any failure is raised as an exception.
void TCodeGenLater::WriteBinaryLadderFile(const QString &path)
{
    m_errorFirst = m_errorSecond = -1;
    const TBaseMemoryAllocGII &map = Map();
    int length0 = 0, length1 = 0;
    const uint8_t *image = GenerateBank(0, length0);
    // QByteArray copies the bytes here, which is essential: generating bank 1 reuses the same
    // image buffer. The program base is encoded at this point for the same reason.
    const QByteArray bank0(reinterpret_cast<const char *>(image), length0);
    const QByteArray base0 = EncodedProgramBase();
    image = GenerateBank(1, length1);
    const QByteArray bank1(reinterpret_cast<const char *>(image), length1);
    const QByteArray base1 = EncodedProgramBase();

    const LeReader ident(m_identification);
    CodeFileHeader header;
    header.environmentId = EnvironmentId;
    header.environmentVersion = EnvironmentVersion;
    header.deviceModel = int32_t(ident.u32At(16));
    header.firmwareType = int32_t(ident.u32At(48));
    header.firmwareVersion = int32_t(ident.u32At(52));
    header.reserved24 = int32_t(ident.u32At(56));
    header.deviceVariant = int32_t(ident.u32At(44));
    // Both program bases carry this one address; they differ in content, not in place.
    const int32_t a = int32_t(map.CodeAreaStart());
    // The blocks are listed in the order in which the data is joined in the WriteCodeFile call.
    // Changing one order without the other would pair sizes and addresses with the wrong bytes.
    const CodeBlockDescriptor blocks[] = {
        {int32_t(map.BankBase(0)), int32_t(bank0.size()), CodeBlockDescriptor::FlashBlock, 0},
        {a, int32_t(base0.size()), CodeBlockDescriptor::FlashBlock, 0},
        {int32_t(map.BankBase(1)), int32_t(bank1.size()), CodeBlockDescriptor::FlashBlock, 0},
        {a, int32_t(base1.size()), CodeBlockDescriptor::FlashBlock, 0},
    };
    header.blockCount = int32_t(std::size(blocks));
    std::copy(std::begin(blocks), std::end(blocks), header.blocks.begin());

    TCodeGen::StampWorkChecksum(m_project);
    // A failed write discards the new file: the previous program file stays.
    int status = TCodeGeneration().WriteCodeFile(path, header, bank0 + base0 + bank1 + base1,
                                                 TCodeGeneration::KorvelFileType,
                                                 TCodeGeneration::KorvelDescription(), m_project.Env()->FileHeaderTexts);
    // Snapshots are taken only after a successful write, so they do not get ahead of the code
    // file. If a copy fails, the error is raised although the new code file already exists.
    if (status == 0)
        status = TCodeGen::CopyWorkSnapshots(m_project);
    RaiseCodeGenError(status);
}

// Reads the sizes from m_programBase as the last generated bank left it, so it is meaningful only
// after generation.
void TCodeGenLater::FillStatistics(CompileStatistics &s) const
{
    const TBaseMemoryAllocGII &map = Map();
    const LeReader base(m_programBase);
    const bool third = map.Generation() == 4;
    const BaseOffsets at = Offsets();
    s = CompileStatistics();
    const int nvOffset = third ? ProgramBaseGIII::NvramCounts : ProgramBaseGII::NvramCounts;
    const int flashOffset = third ? ProgramBaseGIII::FlashGroups : ProgramBaseGII::FlashGroups;
    const int kinds = third ? 5 : 3;
    // Retained and Flash kinds: R, M, D, then L and X in the third generation (byte sizes).
    static constexpr int kNvSizes[5] = {1, 2, 4, 4, 50};
    // Each count is multiplied by its element size: 10 D and 3 X operands give 10 * 4 + 3 * 50 =
    // 190 bytes. Flash groups are 6 bytes long with the count in their last word.
    for (int k = 0; k < kinds; ++k) {
        s.nvramOperandBytes += int32_t(base.u16At(nvOffset + 2 * k)) * kNvSizes[k];
        s.flashBytes += int32_t(base.u16At(flashOffset + 6 * k + 4)) * kNvSizes[k];
    }
    if (!third) {
        // The second generation keeps the X count beside R, M and D; it is not summed.
        s.nvramOperandBytes = base.u16At(nvOffset) + 2 * base.u16At(nvOffset + 2) + 4 * base.u16At(nvOffset + 4);
    }
    s.codeBytes = base.u16At(at.startupSize) + base.u16At(at.scanSize);
    const int dataStart = map.SpecWord(third ? 36 : 32);
    if (third) {
        s.ramOperandBytes = base.u16At(ProgramBaseGIII::DataBytes);
        s.tableBytes = base.u16At(ProgramBaseGIII::TableBytes);
    } else {
        // There is no stored table size here, so it is taken as the distance from the data start
        // to the highest function block value: 1600 with a start of 1000 gives 600. With no blocks
        // in use the highest is 0, and the clamp prevents a negative size.
        int highest = 0;
        for (int e = 0; e < TMemoryAllocGII::FunctionBlocks; ++e)
            highest = std::max<int>(highest, base.u16At(ProgramBaseGII::FunctionBlocks + 8 * e));
        s.tableBytes = std::max(0, highest - dataStart);
    }
    // Capacity from the spec base, using the same element sizes as the used bytes above so that
    // the two can be compared.
    s.nvramSize = map.SpecCount(0) + 2 * map.SpecCount(1) + 4 * map.SpecCount(2);
    if (third)
        s.nvramSize += 50 * map.SpecCount(4) + 4 * map.SpecCount(3);
    s.codeAreaSize = int32_t(map.BankSize());
    s.fixedSize = map.SpecWord(third ? 28 : 24);
    s.dataAreaSize = map.SpecWord(third ? 34 : 30);
}

// ---------------------------------------------------------------------------------
// Second generation

TCodeGenGII::TCodeGenGII(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
                         ControllerBasesSource &source)
    : TCodeGenGII(postfixPath, ladderPath, LoadedProgram{}, project, source)
{
}

TCodeGenGII::TCodeGenGII(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded,
                         TAppProgram &project, ControllerBasesSource &source)
    : TCodeGenLater(postfixPath, ladderPath, std::move(loaded), project, source, ImageSize,
                    ProgramBaseGII::RecordSize)
{
    // Called from this body, where m_alloc is already constructed and CreateAllocator resolves to
    // this class.
    ReadController(2, secondGeneration);
}

TCodeGenGII::~TCodeGenGII() = default;

// A ladder already in memory is moved into the allocator, leaving m_loaded without it; otherwise
// the allocator gets the ladder's path.
void TCodeGenGII::CreateAllocator()
{
    if (m_loaded.ladder)
        m_alloc = std::make_unique<TMemoryAllocGII>(m_project, std::move(m_loaded), m_ioMap, m_spec, m_programBase);
    else
        m_alloc = std::make_unique<TMemoryAllocGII>(m_project, m_ladderPath, m_ioMap, m_spec, m_programBase);
}

TBaseMemoryAllocGII &TCodeGenGII::Map()
{
    return *m_alloc;
}

const TBaseMemoryAllocGII &TCodeGenGII::Map() const
{
    return *m_alloc;
}

int TCodeGenGII::Allocate(int bank)
{
    return m_alloc->AllocateMemoryGII(m_memoryMap, bank, m_identification);
}

// Read from the program base on each call, so the value belongs to the bank allocated last.
uint32_t TCodeGenGII::CodeStart() const
{
    return LeReader(m_programBase).u32At(ProgramBaseGII::StartupCode);
}

// Start-up and scan code come from one parser and go to one emitter, so the start-up part must be
// generated first and the scan part follows it directly.
void TCodeGenGII::GenerateCode(TPfxParser &parser, T180Compiler &emitter, const TOperandDescription *descriptions)
{
    const TBaseCodeGen::RoutineTable routines = TBaseCodeGen::RoutinesFromInfo(m_memoryMap);
    LeWriter w(m_programBase);
    {
        TStartupCodeGII startup(m_project, parser, routines, emitter, descriptions, *m_alloc);
        startup.GenerateStartupCodeGII();
    }
    const int startupSize = emitter.CodeSize();
    // Offsets 76, 78 and 80 take the start-up size, its checksum and the scan code address. A code
    // start of 4000 with 120 start-up bytes puts the scan code at 4120.
    w.setU16(76, uint16_t(startupSize));
    w.setU16(78, BaseChecksum(emitter.CodeStart(), startupSize));
    w.setU32(80, CodeStart() + uint32_t(startupSize));
    {
        TBaseCodeGen::Routines later;
        later.table = routines;
        TScanCodeGII scan(m_project, parser, later, m_alloc->LadderProgram(), emitter, descriptions, *m_alloc);
        scan.GenerateScanCode(m_bank);
    }
    // CodeSize() covers both parts: 500 bytes in total less 120 of start-up leave 380 for the
    // scan, and its checksum skips those first 120 bytes.
    const int scanSize = emitter.CodeSize() - startupSize;
    w.setU16(84, uint16_t(scanSize));
    w.setU16(86, BaseChecksum(emitter.CodeStart() + startupSize, scanSize));
}

// Writes equal slots from the start of the bank, each a length byte, the text and zero padding, so
// slot k is found at k * TextSlotSize. The room is checked first, so a failure leaves the image
// untouched.
int TCodeGenGII::WriteTextConstants(uint8_t *bankStart, int room)
{
    int status = 0;
    const std::vector<QByteArray> texts = TextSlots(status);
    if (status != 0)
        return status;
    if (int64_t(texts.size()) * TextSlotSize > room)
        return ErrProgramArea;
    for (size_t k = 0; k < texts.size(); ++k) {
        uint8_t *slot = bankStart + k * TextSlotSize;
        std::fill(slot, slot + TextSlotSize, 0);
        slot[0] = uint8_t(texts[k].size());
        std::copy(texts[k].begin(), texts[k].end(), slot + 1);
    }
    return 0;
}

uint32_t TCodeGenGII::PidTableAddress() const
{
    return m_alloc->FunctionBlockA(3);
}

int TCodeGenGII::PidCount() const
{
    // Block entries are 8 bytes with the count at byte 6. The index 3 has to stay the same as in
    // PidTableAddress().
    return LeReader(m_programBase).u16At(ProgramBaseGII::FunctionBlocks + 8 * 3 + 6);
}

uint32_t TCodeGenGII::FifoBaseAddress() const
{
    return m_alloc->FunctionBlockA(5);
}

QByteArray TCodeGenGII::EncodedProgramBase() const
{
    QByteArray wire;
    RaiseCodeGenError(EncodeProgramBaseGII(m_programBase, wire));
    return wire;
}

// ---------------------------------------------------------------------------------
// Third generation

TCodeGenGIII::TCodeGenGIII(const QString &postfixPath, const QString &ladderPath, TAppProgram &project,
                           ControllerBasesSource &source)
    : TCodeGenGIII(postfixPath, ladderPath, LoadedProgram{}, project, source)
{
}

TCodeGenGIII::TCodeGenGIII(const QString &postfixPath, const QString &ladderPath, LoadedProgram loaded,
                           TAppProgram &project, ControllerBasesSource &source)
    : TCodeGenLater(postfixPath, ladderPath, std::move(loaded), project, source, ImageSize,
                    ProgramBaseGIII::RecordSize)
{
    // Must be sized before ReadController, because CreateAllocator passes this table to the
    // allocator and PidCount() later reads from it.
    m_blockTable = QByteArray(TBaseMemoryAllocGIII::BlockTableSize, '\0');
    ReadController(4, thirdGeneration);
}

TCodeGenGIII::~TCodeGenGIII() = default;

void TCodeGenGIII::CreateAllocator()
{
    if (m_loaded.ladder)
        m_alloc = std::make_unique<TMemoryAllocGIII>(m_project, std::move(m_loaded), m_ioMap, m_spec, m_programBase,
                                                     m_blockTable);
    else
        m_alloc =
            std::make_unique<TMemoryAllocGIII>(m_project, m_ladderPath, m_ioMap, m_spec, m_programBase, m_blockTable);
}

TBaseMemoryAllocGII &TCodeGenGIII::Map()
{
    return *m_alloc;
}

const TBaseMemoryAllocGII &TCodeGenGIII::Map() const
{
    return *m_alloc;
}

// Unlike the second generation, the memory map is not passed here; it serves only as the routine
// directory in GenerateCode.
int TCodeGenGIII::Allocate(int bank)
{
    return m_alloc->AllocateMemoryGIII(bank, m_identification);
}

uint32_t TCodeGenGIII::CodeStart() const
{
    return LeReader(m_programBase).u32At(ProgramBaseGIII::CodeStart);
}

// Works in the same order as the second generation, but both generators share one Routines object
// that uses the directory entries and the jump table word from the spec base.
void TCodeGenGIII::GenerateCode(TPfxParser &parser, T180Compiler &emitter, const TOperandDescription *descriptions)
{
    TBaseCodeGen::Routines routines;
    routines.directory = true;
    routines.entries = m_memoryMap;
    routines.jumpTable = m_alloc->SpecWord(TBaseMemoryAllocGIII::JumpTableOffset);
    LeWriter w(m_programBase);
    {
        TStartupCodeGIII startup(m_project, parser, routines, emitter, descriptions, *m_alloc);
        startup.GenerateStartupCodeGIII();
    }
    const int startupSize = emitter.CodeSize();
    w.setU16(ProgramBaseGIII::StartupSize, uint16_t(startupSize));
    w.setU16(ProgramBaseGIII::StartupChecksum, BaseChecksum(emitter.CodeStart(), startupSize));
    w.setU32(ProgramBaseGIII::ScanStart, CodeStart() + uint32_t(startupSize));
    {
        TScanCodeGIII scan(m_project, parser, routines, m_alloc->LadderProgram(), emitter, descriptions, *m_alloc);
        scan.GenerateScanCode(m_bank);
    }
    const int scanSize = emitter.CodeSize() - startupSize;
    w.setU16(ProgramBaseGIII::ScanSize, uint16_t(scanSize));
    w.setU16(ProgramBaseGIII::ScanChecksum, BaseChecksum(emitter.CodeStart() + startupSize, scanSize));
}

// Writes three head bytes, an index of 4 bytes per text and then the slots. With two texts the
// index entries start at bytes 3 and 7 and the first slot at byte 11.
int TCodeGenGIII::WriteTextConstants(uint8_t *bankStart, int room)
{
    int status = 0;
    const std::vector<QByteArray> texts = TextSlots(status);
    if (status != 0)
        return status;
    const int n = int(texts.size());
    if (n == 0) {
        if (room < 1)
            return ErrProgramArea;
        // Without texts the area is this single byte, with no count or index.
        bankStart[0] = 0x0A;
        return 0;
    }
    if (int64_t(n) * (TextSlotSize + 4) + 3 > room)
        return ErrProgramArea;
    bankStart[0] = 0xFA;
    bankStart[1] = ';';
    bankStart[2] = uint8_t(n);
    // Index entries {W number, slot offset}, then the texts.
    const TOperandDescription &descriptions = Descriptions();
    const int highest = TBaseLadElement::OperandMaxNumber(kTypeW);
    int k = 0;
    // Uses the same test and order as TextSlots(), so index entry k describes texts[k]. A change
    // to the selection must be made in both places.
    for (int number = 0; number <= highest && k < n; ++number) {
        int slot = -1;
        if (descriptions.DefinedValueIndex(kTypeW, number, slot) != 0 || slot < 0)
            continue;
        uint8_t *index = bankStart + 3 + 4 * k;
        index[0] = uint8_t(number & 0xFF);
        index[1] = uint8_t(number >> 8);
        // The offset counts from the first slot, not from the bank start, and is stored low byte
        // first.
        index[2] = uint8_t((TextSlotSize * k) & 0xFF);
        index[3] = uint8_t((TextSlotSize * k) >> 8);
        ++k;
    }
    uint8_t *first = bankStart + 3 + 4 * n;
    for (int s = 0; s < n; ++s) {
        uint8_t *slot = first + s * TextSlotSize;
        std::fill(slot, slot + TextSlotSize, 0);
        slot[0] = uint8_t(texts[size_t(s)].size());
        std::copy(texts[size_t(s)].begin(), texts[size_t(s)].end(), slot + 1);
    }
    return 0;
}

uint32_t TCodeGenGIII::PidTableAddress() const
{
    return m_alloc->FunctionBlockA(1);
}

int TCodeGenGIII::PidCount() const
{
    // Entry 1 of the separate block table, count at byte 14; the index must match
    // PidTableAddress().
    return LeReader(m_blockTable).u16At(8 * 1 + 6);
}

uint32_t TCodeGenGIII::FifoBaseAddress() const
{
    return m_alloc->FunctionBlockA(2);
}

QByteArray TCodeGenGIII::EncodedProgramBase() const
{
    // Works on a copy, so m_programBase stays unchanged. The checksum goes into the first word and
    // covers the bytes from 2 onwards, leaving itself out.
    QByteArray wire = m_programBase.left(ProgramBaseGIII::RecordSize);
    LeWriter(wire).setU16(0, BaseChecksum(wire, 2, ProgramBaseGIII::RecordSize - 2));
    return wire;
}
