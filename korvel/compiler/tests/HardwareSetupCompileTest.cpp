// A project whose controller, program setup and access control were made in the hardware
// dialogs of the project menu compiles through the main window's chain against a linked
// third-generation controller double.

#include "LinkedMainWindowFixture.h"

#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/hardware/FifoArea.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "korvel/hardware/ui/TFifoCfg.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "korvel/online/ui/TFmStat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs during static initialisation, before any test body, so the name is set before a window is
// created. The process id keeps test processes running side by side from sharing a channel name.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-hwcompile-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class HardwareSetupCompile : public LinkedMainWindowTest
{
protected:
    void SetUp() override
    {
        SetUpLinked(4);
        // Installed here, ahead of startLinkedWindow in the test body, so the window starts with
        // the hardware dialogs registered.
        InstallHardwareConfiguration();
    }

    // `entries` must list the values in the combo's row order, because the position found becomes
    // the row: a value at entries[2] selects row 2. A missing value fails the test, but the
    // assertion leaves only this helper and the caller carries on.
    template <class T>
    static void pick(QComboBox *combo, const std::vector<T> &entries, T value)
    {
        const auto it = std::find(entries.begin(), entries.end(), value);
        ASSERT_NE(it, entries.end());
        combo->setCurrentIndex(int(it - entries.begin()));
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so it
        // is emitted by hand.
        emit combo->activated(combo->currentIndex());
    }
};

} // namespace

TEST_F(HardwareSetupCompile, ConfiguredInTheDialogsThenCompiled)
{
    startLinkedWindow(4);
    makeTemplate({"NOC=R1 NCC=R2 - - - - - - - RLY=R3", "- - - - - - - - - ENP"});
    // The handler is registered before the action is triggered, since the dialog's own loop holds
    // up the trigger call until the dialog closes.
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        QTest::keyClicks(d->EdName, QStringLiteral("prensa"));
        d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcNew"))->trigger();
    TAppProgram *program = window->Program();
    ASSERT_TRUE(program->IsProjectOpen());

    // The connected KYV19X with its fixed WIQ170 and a YUB550 beside it, as the double has.
    whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
        pick(d->CbCtrl, d->ControllerEntries(), int32_t(902));
        // Slot 1 has to be current before the module is picked, so that the choice applies to it.
        for (const TEqpTreeMan &m : d->TreeView1->Records())
            if (m.NodeType == TEqpTreeMan::SlotNode && m.Slot == 1)
                d->TreeView1->setCurrentItem(m.Node);
        pick(d->CbMod, d->ModuleEntries(), int32_t(108500000));
        d->BitBtn3->click();
    });
    triggerWhenEnabled("AcCtrlSetup");
    ASSERT_EQ(program->Descriptor().ctrl.modelCode, 902) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(program->IsG3Model());

    // Texts, NVRAM and one register model of two fields.
    whenModal<TFmAppSet>([&](TFmAppSet *d) {
        d->EdNvM->setText(QStringLiteral("20"));
        d->edStrings->setText(QStringLiteral("4"));
        d->cbFifosNo->setCurrentIndex(1);
        d->Frames[0]->cbFields->setCurrentIndex(2);
        d->Frames[0]->StringGrid1SelectCell(0, 1);
        d->Frames[0]->cbTypeChange(2);
        d->Frames[0]->StringGrid1SetEditText(0, QStringLiteral("3"));
        // Brings the register model's page to the front so that the picture shows it.
        d->PageControl1->setCurrentWidget(d->Frames[0]);
        shot(d, QStringLiteral("HardwareSetupCompile_register_models"));
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcAppSetup"))->trigger();
    EXPECT_EQ(program->Descriptor().ctrl.textCount, 4);
    EXPECT_EQ(FifoArea(program->Descriptor().ctrl.fifoConfig).FieldType(0, 0), 257);

    // Controller protection with every operation free but the reset.
    whenModal<TfmSecurity>([&](TfmSecurity *d) {
        d->cbDevice->click();
        // A click toggles, so only checked boxes are clicked; all five end unchecked whatever
        // state the dialog opened in.
        for (QCheckBox *b : {d->cbFirmware, d->cbLoader, d->cbSetup, d->cbHardw, d->cbPause})
            if (b->isChecked())
                b->click();
        QTest::keyClicks(d->edDevice, QStringLiteral("PRENSA"));
        QTest::keyClicks(d->edCfDevice, QStringLiteral("PRENSA"));
        d->BtConf->click();
    });
    window->action(QStringLiteral("acSecurity"))->trigger();
    // 0xFFFE is the sixteen-bit mask with bit 0 alone cleared.
    EXPECT_EQ(program->Descriptor().permissionMask, int32_t(0xFFFE));

    program->Descriptor().nodeAddress = accesstest::kStation;
    platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartPjw);
    // Delivers the queued message now, before the statistics are requested.
    QCoreApplication::sendPostedEvents();

    // The statistics compile the project through the main window's chain.
    QString codeBytes;
    whenModal<TFmStat>([&](TFmStat *d) {
        // Copied out while the dialog is open, for the check after it closes.
        codeBytes = d->SgStatics->item(1, 1)->text();
        shot(d, QStringLiteral("HardwareSetupCompile_statistics"));
        d->done(1);
    });
    // Drops earlier messages, so a failure below prints only those of this compilation.
    presenter.texts.clear();
    window->AcStatisticsExecute();
    // toInt gives 0 for empty or non-numeric text, so a dialog that never opened fails here too.
    EXPECT_GT(codeBytes.toInt(), 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
}
