/*
 * Drives the property grid as a user would, with key presses, clicks and drags, and checks the
 * variables its rows are bound to. An edit goes from the in-place editor through parsing and range
 * checks to CheckRowValue, is then stored in the variable and is reported by RowValueChanged;
 * RecordingGrid logs these hooks so that a test can see how far a value got. Most tests use the
 * fixture's grid, where rows are addressed by id, while one builds a second grid whose
 * configuration addresses them by position. The last test covers the gradient painter by reading
 * single pixels.
 */
#include "support/TextTable.h"
#include "support/Texts.h"
#include "support/ui/FillGradientRect.h"
#include "support/ui/TPropertyEditor.h"
#include "support/tests/ItemTestKit.h"
#include "tests/GTestQt.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records the hooks and refuses the values of one row.
class RecordingGrid : public TPropertyEditor
{
public:
    using TPropertyEditor::TPropertyEditor;
    // No row here has the id -100, so nothing is refused until a test sets this.
    int refuseId = -100;
    QList<int> checked, changed, buttons;
    void CheckRowValue(int id, bool &accept) override
    {
        // Logged before the decision, so refused values appear in `checked` but not in `changed`.
        checked << id;
        if (id == refuseId)
            accept = false;
    }
    void RowValueChanged(int id) override { changed << id; }
    void RowButtonClicked(int id) override { buttons << id; }
};

class PropertyGrid : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language is set outside the grid, so it is fixed here and does not depend on which
        // test ran before.
        SetTextLanguage(0);
        grid.resize(420, 420);
        grid.show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no input is sent to a
        // window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    // The colour chooser outlives the grid, and one test installs a lambda that refers to its own
    // local variable. It has to be removed before the next test runs.
    void TearDown() override { SetPropColorChooser({}); }

    // Types into the open edit box and presses Enter.
    void type(const QString &text)
    {
        // A row with a text editor must be selected first. The ASSERT leaves only this helper, not
        // the calling test.
        TPropInPlaceEdit *e = grid.Edit();
        ASSERT_TRUE(e->isVisible());
        // The old text is deleted by key presses, so an empty `text` still goes through the editor
        // and is committed as an empty entry.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }

    RecordingGrid grid;
};

} // namespace

TEST_F(PropertyGrid, EmptyGridShowsOneRowWithoutField)
{
    // Row 0 never holds a field and fields start at row 1, so an empty grid has row 0 and one
    // blank row.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.VisibleCount(), 0);
    EXPECT_EQ(grid.FieldAtRow(1), nullptr);
    EXPECT_FALSE(grid.SelectField(1));
    saveScreenshot(&grid, QStringLiteral("PropertyGrid_empty"));
}

TEST_F(PropertyGrid, NumericRowsRefuseBadTextAndKeepTheStoredValue)
{
    int ranged = 5, free = 0, hex = 0;
    double real = 1.5;
    // Equal limits of 0 and 0 mean no range: the free row below takes negative numbers, while this
    // one is held to 0 to 10000.
    grid.AddIntegerRow(1, 0, 10000, &ranged, 0, QStringLiteral("ranged"));
    grid.AddIntegerRow(2, 0, 0, &free, 0, QStringLiteral("free"));
    grid.AddIntegerRow(3, 0, 0, &hex, PropFlag::Hex, QStringLiteral("hex"));
    grid.AddRealRow(4, &real, -10, 10, 0, QStringLiteral("real"));

    // Each entry fails for its own reason: just outside the limits (10001, -1, 11), not wholly a
    // number (12a, fg, x, empty), too large for the type (99999999999, 1e999) or not finite (nan,
    // inf). The largest int, 2147483647 or 7FFFFFFF, is refused as well, even in rows without a
    // range.
    const struct {
        int row;
        const char *text;
    } refused[] = {{1, "10001"}, {1, "12a"}, {1, ""}, {1, "-1"}, {2, "2147483647"}, {2, "99999999999"},
                   {3, "7FFFFFFF"}, {3, "fg"}, {4, "nan"}, {4, "inf"}, {4, "1e999"}, {4, "11"}, {4, "x"}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(grid.SelectField(c.row));
        const QString before = grid.Edit()->text();
        type(QString::fromLatin1(c.text));
        EXPECT_EQ(grid.Edit()->text(), before); // the previous value shows again
    }
    EXPECT_EQ(ranged, 5);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(hex, 0);
    EXPECT_EQ(real, 1.5);
    // These values fail before they are stored, so neither the hook nor the grid's Changed mark
    // reacts.
    EXPECT_TRUE(grid.changed.isEmpty());
    EXPECT_FALSE(grid.Changed);

    // Now the values that just pass: the upper limit itself, the smallest int, and ff, which is 15
    // * 16 + 15 = 255. The real numbers used here are exact in binary, so comparing them with
    // EXPECT_EQ is sound.
    grid.SelectField(1);
    type(QStringLiteral("10000"));
    grid.SelectField(2);
    type(QStringLiteral("-2147483648"));
    grid.SelectField(3);
    type(QStringLiteral("ff"));
    grid.SelectField(4);
    type(QStringLiteral("-2.25"));
    EXPECT_EQ(ranged, 10000);
    EXPECT_EQ(free, INT_MIN);
    EXPECT_EQ(hex, 255);
    EXPECT_EQ(real, -2.25);
    // One report for each commit, in order; moving on to the next row does not commit the last one
    // again.
    EXPECT_EQ(grid.changed, (QList<int>{1, 2, 3, 4}));
    EXPECT_TRUE(grid.Changed);

    // A refused value leaves the variable and shows it again.
    grid.refuseId = 1;
    grid.SelectField(1);
    // 7 lies within 0 to 10000, so here only the hook stands in its way.
    type(QStringLiteral("7"));
    EXPECT_EQ(ranged, 10000);
    EXPECT_EQ(grid.Edit()->text(), QStringLiteral("10000"));
}

