// The supervision profile as a user works it from the real main window, linked to a
// controller double whose program mirrors R 10 into R 20.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/online/ProfileItems.h"
#include "platform/MessageEvent.h"
#include "korvel/online/TFmPerfilFile.h"
#include "korvel/online/ui/ProfileInstall.h"
#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmSAna.h"
#include "korvel/online/ui/TFmSDig.h"
#include "korvel/online/ui/TfmProfile.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "support/ui/TDynamicPViewEditor.h"
#include "support/ui/TPropertyEditor.h"
#include "support/ui/TProjectInterface.h"
#include "support/ui/TTrafficLight.h"
#include "support/ui/TTreePanel.h"
#include "tests/StartedProgram.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cstdio>
#include <cstring>

namespace {

const char *const kActions[] = {"acNewSupPanel",    "acLoadSupPanel",   "acSaveSupPanel",   "acConfigSupPanel",
                                "acShowDISupPanel", "acShowDOSupPanel", "acShowAISupPanel", "acShowAOSupPanel",
                                "acShowAllPanels",  "acCloseAllPanels"};

class ProfileLinkedWindow : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLinked("online_tests", GetParam(), [] { InstallSupervisionProfiles(); });
        if (HasFatalFailure())
            return;
        // The controller's program: R 20 follows R 10. Generation 4 is reached over
        // loopback TCP, the others over the pseudo-terminal.
        testdouble::ControllerModel *model = &device->model();
        auto mirror = [inner = device->handler(), model](const testdouble::ScpRequest &r) {
            auto reply = inner(r);
            QByteArray rs = model->operands(0);
            if (rs.at(20) != rs.at(10)) {
                rs[20] = rs.at(10);
                model->setOperands(0, rs);
            }
            return reply;
        };
        dbl.setHandler(mirror);
        if (GetParam() == 4) {
            net = std::make_unique<testdouble::NetControllerDouble>();
            net->setGeneration(4);
            net->setHandler(mirror);
            ASSERT_TRUE(net->start());
            ASSERT_TRUE(platform::FilePaths::writeWhole(portFile, accesstest::tcpPortSettings(net->tcpPort()).toLatin1()));
        }
        for (const char *name : {"Template", "Projetos"})
            ASSERT_TRUE(QDir().mkpath(folder(name)));
        ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
        TAppProgram maker(*env, GetAppContext());
        ASSERT_EQ(maker.NewProject(folder("Template"), QStringLiteral("BASICO"), QString()), 0);
        ASSERT_EQ(maker.WritePreferences(folder("Template") + QStringLiteral("BASICO.PFC")), 0);
        maker.CloseProject();
        TFmPerfilFile::ResetProfile(CurrentProfile());
        GetMainWindowState().BusyCount = 0;
    }
    void TearDown() override
    {
        LinkedMainWindowBase::TearDown();
        if (net)
            net->stop();
        TFmPerfilFile::ResetProfile(CurrentProfile());
    }
    std::unique_ptr<testdouble::NetControllerDouble> net;

    void startWindow()
    {
        startLinkedWindow(GetParam());
        if (HasFatalFailure())
            return;
        useProjectFolders(true);
    }

    void setM(int i, int16_t v)
    {
        QByteArray a = device->model().operands(1);
        a[2 * i] = char(v & 0xFF);
        a[2 * i + 1] = char((uint16_t(v) >> 8) & 0xFF);
        device->model().setOperands(1, a);
    }
    int16_t m(int i) const
    {
        const QByteArray a = device->model().operands(1);
        return int16_t(uint8_t(a.at(2 * i)) | (uint8_t(a.at(2 * i + 1)) << 8));
    }
    uint8_t r(int i) const { return uint8_t(device->model().operands(0).at(i)); }

    QAction *act(const char *name) const { return window->action(QString::fromLatin1(name)); }

    // A new project from the template, saved as `name` in the projects folder: its
    // profile file is named beside it. Returns the profile file's path.
    QString newSavedProject(const QString &name)
    {
        whenModal<TFmNewPData>([name](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, name);
            d->EdVer->clear();
            QTest::keyClicks(d->EdVer, QStringLiteral("3"));
            d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("BASICO")));
            d->BtOk->click();
        });
        act("AcNew")->trigger();
        TAppProgram *program = window->Program();
        EXPECT_TRUE(program->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        // The double's station, as the controller setup would store it.
        program->Descriptor().nodeAddress = accesstest::kStation;
        platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartPjw);
        QCoreApplication::sendPostedEvents();
        const QString project = folder("Projetos") + name + QStringLiteral(".PJW");
        chooseFile(project);
        triggerWhenEnabled("AcSaveAs");
        EXPECT_TRUE(QFileInfo::exists(project)) << presenter.texts.join(QLatin1Char('|')).toStdString();
        return folder("Projetos") + name + QStringLiteral(".PFL");
    }

    // The setup window's tree, settled after a rebuild.
    static TTreeviewPanel *tree(TfmProfile *w)
    {
        TTreeviewPanel *t = w->Interface()->TreeView();
        EXPECT_TRUE(QTest::qWaitFor([t] { return !t->RebuildPending(); }, 10000));
        return t;
    }
    static void select(TfmProfile *w, int type, int nth)
    {
        TTreeviewPanel *t = tree(w);
        t->expandAll();
        for (QTreeWidgetItemIterator it(t); *it; ++it) {
            const TreeNodeRecord *rec = t->RecordOf(*it);
            if (rec && rec->type == type && nth-- == 0) {
                t->setCurrentItem(*it);
                return;
            }
        }
        ADD_FAILURE() << "no item of type " << type;
    }
    // Adds a channel under the panel of `panelType` through the tree's menu action and
    // sets its tag type, identifier and bit in its property grid.
    static void addChannel(TfmProfile *w, int panelType, int nth, int src, int id, int bit = -1,
                           QColor colour = QColor())
    {
        select(w, panelType, 0);
        w->Panel1ContextPopup();
        ASSERT_TRUE(w->acAdd->isVisible());
        w->acAdd->trigger();
        select(w, panelType + 1, nth);
        auto *editor = w->findChild<TDynamicPViewEditor *>();
        ASSERT_NE(editor, nullptr);
        const int base = panelType == 600 ? 47021 : panelType == 602 ? 47011 : panelType == 604 ? 47051 : 47031;
        ASSERT_TRUE(editor->SelectField(base));
        editor->ComboBox()->setCurrentIndex(src);
        ASSERT_TRUE(editor->SelectField(base + 1));
        editor->Edit()->selectAll();
        QTest::keyClick(editor->Edit(), Qt::Key_Backspace);
        QTest::keyClicks(editor->Edit(), QString::number(id));
        QTest::keyClick(editor->Edit(), Qt::Key_Return);
        if (bit >= 0) {
            ASSERT_TRUE(editor->SelectField(base + 2));
            editor->ComboBox()->setCurrentIndex(bit);
        }
        if (colour.isValid()) {
            SetPropColorChooser([colour](const QColor &, QColor *chosen) {
                *chosen = colour;
                return true;
            });
            ASSERT_TRUE(editor->SelectField(47059));
            QTest::mouseClick(editor->Button(), Qt::LeftButton);
            SetPropColorChooser({});
        }
    }
};

} // namespace

