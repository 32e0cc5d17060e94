// The program setup with its FIFO frames and the access-control dialog on projects of
// each generation.

#include "HardwareWindowSupport.h"

#include "korvel/hardware/FifoArea.h"
#include "korvel/hardware/ui/TFifoCfg.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "support/PasswordText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a new fixture, so owner starts with no notices counted. It is passed to every
// dialog as its owner, and the tests read from it how many change notices an OK posted and with
// which mask.
class SetupDialogs : public HardwareWindowTest
{
protected:
    // setText replaces the whole text at once and emits textChanged but not textEdited, and no
    // validator is asked. Tests that depend on single keystrokes use QTest::keyClicks instead.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setText(text);
    }
    // Presses OK: true when the dialog closed.
    static bool ok(QDialog &d)
    {
        // The dialog has to be visible before accept(). One never shown would report isVisible()
        // as false, and a refused OK would then count as closed.
        d.show();
        d.accept();
        return !d.isVisible();
    }
    ChangeCounter owner;
};

// Gives a password in the form the descriptor holds: scrambled, then filled up with zero bytes to
// the fixed size. The padding lets whole arrays be compared. The scrambled text must fit
// PasswordSize, because the copy checks no bound.
std::array<char, AppConfigStruct::PasswordSize> stored(const char *clear)
{
    QByteArray s;
    ScramblePassword(QByteArray(clear), s);
    std::array<char, AppConfigStruct::PasswordSize> out{};
    std::copy(s.begin(), s.end(), out.begin());
    return out;
}

} // namespace

TEST_F(SetupDialogs, TextCountAndThirdGenerationPidScan)
{
    projectOf(720, 107301000);
    ASSERT_TRUE(program->IsG3Model());
    TFmAppSet d(&owner, program.get());
    EXPECT_EQ(d.Generation(), 3);
    // Both edits are open on this generation; the second-generation test finds the same two
    // disabled.
    EXPECT_TRUE(d.edPidScan->isEnabled());
    EXPECT_TRUE(d.EdOfR->isEnabled());
    // Here the FIFO page goes by another title, its frames are named Registro, and the size slider
    // is locked.
    EXPECT_EQ(d.PageControl1->tabText(d.PageControl1->indexOf(d.tsFifos)), QStringLiteral("Modelo de Registros"));
    EXPECT_EQ(d.Frames[0]->objectName(), QStringLiteral("Registro0"));
    EXPECT_FALSE(d.Frames[0]->TrackBar1->isEnabled());

    // 121 is one above the limit, so the edit is emptied and the label goes back to its value for
    // no texts, 2999. With 120 texts it shows -1, nothing left, which fits 25 for each text: 2999
    // - 120 * 25 = -1.
    type(d.edStrings, QStringLiteral("121"));
    EXPECT_TRUE(d.edStrings->text().isEmpty());
    EXPECT_EQ(d.stLastM->text(), QStringLiteral("2999"));
    type(d.edStrings, QStringLiteral("120"));
    EXPECT_EQ(d.stLastM->text(), QStringLiteral("-1"));

    // A PID scan shorter than the timer resolution is refused; 0 is accepted.
    d.CbTmr->setCurrentIndex(0);
    type(d.edPidScan, QStringLiteral("50"));
    EXPECT_FALSE(ok(d));
    // last() on an empty list is undefined, so the test has to stop here if no message was shown.
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("Valor inválido para o parâmetro")));
    EXPECT_EQ(d.edPidScan->text(), QStringLiteral("50")); // the user's value stays
    // The PID scan is made valid first, so the next refusal can come only from the 18433 in EdBdL.
    type(d.edPidScan, QStringLiteral("0"));
    type(d.EdBdL, QStringLiteral("18433"));
    EXPECT_FALSE(ok(d));
    type(d.EdBdL, QStringLiteral("100"));
    // The pages are pictured on the open dialog with all values already valid. The OK that follows
    // is the one that stores them.
    d.show();
    for (QWidget *page : {d.tsGeral, d.tsNvram, d.tsFlash, d.tsString, d.tsFifos}) {
        d.PageControl1->setCurrentWidget(page);
        shot(&d, QStringLiteral("TFmAppSet_third_generation_") + page->objectName());
    }
    EXPECT_TRUE(ok(d));
    // The two refused OKs posted nothing. The accepted one posted a single notice, with mask 8.
    EXPECT_EQ(owner.count(), 1);
    EXPECT_EQ(owner.lastMask, 8);
    EXPECT_EQ(program->Descriptor().pidScanMs, 0);
    EXPECT_EQ(program->Descriptor().flCountL, 100);
    EXPECT_EQ(program->Descriptor().ctrl.textCount, 120);
}

