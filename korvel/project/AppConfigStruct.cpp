/*
 * Holds the fixed-size project record and the rules around it: conversion to and from bytes,
 * tables of controller models, project ids and the descriptor file. Reading and writing go through
 * three stretches in stored order, which are the fields before the controller block, the block
 * itself and the fields behind it. The descriptor file functions pass the record through a file
 * manager and report failures as non-zero status codes. To read a file, Open or OpenBytes must
 * succeed before ReadBody is called.
 */
#include "korvel/project/AppConfigStruct.h"

#include "support/Texts.h"

#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/DayCount.h"
#include "support/FixedRecord.h"
#include "support/TFileMannager.h"

#include <cmath>

void AppConfigStruct::clear()
{
    *this = AppConfigStruct();
}

void AppConfigStruct::reset()
{
    // Must come first, as it would wipe the three values set below. They are the ones that differ
    // from a plain cleared record.
    clear();
    ctrl.analogScan = -1;
    permissionMask = 0xFFFF;
    pidScanMs = 200;
}

QString AppConfigStruct::nameText() const { return fixedFieldText(name); }
void AppConfigStruct::setNameText(const QString &text) { setFixedFieldText(name, text); }
// The text is cut after encoding, so `size` counts bytes. CP1252 uses one byte per character, so
// the cut never splits one: " pump 1 " with size 4 gives "PUMP". A shorter name is not padded.
QByteArray AppConfigStruct::programName(int size) const
{
    return platform::Cp1252::encode(nameText().toUpper().trimmed()).left(size);
}
QString AppConfigStruct::descriptionText() const { return fixedFieldText(description); }
void AppConfigStruct::setDescriptionText(const QString &text) { setFixedFieldText(description, text); }
QString AppConfigStruct::responsibleText() const { return fixedFieldText(responsible); }
void AppConfigStruct::setResponsibleText(const QString &text) { setFixedFieldText(responsible, text); }
QString AppConfigStruct::companyText() const { return fixedFieldText(company); }
void AppConfigStruct::setCompanyText(const QString &text) { setFixedFieldText(company, text); }

namespace {

// The fields in front of the controller block (OffCtrlConfig bytes) and behind it, in
// stored order, for LeReader and LeSpanReader alike.
template <class In>
void readHead(AppConfigStruct &a, In &in)
{
    // Each call moves the reader on, so the order of these lines is the file format. It has to
    // match write line by line.
    a.version = in.i32();
    a.revision = in.i32();
    a.createdWith = in.i32();
    // The pad bytes are kept in the record and written back, so a file that is read and saved does
    // not lose them.
    readFixedField(in, a.pad12);
    a.created = in.f64();
    a.lastLoad = in.f64();
    a.lastChange = in.f64();
    a.savedWith = in.i32();
    readFixedField(in, a.name);
    readFixedField(in, a.description);
    readFixedField(in, a.responsible);
    readFixedField(in, a.company);
    a.nodeAddress = in.i32();
    a.nvCountR = in.u16();
    a.nvCountM = in.u16();
    a.nvCountD = in.u16();
    a.nvCountX = in.u16();
    a.flCountR = in.u16();
    a.flCountM = in.u16();
    a.flCountD = in.u16();
    a.flWord4 = in.u16();
    a.nvOffR = in.u16();
    a.nvOffM = in.u16();
    a.nvOffD = in.u16();
    a.nvOffX = in.u16();
    a.allocWord488 = in.u16();
    readFixedField(in, a.pad490);
}

template <class In>
void readTail(AppConfigStruct &a, In &in)
{
    a.reserved = in.i32();
    a.projectId = in.i32();
    readFixedField(in, a.projectPassword);
    readFixedField(in, a.appPassword);
    a.permissionMask = in.i32();
    // The offset and counts for L stand here, apart from those for R, M, D and X in the head, and
    // each is followed by its own pad bytes.
    a.nvOffL = in.u16();
    readFixedField(in, a.pad186206);
    a.nvCountL = in.u16();
    readFixedField(in, a.pad186210);
    a.flCountL = in.u16();
    readFixedField(in, a.pad186214);
    a.pidScanMs = in.i32();
    a.setupWord = in.i32();
    readFixedField(in, a.setupData);
    a.setupFlag = in.u8();
    a.codeCurrent = in.u8();
    readFixedField(in, a.pad186574);
}

// The bytes from the end of the controller block to the end of the record. The assertion below
// stops the build if a change in the block's size would shift the tail.
constexpr int TailSize = AppConfigStruct::Size - AppConfigStruct::OffReserved;
static_assert(AppConfigStruct::OffCtrlConfig + CtrlConfigStruct::Size == AppConfigStruct::OffReserved);

} // namespace

