/*
 * Checks the report machine from its settings to its sheets: reading and writing the page layout,
 * counting the pages, asking for a range, and printing, previewing or changing the layout. The
 * fake windows take the place of the dialogs; each print job they hand out draws on a canvas kept
 * in a log, and that log also holds the answers a test prepares in advance. A test therefore sets
 * the generator and the log's answers, calls the machine, and reads the log afterwards. The last
 * part checks the process class that owns a machine and supplies its texts and a page hook.
 */
#include "korvel/app/TGlobEnv.h"
#include "korvel/print/TPrintingProcess.h"
#include "korvel/print/TReportMachine.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/tests/ReportTestSupport.h"
#include "support/IniDocument.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

QString section()
{
    return QString::fromLatin1(TReportMachine::Section);
}

// What a print job was asked and what it answered; it outlives the job.
struct JobLog
{
    // Owned by the log and not by the job, so the drawings can still be read once Print has
    // returned. Later jobs in the same test draw on the same canvas.
    std::unique_ptr<RecordingCanvas> canvas = std::make_unique<RecordingCanvas>();
    bool accept = true;
    int first = 1, last = -1, copies = 1; // last -1: up to the count
    int asked = 0;
    int askedCount = -1;
    bool finished = false;
};

// Keeps a reference to the log, which therefore has to outlive the job; the fixture's fake windows
// hold it for the whole test.
class LoggedJob : public ReportPrintJob
{
public:
    explicit LoggedJob(JobLog &log) : m_log(log) {}
    ReportCanvas *Canvas() override { return m_log.canvas.get(); }
    // Answers for the print dialog. It first checks what the machine offers, pages 1 to count in
    // one copy, then overwrites the references with the prepared answer. With a count of 3 and
    // last at -1 the range ends at 3. A refusal returns before the references are touched.
    bool ChoosePages(int count, int &first, int &last, int &copies) override
    {
        ++m_log.asked;
        m_log.askedCount = count;
        EXPECT_EQ(first, 1);
        EXPECT_EQ(last, count);
        EXPECT_EQ(copies, 1);
        if (!m_log.accept)
            return false;
        first = m_log.first;
        last = m_log.last < 0 ? count : m_log.last;
        copies = m_log.copies;
        return true;
    }
    void Finish() override { m_log.finished = true; }

private:
    JobLog &m_log;
};

// Print jobs on a recording canvas; a preview or a page setup only counts.
class FakeWindows : public ReportMachineWindows
{
public:
    std::unique_ptr<ReportPrintJob> OpenPrintJob(const QString &, const QString &) override { return std::make_unique<LoggedJob>(log); }
    // The result tells the machine whether the preview was closed with its print action, in which
    // case the machine goes on to print.
    bool ShowPreview(TReportMachine &, bool layoutRead) override
    {
        previewLayoutRead = layoutRead;
        ++previews;
        return printFromPreview;
    }
    // Changes the machine in place, as an accepted dialog would, and leaves the writing to
    // PageSetup. The two odd values, 31.5 and "&G", are the ones later looked up in the file. A
    // cancel changes nothing.
    bool ShowPageLayout(TReportMachine &machine) override
    {
        ++layouts;
        if (!acceptLayout)
            return false;
        machine.Margins().left = 31.5;
        machine.FooterSetup().lines[2].right = QStringLiteral("&G");
        return true;
    }
    void ProcessPendingEvents() override { ++eventRuns; }

    JobLog log;
    int previews = 0;
    int layouts = 0;
    int eventRuns = 0;
    bool previewLayoutRead = false;
    bool printFromPreview = false;
    bool acceptLayout = true;
};

// Writes `pages` pages, each with its number in the body.
TReportMachine::ReportGenerator numberedPages(int pages)
{
    return [pages](TReportPage &page) {
        for (int n = 1; n <= pages; ++n) {
            page.Write(QStringLiteral("Corpo %1").arg(n));
            if (n < pages)
                page.NewPage();
        }
    };
}

class ReportMachineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextLanguage(0);
        ASSERT_TRUE(m_dir.isValid());
        // The machine gets a bare pointer to the fixture's windows, so no test opens a real
        // dialog.
        m_machine.SetWindows(&m_windows);
    }

    // A settings file holding these INI lines.
    QString settings(const QStringList &lines)
    {
        const QString path = m_dir.filePath(QStringLiteral("KORVEL0416.hsf"));
        TScriptFile script;
        script.append(lines);
        EXPECT_EQ(script.Save(path), 0);
        return path;
    }

    // The sheet each text of `texts` was drawn on, -1 when never drawn.
    std::vector<int> sheetsOf(const QStringList &texts) const
    {
        std::vector<int> sheets;
        for (const QString &t : texts) {
            const RecordingCanvas::Text *found = m_windows.log.canvas->find(t);
            sheets.push_back(found ? found->sheet : -1);
        }
        return sheets;
    }

    // Members are destroyed in reverse order, so the machine goes before the windows it points to.
    QTemporaryDir m_dir;
    FakeWindows m_windows;
    TReportMachine m_machine;
};

} // namespace

TEST_F(ReportMachineTest, LayoutWithoutSectionTakesTheDefaults)
{
    // Starts from values unlike the defaults, so the checks prove that reading resets them and
    // does not merely leave them alone.
    m_machine.Margins() = TPageMargins{1, 2, 3, 4};
    m_machine.HeaderSetup().lines[0].left = QStringLiteral("old");
    m_machine.HeaderSetup().separatorColor = 0x123456;
    // A file without the print section is not an error: the status is 0 and each key takes its
    // default.
    ASSERT_EQ(m_machine.ReadPageLayout(settings({QStringLiteral("[MAIN_SESSION]")})), 0);
    EXPECT_EQ(m_machine.Margins(), TPageMargins{});
    EXPECT_DOUBLE_EQ(m_machine.Margins().left, 20);
    EXPECT_DOUBLE_EQ(m_machine.Margins().bottom, 15);
    for (const THeaderFooterSetup *setup : {&m_machine.HeaderSetup(), &m_machine.FooterSetup()}) {
        EXPECT_EQ(setup->separatorColor, 0u); // black, not the constructor's blue
        EXPECT_FALSE(setup->separatorEnabled);
        EXPECT_DOUBLE_EQ(setup->gap, 0.197);
        for (const TReportLineSetup &line : setup->lines) {
            EXPECT_EQ(line.font.name, ReportFont::Default().name);
            EXPECT_EQ(line.font.size, 10);
            EXPECT_EQ(line.font.style, 0);
            EXPECT_EQ(line.font.colour, QColor(Qt::black));
            EXPECT_TRUE(line.left.isEmpty() && line.center.isEmpty() && line.right.isEmpty());
        }
    }

    // A file that cannot be loaded gives its status and leaves the layout as it was.
    m_machine.Margins().left = 7;
    EXPECT_NE(m_machine.ReadPageLayout(m_dir.filePath(QStringLiteral("none.hsf"))), 0);
    EXPECT_DOUBLE_EQ(m_machine.Margins().left, 7);
}

