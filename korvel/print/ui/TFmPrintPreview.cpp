/*
 * Shows one page of a report at a time as a picture. A rendering sizes the image for the window,
 * restarts the page object, runs the report generator over the whole report and keeps the finished
 * picture, while output is suppressed on pages other than the current one. Changing page,
 * scrolling, zooming and resizing all end in that same rendering, which also yields the page count
 * and refreshes the tool bar. Measuring is done on a printer canvas and drawing on the image
 * canvas, so both must exist before the page object and outlive it. The first rendering waits for
 * the dialog to be shown, when the layout has real sizes.
 */
#include "korvel/print/ui/TFmPrintPreview.h"

#include "korvel/print/TReportMachine.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/ui/PrinterCanvas.h"
#include "support/Texts.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QIconEngine>
#include <QWheelEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Both languages stand in one literal, parted by "||". It is decoded as UTF-8, which the accented
// captions need.
QString text(const char *both)
{
    return SelectLanguageText(QString::fromUtf8(both));
}

// The pictures of the tool bar, drawn at 24 x 24 at any device-pixel ratio.
enum class Picture { First, Prior, Next, Last, Zoom, Print, Close };

// Draws an icon from lines and shapes each time it is asked, so no bitmap has to be scaled. The
// shapes use a 24 x 24 grid whatever the target size.
class PictureEngine : public QIconEngine
{
public:
    explicit PictureEngine(Picture picture) : m_picture(picture) {}
    QIconEngine *clone() const override { return new PictureEngine(m_picture); }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        // A new QPixmap has undefined contents; without this fill the gaps between the shapes
        // would show garbage.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pixmap;
    }
    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->translate(rect.topLeft());
        // From here on all coordinates are grid units. A 48 x 48 rectangle gives a factor of 2, so
        // the pen of width 2 comes out 4 wide.
        p->scale(rect.width() / 24.0, rect.height() / 24.0);
        const QColor ink = mode == QIcon::Disabled ? QColor(160, 160, 160) : QColor(40, 70, 120);
        p->setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(ink);
        // The triangle is 9 wide and 12 high, centred on y = 12, and x is its left edge in both
        // directions. For First, x = 9 puts the tip at 9 and the base at 18, clear of the bar at
        // 6.
        const auto triangle = [p](bool right, double x) {
            QPainterPath path;
            if (right) {
                path.moveTo(x, 6);
                path.lineTo(x + 9, 12);
                path.lineTo(x, 18);
            } else {
                path.moveTo(x + 9, 6);
                path.lineTo(x, 12);
                path.lineTo(x + 9, 18);
            }
            path.closeSubpath();
            p->drawPath(path);
        };
        switch (m_picture) {
        case Picture::First:
            p->drawLine(QPointF(6, 6), QPointF(6, 18));
            triangle(false, 9);
            break;
        case Picture::Prior: triangle(false, 8); break;
        case Picture::Next: triangle(true, 7); break;
        case Picture::Last:
            triangle(true, 6);
            p->drawLine(QPointF(18, 6), QPointF(18, 18));
            break;
        case Picture::Zoom:
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(QPointF(10, 10), 6, 6);
            p->drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
            p->drawLine(QPointF(7, 10), QPointF(13, 10));
            p->drawLine(QPointF(10, 7), QPointF(10, 13));
            break;
        case Picture::Print:
            p->setBrush(Qt::NoBrush);
            p->drawRect(QRectF(7, 3, 10, 6));
            p->drawRoundedRect(QRectF(3, 9, 18, 8), 2, 2);
            // The white fill hides the part of the printer body that lies behind the sheet coming
            // out, so this rectangle must be drawn last.
            p->setBrush(Qt::white);
            p->drawRect(QRectF(7, 14, 10, 7));
            break;
        case Picture::Close:
            p->drawLine(QPointF(6, 6), QPointF(18, 18));
            p->drawLine(QPointF(18, 6), QPointF(6, 18));
            break;
        }
        p->restore();
    }

private:
    Picture m_picture;
};

// The QIcon takes ownership of the engine, so nothing here deletes it.
QIcon picture(Picture which)
{
    return QIcon(new PictureEngine(which));
}

} // namespace

