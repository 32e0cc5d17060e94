/*
 * Draws live readings of analogue channels as lines over time, or as one channel against another,
 * with a numeric meter per channel. A timer tick posts a read; its answer reaches RefreshView,
 * which updates the meters and passes values to advanceTo and appendPoint. The full run is kept in
 * m_points, while the chart series hold only the page on screen and are told of new points in
 * batches by FlushSeries. StartChart must run before ticks are plotted, since it resets the clock,
 * the page and the time base that the other methods share. On deactivation the window's settings
 * go back into the profile.
 */
#include "korvel/online/ui/TFmSAna.h"

#include "korvel/online/ui/TFmSDig.h"
#include "platform/MessageEvent.h"
#include "support/NumberText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <utility>

namespace {

const QColor kLime(0, 255, 0);
// The chart's note while acquisition is off.
constexpr int TxAcquisitionOff = 59150;
// The text takes two arguments: the hint of the minutes box, then what was typed.
constexpr int TxMinutesRefused = 66210;

// The colour a channel is drawn in: its own, or its slot's when it has none (black,
// which the black chart would hide).
QColor channelColour(int slot, int colour)
{
    if (colour == 0)
        colour = DefaultChannelColour(slot);
    // Red sits in the lowest byte and blue in the third, so 0xFF8000 gives red 0, green 128, blue
    // 255.
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The chart view that reports the mouse position in chart values.
class ChartView : public QChartView
{
public:
    ChartView(QChart *chart, QWidget *parent, TFmSAna *panel) : QChartView(chart, parent), m_panel(panel)
    {
        // Without tracking, moves would arrive only while a button is held and the cursor meters
        // would stand still.
        setMouseTracking(true);
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_panel->Chart1MouseMove(event->position());
        QChartView::mouseMoveEvent(event);
    }

    // A paint of the chart (the screen's, a grab's) draws the latest points.
    bool viewportEvent(QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_panel->FlushSeries();
        return QChartView::viewportEvent(event);
    }

private:
    // Not owned: the view is a child of the very panel it points to, as buildChart passes the
    // panel for both.
    TFmSAna *m_panel;
};

QIcon toolImage(int index)
{
    // 40 pixels at a ratio of 2 make a drawing area of 20 by 20 units, the tool bar's icon size.
    // The shapes below are given in those units.
    QPixmap pix(40, 40);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x15, 0x65, 0xc0), 1.6));
    switch (index) {
    case 1: // copy
        p.drawRect(QRectF(3, 3, 10, 12));
        p.drawRect(QRectF(7, 6, 10, 12));
        break;
    case 2: // save
        p.drawRect(QRectF(3, 3, 14, 14));
        p.drawRect(QRectF(6, 3, 8, 5));
        break;
    case 3: // print
        p.drawRect(QRectF(3, 8, 14, 7));
        p.drawRect(QRectF(6, 3, 8, 5));
        break;
    case 4: // XY
        p.drawLine(QPointF(3, 3), QPointF(3, 17));
        p.drawLine(QPointF(3, 17), QPointF(17, 17));
        p.drawEllipse(QRectF(7, 6, 8, 8));
        break;
    case 5: // scroll
        p.drawLine(QPointF(3, 10), QPointF(17, 10));
        p.drawLine(QPointF(13, 6), QPointF(17, 10));
        p.drawLine(QPointF(13, 14), QPointF(17, 10));
        break;
    case 6: // full screen
        p.drawRect(QRectF(3, 3, 14, 14));
        p.drawLine(QPointF(6, 10), QPointF(14, 10));
        break;
    default: // acquisition
        p.setBrush(QColor(0x2e, 0x7d, 0x32));
        p.drawEllipse(QRectF(4, 4, 12, 12));
    }
    return QIcon(pix);
}

} // namespace

// ---- TMeter ----

TMeter::TMeter(QWidget *owner) : QFrame(owner)
{
    // The frame is set first because the text is later centred in contentsRect(), which leaves out
    // the frame's width.
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    QFont f(QStringLiteral("Arial"));
    setFont(f);
    SetFontSize(8);
}

// Sizes the meter from its font and keeps its bottom edge in place, so a larger font grows
// upwards. Size 10 at 96 dpi gives t = 13, a height of 13 + 4 + 4 = 21 and a digit width of 10;
// with 6 digits the meter is 7 * 10 = 70 wide, one digit being spare.
void TMeter::SetFontSize(int size)
{
    m_fontSize = size;
    const int t = size * logicalDpiY() / 72;
    const int h = t + 2 * (t / 5) + 4;
    const int bottom = y() + height();
    m_digitWidth = h * 5 / 10;
    setFixedSize((m_digits + 1) * m_digitWidth, h);
    move(x(), bottom - h);
    QFont f = font();
    f.setPointSize(size);
    setFont(f);
}

