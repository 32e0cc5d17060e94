/*
 * Checks that tagged widgets and actions take their captions, items and hints from numbered texts.
 * The fixture installs an overlay of "Portuguese||English" pairs, so the expected strings can be
 * read off the entries set here. A test builds a control with designed texts, tags it, runs
 * TranslateComponent or TranslateComponentTree and compares what the control then shows. Overlay,
 * language and translation rule live outside the widgets and outlast a test, so TearDown or the
 * test itself has to put them back.
 */
#include "support/TextTable.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "tests/GTestQt.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

// Registered during static initialisation, so GoogleTest sets it up before the first test runs.
// GoogleTest takes ownership of the object, which is why nothing here deletes it.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("support_tests"));

class FormTranslation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QHash<int, QString> t;
        for (int i = 0; i < 5; ++i) {
            // arg() replaces both %1 marks, so i = 3 gives "pt3||en3" under 20003. Consecutive
            // numbers let a test see which offset from the tag was used.
            t[20000 + i] = QStringLiteral("pt%1||en%1").arg(i);
            t[30000 + i] = QStringLiteral("g%1||G%1").arg(i);
            t[40000 + i] = QStringLiteral("s%1||S%1").arg(i);
        }
        t[10001] = QStringLiteral("Rótulo||Label");
        // An entry with nothing before "||" has no Portuguese variant, which the English-only
        // checks need.
        t[10002] = QStringLiteral("||Product Information");
        t[10003] = QStringLiteral("Botão||Button");
        t[10004] = QStringLiteral("Dica||Hint");
        t[10005] = QStringLiteral("Diálogo||Dialog");
        t[10006] = QStringLiteral("Aba||Tab");
        t[10007] = QStringLiteral("Ação||Action");
        TextTable::setOverlay(t);
        // Language 1 selects the part after "||", language 0 the part before it.
        SetTextLanguage(1);
    }
    void TearDown() override
    {
        TextTable::setOverlay({});
        SetTextLanguage(0);
    }
};

} // namespace

TEST_F(FormTranslation, ComboBoxItemsAndHint)
{
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo.setToolTip(QStringLiteral("designed"));
    // Items use the tag plus their index, and the hint uses the number after the last item: three
    // items take 20000 to 20002, so the hint is 20003, "en3".
    setComponentTag(&combo, 20000);
    EXPECT_EQ(TranslateComponent(&combo), 0);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("en0"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("en2"));
    EXPECT_EQ(combo.toolTip(), QStringLiteral("en3"));
}

TEST_F(FormTranslation, RadioGroupCaptionItemsAndHint)
{
    TRadioGroup group;
    group.setItems({QStringLiteral("x"), QStringLiteral("y")});
    group.setToolTip(QStringLiteral("designed"));
    // The caption takes the tag itself and pushes the items up by one: 30000 is the title, 30001
    // and 30002 the items, 30003 the hint.
    setComponentTag(&group, 30000);
    EXPECT_EQ(TranslateComponent(&group), 0);
    EXPECT_EQ(group.title(), QStringLiteral("G0"));
    EXPECT_EQ(group.items(), (QStringList{QStringLiteral("G1"), QStringLiteral("G2")}));
    EXPECT_EQ(group.toolTip(), QStringLiteral("G3"));
}

TEST_F(FormTranslation, TagLimitAndEnglishOnlyEntries)
{
    QLabel keep(QStringLiteral("design"));
    // 10000 is the highest tag left alone here and 10001 the lowest translated. The overlay has no
    // 10000, yet the result is 0, not the 15425 that the missing 19999 gives in the tree test.
    setComponentTag(&keep, 10000);
    EXPECT_EQ(TranslateComponent(&keep), 0);
    EXPECT_EQ(keep.text(), QStringLiteral("design"));

    QLabel label(QStringLiteral("design"));
    setComponentTag(&label, 10001);
    EXPECT_EQ(TranslateComponent(&label), 0);
    EXPECT_EQ(label.text(), QStringLiteral("Label"));

    // With language 0 the entry 10002 yields an empty variant, and the designed text has to
    // survive instead of being blanked.
    SetTextLanguage(0);
    QLabel englishOnly(QStringLiteral("Informação"));
    setComponentTag(&englishOnly, 10002);
    EXPECT_EQ(TranslateComponent(&englishOnly), 0);
    EXPECT_EQ(englishOnly.text(), QStringLiteral("Informação"));
}

TEST_F(FormTranslation, HintSourcesAndDesignedHintRule)
{
    TSpeedButton speed;
    speed.setToolTip(QStringLiteral("d"));
    // A speed button reads its hint from the tag plus one, while the push button below reuses the
    // caption's own number for it.
    setComponentTag(&speed, 20000);
    TranslateComponent(&speed);
    EXPECT_EQ(speed.text(), QStringLiteral("en0"));
    EXPECT_EQ(speed.toolTip(), QStringLiteral("en1"));

    QPushButton button;
    button.setToolTip(QStringLiteral("d"));
    setComponentTag(&button, 20000);
    TranslateComponent(&button);
    EXPECT_EQ(button.toolTip(), QStringLiteral("en0"));

    // A hint is translated only where one was designed; without a tooltip the button must not gain
    // one.
    QPushButton noHint;
    setComponentTag(&noHint, 20000);
    TranslateComponent(&noHint);
    EXPECT_TRUE(noHint.toolTip().isEmpty());

    TStaticText st;
    st.setToolTip(QStringLiteral("d"));
    setComponentTag(&st, 20000);
    TranslateComponent(&st);
    EXPECT_EQ(st.toolTip(), QStringLiteral("en1"));
}

