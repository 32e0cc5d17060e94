#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmSAna.h"
#include "korvel/online/ui/TFmSDig.h"
#include "korvel/online/ui/TfmProfile.h"
#include "support/Texts.h"
#include "support/ui/TTrafficLight.h"
#include "tests/GuiTestApp.h"
#include "tests/LanguageCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using accesstest::kStation;

// Operands of the double's controller, read and set by index.
struct Operands {
    testdouble::ControllerModel &m;
    void setR(int i, uint8_t v)
    {
        QByteArray a = m.operands(0);
        a[i] = char(v);
        m.setOperands(0, a);
    }
    uint8_t r(int i) const { return uint8_t(m.operands(0).at(i)); }
    void setM(int i, int16_t v)
    {
        QByteArray a = m.operands(1);
        a[2 * i] = char(v & 0xFF);
        a[2 * i + 1] = char((uint16_t(v) >> 8) & 0xFF);
        m.setOperands(1, a);
    }
    int16_t mWord(int i) const
    {
        const QByteArray a = m.operands(1);
        return int16_t(uint8_t(a.at(2 * i)) | (uint8_t(a.at(2 * i + 1)) << 8));
    }
    void setD(int i, float v)
    {
        QByteArray a = m.operands(2);
        std::memcpy(a.data() + 4 * i, &v, 4);
        m.setOperands(2, a);
    }
    float d(int i) const
    {
        float v;
        std::memcpy(&v, m.operands(2).constData() + 4 * i, 4);
        return v;
    }
};

class ProfilePanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("online_tests");
        SetTextLanguage(0);
        previous = SetMessagePresenter(&presenter);
        ASSERT_TRUE(pty.open());
        TFmPerfilFile::ResetProfile(profile);
    }
    void TearDown() override { SetMessagePresenter(previous); }
    int requests(int command) const { return int(pty.requestsOf(command).size()); }
    // The panel's read answered (its view shows it).
    static bool answered(const TProfilePanel &w) { return ProcessEventsUntil([&w] { return !w.Reading(); }, 30000); }
    // Drives a panel through a controller that stops answering and comes back: a tick
    // returns with its read outstanding while the window's timers go on; a tick that finds
    // it outstanding shows the channel as unknown and asks nothing more; the failure
    // shows; once the controller answers the next tick shows `back`.
    template <class Panel>
    void silentController(Panel &w, const std::function<QString()> &shown, const QString &value,
                          const QString &unknown, const QString &back)
    {
        tick(w);
        ASSERT_EQ(shown(), value);
        pty.dbl.queueFault(testdouble::Fault::drop(), 1000);
        SilentLineProbe probe(pty.port.get());
        probe.start();
        w.TmAquisTimer();
        const int outstanding = pty.port->PendingRequests();
        EXPECT_GT(outstanding, 0) << "the tick returned with its read on the worker";
        EXPECT_EQ(shown(), value) << "nothing is known yet";
        w.TmAquisTimer();
        EXPECT_EQ(shown(), unknown) << "late";
        EXPECT_EQ(pty.port->PendingRequests(), outstanding) << "no second read while one is outstanding";
        ASSERT_TRUE(answered(w));
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
        EXPECT_EQ(probe.heldRequests(), 0) << "a read held the window thread while the controller was silent";
        EXPECT_EQ(shown(), unknown) << "failed";
        pty.dbl.clearFaults();
        tick(w);
        EXPECT_EQ(shown(), back);
    }
    // One acquisition tick and its answer.
    template <class Panel>
    static void tick(Panel &w)
    {
        w.TmAquisTimer();
        ASSERT_TRUE(answered(w));
    }

    accesstest::DeviceOnPty pty{4};
    Operands ops{pty.device.model()};
    ProfileConfigStruct profile;
    QueuePresenter presenter;
    MessagePresenter *previous = nullptr;
    QWidget owner;
};

} // namespace

