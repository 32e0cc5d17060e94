/*
 * Lets the report canvas paint on a QPrinter: the printer is put into full-page mode as it is
 * handed to the base class, and its resolution serves for both axes.
 */
#include "korvel/print/ui/PrinterCanvas.h"

#include <QPrinter>

namespace {

QPrinter *fullPage(QPrinter *printer)
{
    printer->setFullPage(true);
    return printer;
}

} // namespace

PrinterCanvas::PrinterCanvas(QPrinter *printer)
    : PainterCanvas(fullPage(printer),
                    printer->pageLayout().fullRectPixels(printer->resolution()).size()),
      m_printer(printer)
{
}

int PrinterCanvas::dpiX() const
{
    return m_printer->resolution();
}

int PrinterCanvas::dpiY() const
{
    return m_printer->resolution();
}

void PrinterCanvas::beginSheet()
{
    m_printer->newPage();
}
