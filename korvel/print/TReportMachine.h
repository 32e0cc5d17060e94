#pragma once

#include "korvel/print/TPageMargins.h"
#include "korvel/print/TReportHeader.h"

#include <QChar>
#include <QString>

#include <functional>
#include <memory>

class IniDocument;
class ReportCanvas;
class TReportMachine;
class TReportPage;

// A print job on the printing system: the printer's canvas and the print dialog.
class ReportPrintJob
{
public:
    virtual ~ReportPrintJob() = default;
    // The printer's canvas: it measures from the start and draws once the pages are chosen.
    virtual ReportCanvas *Canvas() = 0;
    // The print dialog over pages 1 to `count`: `first`, `last` and `copies` come preset
    // (1, count, 1) and take the user's choice. False when the user cancels.
    virtual bool ChoosePages(int count, int &first, int &last, int &copies) = 0;
    // Ends the document (the job goes to the printer).
    virtual void Finish() = 0;
};

// The windows the report machine shows; the report window library supplies them
// (korvel/print/ui/ReportWindows.h). The machine itself never includes a window.
class ReportMachineWindows
{
public:
    virtual ~ReportMachineWindows() = default;
    // A print job on the current printer for the document `documentName` (the project's
    // name, proposed for a file in `folder`, the project's); null when none can be opened.
    virtual std::unique_ptr<ReportPrintJob> OpenPrintJob(const QString &documentName, const QString &folder) = 0;
    // Shows the preview of the machine's report modally; true when the user closed it with
    // its print action. `layoutRead` tells whether the machine's setups apply to the page.
    virtual bool ShowPreview(TReportMachine &machine, bool layoutRead) = 0;
    // Shows the page layout dialog on the machine's margins and setups; on OK the machine
    // takes the dialog's values and the result is true.
    virtual bool ShowPageLayout(TReportMachine &machine) = 0;
    // Lets pending window events run, so that windows repaint while a report is produced.
    virtual void ProcessPendingEvents() {}
};

// The windows every report machine uses unless it was given its own (not owned); null
// removes them. Returns the previous ones.
ReportMachineWindows *SetReportMachineWindows(ReportMachineWindows *windows);
ReportMachineWindows *GetReportMachineWindows();

// Turns a report generator into a preview, a print job or a page setup. The generator
// writes the whole report onto a page from the first to the last page; the machine calls
// it once per pass and never keeps pages. The page layout (margins, header and footer
// setups) lives in section PRINT_SESSION of a settings file named on every operation.
class TReportMachine
{
public:
    using ReportGenerator = std::function<void(TReportPage &page)>;

    static constexpr const char *Section = "PRINT_SESSION";
    // Font sizes a layout may carry; others are broken values and take the default.
    static constexpr int MinFontSize = 4;
    static constexpr int MaxFontSize = 144;

    TReportMachine();
    ~TReportMachine();
    TReportMachine(const TReportMachine &) = delete;
    TReportMachine &operator=(const TReportMachine &) = delete;

    void SetReportGenerator(ReportGenerator generator) { m_generator = std::move(generator); }
    // Runs the generator once over the page (nothing without a generator).
    void RunReportGenerator(TReportPage &page) const;

    // The page of the running preview or print job; null otherwise.
    TReportPage *CurrentPage() const { return m_currentPage; }
    void SetCurrentPage(TReportPage *page) { m_currentPage = page; }

    THeaderFooterSetup &HeaderSetup() { return m_headerSetup; }
    const THeaderFooterSetup &HeaderSetup() const { return m_headerSetup; }
    THeaderFooterSetup &FooterSetup() { return m_footerSetup; }
    const THeaderFooterSetup &FooterSetup() const { return m_footerSetup; }
    TPageMargins &Margins() { return m_margins; }
    const TPageMargins &Margins() const { return m_margins; }
    // A setup as the machine starts: black system-sans 10 lines, empty texts, blue
    // separator switched off, gap 0.197 inch.
    static THeaderFooterSetup DefaultSetup();

    // Pages outside first..last are produced with their output suppressed.
    int FirstPage() const { return m_firstPage; }
    int LastPage() const { return m_lastPage; }
    void SetPageRange(int first, int last)
    {
        m_firstPage = first;
        m_lastPage = last;
    }

    const QString &VersionText() const { return m_versionText; }
    const QString &RightsText() const { return m_rightsText; }
    const QString &TitleText() const { return m_titleText; }
    const QString &FileName() const { return m_fileName; }
    // The folder of the project printed (empty: none known).
    const QString &Folder() const { return m_folder; }
    void SetVersionText(const QString &text) { m_versionText = text; }
    void SetRightsText(const QString &text) { m_rightsText = text; }
    void SetTitleText(const QString &text) { m_titleText = text; }
    void SetFileName(const QString &name) { m_fileName = name; }
    void SetFolder(const QString &folder) { m_folder = folder; }

    // Loads the settings file and, when the load status is 0, reads the page layout from
    // it (absent or broken keys take their defaults). Returns the load status.
    int ReadPageLayout(const QString &settingsFile);
    // Loads the settings file and, when the load status is 0, writes the page layout into
    // it and saves it; returns the load status, or the save's error.
    int WritePageLayout(const QString &settingsFile) const;
    // The same on a loaded document, keys in their stored order.
    void ReadPageLayout(const IniDocument &ini);
    void WritePageLayout(IniDocument &ini) const;
    // The ten keys of one line: `kind` 'H' (header) or 'F' (footer), `index` 0 to 2.
    static void ReadPageLayoutLine(const IniDocument &ini, QChar kind, int index,
                                   TReportLineSetup &line);
    static void WritePageLayoutLine(IniDocument &ini, QChar kind, int index,
                                    const TReportLineSetup &line);

    // The margins a page on this printer is made with: the machine's, with those that
    // leave no text area on the sheet back at their defaults.
    TPageMargins MarginsFor(const ReportCanvas &printer) const;
    // Hands the page's header and footer the four texts and, when the layout was read, the
    // machine's setups (otherwise they keep the page's own defaults).
    void PreparePage(TReportPage &page, bool layoutRead) const;

    // Reads the layout and shows the preview. Returns the read status, -1 without a
    // settings file; a preview closed with its print action prints.
    int Preview(const QString &settingsFile);
    // Counting pass, print dialog, one pass per copy. Returns 0.
    int Print(const QString &settingsFile);
    // Reads the layout, shows the page layout dialog and writes the layout on OK. Returns
    // the read status when reading fails, the write status after OK, else 0.
    int PageSetup(const QString &settingsFile);

    // Windows of this machine only (not owned); null goes back to the process-wide ones.
    void SetWindows(ReportMachineWindows *windows) { m_windows = windows; }
    ReportMachineWindows *Windows() const;

    // Number of pages of the last counting pass of Print.
    int CountedPages() const { return m_countedPages; }

private:
    int readLayoutFor(const QString &settingsFile);

    ReportGenerator m_generator;
    TReportPage *m_currentPage = nullptr;
    THeaderFooterSetup m_headerSetup;
    THeaderFooterSetup m_footerSetup;
    int m_firstPage = 1;
    int m_lastPage = 0;
    TPageMargins m_margins;
    QString m_versionText;
    QString m_rightsText;
    QString m_titleText;
    QString m_fileName;
    QString m_folder;
    ReportMachineWindows *m_windows = nullptr;
    int m_countedPages = 0;
};
