/*
 * Exercises the report page by writing to recording canvases and comparing the recorded texts,
 * lines, images and sheets with positions computed here. The page keeps its cursor in inches from
 * the text area's top-left corner and converts to device pixels when drawing. A new page stays
 * pending until something is output; starting it reports the page number through OnNewPage and
 * then draws header and footer. A full page calls the handler set with SetOnPageFull, which has to
 * call NewPage for output to go on.
 */
#include "korvel/print/TReportPage.h"
#include "korvel/print/tests/ReportTestSupport.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The initialiser is what matters here: it registers the environment before main runs the tests,
// and GoogleTest deletes it afterwards.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

class ReportPageTest : public ::testing::Test
{
protected:
    // Sets the language again before each test, because several tests look up page labels such as
    // "Página 1" by their exact text.
    void SetUp() override { SetTextLanguage(0); }

    // The recorded drawing of a text, which must exist.
    static const RecordingCanvas::Text &drawn(const RecordingCanvas &canvas, const QString &text)
    {
        const RecordingCanvas::Text *t = canvas.find(text);
        EXPECT_NE(t, nullptr) << text.toStdString();
        // EXPECT_NE does not stop the test, so a missing text still needs something to return. The
        // object is static because a reference to it leaves the function, and its coordinates of
        // -1 make the caller's position check fail instead of dereferencing null.
        static const RecordingCanvas::Text none{-1, -1, -1, {}, false};
        return t ? *t : none;
    }

    // Rounds to the nearest pixel for positive values: 0.7874 inches at 100 dots per inch is
    // 78.74, plus 0.5 is 79.24, truncated to 79. The expected values must round this way to match
    // the page to the pixel.
    static int px(double inches, double scale) { return int(std::trunc(inches * scale + 0.5)); }
};

// A canvas whose device cannot tell its resolution.
class NoResolutionCanvas : public RecordingCanvas
{
public:
    using RecordingCanvas::RecordingCanvas;
    // Inches come from dividing pixels by the resolution, so zero cannot be used as it stands and
    // the page has to substitute a value.
    int dpiX() const override { return 0; }
    int dpiY() const override { return 0; }
};

TEST_F(ReportPageTest, GeometryIsKeptInInchesAndPlacedOnDevicePixels)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    EXPECT_DOUBLE_EQ(page.PaperWidth(), 8.27);
    EXPECT_DOUBLE_EQ(page.PaperHeight(), 11.69);
    EXPECT_DOUBLE_EQ(page.LeftMargin(), 20 * 0.039370078740157);
    // The 35 mm are the default left margin of 20 plus the right margin of 15.
    EXPECT_DOUBLE_EQ(page.TextAreaWidth(), 8.27 - 35 * 0.039370078740157);
    EXPECT_DOUBLE_EQ(page.HorizontalScale(), 100);
    // The right edge is truncated, not rounded: 767.94 gives 767 where rounding would give 768.
    EXPECT_EQ(page.RightEdge(), int(std::trunc((8.27 - 15 / 25.4) * 100))); // 767
    EXPECT_EQ(page.PixelX(0), 79);                                            // 78.74 + 0.5
    // Vertical position 0 lies below both the 15 mm top margin and the header, so text placed
    // there cannot overlap the header.
    EXPECT_EQ(page.PixelY(0), px(15 / 25.4 + page.HeaderHeight(), 100));

    // Margins are given in millimetres, in the order left, right, top, bottom.
    const TPageMargins margins{10, 30, 5, 40};
    TReportPage custom(&printer, nullptr, &margins, false);
    EXPECT_NEAR(custom.TextAreaWidth(), 8.27 - 40 / 25.4, 1e-12);
    EXPECT_EQ(custom.RightEdge(), int(std::trunc((8.27 - 30 / 25.4) * 100)));
    // One inch plus the 10 mm margin is 1.3937 inches, which lands on pixel 139.
    EXPECT_EQ(custom.PixelX(1), px(1 + 10 / 25.4, 100));

    // A device without a resolution counts as 300 x 300 dots per inch.
    NoResolutionCanvas blind;
    TReportPage fallback(&blind, nullptr, nullptr, false);
    EXPECT_DOUBLE_EQ(fallback.PrinterResolutionX(), 300);
    EXPECT_DOUBLE_EQ(fallback.PrinterResolutionY(), 300);
    // The paper size follows the substituted resolution too: the same 827 pixels that made 8.27
    // inches at 100 dots now make about 2.76.
    EXPECT_DOUBLE_EQ(fallback.PaperWidth(), 827 / 300.0);
}

