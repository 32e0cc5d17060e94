/*
 * Drives the report preview, the print run and the page layout dialog through a report machine,
 * with printers that write PDF files in place of a real device. Each windowed test queues with
 * whenModal or a print dialog hook what to do inside the dialog, and then calls the machine, which
 * returns once the dialog has closed; the queueing must therefore come first. The fixture holds
 * the machine, its windows and a writable copy of the delivered settings, while the message
 * presenter, the hook and the printer are program-wide and are put back after each test. The last
 * test builds the windows directly and compares their texts with a language.
 */
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/print/TReportMachine.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmPageLayout.h"
#include "korvel/print/ui/TFmPrintPreview.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "support/TIniDataBase.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"
#include "tests/LanguageCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDialog>
#include <QPageSetupDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The pointer exists so that the registration runs at static initialisation, before the tests
// start. GoogleTest owns the environment from then on, so it must not be deleted here.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

// A PDF printer on an A4 sheet, writing into the build folder.
std::unique_ptr<QPrinter> pdfPrinter(const QString &name)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
    // The paper sizes expected by the layout test, 210 by 297, hold only for an upright sheet, so
    // the orientation is set and not left to the printer's default.
    printer->setPageOrientation(QPageLayout::Portrait);
    const QString path = QStringLiteral(KORVEL_BINARY_DIR "/") + name;
    // A file left by an earlier run would make an existence check pass or fail wrongly, above all
    // in the test of the cancelled dialog.
    QFile::remove(path);
    printer->setOutputFileName(path);
    return printer;
}

// `pages` pages, each with a few body lines that name it.
TReportMachine::ReportGenerator numberedPages(int pages, int *passes = nullptr)
{
    // The closure keeps the raw pointer, so the caller's counter must outlive every call of the
    // generator. A null pointer turns the counting off.
    return [pages, passes](TReportPage &page) {
        // Counts once per run of the whole report, not per page: a four-page report run twice
        // gives 2.
        if (passes)
            ++*passes;
        // The break comes between pages and not after the last one, so 4 pages make three calls of
        // NewPage and leave no blank sheet at the end.
        for (int n = 1; n <= pages; ++n) {
            for (int line = 0; line < 5; ++line)
                page.Write(QStringLiteral("Corpo %1 linha %2\n").arg(n).arg(line));
            if (n < pages)
                page.NewPage();
        }
    };
}

// Samples every second pixel in both directions and stops at the first one that is not opaque
// white. An image without pixels has no ink.
bool hasInk(const QImage &image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

// Asks pdftotext for one page, with the same number as first and last page, and reads the text
// from its standard output ("-"). `page` counts the sheets of the file from 1, not the page
// numbers of the report.
QString pdfText(const QString &pdf, int page)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                          QString::number(page), pdf, QStringLiteral("-")});
    // A tool that does not start or takes over 30 seconds gives an empty text, in which the
    // searches for expected words then fail.
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Pages of a PDF: through pdfinfo when installed, else the page objects of the file.
int pdfPages(const QString &pdf)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        p.waitForFinished(30000);
        // Takes the digits after "Pages:". Without a match, also when the tool printed nothing,
        // the result is -1, which equals no real page count.
        const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so the binary parts of the file do no harm to
    // the search. The `[^s]` keeps out the "/Type /Pages" nodes of the page tree, which would
    // otherwise be counted as sheets.
    return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Gives each test a fresh machine and settings file, so that what one test writes cannot reach the
// next. The fatal checks in SetUp keep the test body from running without its folder or settings.
class ReportWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The texts expected below are the Portuguese ones, which language 0 selects.
        SetTextLanguage(0);
        ASSERT_TRUE(m_dir.isValid());
        // The former presenter is kept because TearDown has to put it back before the fixture's
        // own presenter is destroyed.
        m_previousPresenter = SetMessagePresenter(&m_presenter);
        m_machine.SetWindows(&m_windows);
        // The delivered settings, copied as the program does on its first start.
        m_settings = m_dir.filePath(QStringLiteral("KORVEL0416.hsf"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVEL0416.hsf"), m_settings));
        // A copy takes over the permissions of its source, so a write-protected delivered file
        // would give a copy that the page layout test could not write to.
        QFile::setPermissions(m_settings, QFile::ReadOwner | QFile::WriteOwner);
    }
    void TearDown() override
    {
        SetMessagePresenter(m_previousPresenter);
        // A hook may hold references to locals of the test that has just ended, so it must not
        // stay installed.
        SetPrintDialogHook({});
        SetReportPrinter(nullptr);
    }

    QTemporaryDir m_dir;
    QueuePresenter m_presenter;
    MessagePresenter *m_previousPresenter = nullptr;
    // Declared before the machine, which is handed a pointer to it: members are destroyed in
    // reverse order, so the machine goes first.
    ReportWindows m_windows;
    TReportMachine m_machine;
    QString m_settings;
};

} // namespace

