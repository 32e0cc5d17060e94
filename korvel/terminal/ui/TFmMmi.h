#pragma once

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TMmiApi.h"

#include <QDialog>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TAppProgram;
class TGlobEnv;

// "Configuração da IHM": the terminal model of the project and the options of the whole
// terminal, edited on a working copy of the project's terminal block that Apply and OK
// copy back.
class TFmMmi : public QDialog
{
    Q_OBJECT
public:
    // The model pictures come from the images folder of `env` (none: drawn).
    TFmMmi(QWidget *owner, TAppProgram *program, const TGlobEnv *env);
    ~TFmMmi() override;

    // Shows the model's characteristics and picture; 0 or a failure code.
    int ShowModel(int modelId);
    void CbMmiClick(int row);
    int CollectOptions();
    void BtAplyClick();
    void BtOptionClick();
    bool IsModified() const { return m_modified; }
    const MmiConfigStruct &WorkingCopy() const { return *m_copy; }
    MmiConfigStruct &WorkingCopyForEdit() { return *m_copy; }
    int RowModel(int row) const { return row >= 0 && row < int(m_rowIds.size()) ? m_rowIds[size_t(row)] : -1; }

    void accept() override;

    QComboBox *CbMmi;
    QComboBox *CbRef;
    QLabel *LbRef;
    std::array<QLabel *, 7> Characteristics{};
    QLabel *ImMmi;
    QGroupBox *GbMode;
    QRadioButton *rbPrior;
    QRadioButton *rbRound;
    QLabel *LbTRot;
    QLineEdit *EdTRot;
    QLabel *LbSeg;
    QGroupBox *GbConfig;
    QCheckBox *cbDisMenu;
    QPushButton *BtOption;
    QPushButton *BtAply;
    QDialogButtonBox *Buttons;

private:
    void formCreate();
    void selectModelRow(int modelId);
    void updateRotationLabels();
    void updateOptionButton();
    bool StoreOptions();

    TAppProgram *m_program;
    const TGlobEnv *m_env;
    std::unique_ptr<MmiConfigStruct> m_copy;
    std::unique_ptr<TMmiApi> m_api;
    std::array<int, 10> m_rowIds{};
    bool m_modified = false;
};
