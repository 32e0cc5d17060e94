#pragma once

#include "korvel/hardware/TSIOAccess.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The remote I/O units GIW590 and GIW360 on a controller's remote-I/O port. The bare
// base answers every operation with 19353 or an empty value; CreateByType replaces it by
// the model's object, which keeps copies of the unit's input and output images, its
// identification and its configuration block: a 4-byte header {special-function mask
// (2), filter byte (samples - 1 | slew index << 4), 0}, one 4-byte record {offset word,
// gain numerator q, gain denominator p} per analog input, analog output and frequency
// record, then a flag byte and a spare byte.
class TGIWBasic : public TSIOAccess
{
public:
    static constexpr int ErrInvalidBlock = 19352;
    static constexpr int ErrNotRecognised = 19354;
    static constexpr int ErrInvalidParams = 16525;
    static constexpr int IdentSize = 6;

    TGIWBasic(TMplComPort *port, int station, int16_t moduleAddress);
    ~TGIWBasic() override;

    // A bare object of unit type 0.
    static std::unique_ptr<TGIWBasic> Create(TMplComPort *port, int station, int16_t moduleAddress);
    // Identifies the unit through `unit` and puts the model's object in its place: 0, the
    // read's failure (the object stays) or 19354 for a unit that is not a GIW.
    static int CreateByType(std::unique_ptr<TGIWBasic> &unit);
    // The identified unit type (1 GIW590, 2 GIW360; 0 for the bare base).
    int ModelKind() const { return UnitType(); }

    virtual int ReadConfiguration();
    virtual int AnalogOutputCount();
    virtual int SpareCount1();
    virtual int SpareCount2();
    virtual int AnalogInputCount();
    virtual int FrequencyOutputCount();
    virtual int MaxSamples();
    virtual QString InputRangeText();
    virtual QString OutputRangeText();
    // The calibration limits the range texts state, of an output's or an input's offset
    // (percent) or gain; false when the unit states none.
    virtual bool CalibrationLimits(bool output, bool gain, double &lowest, double &highest);
    virtual int ReadInputImage();
    // The input image's size (0: the bare base has none) and a read of it put in place,
    // for a read made without waiting (ReadIoDataAsync from byte 0); false when the
    // size does not fit.
    virtual int InputImageSize() const { return 0; }
    virtual bool SetInputImage(const QByteArray &) { return false; }
    virtual uint16_t AnalogInputRaw(int index);
    virtual bool DigitalInput(int bit);
    virtual int WriteAnalogOutput(int index, uint16_t value);
    virtual int SetDigitalOutput(int bit, bool on);
    virtual int WriteFrequencyOutput(int index, uint16_t frequency, uint16_t duty);
    virtual int ReadIdentification();
    virtual uint8_t IdentificationByte1();
    virtual uint8_t IdentificationByte2();
    virtual uint8_t IdentificationByte3();
    virtual uint8_t IdentificationByte4();
    virtual int ReadConfigBlock();
    virtual int SampleCount();
    virtual int SlewIndex();
    virtual double InputGain(int index);
    virtual double InputOffset(int index);
    virtual double OutputGain(int index);
    virtual double OutputOffset(int index);
    virtual double FrequencyGain(int index);
    virtual double FrequencyOffset(int index);
    virtual int SaveConfiguration();
    virtual int WriteDefaults();
    virtual int SetSlewIndex(int index);
    virtual int SetSampleCount(int count);
    virtual int SetInputGain(int index, double gain);
    virtual int SetInputOffset(int index, double percent);
    virtual int SetOutputGain(int index, double gain);
    virtual int SetOutputOffset(int index, double percent);
    virtual int SetFrequencyGain(int index, double ratio);
    virtual int SetFrequencyOffset(int index, double offset);

    // min + raw x (max - min) / 4095.
    static double RawToScaled(uint16_t raw, double minimum, double maximum);
    // (value - min) x 4095 / (max - min) + 0.5, truncated: 0, or 16525 for an empty range
    // or a result outside 0..65535.
    static int ScaledToRaw(double value, double minimum, double maximum, uint16_t &raw);
    // Offset word <-> percent by kind (1, 5, 7 read; 2, 6, 8 write): 0, or 16525 for an
    // unknown kind or a word that would leave 0..65535.
    static int ConvertOffsetWord(int kind, double &percent, uint16_t &word);
    // Gain bytes <-> value by kind (1, 6 read; 2, 4, 5, 7 write) with limit L; q is the
    // numerator, p the denominator: 0, or 16525 for an unknown kind or a byte that would
    // leave 0..255.
    static int ConvertGainBytes(int kind, int limit, uint8_t &p, uint8_t &q, double &value);
};

