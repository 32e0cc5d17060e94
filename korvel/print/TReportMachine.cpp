/*
 * Runs a report generator over one page object several times: once with output suppressed to count
 * the pages, then once per printed copy. A print reads the stored layout, opens a job through the
 * windows interface, builds the page on the job's canvas, gives it setups and texts, and only then
 * lets the generator write. The passes share m_firstPage and m_lastPage, which the page's new-page
 * callback looks up whenever a page starts. Header and footer lines go to and from the settings
 * file under keys built by one helper.
 */
#include "korvel/print/TReportMachine.h"

#include "korvel/print/ReportCanvas.h"
#include "korvel/print/TReportPage.h"
#include "support/IniDocument.h"
#include "support/TIniDataBase.h"

#include <cmath>

namespace {

ReportMachineWindows *g_windows = nullptr;

// Kind 'H', index 0 and name "FONTSIZE" give "HL0_FONTSIZE".
QString lineKey(QChar kind, int index, const char *name)
{
    return QStringLiteral("%1L%2_%3").arg(kind).arg(index).arg(QLatin1String(name));
}

const QString section()
{
    return QString::fromLatin1(TReportMachine::Section);
}

// The page's own number range: the range filter of a print job.
void suppressOutside(TReportPage &page, int number, int first, int last)
{
    // With the range 2 to 3, pages 1 and 4 are still laid out, so numbering stays the same, but
    // nothing of them is output.
    page.SetSuppressOutput(number < first || number > last);
}

} // namespace

ReportMachineWindows *SetReportMachineWindows(ReportMachineWindows *windows)
{
    // The caller gets the former pointer back so that it can reinstate it later.
    ReportMachineWindows *previous = g_windows;
    g_windows = windows;
    return previous;
}

ReportMachineWindows *GetReportMachineWindows()
{
    return g_windows;
}

TReportMachine::TReportMachine() = default;

TReportMachine::~TReportMachine() = default;

THeaderFooterSetup TReportMachine::DefaultSetup()
{
    return THeaderFooterSetup{};
}

void TReportMachine::RunReportGenerator(TReportPage &page) const
{
    // Calling an empty std::function would throw, hence the test.
    if (m_generator)
        m_generator(page);
}

ReportMachineWindows *TReportMachine::Windows() const
{
    return m_windows ? m_windows : g_windows;
}

void TReportMachine::ReadPageLayoutLine(const IniDocument &ini, QChar kind, int index,
                                        TReportLineSetup &line)
{
    const QString s = section();
    const ReportFont defaults = ReportFont::Default();
    // Trimming makes a name of blanks count as missing.
    QString name = ini.ReadString(s, lineKey(kind, index, "FONTNAME")).trimmed();
    line.font.name = name.isEmpty() ? defaults.name : name;
    line.font.colour = ColorFromWindowColor(quint32(ini.ReadInteger(s, lineKey(kind, index, "FONTCOLOR"), 0)));
    const int size = ini.ReadInteger(s, lineKey(kind, index, "FONTSIZE"), defaults.size);
    // Both limits are allowed: 4 and 144 are kept, 3 and 145 fall back to the default size.
    line.font.size = size >= MinFontSize && size <= MaxFontSize ? size : defaults.size;
    // The style is built up from zero, so flags the line held before the read do not survive it.
    int style = 0;
    if (ini.ReadBool(s, lineKey(kind, index, "FONTBOLD"), false))
        style |= ReportFontStyle::Bold;
    if (ini.ReadBool(s, lineKey(kind, index, "FONTITALIC"), false))
        style |= ReportFontStyle::Italic;
    if (ini.ReadBool(s, lineKey(kind, index, "FONTUNDERLINE"), false))
        style |= ReportFontStyle::Underline;
    if (ini.ReadBool(s, lineKey(kind, index, "FONTSTRIKEOUT"), false))
        style |= ReportFontStyle::StrikeOut;
    line.font.style = style;
    // Settings seeded by an earlier delivery carry its English footer "printed in &D":
    // that text, and only it, reads as the wording delivered now.
    const auto text = [&](const char *key) {
        const QString t = ini.ReadString(s, lineKey(kind, index, key));
        return t == QLatin1String("printed in &D") ? QStringLiteral("printed on &D") : t;
    };
    line.left = text("LTEXT");
    line.center = text("CTEXT");
    line.right = text("RTEXT");
}

