#pragma once

#include "korvel/print/ReportCanvas.h"

class QPrinter;

// The report canvas of a print job: paints on the whole sheet of a QPrinter (from its
// physical corner, in the printer's resolution) and begins a new sheet when asked.
class PrinterCanvas : public PainterCanvas
{
public:
    // The printer is switched to full-page painting; it must outlive the canvas.
    explicit PrinterCanvas(QPrinter *printer);

    int dpiX() const override;
    int dpiY() const override;

protected:
    void beginSheet() override;

private:
    QPrinter *m_printer;
};
