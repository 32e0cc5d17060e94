#pragma once

#include "korvel/print/ReportCanvas.h"
#include "korvel/print/TPageMargins.h"

#include <QColor>
#include <QImage>
#include <QString>

// Font styles of a report font, combinable.
namespace ReportFontStyle {
constexpr int Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8;
}

// A report font: family, style bits, colour and size in points.
struct ReportFont
{
    QString name;
    int style = 0;
    QColor colour = Qt::black;
    int size = 10;

    // The system's sans font at 10 points, black: the default of every report font.
    static ReportFont Default();
    QFont toFont(int pointSize) const;
};

// Device, units, fonts, text and line primitives of a report. Geometry is kept in inches;
// the printer canvas measures, the target canvas (the printer, or the preview image)
// draws. Measuring always on the printer keeps line and page breaks alike in preview and
// print.
class TCustomReport
{
public:
    static constexpr double MmPerInch = 25.4;
    static constexpr double InchPerMm = 0.039370078740157;

    // `printer` measures and, unless `preview`, draws; `previewCanvas` draws in preview
    // mode. Absent margins take the defaults of TPageMargins.
    TCustomReport(ReportCanvas *printer, ReportCanvas *previewCanvas,
                  const TPageMargins *margins, bool preview);
    virtual ~TCustomReport() = default;
    TCustomReport(const TCustomReport &) = delete;
    TCustomReport &operator=(const TCustomReport &) = delete;

    void Reset();
    // With 0 x 0 the printer's page size in pixels.
    void SetCanvasSize(int width = 0, int height = 0);
    ReportCanvas *TargetCanvas() const;
    ReportCanvas *PrinterCanvas() const { return m_printer; }

    double TextAreaWidth() const;
    double TextAreaHeight() const;

    void SetFont(const QString &name, int style, const QColor &colour, int size);
    void SetFont(const ReportFont &font);
    ReportFont CurrentFont() const { return m_font; }
    double TextWidth(const QString &text) const;
    double TextHeight(const QString &text) const;
    void TextOutAt(const QString &text, double y, double x);
    void DrawLineInches(double x1, double y1, double x2, double y2);
    void SaveFont();
    void RestoreFont();
    static void StretchBitmap(ReportCanvas *canvas, int x, int y, int width, int height,
                              const QImage &bitmap);

    // The device pixel of a point of the text area (the vertical one less the scroll offset).
    int PixelX(double x) const;
    int PixelY(double y) const;

    int RightEdge() const { return m_rightEdge; }
    int DeviceLineHeight() const { return m_deviceLineHeight; }
    int FontSize() const { return m_font.size; }
    double LineHeight() const { return m_lineHeight; }
    double PrinterResolutionX() const { return m_resX; }
    double PrinterResolutionY() const { return m_resY; }
    double HorizontalScale() const { return m_scaleX; }
    double VerticalScale() const { return m_scaleY; }
    int CanvasWidth() const { return m_canvasWidth; }
    int CanvasHeight() const { return m_canvasHeight; }
    double PaperWidth() const { return m_paperWidth; }
    double PaperHeight() const { return m_paperHeight; }
    double LeftMargin() const { return m_left; }
    double RightMargin() const { return m_right; }
    double TopMargin() const { return m_top; }
    double BottomMargin() const { return m_bottom; }
    bool PreviewMode() const { return m_preview; }

    int ScrollOffset() const { return m_scrollOffset; }
    void SetScrollOffset(int pixels) { m_scrollOffset = pixels; }
    bool SuppressOutput() const { return m_suppress; }
    void SetSuppressOutput(bool suppress) { m_suppress = suppress; }
    int PageCount() const { return m_pageCount; }
    double HeaderHeight() const { return m_headerHeight; }
    void SetHeaderHeight(double inches) { m_headerHeight = inches; }
    double FooterHeight() const { return m_footerHeight; }
    void SetFooterHeight(double inches) { m_footerHeight = inches; }

protected:
    int m_pageCount = 0;
    double m_lineHeight = 0;

private:
    void computeRightEdge();

    ReportCanvas *m_printer;
    ReportCanvas *m_previewCanvas;
    int m_rightEdge = 0;
    int m_deviceLineHeight = 0;
    double m_resX = 300, m_resY = 300;
    double m_scaleX = 300, m_scaleY = 300;
    int m_canvasWidth = 0, m_canvasHeight = 0;
    double m_paperWidth = 0, m_paperHeight = 0;
    double m_left, m_right, m_top, m_bottom;
    ReportFont m_font;
    ReportFont m_savedFont;
    ReportFont m_defaultFont;
    int m_scrollOffset = 0;
    double m_headerHeight = 0, m_footerHeight = 0;
    bool m_preview;
    bool m_suppress = false;
};
