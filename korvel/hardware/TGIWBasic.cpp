/*
 * Operates two remote I/O units through the register, block and data transfers of TSIOAccess. A
 * bare object serves until CreateByType has read the identification and swapped in a model object,
 * whose behaviour follows from a layout table. The model works on local copies: reads replace a
 * copy once the transfer has succeeded, getters decode it, and the gain, offset and filter setters
 * change it and then send the bytes concerned. The copies start zeroed, so ReadConfiguration has
 * to succeed before getters reflect the unit or setters build on its real settings.
 * SaveConfiguration finishes by asking the unit to store.
 */
#include "korvel/hardware/TGIWBasic.h"

#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <cmath>

namespace {

constexpr int kNoIdentification = TSIOAccess::ErrNoStatusRead; // 19353
constexpr uint8_t kUnitAnswers = 'Z';
constexpr int kFilterByte = 2;
constexpr uint8_t kDefaultFilter = 0xF7; // 8 samples, slew index 15
// Only gain kinds 6 and 7 use a limit, so the input and output values are passed along without
// effect on kinds 1, 2, 4 and 5.
constexpr int kGainLimitInput = 50, kGainLimitOutput = 100, kGainLimitFrequency = 100;
constexpr double kCloseEnough = 1e-6;

uint16_t wordAt(const QByteArray &b, int at)
{
    return LeReader(b).u16At(at);
}

void setWord(QByteArray &b, int at, uint16_t v)
{
    LeWriter(b).setU16(at, v);
}

// The best fraction q / p for `gain`, q over 1..qMax outside and p over 1..pMax inside;
// the first of equal candidates wins and a candidate closer than 1e-6 ends the search.
void bestFraction(double gain, int qMax, int pMax, uint8_t &p, uint8_t &q)
{
    // A negative distance marks that no candidate has been taken yet, so the first fraction is
    // accepted whatever its error.
    double best = -1;
    for (int qq = 1; qq <= qMax; ++qq)
        for (int pp = 1; pp <= pMax; ++pp) {
            const double d = std::fabs(double(qq) / pp - gain);
            // The strict comparison keeps the earliest fraction. For 0.75 the search passes 1/1
            // and 2/3, then stops at q = 3, p = 4 and never reaches 6/8.
            if (best < 0 || d < best) {
                best = d;
                q = uint8_t(qq);
                p = uint8_t(pp);
                if (d < kCloseEnough)
                    return;
            }
        }
}

// x + 0.5 with the fraction discarded, when it fits a byte.
bool roundedByte(double x, uint8_t &out)
{
    const double r = std::trunc(x + 0.5);
    // NaN, infinity and large values must be refused before the cast, because converting them to a
    // byte would be undefined.
    if (!std::isfinite(r) || r < 0 || r > 255)
        return false;
    out = uint8_t(r);
    return true;
}

// floor(x + 0.5) shifted right by `shift`, when it lies in 0..65535.
bool roundedWord(double x, int shift, uint16_t &out)
{
    const double r = std::floor(x + 0.5);
    // The bound is the largest number that still shifts down to 65535; for a shift of 2 that is
    // 262143. Rounding comes first, then the shift drops the low bits.
    if (!std::isfinite(r) || r < 0 || r > double(0xFFFF << shift | ((1 << shift) - 1)))
        return false;
    out = uint16_t(int64_t(r) >> shift);
    return true;
}

} // namespace

// --- the bare base -------------------------------------------------------------------

TGIWBasic::TGIWBasic(TMplComPort *port, int station, int16_t moduleAddress)
    : TSIOAccess(port, station, moduleAddress)
{
}

TGIWBasic::~TGIWBasic() = default;

std::unique_ptr<TGIWBasic> TGIWBasic::Create(TMplComPort *port, int station, int16_t moduleAddress)
{
    return std::make_unique<TGIWBasic>(port, station, moduleAddress);
}

