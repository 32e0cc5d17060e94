#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <memory>

class QPaintDevice;

// A colour as the settings file stores it: 0x00BBGGRR.
QColor ColorFromWindowColor(quint32 value);
quint32 WindowColorFromColor(const QColor &colour);

// What the report engine draws on and measures with, in the device's own pixels.
// One implementation paints on any QPaintDevice (a QImage for the preview and the tests,
// a QPrinter when printing), so the engine never sees which one it is.
class ReportCanvas
{
public:
    virtual ~ReportCanvas() = default;

    // Resolution in dots per inch; 0 when the device cannot tell.
    virtual int dpiX() const = 0;
    virtual int dpiY() const = 0;
    // The whole sheet in pixels, from its physical corner.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;

    virtual void setFont(const QFont &font, const QColor &colour) = 0;
    virtual QFont font() const = 0;
    virtual QColor fontColour() const = 0;
    virtual int textWidth(const QString &text) const = 0;
    virtual int textHeight(const QString &text) const = 0;
    // Text with its top-left corner at (x, y); the clipped form draws only inside `clip`.
    virtual void drawText(int x, int y, const QString &text) = 0;
    virtual void drawTextClipped(const QRect &clip, int x, int y, const QString &text) = 0;

    virtual QColor penColour() const = 0;
    virtual void setPenColour(const QColor &colour) = 0;
    virtual void drawLine(int x1, int y1, int x2, int y2) = 0;
    virtual void drawImage(const QRect &target, const QImage &image) = 0;
    // A filled rectangle, and a filled ellipse around (cx, cy) with the half-axes rx, ry
    // (outline and inside in the colour).
    virtual void fillRect(const QRect &rect, const QColor &colour) = 0;
    virtual void fillEllipse(int cx, int cy, int rx, int ry, const QColor &colour) = 0;

    // The current sheet is done: the next drawing goes on a new sheet (printers only).
    virtual void newSheet() {}
};

// A canvas over a QPaintDevice; the painter is open for the canvas's life or until finish().
class PainterCanvas : public ReportCanvas
{
public:
    // `pageSize` in pixels; an empty size takes the device's own width and height.
    explicit PainterCanvas(QPaintDevice *device, QSize pageSize = {});
    ~PainterCanvas() override;

    int dpiX() const override;
    int dpiY() const override;
    int pageWidth() const override { return m_pageSize.width(); }
    int pageHeight() const override { return m_pageSize.height(); }

    void setFont(const QFont &font, const QColor &colour) override;
    QFont font() const override { return m_font; }
    QColor fontColour() const override { return m_fontColour; }
    int textWidth(const QString &text) const override;
    int textHeight(const QString &text) const override;
    void drawText(int x, int y, const QString &text) override;
    void drawTextClipped(const QRect &clip, int x, int y, const QString &text) override;

    QColor penColour() const override { return m_penColour; }
    void setPenColour(const QColor &colour) override;
    void drawLine(int x1, int y1, int x2, int y2) override;
    void drawImage(const QRect &target, const QImage &image) override;
    void fillRect(const QRect &rect, const QColor &colour) override;
    void fillEllipse(int cx, int cy, int rx, int ry, const QColor &colour) override;
    void newSheet() override { m_sheetPending = true; }

    // Ends painting; a later drawing opens the painter again (a printer's document ends).
    void finish();

protected:
    // Every drawing goes through here; a sheet asked for is begun first, so that a sheet
    // nothing is drawn on (the pages a range leaves out) is never emitted.
    QPainter *painter();
    QPaintDevice *device() const { return m_device; }
    // Begins the next sheet on the device; nothing for an image.
    virtual void beginSheet() {}

private:
    QPaintDevice *m_device;
    QSize m_pageSize;
    std::unique_ptr<QPainter> m_painter;
    QFont m_font;
    QColor m_fontColour = Qt::black;
    QColor m_penColour = Qt::black;
    bool m_sheetPending = false;
};

struct ReportImageHolder
{
    QImage m_image;
};

// A canvas that owns a white image of the given size and resolution: one preview page,
// or a stand-in printer in the tests.
class ImageCanvas : private ReportImageHolder, public PainterCanvas
{
public:
    ImageCanvas(QSize size, int dpiX, int dpiY);
    // The image as drawn so far.
    QImage image();
};
