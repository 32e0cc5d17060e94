/*
 * Converts the controller configuration between its records and their stored bytes. Reading and
 * writing both descend from the block through racks and modules to channels, taking each fixed
 * array in full. The read templates serve both reader types, while the write methods repeat the
 * same field order by hand, so a change to one side needs the same change on the other.
 * Whole-block conversion from and to a byte array goes through the shared record helpers.
 */
#include "korvel/project/CtrlConfigStruct.h"

#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>

QString ChannelConfigStruct::text() const { return fixedFieldText(shortText); }
void ChannelConfigStruct::setText(const QString &text) { setFixedFieldText(shortText, text); }

// The fields of each record in stored order, for LeReader and LeSpanReader alike.
namespace {

template <class In>
void readChannel(ChannelConfigStruct &c, In &in)
{
    c.kind = in.i32();
    readFixedField(in, c.shortText);
    c.unavailable = in.i32();
}

// All 37 channel records are read whatever channelCount says, because the layout is fixed: 88
// bytes up to the channels, 37 x 36 = 1,332 for them and 20 reserved make 1,440.
template <class In>
void readModule(ModuleConfigStruct &m, In &in)
{
    m.code = in.i32();
    m.kind = in.i32();
    m.status = in.i32();
    m.slot = in.i32();
    readFixedField(in, m.name);
    m.channelCount = in.i32();
    m.address = in.i32();
    for (ChannelConfigStruct &c : m.channels)
        readChannel(c, in);
    readFixedField(in, m.reserved);
}

// Unused module records are read too: 16 + 16 x 1,440 + 100 = 23,156 bytes, so the next rack
// starts at the right place even when moduleCount is wrong.
template <class In>
void readRack(RackConfigStruct &r, In &in)
{
    r.code = in.i32();
    r.status = in.i32();
    r.slotCount = in.i32();
    r.moduleCount = in.i32();
    for (ModuleConfigStruct &m : r.modules)
        readModule(m, in);
    readFixedField(in, r.reserved);
}

// The eight racks end at 20 + 8 x 23,156 = 185,268, which is SetupWordsOffset; the four words
// after them lead to FifoConfigOffset, 185,284.
template <class In>
void readCtrl(CtrlConfigStruct &cfg, In &in)
{
    cfg.modelCode = in.i32();
    cfg.prodStatus = in.i32();
    cfg.maxSlots = in.i32();
    cfg.maxRacks = in.i32();
    cfg.rackCount = in.i32();
    for (RackConfigStruct &r : cfg.racks)
        readRack(r, in);
    cfg.timerResolution = in.i32();
    cfg.analogScan = in.i32();
    cfg.textCount = in.i32();
    cfg.modelNumber = in.i32();
    readFixedField(in, cfg.fifoConfig);
    cfg.g3Compatible = in.i32();
    readFixedField(in, cfg.setupRest);
}

} // namespace

void ChannelConfigStruct::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readChannel(*this, r); });
}

void ChannelConfigStruct::write(LeWriter &out) const
{
    out.i32(kind);
    writeFixedField(out, shortText);
    out.i32(unavailable);
}

QString ModuleConfigStruct::moduleName() const { return fixedFieldText(name); }
void ModuleConfigStruct::setModuleName(const QString &text) { setFixedFieldText(name, text); }

void ModuleConfigStruct::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readModule(*this, r); });
}

// Writes the stored channelCount unclamped and every channel record, so unused channels and odd
// counts survive a read and write.
void ModuleConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(kind).i32(status).i32(slot);
    writeFixedField(out, name);
    out.i32(channelCount).i32(address);
    for (const ChannelConfigStruct &c : channels)
        c.write(out);
    writeFixedField(out, reserved);
}

void RackConfigStruct::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readRack(*this, r); });
}

void RackConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(status).i32(slotCount).i32(moduleCount);
    for (const ModuleConfigStruct &m : modules)
        m.write(out);
    writeFixedField(out, reserved);
}

void CtrlConfigStruct::read(LeReader &in)
{
    readRecordFields(in, Size, [this](auto &r) { readCtrl(*this, r); });
}

void CtrlConfigStruct::write(LeWriter &out) const
{
    out.i32(modelCode).i32(prodStatus).i32(maxSlots).i32(maxRacks).i32(rackCount);
    for (const RackConfigStruct &r : racks)
        r.write(out);
    out.i32(timerResolution).i32(analogScan).i32(textCount).i32(modelNumber);
    writeFixedField(out, fifoConfig);
    out.i32(g3Compatible);
    writeFixedField(out, setupRest);
}

bool CtrlConfigStruct::fromBytes(const QByteArray &bytes)
{
    return readRecordBytes(*this, bytes);
}

QByteArray CtrlConfigStruct::toBytes() const
{
    return writeRecordBytes(*this);
}