int TGIWBasic::CreateByType(std::unique_ptr<TGIWBasic> &unit)
{
    if (!unit)
        return ErrNotRecognised;
    uint8_t ident[TSIOAccess::IdentSize] = {};
    // A failed read returns before anything is replaced, so the caller can try again with the same
    // object.
    if (const int r = unit->ReadRegisters(0, TSIOAccess::IdentSize, ident))
        return r;
    if (ident[0] != kUnitAnswers)
        return ErrNotRecognised;
    std::unique_ptr<TGIWBasic> model;
    // The type sits in the upper five bits: 8 to 15 gives 1, 16 to 23 gives 2. The low three bits
    // do not affect the choice.
    switch (ident[2] / 8) {
    case UnitGIW590: model = std::make_unique<TGIW590>(unit->Port(), unit->Station(), unit->ModuleAddress()); break;
    case UnitGIW360: model = std::make_unique<TGIW360>(unit->Port(), unit->Station(), unit->ModuleAddress()); break;
    default: return ErrNotRecognised;
    }
    // The new object is built from port, station and address only, so these two members must be
    // carried over before the old object goes.
    model->Sleep = unit->Sleep;
    model->Transport = unit->Transport;
    // The old object is destroyed here; raw pointers or references to it are invalid afterwards.
    unit = std::move(model);
    return 0;
}

int TGIWBasic::ReadConfiguration() { return kNoIdentification; }
// The error code comes back in place of a count, so on a bare object the result must not be used
// as a loop bound.
int TGIWBasic::AnalogOutputCount() { return kNoIdentification; }
int TGIWBasic::SpareCount1() { return kNoIdentification; }
int TGIWBasic::SpareCount2() { return 0; }
int TGIWBasic::AnalogInputCount() { return 0; }
int TGIWBasic::FrequencyOutputCount() { return 0; }
int TGIWBasic::MaxSamples() { return 0; }
QString TGIWBasic::InputRangeText() { return LoadText(60431); }
QString TGIWBasic::OutputRangeText() { return LoadText(60431); }
bool TGIWBasic::CalibrationLimits(bool, bool, double &, double &) { return false; }
int TGIWBasic::ReadInputImage() { return kNoIdentification; }
uint16_t TGIWBasic::AnalogInputRaw(int) { return 0; }
bool TGIWBasic::DigitalInput(int) { return false; }
int TGIWBasic::WriteAnalogOutput(int, uint16_t) { return kNoIdentification; }
int TGIWBasic::SetDigitalOutput(int, bool) { return kNoIdentification; }
int TGIWBasic::WriteFrequencyOutput(int, uint16_t, uint16_t) { return kNoIdentification; }
int TGIWBasic::ReadIdentification() { return kNoIdentification; }
uint8_t TGIWBasic::IdentificationByte1() { return 0; }
uint8_t TGIWBasic::IdentificationByte2() { return 0; }
uint8_t TGIWBasic::IdentificationByte3() { return 0; }
uint8_t TGIWBasic::IdentificationByte4() { return 0; }
int TGIWBasic::ReadConfigBlock() { return kNoIdentification; }
int TGIWBasic::SampleCount() { return 0; }
int TGIWBasic::SlewIndex() { return 0; }
double TGIWBasic::InputGain(int) { return 0.0; }
double TGIWBasic::InputOffset(int) { return 0.0; }
double TGIWBasic::OutputGain(int) { return 0.0; }
double TGIWBasic::OutputOffset(int) { return 0.0; }
double TGIWBasic::FrequencyGain(int) { return 0.0; }
double TGIWBasic::FrequencyOffset(int) { return 0.0; }
int TGIWBasic::SaveConfiguration() { return kNoIdentification; }
int TGIWBasic::WriteDefaults() { return kNoIdentification; }
int TGIWBasic::SetSlewIndex(int) { return kNoIdentification; }
int TGIWBasic::SetSampleCount(int) { return kNoIdentification; }
int TGIWBasic::SetInputGain(int, double) { return kNoIdentification; }
int TGIWBasic::SetInputOffset(int, double) { return kNoIdentification; }
int TGIWBasic::SetOutputGain(int, double) { return kNoIdentification; }
int TGIWBasic::SetOutputOffset(int, double) { return kNoIdentification; }
int TGIWBasic::SetFrequencyGain(int, double) { return kNoIdentification; }
int TGIWBasic::SetFrequencyOffset(int, double) { return kNoIdentification; }

