#pragma once

#include "korvel/hardware/NetworkModuleList.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class TMplComPort;
class TQAH870;
struct CtrlConfigStruct;

// The network-interface module window: the list of up to 30 Interbus modules of the
// project (offline, flags 0) or of the project and the interface (online, flags 7: the
// installed modules beside the list, the diagnostic tab and the data tab).
class TFmQAH870Acs : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MsgOpen = 51333;
    static constexpr int MsgProjectChanged = 51262, ProjectMask = 8;
    static constexpr int AskUpdateModule = 40661, ErrDistinctBases = 40662, AskAbandon = 40663;
    static constexpr int WarnCommand = 40674;
    static constexpr int ErrNotSpecified = 30017, ErrOutOfRange = 30016;
    static constexpr int FlagOnline = 1, FlagDiagnostic = 2, FlagData = 4;

    // `config`: the project's controller configuration block, or the hardware editor's
    // working copy (not owned); null without a project.
    TFmQAH870Acs(QWidget *owner, int flags, int moduleAddress, int station, TMplComPort *port,
                 CtrlConfigStruct *config, bool projectOpen);
    ~TFmQAH870Acs() override;
    static int Open(QWidget *owner, int flags, int moduleAddress, int station, TMplComPort *port,
                    CtrlConfigStruct *config, bool projectOpen);

    bool Online() const { return m_flags & FlagOnline; }
    bool Loaded() const { return m_loaded; }
    const NetworkModuleList::Entries &Edited() const { return m_edited; }
    const NetworkModuleList::Entries &Installed() const { return m_installed; }
    TQAH870 *Interface() const { return m_qah.get(); }

    void OpeningReads();
    int LoadConfiguration();
    int ReadInstalledModules();
    void ShowConfiguration();
    bool ChangeCheck();
    void sgModCfgSelectCell(int row, int column);
    void sgModCfgSetEditText(int row, int column, const QString &text);
    void sgModCfgDblClick(int row, int column);
    void btUpClick();
    void btDownClick();
    void btDeleteClick();
    void btCloneClick();
    // 0, or the failure shown.
    int btSaveClick();
    int btUpdateClick();
    int btGetDiagClick();
    int btResetIBClick();
    int btUpdateStatusClick(bool warn = false);
    int btAtualizaClick();
    int btTransfereClick();
    int SelectedRow() const { return m_selected; }

    QTabWidget *PageControl;
    QWidget *tsConfig, *tsDiag, *tsDados;
    QTableWidget *sgModCfg, *sgModuleCar, *sgBoardStatus, *sgWriteData, *sgReadData;
    QPushButton *btUp, *btDown, *btDelete, *btSave, *btClone, *btUpdate, *btGetDiag, *btResetIB,
        *btUpdateStatus, *btAtualiza, *btTransfere, *btOk;
    QLineEdit *edRetCode, *edIBStatus, *edRevisao;
    QLabel *lbCfgMod, *lbInstMod, *imComando, *imDado;
    QProgressBar *pbAguarde;
    QTimer *tmUpdateSetup;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    // The pages, the foot and the connections; the constructor runs them in order.
    void buildConfigPage();
    void buildDiagnosticPage();
    void buildDataPage();
    void buildFoot();
    void connectControls();
    void StartProgress(int minimum, int maximum, bool command);
    int Step();
    void EndProgress();
    void Wait(int ms);
    int DiagnosticWait();
    void PrepareDataGrids();
    void PaintRow(int row);
    int Show(int status);

    int m_flags;
    int m_address;
    int m_station;
    TMplComPort *m_port;
    CtrlConfigStruct *m_config;
    bool m_projectOpen;
    std::unique_ptr<TQAH870> m_qah;
    NetworkModuleList::Entries m_loadedList {}, m_edited {}, m_installed {};
    int m_selected = 0;
    int m_moduleCount = NetworkModuleList::Count;
    bool m_forceClose = false;
    bool m_loaded = false;
    bool m_opened = false;
    bool m_filling = false;
};
