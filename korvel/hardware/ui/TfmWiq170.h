#pragma once

#include "korvel/hardware/ui/TXioModuleWindow.h"

#include <array>

class QButtonGroup;

// Module WIQ170 on the KYV170 bus, addressed by its position: inputs I0..I3 as standard
// inputs, an encoder (I0 A, I1 B, I2 external synchronisation) or a fast counter (I3),
// and the frequency generator on O0; the 2-byte flags word is its block (bits 0-3 the
// input function, bit 7 the generator), and every write restarts the module.
class TfmWiq170 : public TXioModuleWindow
{
    Q_OBJECT

public:
    TfmWiq170(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmWiq170() override;
    static int Create(QWidget *owner, int position, int station, TMplComPort *port, TGIIPlcAccess *gii);

    int Flags() const;
    void rgInputsClick();
    // btUpdate and btReset: the flags word written and the module restarted.
    int btResetClick() { return btUpdateClick(); }

    QGroupBox *gbDiPanel;
    QButtonGroup *rgInputs;
    QCheckBox *cbExtSync;
    std::array<QLabel *, 4> shI {}, lbI {};
    QLabel *lbEncTest, *lbCurValue, *stValue;
    QPushButton *btReset;

protected:
    int BlockSize() const override { return 2; }
    int IoDataSize() const override { return 4; }
    void FillFields() override;
    void SetDefaults() override;
    bool GeneratorEnabled() const override;
    void SetGeneratorFlag(bool on) override;
    void ShowIoData(const QByteArray &data, bool ok) override;
    int WriteModuleBlock() override;
    int ReadModuleBlock() override;

private:
    void SetFlags(int flags);
    int m_saved = 0;
};
