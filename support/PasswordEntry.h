#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The decisions of the two password dialogs, without a screen. Typed passwords are
// kept in memory only as long as a dialog needs them and are never written to a log.

// What the one-password dialog reports once confirmed: the typed text, whether it equals
// the stored (scrambled) password as typed, its scrambled form (Windows-1252 bytes) and
// whether that equals the stored password.
struct AcsPasswordOutcome {
    QString typed;
    bool plainMatch = false;
    QByteArray scrambledTyped;
    bool scrambledMatch = false;
};
// `stored` is the stored password in scrambled form, up to its first NUL.
AcsPasswordOutcome CheckAcsPassword(const QByteArray &stored, const QString &typed);

// The stages of the password-list dialog: checking the password against the accepted
// ones with an attempt limit (stage 0) and, with option 2, taking a new password twice
// (stages 1 and 2).
class PasswordStages
{
public:
    enum Option { VerifyOnly = 1, AskNewPassword = 2 };
    enum Result { Cancelled = 2, Accepted = 6, Refused = 7 };
    // What the dialog does after a confirmation.
    enum class Step {
        Retry,        // wrong password, attempts left: empty the password entry
        EnterNew,     // stage 1 begins: new-password entry enabled, emptied and focused
        RepeatNew,    // stage 2 begins: entry emptied and focused, the repeat label shown
        KeepOpen,     // an empty new password: nothing changes
        Close,        // the result is final
    };

    static constexpr int PasswordLimit = 31;

    PasswordStages(QStringList accepted, int attemptLimit, int options);

    // The dialog is shown: no attempts, result "cancelled", stage 0.
    void Start();
    // The confirm button with the two entries' texts.
    Step Confirm(const QString &password, const QString &newPassword);
    // Cancel button or Escape.
    void Cancel() { m_result = Cancelled; }

    int options() const { return m_options; }
    int stage() const { return m_stage; }
    int result() const { return m_result; }
    int attempts() const { return m_attempts; }
    // Index of the matched accepted password; -1 before a match and in stages 1 and 2.
    int matchedIndex() const { return m_index; }
    // The confirmed new password (stage 2 closed with 6).
    QString newPassword() const { return m_result == Accepted && m_stage == 2 ? m_first : QString(); }

private:
    QStringList m_accepted;
    int m_limit;
    int m_options;
    int m_stage = 0;
    int m_result = Cancelled;
    int m_attempts = 0;
    int m_index = -1;
    QString m_first;
};