TEST_P(ProfileLinkedWindow, ComposeSaveReopenAndRunEveryPanel)
{
    startWindow();
    ASSERT_FALSE(HasFatalFailure());
    const QString notYet = LoadText(40995);
    for (const char *name : kActions) {
        QAction *a = act(name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_NE(a->toolTip(), notYet) << name;
    }
    // No project: no profile file, so neither setup nor the panels.
    window->UpdateActionStates();
    for (const char *name : {"acConfigSupPanel", "acSaveSupPanel", "acShowAllPanels", "acShowDISupPanel"})
        EXPECT_FALSE(act(name)->isEnabled()) << name;
    EXPECT_TRUE(act("acNewSupPanel")->isEnabled());
    EXPECT_TRUE(act("acLoadSupPanel")->isEnabled());

    // A new project from the template, saved: its profile file is named beside it.
    const QString pfl = newSavedProject(QStringLiteral("maquina"));
    ASSERT_FALSE(HasFailure());
    TAppProgram *program = window->Program();
    EXPECT_EQ(QFileInfo(env->ProfileFile).absoluteFilePath(), QFileInfo(pfl).absoluteFilePath());
    for (const char *name : {"acConfigSupPanel", "acSaveSupPanel", "acShowAllPanels", "acCloseAllPanels"})
        EXPECT_TRUE(waitEnabled(name)) << name;

    // "Configura Perfil": a channel of each kind; closing writes the profile file.
    whenModal<TfmProfile>([this](TfmProfile *w) {
        addChannel(w, 602, 0, 1, 10);        // DO: contact R 10
        addChannel(w, 602, 1, 2, 30, 3);     // DO: bit 3 of M 30
        addChannel(w, 600, 0, 1, 20);        // DI: contact R 20
        addChannel(w, 604, 0, 1, 40, -1, Qt::yellow); // AI: M 40
        addChannel(w, 604, 1, 2, 41, -1, Qt::cyan);   // AI: D 41
        addChannel(w, 606, 0, 1, 50);        // AO: M 50, 0..4095 / 0..100
        select(w, 605, 0);
        shot(w, QStringLiteral("ProfileLinkedWindow_setup"));
        w->close();
    });
    act("acConfigSupPanel")->trigger();
    ASSERT_TRUE(QFileInfo::exists(pfl)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(CurrentProfile().Modified, 0);
    {
        QFile f(pfl);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        for (const char *line : {"DOSRC0=1\r\nDO_ID0=10\r\n", "DOSRC1=2\r\nDO_ID1=30\r\nDOBIT1=3\r\n", "DI_ID0=20\r\n",
                                 "AISRC1=2\r\nAI_ID1=41\r\n", "AO_ID0=50\r\nAOIRMIN0=0\r\nAOIRMAX0=4095\r\n"})
            EXPECT_TRUE(text.contains(line)) << line;
    }

    // The project reopened: its profile comes back from the file.
    TFmPerfilFile::ResetProfile(CurrentProfile());
    act("AcClose")->trigger();
    ASSERT_FALSE(program->IsProjectOpen());
    QAction *recent = nullptr;
    for (QAction *a : window->menu(QStringLiteral("MNProj"))->actions())
        if (a->isVisible() && a->text().contains(QStringLiteral("maquina")))
            recent = a;
    ASSERT_NE(recent, nullptr);
    recent->trigger();
    ASSERT_TRUE(socktest::waitUntil([program] { return program->IsProjectOpen(); }));
    EXPECT_EQ(CurrentProfile().Do.Count, 2);
    EXPECT_EQ(CurrentProfile().Ai.Count, 2);

    // "Carrega Perfil" with the link up opens the four panels.
    ASSERT_TRUE(waitEnabled("acShowAllPanels"));
    chooseFile(pfl);
    act("acLoadSupPanel")->trigger();
    SupervisionProfiles *profiles = SupervisionProfiles::Of(*window);
    ASSERT_NE(profiles, nullptr);
    TFmSDig *di = profiles->DiPanel();
    TFmCDig *dout = profiles->DoPanel();
    TFmSAna *ai = profiles->AiPanel();
    TFmCAna *ao = profiles->AoPanel();
    ASSERT_TRUE(di && dout && ai && ao) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetMainWindowState().BusyCount, 4);
    act("acShowDISupPanel")->trigger();
    EXPECT_EQ(GetMainWindowState().BusyCount, 4) << "an open panel is only brought forward";

    // The DO light flips R 10; the program copies it to R 20 and the DI light follows.
    const uint8_t before = r(10);
    QTest::mouseClick(dout->Light(0), Qt::LeftButton);
    EXPECT_NE(r(10), before);
    di->CbEnable->click();
    const int wanted = r(10) ? st1Verde : st1Vermelho;
    EXPECT_TRUE(socktest::waitUntil([di, wanted] { return di->Light(0)->trafficLight() == wanted; }, 20000));
    shot(di, QStringLiteral("ProfileLinkedWindow_digital_inputs"));

    // An M bit toggles.
    setM(30, 0x0001);
    QTest::mouseClick(dout->Light(1), Qt::LeftButton);
    EXPECT_EQ(m(30), 0x0009);
    EXPECT_EQ(dout->Light(1)->trafficLight(), st1Verde);
    shot(dout, QStringLiteral("ProfileLinkedWindow_digital_outputs"));

    // AI plots two channels and prints.
    setM(40, 2048);
    QByteArray ds = device->model().operands(2);
    const float d41 = 1024.0f;
    std::memcpy(ds.data() + 4 * 41, &d41, 4);
    device->model().setOperands(2, ds);
    ai->CbInterval->setCurrentIndex(0);
    ai->EdPontos->setText(QStringLiteral("0,05"));
    ai->CbIntervalClick();
    ai->Check[0]->setChecked(true);
    ai->Check[1]->setChecked(true);
    ai->TbAquis->trigger();
    EXPECT_TRUE(socktest::waitUntil([ai] { return ai->PointCount(1) >= 3; }, 30000));
    EXPECT_GE(ai->PointCount(0), 3);
    EXPECT_EQ(ai->Meter[0]->Text(), QStringLiteral("50"));
    EXPECT_EQ(ai->Meter[1]->Text(), QStringLiteral("25.01"));
    EXPECT_EQ(ai->Series[0]->color(), QColor(Qt::yellow));
    ai->TbAquis->trigger();
    const QString pdf = folder("Projetos") + QStringLiteral("grafico.pdf");
    ai->Printer()->setOutputFormat(QPrinter::PdfFormat);
    ai->Printer()->setOutputFileName(pdf);
    whenModal<QPrintDialog>([](QPrintDialog *d) { d->accept(); });
    ai->AcPrint->trigger();
    EXPECT_GT(QFileInfo(pdf).size(), 500);
    shot(ai, QStringLiteral("ProfileLinkedWindow_analog_inputs"));

    // AO: 50 on 0..100 writes 2047 into 0..4095 and reads it back.
    ao->Edit(0)->setText(QStringLiteral("50"));
    QTest::mouseClick(ao->Light(0), Qt::LeftButton);
    EXPECT_EQ(m(50), 2047);
    EXPECT_EQ(ao->Light(0)->trafficLight(), st1Vermelho);
    EXPECT_TRUE(socktest::waitUntil([ao] { return ao->Light(0)->trafficLight() == st1Verde; }, 20000));
    EXPECT_EQ(ao->Edit(0)->text(), QStringLiteral("50"));
    shot(ao, QStringLiteral("ProfileLinkedWindow_analog_outputs"));

    // Close all: every panel goes and the busy count is back to 0.
    act("acCloseAllPanels")->trigger();
    EXPECT_TRUE(socktest::waitUntil([] { return GetMainWindowState().BusyCount == 0; }, 10000));
    EXPECT_EQ(profiles->DiPanel(), nullptr);
    EXPECT_EQ(profiles->AoPanel(), nullptr);
}

// An analog input channel added in the setup window with nothing else chosen is charted
// from the first acquisition, in a colour the black chart shows: the series holds every
// value read and the axes take them in.
TEST_P(ProfileLinkedWindow, AnAddedAnalogChannelIsChartedFromTheStart)
{
    CurrentProfile() = ProfileConfigStruct{}; // as the process starts
    startWindow();
    ASSERT_FALSE(HasFatalFailure());
    const QString pfl = newSavedProject(QStringLiteral("grafico"));
    ASSERT_FALSE(HasFailure());
    whenModal<TfmProfile>([](TfmProfile *w) {
        addChannel(w, 604, 0, 1, 40); // M 40, read 0..4095 shown 0..100
        w->close();
    });
    triggerWhenEnabled("acConfigSupPanel");
    {
        QFile f(pfl);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("AICOLOR0=255\r\n")) << text.constData();
        EXPECT_TRUE(text.contains("AIAQUEN0=1\r\n")) << text.constData();
        // A new project's profile holds the reset defaults.
        for (const char *key : {"AI_SRC_POINTS=100\r\n", "AI_INTERVAL=3\r\n", "AIIRMAX0=4095\r\n", "AIUEMAX0=100\r\n"})
            EXPECT_TRUE(text.contains(key)) << key << "\n" << text.constData();
    }

    setM(40, 2048);
    triggerWhenEnabled("acShowAISupPanel");
    SupervisionProfiles *profiles = SupervisionProfiles::Of(*window);
    ASSERT_NE(profiles, nullptr);
    TFmSAna *ai = profiles->AiPanel();
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->Check[0], nullptr);
    EXPECT_TRUE(ai->Check[0]->isChecked());
    ai->CbInterval->setCurrentIndex(0); // 500 ms
    ai->EdPontos->setText(QStringLiteral("0,1")); // 12 points a screen
    ai->CbIntervalClick();
    ai->TbAquis->trigger();
    ASSERT_TRUE(socktest::waitUntil([ai] { return ai->PointCount(0) >= 4; }, 30000));
    ai->TbAquis->trigger();
    // The axis takes a new point's range when the chart next paints: the last sample may
    // have come in the turn the wait ended on.
    ai->FlushSeries();

    EXPECT_EQ(ai->Meter[0]->Text(), QStringLiteral("50"));
    QLineSeries *series = ai->Series[0];
    EXPECT_TRUE(series->isVisible());
    EXPECT_EQ(series->color(), QColor(Qt::red));
    EXPECT_EQ(series->count(), ai->PointCount(0));
    const QList<QPointF> points = series->points();
    ASSERT_GE(points.size(), 4);
    for (const QPointF &pt : points) {
        EXPECT_NEAR(pt.y(), 2048.0 / 4095.0 * 100.0, 1e-4);
        EXPECT_GE(pt.x(), ai->AxisX->min());
        EXPECT_LE(pt.x(), ai->AxisX->max());
        EXPECT_GE(pt.y(), ai->AxisY->min());
        EXPECT_LE(pt.y(), ai->AxisY->max());
    }
    EXPECT_EQ(ai->AxisY->min(), 0.0);
    EXPECT_EQ(ai->AxisY->max(), 100.0);
    EXPECT_DOUBLE_EQ(points.first().x(), 0.0);
    EXPECT_DOUBLE_EQ(points[1].x(), 0.5);
    // The trace is on the chart: the plot shows its colour.
    const QImage picture = ai->ChartView->grab().toImage();
    int traced = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            traced += picture.pixelColor(x, y) == QColor(Qt::red);
    EXPECT_GT(traced, 20);
    shot(ai, QStringLiteral("ProfileLinkedWindow_analog_chart"));
    act("acCloseAllPanels")->trigger();
    EXPECT_TRUE(socktest::waitUntil([] { return GetMainWindowState().BusyCount == 0; }, 10000));

    // The main window destroyed with a panel still open takes the panel with it.
    triggerWhenEnabled("acShowAISupPanel");
    const QPointer<TFmSAna> open = profiles->AiPanel();
    ASSERT_FALSE(open.isNull());
    window.reset();
    EXPECT_TRUE(open.isNull());
}