void TMeter::SetDigits(int n)
{
    // The width depends on the digit count, so the size is worked out again with the font size in
    // force.
    m_digits = n;
    SetFontSize(m_fontSize);
}

void TMeter::SetPosition(int left, int bottom)
{
    move(left, bottom - height());
}

void TMeter::SetValue(float x)
{
    // The unrounded number is kept beside the text; the precision affects only what is displayed.
    m_value = x;
    SetText(QString::asprintf("%.*f", m_precision, double(x)));
}

void TMeter::SetText(const QString &text)
{
    m_text = text;
    update();
}

void TMeter::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(kLime);
    p.setFont(font());
    p.drawText(contentsRect(), Qt::AlignCenter, m_text);
    // The frame is painted last, since the black fill covers the whole widget including its
    // border.
    QFrame::paintEvent(event);
}

// ---- TFmSAna ----

TFmSAna::TFmSAna(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port)
    : TProfilePanel(owner, {"FmSAna", 45512, Qt::Tool, "MS Sans Serif", ProfilePanelMsg::CloseAi, kAnaChannels},
                    profile, profile.Ai.Left, profile.Ai.Top, station, port)
    , m_block(profile.Ai)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildToolBar(layout);
    buildChart(layout);
    SbGraf = new QScrollBar(Qt::Horizontal, this);
    SbGraf->setObjectName(QStringLiteral("SbGraf"));
    SbGraf->setRange(0, 1);
    SbGraf->hide();
    layout->addWidget(SbGraf);
    PnView = new QFrame(this);
    PnView->setObjectName(QStringLiteral("PnView"));
    PnView->setFixedHeight(54);
    static_cast<QFrame *>(PnView)->setFrameStyle(QFrame::Box | QFrame::Plain);
    layout->addWidget(PnView);
    TmAquis = new QTimer(this);
    TmAquis->setObjectName(QStringLiteral("TmAquis"));
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageOrientation(QPageLayout::Landscape);
    // The channel panel does not exist yet at this call, so its captions, built from profile
    // units, are not part of the tree passed here.
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    // With no channel in use there is nothing to set up: the signals stay unconnected and the
    // channel controls are not created.
    if (closeWhenEmpty(usedChannels(m_block)))
        return;
    TbScroll->setChecked(true);
    if (m_block.Left <= 0)
        m_block.Left = 0;
    if (m_block.Top <= 0)
        m_block.Top = 0;
    // A zero size stands for "not stored yet" and gets 600 by 350; a negative position is pulled
    // to the screen origin above.
    if (m_block.Width == 0)
        m_block.Width = 600;
    if (m_block.Height == 0)
        m_block.Height = 350;
    setGeometry(m_block.Left, m_block.Top, m_block.Width, m_block.Height);
    buildChannelPanel();
    EdPontos->setText(QString::number(m_block.SrcPoints));
    m_pontosTaken = EdPontos->text();
    // A period index outside the list (an edited file) is taken as the default.
    CbInterval->setCurrentIndex(m_block.Interval >= 0 && m_block.Interval < 12 ? m_block.Interval : 3);
    TbGraf->setChecked(m_block.XyGraf == 1);

    // These action signals, and activated and editingFinished below, come from the user and not
    // from setChecked, setCurrentIndex or setText, so code can set the controls without running
    // the slots. The scroll bar's valueChanged is different: it fires on setValue too, which is
    // why advanceTo blocks it.
    connect(TbAquis, &QAction::triggered, this, &TFmSAna::AcAquisExecute);
    connect(TbZoomOut, &QAction::triggered, this, &TFmSAna::AcZoomOutExecute);
    connect(AcCopy, &QAction::triggered, this, &TFmSAna::AcCopyExecute);
    connect(AcSave, &QAction::triggered, this, &TFmSAna::AcSaveExecute);
    connect(AcPrint, &QAction::triggered, this, &TFmSAna::AcPrintExecute);
    connect(CbInterval, &QComboBox::activated, this, &TFmSAna::CbIntervalClick);
    connect(EdPontos, &QLineEdit::editingFinished, this, &TFmSAna::EdPontosEntered);
    connect(SbGraf, &QScrollBar::valueChanged, this, &TFmSAna::SbGrafChange);
    connect(TmAquis, &QTimer::timeout, this, &TFmSAna::TmAquisTimer);
    // Called by hand because setting the index did not run it. It needs the period and the minutes
    // text already in place, and showIdleAxes in turn needs the period.
    CbIntervalClick();
    showIdleAxes();
    showAcquisitionState();
    // FormDeactivate does nothing while this flag is set, so controls that are only half filled
    // cannot overwrite the profile. It is therefore cleared last.
    m_creating = false;
}