// The image holder is the first base class because the painter canvas is given the address of its
// image. The 1 x 1 image only stands in until Resize sets a real size.
PreviewCanvas::PreviewCanvas() : ReportImageHolder{QImage(1, 1, QImage::Format_RGB32)}, PainterCanvas(&m_image, QSize(1, 1))
{
    m_image.fill(Qt::white);
    // A low resolution makes the whole points of the page's fonts fine steps on the image,
    // so a preview text keeps the width measured on the printer and is not cut at the margin.
    m_image.setDotsPerMeterX(qRound(Resolution / 0.0254));
    // QImage counts in dots per metre: 12 / 0.0254 = 472.4, set as 472.
    m_image.setDotsPerMeterY(qRound(Resolution / 0.0254));
}

void PreviewCanvas::Resize(QSize size)
{
    finish();
    // At least 1 x 1, since a QImage of zero width or height is null and cannot be painted on.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    // A new QImage starts with a default resolution. Without copying the old one, fonts sized in
    // points would change size after the first Resize.
    image.setDotsPerMeterX(m_image.dotsPerMeterX());
    image.setDotsPerMeterY(m_image.dotsPerMeterY());
    m_image = std::move(image);
}

const QImage &PreviewCanvas::Image()
{
    // Painting has to be ended before the pixels are handed out.
    finish();
    return m_image;
}