double TGIWBasic::RawToScaled(uint16_t raw, double minimum, double maximum)
{
    // Raw 4095 gives the maximum, and 2048 on a 0..10 range gives about 5.001. Raw is not limited
    // to 4095, so larger words give values beyond the maximum.
    return minimum + raw * (maximum - minimum) / 4095.0;
}

int TGIWBasic::ScaledToRaw(double value, double minimum, double maximum, uint16_t &raw)
{
    // Equal ends would make the division below divide by zero. A reversed range is allowed.
    if (maximum == minimum)
        return ErrInvalidParams;
    // On a 0..10 range, 5 becomes 2047.5 + 0.5 = 2048. The test below allows the full word rather
    // than 4095, so 20 on the same range passes as 8190.
    const double r = std::trunc((value - minimum) * 4095.0 / (maximum - minimum) + 0.5);
    if (!std::isfinite(r) || r < 0 || r > 0xFFFF)
        return ErrInvalidParams;
    raw = uint16_t(r);
    return 0;
}

// Read kinds take `word` and fill `percent`; write kinds do the reverse. Kinds 1 and 2 count in
// steps of 4, kinds 7 and 8 in steps of 16, and kinds 5 and 6 use a reciprocal scale.
int TGIWBasic::ConvertOffsetWord(int kind, double &percent, uint16_t &word)
{
    switch (kind) {
    case 1: percent = (word * 4.0) * 100.0 / 4095.0; return 0;
    // 50 % becomes 2048 and is stored as 512, which kind 1 reads back as about 50.01 %. A clearly
    // negative percent rounds below zero and is refused.
    case 2: return roundedWord(percent * 4095.0 / 100.0, 2, word) ? 0 : ErrInvalidParams;
    // On the reciprocal scale a larger percent means a smaller word: 0 % is stored as 3597 and 100
    // % as 3145. Word 0 is answered with 0 % to avoid the division.
    case 5: percent = word != 0 ? (500000.0 / word - 139.0) * 100.0 / 20.0 : 0.0; return 0;
    case 6: {
        // A percent at or below -695 would divide by zero or by a negative number.
        const double divisor = percent * 20.0 / 100.0 + 139.0;
        if (!(divisor > 0))
            return ErrInvalidParams;
        return roundedWord(500000.0 / divisor, 0, word) ? 0 : ErrInvalidParams;
    }
    case 7: percent = (word * 16.0) * 100.0 / 4095.0; return 0;
    case 8: return roundedWord(percent * 4095.0 / 100.0, 4, word) ? 0 : ErrInvalidParams;
    default: return ErrInvalidParams;
    }
}

// Read kinds fill `value` from the two bytes, write kinds fill the bytes from `value`. The read
// kinds must match the writer: kind 1 undoes 2, 4 and 5, while kind 6 undoes 7.
int TGIWBasic::ConvertGainBytes(int kind, int limit, uint8_t &p, uint8_t &q, double &value)
{
    switch (kind) {
    // A zero denominator reads as gain 1, so a block that is still zeroed reports unity gain
    // instead of dividing by zero.
    case 1: value = p == 0 ? 1.0 : double(q) / p; return 0;
    case 2:
    case 4:
    case 5: {
        if (!std::isfinite(value))
            return ErrInvalidParams;
        // The kinds differ only in how far the search may go. A gain out of reach is not refused
        // but lands on the nearest fraction: with kind 2, 100 becomes 64/1 and 0 becomes 1/100.
        const int qMax = kind == 2 ? 64 : kind == 4 ? 100 : 255;
        const int pMax = kind == 5 ? 255 : 100;
        bestFraction(value, qMax, pMax, p, q);
        return 0;
    }
    case 6:
        if (limit <= 0)
            return ErrInvalidParams;
        // One of the two bytes is expected to equal the limit. With limit 100, p = 100 and q = 50
        // read as 0.5, while p = 50 reads as 100 / 50 = 2 without looking at q.
        value = p >= limit ? double(q) / limit : p == 0 ? 0.0 : double(limit) / p;
        return 0;
    case 7: {
        if (!std::isfinite(value) || limit <= 0 || limit > 255)
            return ErrInvalidParams;
        // Results are collected locally so that a refused value leaves the caller's bytes
        // unchanged.
        uint8_t pp = 0, qq = 0;
        // Fixing the larger side at the limit keeps the other at or below it. With limit 100, 0.5
        // gives q = 50, p = 100, and 2 gives q = 100, p = 50.
        if (value <= 1) {
            pp = uint8_t(limit);
            if (!roundedByte(limit * value, qq))
                return ErrInvalidParams;
        } else {
            qq = uint8_t(limit);
            if (!roundedByte(limit / value, pp))
                return ErrInvalidParams;
        }
        p = pp;
        q = qq;
        return 0;
    }
    default: return ErrInvalidParams;
    }
}

