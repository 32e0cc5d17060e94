// The hardware configuration window and its equipment tree on a project of the program.

#include "HardwareWindowSupport.h"

#include "korvel/project/MmiConfigStruct.h"
#include "korvel/hardware/ui/ModuleWindows.h"
#include "tests/GuiTestApp.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Drives the configuration window by selecting tree nodes, picking combo entries and triggering
// actions, then checks the window's working copy, the tree's records and the project's descriptor.
// Edits land in the working copy returned by Copy() at once; OK (BitBtn3) carries them into the
// project if they validate, and BitBtn4 drops them. A node is selected before a module is chosen,
// because the selection decides the target slot, the visible pages, the module entries and the
// popup actions. Messages and questions gather in presenter.texts, which is cleared before a step
// whose messages are counted. One test skips the window and builds the tree straight from a
// hand-filled block.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("hardware_tests"));

using Eqp = HardwareWindowTest;

// Names come out in tab order, so an expected list must follow that order. Hidden tabs still count
// in PcProp, hence the visibility filter.
QStringList visiblePages(const TFmEqpCfg &w)
{
    QStringList pages;
    for (int i = 0; i < w.PcProp->count(); ++i)
        if (w.PcProp->isTabVisible(i))
            pages << w.PcProp->widget(i)->objectName();
    return pages;
}

} // namespace

TEST_F(Eqp, WithoutAControllerOnlyTheRootAndItsInsertAction)
{
    newProject();
    TFmEqpCfg w(nullptr, program.get(), db.get());
    w.FormShow();
    w.show();
    // Stops the test if the count differs, since the next line indexes record 0.
    ASSERT_EQ(w.TreeView1->Records().size(), 1u);
    const TEqpTreeMan &root = w.TreeView1->Records()[0];
    // Image 57 marks a root without a controller. Once one is chosen the root shows 56, and
    // deleting the controller brings 57 back.
    EXPECT_EQ(root.Node->data(0, TEqpTreeView::ImageRole).toInt(), 57);
    EXPECT_EQ(root.Node->text(0), QStringLiteral("Controlador"));
    EXPECT_EQ(visiblePages(w), QStringList{QStringLiteral("TsCtrl")});
    EXPECT_EQ(w.StCtDesc->text(), QStringLiteral("Controlador não especificado"));
    EXPECT_EQ(w.StCCode->text(), QStringLiteral("Não especificado"));
    EXPECT_EQ(w.StMaxSlots->text(), QStringLiteral("?"));
    EXPECT_EQ(popupActions(w), QStringList{QStringLiteral("acInsCtrl")});
    // The first database record (model 200) is never offered.
    EXPECT_EQ(std::count(w.ControllerEntries().begin(), w.ControllerEntries().end(), 200), 0);
    shot(&w, QStringLiteral("TFmEqpCfg_no_controller"));

    // OK without a controller fails validation and keeps the window open.
    w.BitBtn3->click();
    EXPECT_TRUE(w.isVisible());
    // Nothing was cleared beforehand, so a count of one also means that opening the window raised
    // no message.
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 0);
}

