#pragma once

#include "korvel/online/PidSupervision.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPrinter;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QValueAxis;
class ControllerSession;
class TBargraph;
class TGIIPlcAccess;
class TInfoPanel;
class TMplComPort;
class TPlcAccess;

// "Painel de supervisão de blocos PID": the PID blocks of the running program; for the
// selected block SP, PV and OV as bar graphs, panels in engineering units and a trend
// chart, the gains and the state; SP, OV and the gains are written back in place. The
// per-block settings and the window placement live in the project's supervision file.
// Works over the session's port and access objects. Modal.
class TFmPIDSup : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MsgInitialise = 49214;
    static constexpr int HelpContext = 16080;
    enum PanelTag { PanelState = 0, PanelSP, PanelPV, PanelOV, PanelPG, PanelIT, PanelDT };

    TFmPIDSup(QWidget *mainWindow, const QString &supervisionFile, int station, const ControllerSession &session);
    ~TFmPIDSup() override;

    void ShowStructureTab(bool show);
    bool Changed() const { return m_changed; }
    int BlockCount() const { return m_tables.count; }
    int SelectedBlock() const { return m_selected; }
    const PidSupervision::BlockSettings &Settings() const { return m_settings; }

    void Initialise();
    void CbPIDClick();
    void Timer1Timer();
    void AcApplyExecute();
    void AcFreezExecute();
    void AcClearExecute();
    // One of the window's own requests (generation, tables, selection, block read or
    // station check) is outstanding.
    bool Polling() const { return m_polling; }
    // A block chosen by the user is being read, the window's commands held meanwhile.
    bool Choosing() const { return m_choosing; }
    // Prints the chart on `printer` in landscape on a white background.
    void PrintChart(QPrinter &printer);
    void AcGPrintExecute();
    void AcCopyExecute();
    void AcUnZoomExecute();
    void AcSetupImpExecute();
    void TbSeriesClick(int series);
    // The printer the set-up and the print share, for the window's life.
    QPrinter *Printer();

    QTabWidget *PageControl1 = nullptr;
    QWidget *TbPainel = nullptr;
    QWidget *TbConf = nullptr;
    QWidget *TbEstrut = nullptr;
    QChartView *Chart1 = nullptr;
    std::array<QLineSeries *, 3> Series {};
    QStatusBar *StBar = nullptr;
    QTimer *Timer1 = nullptr;
    std::array<TInfoPanel *, 7> Panels {};
    std::array<TBargraph *, 3> Bars {};
    QComboBox *CbPID = nullptr;
    QLineEdit *EdAqTime = nullptr;
    QLineEdit *EdSPMin = nullptr;
    QLineEdit *EdSPMax = nullptr;
    QLineEdit *EdSPUn = nullptr;
    QLineEdit *EdOVMin = nullptr;
    QLineEdit *EdOVMax = nullptr;
    QLineEdit *EdOVUn = nullptr;
    QRadioButton *RgTimeSeconds = nullptr;
    QRadioButton *RgTimeMinutes = nullptr;
    QHash<QString, QAction *> Actions;
    std::array<QToolButton *, 3> TbSeries {};
    QHash<QString, QLabel *> StructLabels;
    QHash<QString, QCheckBox *> StructBits;

    void done(int result) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildPanel();
    void BuildConfiguration();
    void BuildStructure();
    void BuildChart();
    void BuildActions();
    void ConfigChanged();
    void WriteBack(TInfoPanel *panel);
    void SetPanelsValid(bool valid);
    void ShowStatus(int status);
    void ShowStructure(const PidSupervision::Block &b, uint16_t sp, uint16_t pv, uint16_t ov);
    // The steps of the initialisation: the block list from the tables read with status r
    // (the block to select, or -1 when there is none or the read failed), the block's
    // selection, the settings of the block selected with status r, the poll started.
    int ShowTables(int r);
    void BeginSelection(int index);
    // Posts the generation (while unknown), then the tables, then the selection; each
    // answer comes back as an event.
    void ReadListing();
    void GenerationRead(int status, int generation);
    void SetCommandsEnabled(bool enabled);
    void ShowSelection(int index, int r);
    void StartSupervision();
    // The answers of the poll's station check, the tables and selection read again once
    // the controller answers, and the block read.
    void StationChecked(int status);
    void TablesRead(int status, const PidSupervision::Tables &tables);
    void SelectionRead(int selection, int index, int status, const PidSupervision::Access::Selected &s);
    void BlockRead(int selection, int status, const PidSupervision::Block &b, uint16_t sp, uint16_t pv, uint16_t ov);
    void ApplyAxes();
    int tabIndex(QWidget *tab) const;
    int ReadTables();

    TPlcAccess *m_plc;
    TMplComPort *m_port;
    int m_station;
    int m_generation = 0;
    TGIIPlcAccess *m_gii = nullptr; // the session's, on a later-generation controller
    TGIIPlcAccess *m_sessionGii = nullptr;
    std::unique_ptr<PidSupervision::Access> m_access;
    PidSupervision::SupervisionFile m_file;
    PidSupervision::WindowPlace m_place;
    bool m_hasPlace = false;
    PidSupervision::Tables m_tables;
    int m_selected = -1;
    PidSupervision::Access::Selected m_sel;
    PidSupervision::Block m_block;
    bool m_blockRead = false;
    // The poll's request is outstanding; the selection it was posted for.
    bool m_polling = false;
    int m_selection = 0;
    // The tables are to be read again once the controller answers (a read failed on the line).
    bool m_relist = false;
    bool m_choosing = false;
    // Closed: late answers are dropped and nothing more is asked.
    bool m_closed = false;
    PidSupervision::BlockSettings m_settings;
    QElapsedTimer m_trend;
    bool m_changed = false;
    std::unique_ptr<QPrinter> m_printer;
    bool m_structureShown = false;
    QValueAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
    QValueAxis *m_axisY2 = nullptr;
};
