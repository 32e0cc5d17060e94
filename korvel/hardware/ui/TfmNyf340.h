#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class TIOModuleAccess;
class TMplComPort;

// Calibration and test of an NYF340-family analog module (8 inputs, 2 outputs): the
// parameter area of its configuration registers as engineering numbers, the factory and
// store commands, live input values and test values on the outputs.
class TfmNyf340 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ImageSize = 82;
    static constexpr int ParamFirst = 34, ParamSize = 46;
    static constexpr int CommandWaitMs = 500;
    static constexpr int TextModified = 16937;

    TfmNyf340(QWidget *owner, int slot, int station, TMplComPort *port,
              std::function<void(int ms)> sleep = {});
    ~TfmNyf340() override;

    static int Create(QWidget *owner, int slot, int station, TMplComPort *port);
    // The wait after a module command of windows made without their own; tests set one
    // that does not block.
    static inline std::function<void(int ms)> Waiter;

    int Status() const { return m_status; }
    bool Modified() const;
    QByteArray Image() const { return m_image; }
    QString PanelText(int panel) const;

    int btUpdateClick();
    int BitSaveClick();
    int BitDefaultClick();
    void BtCpOkClick();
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
    QLineEdit *edA0Value, *edA1Value, *edAOGain, *edA1Gain, *edAOOfs, *edA1Ofs;
    QLabel *lbRange;
    QPushButton *BitSave, *BitDefault, *btUpdate, *BtCpOk, *BtCancel, *SpeedButton1, *SpeedButton2;
    QTimer *tmAtualiza;

private:
    int Collect();
    void ShowParams();
    int WriteParams();
    int ReadParams();
    int Command(const QByteArray &words, int reg);
    int OutputTest(int channel);
    void UpdateButtons();
    // Runs an action with the buttons disabled; failures are shown.
    int Run(const std::function<int()> &action);

    TMplComPort *m_port;
    int m_station;
    int m_slot;
    std::function<void(int)> m_sleep;
    std::unique_ptr<TIOModuleAccess> m_access;
    int m_status = 0;
    int m_id = 0;
    int m_generation = 0;
    QByteArray m_ioMap, m_spec;
    QByteArray m_image, m_stored;
    double m_min = 0, m_max = 0;
    std::array<QLabel *, 4> m_panels {};
};
