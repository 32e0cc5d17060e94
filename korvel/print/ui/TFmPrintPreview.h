#pragma once

#include "korvel/print/ReportCanvas.h"

#include <QDialog>
#include <QImage>

#include <memory>

class PrinterCanvas;
class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QScrollBar;
class QStatusBar;
class QToolBar;
class TReportMachine;
class TReportPage;

// The preview's picture of one page: an image the page draws on, resized at every rendering.
class PreviewCanvas : private ReportImageHolder, public PainterCanvas
{
public:
    // Dots per inch the image reports.
    static constexpr int Resolution = 12;
    PreviewCanvas();
    // A white image of the given size; the painter of the old one is ended first.
    void Resize(QSize size);
    const QImage &Image();
};

// The print preview: one page of the machine's report at a time, drawn by running the
// report generator with every other page's output suppressed. Closed with its print action
// it returns Accepted, and the machine prints.
class TFmPrintPreview : public QDialog
{
    Q_OBJECT
public:
    // `printer` measures the page (it is not printed on); the machine gives the margins, the
    // header and footer texts and setups and the report generator.
    TFmPrintPreview(TReportMachine &machine, bool layoutRead, QPrinter *printer,
                    QWidget *parent = nullptr);
    ~TFmPrintPreview() override;

    TReportPage &Page() { return *m_page; }
    int CurrentPage() const { return m_current; }
    int PageCount() const { return m_count; }
    bool Zoomed() const { return m_zoomed; }
    // The picture of the last rendering.
    QImage Bitmap() const { return m_bitmap; }

    // Shows page `number` (clamped to 1..count).
    void ShowPage(int number);
    void SetZoomed(bool zoomed);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Area;

    QSize bitmapSize() const;
    void render();
    void renderIfResized();
    void updateControls();
    QPoint bitmapOrigin() const;
    bool portrait() const;

    TReportMachine &m_machine;
    std::unique_ptr<::PrinterCanvas> m_printerCanvas;
    PreviewCanvas m_canvas;
    std::unique_ptr<TReportPage> m_page;
    QImage m_bitmap;
    int m_current = 1;
    int m_count = 0;
    bool m_zoomed = false;
    bool m_rendering = false;

    QToolBar *m_toolBar;
    QAction *m_first;
    QAction *m_prior;
    QAction *m_next;
    QAction *m_last;
    QComboBox *m_pages;
    QAction *m_zoom;
    QAction *m_print;
    QAction *m_close;
    Area *m_area;
    QScrollBar *m_scroll;
    QStatusBar *m_statusBar;
    QLabel *m_status;

    friend class Area;
};
