/*
 * Turns report drawing calls into QPainter calls on a QPaintDevice and converts colours to and
 * from the packed form of the settings. Font and pen colour are kept in members, so they can be
 * set and measured with before a painter exists; painter() opens one at the first drawing and
 * applies them. newSheet() just sets a flag, which painter() acts on before the next drawing.
 * finish() closes the painter and keeps the settings for a later one. ImageCanvas runs the same
 * code over an image of its own.
 */
#include "korvel/print/ReportCanvas.h"

#include <QFontMetrics>
#include <QPaintDevice>

QColor ColorFromWindowColor(quint32 value)
{
    // Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

quint32 WindowColorFromColor(const QColor &colour)
{
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

PainterCanvas::PainterCanvas(QPaintDevice *device, QSize pageSize)
    : m_device(device), m_pageSize(pageSize)
{
    if (m_pageSize.isEmpty())
        m_pageSize = QSize(device->width(), device->height());
}

PainterCanvas::~PainterCanvas()
{
    finish();
}

int PainterCanvas::dpiX() const
{
    return m_device->logicalDpiX();
}

int PainterCanvas::dpiY() const
{
    return m_device->logicalDpiY();
}

QPainter *PainterCanvas::painter()
{
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(m_device);
        m_painter->setFont(m_font);
        m_painter->setPen(m_penColour);
    }
    if (m_sheetPending) {
        // Cleared before beginSheet, so that a beginSheet which calls painter() itself does not
        // come back here.
        m_sheetPending = false;
        beginSheet();
    }
    return m_painter.get();
}

void PainterCanvas::finish()
{
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

void PainterCanvas::setFont(const QFont &font, const QColor &colour)
{
    m_font = font;
    m_fontColour = colour;
    if (m_painter)
        m_painter->setFont(m_font);
}

int PainterCanvas::textWidth(const QString &text) const
{
    return QFontMetrics(m_font, m_device).horizontalAdvance(text);
}

int PainterCanvas::textHeight(const QString &) const
{
    // The height of a line of the font, whatever the text (a device's text height).
    return QFontMetrics(m_font, m_device).height();
}

void PainterCanvas::drawText(int x, int y, const QString &text)
{
    QPainter *p = painter();
    p->setPen(m_fontColour);
    // QPainter places text by its baseline; adding the ascent makes y the top of the line.
    p->drawText(x, y + QFontMetrics(m_font, m_device).ascent(), text);
    p->setPen(m_penColour);
}

void PainterCanvas::drawTextClipped(const QRect &clip, int x, int y, const QString &text)
{
    QPainter *p = painter();
    // Restoring drops the clip and the text colour together.
    p->save();
    p->setClipRect(clip);
    p->setPen(m_fontColour);
    p->drawText(x, y + QFontMetrics(m_font, m_device).ascent(), text);
    p->restore();
}

void PainterCanvas::setPenColour(const QColor &colour)
{
    m_penColour = colour;
    if (m_painter)
        m_painter->setPen(m_penColour);
}

void PainterCanvas::drawLine(int x1, int y1, int x2, int y2)
{
    painter()->drawLine(x1, y1, x2, y2);
}

void PainterCanvas::drawImage(const QRect &target, const QImage &image)
{
    painter()->drawImage(target, image);
}

void PainterCanvas::fillRect(const QRect &rect, const QColor &colour)
{
    painter()->fillRect(rect, colour);
}

void PainterCanvas::fillEllipse(int cx, int cy, int rx, int ry, const QColor &colour)
{
    QPainter *p = painter();
    p->save();
    p->setPen(colour);
    p->setBrush(colour);
    p->drawEllipse(QPoint(cx, cy), rx, ry);
    p->restore();
}

static QImage whiteImage(QSize size, int dpiX, int dpiY)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Dots per metre from dots per inch, rounded so that the image reports them back.
    image.setDotsPerMeterX(qRound(dpiX / 0.0254));
    image.setDotsPerMeterY(qRound(dpiY / 0.0254));
    return image;
}

// The holder is the first base, so the image exists before PainterCanvas takes its address and
// reads its size.
ImageCanvas::ImageCanvas(QSize size, int dpiX, int dpiY)
    : ReportImageHolder{whiteImage(size, dpiX, dpiY)}, PainterCanvas(&m_image)
{
}

QImage ImageCanvas::image()
{
    finish();
    return m_image;
}