// The models' shared implementation over their constants.
class TGIWModel : public TGIWBasic
{
public:
    struct Layout {
        int unitType;
        int analogInputs, analogOutputs, frequencyOutputs;
        // Frequency records the block carries (the GIW360's block holds one).
        int frequencyRecords;
        int maxSamples;
        int statusSize;
        int inputImageSize, outputImageSize;
        int frequencyBase;          // output-image byte of frequency output 0
        int outputGainKind;         // 4 or 5
        int outputOffsetRead, outputOffsetWrite;
        int inputRange, outputRange; // text ids of the calibration limits
        std::vector<std::array<int, 3>> inputDefaults, outputDefaults;
    };

    TGIWModel(TMplComPort *port, int station, int16_t moduleAddress, const Layout &layout);

    int BlockSize() const { return FlagOffset() + 2; }
    int FlagOffset() const { return 4 + 4 * (m_layout.analogInputs + m_layout.analogOutputs + m_layout.frequencyRecords); }
    const QByteArray &Block() const { return m_block; }
    const QByteArray &OutputImage() const { return m_outputs; }
    const QByteArray &InputImage() const { return m_inputs; }
    int Mask() const;
    void SetMask(int mask);

    int ReadStatusBlock(QByteArray &status) override;
    int ReadConfiguration() override;
    int AnalogOutputCount() override { return m_layout.analogOutputs; }
    int SpareCount1() override { return 4; }
    int SpareCount2() override { return 4; }
    int AnalogInputCount() override { return m_layout.analogInputs; }
    int FrequencyOutputCount() override { return m_layout.frequencyOutputs; }
    int MaxSamples() override { return m_layout.maxSamples; }
    QString InputRangeText() override;
    QString OutputRangeText() override;
    bool CalibrationLimits(bool output, bool gain, double &lowest, double &highest) override;
    int ReadInputImage() override;
    int InputImageSize() const override { return m_layout.inputImageSize; }
    bool SetInputImage(const QByteArray &image) override;
    uint16_t AnalogInputRaw(int index) override;
    bool DigitalInput(int bit) override;
    int WriteAnalogOutput(int index, uint16_t value) override;
    int SetDigitalOutput(int bit, bool on) override;
    int WriteFrequencyOutput(int index, uint16_t frequency, uint16_t duty) override;
    int ReadIdentification() override;
    uint8_t IdentificationByte1() override { return uint8_t(m_ident[1]); }
    uint8_t IdentificationByte2() override { return uint8_t(m_ident[2]); }
    uint8_t IdentificationByte3() override { return uint8_t(m_ident[3]); }
    uint8_t IdentificationByte4() override { return uint8_t(m_ident[4]); }
    int ReadConfigBlock() override;
    int SampleCount() override;
    int SlewIndex() override;
    double InputGain(int index) override;
    double InputOffset(int index) override;
    double OutputGain(int index) override;
    double OutputOffset(int index) override;
    double FrequencyGain(int index) override;
    double FrequencyOffset(int index) override;
    int SaveConfiguration() override;
    int WriteDefaults() override;
    int SetSlewIndex(int index) override;
    int SetSampleCount(int count) override;
    int SetInputGain(int index, double gain) override;
    int SetInputOffset(int index, double percent) override;
    int SetOutputGain(int index, double gain) override;
    int SetOutputOffset(int index, double percent) override;
    int SetFrequencyGain(int index, double ratio) override;
    int SetFrequencyOffset(int index, double offset) override;

private:
    // Block offset of a record: inputs, outputs, frequency records; -1 outside.
    int InputRecord(int index) const;
    int OutputRecord(int index) const;
    int FrequencyRecord(int index) const;
    double RecordGain(int at, int kind, int limit) const;
    // The offset, in percent, of the record at `at` read as `mode`; 0 without a record.
    double RecordOffset(int at, int mode);
    int WriteRecordGain(int at, int kind, int limit, double value);
    int WriteBytes(int at, int n);
    int WriteOutputBytes(int at, int n);

    Layout m_layout;
    QByteArray m_inputs, m_outputs, m_block, m_ident;
};

class TGIW590 : public TGIWModel
{
public:
    TGIW590(TMplComPort *port, int station, int16_t moduleAddress);
    int GetSpecialFunctions() const { return Mask(); }
    // Puts the mask into the block copy only; it reaches the unit with the next header
    // write or the store.
    int SetSpecialFunctions(int mask);
};

class TGIW360 : public TGIWModel
{
public:
    TGIW360(TMplComPort *port, int station, int16_t moduleAddress);
    int GetSpecialFunctions() const { return Mask(); }
    int SetSpecialFunctions(int mask);
};
