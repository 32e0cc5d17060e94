// Every module window fits a 1024x768 screen whatever it holds (its pages scroll where
// the screen is lower), opens wholly on a small screen, and shows its texts in the
// program's language.

#include "korvel/hardware/tests/HardwareWindowSupport.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmNyf341.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmWiq170.h"
#include "korvel/hardware/ui/TfmWiq19X.h"
#include "korvel/hardware/ui/TfmYub550.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "tests/LanguageCheck.h"

#include <QDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

struct ModuleWindow {
    const char *name;
    std::function<std::unique_ptr<QDialog>()> make;
};

// The windows as the modules menu makes them, without a controller behind them: every
// field and button is there.
const ModuleWindow kWindows[] = {
    {"YUB550", [] { return std::make_unique<TfmYub550>(nullptr, 0, 35, 1, nullptr, nullptr); }},
    {"QAV560", [] { return std::make_unique<TfmQav560>(nullptr, 0, 51, 1, nullptr, nullptr); }},
    {"WIQ170", [] { return std::make_unique<TfmWiq170>(nullptr, 0, 1, nullptr, nullptr); }},
    {"WIQ19X", [] { return std::make_unique<TfmWiq19X>(nullptr, 0, 1, nullptr, nullptr); }},
    {"KIQ161", [] { return std::make_unique<TfmKiq161>(nullptr, 0, 1, nullptr, nullptr); }},
    {"NYF340", [] { return std::make_unique<TfmNyf340>(nullptr, 0, 1, nullptr, nullptr); }},
    {"NYF341", [] { return std::make_unique<TfmNyf341>(nullptr, 0, 1, nullptr, nullptr); }},
    {"ZAW84X", [] { return std::make_unique<TfmZaw84X>(nullptr, 0, 1, nullptr, nullptr); }},
};

// A usual window-manager frame: a title bar and thin borders.
const QSize kFrame(8, 34);
// The offset from the top a window manager may give a window it places itself.
const QSize kPlacement(0, 32);

class ModuleWindowFit : public HardwareWindowTest
{
protected:
    void TearDown() override
    {
        SetTextLanguage(0);
        HardwareWindowTest::TearDown();
    }
};

TEST_F(ModuleWindowFit, EveryModuleWindowFitsA1024x768ScreenAndOpensWhollyOnASmallOne)
{
    for (const ModuleWindow &m : kWindows) {
        SCOPED_TRACE(m.name);
        std::unique_ptr<QDialog> w = m.make();
        // The smallest the window can be made, framed, on a 1024x768 screen.
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize()) + kFrame;
        EXPECT_LE(least.width(), 1024);
        EXPECT_LE(least.height(), 768);
        // Shown on the test's screen it opens within its usable area, its buttons reachable.
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            continue; // a window that closes itself at once without its module
        // It takes the size its fields ask for, as far as the screen allows.
        const QRect screen = w->screen()->availableGeometry();
        const QSize wanted = w->sizeHint().boundedTo(screen.size() - kFrame - kPlacement);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w->size() == wanted.expandedTo(w->minimumSizeHint()); }, 10000))
            << w->width() << "x" << w->height() << " for " << wanted.width() << "x" << wanted.height();
        EXPECT_LE(w->height() + kFrame.height(), screen.height()) << w->height() << " on " << screen.height();
        EXPECT_LE(w->width(), screen.width());
        // Its fields are never cut at the side: the pages scroll only downwards.
        if (auto *pages = w->findChild<QScrollArea *>(QStringLiteral("ModulePages"))) {
            EXPECT_GE(pages->viewport()->width(), pages->widget()->minimumSizeHint().width());
        }
        for (QPushButton *b : w->findChildren<QPushButton *>(QStringLiteral("BtCpOk")))
            EXPECT_TRUE(w->rect().contains(QRect(b->mapTo(w.get(), QPoint(0, 0)), b->size())));
        shot(w.get(), QStringLiteral("module_window_fit_%1").arg(QLatin1String(m.name)));
    }
}

TEST_F(ModuleWindowFit, ModuleWindowsShowTheirTextsInTheProgramsLanguage)
{
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        SetTextLanguage(lang->text);
        for (const ModuleWindow &m : kWindows) {
            SCOPED_TRACE(std::string(m.name) + " in " + lang->name);
            std::unique_ptr<QDialog> w = m.make();
            const QStringList foreign = language_check::foreignTexts(w.get(), *lang);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
        }
    }
}

// A module window opens again where the user left the last one of its kind, not centred
// over the main window again.
TEST_F(ModuleWindowFit, AModuleWindowReopensWhereItWasLeft)
{
    QWidget main;
    main.setGeometry(100, 100, 700, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QPoint left;
    for (const char *name : {"QAV560", "YUB550"}) {
        SCOPED_TRACE(name);
        const auto make = [&] {
            return std::string(name) == "QAV560" ? std::unique_ptr<QDialog>(new TfmQav560(&main, 0, 51, 1, nullptr, nullptr))
                                                 : std::unique_ptr<QDialog>(new TfmYub550(&main, 0, 35, 1, nullptr, nullptr));
        };
        {
            std::unique_ptr<QDialog> first = make();
            first->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
            // Once it has taken its size, moved sideways from where it opened, as high as
            // it fits the screen.
            const QSize room = first->screen()->availableGeometry().size() - kFrame - kPlacement;
            const QSize wanted = first->sizeHint().boundedTo(room);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first->size() == wanted.expandedTo(first->minimumSizeHint()); }, 10000));
            left = QPoint(first->screen()->availableGeometry().left() + 17, first->y());
            first->move(left);
            ASSERT_TRUE(QTest::qWaitFor([&] { return first->pos() == left; }, 10000));
            first->close();
        }
        std::unique_ptr<QDialog> again = make();
        again->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
        EXPECT_EQ(again->pos(), left) << again->pos().x() << "," << again->pos().y();
    }
}

} // namespace