TEST_F(ReportPageTest, PreviewDrawsOnItsImageAtThePageScaleAndMeasuresOnThePrinter)
{
    // Unequal resolutions across and down make a mix-up of the two axes show in the results below.
    RecordingCanvas printer({827, 1169}, 100, 200);
    RecordingCanvas preview({413, 584}, 96, 96);
    TReportPage page(&printer, &preview, nullptr, true);
    page.SetCanvasSize(413, 584);
    EXPECT_DOUBLE_EQ(page.HorizontalScale(), 413 / 8.27);
    // The vertical scale is derived from the image's width and the printer's ratio of resolutions,
    // not from the image's height: 413 / 8.27 is about 49.9 pixels per inch across, and 200 / 100
    // doubles that to about 99.9 down.
    EXPECT_DOUBLE_EQ(page.VerticalScale(), 200.0 / 100.0 * 413 / 8.27);
    // The preview image gets the size grown by the page's scale over its own resolution.
    EXPECT_EQ(preview.font().pointSize(), int(std::trunc(page.VerticalScale() / 96 * 10 + 0.5)));
    EXPECT_EQ(printer.font().pointSize(), 10);
    // Measuring on the printer, even in preview, keeps line and page breaks independent of the
    // size of the preview image. The height is divided by 200 and the width by 100, the printer's
    // own two resolutions.
    EXPECT_DOUBLE_EQ(page.TextHeight("W"), printer.textHeight("W") / 200.0);
    EXPECT_DOUBLE_EQ(page.TextWidth("Wide"), printer.textWidth("Wide") / 100.0);

    page.Restart();
    page.SetCanvasSize(413, 584);
    page.WriteText("Preview", TReportPage::Left);
    EXPECT_NE(preview.find("Preview"), nullptr);
    EXPECT_EQ(printer.find("Preview"), nullptr);
    // The printer canvas serves for measuring alone here; not even header or footer text may reach
    // it.
    EXPECT_EQ(printer.texts.size(), 0u);
    EXPECT_EQ(drawn(preview, "Preview").x, px(20 / 25.4, 413 / 8.27));
}

TEST_F(ReportPageTest, WritingFollowsTheLineFeedRules)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);

    // An empty text does nothing at all.
    page.WriteText("", TReportPage::Left);
    EXPECT_TRUE(page.PagePending());
    EXPECT_EQ(page.PageCount(), 0);
    EXPECT_TRUE(printer.texts.empty());

    // A leading line feed starts the page (header and footer drawn) and stays at the top.
    page.WriteText("\n", TReportPage::Left);
    EXPECT_EQ(page.PageCount(), 1);
    EXPECT_DOUBLE_EQ(page.CursorX(), 0);
    EXPECT_DOUBLE_EQ(page.CursorY(), 0);
    EXPECT_NE(printer.find("Página 1"), nullptr);

    // No implicit line feed: the next text with alignment 0 continues on the line.
    page.WriteText("abc", TReportPage::Left);
    page.WriteText("def", TReportPage::Continue);
    EXPECT_DOUBLE_EQ(page.CursorY(), 0);
    // The cursor stands at the end of the last segment, so the widths add up and "def" starts
    // exactly where "abc" ended.
    EXPECT_DOUBLE_EQ(page.CursorX(), page.TextWidth("abc") + page.TextWidth("def"));
    EXPECT_EQ(drawn(printer, "def").x, page.PixelX(page.TextWidth("abc")));

    // A line feed advances by the height of the last segment written on the line.
    page.SetFont(page.CurrentFont().name, 0, Qt::black, 20);
    // Left alignment returns to the margin without a line feed, so "big" is written on the line
    // already holding "abcdef". The cursor must therefore end at the height of "big" alone,
    // measured from the top.
    page.WriteText("big\nnext", TReportPage::Left);
    const double big = page.TextHeight("big");
    // The row height does not follow the current font; without this check the next one could not
    // tell a feed by segment height from a feed by row height.
    EXPECT_GT(big, page.RowHeight());
    EXPECT_DOUBLE_EQ(page.CursorY(), big);
    EXPECT_EQ(drawn(printer, "next").y, page.PixelY(big));
    // A carriage return stays part of its segment.
    page.WriteText("cr\r", TReportPage::Left);
    // The lookup needs the exact text, so this fails if the carriage return is stripped or splits
    // the segment.
    EXPECT_NE(printer.find("cr\r"), nullptr);
}

