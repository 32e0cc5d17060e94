/*
 * Checks the small status widgets by their visible results: size, pixels, bar height and caption.
 * The traffic light and bargraph tests set a state and read the outcome back. The info panel tests
 * share a fixture with a fixed scale and also drive the in-place edit with simulated mouse and key
 * events. The last test draws the widgets and pictures into PNG files, where the check is that
 * saving works, not how they look.
 */
#include "support/ui/ModelPicture.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/TBargraph.h"
#include "support/ui/TInfoPanel.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GTestQt.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    // mkpath makes missing parent directories too and succeeds when the directory is already
    // there, so each caller can ask for a path without preparation.
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

TEST(TTrafficLight, EveryStateHasItsSizeAndOthersAreIgnored)
{
    TTrafficLight light;
    EXPECT_EQ(light.size(), QSize(13, 13));
    light.SetTrafficLight(st3Cinza);
    EXPECT_EQ(light.size(), QSize(51, 19));
    light.SetTrafficLight(st2VermelhoHR);
    EXPECT_EQ(light.size(), QSize(37, 17));
    // Values on both sides of the valid range must leave the state and the size of the last valid
    // call, 37 x 17.
    for (int bad : {-1, 20, 1000}) {
        light.SetTrafficLight(bad);
        EXPECT_EQ(light.trafficLight(), int(st2VermelhoHR)) << bad;
        EXPECT_EQ(light.size(), QSize(37, 17)) << bad;
    }
}

TEST(TTrafficLight, LitLampShowsItsColourAtTheCentre)
{
    TTrafficLight light;
    light.SetTrafficLight(st1Verde);
    const QImage img = light.grab().toImage();
    const QColor centre = img.pixelColor(img.width() / 2, img.height() * 2 / 3);
    // A grey or unlit lamp has nearly equal channels, so a lead of 40 shows real colour without
    // fixing an exact shade.
    EXPECT_GT(centre.green(), centre.red() + 40);
    light.SetTrafficLight(st1Vermelho);
    // The widget is grabbed again because the first image is a copy and does not follow the new
    // state.
    const QImage red = light.grab().toImage();
    const QColor c2 = red.pixelColor(red.width() / 2, red.height() * 2 / 3);
    EXPECT_GT(c2.red(), c2.green() + 40);
}

TEST(TBargraph, BarHeightFollowsTheClampedValue)
{
    struct Case { float max; float value; int bar; };
    // At a height of 150 the full bar is 142 pixels, so 50 of 100 gives 142 x 0.5 = 71. 150 is
    // held at the maximum and -5 at zero. A maximum of 0 must give an empty bar and not a division
    // by zero.
    const Case cases[] = {{100, 50, 71}, {100, 150, 142}, {100, -5, 0}, {0, 50, 0}, {0, -1, 0}};
    for (const Case &c : cases) {
        TBargraph bar;
        bar.resize(30, 150);
        bar.SetMaxValue(c.max);
        bar.SetValue(c.value);
        EXPECT_EQ(bar.barHeight(), c.bar) << c.max << " " << c.value;
    }
}

// The panel maps raw 0..4095 onto 0..100 with one decimal and the unit "%", so a raw value is
// easily turned into the expected caption: 2047.5 is half the range, "50.0 %".
class InfoPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.SetRawMin(0);
        panel.SetRawMax(4095);
        panel.SetEngMin(0);
        panel.SetEngMax(100);
        panel.SetPrecision(1);
        panel.SetUnitText(QStringLiteral("%"));
    }
    // The default locale belongs to the whole process. Without this reset a test that changes it
    // would alter number formats in the tests that run later.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Opens the in-place edit, types the text and ends with the key.
    void type(const QString &text, Qt::Key end)
    {
        // The edit is a child of the panel, and a child counts as visible only when its parents
        // are shown.
        panel.show();
        QTest::mouseClick(&panel, Qt::LeftButton);
        // ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(panel.edit()->isVisible());
        // Removes what the edit already holds, so that the typed text is the whole entry.
        panel.edit()->clear();
        QTest::keyClicks(panel.edit(), text);
        QTest::keyClick(panel.edit(), end);
        EXPECT_FALSE(panel.edit()->isVisible());
    }

    TInfoPanel panel;
};

