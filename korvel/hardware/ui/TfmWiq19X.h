#pragma once

#include "korvel/hardware/ui/TXioModuleWindow.h"

#include <array>

class TIOModuleConfig;

// Module WIQ19X on the KYV19X bus, addressed by slot: inputs I0..I3 as standard inputs,
// the encoder T0 (I0 A, I1 B, I2 O) or the fast counters T1 (I2) and T2 (I3), and the
// frequency generator on O0. Its block is the 21-byte checksummed configuration block;
// a block that fails its checks opens as the default block.
class TfmWiq19X : public TXioModuleWindow
{
    Q_OBJECT

public:
    static constexpr int Size = 21, IoSize = 14;
    static constexpr int CmdApply = 32, CmdResetCounter = 16;

    TfmWiq19X(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmWiq19X() override;
    static int Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);

    void cbI0Change(int item);
    void cbI2Change(int item);
    void cbI3Change(int item);
    // Command 16 with the counter (0 encoder T0, 1 counter T1, 2 counter T2).
    int btResetEncClick(int counter);

    QGroupBox *gbDiPanel;
    QComboBox *cbI0, *cbI2, *cbI3;
    std::array<QLabel *, 4> shI {}, lbI {};
    QLabel *lbEncTest, *lbCurValue, *lbEncoder, *lbCounter0, *lbCounter1;
    QLabel *stEncValue, *stCt0Value, *stCt1Value;
    QPushButton *btResetEnc, *btResetCt0, *btResetCt1;

protected:
    int BlockSize() const override { return Size; }
    int IoDataSize() const override { return IoSize; }
    int ReadModuleBlock() override;
    void FillFields() override;
    void SetDefaults() override;
    bool GeneratorEnabled() const override;
    void SetGeneratorFlag(bool on) override;
    void ShowIoData(const QByteArray &data, bool ok) override;
    int WriteModuleBlock() override;
    int StoreModuleBlock() override;

private:
    QByteArray DefaultBlock() const;
    void Edit(const std::function<void()> &change);
    std::unique_ptr<TIOModuleConfig> m_config;
};