TEST_F(FormTranslation, StatusBarAndHeaderSections)
{
    TStatusBar bar;
    bar.setPanelCount(3);
    setComponentTag(&bar, 40000);
    TranslateComponent(&bar);
    EXPECT_EQ(bar.panelText(0), QStringLiteral("S0"));
    EXPECT_EQ(bar.panelText(2), QStringLiteral("S2"));

    QTableWidget grid(1, 2);
    // The header itself carries the tag, not the table, and section i reads the tag plus i. The
    // result is checked through the model because that is where the section captions are kept.
    setComponentTag(grid.horizontalHeader(), 40000);
    TranslateComponent(grid.horizontalHeader());
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("S0"));
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("S1"));
}

TEST_F(FormTranslation, TreeWalkReachesChildrenAndStopsAtAMissingText)
{
    QDialog dialog;
    setComponentTag(&dialog, 10005);
    auto *tabs = new QTabWidget(&dialog);
    auto *page = new QWidget;
    // A page has no visible caption of its own, so the text found by the page's tag must end up on
    // its tab.
    tabs->addTab(page, QStringLiteral("design"));
    setComponentTag(page, 10006);
    auto *check = new QCheckBox(QStringLiteral("c"), page);
    setComponentTag(check, 10003);
    auto *action = new QAction(QStringLiteral("a"), &dialog);
    setComponentTag(action, 10007);

    EXPECT_EQ(TranslateComponentTree(&dialog), 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Tab"));
    EXPECT_EQ(check->text(), QStringLiteral("Button"));
    EXPECT_EQ(action->text(), QStringLiteral("Action"));

    // The overlay has no 19999, so the walk ends with 15425 at this label. The next label is
    // created later under the same parent and has a valid tag, so its unchanged text shows that
    // nothing after the failure was translated.
    auto *broken = new QLabel(QStringLiteral("b"), &dialog);
    setComponentTag(broken, 19999);
    auto *after = new QLabel(QStringLiteral("after"), &dialog);
    setComponentTag(after, 10001);
    EXPECT_EQ(TranslateComponentTree(&dialog), 15425);
    EXPECT_EQ(after->text(), QStringLiteral("after"));
    EXPECT_EQ(ReadLanguageSetting(QString(), QString()), 0x0800);
}

// Ombrel's rule: tags above 0, the form and what it owns, exact classes only.
TEST_F(FormTranslation, OmbrelRuleTranslatesLowTagsByExactClass)
{
    QHash<int, QString> t;
    t[100] = QStringLiteral("item0||Item0");
    t[101] = QStringLiteral("item1||Item1");
    t[102] = QStringLiteral("item2||Item2");
    t[103] = QStringLiteral("dica||Hint");
    t[7] = QStringLiteral("Janela||Window");
    t[8] = QStringLiteral("||Window hint");
    t[9] = QStringLiteral("||English only");
    t[10] = QStringLiteral("Rótulo||Label");
    // Replaces the fixture's whole overlay, since this rule is tested with low numbers such as 7
    // and 100.
    TextTable::setOverlay(t);
    SetTranslationRule(TranslationRule::Ombrel);

    QDialog form;
    setComponentTag(&form, 7);
    form.setWindowTitle(QStringLiteral("design"));
    auto *box = new QGroupBox(&form);
    auto *combo = new QComboBox(box); // owned, though inside a group box
    combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    combo->setToolTip(QStringLiteral("designed"));
    setComponentTag(combo, 100);
    auto *plain = new QLabel(QStringLiteral("design"), &form);
    setComponentTag(plain, 10);
    auto *hinted = new QLabel(QStringLiteral("design"), &form);
    hinted->setToolTip(QStringLiteral("designed"));
    // Shares tag 10 with the plain label. Under this rule the hint comes from the caption's
    // number, so both become "Label", but only where a tooltip was designed.
    setComponentTag(hinted, 10);
    // QCommandLinkButton inherits QPushButton, so an inheritance test would accept it. The rule
    // compares the exact class, and the text stays "design".
    auto *derived = new QCommandLinkButton(QStringLiteral("design"), &form); // a derived button
    setComponentTag(derived, 10);
    auto *englishOnly = new QPushButton(QStringLiteral("Entrar"), &form);
    setComponentTag(englishOnly, 9);

    EXPECT_EQ(TranslateComponentTree(&form), 0);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Window"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Item2"));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Hint"));
    EXPECT_EQ(plain->text(), QStringLiteral("Label"));
    EXPECT_TRUE(plain->toolTip().isEmpty());
    EXPECT_EQ(hinted->toolTip(), QStringLiteral("Label"));
    EXPECT_EQ(derived->text(), QStringLiteral("design"));
    EXPECT_EQ(englishOnly->text(), QStringLiteral("English only"));

    // In Portuguese an empty variant leaves the designed text.
    SetTextLanguage(0);
    // Even with the fallback switched on, the empty Portuguese variant of entry 9 must not bring
    // in "English only".
    SetTextLanguageFallback(true);
    // The walk above has already replaced this text, so the designed one is set again before the
    // second translation.
    englishOnly->setText(QStringLiteral("Entrar"));
    EXPECT_EQ(TranslateComponent(englishOnly), 0);
    EXPECT_EQ(englishOnly->text(), QStringLiteral("Entrar"));
    // Tags of 0 and below are never looked up; the rule never fails.
    setComponentTag(plain, -3);
    EXPECT_EQ(TranslateComponent(plain), 0);
    // TearDown does not reset the rule, so later tests would run under Ombrel without this line.
    // The checks after the rule change are EXPECT, which do not leave the test early, so a failed
    // one still gets here.
    SetTranslationRule(TranslationRule::Korvel);
}
