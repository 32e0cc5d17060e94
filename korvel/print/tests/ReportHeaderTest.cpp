/*
 * Checks what a report page puts around its body: the header and footer, their heights,
 * placeholders, fonts and colours, and the sheets that reach a PDF. The tests give a page a canvas
 * that records texts and lines, adjust the header and footer, call Restart so the heights follow
 * the new setup, write something, and compare positions with values worked out in inches and dots
 * per inch. Later tests add a preview canvas, where the printer's canvas serves for measuring and
 * the drawing goes to the preview. One test prints through a real QPrinter, because the number of
 * sheets shows only in the finished file.
 */
#include "korvel/print/TReportPage.h"
#include "korvel/print/tests/ReportTestSupport.h"
#include "korvel/print/ui/PrinterCanvas.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>

namespace {

// The constant exists so that its initialiser runs before main: an environment has to be
// registered before the tests run. Google Test owns the object and deletes it, so nothing here
// may.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

class ReportHeaderTest : public ::testing::Test
{
protected:
    // Language 0 gives the Portuguese texts that the expectations spell out, such as "Página 1".
    // Setting it before each test also undoes a switch made by an earlier one.
    void SetUp() override { SetTextLanguage(0); }
};

// Texts stay empty and the separator is off, so of the height sums used below only the 0.197 inch
// gap is left.
THeaderFooterSetup emptySetup()
{
    THeaderFooterSetup setup;
    setup.separatorEnabled = false;
    return setup;
}

TEST_F(ReportHeaderTest, AnEmptyHeaderOrFooterTakesTheGapAlone)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    page.Header().Assign(emptySetup());
    page.Footer().Assign(emptySetup());
    page.Restart();
    EXPECT_DOUBLE_EQ(page.HeaderHeight(), 0.197);
    EXPECT_NEAR(page.FooterHeight(), 0.197, 1e-12);
    page.WriteText("Body", TReportPage::Left);
    // Body is the single recorded text, so empty header and footer lines are not drawn as empty
    // strings.
    EXPECT_EQ(printer.texts.size(), 1u);
    EXPECT_TRUE(printer.lines.empty());
    EXPECT_EQ(printer.texts[0].y, page.PixelY(0));
    // At 100 dots per inch the body starts below the 15 mm margin and the gap: 0.5906 + 0.197 =
    // 0.7876 inch, which rounds to pixel 79.
    EXPECT_EQ(page.PixelY(0), int((15 / 25.4 + 0.197) * 100 + 0.5));

    // Disabled header and footer take no space at all.
    page.headerEnabled = page.footerEnabled = false;
    // The heights are worked out again here; without the restart the page could still hold those
    // of the enabled header and footer.
    page.Restart();
    EXPECT_DOUBLE_EQ(page.HeaderHeight(), 0);
    EXPECT_DOUBLE_EQ(page.FooterHeight(), 0);
}