// Turns the pages of a four-page report by key, by page list and by zoomed scrolling. The pass
// counter shows how often the generator had to run for it.
TEST_F(ReportWindowsTest, PreviewPagesToTheEndAndZooms)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("preview_unused.pdf")));
    int passes = 0;
    m_machine.SetReportGenerator(numberedPages(4, &passes));
    m_machine.SetFileName(QStringLiteral("OBRA"));
    // Set as the last check inside the callback. A fatal check in there leaves the lambda alone,
    // and a preview that never opens runs none of it; in both cases this flag stays false and the
    // test fails.
    bool checked = false;
    whenModal<TFmPrintPreview>([&](TFmPrintPreview *form) {
        auto *status = form->findChild<QLabel *>(QStringLiteral("LbStatus"));
        auto *pages = form->findChild<QComboBox *>(QStringLiteral("CbPages"));
        auto *scroll = form->findChild<QScrollBar *>(QStringLiteral("ScrollBar"));
        auto *next = form->findChild<QAction *>(QStringLiteral("AcNextPage"));
        auto *last = form->findChild<QAction *>(QStringLiteral("AcLastPage"));
        auto *prior = form->findChild<QAction *>(QStringLiteral("AcPriorPage"));
        auto *first = form->findChild<QAction *>(QStringLiteral("AcFirstPage"));
        ASSERT_TRUE(status && pages && scroll && next && last && prior && first);
        // The keys reach the page actions of the active window.
        form->activateWindow();
        QApplication::setActiveWindow(form);
        // Activation is reported by the window system some time after the request, so the test
        // waits for it before it sends keys.
        ASSERT_TRUE(WaitFor([form] { return form->isActiveWindow(); }));
        // While the preview is open the machine's current page is the window's own page object;
        // after closing it is null again, as the end of the test checks.
        EXPECT_EQ(m_machine.CurrentPage(), &form->Page());
        EXPECT_EQ(status->text(), QStringLiteral("Página 1 de 4"));
        EXPECT_EQ(pages->count(), 4);
        // The list counts from 0, so entry 3 is page 4.
        EXPECT_EQ(pages->itemText(3), QStringLiteral("Página 04"));
        EXPECT_FALSE(first->isEnabled());
        EXPECT_FALSE(prior->isEnabled());
        EXPECT_TRUE(next->isEnabled());
        EXPECT_TRUE(hasInk(form->Bitmap()));
        // A portrait page takes half the window's width.
        EXPECT_NEAR(form->Bitmap().width(), form->width() / 2, 2);
        shot(form, QStringLiteral("PrintPreviewFirstPage"));

        // Page Down to the end, one page per key, one pass per page shown.
        for (int n = 2; n <= 4; ++n) {
            // Read anew for each key, so each page shown must cost exactly one further run of the
            // whole report, however far back the page lies.
            const int before = passes;
            QTest::keyClick(form, Qt::Key_PageDown);
            EXPECT_EQ(form->CurrentPage(), n);
            EXPECT_EQ(passes, before + 1);
        }
        QTest::keyClick(form, Qt::Key_PageDown); // stays on the last page
        EXPECT_EQ(form->CurrentPage(), 4);
        EXPECT_EQ(status->text(), QStringLiteral("Página 4 de 4"));
        EXPECT_EQ(pages->currentIndex(), 3);
        EXPECT_FALSE(next->isEnabled());
        EXPECT_FALSE(last->isEnabled());
        EXPECT_TRUE(prior->isEnabled());
        shot(form, QStringLiteral("PrintPreviewLastPage"));
        QTest::keyClick(form, Qt::Key_Home);
        EXPECT_EQ(form->CurrentPage(), 1);
        QTest::keyClick(form, Qt::Key_End);
        EXPECT_EQ(form->CurrentPage(), 4);
        QTest::keyClick(form, Qt::Key_PageUp);
        EXPECT_EQ(form->CurrentPage(), 3);
        // The signal is sent by hand because changing the index in code does not emit it; it
        // stands for the user's choice. Index 1 is page 2.
        emit pages->activated(1);
        EXPECT_EQ(form->CurrentPage(), 2);
        EXPECT_EQ(status->text(), QStringLiteral("Página 2 de 4"));

        // Zoom: the page fills the width, the scroll bar runs over the part not shown.
        form->findChild<QAction *>(QStringLiteral("AcZoom"))->trigger();
        EXPECT_TRUE(form->Zoomed());
        EXPECT_TRUE(scroll->isVisible());
        EXPECT_GT(form->Bitmap().width(), form->width() / 2);
        EXPECT_GT(scroll->maximum(), 0);
        EXPECT_EQ(scroll->value(), 0);
        // A QImage is a value that detaches on change, so this copy keeps the upper part for the
        // comparison after scrolling.
        const QImage top = form->Bitmap();
        shot(form, QStringLiteral("PrintPreviewZoomed"));
        scroll->setValue(scroll->maximum());
        // The bar's value is taken over one to one as the page's offset, so its maximum shows the
        // foot of the page.
        EXPECT_EQ(form->Page().ScrollOffset(), scroll->maximum());
        EXPECT_NE(form->Bitmap(), top);
        EXPECT_EQ(form->CurrentPage(), 2);
        shot(form, QStringLiteral("PrintPreviewZoomedBottom"));
        // The same action switches back to the whole page and must clear the offset; otherwise the
        // page would be drawn shifted with no scroll bar to move it.
        form->findChild<QAction *>(QStringLiteral("AcZoom"))->trigger();
        EXPECT_FALSE(scroll->isVisible());
        EXPECT_EQ(form->Page().ScrollOffset(), 0);
        checked = true;
        form->findChild<QAction *>(QStringLiteral("AcClose"))->trigger();
    });
    // Returns after AcClose was triggered in the callback above, so the flag and the current page
    // can be checked now.
    EXPECT_EQ(m_machine.Preview(m_settings), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(m_machine.CurrentPage(), nullptr);
}

