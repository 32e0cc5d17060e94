#pragma once

#include "korvel/hardware/ui/TXioModuleWindow.h"

// Module QAV560 on either expansion bus: inputs I08..I15, outputs O08..O15, the analog
// input E0 (current/voltage, or a PT100 on two wires) with its filter and calibration,
// and the frequency generator on O09. Its block is 14 bytes.
class TfmQav560 : public TXioModuleWindow
{
    Q_OBJECT

public:
    static constexpr int Id = 51;
    static constexpr int Size = 14, IoSize = 6;

    TfmQav560(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmQav560() override;
    static int Create(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii);

    bool Pt100IntegerMode() const { return m_pt100; }
    void edUEMinChange();
    // Averages 25 reads of the zero-adjust measurement into the offset, then writes.
    int btZeraE0Click();

    QGroupBox *gbAiPanel;
    QLineEdit *edSamples, *edFilter, *edOffset, *edGain, *edUEMin, *edUEMax;
    QComboBox *cbAcqMode;
    QLabel *lbOffset, *lbGain, *lbUEMin, *lbUEMax, *lbTest, *stValue;
    QPushButton *btZeraE0;

protected:
    int BlockSize() const override { return Size; }
    int IoDataSize() const override { return IoSize; }
    void AfterCreation() override;
    void FillFields() override;
    int CollectFields() override;
    void SetDefaults() override;
    bool GeneratorEnabled() const override;
    void SetGeneratorFlag(bool on) override;
    void ShowIoData(const QByteArray &data, bool ok) override;

private:
    int Mode() const { return uint8_t(m_block.at(2)) & 3; }
    bool m_pt100 = false;
    double m_min = 0, m_max = 0;
};