TEST_F(ReportPageTest, TabStopsKeepTheirOrderAndPlaceTheSegments)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    // Stops are added out of order on purpose; the page has to sort them by position, in
    // millimetres.
    page.AddTabStop(TReportPage::Right, 100);
    page.AddTabStop(TReportPage::Center, 50);
    page.AddTabStop(TReportPage::Left, 50); // equal position: after the one in place
    // Alignment 0 is stored as a left stop, hence "L20" in the expected order.
    page.AddTabStop(0, 20);
    std::vector<QString> order;
    // Each stop is written as its alignment letter and position, so one comparison covers order
    // and content.
    for (const auto &stop : page.TabStops())
        order.push_back(QString(stop.alignment) + QString::number(stop.position));
    EXPECT_EQ(order, (std::vector<QString>{"L20", "C50", "L50", "R100"}));
    page.ClearTabStops();
    EXPECT_TRUE(page.TabStops().empty());

    struct Case
    {
        const char *name;
        std::vector<std::pair<int, double>> stops;
        QString text;
        int alignment;
        QString last;       // the segment whose placement is checked
        double lastStart;   // its left end, inches
    };
    // Widths are measured on this page, while each case below writes on a new one. Both use the
    // same default font and canvas, so the measurements carry over.
    const double w = page.TextAreaWidth();
    auto width = [&](const char *t) { return page.TextWidth(t); };
    // Stops are pairs of alignment (1 left, 2 centre, 3 right) and millimetres. A tab takes the
    // next stop to the right of the cursor: in "Longer text\tX" the stop at 5 mm is already
    // passed, so X starts at 120 / 25.4, about 4.72 inches. With no stop defined the tab returns
    // to the margin; once the stops are used up, the text simply continues.
    const std::vector<Case> cases = {
        {"no stop: back to the margin", {}, "AAAA\tB", TReportPage::Left, "B", 0},
        {"left stop", {{1, 50}}, "A\tB", TReportPage::Left, "B", 50 / 25.4},
        {"after a stop, no stop: continue", {{1, 50}}, "A\tB\tC", TReportPage::Left, "C",
         50 / 25.4 + width("B")},
        {"right stop", {{3, 100}}, "\tRight", TReportPage::Left, "Right", 100 / 25.4 - width("Right")},
        {"centre stop", {{2, 80}}, "\tMid", TReportPage::Left, "Mid", 80 / 25.4 - width("Mid") / 2},
        {"stop left of the cursor skipped", {{1, 5}, {1, 120}}, "Longer text\tX", TReportPage::Left,
         "X", 120 / 25.4},
        {"right text: tabs skipped", {{1, 50}}, "A\tEnd", TReportPage::Right, "End", w - width("End")},
        {"centred text", {}, "Title", TReportPage::Center, "Title", (w - width("Title")) / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new canvas for each case keeps the lookup from finding a segment drawn by an earlier
        // one.
        RecordingCanvas canvas;
        TReportPage p(&canvas, nullptr, nullptr, false);
        for (const auto &[alignment, position] : c.stops)
            p.AddTabStop(alignment, position);
        p.WriteText(c.text, c.alignment);
        EXPECT_EQ(drawn(canvas, c.last).x, p.PixelX(c.lastStart));
        // The start is a sum of rounded floating-point terms, so an exact comparison could fail on
        // the last digits.
        EXPECT_NEAR(p.CursorX(), c.lastStart + p.TextWidth(c.last), 1e-9);
    }
}