TEST_F(SetupDialogs, SecondGenerationOffsetsTextsAndFifos)
{
    projectOf(900, 108900000);
    // Set before the dialog is built, so that its checks work with 20 texts.
    program->Descriptor().ctrl.textCount = 20;
    TFmAppSet d(&owner, program.get());
    ASSERT_EQ(d.Generation(), 2);
    EXPECT_FALSE(d.edPidScan->isEnabled());
    EXPECT_FALSE(d.EdOfR->isEnabled());
    EXPECT_TRUE(d.edOfX->isEnabled());

    // Each within its maximum, together beyond the texts.
    type(d.edOfX, QStringLiteral("10"));
    // 10 + 11 = 21 exceeds the 20 texts although each number alone would pass. 10 + 10 = 20 just
    // fits and is kept for the final OK.
    type(d.edNvX, QStringLiteral("11"));
    EXPECT_FALSE(ok(d));
    type(d.edNvX, QStringLiteral("10"));

    // Two FIFOs with the data collector; the second names a text that does not exist.
    d.cbFifosNo->setCurrentIndex(2);
    // Frames count from 0, so two FIFOs show the tabs of frames 0 and 1 and hide that of frame 2.
    EXPECT_TRUE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.Frames[1])));
    EXPECT_FALSE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.Frames[2])));
    // click() also emits clicked, as a user's press does. With the collector on, the text index of
    // a frame can be edited.
    d.cbDataCo->click();
    TFifoCfg *f1 = d.Frames[1];
    d.PageControl1->setCurrentWidget(f1);
    EXPECT_TRUE(f1->edFNInx->isEnabled());
    f1->TrackBar1->setValue(100);
    f1->cbFields->setCurrentIndex(2);
    // The handler is called directly with the text. With 20 texts the valid indexes are 0 to 19,
    // so 20 is refused at OK and 19 passes.
    f1->edFNInxChange(QStringLiteral("20"));
    shot(&d, QStringLiteral("TFmAppSet_fifo_page"));
    // Emptied so that the count below covers this one OK: the error must be shown once, not once
    // by the frame and again by the dialog.
    presenter.texts.clear();
    EXPECT_FALSE(ok(d)); // 30029 turns into the invalid-value message
    EXPECT_EQ(presenter.texts.size(), 1);
    f1->edFNInxChange(QStringLiteral("19"));

    // The FIFO change is confirmed on this model; No keeps the dialog open.
    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    EXPECT_FALSE(ok(d));
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Fifos serão perdidos")));
    // A Flash base beyond the model's budget.
    type(d.EdBdR, QStringLiteral("12288"));
    type(d.EdBdM, QStringLiteral("1"));
    EXPECT_FALSE(ok(d));
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("flash")));
    // 12288 + 1 was refused, while 12288 alone is accepted, so the limit applies to the sum of the
    // bases. This OK stores everything entered since the dialog opened.
    type(d.EdBdM, QStringLiteral("0"));
    EXPECT_TRUE(ok(d));
    // A new FifoArea decodes the configuration saved in the descriptor, so the checks see what was
    // stored and not what the frames hold. The variable hides the helper stored() in this test.
    const FifoArea stored(program->Descriptor().ctrl.fifoConfig);
    EXPECT_EQ(stored.Count(), 2);
    EXPECT_TRUE(stored.Collector());
    EXPECT_EQ(stored.SizeKb(1), 100);
    EXPECT_EQ(stored.FieldCount(1), 2);
    EXPECT_EQ(stored.TextIndex(1), 19);
    EXPECT_EQ(program->Descriptor().nvOffX, 10);
}