// The page picture, below the tool bar.
class TFmPrintPreview::Area : public QWidget
{
public:
    explicit Area(TFmPrintPreview *form) : QWidget(form), m_form(form)
    {
        setObjectName(QStringLiteral("PreviewArea"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(200, 150);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Repainting only copies the last finished picture; the report generator does not run
        // here.
        p.drawImage(m_form->bitmapOrigin(), m_form->m_bitmap);
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // The scroll bar handles the wheel itself, and its value change then starts a rendering.
        // Not zoomed, the bar is hidden and the wheel does nothing.
        if (m_form->m_zoomed)
            QCoreApplication::sendEvent(m_form->m_scroll, event);
    }

private:
    TFmPrintPreview *m_form;
};

TFmPrintPreview::TFmPrintPreview(TReportMachine &machine, bool layoutRead, QPrinter *printer, QWidget *parent)
    : QDialog(parent), m_machine(machine), m_printerCanvas(std::make_unique<::PrinterCanvas>(printer))
{
    setObjectName(QStringLiteral("FmPrintPreview"));
    setWindowTitle(text("Visualização da impressão||Print preview"));
    setProperty("helpContext", 40230);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    const TPageMargins margins = machine.MarginsFor(*m_printerCanvas);
    // The printer canvas and the image canvas are both handed over here, and the destructor relies
    // on that when it frees the page first.
    m_page = std::make_unique<TReportPage>(m_printerCanvas.get(), &m_canvas, &margins, true);
    // Only the page shown draws; the others are produced to find where it starts.
    m_page->OnNewPage = [this](int number) { m_page->SetSuppressOutput(number != m_current); };
    // A full page leads straight to the next one, so a single run passes through the whole report
    // and the pages can be counted.
    m_page->SetOnPageFull([this](int) { m_page->NewPage(); });
    machine.PreparePage(*m_page, layoutRead);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Creates an action and appends it to the tool bar, so the order of the calls is the order of
    // the buttons. An empty key gives neither a shortcut nor a key name in the tool tip.
    const auto action = [this](const char *name, Picture pic, const char *caption, QKeySequence key) {
        auto *a = new QAction(picture(pic), text(caption), this);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setToolTip(a->text() + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
        a->setShortcutContext(Qt::WindowShortcut);
        m_toolBar->addAction(a);
        return a;
    };
    m_first = action("AcFirstPage", Picture::First, "Primeira||First", QKeySequence(Qt::Key_Home));
    m_prior = action("AcPriorPage", Picture::Prior, "Anterior||Previous", QKeySequence(Qt::Key_PageUp));
    m_next = action("AcNextPage", Picture::Next, "Próxima||Next", QKeySequence(Qt::Key_PageDown));
    m_last = action("AcLastPage", Picture::Last, "Última||Last", QKeySequence(Qt::Key_End));
    m_pages = new QComboBox(this);
    m_pages->setObjectName(QStringLiteral("CbPages"));
    m_pages->setFocusPolicy(Qt::ClickFocus);
    m_pages->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_toolBar->addWidget(m_pages);
    m_toolBar->addSeparator();
    m_zoom = action("AcZoom", Picture::Zoom, "Zoom||Zoom", {});
    m_zoom->setCheckable(true);
    m_toolBar->addSeparator();
    m_print = action("AcPrint", Picture::Print, "Imprimir...||Print...", QKeySequence(Qt::CTRL | Qt::Key_P));
    m_close = action("AcClose", Picture::Close, "Fecha||Close", {});

    m_area = new Area(this);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("ScrollBar"));
    m_scroll->setVisible(false);
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setSizeGripEnabled(false);
    m_status = new QLabel(m_statusBar);
    m_status->setObjectName(QStringLiteral("LbStatus"));
    m_statusBar->addWidget(m_status, 1);

    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(m_area, 1);
    middle->addWidget(m_scroll);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addLayout(middle, 1);
    layout->addWidget(m_statusBar);

    connect(m_first, &QAction::triggered, this, [this] { ShowPage(1); });
    connect(m_prior, &QAction::triggered, this, [this] { ShowPage(m_current - 1); });
    connect(m_next, &QAction::triggered, this, [this] { ShowPage(m_current + 1); });
    connect(m_last, &QAction::triggered, this, [this] { ShowPage(m_count); });
    // The activated signal comes only from a choice by the user, so rebuilding the list in
    // updateControls does not lead back here. Index 0 is page 1. The focus then returns to the
    // page picture.
    connect(m_pages, &QComboBox::activated, this, [this](int index) {
        ShowPage(index + 1);
        m_area->setFocus();
    });
    connect(m_zoom, &QAction::toggled, this, [this](bool on) { SetZoomed(on); });
    // Scrolling does not move a finished picture: each new value runs the generator again with
    // another offset.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { render(); });
    connect(m_print, &QAction::triggered, this, &QDialog::accept);
    connect(m_close, &QAction::triggered, this, &QDialog::reject);

    resize(760, 600);
    m_area->setFocus();
}

TFmPrintPreview::~TFmPrintPreview()
{
    // The page draws on the canvases: it goes first.
    m_page.reset();
}

// The integer division is the test: 2970 / 2100 gives 1, portrait, and 2100 / 2970 gives 0,
// landscape. A square sheet counts as portrait. The width is at least 1 to avoid dividing by zero.
bool TFmPrintPreview::portrait() const
{
    const int w = std::max(1, m_printerCanvas->pageWidth());
    return m_printerCanvas->pageHeight() / w >= 1;
}

QSize TFmPrintPreview::bitmapSize() const
{
    const double pageW = std::max(1, m_printerCanvas->pageWidth());
    const double pageH = std::max(1, m_printerCanvas->pageHeight());
    // The width of a visible scroll bar is added back, so the sum is the same whether the bar is
    // shown or not.
    const int clientWidth = m_area->width() + (m_scroll->isVisible() ? m_scroll->width() : 0);
    // Leaves 5 pixels free above the picture and 5 below, matching the y of 5 in bitmapOrigin.
    const int visibleHeight = m_area->height() - 10;
    int width;
    int height;
    if (m_zoomed) {
        // Zoomed, the page fills the width and may be taller than the window. With a client width
        // of 760 and a bar of 16, the width is 734, and a 2100 x 2970 sheet gives a height of
        // 1038.
        width = clientWidth - m_scroll->sizeHint().width() - 10;
        height = int(std::trunc(width * pageH / pageW));
    } else if (isMaximized() || isFullScreen()) {
        // In a maximized or full-screen window the height is fixed and the width follows from it.
        height = visibleHeight;
        width = int(std::trunc(height / (pageH / pageW)));
    } else {
        // In a normal window a portrait page takes half the width: 760 gives 380 x 537 for a 2100
        // x 2970 sheet.
        width = portrait() ? clientWidth / 2 : clientWidth - 10;
        height = int(std::trunc(width * pageH / pageW));
    }
    return QSize(std::max(1, width), std::max(1, height));
}

QPoint TFmPrintPreview::bitmapOrigin() const
{
    if (m_zoomed)
        return QPoint(5, 5);
    const int clientWidth = m_area->width();
    // A portrait page of half the width is centred by starting at a quarter: 760 gives 190, and
    // 190 + 380 leaves 190 on the right.
    if (portrait() && !isMaximized() && !isFullScreen())
        return QPoint(clientWidth / 4, 5);
    return QPoint(std::max(0, (clientWidth - m_bitmap.width()) / 2), 5);
}

void TFmPrintPreview::render()
{
    // A call that arrives during a rendering is dropped, not queued.
    if (m_rendering)
        return;
    m_rendering = true;
    const QSize size = bitmapSize();
    if (m_zoomed) {
        const int visible = std::max(1, m_area->height() - 10);
        // setRange can clamp the value and signal the change. The signal is blocked, and the
        // clamped value is read further down as the scroll offset.
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(0, std::max(0, size.height() - visible));
        m_scroll->setPageStep(visible);
        m_scroll->setSingleStep(std::max(1, size.height() / 15));
    }
    // The canvas gets its new image before the page is restarted and told the same size, so that
    // the run draws on the new image.
    m_canvas.Resize(size);
    m_page->Restart();
    m_page->SetScrollOffset(m_zoomed ? m_scroll->value() : 0);
    m_page->SetCanvasSize(size.width(), size.height());
    m_machine.RunReportGenerator(*m_page);
    // The count is known only once the generator has gone through the whole report.
    m_count = m_page->PageCount();
    m_page->Header().totalPages = m_count;
    m_page->Footer().totalPages = m_count;
    m_bitmap = m_canvas.Image();
    updateControls();
    m_area->update();
    m_rendering = false;

    // Not zoomed in a normal window, the window's height follows the page.
    if (!m_zoomed && !isMaximized() && !isFullScreen() && isVisible()) {
        // Adds what the area lacks for the picture and its 10 pixels of border: a window of 600
        // with an area of 520 and a picture of 537 becomes 627. In this mode the picture's size
        // depends on the width alone, so the resize does not set off another rendering.
        const int wanted = height() + (size.height() + 10 - m_area->height());
        if (wanted != height())
            resize(width(), wanted);
    }
}

void TFmPrintPreview::renderIfResized()
{
    // Running the generator is the costly part, so an unchanged picture size only repaints.
    if (m_bitmap.isNull() || bitmapSize() != m_bitmap.size())
        render();
    else
        m_area->update();
}

void TFmPrintPreview::updateControls()
{
    m_first->setEnabled(m_current != 1);
    m_last->setEnabled(m_current != m_count);
    m_next->setEnabled(m_current < m_count);
    m_prior->setEnabled(m_current > 1);
    // The loaded text is a printf format and must take two integers, the current page and then the
    // count.
    m_status->setText(QString::asprintf(qPrintable(LoadText(15280)), m_current, m_count));
    const QSignalBlocker block(m_pages);
    m_pages->clear();
    const QString format = LoadText(15281);
    for (int n = 1; n <= m_count; ++n)
        m_pages->addItem(QString::asprintf(qPrintable(format), n));
    m_pages->setCurrentIndex(m_current - 1);
}

void TFmPrintPreview::ShowPage(int number)
{
    // The lower limit is applied last, so a count of 0 still gives page 1. With 5 pages, 9 becomes
    // 5 and 0 becomes 1.
    number = std::min(number, m_count);
    number = std::max(number, 1);
    if (number == m_current && !m_bitmap.isNull())
        return;
    m_current = number;
    render();
}

void TFmPrintPreview::SetZoomed(bool zoomed)
{
    // The check mark of the action and the zoom state must agree. A call from code first sets the
    // check mark, whose signal calls this method again with both equal.
    if (zoomed != m_zoom->isChecked()) {
        m_zoom->setChecked(zoomed); // comes back through toggled
        return;
    }
    m_zoomed = zoomed;
    {
        // Zooming starts at the top of the page. The signal is blocked because the rendering below
        // reads the value anyway.
        const QSignalBlocker block(m_scroll);
        m_scroll->setValue(0);
    }
    m_scroll->setVisible(zoomed);
    // The scroll bar's column changes the area's width: the layout settles first.
    if (layout())
        layout()->activate();
    render();
}

void TFmPrintPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Size changes before the dialog is visible are skipped; showEvent catches up with them.
    if (isVisible())
        renderIfResized();
}

void TFmPrintPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Settles the layout so that the area has its final size before the picture is measured.
    if (layout())
        layout()->activate();
    renderIfResized();
}