INSTANTIATE_TEST_SUITE_P(Generations, ProfileLinkedWindow, ::testing::Values(2, 4));

namespace {

class ProfilePanelsFrozen : public LinkedMainWindowBase
{
};

} // namespace

// The four panels open on the main window linked to the double program; the program is
// frozen (SIGSTOP) with the inputs acquiring: the window thread goes on turning (a 5-ms
// timer keeps ticking; its longest gap is printed), the input panels show their channels
// unknown, and once the program goes on their values come back by themselves.
TEST_F(ProfilePanelsFrozen, PanelsStayResponsiveWhileTheControllerIsFrozen)
{
    SetUpLinked("online_tests", 2, [] { InstallSupervisionProfiles(); });
    StartedProgram program;
    const QString served =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 2, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    // A failed step never leaves the program stopped.
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));

    ProfileConfigStruct &profile = CurrentProfile();
    TFmPerfilFile::ResetProfile(profile);
    profile.Di.Count = 1;
    profile.Di.Channels[0] = {1, 7, 0, QStringLiteral("entrada")};
    profile.Do.Count = 1;
    profile.Do.Channels[0] = {1, 10, 0, QStringLiteral("saída")};
    profile.Ai.Count = 1;
    profile.Ai.Channels[0].Src = 1;
    profile.Ai.Channels[0].Id = 40;
    profile.Ai.Channels[0].AquEn = 1;
    profile.Ai.Interval = 0; // 0.5 s a tick
    profile.Ao.Count = 1;
    profile.Ao.Channels[0].Src = 1;
    profile.Ao.Channels[0].Id = 50;
    SupervisionProfiles *profiles = SupervisionProfiles::Of(*window);
    ASSERT_NE(profiles, nullptr);
    profiles->acShowAllPanelsExecute();
    TFmSDig *di = profiles->DiPanel();
    TFmSAna *ai = profiles->AiPanel();
    TFmCAna *ao = profiles->AoPanel();
    ASSERT_TRUE(di && ai && ao && profiles->DoPanel());
    di->CbInterval->setCurrentIndex(2); // 500 ms
    di->CbIntervalClick();
    di->CbEnable->click();
    ai->TbAquis->trigger();
    const QString unknown = QStringLiteral(" [?] ");
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return di->ValueBox(0)->text() != unknown && ai->Meter[0]->Text() != QStringLiteral("??") && ai->PointCount(0) >= 2; },
        20000));
    ASSERT_TRUE(socktest::waitUntil([&] { return ao->Light(0)->trafficLight() == st1Verde; }, 20000));

    program.pause(true);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    });
    ticker.start(5);
    const int points = ai->PointCount(0);
    // The window's events are handled while a panel's read waits on the worker.
    ASSERT_TRUE(socktest::waitUntil([&] { return di->Reading(); }, 30000));
    bool handled = false, readingThen = false;
    QTimer::singleShot(0, di, [&] {
        handled = true;
        readingThen = di->Reading();
    });
    ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
    EXPECT_TRUE(readingThen) << "the event came while the read was outstanding";
    EXPECT_TRUE(socktest::waitUntil(
        [&] { return di->ValueBox(0)->text() == unknown && ai->Meter[0]->Text() == QStringLiteral("??"); }, 30000));
    EXPECT_EQ(di->Light(0)->trafficLight(), st1Cinza);
    // A few more ticks of both panels with the program still frozen.
    const int frozenTicks = ticks;
    socktest::waitUntil([&] { return ticks > frozenTicks + 600; }, 30000);
    EXPECT_EQ(ai->PointCount(0), points) << "nothing plotted while no sample came";
    shot(ai, QStringLiteral("ProfilePanelsFrozen_analog_inputs"));
    shot(di, QStringLiteral("ProfilePanelsFrozen_digital_inputs"));
    ticker.stop();
    std::printf("[ figures  ] panels open, controller frozen %.1f s: %d ticks of 5 ms, longest gap %lld ms\n",
                double(clock.elapsed()) / 1000.0, ticks, static_cast<long long>(longest));
    RecordProperty("longest_gap_ms", int(longest));

    program.pause(false);
    EXPECT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return di->ValueBox(0)->text() != unknown && ai->Meter[0]->Text() != QStringLiteral("??")
                && ai->PointCount(0) > points;
        },
        60000));
    profiles->acCloseAllPanelsExecute();
    EXPECT_TRUE(socktest::waitUntil([&] { return !profiles->DiPanel() && !profiles->AiPanel(); }, 10000));
    window.reset();
}