TEST_F(SetupDialogs, FirstGenerationAndUnchangedSetups)
{
    projectOf(251, 102209000);
    program->Descriptor().ctrl.analogScan = 2;
    program->Descriptor().nvOffX = 500; // not validated on this generation
    {
        // The block destroys this dialog before a second one is built on the same, still unchanged
        // program.
        TFmAppSet d(&owner, program.get());
        ASSERT_EQ(d.Generation(), 1);
        EXPECT_FALSE(d.PageControl1->isTabVisible(d.PageControl1->indexOf(d.tsFifos)));
        for (QLineEdit *e : {d.EdOfM, d.EdOfD, d.edOfX, d.edNvX, d.edPidScan})
            EXPECT_FALSE(e->isEnabled()) << e->objectName().toStdString();
        d.show();
        // isHidden() is asked because a widget on a tab that is not current is never visible, even
        // when nothing has hidden it.
        EXPECT_FALSE(d.CbAqu->isHidden());
        // OK without a change closes as Cancel and posts nothing.
        d.accept();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(owner.count(), 0);
    }
    TFmAppSet d(&owner, program.get());
    d.CbAqu->setCurrentIndex(6); // taken although its page is not the one shown
    type(d.EdBdR, QStringLiteral("16384"));
    type(d.EdBdM, QStringLiteral("1"));
    shot(&d, QStringLiteral("TFmAppSet_first_generation"));
    EXPECT_FALSE(ok(d)); // each within the generation's limits, together beyond the budget
    // 16384 + 1 = 16385 was over the budget; 16000 + 1 = 16001 is within it. The analog scan
    // chosen before the refusal is still stored by this OK.
    type(d.EdBdR, QStringLiteral("16000"));
    EXPECT_TRUE(ok(d));
    EXPECT_EQ(program->Descriptor().ctrl.analogScan, 6);
    EXPECT_EQ(program->Descriptor().flCountR, 16000);
}