TEST_F(PropertyGrid, TextRowsLimitsPasswordsAndEscape)
{
    QString text = QStringLiteral("abc"), pass = QStringLiteral("pw"), str;
    auto *t = grid.AddTextRow(1, 4, &text, 0, QStringLiteral("text"));
    auto *p = grid.AddTextRow(2, 8, &pass, PropFlag::Password, QStringLiteral("password"));
    grid.AddStringRow(3, &str, 0, QStringLiteral("string"));
    EXPECT_EQ(p->Kind, PropKind::Password);
    // Set from code, the text is cut without an error: nine characters go in and four are kept.
    t->SetValueText(QStringLiteral("123456789"));
    EXPECT_EQ(text, QStringLiteral("1234")); // at most the maximum length
    ASSERT_TRUE(grid.SelectField(1));
    QTest::keyClicks(grid.Edit(), QStringLiteral("xyz"));
    QTest::keyClick(grid.Edit(), Qt::Key_Escape);
    EXPECT_EQ(grid.Edit()->text(), QStringLiteral("1234"));
    // Neither the call to SetValueText nor the entry dropped with Escape asked the hook.
    EXPECT_TRUE(grid.checked.isEmpty());
    grid.SelectField(3);
    // A string row takes no maximum. The 300 characters also show that the limit of 4 from row 1
    // does not carry over to this editor.
    type(QString(300, QLatin1Char('s')));
    EXPECT_EQ(str.size(), 300);
    grid.SelectField(2);
    EXPECT_EQ(grid.Edit()->echoMode(), QLineEdit::Password);
}

