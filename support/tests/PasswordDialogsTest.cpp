/*
 * Checks password entry from the inside out: first the stage logic of PasswordStages and the
 * comparison in CheckAcsPassword, both called directly, then the modal dialogs. A dialog test
 * queues its key presses and clicks with whenShown and only then makes the call that blocks; the
 * queued code runs inside that call and has to close the dialog. Outcomes are read from return
 * codes, out parameters and the dialog's own accessors.
 */
#include "support/PasswordEntry.h"
#include "support/PasswordText.h"
#include "support/ui/PasswordDialogs.h"
#include "tests/GTestQt.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

using Step = PasswordStages::Step;

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    // Saving an image does not create folders, so the folder is made first; mkpath also succeeds
    // when it already exists.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Runs `act` on the dialog once its modal loop runs.
void whenShown(std::function<void(QWidget *)> act)
{
    // The zero timer fires in the next event loop, the one the modal call starts, so whenShown
    // must come before that call. `act` is captured by copy because whenShown has returned by
    // then. A failed ASSERT leaves only this lambda, and the dialog would stay open.
    QTimer::singleShot(0, qApp, [act] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

TEST(PasswordStages, VerifyOnlyCountsAttemptsToTheLimit)
{
    PasswordStages s({QStringLiteral("ALFA"), QStringLiteral("beta")}, 3, PasswordStages::VerifyOnly);
    s.Start();
    EXPECT_EQ(s.result(), PasswordStages::Cancelled);
    // With a limit of 3, the first two misses ask again and the third closes with Refused.
    EXPECT_EQ(s.Confirm(QStringLiteral("X"), {}), Step::Retry);
    EXPECT_EQ(s.Confirm(QStringLiteral("Y"), {}), Step::Retry);
    EXPECT_EQ(s.Confirm(QStringLiteral("Z"), {}), Step::Close);
    EXPECT_EQ(s.result(), PasswordStages::Refused);
    EXPECT_EQ(s.matchedIndex(), -1);

    // After a refusal, Start makes the same object usable again. The match index counts from zero,
    // so "beta" is 1.
    s.Start();
    EXPECT_EQ(s.Confirm(QStringLiteral("BETA"), {}), Step::Close); // case is ignored
    EXPECT_EQ(s.result(), PasswordStages::Accepted);
    EXPECT_EQ(s.matchedIndex(), 1);
}

TEST(PasswordStages, NewPasswordIsTakenTwiceTrimmed)
{
    PasswordStages s({QStringLiteral("OLD")}, 1, PasswordStages::AskNewPassword);
    s.Start();
    // In this mode a match leads on to the new password instead of closing.
    EXPECT_EQ(s.Confirm(QStringLiteral("old"), {}), Step::EnterNew);
    EXPECT_EQ(s.matchedIndex(), 0);
    // Three blanks trim to nothing, so the entry is not taken and the stage stays at 1.
    EXPECT_EQ(s.Confirm({}, QStringLiteral("   ")), Step::KeepOpen);
    EXPECT_EQ(s.stage(), 1);
    EXPECT_EQ(s.Confirm({}, QStringLiteral(" NEW ")), Step::RepeatNew);
    // The old password's index can be read only until a new one is entered: 0 before, -1 now.
    EXPECT_EQ(s.matchedIndex(), -1);
    EXPECT_EQ(s.Confirm({}, QStringLiteral("OTHER")), Step::EnterNew); // a different repetition starts again
    EXPECT_EQ(s.stage(), 1);
    EXPECT_EQ(s.Confirm({}, QStringLiteral("NEW")), Step::RepeatNew);
    EXPECT_EQ(s.Confirm({}, QStringLiteral("NEW  ")), Step::Close);
    EXPECT_EQ(s.result(), PasswordStages::Accepted);
    EXPECT_EQ(s.newPassword(), QStringLiteral("NEW"));
}

TEST(CheckAcsPassword, PlainAndScrambledMatches)
{
    AcsPasswordOutcome o = CheckAcsPassword(QByteArray(), QString());
    EXPECT_TRUE(o.plainMatch);

    QByteArray stored;
    ScramblePassword("SEGREDO", stored);
    // Five zero bytes after the scrambled text do not spoil the match, and scrambledTyped comes
    // back without them.
    o = CheckAcsPassword(stored + QByteArray(5, '\0'), QStringLiteral("SEGREDO"));
    EXPECT_TRUE(o.scrambledMatch);
    EXPECT_FALSE(o.plainMatch);
    EXPECT_EQ(o.scrambledTyped, stored);
    o = CheckAcsPassword(stored, QStringLiteral("SEGREDA"));
    EXPECT_FALSE(o.scrambledMatch);
    o = CheckAcsPassword("PLAIN", QStringLiteral("PLAIN"));
    EXPECT_TRUE(o.plainMatch);
}

TEST(TfmAcsPassword, ConfirmReportsTheMatchAndEscapeCancels)
{
    QByteArray stored;
    ScramblePassword("ABC", stored);
    TfmAcsPassword dialog(nullptr, stored, QStringLiteral("Proteção"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Proteção"));
    EXPECT_EQ(dialog.Edit1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Edit1->maxLength(), 10);
    whenShown([](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        // Thirteen letters are typed; the last three fall beyond the maximum length.
        QTest::keyClicks(edit, QStringLiteral("abcdefghijklm"));
        EXPECT_EQ(edit->text(), QStringLiteral("ABCDEFGHIJ")); // upper case, 10 characters
        edit->setText(QStringLiteral("ABC"));
        w->grab().save(screenshotPath(QStringLiteral("TfmAcsPassword")));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(dialog.ScrambledMatch());
    EXPECT_EQ(dialog.TypedPassword(), QStringLiteral("ABC"));
    // The box is emptied on confirming, so callers read the entry from TypedPassword.
    EXPECT_TRUE(dialog.Edit1->text().isEmpty());

    std::unique_ptr<TfmAcsPassword> prompt(TfmAcsPassword::CreatePrompt(nullptr, QStringLiteral("X")));
    whenShown([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Escape gives 2, not the 0 that QDialog returns for a plain reject.
    EXPECT_EQ(prompt->exec(), 2);
    EXPECT_FALSE(prompt->ScrambledMatch());
}

TEST(TFmSenha, WrongThenRightAndEscape)
{
    whenShown([](QWidget *w) {
        // The dialog is created inside AskPasswordList, so its widgets are reached by object name;
        // after a rename findChild would return null.
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("EdSenha"));
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("BitConfirma"));
        EXPECT_FALSE(w->findChild<QWidget *>(QStringLiteral("BvNewSenha"))->isVisible());
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("LbSenha"))->text(), QStringLiteral("Qual?"));
        QTest::keyClicks(edit, QStringLiteral("nao"));
        ok->click();
        EXPECT_TRUE(edit->text().isEmpty()); // attempts left: the entry is emptied
        QTest::keyClicks(edit, QStringLiteral("certa"));
        w->grab().save(screenshotPath(QStringLiteral("TFmSenha")));
        ok->click();
    });
    int index = -1;
    EXPECT_EQ(AskPasswordList(nullptr, QStringLiteral("Qual?"), nullptr, {QStringLiteral("X"), QStringLiteral("CERTA")}, 2,
                              3, PasswordStages::VerifyOnly, &index),
              6);
    EXPECT_EQ(index, 1);

    whenShown([](QWidget *w) {
        QTest::keyClicks(w->findChild<QLineEdit *>(QStringLiteral("EdSenha")), QStringLiteral("errada"));
        w->findChild<QPushButton *>(QStringLiteral("BitConfirma"))->click();
    });
    // A single wrong entry already ends this call: refusal returns 7, while Escape below returns
    // 2.
    EXPECT_EQ(AskPassword(nullptr, QStringLiteral("CERTA")), 7);

    whenShown([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(AskPassword(nullptr, QStringLiteral("CERTA")), 2);
}

TEST(TFmSenha, NewPasswordStagesThroughTheDialog)
{
    QString newPassword;
    whenShown([](QWidget *w) {
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("EdSenha"));
        auto *fresh = w->findChild<QLineEdit *>(QStringLiteral("EdNewSenha"));
        auto *ok = w->findChild<QPushButton *>(QStringLiteral("BitConfirma"));
        EXPECT_FALSE(fresh->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("velha"));
        ok->click();
        EXPECT_TRUE(fresh->isEnabled());
        QTest::keyClicks(fresh, QStringLiteral("nova"));
        ok->click();
        EXPECT_TRUE(w->findChild<QLabel *>(QStringLiteral("LbNewSenha2"))->isVisible());
        // The repetition goes into the same box as the first entry. This works only because the
        // box was emptied in between; otherwise it would hold both entries and the comparison
        // would fail.
        QTest::keyClicks(fresh, QStringLiteral("nova"));
        ok->click();
    });
    EXPECT_EQ(AskPasswordList(nullptr, {}, &newPassword, {QStringLiteral("VELHA")}, 1, 1,
                              PasswordStages::AskNewPassword),
              6);
    EXPECT_EQ(newPassword, QStringLiteral("NOVA"));
}

} // namespace