void AppConfigStruct::read(LeReader &in)
{
    // The generic lambda lets readRecordFields pass in either reader type. The sizes given must
    // equal what readHead and readTail consume.
    readRecordFields(in, OffCtrlConfig, [this](auto &r) { readHead(*this, r); });
    ctrl.read(in);
    readRecordFields(in, TailSize, [this](auto &r) { readTail(*this, r); });
}

// Mirrors readHead, the controller block and readTail. A new field has to go in at the same place
// on both sides, and the record's size constants must follow.
void AppConfigStruct::write(LeWriter &out) const
{
    out.i32(version).i32(revision).i32(createdWith);
    writeFixedField(out, pad12);
    out.f64(created).f64(lastLoad).f64(lastChange).i32(savedWith);
    writeFixedField(out, name);
    writeFixedField(out, description);
    writeFixedField(out, responsible);
    writeFixedField(out, company);
    out.i32(nodeAddress);
    out.u16(nvCountR).u16(nvCountM).u16(nvCountD).u16(nvCountX);
    out.u16(flCountR).u16(flCountM).u16(flCountD).u16(flWord4);
    out.u16(nvOffR).u16(nvOffM).u16(nvOffD).u16(nvOffX);
    out.u16(allocWord488);
    writeFixedField(out, pad490);
    ctrl.write(out);
    out.i32(reserved).i32(projectId);
    writeFixedField(out, projectPassword);
    writeFixedField(out, appPassword);
    out.i32(permissionMask);
    out.u16(nvOffL);
    writeFixedField(out, pad186206);
    out.u16(nvCountL);
    writeFixedField(out, pad186210);
    out.u16(flCountL);
    writeFixedField(out, pad186214);
    out.i32(pidScanMs).i32(setupWord);
    writeFixedField(out, setupData);
    out.u8(setupFlag).u8(codeCurrent);
    writeFixedField(out, pad186574);
}

bool AppConfigStruct::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray AppConfigStruct::toBytes() const
{
    return writeRecordBytes(*this);
}

double AppConfigStruct::toDayCount(const QDateTime &when)
{
    return DayCountOf(when);
}

QDateTime AppConfigStruct::fromDayCount(double days)
{
    return DateOfDayCount(days);
}

double AppConfigStruct::now()
{
    return DayCountNow();
}

// ---------------------------------------------------------------------------------
// Controller model classes

namespace ControllerModels {

// Lists the exceptions, so a code it does not know, such as 0, counts as first generation.
bool IsFirstGenerationModel(int32_t modelCode)
{
    switch (modelCode) {
    case 700: case 720: case 900: case 902: case 910: case 920: case 921: case 950:
        return false;
    default:
        return true;
    }
}

// Not the opposite of IsFirstGenerationModel: 700, 720 and 902 give false in both.
bool IsGIIModel(int32_t modelCode)
{
    switch (modelCode) {
    case 900: case 910: case 920: case 921: case 950:
        return true;
    default:
        return false;
    }
}

// Model 700 alone is not enough; the processor code decides.
bool IsGIIFctModel(int32_t modelCode, int32_t processorCode)
{
    return modelCode == 700 && processorCode == FctProcessorCode;
}

// 902 qualifies with whatever processor. 720 qualifies unless it has the processor that
// IsGIIFctModel asks for.
bool IsG3Model(int32_t modelCode, int32_t processorCode)
{
    return modelCode == 902 || (modelCode == 720 && processorCode != FctProcessorCode);
}

// A terminal type or model of 0 is accepted with anything. Otherwise the model sets the range: 200
// takes 1, 2 and 4 to 7 but not 3, while 500 takes 2 to 7. Models from 700 up that are listed take
// every type, and an unlisted model takes none.
bool IsMmiTypeSupported(int32_t modelCode, int32_t terminalType)
{
    if (terminalType == 0 || modelCode == 0)
        return true;
    switch (modelCode) {
    case 200:
        return terminalType == 1 || terminalType == 2 || (terminalType >= 4 && terminalType <= 7);
    case 202: case 251: case 300: case 600:
        return terminalType == 2 || (terminalType >= 4 && terminalType <= 7);
    case 500: case 501:
        return terminalType >= 2 && terminalType <= 7;
    case 700: case 720: case 900: case 902: case 910: case 950:
        return true;
    default:
        return false;
    }
}

// The order of the rows matters because both searches return the first match. 900 and 910 each
// stand in two rows, so FindIdentRow reaches only the earlier one. The NotIdentified row ends the
// table and must stay last.
const std::array<IdentRow, 17> &IdentTable()
{
    static const std::array<IdentRow, 17> table = {{
        {0, 255, 0, 0},
        {200, 1, 700, 1},
        {202, 1, 700, 1},
        {251, 6, 100, 1},
        {300, 2, 400, 0},
        {500, 4, 100, 0},
        {501, 4, 100, 0},
        {600, 5, 100, 0},
        {950, 21, 0, 0},
        {900, 17, 0, 0},
        {910, 18, 0, 0},
        {900, 19, 0, 0},
        {910, 20, 0, 0},
        {700, 32, 2000, 0},
        {902, 22, 1000, 0},
        {720, 33, 1000, 0},
        {NotIdentified, 0, 0, 0},
    }};
    return table;
}

// Several models can share a device model; the first row wins. Without a match the result is
// NotIdentified, so callers must check for it.
int32_t ModelForDeviceModel(int32_t deviceModel)
{
    for (const IdentRow &row : IdentTable()) {
        if (row.modelCode == NotIdentified)
            break;
        if (row.deviceModel == deviceModel)
            return row.modelCode;
    }
    return NotIdentified;
}

// The pointer goes into the static table and stays valid; it is null for a model not listed and
// for NotIdentified itself.
const IdentRow *FindIdentRow(int32_t modelCode)
{
    for (const IdentRow &row : IdentTable()) {
        if (row.modelCode == NotIdentified)
            break;
        if (row.modelCode == modelCode)
            return &row;
    }
    return nullptr;
}

} // namespace ControllerModels