// --- the models ----------------------------------------------------------------------

TGIWModel::TGIWModel(TMplComPort *port, int station, int16_t moduleAddress, const Layout &layout)
    : TGIWBasic(port, station, moduleAddress)
    , m_layout(layout)
    , m_inputs(layout.inputImageSize, '\0')
    , m_outputs(layout.outputImageSize, '\0')
    , m_block(BlockSize(), '\0')
    , m_ident(IdentSize, '\0')
{
    // BlockSize() in the initialisers above already reads m_layout, so that member must stay
    // declared ahead of the byte arrays.
    m_unitType = layout.unitType;
}

int TGIWModel::Mask() const
{
    return wordAt(m_block, 0);
}

// Changes the copy only; nothing is transferred here.
void TGIWModel::SetMask(int mask)
{
    setWord(m_block, 0, uint16_t(mask));
}

int TGIWModel::ReadStatusBlock(QByteArray &status)
{
    // Read into a local buffer so that the caller's status keeps its old content when the transfer
    // fails.
    QByteArray s(m_layout.statusSize, '\0');
    if (const int r = ReadRegisters(6, m_layout.statusSize, reinterpret_cast<uint8_t *>(s.data())))
        return r;
    status = s;
    return 0;
}

QString TGIWModel::InputRangeText()
{
    return LoadText(m_layout.inputRange);
}

QString TGIWModel::OutputRangeText()
{
    return LoadText(m_layout.outputRange);
}

bool TGIWModel::CalibrationLimits(bool output, bool gain, double &lowest, double &highest)
{
    // Gains run 0..2; offsets 0..100 %, or -100..100 % where the range text says so.
    constexpr int kSignedOffsetText = 60433;
    // The signed range fits the reciprocal offset scale of kinds 5 and 6, which can store negative
    // percentages: -100 % becomes 500000 / 119, rounded to 4202.
    lowest = gain || (output ? m_layout.outputRange : m_layout.inputRange) != kSignedOffsetText ? 0.0 : -100.0;
    highest = gain ? 2.0 : 100.0;
    return true;
}

int TGIWModel::ReadInputImage()
{
    // A failed read leaves the last good image in place, so the input getters go on returning the
    // earlier values.
    QByteArray in(m_layout.inputImageSize, '\0');
    if (const int r = ReadIoData(0, int(in.size()), reinterpret_cast<uint8_t *>(in.data())))
        return r;
    m_inputs = in;
    return 0;
}

bool TGIWModel::SetInputImage(const QByteArray &image)
{
    // The getters read at fixed offsets, so only an image of exactly the layout's size may replace
    // the copy.
    if (image.size() != m_layout.inputImageSize)
        return false;
    m_inputs = image;
    return true;
}

uint16_t TGIWModel::AnalogInputRaw(int index)
{
    if (index < 0 || index >= m_layout.analogInputs || 4 + 2 * index + 2 > m_inputs.size())
        return 0;
    // Analog words follow two leading words, the second of which holds the digital inputs, so
    // input 0 is at byte 4 and input 3 at byte 10.
    return wordAt(m_inputs, 4 + 2 * index);
}

bool TGIWModel::DigitalInput(int bit)
{
    if (bit < 0 || bit > 15)
        return false;
    return (wordAt(m_inputs, 2) >> bit) & 1;
}

int TGIWModel::WriteOutputBytes(int at, int n)
{
    // `at` is both the offset in the copy and the address sent to the unit; the two must stay the
    // same.
    return WriteIoData(uint16_t(at), n, reinterpret_cast<const uint8_t *>(m_outputs.constData()) + at);
}