// A generator that writes nothing leaves the page count at 0, while the current page still reads
// 1.
TEST_F(ReportWindowsTest, PreviewOfAnEmptyReportIsPageOneOfNone)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("preview_unused.pdf")));
    m_machine.SetReportGenerator([](TReportPage &) {});
    // Declared outside the callback so that the status can be compared after the window has
    // closed.
    QString text;
    whenModal<TFmPrintPreview>([&](TFmPrintPreview *form) {
        text = form->findChild<QLabel *>(QStringLiteral("LbStatus"))->text();
        EXPECT_FALSE(form->findChild<QAction *>(QStringLiteral("AcNextPage"))->isEnabled());
        form->reject();
    });
    m_machine.Preview(m_settings);
    EXPECT_EQ(text, QStringLiteral("Página 1 de 0"));
}

TEST_F(ReportWindowsTest, PrintsPagesTwoAndThreeOfFiveToPdf)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("print_range.pdf")));
    // Must name the same file as pdfPrinter builds from its argument, since the checks open it by
    // this path.
    const QString pdf = QStringLiteral(KORVEL_BINARY_DIR "/print_range.pdf");
    int asked = 0;
    // Stands in for the user: it receives the prepared dialog, changes its printer and returns the
    // dialog's result. The limits 1 and 5 show that the pages were counted before the dialog was
    // offered.
    SetPrintDialogHook([&asked](QPrintDialog &dialog) {
        ++asked;
        EXPECT_EQ(dialog.minPage(), 1);
        EXPECT_EQ(dialog.maxPage(), 5);
        EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
        // The project's name, not "print", is what the dialog proposes for a file.
        EXPECT_EQ(dialog.printer()->docName(), QStringLiteral("OBRA"));
        dialog.printer()->setPrintRange(QPrinter::PageRange);
        dialog.printer()->setFromTo(2, 3);
        return int(QDialog::Accepted);
    });
    m_machine.SetFileName(QStringLiteral("OBRA"));
    m_machine.SetReportGenerator(numberedPages(5));
    EXPECT_EQ(m_machine.Print(m_settings), 0);
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(QFile::exists(pdf));
    // The range 2 to 3 includes both ends: 3 - 2 + 1 = 2 sheets.
    EXPECT_EQ(pdfPages(pdf), 2);
    // The skip leaves the test here, after the page count has been checked; only the checks of the
    // text need the tool.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext not installed: page count checked only";
    // Sheet 1 of the file is page 2 of the report and sheet 2 is page 3, so the footer must keep
    // the report's numbers and not start again from 1.
    const QString first = pdfText(pdf, 1);
    const QString second = pdfText(pdf, 2);
    // The delivered layout's footer: project, date and page number.
    EXPECT_TRUE(first.contains(QStringLiteral("Página 2"))) << first.toStdString();
    EXPECT_TRUE(first.contains(QStringLiteral("Projeto: OBRA")));
    EXPECT_TRUE(first.contains(QStringLiteral("Corpo 2 linha 0")));
    // The generator writes page 1 too, so this shows that pages outside the range are left out of
    // the file.
    EXPECT_FALSE(first.contains(QStringLiteral("Corpo 1")));
    EXPECT_TRUE(second.contains(QStringLiteral("Página 3")));
    EXPECT_TRUE(second.contains(QStringLiteral("Corpo 3 linha 4")));
}

