/*
 * Turns positions in inches on a page's text area into device pixels and draws text and lines
 * there, either on the printer or on a preview image. The printer canvas is asked for every text
 * measure in inches, while the target canvas receives the drawing. The constructor takes margins
 * and paper size, then Reset sets printer scales and SetCanvasSize adapts them to the preview.
 * Margins, header height and scroll offset are shared state that PixelX and PixelY apply to each
 * position.
 */
#include "korvel/print/TCustomReport.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace {

// Inches to device pixels: halves go up for the non-negative values in use.
int toPixels(double value)
{
    return int(std::trunc(value + 0.5));
}

} // namespace

ReportFont ReportFont::Default()
{
    ReportFont font;
    font.name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return font;
}

QFont ReportFont::toFont(int pointSize) const
{
    QFont font(name);
    // Qt accepts only point sizes above zero, and a strongly reduced preview can round a small
    // font down to 0.
    font.setPointSize(pointSize > 0 ? pointSize : 1);
    font.setBold(style & ReportFontStyle::Bold);
    font.setItalic(style & ReportFontStyle::Italic);
    font.setUnderline(style & ReportFontStyle::Underline);
    font.setStrikeOut(style & ReportFontStyle::StrikeOut);
    return font;
}

TCustomReport::TCustomReport(ReportCanvas *printer, ReportCanvas *previewCanvas,
                             const TPageMargins *margins, bool preview)
    : m_printer(printer), m_previewCanvas(previewCanvas), m_preview(preview && previewCanvas)
{
    const TPageMargins m = margins ? *margins : TPageMargins{};
    m_left = m.left * InchPerMm;
    m_right = m.right * InchPerMm;
    m_top = m.top * InchPerMm;
    m_bottom = m.bottom * InchPerMm;
    const double rx = m_printer->dpiX() > 0 ? m_printer->dpiX() : 300;
    const double ry = m_printer->dpiY() > 0 ? m_printer->dpiY() : 300;
    m_paperWidth = m_printer->pageWidth() / rx;
    m_paperHeight = m_printer->pageHeight() / ry;
    // The default font must be set before Reset, which selects it.
    m_font = m_savedFont = m_defaultFont = ReportFont::Default();
    Reset();
    SetCanvasSize();
}

// Puts the scales back to the printer's resolution, so in preview SetCanvasSize has to follow to
// restore the image's scale.
void TCustomReport::Reset()
{
    m_resX = m_printer->dpiX() > 0 ? m_printer->dpiX() : 300;
    m_resY = m_printer->dpiY() > 0 ? m_printer->dpiY() : 300;
    m_scaleX = m_resX;
    m_scaleY = m_resY;
    SetFont(m_defaultFont);
    m_headerHeight = 0;
    m_footerHeight = 0;
    m_scrollOffset = 0;
    m_pageCount = 0;
    m_suppress = false;
}

void TCustomReport::SetCanvasSize(int width, int height)
{
    if (width > 0 && height > 0) {
        m_canvasWidth = width;
        m_canvasHeight = height;
    } else {
        m_canvasWidth = m_printer->pageWidth();
        m_canvasHeight = m_printer->pageHeight();
    }
    if (m_preview && m_paperWidth > 0) {
        // Only the width decides the preview scale: 800 pixels for 8 inches of paper give 100
        // pixels per inch. The font is then set again because its preview size depends on
        // m_scaleY, which also drops any other current font.
        m_scaleX = m_canvasWidth / m_paperWidth;
        m_scaleY = m_resY / m_resX * m_scaleX;
        SetFont(m_defaultFont);
    }
    computeRightEdge();
}

void TCustomReport::computeRightEdge()
{
    m_rightEdge = int(std::trunc((m_paperWidth - m_right) * m_scaleX));
}

ReportCanvas *TCustomReport::TargetCanvas() const
{
    return m_preview ? m_previewCanvas : m_printer;
}

double TCustomReport::TextAreaWidth() const
{
    return m_paperWidth - (m_left + m_right);
}

