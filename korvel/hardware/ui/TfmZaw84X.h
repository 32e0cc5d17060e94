#pragma once

#include <QByteArray>
#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;
class TIOModuleAccess;
struct ControllerFamily;
class TGIIPlcAccess;
class TMplComPort;

// Read-only status of the CPU module of an R4N controller: program state, failure
// codes, battery and the counters of its status record, refreshed twice a second.
class TfmZaw84X : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ErrInvalidModule = 16993;
    static constexpr int TextIncompatible = 16994;
    static constexpr int TextAccessFailed = 16997;
    static constexpr int RefreshMs = 500;

    TfmZaw84X(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);
    ~TfmZaw84X() override;

    // Shows the window modally: 0, or the status that closed it.
    static int Create(QWidget *owner, int slot, int station, TMplComPort *port, TGIIPlcAccess *gii);

    int Status() const { return m_status; }
    int ModuleId() const { return m_id; }
    QString PanelText(int panel) const;

    // One poll of the status record through the port's worker; the values come when it
    // answers. While an answer is late or failed the counters read "?" and the flags grey.
    void Timer1Timer();
    bool PollPending() const { return m_pollPending; }

    QTabWidget *PageControl1;
    QWidget *tsOper, *tsFail;
    // Indexed by the check box's number; 0 and 11 are unused.
    std::array<QCheckBox *, 18> CheckBox {};
    QLabel *stPowerup, *stHardFail, *stScan, *stWdt;
    QPushButton *BtCpOk;
    QTimer *Timer1;

private:
    // Identifies the module and reads its first record.
    void Open();
    const ControllerFamily *Family() const;
    void ShowUnknown();
    void CheckBox1Click(QCheckBox *box, bool checked);
    int ReadStatus(QByteArray &record);
    void Show(const QByteArray &record);

    TMplComPort *m_port;
    TGIIPlcAccess *m_gii; // the session's (not owned); its identification is kept
    int m_station;
    int m_slot;
    std::unique_ptr<TIOModuleAccess> m_access;
    int m_status = -1; // until the opening reads have answered
    int m_id = 0;
    bool m_refreshing = false;
    bool m_pollPending = false;
    QByteArray m_directory; // the station's base directory, read at the opening
    std::array<QLabel *, 3> m_panels {};
};