// The file name is set on the printer before the dialog is asked, so this checks that naming a
// file does not yet create it.
TEST_F(ReportWindowsTest, CancelledPrintDialogWritesNoFile)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("print_cancelled.pdf")));
    SetPrintDialogHook([](QPrintDialog &) { return int(QDialog::Rejected); });
    m_machine.SetReportGenerator(numberedPages(2));
    m_machine.Print(m_settings);
    EXPECT_FALSE(QFile::exists(QStringLiteral(KORVEL_BINARY_DIR "/print_cancelled.pdf")));
}

// Goes through one stay in the dialog: printer set-up, refused margins, header and footer texts,
// colours and fonts. One OK at the end saves it all, and the settings file is then read to see
// what arrived.
TEST_F(ReportWindowsTest, PageLayoutRefusesBadMarginsAndWritesTheLayout)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("layout_unused.pdf")));
    bool done = false;
    whenModal<TFmPageLayout>([&](TFmPageLayout *form) {
        auto *left = form->findChild<QLineEdit *>(QStringLiteral("EdLeft"));
        auto *right = form->findChild<QLineEdit *>(QStringLiteral("EdRight"));
        auto *top = form->findChild<QLineEdit *>(QStringLiteral("EdTop"));
        auto *ok = form->findChild<QDialogButtonBox *>(QStringLiteral("Buttons"))->button(QDialogButtonBox::Ok);
        ASSERT_TRUE(left && right && top && ok);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Configuração de Impressão"));
        EXPECT_EQ(form->findChild<QTabWidget *>()->currentIndex(), 0);
        // Half a millimetre of tolerance, because page sizes pass through units that do not give
        // whole millimetres.
        EXPECT_NEAR(form->PaperWidth(), 210, 0.5);
        EXPECT_NEAR(form->PaperHeight(), 297, 0.5);
        EXPECT_EQ(left->text(), QStringLiteral("20"));
        shot(form, QStringLiteral("PageLayoutPaper"));

        // The printer set-up of a PDF printer (no system dialog for it) turns the sheet; the
        // paper boxes follow the printer.
        whenModal<QDialog>([](QDialog *d) {
            // Runs inside the layout dialog's own callback: the second window is modal over the
            // first, and the click that opens it returns after accept(). It has to be queued
            // before that click.
            ASSERT_EQ(d->objectName(), QStringLiteral("FmPaperSetup"));
            d->findChild<QRadioButton *>(QStringLiteral("RbLandscape"))->setChecked(true);
            d->accept();
        });
        form->findChild<QPushButton *>(QStringLiteral("BtPrinterSetup"))->click();
        // Turning the A4 sheet swaps its sides, so the width becomes the former height, 297.
        EXPECT_NEAR(form->PaperWidth(), 297, 0.5);
        EXPECT_TRUE(form->findChild<QRadioButton *>(QStringLiteral("RbLandscape"))->isChecked());
        EXPECT_EQ(ReportPrinter()->pageLayout().orientation(), QPageLayout::Landscape);
        whenModal<QDialog>([](QDialog *d) {
            auto *sizes = d->findChild<QComboBox *>(QStringLiteral("CbPaper"));
            // Looked up by the page size's id and not by its caption, so the choice does not
            // depend on texts or on the order of the list.
            sizes->setCurrentIndex(sizes->findData(int(QPageSize::A5)));
            d->findChild<QRadioButton *>(QStringLiteral("RbPortrait"))->setChecked(true);
            d->accept();
        });
        form->findChild<QPushButton *>(QStringLiteral("BtPrinterSetup"))->click();
        EXPECT_NEAR(form->PaperWidth(), 148, 0.5);
        EXPECT_NEAR(form->PaperHeight(), 210, 0.5);
        ReportPrinter()->setPageSize(QPageSize(QPageSize::A4));

        // Each bad margin is refused with the message; the dialog stays open.
        const struct
        {
            QLineEdit *box;
            const char *value;
        } bad[] = {{left, "vinte"}, {right, "-1"}, {left, "200"}, {top, "290"}, {top, ""}};
        // The cases are a word, a negative number, two numbers too large as margins and an empty
        // box.
        for (const auto &b : bad) {
            // The good value goes back after each case, so one box at a time is wrong and the
            // message cannot come from the case before.
            const QString kept = b.box->text();
            b.box->setText(QString::fromUtf8(b.value));
            // Emptied before each click, so that a size of 1 means one message from this click.
            m_presenter.texts.clear();
            ok->click();
            EXPECT_TRUE(form->isVisible()) << b.value;
            ASSERT_EQ(m_presenter.texts.size(), 1) << b.value;
            EXPECT_TRUE(m_presenter.texts.first().startsWith(QStringLiteral("Margem inválida")));
            b.box->setText(kept);
        }

        // The footer's texts, shown from the delivered layout; the header keeps its own.
        form->findChild<QTabWidget *>()->setCurrentIndex(1);
        auto *l1Left = form->findChild<QLineEdit *>(QStringLiteral("EdL1Left"));
        auto *l3Right = form->findChild<QLineEdit *>(QStringLiteral("EdL3Right"));
        EXPECT_TRUE(form->ShowingHeader());
        l3Right->setText(QStringLiteral("&R"));
        form->findChild<QRadioButton *>(QStringLiteral("RbFooter"))->click();
        EXPECT_FALSE(form->ShowingHeader());
        // Header and footer share the same boxes: the radio button swaps which texts they show.
        // The "&R" typed for the header must therefore be stored on the way out and be there again
        // on the way back.
        EXPECT_EQ(l1Left->text(), QStringLiteral("Projeto: &F"));
        EXPECT_TRUE(form->findChild<QCheckBox *>(QStringLiteral("CbSeparator"))->isChecked());
        auto *colour = form->findChild<QPushButton *>(QStringLiteral("PnSeparatorColor"));
        EXPECT_TRUE(colour->isVisible());
        whenModal<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(255, 0, 0));
            d->accept();
        });
        // Clicked while the footer is shown, so the red belongs to the footer's separator and is
        // saved under PL_FLCOLOR.
        colour->click();
        shot(form, QStringLiteral("PageLayoutFooter"));
        form->findChild<QRadioButton *>(QStringLiteral("RbHeader"))->click();
        EXPECT_EQ(l3Right->text(), QStringLiteral("&R"));

        // A line's font comes from the font dialog and shows in its boxes.
        whenModal<QFontDialog>([](QFontDialog *d) {
            // Starts from the line's present font, so that the size is all that changes.
            QFont f = d->currentFont();
            f.setPointSize(12);
            d->setCurrentFont(f);
            d->accept();
        });
        form->findChild<QPushButton *>(QStringLiteral("BtFont3"))->click();
        EXPECT_EQ(l3Right->font().pointSize(), 12);
        EXPECT_EQ(l3Right->text(), QStringLiteral("&R"));
        // ... and its colour from the colour button beside the font.
        whenModal<QColorDialog>([](QColorDialog *d) {
            d->setCurrentColor(QColor(0, 128, 0));
            d->accept();
        });
        form->findChild<QPushButton *>(QStringLiteral("BtColor3"))->click();
        EXPECT_EQ(l3Right->palette().color(QPalette::Text), QColor(0, 128, 0));
        EXPECT_EQ(l3Right->text(), QStringLiteral("&R"));

        // Typed with the decimal comma; the file must hold it with a point, as 25.5, independent
        // of the typing.
        left->setText(QStringLiteral("25,5"));
        done = true;
        ok->click();
        EXPECT_FALSE(form->isVisible());
    });
    EXPECT_EQ(m_machine.PageSetup(m_settings), 0);
    EXPECT_TRUE(done);
    // Opened after PageSetup has returned, so it reads what was saved and not what the dialog
    // held.
    TIniDataBase db(m_settings);
    const QString s = QString::fromLatin1(TReportMachine::Section);
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("PL_LEFT")), QStringLiteral("25.5"));
    // The keys count lines from 0 where the boxes count from 1, so the third line's box EdL3Right
    // is stored under HL2.
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("HL2_RTEXT")), QStringLiteral("&R"));
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("HL2_FONTSIZE")), QStringLiteral("12"));
    // Red is the lowest byte of the stored number, green the second: 128 * 256 = 32768.
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("HL2_FONTCOLOR")), QStringLiteral("32768")); // green 0x008000
    // The line above the changed one keeps its size of 10, so the font button acted on its own
    // line alone.
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("HL1_FONTSIZE")), QStringLiteral("10"));
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("PL_FLCOLOR")), QStringLiteral("255")); // red as 0x0000FF
    EXPECT_EQ(db.Ini().ReadString(s, QStringLiteral("FL0_LTEXT")), QStringLiteral("Projeto: &F"));
}