TEST_F(Eqp, BuildsARackOfModulesAndWritesItOnOk)
{
    newProject();
    // Without a parent the window belongs to the test. OK merely hides it: isVisible() is still
    // read afterwards, and the delete comes last.
    auto *w = new TFmEqpCfg(nullptr, program.get(), db.get());
    w->FormShow();
    w->show();
    chooseController(*w, 720);
    // A live reference to the working copy: later edits show through `c` without another call to
    // Copy().
    const CtrlConfigStruct &c = w->Copy();
    EXPECT_EQ(c.modelCode, 720);
    EXPECT_EQ(c.rackCount, 1);
    EXPECT_EQ(w->TreeView1->Selected()->NodeType, TEqpTreeMan::SlotNode);
    EXPECT_EQ(w->TreeView1->Records()[0].Node->data(0, TEqpTreeView::ImageRole).toInt(), 56);
    shot(w, QStringLiteral("TFmEqpCfg_controller_page"));

    // Slot 0: the CPU; a CPU anywhere else is refused.
    select(*w, TEqpTreeMan::SlotNode, 0, 1);
    // Pages add up with the depth of the node: the root shows one, a slot three, a channel four.
    EXPECT_EQ(visiblePages(*w), (QStringList{QStringLiteral("TsCtrl"), QStringLiteral("TsRack"), QStringLiteral("TsMod")}));
    EXPECT_EQ(std::count(w->ModuleEntries().begin(), w->ModuleEntries().end(), 107301000), 0); // slot mask: slot 0 only
    select(*w, TEqpTreeMan::SlotNode, 0, 0);
    // Model 720 brings no fixed CPU, so this choice takes the rack from zero modules to one.
    chooseModule(*w, 107301000);
    EXPECT_EQ(c.racks[0].moduleCount, 1);
    // Slot 3 is filled before slot 1 on purpose. The records must still end up as slots 0, 1, 3,
    // so the module placed last is found at index 1.
    select(*w, TEqpTreeMan::SlotNode, 0, 3);
    chooseModule(*w, 107400000);
    select(*w, TEqpTreeMan::SlotNode, 0, 1);
    // A free slot offers insertion; once occupied, the same slot offers deletion instead.
    EXPECT_EQ(popupActions(*w), QStringList{QStringLiteral("acInsMod")});
    chooseModule(*w, 107570000);
    ASSERT_EQ(c.racks[0].moduleCount, 3);
    EXPECT_EQ(c.racks[0].modules[1].slot, 1);
    EXPECT_EQ(c.racks[0].modules[2].slot, 3);
    // The nine digits of 107570000 are shown in groups of three behind the prefix 301.
    EXPECT_EQ(w->StCode->text(), QStringLiteral("301.107.570.000"));
    EXPECT_EQ(w->StChan->text(), QStringLiteral("10"));
    EXPECT_FALSE(w->btConfig->isVisible());
    shot(w, QStringLiteral("TFmEqpCfg_module_page"));

    // Replacing asks and keeps the count.
    presenter.texts.clear();
    // Slot 1 is still selected, so the new module takes the place of 107570000 in record 1 and no
    // record is added.
    chooseModule(*w, 107572000);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("substituir")));
    EXPECT_EQ(c.racks[0].moduleCount, 3);
    EXPECT_EQ(c.racks[0].modules[1].code, 107572000);

    // The channel page of the module in slot 3, reached with slot 2 free.
    select(*w, TEqpTreeMan::ChannelNode, 0, 3, 0);
    EXPECT_EQ(visiblePages(*w).size(), 4);
    EXPECT_EQ(w->StType->text(), QStringLiteral("EDGT"));
    EXPECT_FALSE(w->StChanDesc->text().isEmpty());
    EXPECT_TRUE(popupActions(*w).isEmpty());
    // Channels of one kind differ by their operand, which the page names.
    const QString firstOperand = w->StChanAddr->text();
    shot(w, QStringLiteral("TFmEqpCfg_channel_page"));
    select(*w, TEqpTreeMan::ChannelNode, 0, 3, 1);
    EXPECT_EQ(w->StType->text(), QStringLiteral("EDGT"));
    // The anchors reject extra text around the operand. The four digits are read as decimal, so
    // I0009 would have to be followed by I0010.
    const QRegularExpression digitalInput(QStringLiteral("^I(\\d{4})$"));
    const auto first = digitalInput.match(firstOperand), second = digitalInput.match(w->StChanAddr->text());
    ASSERT_TRUE(first.hasMatch() && second.hasMatch()) << firstOperand.toStdString() << ' ' << w->StChanAddr->text().toStdString();
    EXPECT_EQ(second.captured(1).toInt(), first.captured(1).toInt() + 1);

    // An expansion rack; the main rack again is refused.
    select(*w, TEqpTreeMan::ControllerNode, -1);
    EXPECT_EQ(popupActions(*w), (QStringList{QStringLiteral("acDelCtrl"), QStringLiteral("acInsRack")}));
    w->ShowRack(0);
    presenter.texts.clear();
    // Entry 1 of the combo appends an expansion rack, taking the count from 1 to 2. Entry 0 stands
    // for the main rack, which is already there.
    pick(w->CbRack, 1);
    EXPECT_EQ(c.rackCount, 2);
    pick(w->CbRack, 0);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.last().contains(QStringLiteral("Rack principal deve ser único")));
    select(*w, TEqpTreeMan::RackNode, 1);
    EXPECT_EQ(popupActions(*w), QStringList{QStringLiteral("acDelRack")});
    // The base rack has no popup action at all, so it cannot be deleted from the tree.
    select(*w, TEqpTreeMan::RackNode, 0);
    EXPECT_TRUE(popupActions(*w).isEmpty());
    shot(w, QStringLiteral("TFmEqpCfg_rack_page"));

    // Deleting a module asks and sorts the rack.
    select(*w, TEqpTreeMan::SlotNode, 0, 1);
    EXPECT_EQ(popupActions(*w), QStringList{QStringLiteral("acDelMod")});
    w->acDelMod->trigger();
    EXPECT_EQ(c.racks[0].moduleCount, 2);
    // The records close up after the deletion: slots 0, 1, 3 become 0, 3, and the module of slot 3
    // moves from index 2 to index 1.
    EXPECT_EQ(c.racks[0].modules[1].slot, 3);

    // Nothing reached the project before OK.
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 0);
    presenter.texts.clear();
    w->BitBtn3->click();
    EXPECT_FALSE(w->isVisible()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const CtrlConfigStruct &stored = program->Descriptor().ctrl;
    EXPECT_EQ(stored.modelCode, 720);
    EXPECT_EQ(stored.rackCount, 2);
    // The module of slot 3, at its index after the deletion, which shows that the edited copy was
    // stored and not an earlier state.
    EXPECT_EQ(stored.racks[0].modules[1].code, 107400000);
    delete w;
}

