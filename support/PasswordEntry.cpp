/*
 * Decides what a password dialog does with typed text, by one comparison with a stored scrambled
 * password or through a small staged machine. Start resets the machine, each Confirm moves it and
 * names the dialog's next step, and the getters report the outcome. A match can lead to stage 1, a
 * new entry to stage 2, and a differing repeat back to stage 1.
 */
#include "support/PasswordEntry.h"

#include "platform/Cp1252.h"
#include "support/PasswordText.h"

AcsPasswordOutcome CheckAcsPassword(const QByteArray &stored, const QString &typed)
{
    const qsizetype nul = stored.indexOf('\0');
    const QByteArray storedText = nul < 0 ? stored : stored.left(nul);
    AcsPasswordOutcome out;
    out.typed = typed;
    const QByteArray typedBytes = platform::Cp1252::encode(typed);
    out.plainMatch = typedBytes == storedText;
    ScramblePassword(typedBytes, out.scrambledTyped);
    out.scrambledMatch = out.scrambledTyped == storedText;
    return out;
}

PasswordStages::PasswordStages(QStringList accepted, int attemptLimit, int options)
    : m_accepted(std::move(accepted))
    , m_limit(attemptLimit)
    , m_options(options)
{
}

void PasswordStages::Start()
{
    m_attempts = 0;
    m_result = Cancelled;
    m_stage = 0;
    m_index = -1;
    m_first.clear();
}

PasswordStages::Step PasswordStages::Confirm(const QString &password, const QString &newPassword)
{
    if (m_stage == 0) {
        for (int i = 0; i < m_accepted.size(); ++i) {
            if (password.compare(m_accepted.at(i), Qt::CaseInsensitive) != 0)
                continue;
            m_index = i;
            // VerifyOnly is tested first, so it wins when both option bits are set.
            if (m_options & VerifyOnly) {
                m_result = Accepted;
                return Step::Close;
            }
            if (m_options & AskNewPassword) {
                m_stage = 1;
                return Step::EnterNew;
            }
            // Neither option: the match alone ends nothing; the user may cancel.
            return Step::KeepOpen;
        }
        ++m_attempts;
        // With a limit of 3, wrong entries 1 and 2 give Retry and the third closes as Refused.
        if (m_attempts < m_limit)
            return Step::Retry;
        m_result = Refused;
        return Step::Close;
    }

    m_index = -1;
    const QString entry = newPassword.trimmed();
    if (entry.isEmpty())
        return Step::KeepOpen;
    if (m_stage == 1) {
        m_first = entry;
        m_stage = 2;
        return Step::RepeatNew;
    }
    // Unlike the list check, the repeat must match in case too; m_stage stays 2, which
    // newPassword() relies on.
    if (entry == m_first) {
        m_result = Accepted;
        return Step::Close;
    }
    m_first.clear();
    m_stage = 1;
    return Step::EnterNew;
}
