#pragma once

#include "korvel/hardware/ui/TXioModuleWindow.h"

#include <array>

// Module YUB550 on either expansion bus: inputs I08..I11, outputs O08..O11, eight
// analog inputs E0..E7 (E0..E3 current or two PT100 pairs on three wires), the analog
// output S0000 and the frequency generator on O08. Its block is 46 bytes.
class TfmYub550 : public TXioModuleWindow
{
    Q_OBJECT

public:
    static constexpr int Id = 35;
    static constexpr int Size = 46, IoSize = 18, Inputs = 8;

    TfmYub550(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmYub550() override;
    static int Create(QWidget *owner, int position, int id, int station, TMplComPort *port, TGIIPlcAccess *gii);

    void edUEMinChange();
    int sbUpdateAOClick();
    // The zero adjustment of the pair E0/E1 (1) or E2/E3 (3).
    int btZeraClick(int input);

    QGroupBox *gbAiPanel, *GroupBox2;
    QLineEdit *edSamples, *edFilter, *edUEMin, *edUEMax, *edAOOfs, *edAOGain, *edAOValue;
    QComboBox *cbAcqMode;
    std::array<QLabel *, Inputs> lbE {}, stValue {};
    std::array<QLineEdit *, Inputs> edOffset {}, edGain {};
    QLabel *lbRange, *stDutty;
    QPushButton *btZeraE1, *btZeraE3, *sbUpdateAO;

protected:
    int BlockSize() const override { return Size; }
    int IoDataSize() const override { return IoSize; }
    void AfterCreation() override;
    void FillFields() override;
    int CollectFields() override;
    void SetDefaults() override;
    bool GeneratorEnabled() const override;
    void SetGeneratorFlag(bool on) override;
    bool GeneratorTestEnabled() const override { return m_generatorActive; }
    void ShowIoData(const QByteArray &data, bool ok) override;
    int StoreModuleBlock() override;

private:
    bool Pt100Integer(int input) const;
    bool m_generatorActive = false;
    double m_min = 0, m_max = 0;
};