// Two channels on bits of one M word cost one read a tick and follow their own bits; a
// contact is on for any byte but 0; an identifier the controller refuses greys its own
// row only.
TEST_F(ProfilePanels, DigitalInputsReadEachOperandOnce)
{
    profile.Di.Count = 5;
    profile.Di.Channels[0] = {2, 100, 0, QStringLiteral("bit 0")};
    profile.Di.Channels[1] = {2, 100, 5, QStringLiteral("bit 5")};
    profile.Di.Channels[2] = {1, 7, 0, QStringLiteral("contato")};
    profile.Di.Channels[3] = {0, 0, 0, QString()};
    profile.Di.Channels[4] = {1, 5000, 0, QStringLiteral("recusado")};
    ops.setM(100, 0x0021 ^ 0x0020); // bit 0 on, bit 5 off
    ops.setR(7, 7);
    TFmSDig w(&owner, profile, kStation, pty.port.get());
    EXPECT_EQ(w.UsedCount(), 4);
    EXPECT_EQ(w.Table().Count(), 3);
    EXPECT_EQ(w.ValueBox(3), nullptr);
    // Each row names its operand before the descriptor.
    EXPECT_EQ(w.DescBox(0)->text(), QStringLiteral("M0100.0 bit 0"));
    EXPECT_EQ(w.DescBox(1)->text(), QStringLiteral("M0100.5 bit 5"));
    EXPECT_EQ(w.DescBox(2)->text(), QStringLiteral("R0007 contato"));
    EXPECT_EQ(w.DescBox(2)->toolTip(), QStringLiteral("R0007"));
    EXPECT_EQ(w.TmAquis->interval(), 1000);
    EXPECT_FALSE(w.TmAquis->isActive());
    EXPECT_EQ(profile.Di.Left, 600);
    w.CbInterval->setCurrentIndex(3);
    w.CbIntervalClick();
    EXPECT_EQ(w.TmAquis->interval(), 300);

    pty.dbl.clearLog();
    tick(w);
    EXPECT_EQ(requests(145), 1) << "one M read for both bits";
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Verde);
    EXPECT_EQ(w.Light(1)->trafficLight(), st1Vermelho);
    EXPECT_EQ(w.ValueBox(1)->text(), QStringLiteral(" [0] "));
    EXPECT_EQ(w.Light(2)->trafficLight(), st1Verde);
    EXPECT_EQ(w.Light(4)->trafficLight(), st1Cinza);
    EXPECT_EQ(w.ValueBox(4)->text(), QStringLiteral(" [?] "));

    ops.setM(100, 0x0020);
    tick(w);
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Vermelho);
    EXPECT_EQ(w.Light(1)->trafficLight(), st1Verde);
    EXPECT_EQ(w.Light(1)->toolTip(), QStringLiteral("Ligado"));
    w.show();
    shot(&w, QStringLiteral("ProfilePanels_digital_inputs"));

    // A reply lost mid-tick greys that channel only; the next tick recovers it.
    pty.dbl.queueFault(testdouble::Fault::drop());
    tick(w);
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Cinza);
    EXPECT_EQ(w.Light(2)->trafficLight(), st1Verde);
    tick(w);
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Vermelho);

    w.CbEnable->click();
    EXPECT_TRUE(w.TmAquis->isActive());
}

TEST_F(ProfilePanels, DigitalOutputsToggleTheirChannel)
{
    profile.Do.Count = 3;
    profile.Do.Channels[0] = {1, 10, 0, QStringLiteral("R 10")};
    profile.Do.Channels[1] = {2, 200, 15, QStringLiteral("M 200.15")};
    profile.Do.Channels[2] = {2, 201, 16, QStringLiteral("bit fora")};
    ops.setR(10, 0);
    ops.setM(200, 0x0101);
    ops.setM(201, 0x1234);
    TFmCDig w(&owner, profile, kStation, pty.port.get());
    EXPECT_EQ(profile.Do.Top, 350);
    ASSERT_TRUE(answered(w));
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Vermelho);

    w.ToggleChannel(0);
    EXPECT_EQ(ops.r(10), 255);
    EXPECT_EQ(w.ValueBox(0)->text(), QStringLiteral(" [1] "));
    QTest::mouseClick(w.Light(0), Qt::LeftButton);
    EXPECT_EQ(ops.r(10), 0);

    w.ToggleChannel(1);
    EXPECT_EQ(ops.mWord(200), int16_t(0x8101));
    EXPECT_EQ(w.Light(1)->trafficLight(), st1Verde);

    // A bit outside the word reads as off and toggles nothing.
    pty.dbl.clearLog();
    w.ToggleChannel(2);
    EXPECT_EQ(requests(149), 0);
    EXPECT_EQ(ops.mWord(201), 0x1234);
    EXPECT_EQ(w.Light(2)->trafficLight(), st1Vermelho);

    // A refused write shows its code; the value stays.
    presenter.texts.clear();
    pty.dbl.queueFault(testdouble::Fault::late(0), 3); // the three reads pass
    pty.dbl.queueFault(testdouble::Fault::status(6));  // the write is refused
    w.ToggleChannel(0);
    EXPECT_EQ(presenter.texts.size(), 1);
    EXPECT_EQ(w.ValueBox(0)->text(), QStringLiteral(" [0] "));
    w.show();
    shot(&w, QStringLiteral("ProfilePanels_digital_outputs"));
}