TEST_F(ReportPageTest, TextPastTheRightEdgeIsClippedNeverWrapped)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    // Far longer than any fixed segment buffer.
    const QString wide = QString(700, QLatin1Char('W'));
    page.WriteText(wide, TReportPage::Right);
    const RecordingCanvas::Text &t = drawn(printer, wide);
    EXPECT_TRUE(t.clipped);
    // Right alignment would put the start of a text wider than the area left of the margin; it is
    // held at position 0 instead.
    EXPECT_EQ(t.x, page.PixelX(0));
    // Clipping affects the drawing alone: the cursor advances by the full width, beyond the text
    // area, and stays on the same line.
    EXPECT_DOUBLE_EQ(page.CursorX(), page.TextWidth(wide));
    EXPECT_DOUBLE_EQ(page.CursorY(), 0);

    const QImage image = printer.image();
    int inked = 0, beyond = 0;
    // Scans just the rows of this text, so ink from header and footer cannot affect the counts.
    for (int y = t.y; y < t.y + page.DeviceLineHeight(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255))
                continue;
            (x >= page.RightEdge() ? beyond : inked)++;
        }
    }
    // Without ink inside the area, the check for none beyond it would also pass on a blank image.
    EXPECT_GT(inked, 0);
    EXPECT_EQ(beyond, 0);
}

// Writes numbered lines until `pages` pages are full or `limit` lines are written.
static void writeLines(TReportPage &page, int limit)
{
    // Each text ends in a line feed, so each call moves the cursor down one line and may fill the
    // page.
    for (int i = 1; i <= limit; ++i)
        page.WriteText(QString("Line %1\n").arg(i), TReportPage::Left);
}

TEST_F(ReportPageTest, AFullPageCallsTheHandlerAndTheNextLineGoesToTheTopOfTheNewPage)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    std::vector<int> full, started;
    // The handler receives the number of the page that became full and calls back into the page
    // while WriteText is still running.
    page.SetOnPageFull([&](int n) {
        full.push_back(n);
        page.NewPage();
    });
    // Set before the first line is written, so that page 1 is reported as well.
    page.OnNewPage = [&](int n) { started.push_back(n); };
    page.Restart();
    const int perPage = int(page.TextAreaHeight() / page.TextHeight("Line")) + 1;
    // Two further lines show that page 2 goes on normally without becoming full itself.
    writeLines(page, perPage + 2);

    ASSERT_EQ(full, std::vector<int>{1});
    EXPECT_EQ(started, (std::vector<int>{1, 2}));
    EXPECT_EQ(page.PageCount(), 2);
    EXPECT_EQ(printer.sheets, 2);
    // The line after the one that filled page 1 opens page 2 at the top.
    const RecordingCanvas::Text &top = drawn(printer, QString("Line %1").arg(perPage + 1));
    // Sheets are counted from 0, pages from 1.
    EXPECT_EQ(top.sheet, 1);
    EXPECT_EQ(top.y, page.PixelY(0));
    EXPECT_EQ(drawn(printer, QString("Line %1").arg(perPage)).sheet, 0);
    EXPECT_NE(printer.find("Página 2"), nullptr);

    // Without a handler that starts a page, everything after the full page is discarded.
    RecordingCanvas other;
    TReportPage halted(&other, nullptr, nullptr, false);
    writeLines(halted, perPage + 5);
    // The page halts by itself when it is full and nobody starts the next one; later texts are
    // dropped without drawing and without a new sheet.
    EXPECT_TRUE(halted.Halted());
    EXPECT_EQ(halted.PageCount(), 1);
    EXPECT_EQ(other.find(QString("Line %1").arg(perPage + 1)), nullptr);
    EXPECT_EQ(other.sheets, 1);
}

