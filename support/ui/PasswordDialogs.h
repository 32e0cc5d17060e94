#pragma once

#include "support/PasswordEntry.h"

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for one password and reports whether it equals a stored one, compared as typed
// and in the stored (scrambled) form. Modal result 1 after the confirm button, 2 after
// cancel or Escape. The entry is upper case, at most 10 characters, shown as "#".
class TfmAcsPassword : public QDialog
{
    Q_OBJECT
public:
    static constexpr int EntryLimit = 10;

    // `stored`: the stored password in scrambled form.
    TfmAcsPassword(QWidget *owner, const QByteArray &stored, const QString &caption);
    // The same without a stored password: the caller reads the typed text itself.
    static TfmAcsPassword *CreatePrompt(QWidget *owner, const QString &caption);

    void BtConfClick();
    void reject() override;

    const AcsPasswordOutcome &Outcome() const { return m_outcome; }
    QString TypedPassword() const { return m_outcome.typed; }
    bool PlainMatch() const { return m_outcome.plainMatch; }
    QByteArray ScrambledTyped() const { return m_outcome.scrambledTyped; }
    bool ScrambledMatch() const { return m_outcome.scrambledMatch; }
    int translationStatus() const { return m_translationStatus; }

    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *BtConf;
    QPushButton *BitBtn1;

private:
    QByteArray m_stored;
    AcsPasswordOutcome m_outcome;
    int m_translationStatus = 0;
};

// Checks the typed password against a list of accepted ones with an attempt limit and,
// with option 2, takes a new password twice. Results: 2 cancelled, 6 accepted,
// 7 refused after the last attempt.
class TFmSenha : public QDialog
{
    Q_OBJECT
public:
    TFmSenha(QWidget *owner, const QStringList &accepted, int attemptLimit, int options);

    // Shows the dialog modally with the prompt (none: text 15040) and returns the result.
    int Execute(const QString &prompt = {});
    void FormShow();
    void BitConfirmaClick();
    void BitCancelaClick();
    void reject() override;

    int Result() const { return m_stages.result(); }
    int Stage() const { return m_stages.stage(); }
    int MatchedIndex() const { return m_stages.matchedIndex(); }
    QString NewPassword() const { return m_stages.newPassword(); }

    QLabel *LbSenha;
    QLineEdit *EdSenha;
    QLabel *LbNewSenha1;
    QLabel *LbNewSenha2;
    QLineEdit *EdNewSenha;
    QFrame *BvSenha;
    QFrame *BvNewSenha;
    QPushButton *BitConfirma;
    QPushButton *BitCancela;

protected:
    void showEvent(QShowEvent *event) override;

private:
    PasswordStages m_stages;
};

// A masked password entry: upper case, "#" for each character, no input-method history.
QLineEdit *MaskedPasswordEdit(QWidget *parent, const char *name, int limit);

// One accepted password, one attempt, verify only.
int AskPassword(QWidget *owner, const QString &accepted, const QString &prompt = {});
// The list dialog; `newPassword` (may be null) receives a confirmed new password and
// `index` (may be null) the index of the matched password. Uses the first `count`
// accepted passwords.
int AskPasswordList(QWidget *owner, const QString &prompt, QString *newPassword, const QStringList &accepted,
                    int count, int attemptLimit, int options, int *index = nullptr);