void TFmSAna::showIdleAxes()
{
    // Before the first acquisition the chart is already in the scale of the channel that
    // will be plotted first (the first ticked one, else the first in use), starting at 0 s.
    int first = -1;
    // Check holds null for a slot without a channel, so both searches test the pointer. The second
    // runs only if no box is ticked.
    for (int s = 0; s < kAnaChannels && first < 0; ++s)
        if (Check[size_t(s)] && Check[size_t(s)]->isChecked())
            first = s;
    for (int s = 0; s < kAnaChannels && first < 0; ++s)
        if (Check[size_t(s)])
            first = s;
    if (first < 0)
        return;
    const AnaInChannelStruct &c = m_block.Channels[size_t(first)];
    // An empty or reversed range is not applied; the axis then keeps the range it had.
    if (c.UeMax > c.UeMin)
        AxisY->setRange(c.UeMin, c.UeMax);
    m_step = float(period()) * 0.001f;
    // One step before zero means that no sample has been placed yet.
    m_time = -m_step;
    AxisX->setRange(0, m_step);
}

// Acquisition and view switches, cursor meters, time per screen, period and the picture actions.
void TFmSAna::buildToolBar(QVBoxLayout *layout)
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(20, 20));
    layout->addWidget(ToolBar1);
    const auto checkButton = [this](const char *name, const QString &text, int image, const QString &hint) {
        QAction *a = ToolBar1->addAction(toolImage(image), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        // Without a hint the action keeps its default tool tip, which Qt takes from its text.
        if (!hint.isEmpty())
            a->setToolTip(hint);
        return a;
    };
    TbAquis = checkButton("TbAquis", LoadText(60748), 7, LoadText(60749));
    TbGraf = checkButton("TbGraf", LoadText(60750), 4, {});
    TbZoomOut = checkButton("TbZoomOut", LoadText(60751), 6, LoadText(60752));
    TbScroll = checkButton("TbScroll", LoadText(60753), 5, {});
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("TbSepL"));
    const auto cursorMeter = [&](const QString &hint) {
        auto *meter = new TMeter(ToolBar1);
        meter->SetPrecision(1);
        meter->SetDigits(5);
        meter->setToolTip(hint);
        ToolBar1->addWidget(meter);
        return meter;
    };
    CursorX = cursorMeter(LoadText(60754));
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("TbSepR"));
    CursorY = cursorMeter(LoadText(60755));
    EdPontos = new QLineEdit(ToolBar1);
    EdPontos->setObjectName(QStringLiteral("EdPontos"));
    EdPontos->setFixedWidth(41);
    EdPontos->setToolTip(LoadText(60756));
    ToolBar1->addWidget(EdPontos);
    CbInterval = new QComboBox(ToolBar1);
    CbInterval->setObjectName(QStringLiteral("CbInterval"));
    CbInterval->setToolTip(LoadText(60757));
    const QString seconds = LoadText(60758);
    // The order must match Periods: the index picks the period in period() and is what the profile
    // stores. Moving an entry would change the meaning of saved profiles.
    CbInterval->addItems({QStringLiteral("500 ms"), QStringLiteral("800 ms"), seconds.arg(1), seconds.arg(2),
                          seconds.arg(5), seconds.arg(10), seconds.arg(15), seconds.arg(30),
                          QStringLiteral("1 min"), QStringLiteral("2 min"), QStringLiteral("5 min"),
                          QStringLiteral("10 min")});
    ToolBar1->addWidget(CbInterval);
    AcCopy = ToolBar1->addAction(toolImage(1), LoadText(60714));
    AcCopy->setObjectName(QStringLiteral("AcCopy"));
    AcCopy->setToolTip(LoadText(60759));
    AcSave = ToolBar1->addAction(toolImage(2), LoadText(60760));
    AcSave->setObjectName(QStringLiteral("AcSave"));
    AcSave->setToolTip(LoadText(60761));
    AcPrint = ToolBar1->addAction(toolImage(3), LoadText(60715));
    AcPrint->setObjectName(QStringLiteral("AcPrint"));
    AcPrint->setToolTip(LoadText(60762));
}