TEST_F(ReportPageTest, SuppressedOutputBreaksLinesAndPagesExactlyAsDrawing)
{
    struct Trace
    {
        // Page count and cursor after each text, enough to expose the first line at which the two
        // runs part.
        std::vector<std::tuple<int, double, double>> states;
    };
    auto run = [](bool suppress, RecordingCanvas &canvas) {
        TReportPage page(&canvas, nullptr, nullptr, false);
        // Page breaks come from this handler in both runs, so suppressed output must still call
        // it.
        page.SetOnPageFull([&](int) { page.NewPage(); });
        page.Restart();
        page.SetSuppressOutput(suppress);
        page.AddTabStop(TReportPage::Right, 90);
        Trace trace;
        for (int i = 0; i < 150; ++i) {
            page.WriteText(QString("Item %1\t%2\n").arg(i).arg(i * 7), TReportPage::Left);
            trace.states.emplace_back(page.PageCount(), page.CursorX(), page.CursorY());
        }
        return trace.states;
    };
    RecordingCanvas drawnCanvas, silentCanvas;
    const auto drawing = run(false, drawnCanvas);
    const auto silent = run(true, silentCanvas);
    // Compared without tolerance: both runs must go through the same measurements and additions,
    // since a page count taken silently has to match the drawn report.
    EXPECT_EQ(drawing, silent);
    // Makes sure the 150 lines really cross page breaks; on a single page the comparison would
    // prove little.
    EXPECT_GE(std::get<0>(drawing.back()), 3);
    EXPECT_TRUE(silentCanvas.texts.empty());
    EXPECT_TRUE(silentCanvas.lines.empty());
    // A canvas starts with one sheet, so this means that no further sheet was requested.
    EXPECT_EQ(silentCanvas.sheets, 1);
    EXPECT_EQ(drawnCanvas.sheets, std::get<0>(drawing.back()));
}

TEST_F(ReportPageTest, APageRangeUsesOneSheetPerPrintedPage)
{
    // The range filter of a print job: pages outside 2..3 of 5 are produced suppressed.
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    const int first = 2, last = 3;
    // This has to run before header and footer are drawn; otherwise "Página 1" would appear
    // although page 1 is out of range.
    page.OnNewPage = [&](int n) { page.SetSuppressOutput(n < first || n > last); };
    page.SetOnPageFull([&](int) { page.NewPage(); });
    page.Restart();
    for (int p = 1; p <= 5; ++p) {
        page.WriteText(QString("Body of page %1\n").arg(p), TReportPage::Left);
        // No new page after the last body, so the count stays at 5.
        if (p < 5)
            page.NewPage();
    }
    EXPECT_EQ(page.PageCount(), 5);
    // The suppressed page 1 uses up no sheet: page 2 goes on the sheet the canvas starts with,
    // page 3 requests the second, and pages 4 and 5 request none.
    EXPECT_EQ(printer.sheets, 2);
    EXPECT_EQ(drawn(printer, "Página 2").sheet, 0);
    EXPECT_EQ(drawn(printer, "Body of page 2").sheet, 0);
    EXPECT_EQ(drawn(printer, "Página 3").sheet, 1);
    for (const char *absent : {"Página 1", "Página 4", "Página 5", "Body of page 1", "Body of page 5"})
        EXPECT_EQ(printer.find(absent), nullptr) << absent;
}

