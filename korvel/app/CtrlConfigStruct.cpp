/*
 * Converts the controller configuration between a tree of records and one block of bytes of fixed
 * size. The configuration holds racks, a rack holds modules and a module holds channels; each
 * level reads or writes its own fields and passes the same reader or writer down, which carries
 * the position. Every read must therefore visit the same fields in the same order as its write.
 * Counts are stored as they come and are limited only when asked for through the used... methods.
 */
#include "korvel/app/CtrlConfigStruct.h"

#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <memory>

namespace {

// N goes along as the length because bytes taken in by readField need not contain a zero.
template <std::size_t N>
QString fieldText(const std::array<char, N> &field)
{
    return platform::Cp1252::decodeZ(field.data(), qsizetype(N));
}

// Stores the text cut to N - 1 bytes, zero-filled behind it.
template <std::size_t N>
void setFieldText(std::array<char, N> &field, const QString &text)
{
    // Clearing first removes the rest of a longer old text and leaves the last byte zero. With N =
    // 8, a text of 10 encoded bytes keeps its first 7 and byte 7 stays zero.
    field.fill('\0');
    const QByteArray b = platform::Cp1252::encode(text);
    std::copy_n(b.constData(), std::min<qsizetype>(b.size(), qsizetype(N) - 1), field.data());
}

// Takes all N bytes as they are, including those behind a zero, so that writeField can give back
// the same bytes.
template <std::size_t N>
void readField(LeReader &in, std::array<char, N> &field)
{
    in.read(field.data(), qsizetype(N));
}

template <std::size_t N>
void writeField(LeWriter &out, const std::array<char, N> &field)
{
    out.bytes(field.data(), qsizetype(N));
}

} // namespace

QString ChannelConfigStruct::text() const { return fieldText(shortText); }
void ChannelConfigStruct::setText(const QString &text) { setFieldText(shortText, text); }

void ChannelConfigStruct::read(LeReader &in)
{
    kind = in.i32();
    readField(in, shortText);
    unavailable = in.i32();
}

void ChannelConfigStruct::write(LeWriter &out) const
{
    out.i32(kind);
    writeField(out, shortText);
    out.i32(unavailable);
}

// The stored count may be negative or too large; -1 gives 0 and MaxChannels + 5 gives MaxChannels,
// so the result is a valid loop limit for channels.
int ModuleConfigStruct::usedChannels() const { return std::clamp<int32_t>(channelCount, 0, MaxChannels); }
QString ModuleConfigStruct::moduleName() const { return fieldText(name); }
void ModuleConfigStruct::setModuleName(const QString &text) { setFieldText(name, text); }

void ModuleConfigStruct::read(LeReader &in)
{
    code = in.i32();
    kind = in.i32();
    status = in.i32();
    slot = in.i32();
    readField(in, name);
    channelCount = in.i32();
    address = in.i32();
    // All channel places are read, not just usedChannels(), because unused ones take up room too;
    // stopping early would shift everything behind them.
    for (ChannelConfigStruct &c : channels)
        c.read(in);
    readField(in, reserved);
}

void ModuleConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(kind).i32(status).i32(slot);
    writeField(out, name);
    out.i32(channelCount).i32(address);
    for (const ChannelConfigStruct &c : channels)
        c.write(out);
    writeField(out, reserved);
}

// Limits moduleCount, not slotCount, which is a separate field and is not checked here.
int RackConfigStruct::usedModules() const { return std::clamp<int32_t>(moduleCount, 0, MaxModules); }

void RackConfigStruct::read(LeReader &in)
{
    code = in.i32();
    status = in.i32();
    slotCount = in.i32();
    moduleCount = in.i32();
    for (ModuleConfigStruct &m : modules)
        m.read(in);
    readField(in, reserved);
}

void RackConfigStruct::write(LeWriter &out) const
{
    out.i32(code).i32(status).i32(slotCount).i32(moduleCount);
    for (const ModuleConfigStruct &m : modules)
        m.write(out);
    writeField(out, reserved);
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
    // These fields lie behind all racks, so changing MaxRacks, MaxModules or MaxChannels moves
    // them and breaks the reading of blocks stored before.
    timerResolution = in.i32();
    analogScan = in.i32();
    textCount = in.i32();
    modelNumber = in.i32();
    readField(in, fifoConfig);
    g3Compatible = in.i32();
    readField(in, setupRest);
}

void CtrlConfigStruct::write(LeWriter &out) const
{
    out.i32(modelCode).i32(prodStatus).i32(maxSlots).i32(maxRacks).i32(rackCount);
    for (const RackConfigStruct &r : racks)
        r.write(out);
    out.i32(timerResolution).i32(analogScan).i32(textCount).i32(modelNumber);
    writeField(out, fifoConfig);
    out.i32(g3Compatible);
    writeField(out, setupRest);
}

bool CtrlConfigStruct::fromBytes(const QByteArray &bytes)
{
    // Both shorter and longer blocks are refused.
    if (bytes.size() != Size)
        return false;
    // Parse into a scratch record so that the caller's record is left as it was on
    // failure (the reader cannot fail on a buffer of the right size, but keep it so).
    auto tmp = std::make_unique<CtrlConfigStruct>();
    LeReader in(bytes);
    tmp->read(in);
    // Asked once after the whole tree, which is why the nested read methods report nothing
    // themselves.
    if (!in.ok())
        return false;
    *this = *tmp;
    return true;
}

QByteArray CtrlConfigStruct::toBytes() const
{
    QByteArray out;
    // This only sets room aside; the length comes from what write() appends, which must add up to
    // Size for fromBytes to accept the block again.
    out.reserve(Size);
    LeWriter w(out);
    write(w);
    return out;
}
