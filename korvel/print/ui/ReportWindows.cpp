#include "korvel/print/ui/ReportWindows.h"

#include "korvel/print/TReportPage.h"
#include "korvel/print/ui/PrinterCanvas.h"
#include "korvel/print/ui/TFmPageLayout.h"
#include "korvel/print/ui/TFmPrintPreview.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace {

constexpr int HelpContextPrint = 40240;

std::unique_ptr<QPrinter> &sharedPrinter()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

PrintDialogHook &dialogHook()
{
    static PrintDialogHook hook;
    return hook;
}

QWidget *dialogParent()
{
    return QApplication::activeWindow();
}

// The file a print to a file was last proposed, so that a file the user chose instead is
// kept for the next print.
QString &lastProposedFile()
{
    static QString file;
    return file;
}

// A print job on the shared printer: its canvas, its dialog, its document.
class PrinterJob : public ReportPrintJob
{
public:
    PrinterJob(QPrinter *printer, const QString &proposedFile)
        : m_printer(printer), m_proposedFile(proposedFile), m_canvas(std::make_unique<::PrinterCanvas>(printer))
    {
    }

    ReportCanvas *Canvas() override { return m_canvas.get(); }

    bool ChoosePages(int count, int &first, int &last, int &copies) override
    {
        QPrintDialog dialog(m_printer, dialogParent());
        // F1 opens the page of printing, not the one of the window that asked.
        dialog.setProperty("helpContext", HelpContextPrint);
        // Printing to a PDF file stays offered: a machine without a printer prints that way.
        dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintToFile
                          | QAbstractPrintDialog::PrintCollateCopies);
        dialog.setMinMax(1, count);
        m_printer->setPrintRange(QPrinter::AllPages);
        m_printer->setFromTo(1, count);
        m_printer->setCopyCount(1);
        // A printer of the system has no file of its own (naming one would make it a PDF
        // printer): the dialog's file field, filled when it shows, gets the proposal.
        if (!m_proposedFile.isEmpty() && m_printer->outputFormat() == QPrinter::NativeFormat)
            QMetaObject::invokeMethod(
                &dialog,
                [&dialog, file = m_proposedFile] {
                    if (auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
                        field->setText(file);
                },
                Qt::QueuedConnection);
        const PrintDialogHook &hook = dialogHook();
        const int result = hook ? hook(dialog) : dialog.exec();
        if (result != QDialog::Accepted)
            return false;
        if (m_printer->printRange() == QPrinter::PageRange && m_printer->fromPage() > 0) {
            first = std::clamp(m_printer->fromPage(), 1, count);
            last = std::clamp(m_printer->toPage() > 0 ? m_printer->toPage() : count, first, count);
        } else {
            first = 1;
            last = count;
        }
        copies = std::max(1, m_printer->copyCount());
        // Every copy is a pass of its own: the printer must not multiply the pages.
        m_printer->setCopyCount(1);
        return true;
    }

    void Finish() override { m_canvas->finish(); }

private:
    QPrinter *m_printer;
    QString m_proposedFile;
    std::unique_ptr<::PrinterCanvas> m_canvas;
};

} // namespace

QPrinter *ReportPrinter()
{
    std::unique_ptr<QPrinter> &printer = sharedPrinter();
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return printer.get();
}

void SetReportPrinter(std::unique_ptr<QPrinter> printer)
{
    sharedPrinter() = std::move(printer);
}

void SetPrintDialogHook(PrintDialogHook hook)
{
    dialogHook() = std::move(hook);
}

std::unique_ptr<ReportPrintJob> ReportWindows::OpenPrintJob(const QString &documentName, const QString &folder)
{
    QPrinter *printer = ReportPrinter();
    printer->setDocName(documentName);
    // A print to a file is proposed under the document's name in the project's folder,
    // unless the user chose another file for an earlier print.
    QString proposed;
    if (!folder.isEmpty() && !documentName.isEmpty())
        proposed = QDir(folder).filePath(documentName + QStringLiteral(".pdf"));
    if (!proposed.isEmpty() && printer->outputFormat() == QPrinter::PdfFormat) {
        const QString current = printer->outputFileName();
        if (current.isEmpty() || current == lastProposedFile()) {
            printer->setOutputFileName(proposed);
            lastProposedFile() = proposed;
        }
    }
    return std::make_unique<PrinterJob>(printer, proposed);
}

bool ReportWindows::ShowPreview(TReportMachine &machine, bool layoutRead)
{
    TFmPrintPreview form(machine, layoutRead, ReportPrinter(), dialogParent());
    machine.SetCurrentPage(&form.Page());
    const int result = form.exec();
    machine.SetCurrentPage(nullptr);
    return result == QDialog::Accepted;
}

bool ReportWindows::ShowPageLayout(TReportMachine &machine)
{
    TFmPageLayout form(machine.Margins(), machine.HeaderSetup(), machine.FooterSetup(), ReportPrinter(),
                       dialogParent());
    if (form.exec() != QDialog::Accepted)
        return false;
    machine.Margins() = form.Margins();
    machine.HeaderSetup() = form.HeaderSetup();
    machine.FooterSetup() = form.FooterSetup();
    return true;
}

void ReportWindows::ProcessPendingEvents()
{
    // Repaints only: a click must not start a second report inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void InstallReportWindows()
{
    static ReportWindows windows;
    SetReportMachineWindows(&windows);
}
