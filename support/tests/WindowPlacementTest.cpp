#include "support/ScreenFit.h"
#include "support/ui/WindowPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

TEST(ScreenFit, AFrameIsMovedAndShrunkIntoTheScreen)
{
    const QRect screen(1920, 0, 1280, 1000); // a second screen right of the first
    struct Case {
        const char *what;
        QRect frame, fitted;
    };
    const Case cases[] = {
        {"inside", QRect(2000, 100, 400, 300), QRect(2000, 100, 400, 300)},
        {"title bar above the top", QRect(2000, -22, 400, 300), QRect(2000, 0, 400, 300)},
        {"15 px below the bottom", QRect(2000, 715, 400, 300), QRect(2000, 700, 400, 300)},
        {"on the first screen", QRect(100, 100, 400, 300), QRect(1920, 100, 400, 300)},
        {"past the right edge", QRect(3100, 100, 400, 300), QRect(2800, 100, 400, 300)},
        {"taller than the screen", QRect(2000, 50, 400, 1400), QRect(2000, 0, 400, 1000)},
        {"larger both ways", QRect(1000, -300, 3000, 3000), QRect(1920, 0, 1280, 1000)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitOnScreen(c.frame, screen), c.fitted) << c.what;
}

// Windows placed where they do not fit (a stored place, a place beyond the screen's edge)
// open wholly on the screen of the window they belong to, their title bar included.
TEST(WindowPlacement, EveryWindowOpensWhollyOnItsScreen)
{
    QObject owner;
    WindowPlacement::install(&owner);
    QWidget main;
    main.setGeometry(50, 50, 400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = main.screen()->availableGeometry();

    struct Case {
        const char *what;
        Qt::WindowFlags flags;
        QRect placed;
    };
    const Case cases[] = {
        {"panel with its title bar above the screen", Qt::Tool, QRect(100, screen.top(), 300, 200)},
        {"window below the bottom", Qt::Window, QRect(100, screen.bottom() - 100, 300, 200)},
        {"dialog right of the screen", Qt::Dialog, QRect(screen.right() + 50, 100, 300, 200)},
        {"window larger than the screen", Qt::Window, QRect(0, 0, screen.width() + 200, screen.height() + 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget w(&main, c.flags);
        w.setGeometry(c.placed);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QRect frame = w.frameGeometry();
        if (frame == w.geometry()) // not framed here: a usual title bar stands above it
            frame.setTop(frame.top() - 30);
        EXPECT_TRUE(screen.contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x'
                                            << frame.height();
    }

    // A window that fits keeps its place.
    QWidget fits(&main, Qt::Window);
    fits.setGeometry(screen.left() + 60, screen.top() + 80, 200, 100);
    fits.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fits));
    EXPECT_EQ(fits.geometry(), QRect(screen.left() + 60, screen.top() + 80, 200, 100));
}

// A window shown over its owner at `top` below the screen's top, then activated, as the
// window manager activates it once it has framed and placed it.
class ShownWindow : public ::testing::Test
{
protected:
    void show(int top)
    {
        WindowPlacement::install(&owner);
        main.setGeometry(50, 50, 400, 300);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        screen = main.screen()->availableGeometry();
        w.setGeometry(screen.left() + 100, screen.top() + top, 300, 200);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activate);
    }
    // The window's frame; where it is not framed here, a usual title bar stands above it.
    QRect framed() const
    {
        QRect frame = w.frameGeometry();
        if (frame == w.geometry())
            frame.setTop(frame.top() - 30);
        return frame;
    }

    QObject owner;
    QWidget main;
    QWidget w {&main, Qt::Window};
    QRect screen;
};

// A window that grows once it is shown and active (its pages laid out again, a size given
// to it after its first showing) past the screen's bottom is brought back onto the screen.
TEST_F(ShownWindow, AWindowThatGrowsOnceShownStaysOnTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(show(60));
    w.resize(300, screen.height() - 40);
    const bool placed =
        QTest::qWaitFor([&] { return w.height() == screen.height() - 40 && screen.contains(framed()); }, 30000);
    const QRect frame = framed();
    EXPECT_TRUE(placed) << "height " << w.height() << " of " << screen.height() - 40;
    EXPECT_TRUE(screen.contains(frame)) << frame.x() << ',' << frame.y() << ' ' << frame.width() << 'x' << frame.height();

    // Shrinking keeps the place it has.
    const QPoint at = w.pos();
    w.resize(300, 200);
    EXPECT_EQ(w.pos(), at);
}

// A window that grows where it fits, and that the window manager then places where its
// earlier size fitted (centred over its owner, lower down), is brought back onto the
// screen; a later move (the user's) is left alone.
TEST_F(ShownWindow, AGrownWindowPlacedLowerByTheWindowManagerIsBroughtBack)
{
    ASSERT_NO_FATAL_FAILURE(show(40));
    const int tall = screen.height() - 120;
    w.resize(300, tall);
    ASSERT_TRUE(screen.contains(framed())) << "grown where it fits";
    // The window manager's place for it, as its first size was centred.
    w.move(screen.left() + 100, screen.top() + 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.contains(framed()); }, 30000))
        << framed().y() << ' ' << framed().height();
    EXPECT_EQ(w.height(), tall);

    // Moved again, partly off the screen: kept where it was put.
    const QPoint put(screen.left() + 100, screen.bottom() - 100);
    w.move(put);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.pos(), put);
}

// A window of a kind that reopens where the last one was left comes back with its frame
// where that one's frame was, however often it is reopened: no creep by its frame.
TEST(WindowPlacement, AModuleWindowReopensWhereItsFrameWasLeft)
{
    QObject owner;
    WindowPlacement::install(&owner);
    QWidget main;
    main.setGeometry(50, 50, 400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect screen = main.screen()->availableGeometry();
    QPoint left(screen.left() + 110, screen.top() + 84);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        QDialog w(&main);
        w.setObjectName(QStringLiteral("ModuleKind"));
        w.resize(240, 160);
        WindowPlacement::reopenWhereLeft(&w);
        if (round == 0)
            w.move(left);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.frameGeometry().topLeft(), left);
        // The user moves it a little before closing it, from the second round on.
        if (round > 0) {
            left += QPoint(7, 5);
            w.move(left);
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.frameGeometry().topLeft() == left; }, 5000));
        }
        w.close();
    }
}
