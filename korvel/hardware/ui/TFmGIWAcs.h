#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class TGIWBasic;
class TMplComPort;

// The remote I/O unit window (GIW590, GIW360): live analog inputs scaled to the
// window's ranges, offset and gain calibration of the analog channels through an
// in-place editor, test values on the analog and frequency outputs, the input filter,
// the special functions of the digital channels, defaults and the store. States: 0
// configuration enabled, 1 creation failed (the window is not shown), 2 controller not
// reachable, 4 configuration block invalid.
class TFmGIWAcs : public QDialog
{
    Q_OBJECT

public:
    static constexpr int RefreshMs = 1000;
    // Help topic of the window (F1).
    static constexpr int HelpContext = 41450;
    enum State { Enabled = 0, Failed = 1, Disconnected = 2, InvalidBlock = 4 };

    TFmGIWAcs(QWidget *owner, int moduleAddress, int station, TMplComPort *port);
    ~TFmGIWAcs() override;
    // Shows the window when its initialisation status is 0; else returns that status.
    static int Open(QWidget *owner, int moduleAddress, int station, TMplComPort *port);

    // The unit's identification and configuration: the window's opening reads.
    void OpeningReads();
    int StartStatus() const { return m_state == Failed ? m_status : 0; }
    int State() const { return m_state; }
    bool Modified() const { return m_modified; }
    TGIWBasic *Unit() const { return m_unit.get(); }
    int ModelKind() const;

    void DisplayRefresh();
    // One poll through the port's worker: the station's check, then the input image;
    // the values come when they answer. While an answer is late the values read "?".
    void tmAtualizaTimer();
    bool PollPending() const { return m_pollPending; }
    // The in-place editor over a cell of sgInAna or sgOutAna; Enter commits it.
    void sgSelectCell(QTableWidget *grid, int row, int column);
    void EditorEnter();
    void EditorEscape();
    // The sample count typed: taken within 1..the model's maximum, else refused where
    // typed naming the field and its range. Leaving the field takes it or says it was
    // refused alike, then shows the unit's count.
    void EdAinFilterEnter();
    void EdAinFilterLeave();
    void CbSlewChange(int index);
    void SpecialFunctionClick(QButtonGroup *group, int item);
    void edFreqEnter(QLineEdit *edit);
    void edFreq2G360Enter();
    void BitRangesClick();
    // 0 when every range row is valid and the calibration panel is back.
    int bbOkRangeClick();
    void BitSaveClick();
    void BitDefaultClick();
    void BtCpOkClick();
    // The slew list for a sample count.
    static QStringList SlewTexts(int samples);

    QWidget *pnCalibra, *pnRange, *pnGIW590, *pnGIW360, *pnFreqG590, *pnFreq1G360, *pnFreq2G360;
    QTableWidget *sgInAna, *sgOutAna, *sgInAnaRange, *sgOutAnaRange, *sgFreqRange;
    QLabel *lbLimitsEA, *lbLimitsSA, *lbNroAquisicao, *pnEstado, *lbG360O16;
    QLineEdit *EdAinFilter, *edFreqG590, *edFreqG360, *edFreq2G360, *edDuttyG360;
    QLineEdit *Editor;
    QComboBox *CbSlew;
    QGroupBox *rgG590I8Box, *rgG590O19Box, *rgG360O19Box, *rgG360O16Box;
    QButtonGroup *rgG590I8, *rgG590O19, *rgG360O19, *rgG360O16;
    QPushButton *BitSave, *BitDefault, *BitRanges, *BtCpOk, *bbOkRange;
    QTimer *tmAtualiza;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sends the typed sample count; true when taken. A refusal on leaving is only said.
    bool takeSampleCount(bool leaving);
    // The buttons disabled while a command waits on the line.
    QList<QWidget *> Commands() const;
    // The window's panels, its layout and its connections; the constructor runs them in order.
    void buildCalibrationPanel();
    void buildGIW590Panel();
    void buildGIW360Panel();
    void buildRangePanel();
    void layOut();
    void connectControls();
    void Prepare();
    void BuildRangeGrid(QTableWidget *grid, const QString &prefix, int rows, int lo, int hi, const QString &unit);
    void FillSlewList(int samples);
    void SetState(const QString &text, bool red);
    void Wait(int ms);
    int Show(int status);
    bool RangeOf(QTableWidget *grid, int row, int &lo, int &hi) const;
    void CheckArrived(int status);
    void InputsArrived(int status, const QByteArray &image);
    void ShowInputs(bool known);

    TMplComPort *m_port;
    int m_station;
    std::unique_ptr<TGIWBasic> m_unit;
    int m_state = Failed;
    int m_skip = 0;
    bool m_pollPending = false;
    int m_status = 0;
    bool m_modified = false;
    bool m_freqAccepted = false, m_freq2Accepted = false;
    bool m_filling = true;
    QTableWidget *m_editGrid = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    // The integer ranges beside the range grids' cells: {min, max} per row.
    std::vector<std::pair<int, int>> m_inRange, m_outRange, m_freqRange;
};