// A black chart with one hidden series a channel on shared axes.
void TFmSAna::buildChart(QVBoxLayout *layout)
{
    Chart1 = new QChart;
    Chart1->setBackgroundBrush(Qt::black);
    Chart1->setPlotAreaBackgroundVisible(false);
    Chart1->legend()->hide();
    Chart1->setAnimationOptions(QChart::NoAnimation);
    Chart1->setMargins(QMargins(4, 4, 4, 4));
    Chart1->setTitleBrush(kLime);
    Chart1->setTitleFont(QFont(QStringLiteral("Arial"), 9));
    AxisX = new QValueAxis(Chart1);
    AxisY = new QValueAxis(Chart1);
    const QColor axisColour(0, 255, 64), gridColour(64, 128, 128);
    for (QValueAxis *axis : {AxisX, AxisY}) {
        axis->setLineVisible(false);
        axis->setGridLineColor(gridColour);
        axis->setLabelsColor(kLime);
        axis->setLabelsFont(QFont(QStringLiteral("Arial"), 8));
        axis->setLinePenColor(axisColour);
    }
    Chart1->addAxis(AxisX, Qt::AlignBottom);
    Chart1->addAxis(AxisY, Qt::AlignLeft);
    const QColor seriesColours[4] = {Qt::red, Qt::green, Qt::yellow, Qt::blue};
    // Every slot gets a series, used or not, so Series can be indexed without a null test where
    // Check cannot. A series' visibility also serves as the mark that it takes part in the current
    // run: showPage and followLastSample skip hidden ones.
    for (int i = 0; i < kAnaChannels; ++i) {
        auto *s = new QLineSeries(Chart1);
        // Provisional colours; buildChannelPanel replaces them for the channels in use.
        s->setColor(i < 4 ? seriesColours[i] : QColor(Qt::red));
        s->setPointsVisible(false);
        Chart1->addSeries(s);
        s->attachAxis(AxisX);
        s->attachAxis(AxisY);
        s->setVisible(false);
        Series[size_t(i)] = s;
    }
    // The leading :: is needed because the member of the same name hides the class.
    ChartView = new ::ChartView(Chart1, this, this);
    ChartView->setObjectName(QStringLiteral("Chart1"));
    ChartView->setRenderHint(QPainter::Antialiasing, false);
    ChartView->setBackgroundBrush(Qt::black);
    layout->addWidget(ChartView, 1);
}

// Per used channel: its colour swatch, acquisition check box and value meter, side by side.
void TFmSAna::buildChannelPanel()
{
    int x = 4;
    // Each channel takes one column, and x moves on by the meter's width plus 4. At 96 dpi a meter
    // is 70 wide, so columns start at 4, 78, 152 and so on.
    addChannels(m_block, [&](int s, const AnaInChannelStruct &c) {
        auto *swatch = new QFrame(PnView);
        swatch->setGeometry(x, 2, 15, 15);
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, channelColour(s, c.Color));
        swatch->setPalette(pal);
        swatch->setToolTip(c.Desc);
        auto *check = new QCheckBox(QStringLiteral("[ ") + c.Unit + QStringLiteral(" ]"), PnView);
        check->setFont(QFont(QStringLiteral("Arial"), 8));
        check->setProperty("tag", s);
        check->setChecked(c.AquEn == 1);
        auto *meter = new TMeter(PnView);
        meter->SetDigits(6);
        meter->SetFontSize(10);
        meter->SetPrecision(c.Src == 2 ? 2 : 0);
        // The position is set after digits and font, because SetFontSize moves the meter to hold
        // its bottom edge. The top lands at 2 + 15 + 4 = 21.
        meter->move(x, swatch->geometry().bottom() + 1 + 4);
        meter->setToolTip(c.Desc);
        // The 19 is the swatch's 15 plus the gap of 4, so the check box ends flush with the meter
        // below it.
        check->setGeometry(swatch->geometry().right() + 1 + 4, 2, meter->width() - 19, 15);
        Swatch[size_t(s)] = swatch;
        Check[size_t(s)] = check;
        Meter[size_t(s)] = meter;
        Series[size_t(s)]->setColor(channelColour(s, c.Color));
        x += meter->width() + 4;
    });
}

TFmSAna::~TFmSAna()
{
    // The box may finish an edit while the tool bar deletes it, after this window's
    // fields are gone.
    disconnect(EdPontos, nullptr, this, nullptr);
}

int TFmSAna::period() const
{
    const int i = CbInterval->currentIndex();
    // With nothing selected the index is -1; the fourth entry is used then, the same default the
    // constructor takes.
    return i >= 0 && i < 12 ? Periods[i] : Periods[3];
}

// The page length is given in minutes but counted in points, so a new period changes it: one
// minute is 120 points at 500 ms and 60 at 1 s.
void TFmSAna::CbIntervalClick()
{
    TmAquis->setInterval(period());
    EdPontosChange();
}

void TFmSAna::EdPontosChange()
{
    QString text = EdPontos->text();
    float minutes = 0;
    try {
        minutes = ParseFloatText(text);
    } catch (const EConvertError &) {
        return;
    }
    // Written as a negation so that NaN is refused along with zero and negatives. Refused text
    // leaves the earlier page length in force.
    if (!(minutes > 0))
        return;
    const double points = std::trunc(double(minutes) * 60000.0 / period());
    // Clamped before the cast, as converting a double beyond the range of int is undefined. The
    // lower bound matters too: one minute at a 10 minute period gives 0.1, cut to 0, and 0 would
    // mean "no pages".
    m_pointsPerPage = int(std::clamp(points, 1.0, 1e9));
}