// Has to use the same key names as ReadPageLayoutLine, or a saved value would not be found on the
// next read.
void TReportMachine::WritePageLayoutLine(IniDocument &ini, QChar kind, int index,
                                         const TReportLineSetup &line)
{
    const QString s = section();
    ini.WriteString(s, lineKey(kind, index, "FONTNAME"), line.font.name);
    ini.WriteInteger(s, lineKey(kind, index, "FONTCOLOR"), int(WindowColorFromColor(line.font.colour)));
    ini.WriteInteger(s, lineKey(kind, index, "FONTSIZE"), line.font.size);
    ini.WriteBool(s, lineKey(kind, index, "FONTBOLD"), line.font.style & ReportFontStyle::Bold);
    ini.WriteBool(s, lineKey(kind, index, "FONTITALIC"), line.font.style & ReportFontStyle::Italic);
    ini.WriteBool(s, lineKey(kind, index, "FONTUNDERLINE"), line.font.style & ReportFontStyle::Underline);
    ini.WriteBool(s, lineKey(kind, index, "FONTSTRIKEOUT"), line.font.style & ReportFontStyle::StrikeOut);
    ini.WriteString(s, lineKey(kind, index, "LTEXT"), line.left);
    ini.WriteString(s, lineKey(kind, index, "CTEXT"), line.center);
    ini.WriteString(s, lineKey(kind, index, "RTEXT"), line.right);
}

// The separator gap has no key here, so both setups keep the gap they already hold.
void TReportMachine::ReadPageLayout(const IniDocument &ini)
{
    const QString s = section();
    // A margin that fails Usable is treated like a missing one.
    const auto readMargin = [&](const char *key, double def) {
        const double mm = ini.ReadFloat(s, QLatin1String(key), def);
        return TPageMargins::Usable(mm) ? mm : def;
    };
    for (int i = 0; i < 3; ++i)
        ReadPageLayoutLine(ini, QLatin1Char('H'), i, m_headerSetup.lines[size_t(i)]);
    m_headerSetup.separatorEnabled = ini.ReadBool(s, QStringLiteral("PL_HLSEP"), false);
    m_headerSetup.separatorColor = quint32(ini.ReadInteger(s, QStringLiteral("PL_HLCOLOR"), 0));
    for (int i = 0; i < 3; ++i)
        ReadPageLayoutLine(ini, QLatin1Char('F'), i, m_footerSetup.lines[size_t(i)]);
    m_footerSetup.separatorEnabled = ini.ReadBool(s, QStringLiteral("PL_FLSEP"), false);
    m_footerSetup.separatorColor = quint32(ini.ReadInteger(s, QStringLiteral("PL_FLCOLOR"), 0));
    // The fallbacks come from a fresh TPageMargins rather than from m_margins, so values of an
    // earlier read do not leak into this one.
    const TPageMargins defaults;
    m_margins.left = readMargin("PL_LEFT", defaults.left);
    m_margins.right = readMargin("PL_RIGHT", defaults.right);
    m_margins.top = readMargin("PL_UPPER", defaults.top);
    m_margins.bottom = readMargin("PL_BOTTOM", defaults.bottom);
}

void TReportMachine::WritePageLayout(IniDocument &ini) const
{
    const QString s = section();
    for (int i = 0; i < 3; ++i)
        WritePageLayoutLine(ini, QLatin1Char('H'), i, m_headerSetup.lines[size_t(i)]);
    ini.WriteBool(s, QStringLiteral("PL_HLSEP"), m_headerSetup.separatorEnabled);
    ini.WriteInteger(s, QStringLiteral("PL_HLCOLOR"), int(m_headerSetup.separatorColor));
    for (int i = 0; i < 3; ++i)
        WritePageLayoutLine(ini, QLatin1Char('F'), i, m_footerSetup.lines[size_t(i)]);
    ini.WriteBool(s, QStringLiteral("PL_FLSEP"), m_footerSetup.separatorEnabled);
    ini.WriteInteger(s, QStringLiteral("PL_FLCOLOR"), int(m_footerSetup.separatorColor));
    ini.WriteFloat(s, QStringLiteral("PL_LEFT"), m_margins.left);
    ini.WriteFloat(s, QStringLiteral("PL_RIGHT"), m_margins.right);
    ini.WriteFloat(s, QStringLiteral("PL_UPPER"), m_margins.top);
    ini.WriteFloat(s, QStringLiteral("PL_BOTTOM"), m_margins.bottom);
}

int TReportMachine::ReadPageLayout(const QString &settingsFile)
{
    TIniDataBase db(settingsFile);
    // On any other status the machine's margins and setups stay as they were.
    if (db.LoadStatus() == 0)
        ReadPageLayout(db.Ini());
    return db.LoadStatus();
}

int TReportMachine::WritePageLayout(const QString &settingsFile) const
{
    TIniDataBase db(settingsFile);
    // A file that cannot be loaded is not saved over; the caller gets the load status instead.
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    WritePageLayout(db.Ini());
    return db.Save(settingsFile);
}

TPageMargins TReportMachine::MarginsFor(const ReportCanvas &printer) const
{
    // A canvas without a usable resolution is taken as 300 dpi, which also avoids a division by
    // zero.
    const double dpiX = printer.dpiX() > 0 ? printer.dpiX() : 300;
    const double dpiY = printer.dpiY() > 0 ? printer.dpiY() : 300;
    // Pixels become inches and then millimetres: 2480 pixels at 300 dpi are about 210 mm of sheet
    // width.
    return m_margins.FittedTo(printer.pageWidth() / dpiX * TCustomReport::MmPerInch,
                              printer.pageHeight() / dpiY * TCustomReport::MmPerInch);
}