TEST_F(Eqp, CancelAfterAControllerChangeKeepsTheProjectAndItsTerminal)
{
    newProject();
    {
        // This first window lives in its own block, so it is gone before the next one loads the
        // stored controller 902.
        TFmEqpCfg w(nullptr, program.get(), db.get());
        w.FormShow();
        chooseController(w, 902);
        w.BitBtn3->click(); // the fixed WIQ170 is the CPU: valid
    }
    ASSERT_EQ(program->Descriptor().ctrl.modelCode, 902);
    // Values other than zero, so that a terminal model left alone can be told from a cleared one.
    program->Mmi().modelId = 5;
    program->Mmi().modelType = 2;

    TFmEqpCfg w(nullptr, program.get(), db.get());
    w.FormShow();
    chooseController(w, 700); // asks 40227, answered Yes
    ASSERT_TRUE(presenter.texts.last().contains(QStringLiteral("redefinir")));
    // At this point the copy already holds 700 while the project still holds 902; the cancel below
    // has a real change to drop.
    EXPECT_EQ(w.Copy().modelCode, 700);
    w.BitBtn4->click();
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 902);
    EXPECT_EQ(program->Mmi().modelId, 5);
    EXPECT_EQ(program->Mmi().modelType, 2);

    // Declining the question keeps the controller and the combo.
    TFmEqpCfg again(nullptr, program.get(), db.get());
    again.FormShow();
    const int before = again.CbCtrl->currentIndex();
    // Serves the next question only. The later change to 720 finds no queued answer and goes
    // through.
    presenter.answers.push_back(MbAnswer::No);
    chooseController(again, 700);
    EXPECT_EQ(again.Copy().modelCode, 902);
    EXPECT_EQ(again.CbCtrl->currentIndex(), before);

    // OK after a change clears the terminal model.
    chooseController(again, 720);
    // Model 720 needs its CPU placed by hand before OK; 902 above came with one.
    select(again, TEqpTreeMan::SlotNode, 0, 0);
    chooseModule(again, 107301000);
    again.BitBtn3->click();
    EXPECT_EQ(program->Descriptor().ctrl.modelCode, 720);
    EXPECT_EQ(program->Mmi().modelId, 0);
}