void TFmSAna::EdPontosEntered()
{
    const QString typed = EdPontos->text();
    // The signal comes on Enter and again when the box loses focus, so text already accepted is
    // passed over.
    if (typed == m_pontosTaken)
        return;
    bool taken = true;
    QString parsed = typed;
    try {
        taken = ParseFloatText(parsed) > 0;
    } catch (const EConvertError &) {
        taken = false;
    }
    if (taken) {
        m_pontosTaken = typed;
        EdPontosChange();
        return;
    }
    // The last accepted text goes back at once, so the next finished edit compares equal and the
    // message is not repeated.
    EdPontos->setText(m_pontosTaken);
    const QString said = LoadText(TxMinutesRefused).arg(LoadText(60756), typed.trimmed());
    // Said once the box has finished its edit: a box opened meanwhile would take its focus.
    QMetaObject::invokeMethod(
        this, [said] { ShowMessageBox(said, MkErw, MbFlags::DefButton1); }, Qt::QueuedConnection);
}

void TFmSAna::AcAquisExecute()
{
    const bool on = TbAquis->isChecked();
    // The ticked boxes decide which series StartChart clears and shows, so they are locked until
    // acquisition stops.
    for (QCheckBox *c : Check) {
        if (c)
            c->setEnabled(!on);
    }
    if (on) {
        // The chart is reset before the timer starts, so the first tick counts as step 0.
        StartChart();
        TmAquis->start();
    } else {
        TmAquis->stop();
    }
    // Must follow the start or stop, since the title is chosen by whether the timer is active.
    showAcquisitionState();
}

void TFmSAna::showAcquisitionState()
{
    // The chart has no title while it acquires; stopped, it says so and how to start.
    Chart1->setTitle(TmAquis->isActive() ? QString() : LoadText(TxAcquisitionOff));
}

QString TFmSAna::AcquisitionNote() const
{
    return Chart1->title();
}

// Resets the clock and the page, picks the first ticked slot as time base and sets the axes for
// time or XY plotting. The time base supplies the Y range in time mode and moves the clock in
// AddSample.
void TFmSAna::StartChart()
{
    m_step = float(period()) * 0.001f;
    m_time = -m_step;
    m_timePoints = 0;
    // A read outstanding from before belongs to no tick of the new chart.
    m_tick = 0;
    m_readTick = -1;
    m_page = 0;
    m_timeBase = -1;
    m_zoomedOut = TbZoomOut->isChecked() && !TbGraf->isChecked();
    for (int s = 0; s < kAnaChannels; ++s) {
        if (Check[size_t(s)] && Check[size_t(s)]->isChecked()) {
            m_timeBase = s;
            break;
        }
    }
    for (QLineSeries *s : Series)
        s->setVisible(false);
    SbGraf->hide();
    // With nothing ticked m_timeBase stays -1; RefreshView then still updates the meters but plots
    // no point.
    if (m_timeBase < 0)
        return;
    if (TbGraf->isChecked()) {
        // XY plotting needs channels in slots 0 and 1. If either is absent, all boxes and the XY
        // switch are cleared and the method runs again; that second run finds no time base and
        // returns above, so the recursion is one level deep.
        if (!Check[0] || !Check[1]) {
            for (QCheckBox *c : Check) {
                if (c)
                    c->setChecked(false);
            }
            TbGraf->setChecked(false);
            StartChart();
            return;
        }
        for (int s : {2, 3}) {
            if (Check[size_t(s)])
                Check[size_t(s)]->setChecked(false);
        }
        // Zero turns paging off: PageCount gives 1 and shown() accepts every x. That is needed
        // here because x is a channel value, not a time.
        m_pointsPerPage = 0;
        // Slot 1 runs along X and slot 0 along Y, matching the points RefreshView builds.
        AxisX->setRange(m_block.Channels[1].UeMin, m_block.Channels[1].UeMax);
        AxisY->setRange(m_block.Channels[0].UeMin, m_block.Channels[0].UeMax);
    } else {
        const AnaInChannelStruct &c = m_block.Channels[size_t(m_timeBase)];
        AxisY->setRange(c.UeMin, c.UeMax);
        EdPontosChange();
        // All series are hidden at this moment, so this sets the page and axis without reading
        // points left from the run before.
        showPage(0);
    }
    for (int s = 0; s < kAnaChannels; ++s) {
        if (Check[size_t(s)] && Check[size_t(s)]->isChecked()) {
            m_points[size_t(s)].clear();
            Series[size_t(s)]->clear();
            Series[size_t(s)]->setVisible(true);
        }
    }
}