TEST_F(ReportMachineTest, LayoutRoundTripWritesEveryKeyInOrder)
{
    // The foreign key is there to show that writing adds to the section without dropping or moving
    // what it already holds.
    const QString path = settings({QStringLiteral("[PRINT_SESSION]"), QStringLiteral("MY_KEY=kept")});
    THeaderFooterSetup &header = m_machine.HeaderSetup();
    header.lines[0].left = QStringLiteral("Versão &V");
    // The equals sign and the semicolon have a meaning in INI files, so this text shows that a
    // value comes back whole.
    header.lines[1].center = QStringLiteral("a=b; c");
    header.lines[2].font = ReportFont{QStringLiteral("Serif"), ReportFontStyle::Bold | ReportFontStyle::StrikeOut,
                                      QColor(1, 2, 3), 14};
    header.separatorEnabled = true;
    header.separatorColor = 0x00FF00;
    THeaderFooterSetup &footer = m_machine.FooterSetup();
    footer.lines[0].right = QStringLiteral("Página &P de &G");
    footer.lines[1].font.style = ReportFontStyle::Italic | ReportFontStyle::Underline;
    footer.separatorEnabled = false;
    footer.separatorColor = 0xFF;
    m_machine.Margins() = TPageMargins{12.5, 10, 8.25, 30};
    ASSERT_EQ(m_machine.WritePageLayout(path), 0);

    TIniDataBase db(path);
    ASSERT_EQ(db.LoadStatus(), 0);
    // Builds the section in the order the file must have: the foreign key, 32 keys for the header,
    // 32 for the footer and 4 margins. Each 32 is three lines of ten keys plus the separator's
    // switch and colour.
    QStringList expected{QStringLiteral("MY_KEY")};
    for (const char kind : {'H', 'F'}) {
        for (int i = 0; i < 3; ++i)
            for (const char *name : {"FONTNAME", "FONTCOLOR", "FONTSIZE", "FONTBOLD", "FONTITALIC", "FONTUNDERLINE",
                                     "FONTSTRIKEOUT", "LTEXT", "CTEXT", "RTEXT"})
                expected << QStringLiteral("%1L%2_%3").arg(QLatin1Char(kind)).arg(i).arg(QLatin1String(name));
        expected << (kind == 'H' ? QStringLiteral("PL_HLSEP") : QStringLiteral("PL_FLSEP"))
                 << (kind == 'H' ? QStringLiteral("PL_HLCOLOR") : QStringLiteral("PL_FLCOLOR"));
    }
    expected << QStringLiteral("PL_LEFT") << QStringLiteral("PL_RIGHT") << QStringLiteral("PL_UPPER")
             << QStringLiteral("PL_BOTTOM");
    EXPECT_EQ(db.Ini().ReadSection(section()), expected);
    const IniDocument &ini = db.Ini();
    // Colours are stored as decimal numbers with red in the lowest byte: 1, 2, 3 becomes 3 * 65536
    // + 2 * 256 + 1 = 197121.
    EXPECT_EQ(ini.ReadString(section(), QStringLiteral("HL2_FONTCOLOR")), QStringLiteral("197121")); // 0x030201
    EXPECT_EQ(ini.ReadString(section(), QStringLiteral("HL2_FONTBOLD")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(section(), QStringLiteral("PL_HLCOLOR")), QStringLiteral("65280"));
    // The margins are given in the order left, right, upper, bottom, so the third value is the one
    // stored here.
    EXPECT_EQ(ini.ReadString(section(), QStringLiteral("PL_UPPER")), QStringLiteral("8.25"));

    // A second machine, still on its defaults, does the reading, so equal values can only have
    // come from the file.
    TReportMachine other;
    ASSERT_EQ(other.ReadPageLayout(path), 0);
    EXPECT_EQ(other.Margins(), m_machine.Margins());
    for (const auto &[read, written] : {std::pair{&other.HeaderSetup(), &header}, std::pair{&other.FooterSetup(), &footer}}) {
        EXPECT_EQ(read->separatorEnabled, written->separatorEnabled);
        EXPECT_EQ(read->separatorColor, written->separatorColor);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read->lines[i].left, written->lines[i].left);
            EXPECT_EQ(read->lines[i].center, written->lines[i].center);
            EXPECT_EQ(read->lines[i].right, written->lines[i].right);
            EXPECT_EQ(read->lines[i].font.name, written->lines[i].font.name);
            EXPECT_EQ(read->lines[i].font.size, written->lines[i].font.size);
            EXPECT_EQ(read->lines[i].font.style, written->lines[i].font.style);
            EXPECT_EQ(read->lines[i].font.colour, written->lines[i].font.colour);
        }
    }

    // Writing into a file that cannot be loaded gives its status and creates nothing.
    const QString missing = m_dir.filePath(QStringLiteral("none.hsf"));
    // The existing file is loaded before anything is written, which is why a wrong path gives an
    // error status and no new file.
    EXPECT_NE(m_machine.WritePageLayout(missing), 0);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(ReportMachineTest, BrokenLayoutValuesTakeTheKeysDefaults)
{
    struct Case
    {
        const char *key;
        const char *value;
    };
    // Covers text that is no number, numbers out of range such as a size of 0 or 5000, a blank
    // font name, and values like nan and 1e300 that parse as numbers but are no margins. One bad
    // value costs only its own key.
    const Case cases[] = {
        {"HL0_FONTSIZE", "abc"}, {"HL1_FONTSIZE", "0"},     {"HL2_FONTSIZE", "5000"}, {"FL0_FONTSIZE", "-3"},
        {"FL1_FONTCOLOR", "red"}, {"FL2_FONTBOLD", "yes"}, {"FL2_FONTNAME", "  "},     {"PL_HLCOLOR", "0x"},
        {"PL_FLSEP", "vrai"},     {"PL_LEFT", "vinte"},    {"PL_RIGHT", "-5"},        {"PL_UPPER", "nan"},
        {"PL_BOTTOM", "1e300"},
    };
    QStringList lines{QStringLiteral("[PRINT_SESSION]")};
    for (const Case &c : cases)
        lines << QStringLiteral("%1=%2").arg(QLatin1String(c.key), QLatin1String(c.value));
    // Bad values do not make the read fail; the status stays 0.
    ASSERT_EQ(m_machine.ReadPageLayout(settings(lines)), 0);
    EXPECT_EQ(m_machine.HeaderSetup().lines[0].font.size, 10);
    EXPECT_EQ(m_machine.HeaderSetup().lines[1].font.size, 10);
    EXPECT_EQ(m_machine.HeaderSetup().lines[2].font.size, 10);
    EXPECT_EQ(m_machine.FooterSetup().lines[0].font.size, 10);
    EXPECT_EQ(m_machine.FooterSetup().lines[1].font.colour, QColor(Qt::black));
    EXPECT_EQ(m_machine.FooterSetup().lines[2].font.style, 0);
    EXPECT_EQ(m_machine.FooterSetup().lines[2].font.name, ReportFont::Default().name);
    EXPECT_EQ(m_machine.HeaderSetup().separatorColor, 0u);
    EXPECT_FALSE(m_machine.FooterSetup().separatorEnabled);
    EXPECT_EQ(m_machine.Margins(), TPageMargins{});

    // Margins that are numbers but leave no text area on the sheet (A4 here) are put back
    // in pairs when a page is made; usable ones stay.
    const RecordingCanvas a4; // 8.27 x 11.69 inches
    m_machine.Margins() = TPageMargins{150, 80, 10, 12};
    // 150 + 80 = 230 mm exceeds the 210 mm width, so left and right both return to 20 and 15, even
    // though 80 alone would fit. The vertical pair is judged separately and stays.
    EXPECT_EQ(m_machine.MarginsFor(a4), (TPageMargins{20, 15, 10, 12}));
    m_machine.Margins() = TPageMargins{10, 10, 200, 100};
    // Here 200 + 100 = 300 mm exceeds the 297 mm height, so only the upper and bottom margins
    // change.
    EXPECT_EQ(m_machine.MarginsFor(a4), (TPageMargins{10, 10, 15, 15}));
    m_machine.Margins() = TPageMargins{5, 5, 5, 5};
    EXPECT_EQ(m_machine.MarginsFor(a4), (TPageMargins{5, 5, 5, 5}));
}

