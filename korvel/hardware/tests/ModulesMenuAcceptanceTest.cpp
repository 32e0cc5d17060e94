// The hardware-modules menu through the real main window linked to controller doubles
// of models 700, 720 and 902: captions, pictures and states of the items, and an item
// opening the window registered for its module.

#include "ModulesMenuFixture.h"

#include <gtest/gtest.h>

namespace {

// The slot table reaches the window through the service extension, which startLinked installs
// before the double begins to serve, so even a read made while the window links gets this table.
TEST_F(ModulesMenuAcceptance, R4NSlotTableOfAModel700)
{
    const auto table = [] {
        QByteArray t(104, '\0');
        LeWriter w(t);
        // Slot s takes four bytes from 8 + 4 * s: a word with the id in its low byte and the
        // status in its high byte, then the configuration word. Slot 23 ends at 104, the size of
        // the table.
        for (int s = 0; s < 24; ++s)
            w.setU16(8 + 4 * s, 0xC0FF), w.setU16(10 + 4 * s, 0xFFFF);
        w.setU16(8, 0xC090);                      // ZAW840 in slot 0
        w.setU16(8 + 4 * 2, 0xC0D0);              // NYF340 in slot 2
        w.setU16(8 + 4 * 3, 0xC010);              // KEJ360 in slot 3 with a configuration word
        w.setU16(10 + 4 * 3, 0x0012);
        return t;
    }();
    registerStandIn(ModuleWindows::Bus::R4N, 208, QStringLiteral("ModulesMenu_module_window_700"));
    QByteArray lastRead;
    startLinked(3, 32, 700, [&] {
        // The processor module answers its configuration registers from 128 on.
        device->setServiceExtension([&](const QByteArray &rq) -> std::optional<testdouble::ScpReply> {
            if (rq.size() == 5 && uint8_t(rq[0]) == 4 && rq[1] == 0x20 && rq[2] == 0 && uint8_t(rq[3]) == 128) {
                lastRead = rq;
                return testdouble::ScpReply{0, table.left(uint8_t(rq[4]))};
            }
            return std::nullopt;
        });
    });
    // A fatal assertion inside startLinked returns only from that helper, so without this check
    // the test would go on to a window that may not exist.
    if (HasFatalFailure())
        return;
    const QList<QAction *> items = openMenu(QStringLiteral("ModulesMenu_700"));
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("ZAW840 [Slot: 00]"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("NYF340 [Slot: 02]"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("KEJ360 [Slot: 03] [Cfg: 0012h]"));
    EXPECT_EQ(items[2]->property("imageIndex").toInt(), 103);
    EXPECT_TRUE(items[1]->isEnabled()); // halted: the configuration base is reachable
    items[1]->trigger();
    EXPECT_EQ(opened, QList<int>{20802});
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
    // 80h is register 128 and 68h asks for all 104 bytes. The length is given because the literal
    // holds a zero byte.
    EXPECT_EQ(lastRead, QByteArray("\x04\x20\x00\x80\x68", 5));
}

TEST_F(ModulesMenuAcceptance, ModuleListsOfModels720And902)
{
    struct Case {
        int deviceModel, model;
        std::array<int, 4> first, second;
        ModuleWindows::Bus bus;
        QString caption;
    };
    // The arrays are {id, slot, status, revision}. Revision 21h reads as hardware 2 and firmware
    // 1, hence "H.02 - F.01".
    const Case cases[] = {
        {33, 720, {96, 1, 0, 0x21}, {148, 0, 0x01, 0x13}, ModuleWindows::Bus::R4NG3,
         QStringLiteral("KIQ161, Slot: 01, Rev: H.02 - F.01")},
        {22, 902, {35, 1, 0, 0x11}, {51, 2, 0x02, 0x10}, ModuleWindows::Bus::KYV19X,
         QStringLiteral("YUB550, Slot: 01, Rev: H.01 - F.01")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        registerStandIn(c.bus, c.first[0], QStringLiteral("ModulesMenu_module_window_%1").arg(c.model));
        startLinked(4, c.deviceModel, c.model, [&] { moduleList({c.first, c.second}); });
        if (HasFatalFailure())
            return;
        const QList<QAction *> items = openMenu(QStringLiteral("ModulesMenu_%1").arg(c.model));
        ASSERT_EQ(items.size(), 2);
        EXPECT_EQ(items[0]->text(), c.caption);
        EXPECT_EQ(items[0]->property("imageIndex").toInt(), 102);
        EXPECT_TRUE(items[0]->isEnabled());
        // The list outlives a case, so an earlier case's entry would spoil the comparison.
        opened.clear();
        items[0]->trigger();
        EXPECT_EQ(opened, QList<int>{c.first[0] * 100 + c.first[1]});
        EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        // The next startLinked replaces the device attached to the double, so the window that
        // talks to it goes first and the double stops after it.
        window.reset();
        dbl.stop();
        ModuleWindows::Clear();
    }
}

} // namespace