void TFmSAna::TmAquisTimer()
{
    // Each tick is one step of the time axis. The read posted now plots at this tick's
    // time when it answers; a tick that finds the read before still outstanding stays a
    // gap, as does a channel whose read failed.
    const int tick = m_tick++;
    if (!Reading())
        m_readTick = tick;
    acquire();
}

int TFmSAna::PageCount() const
{
    if (m_pointsPerPage <= 0 || m_timePoints == 0)
        return 1;
    // Rounds up: at 120 points a page, 120 points fill one page and the 121st opens a second.
    return (m_timePoints + m_pointsPerPage - 1) / m_pointsPerPage;
}

// Gives the first and last time of a page. At 120 points and 0.5 s a step, a finished page 0
// covers 0 to 59.5 s and page 1 starts at 60 s. The last page ends at the latest sample instead,
// so at 70 s it covers 10.5 to 70 s and overlaps the page before it.
std::pair<double, double> TFmSAna::PageRange(int page) const
{
    const double width = double(std::max(m_pointsPerPage - 1, 1)) * m_step;
    if (page < PageCount() - 1) {
        const double from = double(page) * m_pointsPerPage * m_step;
        return {from, from + width};
    }
    // The page being filled spans what was acquired, at least one step, and once it holds
    // a page's points it scrolls with the last sample.
    const double to = double(m_time);
    const double from = std::max(0.0, to - width);
    // Before the first sample m_time is negative, so this gives 0 to one step and the axis never
    // gets an empty range.
    return {from, std::max(to, from + double(m_step))};
}

bool TFmSAna::shown(double x) const
{
    if (m_pointsPerPage <= 0 || m_zoomedOut)
        return true;
    const auto [from, to] = PageRange(m_page);
    // Half a step of slack absorbs the rounding of float times but is too small to let in a
    // neighbour: a page ending at 59.5 s accepts up to 59.75 s, not the point at 60 s.
    return x >= from - m_step / 2 && x <= to + m_step / 2;
}

void TFmSAna::showPage(int page)
{
    // Set before the filter below, because shown() tests against m_page and not against the
    // argument.
    m_page = page;
    if (m_pointsPerPage > 0 && !m_zoomedOut) {
        const auto [from, to] = PageRange(page);
        AxisX->setRange(from, to);
        // Drops a range left waiting by followLastSample; the next flush would otherwise move the
        // axis off this page.
        m_axisStale = false;
    }
    // The series hold what the screen shows: a repaint or a new point costs a page,
    // not the whole acquisition.
    for (int s = 0; s < kAnaChannels; ++s) {
        if (!Series[size_t(s)]->isVisible())
            continue;
        const QList<QPointF> &all = m_points[size_t(s)];
        QList<QPointF> page;
        for (const QPointF &p : all) {
            if (shown(p.x()))
                page.append(p);
        }
        Series[size_t(s)]->replace(page);
        // replace() has already told the chart, so this series needs no flush.
        m_stale[size_t(s)] = false;
    }
}

void TFmSAna::followLastSample()
{
    // Expects m_page to be the last page, as advanceTo checks before calling. With 120 points of
    // 0.5 s, the sample at 60 s moves the start to 0.5 s, and the point at 0 s falls below 0.25 s
    // and is removed.
    const auto [from, to] = PageRange(m_page);
    // A new axis range makes the chart lay out every series again: it is set once, with
    // the flush, not once a sample.
    m_pendingRange = {from, to};
    m_axisStale = true;
    // The flag keeps at most one new flush request pending however many samples arrive in between.
    if (!std::exchange(m_flushPosted, true))
        QMetaObject::invokeMethod(this, [this] { FlushSeries(); }, Qt::QueuedConnection);
    // The points that scrolled out on the left leave the series quietly; the chart hears
    // of it with the next flush.
    for (int s = 0; s < kAnaChannels; ++s) {
        QLineSeries *series = Series[size_t(s)];
        if (!series->isVisible())
            continue;
        int gone = 0;
        const int count = series->count();
        while (gone < count && series->at(gone).x() < from - m_step / 2)
            ++gone;
        if (gone == 0)
            continue;
        {
            const QSignalBlocker quiet(series);
            series->removePoints(0, gone);
        }
        markStale(s);
    }
}

void TFmSAna::markStale(int slot)
{
    if (std::exchange(m_stale[size_t(slot)], true))
        return;
    if (!std::exchange(m_flushPosted, true))
        QMetaObject::invokeMethod(this, [this] { FlushSeries(); }, Qt::QueuedConnection);
}

int TFmSAna::PointCount(int slot) const
{
    // Counts the points kept for the slot, not just those on the page; a slot out of range counts
    // as 0.
    return slot >= 0 && slot < kAnaChannels ? int(m_points[size_t(slot)].size()) : 0;
}

