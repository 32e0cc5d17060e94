#include "korvel/ladder/LadderStatus.h"
#include "korvel/print/TLdViewer.h"
#include "korvel/print/tests/ReportTestSupport.h"
#include "tests/GuiTestApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

// Records the clip rectangle of every clipped text.
class ClipCanvas : public RecordingCanvas
{
public:
    using RecordingCanvas::RecordingCanvas;
    void drawTextClipped(const QRect &clip, int x, int y, const QString &text) override
    {
        clips.push_back({clip, text});
        RecordingCanvas::drawTextClipped(clip, x, y, text);
    }
    struct Clip
    {
        QRect rect;
        QString text;
    };
    std::vector<Clip> clips;
};

void place(TLdViewer &v, int line, int column, int code, int height = 1, int row = 0, int type = 0, int number = 0)
{
    LadderCell *c = v.CellAt(line, column);
    c->word[0] = uint16_t(code);
    c->word[1] = uint16_t((height - 1) | (row << 4));
    c->word[2] = uint16_t(type);
    c->word[3] = uint16_t(number);
}

TEST(LdViewer, GeometryOfAThousandPixelGrid)
{
    ClipCanvas canvas({1200, 4000}, 100, 100);
    TLdViewer v(&canvas);
    v.SetRect(50, 20, 50 + 1013, 20 + 3999);
    EXPECT_EQ(v.CellWidth(), 100);
    EXPECT_EQ(v.CellHeight(), 100);
    // The cell font's character height (ascent and descent) is a quarter of the cell.
    EXPECT_LE(canvas.textHeight(QStringLiteral("W")), 25);
    EXPECT_GE(canvas.textHeight(QStringLiteral("W")), 20);
    EXPECT_LE(canvas.font().pixelSize(), 25);
    EXPECT_EQ(v.X0(), 50 + 7);
    EXPECT_EQ(v.Y0(), 20);
    // 40 cell heights tall, still at most 30 rows.
    EXPECT_EQ(v.Rows(), 30);
    EXPECT_EQ(v.LinesOnPage(), 30);
    EXPECT_EQ(v.CellRect(3, 2), QRect(QPoint(57 + 200, 320), QPoint(57 + 300, 420)));
    EXPECT_EQ(v.LineRect(3), QRect(QPoint(57, 320), QPoint(57 + 1000, 420)));
    EXPECT_TRUE(v.CellRect(30, 0).isNull()); // not on the page

    EXPECT_EQ(v.SetCursor(3100, -2), -1);
    EXPECT_EQ(v.CursorLine(), 2999);
    EXPECT_EQ(v.CursorColumn(), 0);
    EXPECT_EQ(v.SetCursor(5, 9), 0);
}

TEST(LdViewer, DocumentationTakesRowsAboveItsLineAndMovesWithIt)
{
    ClipCanvas canvas({1200, 1200}, 100, 100);
    TLdViewer v(&canvas);
    v.NewDocumentation(0, 3, QStringLiteral("a\r\nb"));
    v.NewDocumentation(6, 2, QStringLiteral("moves"));
    v.SetRect(0, 0, 1013, 999); // 10 rows
    EXPECT_EQ(v.RowOfLine(0), 3);
    QRect doc;
    ASSERT_EQ(v.DocumentationRect(0, doc), 0);
    EXPECT_EQ(doc, QRect(QPoint(7, 0), QPoint(1007, 300)));
    EXPECT_EQ(v.DocumentationRect(1, doc), -1);
    // Lines 1..5 take rows 4..8; line 6 needs rows 9..11 and goes to the next page.
    EXPECT_EQ(v.LinesOnPage(), 6);
    v.SetFirstLine(6);
    EXPECT_EQ(v.RowOfLine(0), 2);

    // Without documentation every row is a line.
    v.ShowDocumentation = false;
    v.SetFirstLine(0);
    EXPECT_EQ(v.LinesOnPage(), 10);
    EXPECT_EQ(v.DocumentationRect(0, doc), -1);
}

TEST(LdViewer, APageTooSmallForTheFirstLineStillShowsIt)
{
    ClipCanvas canvas({1200, 1200}, 100, 100);
    TLdViewer v(&canvas);
    v.NewDocumentation(0, 9, QStringLiteral("tall"));
    v.SetRect(0, 0, 1013, 399); // 4 rows, documentation of 9
    EXPECT_EQ(v.LinesOnPage(), 1);
    EXPECT_EQ(v.RowOfLine(0), 3);
    QRect doc;
    ASSERT_EQ(v.DocumentationRect(0, doc), 0);
    EXPECT_EQ(doc.top(), 0); // cut at the top of the page
}