TEST_F(PropertyGrid, ChoicesAndColours)
{
    const QStringList list{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")};
    // Texts and ids are paired by position, so "B" stands for 202.
    const PropObjectList objects{{QStringLiteral("A"), QStringLiteral("B")}, {101, 202}};
    // The starting values match no entry: index 7 of three texts, and object 55 among the ids 101
    // and 202. Such a row shows blank and its combo box has no selection, instead of reading past
    // the list.
    int index = 7, flag = 0, colour = 0x0000FF;
    qint64 object = 55;
    auto *choice = grid.AddListRow(1, &list, &index, 0, QStringLiteral("choice"));
    grid.AddBooleanRow(2, QStringLiteral("Não"), QStringLiteral("Sim"), &flag, 0, QStringLiteral("flag"));
    auto *obj = grid.AddObjectListRow(3, &objects, &object, 0, QStringLiteral("object"));
    grid.AddColorRow(4, &colour, 0, QStringLiteral("colour"));

    EXPECT_TRUE(choice->DisplayText().isEmpty());
    EXPECT_TRUE(obj->DisplayText().isEmpty());
    ASSERT_TRUE(grid.SelectField(1));
    EXPECT_EQ(grid.ComboBox()->currentIndex(), -1);
    // Choosing an entry commits at once, without Enter.
    grid.ComboBox()->setCurrentIndex(2);
    EXPECT_EQ(index, 2);
    grid.SelectField(2);
    grid.ComboBox()->setCurrentIndex(1);
    EXPECT_EQ(flag, 1);
    grid.SelectField(3);
    grid.ComboBox()->setCurrentIndex(1);
    // The variable receives the id of the entry, not its index 1.
    EXPECT_EQ(object, 202);
    EXPECT_EQ(obj->DisplayText(), QStringLiteral("B"));

    grid.refuseId = 1;
    grid.SelectField(1);
    grid.ComboBox()->setCurrentIndex(0);
    EXPECT_EQ(index, 2);
    // After a refusal the combo box goes back to the stored choice, so screen and variable agree.
    EXPECT_EQ(grid.ComboBox()->currentIndex(), 2);
    EXPECT_EQ(grid.changed, (QList<int>{1, 2, 3}));

    QColor next = Qt::red; // the same colour first: nothing stored, no hook
    // Takes the place of a colour dialog that the user accepts. `next` is captured by reference,
    // so the change further down reaches the second click without installing the chooser again.
    SetPropColorChooser([&next](const QColor &, QColor *chosen) {
        *chosen = next;
        return true;
    });
    grid.SelectField(4);
    ASSERT_TRUE(grid.Button()->isVisible());
    QTest::mouseClick(grid.Button(), Qt::LeftButton);
    EXPECT_EQ(grid.checked.count(4), 0);
    next = QColor(0x12, 0x34, 0x56);
    QTest::mouseClick(grid.Button(), Qt::LeftButton);
    // Red is kept in the lowest byte and blue in the highest, so 12, 34, 56 becomes 0x563412. In
    // the same order the starting value 0x0000FF is pure red.
    EXPECT_EQ(colour, 0x563412);
    EXPECT_EQ(grid.changed.last(), 4);
}

TEST_F(PropertyGrid, KeyboardSkipsCaptionAndReadOnlyRows)
{
    int a = 1, b = 2, c = 3;
    QString button;
    grid.AddIntegerRow(1, 0, 0, &a, 0, QStringLiteral("a"));
    grid.AddCaptionRow(2, 0, QStringLiteral("band"));
    grid.AddIntegerRow(3, 0, 0, &b, PropFlag::ReadOnly, QStringLiteral("read-only"));
    grid.AddIntegerRow(4, 0, 0, &c, 0, QStringLiteral("c"));
    grid.AddButtonRow(5, &button, 0, QStringLiteral("button"));

    EXPECT_FALSE(grid.SelectField(3));
    EXPECT_FALSE(grid.SelectField(2));
    ASSERT_TRUE(grid.SelectField(1));
    // Down passes the caption in row 2 and the read-only row 3. Each key goes to the editor of the
    // row that is current at that moment, which is why the target changes between Edit and Button.
    QTest::keyClick(grid.Edit(), Qt::Key_Down);
    EXPECT_EQ(grid.SelectedRow(), 4);
    QTest::keyClick(grid.Edit(), Qt::Key_Down);
    EXPECT_EQ(grid.SelectedRow(), 5);
    QTest::keyClick(grid.Button(), Qt::Key_Down); // the last editable row: nothing moves
    EXPECT_EQ(grid.SelectedRow(), 5);
    QTest::mouseClick(grid.Button(), Qt::LeftButton);
    EXPECT_EQ(grid.buttons, QList<int>{5});
    // The first Up goes from 5 to 4, the second passes rows 3 and 2 and lands on 1.
    QTest::keyClick(grid.Button(), Qt::Key_Up);
    QTest::keyClick(grid.Edit(), Qt::Key_Up);
    EXPECT_EQ(grid.SelectedRow(), 1);
    QTest::keyClick(grid.Edit(), Qt::Key_Up);
    EXPECT_EQ(grid.SelectedRow(), 1);
}

TEST_F(PropertyGrid, GroupsCollapseExactlyTheirMembers)
{
    int v[6] = {};
    // A group owns the unbroken run of member rows right after it. Row 4 ends that run, so the
    // late member in row 5 does not belong to group 1 and stays visible when it collapses.
    grid.AddIntegerRow(1, 0, 0, &v[0], PropFlag::Group | PropFlag::Expanded, QStringLiteral("group"));
    grid.AddIntegerRow(2, 0, 0, &v[1], PropFlag::Member, QStringLiteral("member 1"));
    grid.AddIntegerRow(3, 0, 0, &v[2], PropFlag::Member, QStringLiteral("member 2"));
    grid.AddIntegerRow(4, 0, 0, &v[3], 0, QStringLiteral("after"));
    grid.AddIntegerRow(5, 0, 0, &v[4], PropFlag::Member, QStringLiteral("late member"));
    EXPECT_EQ(grid.RowCount(), 6);
    grid.SelectField(3);

    EXPECT_EQ(grid.SetGroupExpanded(1, false), 0);
    // Row 0, the group, "after" and "late member" remain.
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.FieldAtRow(2)->Id, 4);
    EXPECT_EQ(grid.CurrentField()->Id, 1); // a hidden member hands the selection to its group
    saveScreenshot(&grid, QStringLiteral("PropertyGrid_collapsed"));

    // A click on the group's box expands it again.
    const int y = (grid.RowHeight() + 1) * 1 + 8;
    // Each row takes its height plus one pixel, so y lies 8 pixels inside row 1, and x = 6 hits
    // the box.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(6, y));
    EXPECT_EQ(grid.RowCount(), 6);
    EXPECT_TRUE(grid.FieldById(1)->IsExpanded());

    // Failures return distinct codes: 15494 for an id that does not exist, 15493 for a row that is
    // not a group, and 15440 for an unknown id in SetFieldVisible. Success is 0.
    EXPECT_EQ(grid.SetGroupExpanded(99, true), 15494);
    EXPECT_EQ(grid.SetGroupExpanded(4, true), 15493);
    EXPECT_EQ(grid.SetFieldVisible(99, false), 15440);
    EXPECT_EQ(grid.SetFieldVisible(4, false), 0);
    EXPECT_EQ(grid.RowCount(), 5);
}

