#include "korvel/project/CtrlConfigStruct.h"

#include "support/ByteBuffer.h"
#include "support/FixedRecord.h"

#include <algorithm>

QString ChannelConfigStruct::text() const { return fixedFieldText(shortText); }
void ChannelConfigStruct::setText(const QString &text) { setFixedFieldText(shortText, text); }

void ChannelConfigStruct::read(LeReader &in)
{
    kind = in.i32();
    readFixedField(in, shortText);
    unavailable = in.i32();
}

void ChannelConfigStruct::write(LeWriter &out) const
{
    out.i32(kind);
    writeFixedField(out, shortText);
    out.i32(unavailable);
}

int ModuleConfigStruct::usedChannels() const { return std::clamp<int32_t>(channelCount, 0, MaxChannels); }
QString ModuleConfigStruct::moduleName() const { return fixedFieldText(name); }
void ModuleConfigStruct::setModuleName(const QString &text) { setFixedFieldText(name, text); }

void ModuleConfigStruct::read(LeReader &in)
{
    code = in.i32();
    kind = in.i32();
    status = in.i32();
    slot = in.i32();
    readFixedField(in, name);
    channelCount = in.i32();
    address = in.i32();
    for (ChannelConfigStruct &c : channels)
        c.read(in);
    readFixedField(in, reserved);
}

void ModuleConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(kind).i32(status).i32(slot);
    writeFixedField(out, name);
    out.i32(channelCount).i32(address);
    for (const ChannelConfigStruct &c : channels)
        c.write(out);
    writeFixedField(out, reserved);
}

int RackConfigStruct::usedModules() const { return std::clamp<int32_t>(moduleCount, 0, MaxModules); }

void RackConfigStruct::read(LeReader &in)
{
    code = in.i32();
    status = in.i32();
    slotCount = in.i32();
    moduleCount = in.i32();
    for (ModuleConfigStruct &m : modules)
        m.read(in);
    readFixedField(in, reserved);
}

void RackConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(status).i32(slotCount).i32(moduleCount);
    for (const ModuleConfigStruct &m : modules)
        m.write(out);
    writeFixedField(out, reserved);
}

int CtrlConfigStruct::usedRacks() const { return std::clamp<int32_t>(rackCount, 0, MaxRacks); }

void CtrlConfigStruct::read(LeReader &in)
{
    modelCode = in.i32();
    prodStatus = in.i32();
    maxSlots = in.i32();
    maxRacks = in.i32();
    rackCount = in.i32();
    for (RackConfigStruct &r : racks)
        r.read(in);
    timerResolution = in.i32();
    analogScan = in.i32();
    textCount = in.i32();
    modelNumber = in.i32();
    readFixedField(in, fifoConfig);
    g3Compatible = in.i32();
    readFixedField(in, setupRest);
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