// ---------------------------------------------------------------------------------
// Project ids

namespace ProjectIds {

// Folds any seed into 1..65535, so an id is never 0. 65535 stays as it is and 65536 becomes 1. A
// seed of 0 leaves the remainder -1, which is lifted to 65534 and gives 65535.
int32_t FromSeed(int64_t seed)
{
    const int64_t r = (seed - 1) % 65535;
    return int32_t((r < 0 ? r + 65535 : r) + 1);
}

int32_t Next(int32_t &seed)
{
    // Widened to 64 bits before adding, so the largest int32_t does not overflow. The caller's
    // seed is replaced by the new id, and after 65535 comes 1.
    seed = FromSeed(int64_t(seed) + 1);
    return seed;
}

} // namespace ProjectIds

// ---------------------------------------------------------------------------------
// .PJW file

namespace DescriptorFile {

int Write(TFileMannager &file, const QString &path, const AppConfigStruct &record)
{
    int status = file.CreateFile(path, QString::fromLatin1(AppConfigStruct::FileDescription), true,
                                 AppConfigStruct::FileType);
    // A failed create returns its own status and nothing is written.
    return status != 0 ? status : file.WriteAndClose(record.toBytes());
}

// After an open with `status`: the file's version when it opened, else 0.
static int versionAfterOpen(TFileMannager &file, int status, int &version)
{
    // Set first, so a failed open does not leave the caller with an old version number.
    version = 0;
    if (status != 0)
        return status;
    file.GetVersion(version);
    return 0;
}

int Open(TFileMannager &file, const QString &path, int &version)
{
    return versionAfterOpen(file, file.OpenFile(path, 0), version);
}

int OpenBytes(TFileMannager &file, const QByteArray &fileBytes, int &version)
{
    return versionAfterOpen(file, file.OpenBytes(fileBytes, 0), version);
}

int ReadBody(TFileMannager &file, AppConfigStruct &record)
{
    // Bytes in memory are read where they are, without a copy of the body.
    if (const char *inPlace = file.ReadInPlace(AppConfigStruct::Size)) {
        LeReader in(inPlace, AppConfigStruct::Size);
        record.read(in);
        return 0;
    }
    // Reached when the file offers no pointer to its bytes; the body is then read into a buffer.
    QByteArray body;
    const int status = file.Read(body, AppConfigStruct::Size);
    if (status != 0)
        return status;
    // A read can succeed and still bring too few bytes. That gets its own error code, and the
    // record is left untouched, as it is after a failed read.
    if (body.size() != AppConfigStruct::Size)
        return file.ErrorBase() + FileError::ShortRecord;
    // A body of the record's size is always read whole: in place, without a copy.
    LeReader in(body);
    record.read(in);
    return 0;
}

} // namespace DescriptorFile

// The caller supplies the date format. It is not called for a project that was never loaded, which
// gets a fixed text instead.
QString AppConfigStruct::lastLoadText(const std::function<QString(double)> &format) const
{
    return everLoaded() ? format(lastLoad) : LoadText(63901);
}
