#pragma once

#include "korvel/hardware/ui/TAnalogModuleWindow.h"

#include <array>
#include <functional>

// Calibration and test of an NYF341-family module: two PT100 inputs with their 0 °C
// adjustment, four analog inputs (E0002..E0005) and two analog outputs.
class TfmNyf341 : public TAnalogModuleWindow
{
    Q_OBJECT

public:
    static constexpr int ImageSize = 72;
    static constexpr int ParamFirst = 30, ParamSize = 40;
    static constexpr int ZeroReads = 20, ZeroWaitMs = 50;
    static constexpr int NoTemperature = 4096;

    TfmNyf341(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
              std::function<void(int ms)> sleep = {});
    ~TfmNyf341() override;

    static int Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);

    int sbUpdateAOClick();
    int sbUpdateA1Click();
    void edAiMinChange();
    // The 0 °C adjustment of PT100 channel `channel` (the button's tag).
    int btZeroE0Click(int channel);
    // One refresh of the live values through the port's worker.
    void tmAtualizaTimer();

    QTabWidget *PageControl1;
    QWidget *tsAnlPTInp, *tsAnlITInp, *tsAnlOut;
    QGroupBox *GroupBox2;
    // Rows 0, 1 are the PT100 inputs, 2..5 the analog inputs; gains and offsets 2..5 only.
    std::array<QLabel *, 6> stValue {};
    std::array<QLineEdit *, 6> edGain {}, edOffset {};
    std::array<QLineEdit *, 2> edMaxTp {};
    std::array<QPushButton *, 2> btZeroE {};
    QLineEdit *edPtSamples, *edPtFilter, *edItSamples, *edItFilter, *edAiMin, *edAiMax, *edUEMin, *edUEMax;
    QLineEdit *edAOValue, *edA1Value;
    QLabel *lbRange;
    QPushButton *sbUpdateAO, *sbUpdateA1;
    QTimer *tmAtualiza;

protected:
    int Collect() override;
    void ShowParams() override;
    QList<QPushButton *> ActionButtons() const override;

private:
    void ShowValues(int status);
};