// A silent controller leaves the digital panels' window free: the input panel's ticks show
// the channel unknown while late or failed and its state once it answers; a toggle of the
// output panel waits with its lights taking no click, writes nothing and shows the
// channel unknown.
TEST_F(ProfilePanels, DigitalPanelsStayResponsiveWhileTheControllerIsSilent)
{
    profile.Di.Count = 1;
    profile.Di.Channels[0] = {1, 7, 0, QStringLiteral("contato")};
    profile.Do.Count = 1;
    profile.Do.Channels[0] = {1, 10, 0, QStringLiteral("saída")};
    ops.setR(7, 1);
    ops.setR(10, 0);
    TFmSDig in(&owner, profile, kStation, pty.port.get());
    const auto state = [&in] {
        return in.ValueBox(0)->text() + (in.Light(0)->trafficLight() == st1Cinza ? QStringLiteral("grey") : QString());
    };
    in.show();
    ASSERT_NO_FATAL_FAILURE(silentController(in, state, QStringLiteral(" [1] "), QStringLiteral(" [?] grey"), QStringLiteral(" [1] ")));
    shot(&in, QStringLiteral("ProfilePanels_digital_inputs_back"));

    TFmCDig out(&owner, profile, kStation, pty.port.get());
    ASSERT_TRUE(answered(out));
    ASSERT_EQ(out.ValueBox(0)->text(), QStringLiteral(" [0] "));
    pty.dbl.queueFault(testdouble::Fault::drop(), 1000);
    bool held = false;
    QTimer::singleShot(0, &out, [&] { held = !out.Light(0)->isEnabled(); });
    out.ToggleChannel(0);
    EXPECT_TRUE(held) << "a timer ran during the wait, the light taking no click";
    EXPECT_TRUE(out.Light(0)->isEnabled());
    EXPECT_EQ(out.ValueBox(0)->text(), QStringLiteral(" [?] "));
    EXPECT_EQ(ops.r(10), 0);
    pty.dbl.clearFaults();
}