TEST_F(PropertyGrid, PanelEditorBuildIsAConfiguration)
{
    // In this configuration the id passed when adding does not matter, as each row gets 0; rows
    // are addressed by position from zero, and the kind numbers and error codes have values of
    // their own.
    RecordingGrid old(nullptr, PropertyGridConfig::ombrel());
    int value = 1, hidden = 2;
    QString text;
    auto *t = old.AddTextRow(0, 10, &text, 0, QStringLiteral("text"));
    old.AddIntegerRow(0, 0, 0, &hidden, PropFlag::Member, QStringLiteral("member"));
    auto *i = old.AddIntegerRow(0, 0, 0, &value, PropFlag::Hex, QStringLiteral("hex"));
    EXPECT_EQ(old.KindNumber(t), 0);
    EXPECT_EQ(old.KindNumber(i), 2);
    EXPECT_EQ(old.Config().kindOf(8), PropKind::ObjectList);
    EXPECT_EQ(old.VisibleCount(), 2); // a new member starts hidden
    // Three rows have positions 0 to 2, so 3 is out of range.
    EXPECT_EQ(old.SetFieldVisible(3, true), 40200);
    EXPECT_EQ(old.SetGroupExpanded(0, true), 40240);
    EXPECT_EQ(old.SetFieldVisible(1, true), 0); // rows by position
    EXPECT_EQ(old.VisibleCount(), 3);
    old.resize(300, 200);
    old.show();
    ASSERT_TRUE(old.SelectField(2));
    old.Edit()->clear();
    QTest::keyClicks(old.Edit(), QStringLiteral("1F"));
    QTest::keyClick(old.Edit(), Qt::Key_Return);
    EXPECT_EQ(value, 0x1F);
    // The hooks report the position too.
    EXPECT_EQ(old.changed, QList<int>{2});

    // Object lists of 32-bit ids, whose list the editor may replace.
    const PropObjectList first{{QStringLiteral("a")}, {10}}, second{{QStringLiteral("b"), QStringLiteral("c")}, {20, 30}};
    // The variable is a plain int here, not a qint64. 30 is missing from the first list, so the
    // row is blank until the second list, where 30 belongs to "c", replaces it.
    int object = 30;
    auto *o = old.AddObjectListRow(0, &first, &object, 0, QStringLiteral("object"));
    EXPECT_TRUE(o->DisplayText().isEmpty());
    EXPECT_EQ(old.SetRowList(3, &second), 0);
    // Row 0 is a text row and has no list to replace; the code is the same as for a bad position.
    EXPECT_EQ(old.SetRowList(0, &second), 40200);
    EXPECT_EQ(o->DisplayText(), QStringLiteral("c"));
    old.SelectRow(3);
    EXPECT_EQ(old.CurrentRowId(), 3);
    old.ComboBox()->setCurrentIndex(0);
    EXPECT_EQ(object, 20);
}

