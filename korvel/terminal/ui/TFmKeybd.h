#pragma once

#include <QDialog>
#include <QToolButton>

#include <vector>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLineEdit;
class QToolBar;
class TMmiApi;
struct MmiFunctionKey;

// A key of the terminal's matrix: its code, the function-key record it programs (-1
// for none) and whether it is programmable.
class TMmiKey : public QToolButton
{
    Q_OBJECT
public:
    TMmiKey(QWidget *parent, int keyCode, int record, bool programmable);
    int KeyCode() const { return m_code; }
    int Record() const { return m_record; }
    bool Programmable() const { return m_programmable; }

private:
    int m_code;
    int m_record;
    bool m_programmable;
};

// "<model> - Teclado": the terminal's key matrix, and the function and operand of the
// programmable keys, written straight into the block.
class TFmKeybd : public QDialog
{
    Q_OBJECT
public:
    TFmKeybd(QWidget *owner, TMmiApi *api);

    // 0, or 30906 when a programmable key has no function-key record (the window must
    // not be shown).
    int OpenStatus() const { return m_openStatus; }
    void SelectKey(TMmiKey *key);
    // Stores the current key's function and operand; false when the operand was refused,
    // which puts back the key's programming as it was when the key was selected or last
    // confirmed with Return and, unless `quiet`, says why.
    bool CommitKey(bool quiet = false);
    TMmiKey *CurrentKey() const { return m_current; }
    TMmiKey *KeyAt(int row, int column) const;
    const std::vector<TMmiKey *> &Keys() const { return m_keys; }
    int FunctionOfRow(int row) const;

    void done(int result) override;

    QToolBar *ToolBar;
    QComboBox *CbKeyTp;
    QLineEdit *EdId;
    QFrame *PnKeybd;

private:
    TMmiApi *m_api;
    std::vector<int> m_functions;
    std::vector<TMmiKey *> m_keys;
    int m_columns = 0;
    TMmiKey *m_current = nullptr;
    // The current key's record as it was when the key was selected or confirmed.
    int m_selectedFunction = 0;
    int m_selectedOperand = 0;
    int m_openStatus = 0;
};
