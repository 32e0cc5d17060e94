#include "OmbrelTestSupport.h"

#include "ombrel/DisplayModel.h"

namespace {

class DisplayModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextLanguage(0);
        workspace = std::make_unique<TOPBase>(ombrel::GetGlobEnv());
        base = workspace.get();
        base->Model()->SetCode(50); // 2 x 16
        base->Model()->CopyResources();
        screen = static_cast<TOPScreen *>(base->Screens()->NewItem());
        model.SetLines(2);
        model.SetColumns(16);
    }
    void TearDown() override { workspace.reset(); }

    TOPField *field(int line, int column, int width)
    {
        auto *f = static_cast<TOPField *>(screen->NewItem());
        f->Set(TOPField::LineOffset, line);
        f->Set(TOPField::ColumnOffset, column);
        f->Set(TOPField::WidthOffset, width);
        return f;
    }
    QByteArray line(int n)
    {
        QByteArray out;
        for (int c = 0; c < model.Columns(); ++c)
            out += model.Cell(0, n, c);
        return out;
    }

    std::unique_ptr<TOPBase> workspace;
    TOPBase *base = nullptr;
    TOPScreen *screen = nullptr;
    DisplayModel model;
};

} // namespace

TEST_F(DisplayModelTest, TypingBackspaceInsertAndDeleteAtTheEdges)
{
    model.SetScreen(screen);
    for (char c : QByteArray("ABC"))
        model.TypeChar(c);
    EXPECT_EQ(line(0).left(4), "ABC ");
    model.PressKey(DisplayModel::KeyHome);
    model.PressKey(DisplayModel::KeyInsert);
    model.TypeChar('X');
    EXPECT_EQ(line(0).left(4), "XABC");
    model.TypeChar(char(0xC1)); // above 127: the top bit goes
    model.TypeChar(7);          // a control character stores a blank and moves on
    EXPECT_EQ(line(0).left(6), "XA ABC");
    model.PressKey(DisplayModel::KeyBackspace);
    EXPECT_EQ(line(0).left(5), "XAABC");
    EXPECT_TRUE(model.TextModified);

    // The last cell: the cursor stays and the next character overwrites it.
    model.SetCursor(1, 15);
    model.PressKey(DisplayModel::KeyInsert);
    model.TypeChar('Y');
    model.TypeChar('Z');
    EXPECT_EQ(model.Cell(0, 1, 15), 'Z');
    EXPECT_EQ(model.CursorColumn(), 15);
    // Delete there removes the character before it.
    model.SetCursor(1, 14);
    model.TypeChar('W');
    model.PressKey(DisplayModel::KeyDelete);
    EXPECT_EQ(line(1).right(2), "Z "); // W went, Z moved left

    EXPECT_TRUE(model.SaveScreenText());
    EXPECT_EQ(screen->Text().left(5), "XAABC");
    EXPECT_FALSE(model.SaveScreenText()); // nothing changed since
}

TEST_F(DisplayModelTest, ReadOnlyWithoutScreenAndSizesClamped)
{
    model.SetScreen(nullptr);
    model.TypeChar('A');
    EXPECT_EQ(model.Cell(0, 0, 0), ' ');
    model.SetLines(40);
    model.SetColumns(200);
    EXPECT_EQ(model.Lines(), 16);
    EXPECT_EQ(model.Columns(), 80);
    model.SetLines(0);
    EXPECT_EQ(model.Lines(), 1);
    EXPECT_EQ(model.FillLine(3, 0, 2, 'x'), DisplayModel::NoLine);
    EXPECT_EQ(model.SelectLayer(2), -1);
}

TEST_F(DisplayModelTest, DraggingStaysInsideTheDisplay)
{
    TOPField *low = field(1, 0, 4);
    TOPField *right = field(0, 12, 4);
    model.SetScreen(screen);
    QList<TOPField *> moved;
    model.OnFieldMoved = [&moved](TOPField *f) { moved << f; };

    model.MouseDown(1, 1);
    model.MouseMove(2, 1); // beyond the last line: no move
    model.MouseUp();
    EXPECT_EQ(low->Line(), 1);
    EXPECT_TRUE(moved.isEmpty());

    model.MouseDown(0, 13);
    model.MouseMove(0, 14); // width 4 at column 12 already touches the edge
    model.MouseUp();
    EXPECT_EQ(right->Column(), 12);

    model.MouseDown(1, 0);
    model.MouseMove(0, 3);
    model.MouseUp();
    EXPECT_EQ(low->Line(), 0);
    EXPECT_EQ(low->Column(), 3);
    EXPECT_EQ(moved, QList<TOPField *>{low});
    // The sample of the field is drawn on layer 1 at its new place.
    EXPECT_NE(model.Cell(1, 0, 3), ' ');
    EXPECT_EQ(model.Cell(1, 1, 0), ' ');
}

TEST_F(DisplayModelTest, SelectionOneLineHighAndCreateOnlyOnFreeCells)
{
    field(0, 10, 3);
    model.SetScreen(screen);
    model.SetSelectionAllowed(true);
    QList<TOPField *> picked;
    model.OnFieldPicked = [&picked](TOPField *f) { picked << f; };

    model.MouseDown(0, 2);
    model.MouseMove(1, 9); // across lines: stays on line 0
    model.MouseUp();
    EXPECT_EQ(model.Selection(), (CellRect{2, 0, 9, 0}));
    EXPECT_TRUE(model.CanCreate());
    EXPECT_EQ(CellRect::unpack(model.Selection().pack()), model.Selection());

    model.MouseDown(0, 8);
    model.MouseMove(0, 11); // over the field
    EXPECT_FALSE(model.CanCreate());
    model.MouseUp();
    EXPECT_TRUE(picked.isEmpty());

    model.MouseDown(0, 11);
    EXPECT_EQ(picked.size(), 1);
    EXPECT_TRUE(model.CanDelete());
    model.MouseUp();
}

// A click places the text cursor; typing moves it on, and "create a field" takes the
// cell where the typing stopped, not the clicked one under the typed text. A selection
// of several cells stays where it was made.
TEST_F(DisplayModelTest, ACreatedFieldGoesToTheTextCursor)
{
    model.SetScreen(screen);
    model.SetSelectionAllowed(true);
    model.MouseDown(1, 2);
    model.MouseUp();
    for (char c : QByteArray("TEMP: "))
        if (c)
            model.TypeChar(c);
    EXPECT_EQ(model.CursorColumn(), 8);
    EXPECT_EQ(model.Selection(), (CellRect{8, 1, 8, 1}));
    EXPECT_TRUE(model.CanCreate());
    model.PressKey(DisplayModel::KeyLeft);
    EXPECT_EQ(model.Selection(), (CellRect{7, 1, 7, 1}));

    field(1, 12, 3);
    model.SetCursor(1, 13);
    EXPECT_FALSE(model.CanCreate()); // the cursor is on a field

    model.MouseDown(0, 2);
    model.MouseMove(0, 5);
    model.MouseUp();
    model.TypeChar('X');
    EXPECT_EQ(model.Selection(), (CellRect{2, 0, 5, 0}));
}

