#pragma once

#include <QByteArray>
#include <QDialog>

#include <cstdint>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAppProgram;

// Access control of the project: the ladder password asked before the project's editing
// windows open and, on controllers that support it, the controller-application password
// with the controller operations that need it. OK stores both passwords scrambled and
// the permission mask in the descriptor (posting 51262 / 8 when something changed) and
// sets the environment's ladder-protection flag and permission mask; Cancel stores
// nothing. Passwords are never logged; the clear text is shown only on request.
class TfmSecurity : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 41245;
    static constexpr int PasswordLength = 10;
    static constexpr uint32_t DefaultProtection = 0xF8B0;

    TfmSecurity(QWidget *mainWindow, TAppProgram *program, uint8_t &projectLocked, uint32_t &permissionMask);
    ~TfmSecurity() override;

    void UpdateControls();
    void cbLadderClick();
    void cbDeviceClick();
    void edLadderChange();
    void edDeviceChange();
    // One of the three linked boxes (firmware, deletion, load) was clicked.
    void linkedBoxClick(QCheckBox *clicked);
    void btViewClick();
    // True when every test passed.
    bool btApplyClick();
    uint32_t Mask() const { return m_mask; }

    QCheckBox *cbLadder;
    QLabel *lbLadder, *lbCfLadder;
    QLineEdit *edLadder, *edCfLadder;
    QGroupBox *gbDevice;
    QCheckBox *cbDevice;
    QLabel *lbDevice, *lbCfDevice;
    QLineEdit *edDevice, *edCfDevice;
    QGroupBox *gbDisable;
    QCheckBox *cbReset, *cbFirmware, *cbLoader, *cbSetup, *cbWrite, *cbRead, *cbHardw, *cbDelete, *cbProgram, *cbPause;
    QPushButton *btView;
    QLabel *stView;
    QPushButton *BtConf, *BtCancel, *btApply;

protected:
    void done(int result) override;

private:
    struct Box {
        QCheckBox *TfmSecurity::*box;
        uint32_t bit;
    };
    static const Box kBoxes[10];
    bool FormClose();
    bool applyOne(QCheckBox *enabled, QLineEdit *edit, QLineEdit *confirm, QByteArray &toStore, int emptyText,
                  int mismatchText);

    QWidget *m_main;
    TAppProgram *m_program;
    uint8_t &m_projectLocked;
    uint32_t &m_permissionMask;
    QByteArray m_ladder, m_device;               // decoded passwords
    QByteArray m_ladderToStore, m_deviceToStore; // as last typed or loaded
    uint32_t m_mask = 0xFFFF;
    bool m_applied = false;
    bool m_updating = false;
};