TEST_F(ReportPageTest, RulesLinesAndScrollOffset)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    page.Restart();
    page.WriteText("\n", TReportPage::Left); // starts the page: header and footer drawn
    // Rows count from 1, so row 3 starts two row heights down.
    page.GotoRow(3);
    EXPECT_DOUBLE_EQ(page.CursorY(), 2 * page.RowHeight());
    EXPECT_EQ(page.CurrentRow(), 3);
    // Lines are counted from here, because header and footer may have drawn some already.
    const std::size_t before = printer.lines.size();
    // Mode 3 draws two rules and mode 2 below draws one. They run across the whole text area at
    // half the row's height, here 2.5 row heights down.
    page.WriteRuled("Ruled", TReportPage::Left, 3);
    ASSERT_EQ(printer.lines.size(), before + 2);
    const int middle = page.PixelY(2 * page.RowHeight() + page.RowHeight() / 2);
    for (std::size_t i = before; i < printer.lines.size(); ++i) {
        EXPECT_EQ(printer.lines[i].y1, middle);
        EXPECT_EQ(printer.lines[i].x1, page.PixelX(0));
        EXPECT_EQ(printer.lines[i].x2, page.PixelX(page.TextAreaWidth()));
    }
    page.WriteRuled("Before only", TReportPage::Left, 2);
    EXPECT_EQ(printer.lines.size(), before + 3);

    // Positions at the page's interface are millimetres.
    page.GotoXY(25.4, -1);
    EXPECT_DOUBLE_EQ(page.CursorY(), 1);
    page.GotoXY(-1, 12.7);
    EXPECT_DOUBLE_EQ(page.CursorX(), 0.5);
    EXPECT_DOUBLE_EQ(page.CursorY(), 1);
    // Unlike GotoXY, this takes the horizontal coordinate of each point first; 50.8 mm is 2
    // inches.
    page.DrawLine(0, 10, 50.8, 10);
    EXPECT_EQ(printer.lines.back().x2, page.PixelX(2));
    EXPECT_EQ(printer.lines.back().y1, page.PixelY(10 / 25.4));
    page.DrawHorizontalLine(20);
    EXPECT_EQ(printer.lines.back().x2, page.PixelX(page.TextAreaWidth()));

    // The free area runs from the cursor to the right margin and down to the top of the footer, in
    // device pixels.
    const QRect free = page.FreeRect();
    EXPECT_EQ(free.left(), page.PixelX(0.5));
    EXPECT_EQ(free.top(), page.PixelY(1));
    // Adds left and width because QRect::right() is one less than their sum. This edge is rounded,
    // giving 768, where RightEdge truncates to 767.
    EXPECT_EQ(free.left() + free.width(), px(page.PaperWidth() - page.RightMargin(), 100));
    EXPECT_EQ(free.top() + free.height(),
              px(page.PaperHeight() - page.BottomMargin() - page.FooterHeight(), 100));
    double w = 100, h = 50;
    // Both values are converted in place: 100 pixels at 100 dots per inch are 25.4 mm.
    page.PixelsToMm(w, h);
    EXPECT_DOUBLE_EQ(w, 25.4);
    EXPECT_DOUBLE_EQ(h, 12.7);

    // A scroll offset moves text and lines up; a bitmap only in preview mode.
    QImage bitmap(4, 4, QImage::Format_RGB32);
    bitmap.fill(Qt::red);
    page.SetScrollOffset(30);
    page.GotoXY(50, 0);
    page.WriteText("Scrolled", TReportPage::Continue);
    // The offset is in device pixels and is subtracted after rounding, so 30 stays outside px.
    EXPECT_EQ(drawn(printer, "Scrolled").y, px(50 / 25.4 + page.TopMargin() + page.HeaderHeight(), 100) - 30);
    page.DrawLine(0, 60, 10, 60);
    EXPECT_EQ(printer.lines.back().y1, px(60 / 25.4 + page.TopMargin() + page.HeaderHeight(), 100) - 30);
    page.DrawBitmap(bitmap, QRect(100, 200, 40, 20));
    // Bitmap rectangles are already in device pixels, and when printing the offset of 30 leaves
    // them alone.
    EXPECT_EQ(printer.images.back(), QRect(100, 200, 40, 20));

    RecordingCanvas measure, preview({827, 1169}, 96, 96);
    TReportPage shown(&measure, &preview, nullptr, true);
    shown.SetCanvasSize(827, 1169);
    shown.SetScrollOffset(30);
    shown.DrawBitmap(bitmap, QRect(100, 200, 40, 20));
    // In preview the same rectangle moves up by the offset, from 200 to 170, and keeps its size.
    EXPECT_EQ(preview.images.back(), QRect(100, 170, 40, 20));
    // No text was written, yet the page counts as started.
    EXPECT_EQ(shown.PageCount(), 1);
}

TEST_F(ReportPageTest, AlignedTextOpeningAPageKeepsItsPlacement)
{
    // Starting the pending page returns the cursor to the top-left corner; a centred or
    // right-aligned first text of a page, or one after a tab stop, is still placed by its
    // alignment.
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    page.WriteText("Centred title", TReportPage::Center);
    const double w = page.TextAreaWidth();
    // If the placement were computed before the page start reset the cursor, the title would
    // appear at the left margin.
    EXPECT_EQ(drawn(printer, "Centred title").x, page.PixelX((w - page.TextWidth("Centred title")) / 2));
    page.NewPage();
    page.WriteText("At right", TReportPage::Right);
    EXPECT_EQ(drawn(printer, "At right").x, page.PixelX(w - page.TextWidth("At right")));
    // Added before NewPage, so the check below also needs tab stops to survive a page change.
    page.AddTabStop(TReportPage::Left, 60);
    page.NewPage();
    page.WriteText("\tAt the stop", TReportPage::Left);
    EXPECT_EQ(drawn(printer, "At the stop").x, page.PixelX(60 / 25.4));
}

} // namespace