TEST_F(ReportMachineTest, PrintsTheChosenRangeOnSheetsOfItsOwn)
{
    m_machine.SetReportGenerator(numberedPages(5));
    m_windows.log.first = 2;
    m_windows.log.last = 3;
    EXPECT_EQ(m_machine.Print(QString()), 0);
    EXPECT_EQ(m_windows.log.asked, 1);
    // The dialog is offered the total of 5, so the whole report has been run once for counting
    // before the question is asked.
    EXPECT_EQ(m_windows.log.askedCount, 5);
    EXPECT_EQ(m_machine.CountedPages(), 5);
    EXPECT_TRUE(m_windows.log.finished);
    // The page exists only while a pass runs; after Print there is none to ask for.
    EXPECT_EQ(m_machine.CurrentPage(), nullptr);
    EXPECT_GE(m_windows.eventRuns, 2); // before the counting pass and the copy
    // Page 2 on the first sheet, page 3 on the second; the others never drawn.
    EXPECT_EQ(sheetsOf({"Corpo 1", "Corpo 2", "Corpo 3", "Corpo 4", "Corpo 5"}),
              (std::vector<int>{-1, 0, 1, -1, -1}));
    EXPECT_EQ(m_windows.log.canvas->sheets, 2);
    // Without a readable layout the page's own header and footer are drawn, with the total.
    EXPECT_EQ(sheetsOf({"Página 2", "Página 3"}), (std::vector<int>{0, 1}));
    EXPECT_NE(m_windows.log.canvas->find(QStringLiteral("Projeto: ")), nullptr);
}

TEST_F(ReportMachineTest, EveryCopyIsAPassOnNewSheets)
{
    m_machine.SetReportGenerator(numberedPages(3));
    // With last left at -1 the range is page 3 alone, so two copies make two sheets.
    m_windows.log.first = 3;
    m_windows.log.copies = 2;
    m_machine.Print(QString());
    EXPECT_EQ(m_windows.log.canvas->sheets, 2);
    int drawn = 0;
    for (const RecordingCanvas::Text &t : m_windows.log.canvas->texts) {
        EXPECT_NE(t.text, QStringLiteral("Corpo 1"));
        if (t.text == QStringLiteral("Corpo 3")) {
            // The first copy must be on sheet 0 and the second on sheet 1; drawing both on one
            // sheet would fail here.
            EXPECT_EQ(t.sheet, drawn++);
        }
    }
    EXPECT_EQ(drawn, 2);
}