namespace {

// The real main window linked to the double program on its pseudo-terminal, which the
// test freezes (SIGSTOP) and lets go as a controller busy for a while is: nothing drives
// the link but the main window's own timers.
class FrozenControllerWindows : public LinkedMainWindowBase
{
protected:
    void startOnDoubleProgram()
    {
        SetUpLinked("online_tests", 2, [] { InstallSupervisionProfiles(); });
        if (HasFatalFailure())
            return;
        const QString served = program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 2, accesstest::kStation);
        ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
        device = served;
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    }
    void TearDown() override
    {
        // A failed step never leaves the program stopped.
        program.pause(false);
        LinkedMainWindowBase::TearDown();
        program.stop();
    }
    // The main window shows the controller linked: the station answers and it was identified.
    bool linked() const
    {
        return window->ComPort() && window->ComPort()->GetStationState(accesstest::kStation) == TMplComPort::StationOk
            && window->CtrlCom() && window->CtrlCom()->Identified;
    }
    bool stationFailed() const
    {
        return window->ComPort() && window->ComPort()->GetStationState(accesstest::kStation) == TMplComPort::StationFailed;
    }

    StartedProgram program;
    QString device;
};

} // namespace

// The digital control panel open (it reads its channels when it opens and when a light
// is clicked, nothing more): the controller frozen, the main window's line check finds it
// silent and the panel shows no value as live; let go, the link comes back by itself
// within seconds, the controller identified again, and the panel reads its value anew.
TEST_F(FrozenControllerWindows, TheLinkComesBackWithTheControlPanelOpen)
{
    ASSERT_NO_FATAL_FAILURE(startOnDoubleProgram());
    ProfileConfigStruct &profile = CurrentProfile();
    TFmPerfilFile::ResetProfile(profile);
    profile.Do.Count = 1;
    profile.Do.Channels[0] = {1, 0, 0, QStringLiteral("saída")};
    SupervisionProfiles *profiles = SupervisionProfiles::Of(*window);
    ASSERT_NE(profiles, nullptr);
    profiles->acShowDOSupPanelExecute();
    TFmCDig *panel = profiles->DoPanel();
    ASSERT_NE(panel, nullptr);
    const QString unknown = QStringLiteral(" [?] ");
    ASSERT_TRUE(socktest::waitUntil([&] { return panel->ValueBox(0)->text() != unknown; }, 20000));
    const QString value = panel->ValueBox(0)->text();

    program.pause(true);
    // Whatever failure the line meets first (a frame's time-out, a request held back on
    // a line out of step), the station is shown failed and nothing as its value.
    EXPECT_TRUE(socktest::waitUntil([&] { return stationFailed(); }, 60000)) << "the line check stopped";
    EXPECT_FALSE(window->CtrlCom()->Identified);
    EXPECT_TRUE(socktest::waitUntil([&] { return panel->ValueBox(0)->text() == unknown; }, 10000))
        << qPrintable(panel->ValueBox(0)->text());
    EXPECT_EQ(panel->Light(0)->trafficLight(), st1Cinza);
    shot(window.get(), QStringLiteral("FrozenControllerWindows_main_while_frozen"));

    program.pause(false);
    EXPECT_TRUE(socktest::waitUntil([&] { return linked(); }, 60000)) << "the link did not come back by itself";
    EXPECT_TRUE(socktest::waitUntil([&] { return panel->ValueBox(0)->text() == value; }, 20000))
        << qPrintable(panel->ValueBox(0)->text());
    shot(window.get(), QStringLiteral("FrozenControllerWindows_main_after_let_go"));
    shot(panel, QStringLiteral("FrozenControllerWindows_control_panel_after_let_go"));
    profiles->acCloseAllPanelsExecute();
}

