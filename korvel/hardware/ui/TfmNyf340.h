#pragma once

#include "korvel/hardware/ui/TAnalogModuleWindow.h"

#include <array>
#include <functional>

// Calibration and test of an NYF340-family analog module (8 inputs, 2 outputs): the
// parameter area of its configuration registers as engineering numbers, the factory and
// store commands, live input values and test values on the outputs.
class TfmNyf340 : public TAnalogModuleWindow
{
    Q_OBJECT

public:
    static constexpr int ImageSize = 82;
    static constexpr int ParamFirst = 34, ParamSize = 46;

    TfmNyf340(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii,
              std::function<void(int ms)> sleep = {});
    ~TfmNyf340() override;

    static int Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);

    int sbUpdateAOClick();
    int sbUpdateA1Click();
    void edUEMinChange();
    void tmAtualizaTimer();

    QTabWidget *PageControl1;
    QWidget *tsAinp, *tsAout;
    QGroupBox *gbAoPanel;
    std::array<QLabel *, 8> stValue {};
    std::array<QLineEdit *, 8> edGain {}, edOffset {};
    QLineEdit *edSamples, *edFilter, *edAiMin, *edAiMax, *edAoMin, *edAoMax;
    QLineEdit *edA0Value, *edA1Value;
    QLabel *lbRange;
    QPushButton *SpeedButton1, *SpeedButton2;
    QTimer *tmAtualiza;

protected:
    int Collect() override;
    void ShowParams() override;
    QList<QPushButton *> ActionButtons() const override { return {SpeedButton1, SpeedButton2}; }

private:
    double m_min = 0, m_max = 0;
};