TEST_F(SetupDialogs, FifoFrameSizesFieldsAndTypes)
{
    FifoArea area;
    // The sizes add up to 1000 + 1000 + 47 = 2047, which uses the whole budget and leaves nothing
    // for FIFO 3.
    ASSERT_TRUE(area.TrySetSizeKb(0, 1000));
    ASSERT_TRUE(area.TrySetSizeKb(1, 1000));
    ASSERT_TRUE(area.TrySetSizeKb(2, 47));
    area.SetFieldCount(3, 1);
    // 300 is not a type the grid can name, so its cell shows a question mark.
    area.SetFieldType(3, 0, 300);
    // The frame writes each change straight into area, with no OK in between, so the test can read
    // results from area at once. The area must outlive the frame.
    TFifoCfg f(nullptr, false, 3, &area);
    f.show();
    EXPECT_EQ(f.ProgressBar->value(), 2047);
    // One more Kb would exceed the 2047, so the area keeps 0 and the slider and size label are set
    // back to match it.
    f.TrackBar1->setValue(1);
    EXPECT_EQ(area.SizeKb(3), 0);
    EXPECT_EQ(f.TrackBar1->value(), 0);
    EXPECT_EQ(f.stSize->text(), QStringLiteral("000 Kb"));
    EXPECT_EQ(f.StringGrid1->item(0, 1)->text(), QStringLiteral("?"));

    f.cbFields->setCurrentIndex(3);
    // The arguments are row, then column. Column 1 holds the type and opens the list over the
    // cell; column 2 holds the quantity and hides the list again.
    f.StringGrid1SelectCell(1, 1);
    EXPECT_TRUE(f.cbType->isVisible());
    f.cbTypeChange(3);
    EXPECT_FALSE(f.cbType->isVisible()); // the redrawn grid leaves the list whole, hidden
    f.StringGrid1SelectCell(1, 1);
    EXPECT_EQ(f.cbType->currentIndex(), 3);
    f.StringGrid1SelectCell(1, 2);
    EXPECT_FALSE(f.cbType->isVisible());
    // These arguments are the row and the typed text. Row 1 takes 7; row 2 stays 0, where a cut to
    // 16 bits would have left 70000 - 65536 = 4464.
    f.StringGrid1SetEditText(1, QStringLiteral("7"));
    f.StringGrid1SetEditText(2, QStringLiteral("70000")); // refused, not cut
    f.StringGrid1SetEditText(0, QStringLiteral("x"));      // not a number: 0
    // The list position is not the stored code: entry 3 is kept as type 258 and shown as Valor
    // Real.
    EXPECT_EQ(area.FieldType(3, 1), 258);
    EXPECT_EQ(area.FieldQuantity(3, 1), 7);
    EXPECT_EQ(area.FieldQuantity(3, 2), 0);
    EXPECT_EQ(f.StringGrid1->item(1, 1)->text(), QStringLiteral("Valor Real"));
    EXPECT_EQ(f.StringGrid1->rowCount(), 3);
    shot(&f, QStringLiteral("TFifoCfg_fields"));
    // Reducing the count discards the fields beyond it. When it grows back to 3, row 1 is empty
    // again and does not return with its old type and quantity.
    f.cbFields->setCurrentIndex(1);
    EXPECT_EQ(f.StringGrid1->item(0, 0)->text(), QStringLiteral("00"));
    f.cbFields->setCurrentIndex(3);
    EXPECT_EQ(f.StringGrid1->item(1, 1)->text(), QStringLiteral("Nenhum"));
    EXPECT_EQ(f.StringGrid1->item(1, 2)->text(), QStringLiteral("0"));

    // Text indexes: with the collector only, 16 bits at most.
    EXPECT_FALSE(f.edFNInx->isEnabled());
    // The collector is switched on behind the frame's back, so Refresh() is needed before the
    // frame takes it into account.
    area.SetCollector(true);
    f.Refresh();
    // 65536 is one above the largest 16-bit value, so the index stays 0.
    f.edFNInxChange(QStringLiteral("65536"));
    EXPECT_EQ(area.TextIndex(3), 0);
    f.edFNInxChange(QStringLiteral("12"));
    EXPECT_EQ(area.TextIndex(3), 12);

    // A frame given an index outside 0..3 edits record 0.
    TFifoCfg zero(nullptr, true, 9, &area);
    EXPECT_EQ(zero.Index(), 0);
    EXPECT_EQ(zero.TrackBar1->value(), 1000);
    zero.cbFields->setCurrentIndex(2);
    EXPECT_EQ(area.FieldCount(0), 2);
}

TEST_F(SetupDialogs, SecurityKeepsLoadedPasswordsAndPostsNothingUnchanged)
{
    projectOf(700, 107300000);
    AppConfigStruct &desc = program->Descriptor();
    // The descriptor is filled before the dialog is built, because the boxes take their state from
    // it.
    desc.projectPassword = stored("LADDER");
    desc.appPassword = stored("DEVICE");
    // A cleared bit means protected. Bits 0 to 3 are clear here, which checks cbReset and leaves
    // cbHardw unchecked.
    desc.permissionMask = 0xFFF0;
    uint8_t locked = 0;
    uint32_t mask = 0;
    TfmSecurity d(&owner, program.get(), locked, mask);
    EXPECT_TRUE(d.cbLadder->isChecked());
    EXPECT_TRUE(d.cbDevice->isChecked());
    EXPECT_TRUE(d.cbReset->isChecked());
    EXPECT_FALSE(d.cbHardw->isChecked());
    // Viewing shows the stored password in clear text. Closing the dialog must empty the label
    // again.
    d.btViewClick();
    EXPECT_EQ(d.stView->text(), QStringLiteral("DEVICE"));
    shot(&d, QStringLiteral("TfmSecurity_protected"));
    EXPECT_TRUE(ok(d));
    EXPECT_TRUE(d.stView->text().isEmpty());
    EXPECT_EQ(owner.count(), 0);
    EXPECT_EQ(desc.projectPassword, stored("LADDER"));
    EXPECT_EQ(desc.appPassword, stored("DEVICE"));
    EXPECT_EQ(desc.permissionMask, 0xFFF0);
    // The protection state and mask are handed back through the references even when the project
    // was not changed and no notice was posted.
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(mask, 0xFFF0u);
}