int TGIWModel::WriteAnalogOutput(int index, uint16_t value)
{
    if (index < 0 || index >= m_layout.analogOutputs)
        return ErrInvalidParams;
    // The digital word takes bytes 0 and 1, so analog output 0 starts at byte 2. The copy keeps
    // the new value even if the write fails.
    setWord(m_outputs, 2 + 2 * index, value);
    return WriteOutputBytes(2 + 2 * index, 2);
}

int TGIWModel::SetDigitalOutput(int bit, bool on)
{
    if (bit < 0 || bit > 15)
        return ErrInvalidParams;
    // The whole word is sent, so the other 15 bits come from the copy, not from the unit. After
    // ReadConfiguration has cleared the copy, the first call sends those bits as 0.
    uint16_t w = wordAt(m_outputs, 0);
    w = on ? uint16_t(w | (1u << bit)) : uint16_t(w & ~(1u << bit));
    setWord(m_outputs, 0, w);
    return WriteOutputBytes(0, 2);
}

int TGIWModel::WriteFrequencyOutput(int index, uint16_t frequency, uint16_t duty)
{
    if (index < 0 || index >= m_layout.frequencyOutputs)
        return ErrInvalidParams;
    // Each frequency output takes two words, frequency then duty. On the GIW360, output 1 is at 6
    // + 4 = 10 and ends exactly at the 14-byte image's end.
    const int at = m_layout.frequencyBase + 4 * index;
    setWord(m_outputs, at, frequency);
    setWord(m_outputs, at + 2, duty);
    return WriteOutputBytes(at, 4);
}

int TGIWModel::ReadIdentification()
{
    QByteArray ident(IdentSize, '\0');
    if (const int r = ReadRegisters(0, IdentSize, reinterpret_cast<uint8_t *>(ident.data())))
        return r;
    m_ident = ident;
    return 0;
}

int TGIWModel::ReadConfigBlock()
{
    QByteArray block(BlockSize(), '\0');
    if (const int r = ReadBlock(0, int(block.size()), reinterpret_cast<uint8_t *>(block.data())))
        return r;
    m_block = block;
    return 0;
}

int TGIWModel::ReadConfiguration()
{
    if (const int r = ReadIdentification())
        return r;
    // Bit 0 of this identification byte stops the sequence before the block is read, so the block
    // and output copies keep their previous content.
    if (uint8_t(m_ident.at(1)) & 0x01)
        return ErrInvalidBlock;
    if (const int r = ReadConfigBlock())
        return r;
    // Only the copy is reset; nothing is sent to the outputs here.
    m_outputs.fill('\0');
    // Presets the duty word, the second word of each frequency output, to 50.
    for (int i = 0; i < m_layout.frequencyOutputs; ++i)
        setWord(m_outputs, m_layout.frequencyBase + 4 * i + 2, 50);
    return 0;
}

int TGIWModel::SampleCount()
{
    return (uint8_t(m_block.at(kFilterByte)) & 0x0F) + 1;
}

int TGIWModel::SlewIndex()
{
    // The cast to unsigned comes before the shift because a signed char of F7h would give -1
    // instead of 15.
    return uint8_t(m_block.at(kFilterByte)) >> 4;
}

int TGIWModel::InputRecord(int index) const
{
    // Records follow the 4-byte header without gaps. On the GIW590 the inputs are at 4, 8, 12 and
    // 16, the output at 20, the frequency record at 24 and the flag at 28.
    return index >= 0 && index < m_layout.analogInputs ? 4 + 4 * index : -1;
}

int TGIWModel::OutputRecord(int index) const
{
    return index >= 0 && index < m_layout.analogOutputs ? 4 + 4 * (m_layout.analogInputs + index) : -1;
}

int TGIWModel::FrequencyRecord(int index) const
{
    // Bounded by the records, not the outputs: the GIW360 has two frequency outputs but one
    // record, so index 1 gives -1 and its gain cannot be set.
    return index >= 0 && index < m_layout.frequencyRecords
               ? 4 + 4 * (m_layout.analogInputs + m_layout.analogOutputs + index)
               : -1;
}