TEST_F(Eqp, EveryControllerClassConfiguresAndValidates)
{
    struct Case {
        int32_t model;
        int32_t cpu;    // placed in slot 0 when the controller has no fixed CPU
        int32_t module; // placed in slot 1
    };
    // A cpu of 0 skips the placing step. Here only 720 needs it; the other four models bring their
    // own.
    const Case cases[] = {{251, 0, 102213000}, {700, 0, 107400000}, {720, 107301000, 107721000},
                          {900, 0, 108500000}, {902, 0, 108510000}};
    for (const Case &k : cases) {
        // A fresh project for each case, so no controller from the previous case is in place when
        // the next one is chosen.
        newProject();
        TFmEqpCfg w(nullptr, program.get(), db.get());
        w.FormShow();
        w.show();
        chooseController(w, k.model);
        if (k.cpu) {
            select(w, TEqpTreeMan::SlotNode, 0, 0);
            chooseModule(w, k.cpu);
        }
        select(w, TEqpTreeMan::SlotNode, 0, 1);
        chooseModule(w, k.module);
        // Drops whatever the choices above may have said, leaving the messages of OK alone to be
        // checked.
        presenter.texts.clear();
        w.BitBtn3->click();
        EXPECT_TRUE(presenter.texts.isEmpty()) << k.model << ": " << presenter.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(program->Descriptor().ctrl.modelNumber, k.model);
        // One CPU in slot 0, fixed or placed, plus the module in slot 1.
        EXPECT_EQ(program->Descriptor().ctrl.racks[0].moduleCount, 2) << k.model;
        shot(&w, QStringLiteral("TFmEqpCfg_controller_%1").arg(k.model));
        program.reset();
    }
}

TEST_F(Eqp, TreeOfABlockTheDatabaseDoesNotKnow)
{
    CtrlConfigStruct b;
    b.modelCode = 700;
    b.rackCount = 1;
    RackConfigStruct &r = b.racks[0];
    r.code = 999; // no such rack
    // Three slots give three slot nodes even though two modules exist; the one in between appears
    // as free.
    r.slotCount = 3;
    r.moduleCount = 2;
    r.modules[0].code = 555000; // no such module
    r.modules[0].kind = 5002;
    // The records run against the slot order: record 0 sits in slot 2 and record 1 in slot 0. The
    // tree must list them by slot, so KEJ360 comes first.
    r.modules[0].slot = 2;
    r.modules[0].setModuleName(QStringLiteral("MISTERIO"));
    r.modules[0].channelCount = 2;
    r.modules[0].channels[0].kind = 4003;
    r.modules[0].channels[0].setText(QStringLiteral("Entrada analógica"));
    r.modules[0].channels[1].unavailable = 1;
    r.modules[1].code = 107400000;
    r.modules[1].kind = 5003;
    r.modules[1].slot = 0;
    r.modules[1].setModuleName(QStringLiteral("KEJ360"));
    TEqpTreeView tree(nullptr, &b, db.get());
    // Unknown rack and module codes are no error: the rebuild still returns 0, and the names and
    // channels kept in the block fill the tree.
    ASSERT_EQ(tree.Rebuild(2, 0, 1, 2), 0);
    struct Node {
        int type, slot, channel;
        QString text;
        int image, state;
    };
    // Seven nodes: root, rack, three slots and the two channels of MISTERIO. KEJ360 has no channel
    // nodes because its channelCount was left unset. -1 stands where a level has no slot or
    // channel, and state 4 marks the module missing from the database.
    const Node expected[] = {
        {0, -1, -1, QStringLiteral("Controlador"), 56, 0},
        {1, -1, -1, QStringLiteral("Controlador não identificado"), 1, 0},
        {2, 0, -1, QStringLiteral("KEJ360"), 11, 0},
        {2, 1, -1, QStringLiteral("SLOT LIVRE"), 4, 0},
        {2, 2, -1, QStringLiteral("MISTERIO"), 9, 4},
        {3, 2, 0, QStringLiteral("Entrada analógica"), 44, 0},
        {3, 2, 1, QStringLiteral("Não disponível"), 29, 0},
    };
    const auto &records = tree.Records();
    // Guards the loop, which indexes `expected` by the record number.
    ASSERT_EQ(records.size(), std::size(expected));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TEqpTreeMan &m = records[i];
        EXPECT_EQ(m.NodeType, expected[i].type) << i;
        EXPECT_EQ(m.Slot, expected[i].slot) << i;
        EXPECT_EQ(m.Channel, expected[i].channel) << i;
        EXPECT_EQ(m.Node->text(0), expected[i].text) << i;
        EXPECT_EQ(m.Node->data(0, TEqpTreeView::ImageRole).toInt(), expected[i].image) << i;
        EXPECT_EQ(m.Node->data(0, TEqpTreeView::StateImageRole).toInt(), expected[i].state) << i;
    }
    // The channel node asked for is selected; a node that is not there selects nothing.
    EXPECT_EQ(tree.Selected(), &records[6]);
    // The block has a single rack, so this request finds no node, and the former selection must
    // not linger.
    tree.Rebuild(1, 3, -1, -1);
    EXPECT_EQ(tree.Selected(), nullptr);
}