TEST_F(InfoPanelTest, ShowsTheEngineeringValueWithUnitAndValidity)
{
    // Before any value came, an unknown value is "?" alone, not a "?0.0" that reads as zero.
    panel.SetValid(false);
    EXPECT_EQ(panel.caption(), QStringLiteral("?"));
    panel.SetValid(true);
    panel.SetRawValue(2047.5f);
    EXPECT_EQ(panel.caption(), QStringLiteral("50.0 %"));
    panel.SetValid(false);
    EXPECT_EQ(panel.caption(), QStringLiteral("?50.0 %"));
    panel.ShowText(QStringLiteral("off"));
    // The mark for an invalid value goes before a shown text just as before a number.
    EXPECT_EQ(panel.caption(), QStringLiteral("?off"));
    EXPECT_TRUE(panel.isShowingText());

    panel.SetEngMin(100); // not below the maximum: ignored
    // 11 decimals are out of range and leave the precision at 1. The caption below is the number
    // again, so the text "off" has not stayed.
    panel.SetPrecision(11);
    panel.SetValid(true);
    EXPECT_EQ(panel.caption(), QStringLiteral("50.0 %"));
}

TEST_F(InfoPanelTest, TypedValueWithCommaOrPointUnderEitherLocale)
{
    panel.SetEditable(true);
    int changes = 0;
    // Counts accepted entries. The lambda refers to locals of this test, so it must not be called
    // after the test body ends.
    panel.OnChange = [&](TInfoPanel *p) {
        EXPECT_EQ(p, &panel);
        ++changes;
    };
    for (const char *locale : {"pt_BR", "en_US"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        for (const char *typed : {"12,5", "12.5"}) {
            // Setting 0 first means that 12.5 has to come from the typing. It must not call
            // OnChange either: two locales with two spellings give 4 calls, and the programmed
            // resets would add more.
            panel.SetEngValue(0);
            type(QString::fromLatin1(typed), Qt::Key_Return);
            EXPECT_FLOAT_EQ(panel.engValue(), 12.5f) << locale << " " << typed;
        }
    }
    EXPECT_EQ(changes, 4);

    // Escape drops the entry and "12a" is not a number, so neither changes the value nor calls
    // OnChange, though both close the edit.
    type(QStringLiteral("77"), Qt::Key_Escape);
    type(QStringLiteral("12a"), Qt::Key_Return);
    EXPECT_FLOAT_EQ(panel.engValue(), 12.5f);
    EXPECT_EQ(changes, 4);
}

TEST(StatusWidgets, Screenshots)
{
    // The host owns the layout and the widgets created with it as parent and deletes them when it
    // goes out of scope, so they need no delete.
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    // One light for each state puts all of them side by side in a single picture.
    for (int s = 0; s < TTrafficLight::StateCount; ++s) {
        auto *l = new TTrafficLight(&host);
        l->SetTrafficLight(s);
        row->addWidget(l);
    }
    auto *bar = new TBargraph(&host);
    // The fixed size keeps the layout from stretching the bar.
    bar->setFixedSize(30, 150);
    bar->SetValue(60);
    row->addWidget(bar);
    auto *info = new TInfoPanel(&host);
    info->setFixedSize(100, 30);
    info->SetPrecision(1);
    info->SetUnitText(QStringLiteral("bar"));
    info->SetEngValue(12.5f);
    row->addWidget(info);
    ModelPicture::ModelFacts facts{QStringLiteral("CPU-40"), 4010, 6, 20, 4, 12};
    auto *pic = new QLabel(&host);
    pic->setPixmap(ModelPicture::Controller(facts, QSize(240, 160)));
    row->addWidget(pic);
    host.show();
    EXPECT_TRUE(host.grab().save(screenshotPath(QStringLiteral("status_widgets"))));

    TAboutPanel about;
    about.SetLogo(ModelPicture::Logo(QSize(100, 100)));
    about.LbProduct->setText(QStringLiteral("Korvel"));
    about.LbVersion->setText(QStringLiteral("2.9.03"));
    about.LbRelease->setText(QStringLiteral("2026-12"));
    about.LbUrl->setText(QStringLiteral("https://example.invalid/"));
    about.show();
    // Status 0 is expected here as from the other calls.
    EXPECT_EQ(about.translationStatus(), 0);
    EXPECT_TRUE(about.grab().save(screenshotPath(QStringLiteral("about_panel"))));
    QLabel splash;
    splash.setPixmap(ModelPicture::SplashCard(QStringLiteral("Korvel"), QStringLiteral("2.9.03"), QSize(420, 240)));
    EXPECT_TRUE(splash.grab().save(screenshotPath(QStringLiteral("splash_card"))));
}

} // namespace
