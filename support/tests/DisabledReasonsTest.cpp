// Why a command is disabled, in the footer while the pointer is over it: in a menu the
// pointer reaches the disabled entry across enabled ones (the menu clears the footer as
// it passes), and a disabled tool button is only entered and left.

#include "support/ui/DisabledReasons.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("support_tests"));

struct Window {
    QMainWindow main;
    QMenu *menu = nullptr;
    QAction *open = nullptr, *load = nullptr, *run = nullptr;
    QToolBar *bar = nullptr;

    Window()
    {
        menu = main.menuBar()->addMenu(QStringLiteral("&Controlador"));
        open = menu->addAction(QStringLiteral("Abrir"));
        open->setStatusTip(QStringLiteral("Abre um projeto"));
        load = menu->addAction(QStringLiteral("Carregar"));
        run = menu->addAction(QStringLiteral("Executar"));
        bar = main.addToolBar(QStringLiteral("Barra"));
        bar->addAction(open);
        bar->addAction(load);
        main.statusBar();
        main.resize(400, 300);
        for (QAction *a : {load, run})
            SetDisabledReason(a, false, QStringLiteral("Sem ligação com o controlador"));
        for (QAction *a : {load, run})
            a->setEnabled(false);
        (new DisabledItemTips(&main))->WatchWindow();
        main.show();
    }
    QString footer() { return main.statusBar()->currentMessage(); }
};

TEST(DisabledReasons, ThePointerOverADisabledEntryShowsWhyAndLeavingClearsIt)
{
    Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    const QString reason = QStringLiteral("Sem ligação com o controlador");

    // The menu, walked from the top as a pointer walks it: over the enabled entry, then
    // the disabled ones, whose reason the menu's clearing does not wipe.
    QMenuBar *bar = w.main.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(w.menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.menu));
    const auto walk = [&](QAction *a) {
        const QRect r = w.menu->actionGeometry(a);
        for (int y = r.top(); y <= r.bottom(); y += 3)
            QTest::mouseMove(w.menu, QPoint(r.center().x(), y));
    };
    walk(w.open);
    for (QAction *a : {w.load, w.run}) {
        walk(a);
        EXPECT_TRUE(WaitFor([&] { return w.footer() == reason; }, 5000)) << qPrintable(a->text()) << ": "
                                                                          << qPrintable(w.footer());
    }
    // Back on the enabled entry: its tip; the menu closed: nothing.
    QTest::mouseMove(w.menu, w.menu->actionGeometry(w.open).center());
    EXPECT_TRUE(WaitFor([&] { return w.footer() == QLatin1String("Abre um projeto"); }, 5000)) << qPrintable(w.footer());
    QTest::mouseMove(w.menu, w.menu->actionGeometry(w.load).center());
    EXPECT_TRUE(WaitFor([&] { return w.footer() == reason; }, 5000));
    w.menu->hide();
    EXPECT_TRUE(WaitFor([&] { return w.footer().isEmpty(); }, 5000)) << qPrintable(w.footer());

    // A disabled tool button: entered, the reason; left, nothing.
    auto *button = qobject_cast<QToolButton *>(w.bar->widgetForAction(w.load));
    ASSERT_NE(button, nullptr);
    QEnterEvent enter(QPointF(2, 2), button->mapTo(&w.main, QPointF(2, 2)), button->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(w.footer(), reason);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_TRUE(w.footer().isEmpty()) << qPrintable(w.footer());

    // An action enabled again has its own tip back.
    w.load->setEnabled(true);
    SetDisabledReason(w.load, true, QString());
    EXPECT_TRUE(w.load->statusTip().isEmpty());
}

// The reason is also the tool tip of a grey menu entry, a grey title of the menu bar and
// a grey tool button (a long menu may cover the footer); an enabled entry keeps none.
TEST(DisabledReasons, AGreyEntryTitleOrButtonSaysWhyInItsToolTip)
{
    Window w;
    QMenu *project = w.main.menuBar()->addMenu(QStringLiteral("&Projeto"));
    project->addAction(QStringLiteral("Novo"));
    project->menuAction()->setStatusTip(QStringLiteral("Feche o editor ladder antes"));
    project->menuAction()->setEnabled(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.main));
    QMenuBar *bar = w.main.menuBar();

    // The tool tip shown for a help event at `at` of `widget`, or empty.
    const auto tipAt = [](QWidget *widget, QPoint at) {
        QToolTip::hideText();
        WaitFor([] { return !QToolTip::isVisible(); }, 5000);
        QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
        QCoreApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(bar, bar->actionGeometry(project->menuAction()).center()), QStringLiteral("Feche o editor ladder antes"));
    // Over the grey title the footer says it too.
    QTest::mouseMove(bar, bar->actionGeometry(project->menuAction()).center());
    EXPECT_TRUE(WaitFor([&] { return w.footer() == QLatin1String("Feche o editor ladder antes"); }, 5000))
        << qPrintable(w.footer());

    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(w.menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.menu));
    EXPECT_EQ(tipAt(w.menu, w.menu->actionGeometry(w.run).center()), QStringLiteral("Sem ligação com o controlador"));
    EXPECT_EQ(tipAt(w.menu, w.menu->actionGeometry(w.open).center()), QString());
    w.menu->hide();

    auto *button = qobject_cast<QToolButton *>(w.bar->widgetForAction(w.load));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(tipAt(button, QPoint(2, 2)), QStringLiteral("Sem ligação com o controlador"));
    QToolTip::hideText();
}

} // namespace