TEST_F(SetupDialogs, SecurityNewPasswordsBoxesAndRefusals)
{
    projectOf(720, 107301000);
    program->Descriptor().projectPassword = stored("OLD");
    uint8_t locked = 0;
    uint32_t mask = 0;
    TfmSecurity d(&owner, program.get(), locked, mask);
    d.show();

    // Enabling the controller protection on mask 0 protects all but the data base.
    d.cbDevice->click();
    for (QCheckBox *b : {d.cbReset, d.cbFirmware, d.cbLoader, d.cbSetup, d.cbHardw, d.cbDelete, d.cbProgram, d.cbPause})
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(d.cbRead->isChecked());
    EXPECT_FALSE(d.cbWrite->isChecked());
    // Releasing deletion also releases firmware and program, so one click unchecks three boxes.
    d.cbDelete->click();
    EXPECT_FALSE(d.cbFirmware->isChecked());
    EXPECT_FALSE(d.cbProgram->isChecked());

    // No controller password yet: refused with the focus on its edit.
    presenter.texts.clear();
    EXPECT_FALSE(d.btApplyClick());
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("aplicação do controlador não especificada")));

    // Lower case typed is kept in upper case; the typed password is the one stored.
    QTest::keyClicks(d.edDevice, QStringLiteral("abc12"));
    QTest::keyClicks(d.edCfDevice, QStringLiteral("abc13"));
    EXPECT_FALSE(d.btApplyClick());
    // Only the confirmation is emptied after a mismatch. keyClicks adds to what an edit holds, so
    // without this the retyped text would follow the wrong one.
    EXPECT_TRUE(d.edCfDevice->text().isEmpty());
    QTest::keyClicks(d.edCfDevice, QStringLiteral("abc12"));
    QTest::keyClicks(d.edLadder, QStringLiteral("new"));
    QTest::keyClicks(d.edCfLadder, QStringLiteral("new"));
    shot(&d, QStringLiteral("TfmSecurity_new_passwords"));
    EXPECT_TRUE(ok(d));
    // A reference, so the checks at the end also see what the second dialog stores.
    const AppConfigStruct &desc = program->Descriptor();
    EXPECT_EQ(desc.appPassword, stored("ABC12"));
    EXPECT_EQ(desc.projectPassword, stored("NEW"));
    // Five boxes are still checked, and each clears one bit: 1 + 4 + 8 + 64 + 1024 = 0x44D, and
    // 0xFFFF ^ 0x44D = 0xFBB2.
    EXPECT_EQ(desc.permissionMask, int32_t(0xFFFF ^ (1 | 4 | 8 | 64 | 1024)));
    EXPECT_EQ(owner.count(), 1);
    EXPECT_EQ(locked, 1);

    // Unchecking both: empty passwords and everything free.
    TfmSecurity off(&owner, program.get(), locked, mask);
    off.cbDevice->click();
    off.cbLadder->click();
    EXPECT_TRUE(ok(off));
    EXPECT_EQ(desc.appPassword[0], 0);
    EXPECT_EQ(desc.projectPassword[0], 0);
    EXPECT_EQ(desc.permissionMask, 0xFFFF);
    EXPECT_EQ(locked, 0);
    EXPECT_EQ(mask, 0xFFFFu);
}

TEST_F(SetupDialogs, SecurityWithoutControllerProtectionShowsTheLadderGroupOnly)
{
    projectOf(500, 105510000);
    // 7 is a value an OK would overwrite, so finding it afterwards proves that neither the refused
    // OK nor Cancel wrote to the references.
    uint8_t locked = 7;
    uint32_t mask = 7;
    TfmSecurity d(&owner, program.get(), locked, mask);
    d.show();
    EXPECT_FALSE(d.gbDevice->isVisible());
    shot(&d, QStringLiteral("TfmSecurity_ladder_only"));
    // Ladder protection without a password is refused; Cancel leaves the environment.
    d.cbLadder->click();
    EXPECT_FALSE(ok(d));
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("ladder não especificada")));
    d.reject();
    EXPECT_EQ(locked, 7);
    EXPECT_EQ(mask, 7u);
}