TEST_F(ProfilePanels, AnalogOutputsScaleTypedValues)
{
    profile.Ao.Count = 3;
    auto &m = profile.Ao.Channels[0];
    m.Src = 1;
    m.Id = 30;
    m.Desc = QStringLiteral("Velocidade");
    auto &d = profile.Ao.Channels[1];
    d = m;
    d.Src = 2;
    d.Id = 31;
    auto &flat = profile.Ao.Channels[2];
    flat = m;
    flat.Id = 32;
    flat.UeMin = flat.UeMax = 7;
    ops.setM(30, 4095);
    ops.setD(31, 2047.5f);
    ops.setM(32, 1);
    TFmCAna w(&owner, profile, kStation, pty.port.get());
    ASSERT_TRUE(answered(w));
    EXPECT_EQ(w.Edit(0)->text(), QStringLiteral("100"));
    EXPECT_EQ(w.Edit(1)->text(), QStringLiteral("50.00"));
    EXPECT_EQ(w.Light(0)->trafficLight(), st1Verde);
    EXPECT_EQ(w.DescBox(0)->text(), QStringLiteral("[?] Velocidade"));

    const struct {
        int slot;
        const char *typed;
        double written;
    } cases[] = {{0, "50", 2047}, {0, "150", 4095}, {0, "-20", 0}, {1, "50", 2047.5}, {1, "12,5", 511.875},
                 {2, "99", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        w.Edit(c.slot)->setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(w.Light(c.slot)->trafficLight(), st1Cinza) << "pending";
        w.TransferChannel(c.slot);
        EXPECT_EQ(w.Light(c.slot)->trafficLight(), st1Vermelho);
        EXPECT_TRUE(w.SigTimer->isActive());
        const double now = c.slot == 1 ? double(ops.d(31)) : double(ops.mWord(c.slot == 0 ? 30 : 32));
        EXPECT_DOUBLE_EQ(now, c.written);
        w.SigTimerTimer();
        EXPECT_FALSE(w.SigTimer->isActive());
        ASSERT_TRUE(answered(w));
        EXPECT_EQ(w.Light(c.slot)->trafficLight(), st1Verde);
    }

    // No number: 19280 and nothing written.
    presenter.texts.clear();
    pty.dbl.clearLog();
    w.Edit(0)->setText(QStringLiteral("abc"));
    w.TransferChannel(0);
    EXPECT_EQ(requests(149), 0);
    EXPECT_EQ(presenter.texts.size(), 1);

    // A raw value an M word cannot hold is refused, not cut.
    profile.Ao.Channels[0].IrMax = 100000;
    w.Edit(0)->setText(QStringLiteral("100"));
    w.TransferChannel(0);
    EXPECT_EQ(requests(149), 0);
    EXPECT_EQ(presenter.texts.size(), 2);
    w.show();
    shot(&w, QStringLiteral("ProfilePanels_analog_outputs"));
}

TEST_F(ProfilePanels, AnalogInputsShowScaledValuesAndPage)
{
    profile.Ai.Count = 3;
    for (int s = 0; s < 3; ++s) {
        auto &c = profile.Ai.Channels[size_t(s)];
        c.Src = 1;
        c.Id = 40;
        c.AquEn = 1;
        c.Color = 0x0000FF;
    }
    profile.Ai.Channels[1].UeMax = 1000;
    profile.Ai.Channels[2].Src = 2;
    profile.Ai.Channels[2].Id = 41;
    profile.Ai.Interval = 0;
    profile.Ai.SrcPoints = 10;
    ops.setM(40, 2048);
    ops.setD(41, 5000);
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    EXPECT_EQ(w.Table().Count(), 2) << "two channels on M 40 share one read";
    EXPECT_EQ(w.TmAquis->interval(), 500);
    EXPECT_EQ(w.PointsPerPage(), 1200);
    w.EdPontos->setText(QStringLiteral("0,05"));
    w.EdPontosChange();
    EXPECT_EQ(w.PointsPerPage(), 6);
    w.EdPontos->setText(QStringLiteral("x"));
    w.EdPontosChange();
    EXPECT_EQ(w.PointsPerPage(), 6);

    w.TbAquis->trigger();
    EXPECT_TRUE(w.TmAquis->isActive());
    EXPECT_FALSE(w.Check[0]->isEnabled());
    w.TmAquis->stop();
    EXPECT_EQ(w.TimeBase(), 0);
    pty.dbl.clearLog();
    for (int i = 0; i < 13; ++i)
        tick(w);
    EXPECT_EQ(requests(145), 13);
    EXPECT_EQ(w.Meter[0]->Text(), QStringLiteral("50"));
    EXPECT_EQ(w.Meter[1]->Text(), QStringLiteral("500"));
    EXPECT_EQ(w.Meter[2]->Text(), QStringLiteral("100.00"));
    EXPECT_EQ(w.PointCount(0), 13);
    EXPECT_EQ(w.PageCount(), 3);
    // The last page scrolls with the last sample once a page is full: six points of the
    // last 2.5 s.
    w.FlushSeries();
    EXPECT_EQ(w.Series[0]->count(), 6) << "the chart holds the page it shows";
    EXPECT_DOUBLE_EQ(w.AxisX->min(), 3.5);
    EXPECT_DOUBLE_EQ(w.AxisX->max(), 6.0);
    EXPECT_EQ(w.CurrentPage(), 2) << "automatic scroll follows the last page";
    EXPECT_TRUE(w.SbGraf->isVisibleTo(&w));
    EXPECT_FLOAT_EQ(w.Time(), 6.0f);

    // A failed read shows "??" and plots nothing for that channel.
    pty.dbl.queueFault(testdouble::Fault::late(0));
    pty.dbl.queueFault(testdouble::Fault::status(6));
    tick(w);
    EXPECT_EQ(w.Meter[2]->Text(), QStringLiteral("??"));
    EXPECT_EQ(w.PointCount(2), 13);
    EXPECT_EQ(w.PointCount(0), 14);
    w.TbZoomOut->trigger();
    EXPECT_EQ(w.Series[0]->count(), 14) << "zoomed out: the whole acquisition";
    w.SbGrafChange(0);
    w.TbZoomOut->trigger();
    EXPECT_EQ(w.Series[0]->count(), 6) << "back on the last page";

    QTemporaryDir dir;
    for (const char *name : {"c.bmp", "c.png", "c.svg"}) {
        const QString file = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(w.SaveChart(file)) << name;
        EXPECT_GT(QFile(file).size(), 100) << name;
    }
    EXPECT_TRUE(QFile(dir.filePath(QStringLiteral("c.svg"))).open(QIODevice::ReadOnly));
    w.show();
    shot(&w, QStringLiteral("ProfilePanels_analog_inputs"));

    // XY mode needs slots 0 and 1: with slot 1 not in use everything is unticked.
    w.TbAquis->trigger();
    profile.Ai.Channels[1].Src = 0;
    TFmSAna xy(&owner, profile, kStation, pty.port.get());
    xy.TbGraf->setChecked(true);
    xy.StartChart();
    EXPECT_FALSE(xy.TbGraf->isChecked());
    EXPECT_FALSE(xy.Check[0]->isChecked());
    EXPECT_EQ(xy.TimeBase(), -1);
    tick(xy);
    EXPECT_EQ(xy.PointCount(0), 0);
}

// A silent controller leaves the chart's window free; the meter shows "??" while the
// answer is late or failed, and the sample that did not come leaves its place on the time
// axis empty: the value read once the controller answers is plotted at its own tick.
TEST_F(ProfilePanels, AnalogInputsStayResponsiveWhileTheControllerIsSilent)
{
    profile.Ai.Count = 1;
    auto &c = profile.Ai.Channels[0];
    c.Src = 1;
    c.Id = 40;
    c.AquEn = 1;
    profile.Ai.Interval = 0; // 0.5 s a tick
    ops.setM(40, 2048);
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    w.TbAquis->trigger();
    w.TmAquis->stop();
    w.show();
    const auto meter = [&w] { return w.Meter[0]->Text(); };
    ASSERT_NO_FATAL_FAILURE(silentController(w, meter, QStringLiteral("50"), QStringLiteral("??"), QStringLiteral("50")));
    // Ticks 0 and 3 answered; 1 failed and 2 came while 1 was outstanding.
    EXPECT_EQ(w.PointCount(0), 2);
    EXPECT_FLOAT_EQ(w.Time(), 1.5f);
    w.FlushSeries();
    ASSERT_EQ(w.Series[0]->count(), 2);
    EXPECT_DOUBLE_EQ(w.Series[0]->at(1).x(), 1.5);
    shot(&w, QStringLiteral("ProfilePanels_analog_inputs_back"));
}

// Samples taken with no turn of the event loop between them are in the series at once
// and on the next picture of the chart, which hears of them once, not once a sample.
TEST_F(ProfilePanels, AnalogChartDrawsSamplesTakenBetweenPaints)
{
    profile.Ai.Count = 1;
    auto &c = profile.Ai.Channels[0];
    c.Src = 1;
    c.Id = 40;
    c.AquEn = 1;
    c.Color = 0x0000FF;
    profile.Ai.Interval = 0;
    profile.Ai.SrcPoints = 10; // 1200 points a page
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    w.resize(600, 350);
    w.StartChart();
    QLineSeries *series = w.Series[0];
    int told = 0;
    QObject::connect(series, &QXYSeries::pointsReplaced, [&told] { ++told; });
    QObject::connect(series, &QXYSeries::pointAdded, [&told] { ++told; });
    for (int i = 0; i < 300; ++i)
        w.AddSample(0, float(i % 100));
    EXPECT_EQ(series->count(), 300);
    EXPECT_EQ(told, 0);
    const QImage picture = w.ChartView->grab().toImage();
    EXPECT_EQ(told, 1) << "the paint told the chart of the new points";
    int traced = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            traced += picture.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(traced, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1) << "nothing was left to tell";
    w.AddSample(0, 50.0f);
    EXPECT_TRUE(ProcessEventsUntil([&told] { return told == 2; }, 10000)) << "the event loop tells the chart";
}

// The panel opens stopped and says so in its chart, already in the scale of the channel it
// will plot. Acquiring, the time axis spans what was acquired: a minute of 2-s samples
// with 100 minutes a screen fills the plot's width (the axis was 0..5998 s, the trace a
// few pixels at its left); once a page is full the axis scrolls with the last sample,
// and an earlier page shows whole.
TEST_F(ProfilePanels, AnalogChartSpansWhatWasAcquired)
{
    profile.Ai.Count = 1;
    auto &c = profile.Ai.Channels[0];
    c.Src = 1;
    c.Id = 40;
    c.AquEn = 1;
    c.Color = 0x0000FF;
    c.UeMin = -10;
    c.UeMax = 110;
    profile.Ai.Interval = 3; // 2 s
    profile.Ai.SrcPoints = 100;
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    w.resize(600, 350);
    w.show();
    EXPECT_EQ(w.AcquisitionNote(), LoadText(59150));
    EXPECT_TRUE(w.AcquisitionNote().startsWith(QStringLiteral("Aquisição desligada")));
    EXPECT_DOUBLE_EQ(w.AxisY->min(), -10);
    EXPECT_DOUBLE_EQ(w.AxisY->max(), 110);
    shot(&w, QStringLiteral("ProfilePanels_analog_acquisition_off"));

    w.TbAquis->trigger();
    EXPECT_TRUE(w.AcquisitionNote().isEmpty());
    w.TmAquis->stop();
    EXPECT_EQ(w.PointsPerPage(), 3000);
    for (int i = 0; i < 31; ++i)
        w.AddSample(0, float(50 + 40 * std::sin(i / 3.0)));
    w.FlushSeries();
    EXPECT_DOUBLE_EQ(w.AxisX->min(), 0);
    EXPECT_DOUBLE_EQ(w.AxisX->max(), 60);
    // The trace runs across the plot, from its left edge to its right.
    const QImage picture = w.ChartView->grab().toImage();
    const QRectF plot = w.Chart1->plotArea();
    int left = picture.width(), right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == QColor(Qt::red)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    EXPECT_GT(right - left, 0.9 * plot.width()) << left << ".." << right << " of " << plot.width();
    shot(&w, QStringLiteral("ProfilePanels_analog_first_minute"));

    // One minute a screen: 30 points a page. After 45 samples the axis shows the last
    // 58 s; the first page shows whole.
    w.EdPontos->setText(QStringLiteral("1"));
    w.StartChart();
    for (int i = 0; i < 45; ++i)
        w.AddSample(0, float(50 + 40 * std::sin(i / 3.0)));
    EXPECT_EQ(w.PageCount(), 2);
    EXPECT_EQ(w.CurrentPage(), 1);
    w.FlushSeries();
    EXPECT_DOUBLE_EQ(w.AxisX->min(), 30);
    EXPECT_DOUBLE_EQ(w.AxisX->max(), 88);
    EXPECT_EQ(w.Series[0]->count(), 30);
    EXPECT_DOUBLE_EQ(w.Series[0]->at(0).x(), 30);
    shot(&w, QStringLiteral("ProfilePanels_analog_scrolling"));
    w.SbGrafChange(0);
    EXPECT_DOUBLE_EQ(w.AxisX->min(), 0);
    EXPECT_DOUBLE_EQ(w.AxisX->max(), 58);
    EXPECT_EQ(w.Series[0]->count(), 30);

    w.TbAquis->trigger();
    EXPECT_EQ(w.AcquisitionNote(), LoadText(59150));
}

// A profile with a period index outside the list, or without channels, opens sanely.
TEST_F(ProfilePanels, OddProfilesOpenSanely)
{
    profile.Ai.Count = 1;
    profile.Ai.Channels[0].Src = 1;
    profile.Ai.Interval = 40;
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    EXPECT_EQ(w.CbInterval->currentIndex(), 3);
    EXPECT_EQ(w.TmAquis->interval(), 2000);

    ProfileConfigStruct empty;
    TFmPerfilFile::ResetProfile(empty);
    TFmCDig none(&owner, empty, kStation, pty.port.get());
    EXPECT_EQ(none.UsedCount(), 0);
    EXPECT_EQ(pty.requestsOf(144).size() + pty.requestsOf(145).size(), 0);
}

// With a comma as the user's decimal separator a D value of 12.5 shows as 12,50, and
// 12.5 and 12,5 typed both transfer 12.5.
TEST_F(ProfilePanels, AnalogOutputsFollowTheDecimalComma)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    profile.Ao.Count = 1;
    auto &c = profile.Ao.Channels[0];
    c.Src = 2;
    c.Id = 60;
    c.IrMax = 100;
    ops.setD(60, 12.5f);
    TFmCAna w(&owner, profile, kStation, pty.port.get());
    ASSERT_TRUE(answered(w));
    EXPECT_TRUE(w.CommaFlag());
    EXPECT_EQ(w.Edit(0)->text(), QStringLiteral("12,50"));
    for (const char *typed : {"12.5", "12,5"}) {
        ops.setD(60, 0);
        w.Edit(0)->setText(QString::fromLatin1(typed));
        w.TransferChannel(0);
        EXPECT_FLOAT_EQ(ops.d(60), 12.5f) << typed;
    }
    QLocale::setDefault(before);
}