TEST(LdViewer, CellsDrawTheirSymbolsAndStatuses)
{
    ClipCanvas canvas({1200, 1200}, 100, 100);
    TLdViewer v(&canvas);
    place(v, 0, 0, 2, 1, 0, OperandTypeBit::I, 3);  // open contact I0003
    for (int r = 0; r < 4; ++r)                      // ADD over four rows
        place(v, r, 5, 12, 4, r, r < 3 ? OperandTypeBit::M : 0, 10 + r);
    place(v, 5, 1, 64);                              // no symbol
    v.SetRect(0, 0, 1013, 999);
    v.SetBlackAndWhite();
    v.EraseCells = false;

    EXPECT_EQ(v.DrawCell(0, 0), 0);
    EXPECT_EQ(v.DrawCell(5, 1), LadderStatus::InvalidSymbol);
    EXPECT_EQ(v.DrawCell(40, 0), LadderStatus::InvalidCell);
    EXPECT_EQ(v.DrawCell(0, 10), LadderStatus::InvalidCell);
    ASSERT_FALSE(canvas.clips.empty());
    // Operand text of a one-row element at 0.05 of the cell height, clipped to 0.8 of it.
    EXPECT_EQ(canvas.clips[0].text, QStringLiteral("I0003"));
    EXPECT_EQ(canvas.clips[0].rect, QRect(18, 5, 78, 25));
    // The whole text fits its box: across, and down with its descent.
    EXPECT_LE(canvas.textHeight(QStringLiteral("I0003_")), canvas.clips[0].rect.height());
    EXPECT_LE(canvas.textWidth(QStringLiteral("I0003")), canvas.clips[0].rect.width());

    canvas.clips.clear();
    canvas.texts.clear();
    v.DrawCells();
    int labels = 0;
    for (const auto &t : canvas.texts)
        labels += t.text == QLatin1String("ADD");
    EXPECT_EQ(labels, 1); // only the top row of the box carries the label
    // The rows below the top write their operand at half the cell height.
    bool m11 = false;
    for (const auto &c : canvas.clips)
        if (c.text == QLatin1String("M0011"))
            m11 = c.rect.top() == 100 + 50;
    EXPECT_TRUE(m11);

    // The hook replaces the operand text (tags: an empty one shows nothing).
    canvas.clips.clear();
    v.OnOperandText = [](int, int, QString &text) { text.clear(); };
    v.DrawCells();
    EXPECT_TRUE(canvas.clips.empty());
}

// A box's caption is not struck through by the box's top line, and the operands inside
// the box keep clear of its left line: at a preview's cell sizes and at a printer's.
TEST(LdViewer, BoxCaptionAndOperandsKeepClearOfTheBoxLines)
{
    const auto dark = [](const QImage &image, int x, int y) { return qGray(image.pixel(x, y)) < 160; };
    for (const int cell : {40, 64, 250}) {
        const int right = 10 * cell + 13;
        ImageCanvas canvas({right + 1, 2 * cell + 1}, 300, 300);
        canvas.setFont(QFont(QStringLiteral("Arial")), Qt::black);
        TLdViewer v(&canvas);
        for (int row = 0; row < 2; ++row) // MOV M0010 M0011 over two rows
            place(v, row, 1, 21, 2, row, OperandTypeBit::M, 10 + row);
        v.SetRect(0, 0, right, 2 * cell);
        ASSERT_EQ(v.CellWidth(), cell);
        v.SetBlackAndWhite();
        v.EraseCells = false;
        v.DrawPage();
        const QImage image = canvas.image();
        const QRect r = v.CellRect(0, 1);

        // The caption's span on the row of the top line: the line stops there, only the
        // letters' strokes are dark.
        const int lineY = r.top() + int(std::trunc(cell * 0.2 + 0.5));
        const int width = canvas.textWidth(QStringLiteral("MOV"));
        const int from = r.left() + (cell - width) / 2;
        ASSERT_TRUE(dark(image, r.left() + int(std::trunc(cell * 0.15 + 0.5)), lineY)) << cell << ": the top line";
        int light = 0;
        for (int x = from; x < from + width; ++x)
            light += !dark(image, x, lineY);
        EXPECT_GE(light, width / 4) << cell << ": the caption is struck through";

        // Each row's operand: a clear column between the left line and its first letter.
        for (int row = 0; row < 2; ++row) {
            const QRect c = v.CellRect(row, 1);
            const int border = c.left() + int(std::trunc(cell * 0.1 + 0.5));
            const int top = c.top() + int(std::trunc(cell * 0.5 + 0.5));
            bool clear = true, text = false;
            for (int y = top; y < top + cell / 4; ++y) {
                ASSERT_TRUE(dark(image, border, y)) << cell << ": the left line";
                clear = clear && !dark(image, border + 1, y);
                for (int x = border + 2; x < c.left() + int(std::trunc(cell * 0.9 + 0.5)) - 1; ++x)
                    text = text || dark(image, x, y);
            }
            EXPECT_TRUE(clear) << cell << ": the operand of row " << row << " touches the left line";
            EXPECT_TRUE(text) << cell << ": no operand in row " << row;
        }
        if (cell == 64) {
            QDir().mkpath(QStringLiteral(KORVEL_BINARY_DIR "/screenshots"));
            image.save(QStringLiteral(KORVEL_BINARY_DIR "/screenshots/ladder_print_box.png"));
        }
    }
}