void TReportMachine::PreparePage(TReportPage &page, bool layoutRead) const
{
    if (layoutRead) {
        page.Header().Assign(m_headerSetup);
        page.Footer().Assign(m_footerSetup);
    }
    // The casts give both pointers one type, without which the element type of the braced list
    // could not be deduced.
    for (TReportHeaderFooter *part : {static_cast<TReportHeaderFooter *>(&page.Header()),
                                      static_cast<TReportHeaderFooter *>(&page.Footer())}) {
        part->versionText = m_versionText;
        part->rightsText = m_rightsText;
        part->titleText = m_titleText;
        part->SetFileName(m_fileName);
    }
    // The page measured itself with its own defaults when it was constructed; new setups and texts
    // can change the heights, so they are taken again before anything is laid out.
    page.MeasureHeaderFooter();
}

int TReportMachine::readLayoutFor(const QString &settingsFile)
{
    // The -1 differs from the success status 0, so callers that test for 0 leave the page's own
    // setups in place.
    return settingsFile.isEmpty() ? -1 : ReadPageLayout(settingsFile);
}

int TReportMachine::Preview(const QString &settingsFile)
{
    const int status = readLayoutFor(settingsFile);
    ReportMachineWindows *windows = Windows();
    if (!windows)
        return status;
    const bool print = windows->ShowPreview(*this, status == 0);
    // Cleared before Print, which sets the pointer to a page of its own.
    m_currentPage = nullptr;
    if (print)
        Print(settingsFile);
    return status;
}

int TReportMachine::Print(const QString &settingsFile)
{
    const int status = readLayoutFor(settingsFile);
    ReportMachineWindows *windows = Windows();
    if (!windows)
        return 0;
    std::unique_ptr<ReportPrintJob> job = windows->OpenPrintJob(m_fileName, m_folder);
    if (!job || !job->Canvas())
        return 0;
    ReportCanvas *canvas = job->Canvas();
    const TPageMargins margins = MarginsFor(*canvas);
    // Declared after the job and the margins, so the page is destroyed before the canvas it draws
    // on goes away with the job.
    TReportPage page(canvas, nullptr, &margins, false);
    // The range is read when a page starts, not when the callback is made, so one callback serves
    // the counting pass and the printing passes.
    page.OnNewPage = [this, &page](int number) { suppressOutside(page, number, m_firstPage, m_lastPage); };
    // Opening the next page at once clears the halt that NewLine sets, so a generator can write on
    // without watching for page ends.
    page.SetOnPageFull([&page](int) { page.NewPage(); });
    PreparePage(page, status == 0);
    m_currentPage = &page;
    windows->ProcessPendingEvents();

    // Counting pass: every page suppressed.
    m_firstPage = m_lastPage = -1;
    page.SetCanvasSize();
    page.Restart();
    // The callback sets the flag only once a page starts; until then this line keeps a generator
    // that begins with NewPage from ejecting a sheet.
    page.SetSuppressOutput(true);
    RunReportGenerator(page);
    m_countedPages = page.PageCount();
    // The total has to be known before the first drawn pass, as headers and footers are drawn
    // while their page opens.
    page.Header().totalPages = page.Footer().totalPages = m_countedPages;

    int first = 1, last = m_countedPages, copies = 1;
    if (m_countedPages > 0 && job->ChoosePages(m_countedPages, first, last, copies)) {
        // The dialog's answer is clamped to existing pages: 0 to 9 in a report of 5 pages becomes
        // 1 to 5.
        m_firstPage = std::max(1, first);
        m_lastPage = std::min(m_countedPages, last);
        copies = std::max(1, copies);
        for (int copy = 0; copy < copies; ++copy) {
            windows->ProcessPendingEvents();
            // The first copy uses the sheet already open, so three copies ask for a new sheet here
            // twice.
            if (copy > 0)
                canvas->newSheet();
            page.Restart();
            RunReportGenerator(page);
        }
        // Reached only after pages were chosen; a cancelled or empty job is destroyed without
        // being finished.
        job->Finish();
    }
    // The page count changes only with the project: the current page is gone with the job.
    m_currentPage = nullptr;
    return 0;
}

int TReportMachine::PageSetup(const QString &settingsFile)
{
    const int status = ReadPageLayout(settingsFile);
    // Stopping here keeps the dialog from showing, and later saving, a layout that was not read
    // from the file.
    if (status != 0)
        return status;
    ReportMachineWindows *windows = Windows();
    if (!windows || !windows->ShowPageLayout(*this))
        return 0;
    return WritePageLayout(settingsFile);
}
