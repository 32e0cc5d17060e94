#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ui/TProfilePanel.h"

#include <QFrame>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <array>
#include <memory>
#include <utility>

class QAction;
class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QPrinter;
class QScrollBar;
class QTimer;
class QToolBar;
class QValueAxis;
class QVBoxLayout;
class TMplComPort;

// A numeric readout: lime digits on black in a bevelled box, sized by its font size and
// its number of digit cells.
class TMeter : public QFrame
{
    Q_OBJECT
public:
    explicit TMeter(QWidget *owner);

    void SetFontSize(int size);
    void SetDigits(int n);
    void SetPosition(int left, int bottom);
    void SetPrecision(int n) { m_precision = n; }
    void SetValue(float x);
    void SetText(const QString &text);
    QString Text() const { return m_text; }
    float Value() const { return m_value; }
    int Precision() const { return m_precision; }
    int Digits() const { return m_digits; }
    int DigitWidth() const { return m_digitWidth; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_value = 0;
    int m_precision = 0;
    int m_digits = 4;
    int m_digitWidth = 0;
    int m_fontSize = 8;
    QString m_text;
};

// The analog input panel: reads the used channels of the profile's Ai block at a chosen
// period, shows each in presentation units on a meter and plots the ticked ones against
// time or, in XY mode, channel 1 against channel 0. The chart pages by a number of
// minutes a screen, zooms out to the whole acquisition, copies, saves and prints.
class TFmSAna : public TProfilePanel
{
    Q_OBJECT
public:
    static constexpr int Periods[12] = {500, 800, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000};

    TFmSAna(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port);
    ~TFmSAna() override;

    void CbIntervalClick();
    void EdPontosChange();
    // The minutes a screen typed (Enter or leaving the box): a number above 0 is taken,
    // anything else is said with the box's name and the text taken before shown again.
    void EdPontosEntered();
    void AcAquisExecute();
    void StartChart();
    void TmAquisTimer();
    void RefreshView() override;
    void SbGrafChange(int page);
    void AcZoomOutExecute();
    void AcCopyExecute();
    void AcSaveExecute();
    void AcPrintExecute();
    // Also keeps the size, the points a page and the ticked channels.
    void FormDeactivate() override;
    // The chart's mouse position in the time-base channel's scales.
    void Chart1MouseMove(const QPointF &at);

    // Plots one value of a ticked channel in time mode: the time-base channel advances
    // the time one step (and the page, with automatic scroll) before its point.
    void AddSample(int slot, float value);
    // Tells the chart of the points its series took since it last heard (appendPoint);
    // runs by itself at the next turn of the event loop and before the chart's widget
    // paints. Whoever renders the chart's scene directly (QGraphicsView::render) calls it first.
    void FlushSeries() const;
    // Points of a channel since acquisition started (the series holds the shown page).
    int PointCount(int slot) const;
    int PointsPerPage() const { return m_pointsPerPage; }
    int PageCount() const;
    int CurrentPage() const { return m_page; }
    int TimeBase() const { return m_timeBase; }
    // The time span (s) page `page` shows in time mode: a page before the last one its
    // whole width; the last one what was acquired on it, scrolling with the last sample
    // once it spans a page.
    std::pair<double, double> PageRange(int page) const;
    // What the chart says about acquisition: empty while it acquires.
    QString AcquisitionNote() const;
    float Time() const { return m_time; }
    // Saves the chart's picture by the file's kind: BMP, PNG or SVG; false on failure.
    bool SaveChart(const QString &fileName) const;
    // Draws the chart on `printer` in landscape, on white.
    void PrintChart(QPrinter &printer);

    QToolBar *ToolBar1;
    QAction *TbAquis;
    QAction *TbGraf;
    QAction *TbZoomOut;
    QAction *TbScroll;
    QAction *AcCopy;
    QAction *AcSave;
    QAction *AcPrint;
    QLineEdit *EdPontos;
    QComboBox *CbInterval;
    QChartView *ChartView;
    QChart *Chart1;
    QValueAxis *AxisX;
    QValueAxis *AxisY;
    std::array<QLineSeries *, kAnaChannels> Series{};
    QScrollBar *SbGraf;
    QWidget *PnView;
    QTimer *TmAquis;
    TMeter *CursorX;
    TMeter *CursorY;
    std::array<QFrame *, kAnaChannels> Swatch{};
    std::array<QCheckBox *, kAnaChannels> Check{};
    std::array<TMeter *, kAnaChannels> Meter{};
    // The printer AcPrint prints on, landscape (its dialog may change it).
    QPrinter *Printer() const { return m_printer.get(); }

private:
    void buildToolBar(QVBoxLayout *layout);
    void buildChart(QVBoxLayout *layout);
    void buildChannelPanel();
    int period() const;
    void showPage(int page);
    bool shown(double x) const;
    void appendPoint(int slot, double x, double y);
    // Moves the last page's axis to the last sample and drops what scrolled out of it.
    void followLastSample();
    // Moves the time axis to step `step` (0: the first sample), the page following.
    void advanceTo(int step);
    // A series took points the chart has not heard of: a flush is posted.
    void markStale(int slot);
    void showIdleAxes();
    void showAcquisitionState();
    void setBackground(const QColor &colour);

    AnaInPanelStruct &m_block;
    float m_step = 0;
    float m_time = 0;
    int m_timeBase = -1;
    int m_pointsPerPage = 50;
    QString m_pontosTaken; // the minutes-a-screen text last taken
    int m_page = 0;
    int m_timePoints = 0;
    // Acquisition ticks since the chart started, and the tick whose read is outstanding
    // (-1: none to plot).
    int m_tick = 0;
    int m_readTick = -1;
    bool m_zoomedOut = false;
    std::array<QList<QPointF>, kAnaChannels> m_points;
    // Series holding points the chart has not been told of, and whether a flush is posted.
    mutable std::array<bool, kAnaChannels> m_stale{};
    mutable bool m_flushPosted = false;
    // The last page's axis range waiting for the flush.
    mutable bool m_axisStale = false;
    std::pair<double, double> m_pendingRange;
    std::unique_ptr<QPrinter> m_printer;
};
