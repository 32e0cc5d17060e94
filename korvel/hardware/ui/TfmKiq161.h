#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QTabWidget;
class QTimer;
class TIOModuleConfig;
class TKIQ161Protocol;
class TGIIPlcAccess;
class TMplComPort;
class TTrafficLight;

// Module KIQ161 on an R4N_G3 bus: live input and output lights (double-clicking an
// output light inverts the output in controller memory), the configuration block of the
// frequency generator / monostable on O7, and a test of the block.
class TfmKiq161 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RefreshMs = 500;
    static constexpr int TextModified = 16937;

    TfmKiq161(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmKiq161() override;

    static int Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);

    int Status() const { return m_status; }
    bool Modified() const;
    int OutputAddress() const { return m_outputAddress; }
    QByteArray WorkingCopy() const { return m_work; }
    QString PanelText(int panel) const;
    TTrafficLight *Light(int i) const { return m_lights[size_t(i)]; }

    void cbEnaFQGClick();
    void btUpdateClick();
    void sbStopFQGClick();
    // 0, or the status of the write or the apply command.
    int BitSaveClick();
    void BitDefaultClick();
    void BtCpOkClick();
    // One poll of the inputs and outputs through the port's worker; the lights follow
    // when it answers, and read unknown while an answer is late.
    void tmAtualizaTimer();
    bool PollPending() const { return m_pollPending; }
    void ToggleOutput(int j);

    QTabWidget *PageControl1;
    QWidget *tsIODig, *tsFQG;
    QGroupBox *gbDI, *gbDO, *GroupBox1;
    QCheckBox *cbEnaFQG, *cbFQG_O6;
    QButtonGroup *rgMode;
    QComboBox *cbFQG_I7;
    QLabel *lbFQG_I7, *lbTest, *lbFreq, *lbFqUnit, *lbDutty, *lbPerUnit;
    QLineEdit *edFreq, *edDutty;
    QPushButton *btUpdate, *sbStopFQG, *BitSave, *BitDefault, *BtCpOk, *BtCancel;
    QTimer *tmAtualiza;

private:
    // What holds the window's commands, disabled while one waits on the line.
    QList<QWidget *> CommandButtons() const;
    void UpdateSaveButton();
    void PollOutputs();
    void ShowInputs(int status, const QByteArray &inputs);
    void ShowOutputs(int status, const QByteArray &outputs);
    void Load();
    void Show();
    void Collect();
    QWidget *rgModeBox = nullptr;

    TMplComPort *m_port;
    TGIIPlcAccess *m_gii; // the session's (not owned); its identification is kept
    int m_station;
    int m_slot;
    std::unique_ptr<TKIQ161Protocol> m_kiq;
    std::unique_ptr<TIOModuleConfig> m_config;
    int m_status = -1; // until the opening reads have answered
    bool m_pollPending = false;
    int m_id = 0, m_moduleStatus = 0, m_hardware = 0, m_firmware = 0;
    int m_outputAddress = 0;
    QByteArray m_outputs;
    QByteArray m_module, m_work;
    bool m_filling = false;
    std::array<TTrafficLight *, 16> m_lights {};
    std::array<QLabel *, 4> m_panels {};
};