void TFmSAna::appendPoint(int slot, double x, double y)
{
    m_points[size_t(slot)].append(QPointF(x, y));
    // The point is kept even when it is off the page, so showPage can bring it back. The test uses
    // m_page and m_time, so advanceTo must come first.
    if (!shown(x))
        return;
    // The chart rebuilds a series' whole line each time it hears of a point: the series
    // takes its points quietly and the chart hears of them once, at the next turn of the
    // event loop or before it paints, so a sample costs the same on a full page.
    QLineSeries *series = Series[size_t(slot)];
    {
        const QSignalBlocker quiet(series);
        series->append(x, y);
    }
    markStale(slot);
}

// Runs from the queue, before a paint, and before a save or print. A queued call that arrives
// after another has done the work finds no marks and changes nothing.
void TFmSAna::FlushSeries() const
{
    m_flushPosted = false;
    if (std::exchange(m_axisStale, false))
        AxisX->setRange(m_pendingRange.first, m_pendingRange.second);
    for (int s = 0; s < kAnaChannels; ++s) {
        // Putting a series' own points back changes no data, but it sends the signal that the
        // blocked append and removePoints held back.
        if (std::exchange(m_stale[size_t(s)], false))
            Series[size_t(s)]->replace(Series[size_t(s)]->points());
    }
}

void TFmSAna::AddSample(int s, float value)
{
    // Only the time base moves the clock, so in a round of samples its value must come first; the
    // others are placed at the same time.
    if (s == m_timeBase)
        advanceTo(m_timePoints);
    appendPoint(s, double(m_time), double(value));
}

void TFmSAna::advanceTo(int step)
{
    // The page shown is the last one (it follows the samples) unless the user went back
    // to an earlier one, or a page filled while automatic scroll was off.
    const bool following = m_page >= PageCount() - 1;
    // Multiplied from the step number rather than added up, so rounding errors do not build up
    // over a long run and skipped steps leave gaps.
    m_time = float(step) * m_step;
    m_timePoints = step + 1;
    if (PageCount() > 1) {
        SbGraf->setMaximum(PageCount());
        SbGraf->show();
    }
    if (TbScroll->isChecked() && m_page < PageCount() - 1) {
        // Without the blocker, setValue would run SbGrafChange and refill the whole page on top of
        // the work done here.
        const QSignalBlocker block(SbGraf);
        SbGraf->setValue(PageCount() - 1);
        m_page = PageCount() - 1;
        // A view that was following already holds the recent points and needs only trimming by
        // followLastSample. One that sat on an earlier page must be filled anew.
        if (!following)
            showPage(m_page);
    } else if (following && m_page < PageCount() - 1) {
        // Automatic scroll off: the page that filled stays, shown whole.
        showPage(m_page);
    }
    if (m_pointsPerPage > 0 && !m_zoomedOut && m_page >= PageCount() - 1)
        followLastSample();
}

void TFmSAna::RefreshView()
{
    const bool xy = TbGraf->isChecked();
    // A read plots once, at the time of the tick that posted it; the view a late tick
    // shows while the read is outstanding plots nothing.
    const int tick = Reading() ? -1 : std::exchange(m_readTick, -1);
    const bool plot = m_timeBase >= 0 && tick >= 0;
    bool placed = false, xRead = false;
    forEachEntry([&](int s, const ReadRequest &entry) {
        if (entry.Status != 0) {
            Meter[size_t(s)]->SetText(QStringLiteral("??"));
            return;
        }
        const float value = presentedValue(entry, m_block.Channels[size_t(s)]);
        Meter[size_t(s)]->SetValue(value);
        xRead |= s == 0;
        if (!plot)
            return;
        if (Check[size_t(s)]->isChecked() && !xy) {
            // The clock moves once per read, at the first ticked channel that succeeded; the
            // channels after it share that time. If all of them fail, it does not move.
            if (!std::exchange(placed, true))
                advanceTo(tick);
            appendPoint(s, double(m_time), double(value));
        }
        // The pair needs both values from the same read. Meter 0 keeps its old number after a
        // failure, so xRead confirms that slot 0 was read in this pass, which relies on slot 0
        // being visited before slot 1.
        if (xy && s == 1 && xRead && Meter[0])
            appendPoint(0, double(value), double(Meter[0]->Value()));
    });
}

void TFmSAna::SbGrafChange(int page)
{
    // The bar's maximum is the page count, one more than the last page index, so its end position
    // must be brought back to the last page.
    showPage(std::clamp(page, 0, PageCount() - 1));
}

void TFmSAna::Chart1MouseMove(const QPointF &at)
{
    // No series has been chosen for the mapping until a run has a time base. All series share the
    // two axes, so any of them would give the same result.
    if (m_timeBase < 0)
        return;
    const QPointF v = Chart1->mapToValue(ChartView->mapToScene(at.toPoint()), Series[size_t(m_timeBase)]);
    CursorX->SetValue(float(v.x()));
    CursorY->SetValue(float(v.y()));
}