// Deactivation keeps what the user changed in the panel's block and marks the profile
// modified; with nothing changed the profile stays unmodified.
TEST_F(ProfilePanels, DeactivationKeepsTheirSettings)
{
    profile.Ai.Count = 2;
    profile.Ai.Channels[0].Src = 1;
    profile.Ai.Channels[1].Src = 2;
    profile.Ai.Channels[1].AquEn = 1;
    profile.Ai.SrcPoints = 10;
    profile.Do.Count = 1;
    profile.Do.Channels[0].Src = 1;
    TFmSAna ai(&owner, profile, kStation, pty.port.get());
    TFmCDig dout(&owner, profile, kStation, pty.port.get());
    ai.FormDeactivate();
    dout.FormDeactivate();
    EXPECT_EQ(profile.Modified, 0) << "opening placed them where the block says";

    ai.setGeometry(15, 25, 640, 380);
    ai.EdPontos->setText(QStringLiteral("7"));
    ai.CbInterval->setCurrentIndex(5);
    ai.TbGraf->setChecked(true);
    ai.Check[0]->setChecked(true);
    ai.Check[1]->setChecked(false);
    ai.FormDeactivate();
    EXPECT_EQ(profile.Modified, 1);
    EXPECT_EQ(QRect(profile.Ai.Left, profile.Ai.Top, profile.Ai.Width, profile.Ai.Height), QRect(15, 25, 640, 380));
    EXPECT_EQ(profile.Ai.SrcPoints, 7);
    EXPECT_EQ(profile.Ai.Interval, 5);
    EXPECT_EQ(profile.Ai.XyGraf, 1);
    EXPECT_EQ(profile.Ai.Channels[0].AquEn, 1);
    EXPECT_EQ(profile.Ai.Channels[1].AquEn, 0);

    // A points text that is no whole number keeps the stored one.
    profile.Modified = 0;
    ai.EdPontos->setText(QStringLiteral("0,5"));
    ai.FormDeactivate();
    EXPECT_EQ(profile.Ai.SrcPoints, 7);
    EXPECT_EQ(profile.Modified, 0);

    dout.move(40, 50);
    dout.FormDeactivate();
    EXPECT_EQ(profile.Modified, 1);
    EXPECT_EQ(QPoint(profile.Do.Left, profile.Do.Top), QPoint(40, 50));
}

