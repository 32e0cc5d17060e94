#pragma once

#include "korvel/ladder/LadderImage.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TBaseLadderProg;
class TRadioGroup;

// The modal properties of one PID block: its operands, control and output types,
// output limits and the bumpless option. OK writes the record back when it changed.
class TFmPidProp : public QDialog
{
    Q_OBJECT
public:
    TFmPidProp(QWidget *owner, int identifier, TBaseLadderProg *program);

    // Reads the controls into the working copy: 0, 30739 or the PID check's status.
    int ReadControls();
    const TPidRecord &WorkingCopy() const { return m_work; }
    QLineEdit *Edit(const char *name) const;

    void done(int result) override;

private:
    int m_identifier;
    TBaseLadderProg *m_program;
    TPidRecord m_work;
    TPidRecord *m_record = nullptr;
    TRadioGroup *m_ctrl = nullptr;
    TRadioGroup *m_out = nullptr;
    QCheckBox *m_bump = nullptr;
};