// The digital input panel open with acquisition off on a controller that freezes: besides
// its "[?]" and grey light it says in words that the controller does not answer, with the
// station and the device it is reached on; once the controller answers the line goes and
// the value is read again.
TEST_F(FrozenControllerWindows, TheDigitalInputPanelSaysInWordsThatTheControllerDoesNotAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startOnDoubleProgram());
    ProfileConfigStruct &profile = CurrentProfile();
    TFmPerfilFile::ResetProfile(profile);
    profile.Di.Count = 1;
    profile.Di.Channels[0] = {1, 7, 0, QStringLiteral("entrada")};
    SupervisionProfiles *profiles = SupervisionProfiles::Of(*window);
    ASSERT_NE(profiles, nullptr);
    profiles->acShowDISupPanelExecute();
    TFmSDig *panel = profiles->DiPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->CbEnable->isChecked());
    EXPECT_TRUE(!panel->LineBox() || panel->LineBox()->isHidden());

    program.pause(true);
    ASSERT_TRUE(socktest::waitUntil([&] { return stationFailed(); }, 60000)) << "the line check stopped";
    ASSERT_TRUE(socktest::waitUntil([&] { return panel->LineBox() && panel->LineBox()->isVisible(); }, 20000));
    const QString said = panel->LineBox()->text();
    EXPECT_TRUE(said.contains(QStringLiteral("estação %1").arg(accesstest::kStation))) << qPrintable(said);
    EXPECT_TRUE(said.contains(device)) << qPrintable(said);
    EXPECT_EQ(panel->ValueBox(0)->text(), QStringLiteral(" [?] "));
    EXPECT_EQ(panel->Light(0)->trafficLight(), st1Cinza);
    EXPECT_GE(panel->height(), panel->LineBox()->geometry().bottom());
    shot(panel, QStringLiteral("FrozenControllerWindows_digital_inputs_silent"));

    program.pause(false);
    EXPECT_TRUE(socktest::waitUntil([&] { return linked(); }, 60000)) << "the link did not come back by itself";
    EXPECT_TRUE(socktest::waitUntil(
        [&] { return panel->LineBox()->isHidden() && panel->ValueBox(0)->text() != QStringLiteral(" [?] "); }, 20000))
        << qPrintable(panel->ValueBox(0)->text());
    profiles->acCloseAllPanelsExecute();
}

// The debugger's Stop (the message its button posts to the main window) on a controller
// identified before and frozen since: the message says that it stopped answering, on
// which port and device, and that no command was sent, never that it was not identified.
TEST_F(FrozenControllerWindows, AStopOnAFrozenControllerSaysItStoppedAnsweringAndWhere)
{
    ASSERT_NO_FATAL_FAILURE(startOnDoubleProgram());
    program.pause(true);
    ASSERT_TRUE(socktest::waitUntil([&] { return stationFailed(); }, 60000));
    presenter.texts.clear();
    platform::postMessage(window.get(), 51259);
    ASSERT_TRUE(socktest::waitUntil([&] { return !presenter.texts.isEmpty(); }, 10000));
    const QString said = presenter.texts.first();
    EXPECT_TRUE(said.contains(QStringLiteral("parou de responder"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("nenhum comando foi enviado"))) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("dispositivo ") + device)) << qPrintable(said);
    EXPECT_FALSE(said.contains(QStringLiteral("identificado"))) << qPrintable(said);
}