TEST_F(ReportMachineTest, NoPagesOrCancelPrintsNothing)
{
    // A report without pages: no dialog, nothing drawn.
    int passes = 0;
    // The generator runs but writes nothing, which gives a count of 0, so the machine returns
    // before it asks for a range.
    m_machine.SetReportGenerator([&passes](TReportPage &) { ++passes; });
    EXPECT_EQ(m_machine.Print(QString()), 0);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(m_windows.log.asked, 0);
    EXPECT_FALSE(m_windows.log.finished);
    EXPECT_TRUE(m_windows.log.canvas->texts.empty());

    // Cancelled: only the counting pass ran.
    m_machine.SetReportGenerator([&passes](TReportPage &page) {
        ++passes;
        page.Write(QStringLiteral("x"));
    });
    passes = 0;
    m_windows.log.accept = false;
    // Cancelling is not an error either: the status is 0, and Finish is not called on the job.
    EXPECT_EQ(m_machine.Print(QString()), 0);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(m_windows.log.asked, 1);
    EXPECT_FALSE(m_windows.log.finished);
    EXPECT_TRUE(m_windows.log.canvas->texts.empty());
}

TEST_F(ReportMachineTest, ReadLayoutAppliesToThePrintedPage)
{
    const QString path = settings({
        QStringLiteral("[PRINT_SESSION]"),
        QStringLiteral("HL0_LTEXT=&F v&V"),
        QStringLiteral("FL0_RTEXT=&P/&G"),
    });
    // The names have to be set before printing, because the placeholders are expanded while the
    // pages are drawn.
    m_machine.SetFileName(QStringLiteral("OBRA"));
    m_machine.SetVersionText(QStringLiteral("2.9.03 "));
    m_machine.SetReportGenerator(numberedPages(2));
    m_machine.Print(path);
    // The lower-case v is plain text and only &V is replaced. The version's trailing space is kept
    // as given.
    EXPECT_NE(m_windows.log.canvas->find(QStringLiteral("OBRA v2.9.03 ")), nullptr);
    // Both sheets show the total of 2, which is known from the counting pass before the first
    // sheet is drawn.
    EXPECT_EQ(sheetsOf({"1/2", "2/2"}), (std::vector<int>{0, 1}));
    // The page's own defaults are replaced by the layout read.
    EXPECT_EQ(m_windows.log.canvas->find(QStringLiteral("Página 1")), nullptr);
}

TEST_F(ReportMachineTest, PreviewAndPageSetupStatuses)
{
    // Without a settings file the preview still opens, on the page's own defaults.
    EXPECT_EQ(m_machine.Preview(QString()), -1);
    EXPECT_EQ(m_windows.previews, 1);
    EXPECT_FALSE(m_windows.previewLayoutRead);

    const QString path = settings({QStringLiteral("[MAIN_SESSION]")});
    EXPECT_EQ(m_machine.Preview(path), 0);
    EXPECT_TRUE(m_windows.previewLayoutRead);
    // The fake preview was closed without printing, so no range may have been asked for.
    EXPECT_EQ(m_windows.log.asked, 0);

    // Closed with its print action, the preview prints.
    m_machine.SetReportGenerator(numberedPages(1));
    m_windows.printFromPreview = true;
    EXPECT_EQ(m_machine.Preview(path), 0);
    EXPECT_EQ(m_windows.log.asked, 1);

    // Page setup: nothing shown when the file cannot be read, nothing written on cancel.
    const QString missing = m_dir.filePath(QStringLiteral("none.hsf"));
    // PageSetup passes on the status of the failed read unchanged and returns before showing its
    // window.
    EXPECT_EQ(m_machine.PageSetup(missing), m_machine.ReadPageLayout(missing));
    EXPECT_EQ(m_windows.layouts, 0);
    m_windows.acceptLayout = false;
    EXPECT_EQ(m_machine.PageSetup(path), 0);
    // Opens the file afresh, so the check sees what is on disk and not what the machine holds in
    // memory.
    EXPECT_FALSE(TIniDataBase(path).Ini().SectionExists(section()));
    m_windows.acceptLayout = true;
    EXPECT_EQ(m_machine.PageSetup(path), 0);
    TIniDataBase db(path);
    EXPECT_EQ(db.Ini().ReadString(section(), QStringLiteral("PL_LEFT")), QStringLiteral("31.5"));
    EXPECT_EQ(db.Ini().ReadString(section(), QStringLiteral("FL2_RTEXT")), QStringLiteral("&G"));
}

