#pragma once

#include <QByteArray>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TComInterf;
class TOPBase;
namespace ombrel {
class TGlobEnv;
}

// The panel's four access passwords: the current column read from the panel, the
// project's defaults beside it, copy of the defaults and transfer to the panel.
class TfmPassw : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MsgClose = 51303;

    // `workspace`: the project whose default passwords are shown and whose program the
    // panel must hold.
    TfmPassw(QWidget *owner, TComInterf *panel, ombrel::TGlobEnv *env, const TOPBase &workspace);

    int Status() const { return m_status; }
    int BaseVersion() const { return m_baseVersion; }
    const QByteArray &PasswordBlock() const { return m_block; }

    void FormShow();
    // False when the key is refused (the message was shown).
    bool edAdmKeyPress(QLineEdit *edit, const QString &key);
    void btCopyDefClick();
    void btTransferClick();

    QLineEdit *edAdm, *edMan, *edSup, *edOpe;
    QLineEdit *eddAdm, *eddMan, *eddSup, *eddOpe;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
    QPushButton *btTransfer, *btCopyDef, *btClose;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *current(int level) const;
    TComInterf *m_panel;
    const TOPBase &m_base;
    ombrel::TGlobEnv *m_env;
    QByteArray m_block;
    int m_status = 0;
    int m_baseVersion = 0;
    bool m_shown = false;
};