TEST_F(PropertyGrid, EveryRowKind)
{
    QString text = QStringLiteral("Texto"), pass = QStringLiteral("secret"), button = QStringLiteral("C:\\x"),
            str = QStringLiteral("cadeia"), sbutton = QStringLiteral("mais");
    int integer = 42, hex = 0xBEEF, flag = 1, index = 1, colour = 0x3080F0;
    double real = 3.25;
    qint64 object = 2;
    const QStringList list{QStringLiteral("Nenhum"), QStringLiteral("Contato")};
    const PropObjectList objects{{QStringLiteral("um"), QStringLiteral("dois")}, {1, 2}};
    grid.AddCaptionRow(10, 0, QStringLiteral("Geral"));
    grid.AddTextRow(1, 20, &text, 0, QStringLiteral("Texto"));
    grid.AddIntegerRow(2, 0, 100, &integer, 0, QStringLiteral("Inteiro"));
    grid.AddIntegerRow(3, 0, 0, &hex, PropFlag::Hex, QStringLiteral("Hexadecimal"));
    grid.AddRealRow(4, &real, 0, 0, 0, QStringLiteral("Real"));
    grid.AddBooleanRow(5, QStringLiteral("Não"), QStringLiteral("Sim"), &flag, 0, QStringLiteral("Dois estados"));
    grid.AddListRow(6, &list, &index, 0, QStringLiteral("Escolha"));
    grid.AddButtonRow(7, &button, 0, QStringLiteral("Botão"));
    grid.AddColorRow(8, &colour, 0, QStringLiteral("Cor"));
    grid.AddCaptionRow(11, 0, QStringLiteral("Mais"));
    grid.AddStringRow(12, &str, PropFlag::ReadOnly, QStringLiteral("Somente leitura"));
    grid.AddTextRow(13, 20, &pass, PropFlag::Password, QStringLiteral("Senha"));
    grid.AddObjectListRow(14, &objects, &object, PropFlag::Group | PropFlag::Expanded, QStringLiteral("Objeto"));
    grid.AddStringButtonRow(15, &sbutton, PropFlag::Member, QStringLiteral("Texto e botão"));
    // Both captions count, and so does the last member, because its group starts expanded.
    EXPECT_EQ(grid.VisibleCount(), 14);
    grid.SelectField(2);
    saveScreenshot(&grid, QStringLiteral("PropertyGrid_every_kind"));
}

TEST_F(PropertyGrid, CaptionColumnIsDraggedNoNarrowerThan80)
{
    int v = 0;
    grid.AddIntegerRow(1, 0, 0, &v, 0, QStringLiteral("a"));
    grid.SetCaptionWidth(150);
    // Five pixels below the height of row 0, which puts the mouse in row 1. The drag must start on
    // the column edge, at x = 150.
    const int y = grid.RowHeight() + 5;
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, QPoint(150, y));
    QTest::mouseMove(grid.viewport(), QPoint(200, y));
    EXPECT_EQ(grid.CaptionWidth(), 200);
    QTest::mouseMove(grid.viewport(), QPoint(20, y));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, QPoint(20, y));
    EXPECT_EQ(grid.CaptionWidth(), 80);
    // The value column gets what is left after 80 pixels of caption and one pixel for the line
    // between them.
    EXPECT_EQ(grid.ValueWidth(), grid.viewport()->width() - 81);
}

TEST(FillGradient, RunsFromColourBAtTopLeftToColourAAtBottomRight)
{
    for (int direction : {0, 1}) {
        SCOPED_TRACE(direction);
        QImage image(40, 40, QImage::Format_RGB32);
        // Blue is not part of the black to white gradient, so a blue pixel is one the painter left
        // alone.
        image.fill(Qt::blue);
        {
            // The painter has to be finished before the image is read, hence the inner block.
            QPainter p(&image);
            FillGradientRect(p, Qt::black, Qt::white, direction, 10, 10, 30, 30);
        }
        EXPECT_EQ(image.pixelColor(9, 9), QColor(Qt::blue));    // outside
        EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue));  // right and bottom excluded
        EXPECT_GT(image.pixelColor(10, 10).red(), 240);          // colour B first
        EXPECT_LT(image.pixelColor(29, 29).red(), 15);           // colour A last
        // Direction 0 runs left to right, so the bottom left pixel still has the starting colour;
        // direction 1 runs downwards, so the top right pixel does.
        const QColor across = direction == 0 ? image.pixelColor(10, 29) : image.pixelColor(29, 10);
        EXPECT_GT(across.red(), 240); // no change across the gradient's direction
    }
}
