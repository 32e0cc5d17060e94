#pragma once

#include "korvel/print/TReportMachine.h"

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;

// The printer of every report window and print job, made on first use: the system's
// default printer in high resolution, or a PDF file when the system has none. The page
// setup changes it for the previews and print jobs that follow, as one printer object.
QPrinter *ReportPrinter();
// Replaces the shared printer (owned from now on); null makes a default one on next use.
// Tests and scripted printing hand a PDF printer here.
void SetReportPrinter(std::unique_ptr<QPrinter> printer);

// Answers the print dialog in place of the user: gets the dialog, set up on the shared
// printer and not shown, may set the printer's range and copies, and returns
// QDialog::Accepted or QDialog::Rejected. Without a hook the dialog is shown.
using PrintDialogHook = std::function<int(QPrintDialog &dialog)>;
void SetPrintDialogHook(PrintDialogHook hook);

// The report machine's windows: the print preview, the page layout dialog and print jobs
// on the shared printer.
class ReportWindows : public ReportMachineWindows
{
public:
    std::unique_ptr<ReportPrintJob> OpenPrintJob(const QString &documentName, const QString &folder) override;
    bool ShowPreview(TReportMachine &machine, bool layoutRead) override;
    bool ShowPageLayout(TReportMachine &machine) override;
    void ProcessPendingEvents() override;
};

// Makes these windows those of every report machine (the program at start, window tests).
void InstallReportWindows();