double TGIWModel::RecordGain(int at, int kind, int limit) const
{
    if (at < 0)
        return 0.0;
    uint8_t q = uint8_t(m_block.at(at + 2)), p = uint8_t(m_block.at(at + 3));
    double value = 0;
    // The result is ignored because `value` stays 0 when the conversion is refused.
    ConvertGainBytes(kind, limit, p, q, value);
    return value;
}

int TGIWModel::WriteBytes(int at, int n)
{
    return WriteBlock(at, n, reinterpret_cast<const uint8_t *>(m_block.constData()) + at);
}

int TGIWModel::WriteRecordGain(int at, int kind, int limit, double value)
{
    if (at < 0)
        return ErrInvalidParams;
    uint8_t p = 0, q = 0;
    // Converted before the block is touched, so a refused gain changes neither the copy nor the
    // unit.
    if (const int r = ConvertGainBytes(kind, limit, p, q, value))
        return r;
    m_block[at + 2] = char(q);
    m_block[at + 3] = char(p);
    // The whole record is sent, so the offset word goes out again with the gain.
    return WriteBytes(at, 4);
}

double TGIWModel::InputGain(int index)
{
    return RecordGain(InputRecord(index), 1, kGainLimitInput);
}

double TGIWModel::RecordOffset(int at, int mode)
{
    if (at < 0)
        return 0.0;
    // A local copy is needed because the conversion takes the word by reference.
    uint16_t word = wordAt(m_block, at);
    double percent = 0;
    ConvertOffsetWord(mode, percent, word);
    return percent;
}

double TGIWModel::InputOffset(int index)
{
    return RecordOffset(InputRecord(index), 1);
}

double TGIWModel::OutputGain(int index)
{
    return RecordGain(OutputRecord(index), 1, kGainLimitOutput);
}

double TGIWModel::OutputOffset(int index)
{
    // The read kind must pair with the write kind in the layout: 5 with 6 on the GIW590, 7 with 8
    // on the GIW360.
    return RecordOffset(OutputRecord(index), m_layout.outputOffsetRead);
}

double TGIWModel::FrequencyGain(int index)
{
    return RecordGain(FrequencyRecord(index), 6, kGainLimitFrequency);
}

double TGIWModel::FrequencyOffset(int)
{
    // The units define no rule for the frequency record's offset word.
    return 0.0;
}

int TGIWModel::SaveConfiguration()
{
    const int flag = FlagOffset();
    // The flag byte is cleared and sent first, then the mask, and the store is requested last. A
    // failed write returns early, so no store is requested after it.
    m_block[flag] = 0;
    if (const int r = WriteBytes(flag, 2))
        return r;
    // Sends the mask, which SetSpecialFunctions leaves in the copy; the filter byte was already
    // sent by its own setters.
    if (const int r = WriteBytes(0, 2))
        return r;
    return SaveConfig();
}

int TGIWModel::WriteDefaults()
{
    // Clearing everything first also resets the special-function mask and the flag byte.
    m_block.fill('\0');
    m_block[kFilterByte] = char(kDefaultFilter);
    // Each default triple is in block order: offset word, q, p.
    auto put = [this](int at, const std::array<int, 3> &v) {
        setWord(m_block, at, uint16_t(v[0]));
        m_block[at + 2] = char(v[1]);
        m_block[at + 3] = char(v[2]);
    };
    // The remainder repeats a short default list over the channels; with a single triple, all of
    // them get the same values.
    for (int i = 0; i < m_layout.analogInputs; ++i)
        put(InputRecord(i), m_layout.inputDefaults[size_t(i % m_layout.inputDefaults.size())]);
    for (int i = 0; i < m_layout.analogOutputs; ++i)
        put(OutputRecord(i), m_layout.outputDefaults[size_t(i % m_layout.outputDefaults.size())]);
    // Both bytes at the limit of 100 read back as a gain of 1.
    for (int i = 0; i < m_layout.frequencyRecords; ++i)
        put(FrequencyRecord(i), {0, 100, 100});
    // Sends the block without requesting a store; that takes a separate SaveConfiguration call.
    return WriteBytes(0, BlockSize());
}

int TGIWModel::SetSlewIndex(int index)
{
    if (index < 0 || index > 15)
        return ErrInvalidParams;
    // Replaces the upper half only: index 3 on F7h gives 37h, keeping 8 samples.
    m_block[kFilterByte] = char((uint8_t(m_block.at(kFilterByte)) & 0x0F) | (index << 4));
    return WriteBytes(0, 4);
}