void TFmSAna::AcZoomOutExecute()
{
    if (TbZoomOut->isChecked()) {
        if (TbGraf->isChecked()) {
            // Zooming out applies to the time axis only, so in XY mode the button is released
            // again.
            TbZoomOut->setChecked(false);
            return;
        }
        // Set before showPage, so that shown() lets every point through and the series are filled
        // with the whole run.
        m_zoomedOut = true;
        m_axisStale = false;
        // The lower limit keeps the range from being empty when no time has passed or no sample
        // exists.
        AxisX->setRange(0, std::max(double(m_time), 0.001));
        showPage(m_page);
    } else if (!TbGraf->isChecked()) {
        m_zoomedOut = false;
        // Leaving the zoom goes to the latest page, not to the one seen before it.
        showPage(PageCount() - 1);
    }
}

void TFmSAna::AcCopyExecute()
{
    QApplication::clipboard()->setPixmap(ChartView->grab());
}

bool TFmSAna::SaveChart(const QString &fileName) const
{
    // Rendering to SVG draws the scene directly and raises no paint event on the view, so waiting
    // points must be delivered here.
    FlushSeries();
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("svg")) {
        QSvgGenerator svg;
        svg.setFileName(fileName);
        svg.setSize(ChartView->size());
        svg.setViewBox(QRect(QPoint(0, 0), ChartView->size()));
        svg.setTitle(windowTitle());
        QPainter p;
        if (!p.begin(&svg))
            return false;
        ChartView->render(&p);
        return p.end();
    }
    // A suffix other than svg or png, or none, is written in BMP format.
    return ChartView->grab().save(fileName, ext == QLatin1String("png") ? "PNG" : "BMP");
}

void TFmSAna::AcSaveExecute()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setWindowTitle(LoadText(60763));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QStringList filters = {LoadText(60764).arg(QStringLiteral("Bitmap")) + QStringLiteral(" (*.bmp)"),
                                 LoadText(60764).arg(QStringLiteral("PNG")) + QStringLiteral(" (*.png)"),
                                 LoadText(60764).arg(QStringLiteral("SVG")) + QStringLiteral(" (*.svg)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("BMP"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    QString file = dialog.selectedFiles().first();
    const int filter = int(filters.indexOf(dialog.selectedNameFilter()));
    // Same order as the filters above, as one index serves both.
    const char *exts[] = {"bmp", "png", "svg"};
    if (QFileInfo(file).suffix().isEmpty() && filter >= 0)
        file += QLatin1Char('.') + QString::fromLatin1(exts[filter]);
    if (!SaveChart(file))
        ShowMessageId(-1);
}

// The chart and the view around it each have a brush; changing just one would leave a border in
// the old colour.
void TFmSAna::setBackground(const QColor &colour)
{
    Chart1->setBackgroundBrush(colour);
    ChartView->setBackgroundBrush(colour);
    Chart1->update();
}

void TFmSAna::PrintChart(QPrinter &printer)
{
    // Set again for each print because the dialog works on the same printer object and may have
    // changed it. It has to come before painting begins.
    printer.setPageOrientation(QPageLayout::Landscape);
    FlushSeries();
    setBackground(Qt::white);
    QPainter p;
    if (p.begin(&printer)) {
        ChartView->render(&p, QRectF(p.viewport()));
        p.end();
    }
    // Outside the if, so the screen turns black again even when the printer could not be opened.
    setBackground(Qt::black);
}

void TFmSAna::AcPrintExecute()
{
    QPrintDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintChart(*m_printer);
}

void TFmSAna::FormDeactivate()
{
    if (m_creating)
        return;
    // The chart window is placed by its client geometry (setGeometry), not its frame.
    bool changed = storePosition(geometry().topLeft());
    // The |= form always calls store(); with || the first change would skip all the later ones.
    changed |= store(m_block.Width, width());
    changed |= store(m_block.Height, height());
    bool ok = false;
    const int points = EdPontos->text().trimmed().toInt(&ok);
    // Text that is not a whole number above zero leaves the stored value as it was.
    if (ok && points > 0)
        changed |= store(m_block.SrcPoints, points);
    changed |= store(m_block.Interval, CbInterval->currentIndex());
    changed |= store(m_block.XyGraf, TbGraf->isChecked() ? 1 : 0);
    for (int s = 0; s < kAnaChannels; ++s) {
        // Slots without a channel have no box, and their stored setting stays untouched.
        if (Check[size_t(s)])
            changed |= store(m_block.Channels[size_t(s)].AquEn, Check[size_t(s)]->isChecked() ? 1 : 0);
    }
    if (changed)
        m_profile.Modified = 1;
}