// The minutes a chart screen shows, typed into the analog panel's box: a text that is no
// number above 0 is said where typed with the box's name, the box shows what it held
// before, the chart's paging stays and the profile keeps its minutes; one that fits is
// taken by the chart and kept by the profile.
TEST_F(ProfilePanels, MinutesAScreenTypedOutsideTheirRangeAreSaid)
{
    profile.Ai.Count = 1;
    profile.Ai.Channels[0].Src = 1;
    profile.Ai.Interval = 0;
    profile.Ai.SrcPoints = 10;
    TFmSAna w(&owner, profile, kStation, pty.port.get());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.PointsPerPage(), 1200);
    for (const char *typed : {"abc", "0", "-5"}) {
        SCOPED_TRACE(typed);
        presenter.texts.clear();
        w.EdPontos->selectAll();
        QTest::keyClicks(w.EdPontos, QString::fromLatin1(typed));
        QTest::keyClick(w.EdPontos, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presenter.texts.isEmpty(); }, 10000)) << "nothing said";
        EXPECT_TRUE(presenter.texts[0].contains(QStringLiteral("Tempo por tela em minutos: \"%1\"").arg(QLatin1String(typed))))
            << presenter.texts[0].toStdString();
        EXPECT_EQ(w.EdPontos->text(), QStringLiteral("10"));
        EXPECT_EQ(w.PointsPerPage(), 1200);
        w.FormDeactivate();
        EXPECT_EQ(profile.Ai.SrcPoints, 10);
    }
    presenter.texts.clear();
    w.EdPontos->selectAll();
    QTest::keyClicks(w.EdPontos, QStringLiteral("7"));
    QTest::keyClick(w.EdPontos, Qt::Key_Return);
    EXPECT_EQ(w.PointsPerPage(), 840);
    w.FormDeactivate();
    EXPECT_EQ(profile.Ai.SrcPoints, 7);
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join('|').toStdString();
}