TEST(LdViewer, FrameAndLongDocumentationStayInsideTheRectangle)
{
    ClipCanvas canvas({1200, 1200}, 100, 100);
    TLdViewer v(&canvas);
    v.NewDocumentation(0, 1, QString(900, QLatin1Char('x')) + QStringLiteral("\r\n2\r\n3\r\n4 never"));
    v.SetRect(0, 0, 1013, 999);
    canvas.lines.clear();
    v.DrawPage();

    // Rails at x0 - 7 and x0 + 10 cells + 4, a stub per row on each side.
    int rails = 0, stubs = 0;
    for (const auto &l : canvas.lines) {
        rails += l.x1 == l.x2 && (l.x1 == 0 || l.x1 == 1011) && l.y1 == 0 && l.y2 == 999;
        stubs += l.y1 == l.y2 && l.y1 == 65 && ((l.x1 == 0 && l.x2 == 7) || (l.x1 == 1007 && l.x2 == 1011));
    }
    EXPECT_EQ(rails, 2);
    EXPECT_EQ(stubs, 2);

    // Three text lines per documentation row, each within the block: the long line goes
    // on in the next ones, and what finds no room is marked as left out.
    std::vector<QString> docLines;
    for (const auto &c : canvas.clips)
        if (c.rect.top() < 100 && c.rect.left() == 7) {
            docLines.push_back(c.text);
            EXPECT_LE(c.rect.right(), 1007);
            EXPECT_LE(c.rect.bottom(), 100);
            EXPECT_LE(canvas.textWidth(c.text), 1000) << c.text.toStdString();
        }
    ASSERT_EQ(docLines.size(), 3u);
    EXPECT_TRUE(docLines[0].startsWith(QStringLiteral("xxx")));
    EXPECT_TRUE(docLines[2].endsWith(QChar(0x2026)));
}

// A rung comment wider than the block is not cut at the frame: it goes on in the block's
// next text lines, broken between words.
TEST(LdViewer, ALongRungCommentGoesOnInTheNextTextLines)
{
    const auto tenPixels = [](const QString &t) { return int(t.size()) * 10; };
    const struct {
        QStringList lines;
        int width, maxLines;
        QStringList expected;
    } cases[] = {
        {{QStringLiteral("abc def ghi jkl")}, 70, 3, {QStringLiteral("abc def"), QStringLiteral("ghi jkl")}},
        {{QStringLiteral("abc def ghi"), QStringLiteral("x")}, 70, 3,
         {QStringLiteral("abc def"), QStringLiteral("ghi"), QStringLiteral("x")}},
        // A word wider than the block is broken where the block ends.
        {{QStringLiteral("abcdefghij")}, 40, 3, {QStringLiteral("abcd"), QStringLiteral("efgh"), QStringLiteral("ij")}},
        // No room left: the last line says that more follows.
        {{QStringLiteral("abc def ghi jkl mno pqr")}, 70, 2, {QStringLiteral("abc def"), QStringLiteral("ghi jk") + QChar(0x2026)}},
        // Empty lines at the end take no room and leave nothing out.
        {{QStringLiteral("abc"), QString(), QString()}, 70, 1, {QStringLiteral("abc")}},
        {{QStringLiteral("  indented"), QString(), QStringLiteral("b")}, 100, 3,
         {QStringLiteral("  indented"), QString(), QStringLiteral("b")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WrapDocumentationLines(c.lines, c.width, c.maxLines, tenPixels), c.expected)
            << c.lines.join(QLatin1Char('|')).toStdString();

    // On the page: a comment of two rows, longer than the frame, is printed whole.
    ClipCanvas canvas({1200, 1200}, 100, 100);
    TLdViewer v(&canvas);
    const QString comment = QStringLiteral("Partida do motor principal da esteira dois com verificação de posição, "
                                           "coração da linha de envase e do alarme de sobrecarga do motor");
    v.NewDocumentation(0, 2, comment);
    v.SetRect(0, 0, 1013, 999);
    v.DrawPage();
    QStringList printed;
    for (const auto &c : canvas.clips)
        if (c.rect.top() < 200 && c.rect.left() == 7) {
            printed << c.text;
            EXPECT_LE(canvas.textWidth(c.text), 1000) << c.text.toStdString();
        }
    ASSERT_GE(printed.size(), 2);
    EXPECT_EQ(printed.join(QLatin1Char(' ')), comment);
}

} // namespace