TEST_F(Eqp, NetworkInterfacePropertiesOpenTheRegisteredWindowOffline)
{
    // The registry is shared by the whole process. It is emptied first so that no other
    // registration answers, and again at the end because the handler refers to local variables of
    // this test.
    ModuleWindows::Clear();
    ModuleWindows::Request seen;
    int opens = 0;
    ModuleWindows::Register(ModuleWindows::Bus::SerialUnit, 3, [&](const ModuleWindows::Request &r) {
        seen = r;
        ++opens;
        return 0;
    });
    newProject();
    TFmEqpCfg w(nullptr, program.get(), db.get());
    w.FormShow();
    w.show();
    chooseController(w, 500);
    select(w, TEqpTreeMan::SlotNode, 0, 1);
    chooseModule(w, 105540000);
    EXPECT_TRUE(w.btConfig->isVisible());
    // A network interface gets acProperties in front of the delete action, and btConfig becomes
    // visible; the analog module of the rack test had neither.
    EXPECT_EQ(popupActions(w), (QStringList{QStringLiteral("acProperties"), QStringLiteral("acDelMod")}));
    shot(&w, QStringLiteral("TFmEqpCfg_network_interface"));
    w.btConfig->click();
    ASSERT_EQ(opens, 1);
    EXPECT_EQ(seen.port, nullptr);
    // Offline: feature flags 0, mode 1.
    EXPECT_EQ(seen.flags, 0);
    EXPECT_EQ(seen.mode, 1);
    // Compares addresses: the handler gets the window's own working copy, including edits not yet
    // confirmed with OK.
    EXPECT_EQ(seen.hardware, &w.Copy());
    ModuleWindows::Clear();
}

TEST_F(Eqp, RacksUpToTheLimitThenRackAndControllerDeleted)
{
    newProject();
    TFmEqpCfg w(nullptr, program.get(), db.get());
    w.FormShow();
    w.show();
    chooseController(w, 700);
    const CtrlConfigStruct &c = w.Copy();
    // The base rack is already there, so five rounds bring the count to six.
    for (int i = 1; i < 6; ++i) {
        w.ShowRack(0);
        pick(w.CbRack, 1);
    }
    ASSERT_EQ(c.rackCount, 6);
    select(w, TEqpTreeMan::ControllerNode, -1);
    EXPECT_EQ(popupActions(w), QStringList{QStringLiteral("acDelCtrl")}); // no further rack offered
    presenter.texts.clear();
    // Goes to the rack page directly, past the popup that no longer offers a rack, so the limit
    // must hold there as well.
    w.ShowRack(0);
    pick(w.CbRack, 1);
    ASSERT_EQ(presenter.texts.size(), 1);
    EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Rack de expansão adicional")));
    EXPECT_EQ(c.rackCount, 6);

    // Only the last rack's node offers its deletion.
    select(w, TEqpTreeMan::RackNode, 4);
    EXPECT_TRUE(popupActions(w).isEmpty());
    select(w, TEqpTreeMan::RackNode, 5);
    w.acDelRack->trigger();
    EXPECT_EQ(c.rackCount, 5);
    // The selection moves to the new last rack, since index 5 no longer exists.
    EXPECT_EQ(w.TreeView1->Selected()->Rack, 4);

    select(w, TEqpTreeMan::ControllerNode, -1);
    // Removes the controller with its five remaining racks. The tree shrinks to the root, back in
    // the state of a project without a controller.
    w.acDelCtrl->trigger();
    EXPECT_EQ(c.modelCode, 0);
    EXPECT_EQ(w.TreeView1->Records().size(), 1u);
    EXPECT_EQ(w.TreeView1->Records()[0].Node->data(0, TEqpTreeView::ImageRole).toInt(), 57);
    EXPECT_EQ(popupActions(w), QStringList{QStringLiteral("acInsCtrl")});
}