// The profile's setup window and its four panels show every text in the program's
// language: titles, labels, lists, check boxes, tool buttons and hints.
TEST_F(ProfilePanels, ProfileWindowsShowTheProgramsLanguage)
{
    profile.Di.Count = 1;
    profile.Di.Channels[0] = {1, 7, 0, QStringLiteral("R7")};
    profile.Do.Count = 1;
    profile.Do.Channels[0] = {1, 10, 0, QStringLiteral("R10")};
    profile.Ai.Count = 1;
    profile.Ai.Channels[0].Src = 1;
    profile.Ai.Channels[0].Id = 40;
    profile.Ai.Channels[0].AquEn = 1;
    profile.Ao.Count = 1;
    profile.Ao.Channels[0].Src = 1;
    profile.Ao.Channels[0].Id = 30;
    using Make = std::function<std::unique_ptr<QWidget>()>;
    const struct {
        const char *name;
        Make make;
    } windows[] = {
        {"setup", [&] { return std::make_unique<TfmProfile>(nullptr, profile, QString()); }},
        {"digital_inputs", [&] { return std::make_unique<TFmSDig>(&owner, profile, kStation, pty.port.get()); }},
        {"digital_outputs", [&] { return std::make_unique<TFmCDig>(&owner, profile, kStation, pty.port.get()); }},
        {"analog_inputs", [&] { return std::make_unique<TFmSAna>(&owner, profile, kStation, pty.port.get()); }},
        {"analog_outputs", [&] { return std::make_unique<TFmCAna>(&owner, profile, kStation, pty.port.get()); }},
    };
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        SetTextLanguage(lang->text);
        for (const auto &w : windows) {
            SCOPED_TRACE(std::string(w.name) + " in " + lang->name);
            std::unique_ptr<QWidget> window = w.make();
            const QStringList foreign = language_check::foreignTexts(window.get(), *lang);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            if (lang == &language_check::kEnglish) {
                window->show();
                shot(window.get(), QStringLiteral("profile_%1_english").arg(QLatin1String(w.name)));
            }
            if (auto *panel = qobject_cast<TProfilePanel *>(window.get())) {
                ASSERT_TRUE(answered(*panel));
            }
        }
    }
    SetTextLanguage(0);
}