double TCustomReport::TextAreaHeight() const
{
    return m_paperHeight - (m_top + m_bottom + m_headerHeight + m_footerHeight);
}

void TCustomReport::SetFont(const QString &name, int style, const QColor &colour, int size)
{
    ReportFont font;
    font.name = name;
    font.style = style;
    font.colour = colour;
    font.size = size;
    SetFont(font);
}

void TCustomReport::SetFont(const ReportFont &font)
{
    m_font = font;
    ReportCanvas *target = TargetCanvas();
    m_printer->setFont(font.toFont(font.size), font.colour);
    if (m_preview) {
        // The preview image shows the text at the page's scale: the size in points grows
        // by the ratio of the page's scale to the image's own resolution.
        const int screenDpi = target->dpiY() > 0 ? target->dpiY() : 96;
        // With a scale of 144 pixels per inch on a 96 dpi image, a 10 point font becomes 15
        // points.
        const int scaled = int(std::trunc(m_scaleY / screenDpi * font.size + 0.5));
        target->setFont(font.toFont(scaled), font.colour);
    }
    // Two line heights are kept: target pixels for clipping, and printer inches for layout.
    m_deviceLineHeight = target->textHeight(QStringLiteral("W"));
    m_lineHeight = m_printer->textHeight(QStringLiteral("W")) / m_resY;
}

double TCustomReport::TextWidth(const QString &text) const
{
    return m_printer->textWidth(text) / m_resX;
}

double TCustomReport::TextHeight(const QString &text) const
{
    return m_printer->textHeight(text) / m_resY;
}

int TCustomReport::PixelX(double x) const
{
    return toPixels((x + m_left) * m_scaleX);
}

int TCustomReport::PixelY(double y) const
{
    // The scroll offset is already in pixels, so it comes off after scaling.
    return toPixels((y + m_top + m_headerHeight) * m_scaleY) - m_scrollOffset;
}

void TCustomReport::TextOutAt(const QString &text, double y, double x)
{
    if (text.isEmpty())
        return;
    const int px = PixelX(x);
    const int py = PixelY(y);
    if (m_suppress)
        return;
    ReportCanvas *target = TargetCanvas();
    const int overflow = target->textWidth(text) - (m_rightEdge - px);
    if (overflow <= 0) {
        target->drawText(px, py, text);
        return;
    }
    // A text that fits the paper by the printer's measure overflows only by the preview
    // font's rounding: it moves left by that much instead of losing its end (the page
    // number at the footer's right edge).
    int at = px;
    // With the edge at 750, a 60 pixel text at 700 overflows by 10 and moves to 690, but never
    // left of the margin.
    if (m_preview && PixelX(x + TextWidth(text)) <= m_rightEdge + 1)
        at = std::max(PixelX(0), px - overflow);
    if (target->textWidth(text) <= m_rightEdge - at) {
        target->drawText(at, py, text);
        return;
    }
    // QRect built from two points includes both corners, hence the two subtractions of 1.
    target->drawTextClipped(QRect(QPoint(at, py), QPoint(m_rightEdge - 1, py + m_deviceLineHeight - 1)), at, py,
                            text);
}

void TCustomReport::DrawLineInches(double x1, double y1, double x2, double y2)
{
    if (m_suppress)
        return;
    TargetCanvas()->drawLine(PixelX(x1), PixelY(y1), PixelX(x2), PixelY(y2));
}

void TCustomReport::SaveFont()
{
    // There is one slot, so a second save replaces the first.
    m_savedFont = m_font;
}

void TCustomReport::RestoreFont()
{
    SetFont(m_savedFont);
}

// Takes raw device pixels: margins, scale, scrolling and output suppression are not applied here.
void TCustomReport::StretchBitmap(ReportCanvas *canvas, int x, int y, int width, int height,
                                  const QImage &bitmap)
{
    canvas->drawImage(QRect(x, y, width, height), bitmap);
}