TEST_F(ReportMachineTest, DeliveredSettingsCarryTheFooterLayout)
{
    for (const auto &[name, texts] :
         {std::pair{"KORVEL0416.hsf", QStringList{"Projeto: &F", "impresso em &D", "Página &P"}},
          std::pair{"KORVEL0409.hsf", QStringList{"Project: &F", "printed on &D", "Page &P"}}}) {
        // A new machine for each file keeps the layout of one language from hiding a value missing
        // in the other.
        TReportMachine machine;
        ASSERT_EQ(machine.ReadPageLayout(QStringLiteral(KORVEL_BINARY_DIR "/bin/") + QLatin1String(name)), 0) << name;
        const TReportLineSetup &line = machine.FooterSetup().lines[0];
        EXPECT_EQ(QStringList({line.left, line.center, line.right}), texts) << name;
        EXPECT_TRUE(machine.FooterSetup().separatorEnabled);
        EXPECT_EQ(machine.Margins(), TPageMargins{});
    }
    // A user's settings seeded by an earlier delivery: its English footer reads as now
    // delivered; a text the user wrote stays as written.
    TReportMachine machine;
    // Only a text that equals the earlier default is replaced. The second line merely begins with
    // it and so counts as the user's own.
    ASSERT_EQ(machine.ReadPageLayout(settings({QStringLiteral("[PRINT_SESSION]"), QStringLiteral("FL0_CTEXT=printed in &D"),
                                               QStringLiteral("FL1_CTEXT=printed in &D by Ana")})),
              0);
    EXPECT_EQ(machine.FooterSetup().lines[0].center, QStringLiteral("printed on &D"));
    EXPECT_EQ(machine.FooterSetup().lines[1].center, QStringLiteral("printed in &D by Ana"));
}

namespace {

// A report of `pages` pages that sets a page hook on its second page.
class HookedReport : public TPrintingProcess
{
public:
    explicit HookedReport(const QString &projectFile = QString()) : TPrintingProcess(nullptr, projectFile) {}
    void PrintPages(TReportPage &page) override
    {
        // The machine calls this once per pass, so clearing here leaves the hook calls of the last
        // pass alone.
        seen.clear();
        page.Write(QStringLiteral("one"));
        page.NewPage();
        SetPageHook([this](int number) { seen.push_back(number); });
        // Had this replaced the first hook, the list would hold -3 in place of 3.
        SetPageHook([this](int number) { seen.push_back(-number); }); // refused: one is set
        page.Write(QStringLiteral("two"));
        page.NewPage();
        page.Write(QStringLiteral("three"));
        // Removed while page 3 is current, so the break to page 4 no longer reaches it. It was set
        // after page 2 had begun, which leaves page 3 as its only call.
        SetPageHook({});
        page.NewPage();
        page.Write(QStringLiteral("four"));
    }
    std::vector<int> seen;
};

} // namespace

TEST_F(ReportMachineTest, PrintingProcessHandsTheMachineItsTextsAndHook)
{
    // The name has a second dot to show that only the last extension is cut off.
    HookedReport report(QStringLiteral("/home/ana/projetos/Linha.Envase.PJW"));
    TReportMachine &machine = report.Machine();
    EXPECT_EQ(machine.VersionText(), QStringLiteral("2.9.03 "));
    EXPECT_EQ(machine.FileName(), QStringLiteral("Linha.Envase"));
    EXPECT_EQ(machine.RightsText(), LoadText(29953));
    EXPECT_EQ(machine.TitleText(), LoadText(29954));
    EXPECT_FALSE(machine.RightsText().isEmpty());

    // The process creates its own machine, so the fixture's windows have to be set on it as well
    // before printing.
    machine.SetWindows(&m_windows);
    m_windows.log.first = 1;
    m_windows.log.last = 4;
    machine.Print(QString());
    // The hook follows the range filter (kept handler first) on pages 3 only, in each pass.
    EXPECT_EQ(report.seen, (std::vector<int>{3}));
    // The report removed its hook itself, so none is left after the passes.
    EXPECT_FALSE(report.HasPageHook());
    EXPECT_EQ(m_windows.log.canvas->sheets, 4);
    EXPECT_NE(m_windows.log.canvas->find(QStringLiteral("Projeto: Linha.Envase")), nullptr);
}