// The printing windows show every text in the program's language, on every tab: the page
// layout, the report options (with the terminal's tab) and the preview.
TEST_F(ReportWindowsTest, PrintWindowsShowTheProgramsLanguage)
{
    SetReportPrinter(pdfPrinter(QStringLiteral("language_unused.pdf")));
    m_machine.SetReportGenerator(numberedPages(2));
    TReportOptions options{};
    using Make = std::function<std::unique_ptr<QDialog>()>;
    // Holds functions that make the windows, not the windows themselves, because each must be
    // built again after the language has changed.
    const struct {
        const char *name;
        Make make;
    } windows[] = {
        {"page_layout",
         [&] {
             return std::make_unique<TFmPageLayout>(m_machine.Margins(), m_machine.HeaderSetup(),
                                                    m_machine.FooterSetup(), ReportPrinter());
         }},
        {"report_options", [&] { return std::make_unique<TFmRepCfg>(nullptr, options, true); }},
        {"preview", [&] { return std::make_unique<TFmPrintPreview>(m_machine, false, ReportPrinter()); }},
    };
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        SetTextLanguage(lang->text);
        for (const auto &w : windows) {
            SCOPED_TRACE(std::string(w.name) + " in " + lang->name);
            // Built after SetTextLanguage and destroyed at the end of each round, so no window
            // carries texts over from the other language.
            std::unique_ptr<QDialog> window = w.make();
            const QStringList foreign = language_check::foreignTexts(window.get(), *lang);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            // Pictures are taken in one language; the addresses are compared because the loop runs
            // over pointers to these same two objects.
            if (lang == &language_check::kEnglish) {
                window->show();
                for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
                    shotPages(window.get(), tabs, QStringLiteral("print_%1_english").arg(QLatin1String(w.name)));
                shot(window.get(), QStringLiteral("print_%1_english").arg(QLatin1String(w.name)));
            }
        }
    }
    // Language 0 is put back because the setting belongs to the whole program and outlives this
    // test.
    SetTextLanguage(0);
}
