#pragma once

#include "korvel/hardware/EqpConfigEditor.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TAppProgram;
class TCtrlAccess;
class TEqpTreeView;
class TPlcDb;
struct TEqpTreeMan;

// The hardware configuration window: the project's controller, its racks, the modules
// in their slots and, read-only, their channels, edited on a private copy of the
// hardware block. OK assigns the module addresses and validates; only then the copy
// (and, after a controller change, the cleared terminal model) reaches the project and
// the main window is told with message 51262 / 8. Cancel leaves the project untouched.
class TFmEqpCfg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41210;

    // `pictureFolder` holds the controller and rack pictures ("CT<code>.JPG").
    TFmEqpCfg(QWidget *mainWindow, TAppProgram *program, TPlcDb *db, const QString &pictureFolder = QString());
    ~TFmEqpCfg() override;

    const CtrlConfigStruct &Copy() const { return m_editor.Config(); }
    EqpConfigEditor &Editor() { return m_editor; }
    // What stands behind the entries of CbCtrl (model numbers), CbRack (rack codes) and
    // CbMod (module codes).
    const std::vector<int32_t> &ControllerEntries() const { return m_ctrlModels; }
    const std::vector<int32_t> &RackEntries() const { return m_rackCodes; }
    const std::vector<int32_t> &ModuleEntries() const { return m_modCodes; }

    // Handlers, by the names of the form.
    void FormShow();
    bool FormCloseQuery();
    void TreeChange(const TEqpTreeMan *node);
    void CbCtrlChange(int index);
    void CbRackChange(int index);
    void CbModChange(int index);
    void acInsCtrlExecute();
    void acDelCtrlExecute();
    void acInsRackExecute();
    void acDelRackExecute();
    void acInsModExecute();
    void acDelModExecute();
    void acPropertiesExecute();
    // Fills PmMenu with the actions that apply to the selected node.
    void PmMenuPopup();

    void ShowController();
    void ShowRack(int rack);
    void ShowModule(int rack, int slot);
    void ShowChannel(int rack, int slot, int channel);

    TEqpTreeView *TreeView1;
    QTabWidget *PcProp;
    QWidget *TsCtrl, *TsRack, *TsMod, *TsChan;
    QComboBox *CbCtrl;
    QLabel *StCtDesc, *StCtPower, *StCCode, *StMaxIO, *StCtMaxRacks, *StUsedRacks, *StMaxSlots, *ImCtrl;
    QLabel *LbRack;
    QComboBox *CbRack;
    QLabel *StDesc, *StDim, *StRCode, *StMaxMod, *StUsedMod, *ImRack;
    QGroupBox *GbMod;
    QComboBox *CbMod;
    QLabel *StCode, *StChan, *StRev, *StStatus, *LbAdd, *StAdd;
    QPlainTextEdit *MeDesc;
    QPushButton *btConfig;
    QLabel *StType, *StName, *StChanDesc, *StChanAddr;
    QPushButton *BitBtn3, *BitBtn4;
    QMenu *PmMenu;
    QAction *acInsCtrl, *acDelCtrl, *acInsRack, *acDelRack, *acInsMod, *acDelMod, *acProperties;

protected:
    void done(int result) override;

private:
    void buildForm();
    // The property pages in tab order and the popup actions; `buildForm` runs them.
    void buildControllerPage();
    void buildRackPage();
    void buildModulePage();
    void buildChannelPage();
    void buildActions();
    void fillControllers();
    void rebuild(int type, int rack, int channel, int slot);
    void setPages(int lastPage);
    // Production-status checks: true when the equipment may be specified.
    bool rackStatusAccepted(int32_t rackCode);
    bool moduleStatusAccepted(int status);
    QPixmap picture(int32_t code, const QString &name, int slotCount) const;
    int selectedRack() const;
    int selectedSlot() const;
    void setComboQuietly(QComboBox *combo, int index);
    void report(int status);

    QWidget *m_main;
    TAppProgram *m_program;
    TPlcDb *m_db;
    QString m_pictureFolder;
    EqpConfigEditor m_editor;
    std::unique_ptr<TCtrlAccess> m_access;
    std::vector<int32_t> m_ctrlModels; // model number behind each CbCtrl entry
    std::vector<int32_t> m_rackCodes;  // rack code behind each CbRack entry
    std::vector<int32_t> m_modCodes;   // module code behind each CbMod entry
    int m_ctrlIndex = -1;
    int m_modIndex = -1;
    bool m_quiet = false;
};