TEST_F(ReportHeaderTest, DefaultsShowThePageNumberAndTheProjectWithItsPrintingDay)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    page.Footer().SetFileName("PROJ01");
    page.Restart();
    const double line = page.TextHeight("W");
    // One text line, 0.1 inch for the separator and the 0.197 inch gap. The footer adds up the
    // same way.
    EXPECT_NEAR(page.HeaderHeight(), line + 0.1 + 0.197, 1e-12);
    EXPECT_NEAR(page.FooterHeight(), line + 0.1 + 0.197, 1e-12);
    page.WriteText("Body", TReportPage::Left);

    const double width = page.TextAreaWidth();
    const RecordingCanvas::Text *number = printer.find("Página 1");
    ASSERT_NE(number, nullptr);
    // Right alignment subtracts the text's width from the text area's before converting to pixels;
    // the centred project name below takes half of that remainder.
    EXPECT_EQ(number->x, page.PixelX(width - page.TextWidth("Página 1")));
    // The header text starts right at the top margin: 15 mm is 59.06 pixels at 100 dpi, so y is
    // 59.
    EXPECT_EQ(number->y, int(15 / 25.4 * 100 + 0.5));
    const RecordingCanvas::Text *project = printer.find("Projeto: PROJ01");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->x, page.PixelX((width - page.TextWidth("Projeto: PROJ01")) / 2));
    // The footer's last line sits on the bottom margin.
    EXPECT_EQ(project->y, int((page.PaperHeight() - 15 / 25.4 - line) * 100 + 0.5));
    bool printedOn = false;
    // The prefix has 12 characters, so a longer text proves that a date follows it. The date
    // itself changes daily and cannot be compared.
    for (const auto &t : printer.texts)
        printedOn |= t.text.startsWith("impresso em ") && t.text.size() > 12;
    EXPECT_TRUE(printedOn);

    // Separators in the separator colour (blue by default, black when set to 0); the
    // canvas's pen comes back afterwards.
    ASSERT_EQ(printer.lines.size(), 2u);
    EXPECT_EQ(printer.lines[0].colour, QColor(Qt::blue));
    EXPECT_EQ(printer.lines[0].y1, int((15 / 25.4 + line + 0.1) * 100 + 0.5));
    EXPECT_EQ(printer.penColour(), QColor(Qt::black));
    page.Header().separatorColor = 0;
    // Two separators are already recorded for page 1, one of the header and one of the footer, so
    // index 2 is the header's separator on the new page.
    page.NewPage();
    EXPECT_EQ(printer.lines[2].colour, QColor(Qt::black));
}