int TGIWModel::SetSampleCount(int count)
{
    if (count < 1 || count > m_layout.maxSamples)
        return ErrInvalidParams;
    // Stored as count - 1 so that 16 samples fit in four bits: 16 becomes 15. The slew index in
    // the upper half is kept.
    m_block[kFilterByte] = char((uint8_t(m_block.at(kFilterByte)) & 0xF0) | (count - 1));
    return WriteBytes(0, 4);
}

int TGIWModel::SetInputGain(int index, double gain)
{
    return WriteRecordGain(InputRecord(index), 2, kGainLimitInput, gain);
}

int TGIWModel::SetInputOffset(int index, double percent)
{
    const int at = InputRecord(index);
    uint16_t word = 0;
    // The record is checked first, and the word is stored only after a successful conversion, so a
    // refusal leaves the copy unchanged.
    if (at < 0 || ConvertOffsetWord(2, percent, word) != 0)
        return ErrInvalidParams;
    setWord(m_block, at, word);
    return WriteBytes(at, 4);
}

int TGIWModel::SetOutputGain(int index, double gain)
{
    return WriteRecordGain(OutputRecord(index), m_layout.outputGainKind, kGainLimitOutput, gain);
}

int TGIWModel::SetOutputOffset(int index, double percent)
{
    const int at = OutputRecord(index);
    uint16_t word = 0;
    // The layout's kind decides which percentages are accepted: -100 % is valid for the GIW590,
    // while the GIW360's linear scale refuses it.
    if (at < 0 || ConvertOffsetWord(m_layout.outputOffsetWrite, percent, word) != 0)
        return ErrInvalidParams;
    setWord(m_block, at, word);
    return WriteBytes(at, 4);
}

int TGIWModel::SetFrequencyGain(int index, double ratio)
{
    return WriteRecordGain(FrequencyRecord(index), 7, kGainLimitFrequency, ratio);
}

int TGIWModel::SetFrequencyOffset(int index, double)
{
    const int at = FrequencyRecord(index);
    if (at < 0)
        return ErrInvalidParams;
    // The record is sent as it stands and the given offset is not used, so 0 confirms only the
    // index and the transfer.
    return WriteBytes(at, 4);
}

namespace {

TGIWModel::Layout layout590()
{
    // The sizes must agree with the channel counts: four inputs end at 4 + 8 = 12, and the block
    // takes 4 + 4 x 6 + 2 = 30 bytes. The default input record means 201 x 4 = 804 counts, about
    // 19.6 %, and a gain of 51 / 40 = 1.275.
    return {TSIOAccess::UnitGIW590, 4, 1, 1, 1, 16, 10, 12, 12, 4, 4, 5, 6,
            60432, 60433,
            {{201, 51, 40}}, {{3592, 100, 95}}};
}

TGIWModel::Layout layout360()
{
    // Two analog outputs after the digital word put the frequency base at 2 + 4 = 6, and the block
    // takes 4 + 4 x 11 + 2 = 50 bytes. The default output offset of 50 means 800 counts, about
    // 19.5 %.
    return {TSIOAccess::UnitGIW360, 8, 2, 2, 1, 12, 20, 20, 14, 6, 5, 7, 8,
            60432, 60432,
            {{203, 63, 50}}, {{50, 39, 50}}};
}

} // namespace

TGIW590::TGIW590(TMplComPort *port, int station, int16_t moduleAddress)
    : TGIWModel(port, station, moduleAddress, layout590())
{
}

int TGIW590::SetSpecialFunctions(int mask)
{
    SetMask(mask);
    return 0;
}

TGIW360::TGIW360(TMplComPort *port, int station, int16_t moduleAddress)
    : TGIWModel(port, station, moduleAddress, layout360())
{
}

// No transfer takes place, so 0 says nothing about the unit. SaveConfiguration, SetSlewIndex and
// SetSampleCount send the mask, while WriteDefaults clears it and a successful ReadConfigBlock
// replaces it.
int TGIW360::SetSpecialFunctions(int mask)
{
    SetMask(mask);
    return 0;
}