// The printing day is written so that no reader takes the month for the day: the locale's
// long form, the ISO form without a locale; the English footer says "printed on".
TEST_F(ReportHeaderTest, ThePrintingDayIsLongOrIsoAndTheEnglishFooterSaysPrintedOn)
{
    const QDate day(2026, 12, 16);
    // The locale is passed in, so the result does not depend on the machine running the test. The
    // check is for containment, which leaves room for other words around the date.
    const struct
    {
        QLocale locale;
        const char *shown;
    } cases[] = {
        {QLocale::c(), "2026-12-16"},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "16 de dezembro de 2026"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "December 16, 2026"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(TReportHeaderFooter::PrintingDate(day, c.locale).contains(QLatin1String(c.shown)))
            << c.shown << " / " << TReportHeaderFooter::PrintingDate(day, c.locale).toStdString();

    SetTextLanguage(1);
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    page.Restart();
    page.WriteText("Body", TReportPage::Left);
    // Put back before the checks, since the language is set outside the page and would otherwise
    // stay English for whatever runs next.
    SetTextLanguage(0);
    bool printedOn = false;
    for (const auto &t : printer.texts)
        printedOn |= t.text.startsWith("printed on ") && t.text.size() > 11;
    EXPECT_TRUE(printedOn);
}

TEST_F(ReportHeaderTest, PlaceholdersExpandOnceAndUnknownOnesStay)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    TReportHeader &header = page.Header();
    header.totalPages = 7;
    header.versionText = "V2.1";
    header.rightsText = "(c) Oficina";
    header.SetFileName("A&FB");
    // One write and two page breaks bring the page number to 3, the value that &P must give below.
    page.WriteText("\n", TReportPage::Left);
    page.NewPage();
    page.NewPage();
    ASSERT_EQ(page.PageCount(), 3);
    // Placeholders are case-sensitive and an ampersand without a known letter is kept. In "&&P"
    // the first ampersand stays and "&P" becomes 3, giving "&3".
    const struct
    {
        QString text, expanded;
    } cases[] = {
        {"&P de &G", "3 de 7"},
        {"&V &R", "V2.1 (c) Oficina"},
        {"[&F]", "[A&FB]"}, // a value holding a placeholder is not expanded again
        {"&p &X &&P", "&p &X &3"},
        {"fim &", "fim &"},
        {"&", "&"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(header.ExpandFields(c.text), c.expanded) << c.text.toStdString();
    // Date and time depend on the clock, so the test only asks that no ampersand is left.
    EXPECT_FALSE(header.ExpandFields("&D").contains('&'));
    EXPECT_FALSE(header.ExpandFields("&T").contains('&'));
}

TEST_F(ReportHeaderTest, PageNumberAndTotalOnEveryPage)
{
    // A counting pass gives the total; before it the total shows 0.
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    THeaderFooterSetup setup = emptySetup();
    setup.lines[0].left = "Folha &P de &G";
    page.Header().Assign(setup);
    page.SetOnPageFull([&](int) { page.NewPage(); });
    // Runs the same report for both passes. Six breaks between seven sections make seven pages; a
    // break after the last section would add an empty eighth and falsify the total.
    auto report = [&] {
        page.Restart();
        for (int i = 0; i < 7; ++i) {
            page.WriteText(QString("Section %1\n").arg(i + 1), TReportPage::Left);
            if (i < 6)
                page.NewPage();
        }
    };
    report();
    EXPECT_NE(printer.find("Folha 1 de 0"), nullptr);
    // The total is fed back by hand between the passes: the first pass ends on page 7, and the
    // second then prints "de 7" from its first page on.
    page.Header().totalPages = page.PageCount();
    printer.texts.clear();
    report();
    EXPECT_NE(printer.find("Folha 3 de 7"), nullptr);
    EXPECT_NE(printer.find("Folha 7 de 7"), nullptr);
}

TEST_F(ReportHeaderTest, LineHeightsComeFromTheFirstTextOfEachLine)
{
    RecordingCanvas printer;
    TReportPage page(&printer, nullptr, nullptr, false);
    THeaderFooterSetup setup = emptySetup();
    setup.lines[0].center = "Centre only";
    setup.lines[1].right = "Big right";
    setup.lines[1].font.size = 24;
    setup.lines[2].left = "Small";
    setup.lines[2].center = "Centre";
    setup.lines[2].font.size = 8;
    page.Header().Assign(setup);
    page.Footer().Assign(setup);
    page.Restart();

    // Measures on the page itself and restores its font, so the later check that the size is still
    // 10 tests the drawing and not this helper.
    auto heightAt = [&](int size) {
        page.SaveFont();
        ReportFont font = ReportFont::Default();
        font.size = size;
        page.SetFont(font);
        const double h = page.TextHeight("W");
        page.RestoreFont();
        return h;
    };
    const double total = heightAt(10) + heightAt(24) + heightAt(8) + 0.197;
    EXPECT_NEAR(page.HeaderHeight(), total, 1e-12);
    EXPECT_NEAR(page.FooterHeight(), total, 1e-12);
    // The page's font is back after drawing.
    EXPECT_EQ(page.FontSize(), 10);

    page.WriteText("Body", TReportPage::Left);
    const RecordingCanvas::Text *big = printer.find("Big right");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->y, int((15 / 25.4 + heightAt(10)) * 100 + 0.5));
}

TEST_F(ReportHeaderTest, PrinterCanvasWritesOneSheetPerPrintedPage)
{
    const QString path = QDir(KORVEL_BINARY_DIR).filePath("print_three_sheets.pdf");
    // A file left by an earlier run could otherwise satisfy the checks at the end.
    QFile::remove(path);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    {
        // The inner block ends the page and the canvas before the file is read back, and finish()
        // closes the print job.
        PrinterCanvas canvas(&printer);
        EXPECT_EQ(canvas.dpiX(), printer.resolution());
        TReportPage page(&canvas, nullptr, nullptr, false);
        // Page 4 lies outside the range: its sheet is asked for but never drawn on.
        page.OnNewPage = [&](int n) { page.SetSuppressOutput(n > 3); };
        EXPECT_NEAR(page.PaperWidth(), 210 / 25.4, 0.01);
        EXPECT_NEAR(page.PaperHeight(), 297 / 25.4, 0.01);
        for (int p = 1; p <= 4; ++p) {
            page.WriteText(QString("Page body %1\n").arg(p), TReportPage::Left);
            if (p < 4)
                page.NewPage();
        }
        // The page still counts suppressed pages: 4 here, against the 3 sheets expected in the
        // file.
        EXPECT_EQ(page.PageCount(), 4);
        canvas.finish();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // The page tree of a PDF holds its number of pages under /Count, so the raw bytes are enough
    // and no PDF reader is needed.
    EXPECT_TRUE(pdf.contains("/Count 3")) << pdf.left(2000).toStdString();
}

} // namespace

namespace {

TEST_F(ReportHeaderTest, APreviewPageShowsHeaderBodyAndFooterOnItsImage)
{
    RecordingCanvas printer({2481, 3508}, 300, 300); // A4 at 300 dpi, measures only
    RecordingCanvas preview({595, 842}, 96, 96);
    // With the last argument true the page draws on the second canvas and takes its measures from
    // the first.
    TReportPage page(&printer, &preview, nullptr, true);
    page.Footer().SetFileName("DEMO");
    page.Restart();
    // 595 pixels across 8.27 inches of paper is about 72 pixels per inch, although the preview
    // canvas itself reports 96.
    page.SetCanvasSize(595, 842);
    page.AddTabStop(TReportPage::Left, 40);
    page.AddTabStop(TReportPage::Right, 120);
    page.WriteText("Constantes\n", TReportPage::Center);
    page.WriteRuled("\n", TReportPage::Left, 2);
    for (int i = 0; i < 12; ++i)
        page.WriteText(QString("K%1\tMotor %2\t%3\n").arg(i, 4, 10, QLatin1Char('0')).arg(i).arg(i * 125),
                       TReportPage::Left);
    const QImage image = preview.image();
    QDir().mkpath(QDir(KORVEL_BINARY_DIR).filePath("screenshots"));
    image.save(QDir(KORVEL_BINARY_DIR).filePath("screenshots/ReportPreviewPage.png"));

    // Ink in the header band, the body and the footer band; none in the margins.
    auto inked = [&](int top, int bottom, int left, int right) {
        // The upper bounds are exclusive and the search stops at the first pixel that is not pure
        // white.
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    const int left = page.PixelX(0), right = page.RightEdge();
    // Positions count from the top of the body, so a negative one reaches up into the header band.
    EXPECT_TRUE(inked(page.PixelY(-page.HeaderHeight()), page.PixelY(0), left, right));
    EXPECT_TRUE(inked(page.PixelY(0), page.PixelY(page.RowHeight() * 13), left, right));
    EXPECT_TRUE(inked(page.PixelY(page.TextAreaHeight()), image.height(), left, right));
    EXPECT_FALSE(inked(0, image.height(), 0, left - 1));
    // Lines end on the text area's last pixel, which may round one past the right edge.
    EXPECT_FALSE(inked(0, image.height(), right + 2, image.width()));
    // The printer's canvas must stay untouched, since in a preview it only lends its font
    // measures.
    EXPECT_TRUE(printer.texts.empty());
}

// The preview's font is the printer's rounded to whole points, a little wider at some
// scales: a text that fits the paper shows whole on the preview too, the footer's page
// number at the right edge included.
TEST_F(ReportHeaderTest, APreviewShowsWholeTheTextsThatFitThePaper)
{
    RecordingCanvas printer({2481, 3508}, 300, 300);
    // Rounding to whole points errs differently at each scale, so one width could pass by luck.
    // The sweep tries 21 widths, and the trace names the one that fails.
    for (int width = 380; width <= 640; width += 13) {
        SCOPED_TRACE(width);
        // Keeps the A4 proportion in whole pixels: a width of 380 gives 537.
        const int height = width * 297 / 210;
        RecordingCanvas preview({width, height}, 96, 96);
        TReportPage page(&printer, &preview, nullptr, true);
        page.Footer().SetFileName("WALK55");
        page.Restart();
        page.SetCanvasSize(width, height);
        page.WriteText("Identificadores de Memória inteira (16bits)\n", TReportPage::Center);
        page.WriteText("Obs: NU = X -> Memória inteira (16bits) associada não utilizada no programa.\n",
                       TReportPage::Left);
        page.NewPage();
        for (const auto &t : preview.texts)
            EXPECT_FALSE(t.clipped) << t.text.toStdString();
    }
}

} // namespace
