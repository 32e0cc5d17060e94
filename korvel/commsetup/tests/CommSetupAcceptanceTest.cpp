// The communication setup windows reached from the real main window's menus against a
// controller double, as a user walks them.

#include "CommSetupFixture.h"

#include "comm/ScpStatus.h"
#include "comm/TController.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmCtrlComCfg.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmLdFirm.h"
#include "devsetup/ui/TFmLoaderFunc.h"
#include "devsetup/ui/TFmModemDial.h"
#include "comm/TScpThread.h"
#include "platform/MessageEvent.h"
#include "comm/TFlashF010.h"
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmRtcAcs.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "support/ui/Controls.h"
#include "support/ui/TTrafficLight.h"
#include "korvel/app/ControllerCommandPorts.h"
#include "korvel/app/SettingsFile.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "support/TIniDataBase.h"
#include "platform/FilePaths.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTimeEdit>
#include <QToolButton>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

namespace {

// The actions a first-generation link enables through the windows installed so far.
const char *const kBuiltActions[] = {"AcCfgCom", "AcComCtr", "AcFindId", "AcCfgTme", "AcComTest"};

} // namespace

TEST_F(CommSetupTest, BuiltActionsAreEnabledAndNoneIsMarkedNotAvailable)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    const QString notYet = LoadText(40995);
    for (const char *name : kBuiltActions) {
        EXPECT_TRUE(waitEnabled(name)) << name;
        QAction *a = window->action(QString::fromLatin1(name));
        EXPECT_NE(a->toolTip(), notYet) << name;
        EXPECT_TRUE(a->property("available").toBool()) << name;
    }
    // The modem and firmware actions follow their own rules (a modem link, the
    // controller's generation) but are no longer marked as not built.
    for (const char *name : {"AcDial", "AcFirmware", "AcLoaderCmd"}) {
        QAction *a = window->action(QString::fromLatin1(name));
        EXPECT_TRUE(a->property("available").toBool()) << name;
        EXPECT_NE(a->toolTip(), notYet) << name;
    }
    EXPECT_TRUE(window->Hooks().FirstGenFirmwareWindow);
}

TEST_F(CommSetupTest, ANewBaudRateIsWrittenAndTheLinkComesBack)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    bool seen = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
        seen = true;
        EXPECT_TRUE(w->CbPort->currentText().contains(dbl.devicePath())) << w->CbPort->currentText().toStdString();
        w->PageControl->setCurrentWidget(w->TsSerial);
        w->CbBaud->setCurrentIndex(w->CbBaud->findText(QStringLiteral("57600")));
        shot(w, QStringLiteral("CommSetup_new_baud_rate"));
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
    });
    triggerWhenEnabled("AcCfgCom");
    ASSERT_TRUE(seen);
    QFile file(portFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("pcpsBaud=57600")) << written.toStdString();
    // The port was closed and opened again, and the window said the controller answers.
    ASSERT_EQ(presenter.texts.size(), 1) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(presenter.texts[0].startsWith(QStringLiteral("Controlador conectado: estação 1, porta COM")))
        << presenter.texts[0].toStdString();
    // The controller answers on it.
    EXPECT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return window->ComPort() && window->ComPort()->PortState() == 4;
        },
        20000));
}

// A device typed for a COM number is in the settings file on disk once the dialog is
// confirmed, with the program still running: a program killed later keeps it.
TEST_F(CommSetupTest, ATypedDeviceIsOnDiskOnceTheDialogIsConfirmed)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    // The double's terminal under a name of the user's, as a serial adapter keeps its name.
    const QString device = programFile(QStringLiteral("ttyKorvel"));
    ASSERT_TRUE(QFile::link(dbl.devicePath(), device));
    const QString key = QStringLiteral("COM%1").arg(accesstest::kPortNumber);
    ASSERT_NE(TIniDataBase(env->SettingsFile).Ini().ReadString(QLatin1String(SettingsFile::SerialSection), key), device);
    bool seen = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *w) {
        seen = true;
        w->PageControl->setCurrentWidget(w->TsSerial);
        w->CbPort->setCurrentIndex(accesstest::kPortNumber - 1);
        w->CbDevice->setEditText(device);
        QTest::keyClick(w->CbDevice->lineEdit(), Qt::Key_Return);
        w->findChild<QPushButton *>(QStringLiteral("BtOk"))->click();
        if (w->isVisible()) {
            ADD_FAILURE() << "refused with " << w->OwnError();
            w->reject();
        }
    });
    triggerWhenEnabled("AcCfgCom");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(window->isVisible());
    const TIniDataBase onDisk(env->SettingsFile);
    ASSERT_EQ(onDisk.LoadStatus(), 0);
    EXPECT_EQ(onDisk.Ini().ReadString(QLatin1String(SettingsFile::SerialSection), key), device);
}

TEST_F(CommSetupTest, ModemStatesTheWorkerReportsReachTheOpenModemWindow)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    // Posted to the main window as the port's worker posts them.
    auto report = [this](int state) {
        platform::postMessage(window.get(), TScpThread::MsgModemState, 0, state);
        QCoreApplication::sendPostedEvents(window.get());
    };
    bool seen = false;
    whenModal<TFmModemDial>([&](TFmModemDial *w) {
        seen = true;
        EXPECT_EQ(w->StSts->text(), TFmModemDial::StateText(0));
        report(4);
        EXPECT_EQ(w->StSts->text(), QStringLiteral("Conectado"));
        EXPECT_TRUE(w->SbDisc->isEnabled());
        EXPECT_FALSE(w->SbConnect->isEnabled());
        EXPECT_FALSE(w->SbTest->isEnabled());
        shot(w, QStringLiteral("CommSetup_modem_state_reported"));
        report(9);
        EXPECT_EQ(w->StSts->text(), QStringLiteral("Erro"));
        EXPECT_FALSE(w->SbDisc->isEnabled());
        EXPECT_TRUE(w->SbConnect->isEnabled());
        w->BtOk->click();
    });
    window->AcDialExecute();
    ASSERT_TRUE(seen);
    // With the window gone a report reaches nothing.
    report(1);
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

TEST_F(CommSetupTest, FirstGenerationClockIsSetAndReadThroughTheServiceCommand)
{
    SetUpLinked(1);
    QByteArray setPacket;
    device->setServiceExtension([&setPacket](const QByteArray &d) -> std::optional<testdouble::ScpReply> {
        if (d.isEmpty())
            return std::nullopt;
        if (uint8_t(d.at(0)) == 17) {
            setPacket = d;
            return testdouble::ScpReply {0, {}};
        }
        if (uint8_t(d.at(0)) == 16)
            return testdouble::ScpReply {0, QByteArray::fromHex("0a0b0c0514071600")};
        return std::nullopt;
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    bool seen = false;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        EXPECT_FALSE(w->LaterGeneration());
        // It opens on the controller's clock, read through the service command.
        EXPECT_EQ(w->Shown(), QDateTime(QDate(2012, 7, 20), QTime(12, 11, 10)));
        w->Show(QDateTime(QDate(2012, 12, 31), QTime(23, 59, 30)));
        w->BtSetRTC->click();
        w->BtGetRTC->click();
        EXPECT_EQ(w->Shown(), QDateTime(QDate(2012, 7, 20), QTime(12, 11, 10)));
        shot(w, QStringLiteral("CommSetup_clock_first_generation"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_TRUE(seen);
    // Sub-function 17 and the seven bytes the packet counts.
    EXPECT_EQ(setPacket.toHex(' '), QByteArray("11 1e 3b 17 02 1f 0c 16"));
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.first(), LoadText(19825));
}

// The first generation's clock on the controller double as delivered (no reply made up
// by the test): the year typed into the calendar's year field is taken by Return, which
// presses no button; the date and time shown are set and read back through the service
// command; a controller that refuses the setting has the window say the clock was not set.
TEST_F(CommSetupTest, FirstGenerationClockTypedYearIsSetOnTheDoubleAndARefusalSaysNotSet)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    const QDateTime pc(QDate(2031, 1, 2), QTime(3, 4, 5));
    bool seen = false;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        w->Now = [pc] { return pc; };
        ASSERT_FALSE(w->LaterGeneration());
        w->Show(QDateTime(QDate(2026, 6, 15), QTime(9, 8, 7)));
        // The year as a user types it: the year on the calendar's bar opens its field.
        auto *yearButton = w->MCal->findChild<QToolButton *>(QStringLiteral("qt_calendar_yearbutton"));
        auto *yearEdit = w->MCal->findChild<QSpinBox *>(QStringLiteral("qt_calendar_yearedit"));
        ASSERT_TRUE(yearButton && yearEdit);
        QTest::mouseClick(yearButton, Qt::LeftButton);
        ASSERT_TRUE(yearEdit->isVisible());
        yearEdit->selectAll();
        QTest::keyClicks(yearEdit, QStringLiteral("2028"));
        QTest::keyClick(yearEdit, Qt::Key_Return);
        EXPECT_EQ(w->Shown(), QDateTime(QDate(2028, 6, 15), QTime(9, 8, 7))) << "Return took the year, not the PC's clock";
        EXPECT_TRUE(w->isVisible());
        // Return in the time field presses no button either.
        w->TimePick->setTime(QTime(10, 20, 30));
        w->TimePick->setFocus();
        QTest::keyClick(w->TimePick, Qt::Key_Return);
        EXPECT_EQ(w->Shown(), QDateTime(QDate(2028, 6, 15), QTime(10, 20, 30)));
        shot(w, QStringLiteral("CommSetup_clock_first_generation_year_typed"));

        presenter.texts.clear();
        w->BtSetRTC->click();
        EXPECT_EQ(presenter.texts, QStringList {LoadText(19825)});
        // Seconds, minutes, hours, day, month, year - 1900, weekday (Thursday).
        EXPECT_EQ(device->clock().toHex(' '), QByteArray("1e 14 0a 0f 06 80 05"));
        w->Show(pc);
        w->BtGetRTC->click();
        EXPECT_EQ(w->Shown(), QDateTime(QDate(2028, 6, 15), QTime(10, 20, 30)));

        // A controller that refuses the setting (it answers the code of a command it does
        // not take).
        device->setServiceExtension([](const QByteArray &d) -> std::optional<testdouble::ScpReply> {
            if (d.startsWith(char(17)))
                return testdouble::ScpReply {6, {}};
            return std::nullopt;
        });
        presenter.texts.clear();
        w->Show(QDateTime(QDate(2029, 2, 3), QTime(4, 5, 6)));
        w->BtSetRTC->click();
        ASSERT_EQ(presenter.texts.size(), 1);
        EXPECT_TRUE(presenter.texts.first().contains(QStringLiteral("não foi programado"))) << presenter.texts.first().toStdString();
        EXPECT_EQ(device->clock().toHex(' '), QByteArray("1e 14 0a 0f 06 80 05")) << "the refused setting left the clock";
        shot(w, QStringLiteral("CommSetup_clock_first_generation_refused"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_TRUE(seen);
}

// The clock window open when the controller's line goes away (the double ends, and its
// pseudo-terminal with it): reading and setting the clock each name the port and its
// device with the line's cause, as Connect does, never the bare "communication server
// not active".
TEST_F(CommSetupTest, TheClockWindowNamesThePortOnceTheLineWentAway)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    const QString device = dbl.devicePath();
    QString bare = LoadText(ScpStatus::ServerNotActive);
    StripMessageKind(bare);
    QStringList said;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        dbl.stop();
        for (QPushButton *b : {w->BtGetRTC, w->BtSetRTC}) {
            presenter.texts.clear();
            b->click();
            said << presenter.texts.value(presenter.texts.size() - 1);
        }
        shot(w, QStringLiteral("CommSetup_clock_line_gone"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_EQ(said.size(), 2);
    for (const QString &text : said) {
        EXPECT_TRUE(text.contains(QStringLiteral("dispositivo ") + device)) << text.toStdString();
        EXPECT_FALSE(text.contains(bare, Qt::CaseInsensitive)) << text.toStdString();
    }
}

// The clock window opens on the controller's clock, not the computer's, and says whose
// clock it shows as each button changes it; a controller that cannot be read leaves the
// computer's clock, said to be that.
TEST_F(CommSetupTest, TheClockWindowOpensOnTheControllersClockAndSaysWhose)
{
    SetUpLinked(4);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    const QDateTime held(QDate(2026, 6, 15), QTime(12, 45, 30));
    const QDateTime pc(QDate(2031, 1, 2), QTime(3, 4, 5));
    const auto clockReads = [this] {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requests())
            n += r.command == 153 && !r.data.isEmpty() && r.data.at(0) == 'Q' ? 1 : 0;
        return n;
    };
    bool seen = false;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        w->Now = [pc] { return pc; };
        EXPECT_EQ(w->Shown(), held);
        EXPECT_EQ(clockReads(), 1);
        EXPECT_TRUE(w->LbShown->text().contains(QStringLiteral("relógio do controlador"))) << w->LbShown->text().toStdString();
        shot(w, QStringLiteral("CommSetup_clock_opens_on_the_controller"));
        w->BtReadPcClk->click();
        EXPECT_EQ(w->Shown(), pc);
        EXPECT_EQ(w->LbShown->text(), QStringLiteral("Mostra o relógio do computador"));
        w->Show(QDateTime(QDate(2030, 3, 4), QTime(5, 6, 7)));
        EXPECT_TRUE(w->LbShown->text().contains(QStringLiteral("à mão"))) << w->LbShown->text().toStdString();
        w->BtGetRTC->click();
        EXPECT_EQ(w->Shown(), held);
        EXPECT_TRUE(w->LbShown->text().contains(QStringLiteral("relógio do controlador")));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_TRUE(seen);

    // A controller that answers the presence check but refuses the clock read.
    dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 153 && r.data.startsWith('Q'); },
                     testdouble::Fault::status(9));
    seen = false;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        EXPECT_NE(w->Shown(), held);
        EXPECT_TRUE(w->LbShown->text().startsWith(QStringLiteral("Mostra o relógio do computador: o do controlador não foi lido (")))
            << w->LbShown->text().toStdString();
        shot(w, QStringLiteral("CommSetup_clock_controller_not_read"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_TRUE(seen);
}

// The clock window of a later generation sends the date it shows: digits typed into the
// calendar change nothing (it has no type-in editor), another month shown takes the same
// day there, a time still being typed that does not read is refused before anything is
// sent, and the clock set reads back as it was shown.
TEST_F(CommSetupTest, TheClockWindowSendsTheDateItShows)
{
    SetUpLinked(4);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    const auto clockSets = [this] {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requests())
            n += r.command == 153 && !r.data.isEmpty() && r.data.at(0) == 'R' ? 1 : 0;
        return n;
    };
    bool seen = false;
    whenModal<TFmRtcAcs>([&](TFmRtcAcs *w) {
        seen = true;
        ASSERT_TRUE(w->LaterGeneration());
        w->Show(QDateTime(QDate(2026, 6, 1), QTime(12, 45, 30)));
        auto *view = w->MCal->findChild<QWidget *>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_TRUE(view);
        view->setFocus();
        QTest::keyClicks(view, QStringLiteral("08122000"));
        EXPECT_EQ(w->MCal->selectedDate(), QDate(2026, 6, 1));
        EXPECT_EQ(w->MCal->yearShown(), 2026);
        EXPECT_EQ(w->MCal->monthShown(), 6);
        // The next month by the calendar's own button: the same day there is the date.
        auto *next = w->MCal->findChild<QToolButton *>(QStringLiteral("qt_calendar_nextmonth"));
        ASSERT_TRUE(next);
        QTest::mouseClick(next, Qt::LeftButton);
        EXPECT_EQ(w->MCal->selectedDate(), QDate(2026, 7, 1));
        EXPECT_EQ(w->MCal->monthShown(), 7);

        // A time left half typed is refused and shown as it now reads; nothing is sent.
        const int before = clockSets();
        w->TimePick->setFocus();
        w->TimePick->selectAll();
        QTest::keyClicks(w->TimePick, QStringLiteral("12:4"));
        const QString typed = w->TimePick->text();
        ASSERT_NE(typed, QStringLiteral("12:45:30"));
        presenter.texts.clear();
        w->BtSetRTC->click();
        EXPECT_EQ(presenter.texts, QStringList {LoadText(62330).arg(typed)});
        EXPECT_EQ(clockSets(), before);
        EXPECT_EQ(w->TimePick->text(), w->TimePick->time().toString(QStringLiteral("HH:mm:ss")));

        presenter.texts.clear();
        const QDateTime shown = w->Shown();
        w->BtSetRTC->click();
        EXPECT_EQ(presenter.texts, QStringList {LoadText(19825)});
        EXPECT_EQ(clockSets(), before + 1);
        w->Show(QDateTime(QDate(2000, 12, 8), QTime(1, 2, 3)));
        w->BtGetRTC->click();
        EXPECT_EQ(w->Shown(), shown);
        EXPECT_EQ(w->MCal->monthShown(), 7);
        shot(w, QStringLiteral("CommSetup_clock_sent_as_shown"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcCfgTme");
    ASSERT_TRUE(seen);
}

TEST_F(CommSetupTest, StationSearchAtTheGlobalAddressAndANewStationFromTheStatusBar)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    QString found;
    whenModal<TFmFindS>([&found](TFmFindS *w) {
        w->SbIdentifica->click();
        found = w->StIdSta->text();
        shot(w, QStringLiteral("CommSetup_station_search"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcFindId");
    EXPECT_EQ(found, QString::number(accesstest::kStation)) << presenter.texts.join(QLatin1Char('|')).toStdString();

    bool asked = false;
    whenModal<TFmPrgPcSta>([&asked](TFmPrgPcSta *w) {
        asked = true;
        EXPECT_EQ(w->EdStation->text(), QString::number(accesstest::kStation));
        w->EdStation->setText(QStringLiteral("300"));
        shot(w, QStringLiteral("CommSetup_station_address"));
        w->SbProg->click();
    });
    QTest::mouseClick(window->StId, Qt::LeftButton);
    EXPECT_TRUE(socktest::waitUntil([&] { return asked; }, 10000));
    EXPECT_TRUE(socktest::waitUntil([&] { return window->ScpPort()->Station() == 300; }, 10000))
        << window->ScpPort()->Station();
    // No controller answers there, which is said plainly: nobody tried that station before.
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return !presenter.texts.isEmpty() && presenter.texts.last().contains(QStringLiteral("estação 300")); }, 60000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(presenter.texts.last().contains(QStringLiteral("tentativa anterior"))) << presenter.texts.last().toStdString();
}

// Each installer fills its own entries: a later installer leaves the others' windows.
TEST_F(CommSetupTest, InstallersFillOnlyTheirOwnEntries)
{
    struct EthernetOnly : UnavailableSetupWindows {
        int calls = 0;
        int GIIIDeviceEthCfg() override
        {
            ++calls;
            return 2;
        }
    } ethernet;
    // Installed after the setup windows: it takes one entry and leaves the others theirs.
    SetUpLinked(1);
    MainWindowExtensions::Register([&ethernet](ShellContext &w) {
        w.SetCommSetupWindows(&ethernet, {CommSetupEntry::GIIIDeviceEthCfg});
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    window->acSearchDeviceExecute();
    EXPECT_EQ(ethernet.calls, 1);
    bool opened = false;
    whenModal<TFmScpCfg>([&opened](TFmScpCfg *w) {
        opened = true;
        w->reject();
    });
    window->AcCfgComExecute();
    EXPECT_TRUE(opened);
}

TEST_F(CommSetupTest, FirstGenerationChannelsAreReadAndWrittenThroughTheSetupBase)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    bool seen = false;
    whenModal<TFmCtrlComCfg>([this, &seen](TFmCtrlComCfg *w) {
        seen = true;
        EXPECT_TRUE(w->BaseAvailable());
        // A station the base's byte cannot hold is refused before the channel switch.
        w->EdEstacao->setText(QStringLiteral("300"));
        w->CbCanal->setCurrentIndex(1);
        EXPECT_EQ(w->CbCanal->currentIndex(), 0);
        EXPECT_EQ(w->EdEstacao->text(), QStringLiteral("300"));
        EXPECT_FALSE(presenter.texts.isEmpty() || presenter.texts.last() != LoadText(19043));
        w->EdEstacao->setText(QStringLiteral("1"));
        w->Pages->setCurrentWidget(w->TsFormato);
        w->RgBaud->setItemIndex(4);
        w->RgParidade->setItemIndex(1);
        shot(w, QStringLiteral("CommSetup_first_generation_channels"));
        w->BtOk->click();
    });
    triggerWhenEnabled("AcComCtr");
    ASSERT_TRUE(seen);
    const QByteArray base = device->model().setupWire();
    ASSERT_GE(base.size(), 10);
    EXPECT_EQ(uint8_t(base.at(6)) & 0x07, 4);
    EXPECT_EQ((uint8_t(base.at(6)) >> 4) & 0x03, 1);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.last(), LoadText(19268));
}

TEST_F(CommSetupTest, SecondGenerationSetupIsReadAndWrittenBack)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    bool seen = false;
    whenModal<TfmDeviceComCfg>([&seen](TfmDeviceComCfg *w) {
        seen = true;
        QCoreApplication::sendPostedEvents(w);
        w->Pages->setCurrentWidget(w->tsComX);
        w->cbBaud->setCurrentIndex(4);
        w->cbBaudChange();
        shot(w, QStringLiteral("CommSetup_second_generation_setup"));
        w->BtOk->click();
    });
    triggerWhenEnabled("AcComCtr");
    ASSERT_TRUE(seen);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.last(), LoadText(16528));
    TController reader(window->ComPort());
    QByteArray record;
    ASSERT_EQ(reader.ReadGIISetup(accesstest::kStation, record), 0);
    EXPECT_EQ(uint8_t(record.at(GIISetup::PortBlocks + 1)) & 0x0F, 4);
}

// The second generation's port page shows the protocol the controller's record stores,
// among those the port can run. A record whose port declares no protocol shows a blank
// one: the page says why, the invalid light is lit, and OK (after Default too) is refused
// and writes nothing back.
TEST_F(CommSetupTest, SecondGenerationPortWithoutAProtocolIsNeverWrittenBack)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    struct Seen {
        QString protocol, baud, why;
        int protocols = -1, invalid = -1;
        bool said = false, stayed = false;
    };
    const auto look = [](TfmDeviceComCfg *w, Seen &seen) {
        seen.protocol = w->cbProt->currentText();
        seen.protocols = w->cbProt->count();
        seen.baud = w->cbBaud->currentText();
        seen.invalid = w->InvalidLight->trafficLight();
        seen.said = !w->lbNoProtocol->isHidden();
        seen.why = w->lbNoProtocol->text();
    };
    Seen delivered;
    whenModal<TfmDeviceComCfg>([&](TfmDeviceComCfg *w) {
        QCoreApplication::sendPostedEvents(w);
        w->Pages->setCurrentWidget(w->tsComX);
        look(w, delivered);
        shot(w, QStringLiteral("CommSetup_second_generation_port"));
        w->BtCancel->click();
    });
    triggerWhenEnabled("AcComCtr");
    EXPECT_EQ(delivered.protocol, QStringLiteral("SCP-VELM"));
    EXPECT_EQ(delivered.protocols, 6);
    EXPECT_EQ(delivered.baud, QStringLiteral("9600 Bauds"));
    EXPECT_EQ(delivered.invalid, 0);
    EXPECT_FALSE(delivered.said);

    // COM1 that declares no protocol.
    TController link(window->ComPort());
    QByteArray record;
    ASSERT_EQ(link.ReadGIISetup(accesstest::kStation, record), 0);
    record[GIISetup::PortBlocks] = 0;
    ASSERT_EQ(link.WriteGIISetup(accesstest::kStation, record), 0);
    const int writes = device->model().setupWrites();
    presenter.texts.clear();
    Seen blank, afterDefault;
    whenModal<TfmDeviceComCfg>([&](TfmDeviceComCfg *w) {
        QCoreApplication::sendPostedEvents(w);
        w->Pages->setCurrentWidget(w->tsComX);
        look(w, blank);
        shot(w, QStringLiteral("CommSetup_second_generation_port_without_protocol"));
        w->btDefault->click();
        look(w, afterDefault);
        w->BtOk->click();
        afterDefault.stayed = w->isVisible();
        w->BtCancel->click();
    });
    triggerWhenEnabled("AcComCtr");
    for (const Seen *seen : {&blank, &afterDefault}) {
        EXPECT_EQ(seen->protocols, 0);
        EXPECT_EQ(seen->invalid, 2);
        EXPECT_TRUE(seen->said);
        EXPECT_TRUE(seen->why.startsWith(QStringLiteral("Nenhum protocolo disponível neste canal"))) << seen->why.toStdString();
    }
    EXPECT_TRUE(afterDefault.stayed);
    EXPECT_TRUE(presenter.texts.join('|').contains(QStringLiteral("Existem erros na configuração corrente")))
        << presenter.texts.join('|').toStdString();
    EXPECT_EQ(device->model().setupWrites(), writes);
}

TEST_F(CommSetupTest, TenTestPassesCountTheDroppedFramesAsErrors)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    TFmComTest::Counters counts;
    QString log;
    whenModal<TFmComTest>([&](TFmComTest *w) {
        EXPECT_EQ(w->CbStation->count(), 1);
        w->Wait = [](int) {};
        w->edInter->setText(QStringLiteral("10"));
        // Every attempt of two frames is lost.
        dbl.queueFault(testdouble::Fault::drop(), 2 * 3);
        w->SbInicia->click();
        counts = w->Statistics();
        log = w->MeLog->toPlainText();
        shot(w, QStringLiteral("CommSetup_communication_test"));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcComTest");
    EXPECT_EQ(counts.sent, 10);
    EXPECT_EQ(counts.received, 10);
    EXPECT_GE(counts.sendErrors + counts.receiveErrors, 1);
    EXPECT_LE(counts.sendErrors + counts.receiveErrors, 6) << counts.sendErrors << " " << counts.receiveErrors << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("D:001"))) << log.toStdString();
}

// On a sound line the link test of every generation counts no error with its delivered
// 50-byte frames: the controller answers the write test frame without data.
class CommunicationTestGenerations : public CommSetupTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(CommunicationTestGenerations, CountsNoErrorOnASoundLine)
{
    const int generation = GetParam();
    SetUpLinked(generation);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
    TFmComTest::Counters counts;
    QString log, written;
    whenModal<TFmComTest>([&](TFmComTest *w) {
        w->Wait = [](int) {};
        w->edInter->setText(QStringLiteral("5"));
        written = w->EdWLen->text();
        w->SbInicia->click();
        counts = w->Statistics();
        log = w->MeLog->toPlainText();
        shot(w, QStringLiteral("CommSetup_communication_test_sound_line_%1").arg(generation));
        w->BtClose->click();
    });
    triggerWhenEnabled("AcComTest");
    EXPECT_EQ(written, QStringLiteral("50"));
    EXPECT_EQ(counts.sent, 5);
    EXPECT_EQ(counts.received, 5);
    EXPECT_EQ(counts.sendErrors, 0) << log.toStdString();
    EXPECT_EQ(counts.receiveErrors, 0) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, CommunicationTestGenerations, ::testing::Values(1, 2, 3, 4));

// The connection check and the test frames wait for a silent controller without holding
// the window thread (it turns its event loop while they are on the line, however late a
// loaded machine lets it run), and the log names the line's failure: unanswered, or not
// sent when a request of the supervisor's poll was on the line as it went silent and its
// reply is still owed.
TEST_F(CommSetupTest, TheCommunicationTestLeavesTheWindowFreeWhileTheControllerIsSilent)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    SilentLineProbe probe(window->ComPort());
    bool connectTurned = false, testTurned = false;
    int held = 0;
    TFmComTest::Counters counts;
    QString log;
    whenModal<TFmComTest>([&](TFmComTest *w) {
        w->Wait = [](int) {};
        w->edInter->setText(QStringLiteral("1"));
        dbl.queueFault(testdouble::Fault::drop(), 1000000);
        probe.start();
        w->SbConnect->click();
        probe.stop();
        connectTurned = probe.turnedOnTheLine;
        held = probe.heldRequests();
        probe.start();
        w->SbInicia->click();
        probe.stop();
        testTurned = probe.turnedOnTheLine;
        held += probe.heldRequests();
        counts = w->Statistics();
        log = w->MeLog->toPlainText();
        dbl.clearFaults();
        w->BtClose->click();
    });
    triggerWhenEnabled("AcComTest");
    EXPECT_TRUE(connectTurned) << "the window thread was held while the connection check waited";
    EXPECT_TRUE(testTurned) << "the window thread was held while the test frames waited";
    EXPECT_EQ(held, 0) << held << " request(s) held the window thread while the controller was silent";
    EXPECT_EQ(counts.sent, 2);
    EXPECT_EQ(counts.sendErrors, 2);
    EXPECT_EQ(counts.receiveErrors, 1);
    EXPECT_TRUE(SilentLineProbe::SaysLineFailure(log)) << log.toStdString();
}

// Every test window logs the failures it counts, also one that goes on from the window
// before (a new window's log starts empty).
TEST_F(CommSetupTest, EachCommunicationTestWindowLogsTheFailuresItCounts)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TFmComTest::Counters counts;
        QString log;
        whenModal<TFmComTest>([&](TFmComTest *w) {
            w->Wait = [](int) {};
            w->edInter->setText(QStringLiteral("1"));
            w->CbRead->setChecked(false);
            dbl.queueFault(testdouble::Fault::drop(), 1000000);
            w->SbInicia->click();
            counts = w->Statistics();
            log = w->MeLog->toPlainText();
            dbl.clearFaults();
            if (round == 1)
                shot(w, QStringLiteral("CommSetup_communication_test_second_window"));
            w->BtClose->click();
        });
        triggerWhenEnabled("AcComTest");
        EXPECT_EQ(counts.sendErrors, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("D:001 "))) << log.toStdString();
    }
}

class LaterGenerationSetup : public CommSetupTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(LaterGenerationSetup, SetupIsReadWithItsDescriptionAndWrittenBack)
{
    const int generation = GetParam();
    SetUpLinked(generation);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
    bool seen = false;
    QString refusal;
    whenModal<TfmLaterDeviceComCfg>([&](TfmLaterDeviceComCfg *w) {
        seen = true;
        w->edId->setText(QStringLiteral("7"));
        // What a fresh double leaves unset is given values the device accepts.
        w->edConnectionTimeout->setText(QStringLiteral("200"));
        w->edRetry->setText(QStringLiteral("8"));
        w->edDlyToSendExit();
        shot(w, QStringLiteral("CommSetup_generation_%1_setup").arg(generation));
        w->BtOk->click();
        if (w->isVisible()) {
            refusal = presenter.texts.join(QLatin1Char('|'));
            w->BtCancel->click();
        }
    });
    triggerWhenEnabled("AcComCtr");
    ASSERT_TRUE(seen);
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_EQ(presenter.texts.last(), LoadText(16528));
    TController reader(window->ComPort());
    QByteArray setup;
    ASSERT_EQ(generation == 3 ? reader.ReadDuoSetup(accesstest::kStation, setup)
                              : reader.ReadGIIISetup(accesstest::kStation, setup),
              0);
    EXPECT_EQ(uint8_t(setup.at(SetupBase::Station)), 7);
}

INSTANTIATE_TEST_SUITE_P(Generations, LaterGenerationSetup, ::testing::Values(3, 4));

// A delay typed past what the port's rate allows, on COM2 of every generation's window:
// the invalid light goes red and the field keeps what was typed once it is left; OK is
// refused with the field on its page and in focus, whether something else changed or
// nothing did, and the controller's setup is never written.
class DelayTypedPastTheRange : public CommSetupTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(DelayTypedPastTheRange, BlocksOkAndIsNeverWritten)
{
    const int generation = GetParam();
    // Serial ports COM1 and COM2 that take every format and flow control, described
    // before the link comes up: a description that changes later reads as another
    // controller, whose generation is forgotten until it is identified again, and a
    // command given meanwhile finds none to act for.
    SetUpLinked(generation, {}, [generation](testdouble::ControllerDevice &d) {
        if (generation > 2)
            for (int p = 0; p < 2; ++p)
                d.setChannelDescriptor(p, 0x903F);
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
    const auto readSetup = [&] {
        TController reader(window->ComPort());
        QByteArray record;
        const int rc = generation == 2   ? reader.ReadGIISetup(accesstest::kStation, record)
                       : generation == 3 ? reader.ReadDuoSetup(accesstest::kStation, record)
                                         : reader.ReadGIIISetup(accesstest::kStation, record);
        EXPECT_EQ(rc, 0);
        return record;
    };
    if (generation > 2) {
        // What a fresh double leaves unset is given values the device accepts first.
        bool written = false;
        whenModal<TfmLaterDeviceComCfg>([&written](TfmLaterDeviceComCfg *w) {
            w->edConnectionTimeout->setText(QStringLiteral("200"));
            w->edRetry->setText(QStringLiteral("8"));
            w->edDlyToSendExit();
            w->BtOk->click();
            written = true;
        });
        triggerWhenEnabled("AcComCtr");
        ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, 120000)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    }
    const QByteArray before = readSetup();
    const int writes = device->model().setupWrites();

    struct Seen {
        bool opened = false, closed = false, stayed = false, onItsPage = false, focused = false;
        QString kept, refusal;
        int light = -1;
    };
    // Types `delay` into COM2's delay to send and leaves the field; `alsoChange` then
    // changes the station as well.
    const auto attempt = [&](const QString &delay, bool alsoChange) {
        Seen seen;
        whenModal<TDeviceComForm>([&, delay, alsoChange](TDeviceComForm *w) {
            seen.opened = true;
            QCoreApplication::sendPostedEvents(w);
            const int com2 = std::max(w->cbPort->findText(QStringLiteral("COM 2")), w->cbPort->findText(QStringLiteral("COM2")));
            if (com2 >= 0) {
                w->cbPort->setCurrentIndex(com2);
                emit w->cbPort->activated(com2);
            }
            w->Pages->setCurrentWidget(w->tsComX);
            w->edDlyToSend->setFocus();
            w->edDlyToSend->selectAll();
            QTest::keyClicks(w->edDlyToSend, delay);
            emit w->edDlyToSend->editingFinished();
            seen.kept = w->edDlyToSend->text();
            seen.light = w->InvalidLight->trafficLight();
            if (alsoChange) {
                w->edId->setText(QString::number(LeReader(before).u16At(generation == 2 ? int(GIISetup::Station)
                                                                                         : int(SetupBase::Station)) == 9
                                                      ? 8
                                                      : 9));
                emit w->edId->editingFinished();
                w->cbBaudChange();
            }
            w->Pages->setCurrentWidget(w->tsCom);
            presenter.texts.clear();
            w->BtOk->click();
            seen.refusal = presenter.texts.join(QLatin1Char('|'));
            seen.stayed = w->isVisible();
            seen.onItsPage = w->Pages->currentWidget() == w->tsComX;
            seen.focused = w->focusWidget() == w->edDlyToSend;
            if (w->isVisible())
                w->BtCancel->click();
            seen.closed = true;
        });
        triggerWhenEnabled("AcComCtr");
        // The command may wait for the line before it opens the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.closed; }, 120000));
        return seen;
    };
    for (const auto &[delay, alsoChange] : {std::pair {QStringLiteral("99999"), true}, std::pair {QStringLiteral("5000"), false}}) {
        SCOPED_TRACE(delay.toStdString() + (alsoChange ? ", station changed too" : ", nothing else changed"));
        const Seen seen = attempt(delay, alsoChange);
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.kept, delay);
        EXPECT_EQ(seen.light, 2);
        EXPECT_TRUE(seen.stayed);
        // Named with its page and the milliseconds the port's rate allows.
        EXPECT_TRUE(seen.refusal.startsWith(QStringLiteral("Atraso para transmissão (ms) (página COM")))
            << seen.refusal.toStdString();
        EXPECT_TRUE(seen.refusal.contains(QStringLiteral("\"%1\" não foi aceito; use um número de 0 a ").arg(delay)))
            << seen.refusal.toStdString();
        EXPECT_TRUE(seen.onItsPage);
        EXPECT_TRUE(seen.focused);
        EXPECT_EQ(device->model().setupWrites(), writes);
        EXPECT_EQ(readSetup(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Generations, DelayTypedPastTheRange, ::testing::Values(2, 3, 4));

// A setup confirmed just as its controller froze: OK is taken, and a box on screen says
// what became of the setup, with the station and the port. Sent and never answered, it
// was not confirmed (the controller may still take it); held back because a request
// before it went unanswered, it was not written at all, and the controller keeps the
// setup it had.
struct FrozenSetupCase {
    int generation;
    bool silentBefore; // a request went unanswered before OK
    int said;          // the text that must be shown
};

void PrintTo(const FrozenSetupCase &c, std::ostream *os)
{
    *os << "generation " << c.generation << (c.silentBefore ? ", held back" : ", unanswered");
}

class SetupConfirmedToAFrozenController : public CommSetupTest, public ::testing::WithParamInterface<FrozenSetupCase>
{
};

TEST_P(SetupConfirmedToAFrozenController, SaysWhatBecameOfTheSetupWithTheStationAndPort)
{
    const FrozenSetupCase c = GetParam();
    SetUpLinked(c.generation);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(c.generation));
    const int writes = device->model().setupWrites();
    bool confirmed = false, parked = false;
    const auto freezeAndConfirm = [&](TDeviceComForm *w) {
        dbl.setPaused(true);
        parked = dbl.waitParked(kBusyBoundMs);
        if (c.silentBefore) {
            QByteArray unanswered;
            TController(window->ComPort()).ReadGIISetup(accesstest::kStation, unanswered);
        }
        w->BtOk->click();
        confirmed = !w->isVisible();
    };
    if (c.generation == 2) {
        whenModal<TfmDeviceComCfg>([&](TfmDeviceComCfg *w) {
            QCoreApplication::sendPostedEvents(w);
            w->Pages->setCurrentWidget(w->tsComX);
            w->cbBaud->setCurrentIndex(w->cbBaud->findText(QStringLiteral("38400 Bauds")));
            w->cbBaudChange();
            freezeAndConfirm(w);
        });
    } else {
        whenModal<TfmLaterDeviceComCfg>([&](TfmLaterDeviceComCfg *w) {
            w->edId->setText(QStringLiteral("7"));
            w->edConnectionTimeout->setText(QStringLiteral("200"));
            w->edRetry->setText(QStringLiteral("8"));
            w->edDlyToSendExit();
            freezeAndConfirm(w);
        });
    }
    QString onScreen;
    RealBoxOnce real(presenter, [&](QMessageBox *box) {
        onScreen = box->text();
        box->accept();
    });
    SetMessagePresenter(&real);
    triggerWhenEnabled("AcComCtr");
    SetMessagePresenter(&presenter);
    dbl.setPaused(false);
    ASSERT_TRUE(parked);
    EXPECT_TRUE(confirmed);
    QString expected = LoadText(c.said);
    StripMessageKind(expected);
    for (const QString &part : expected.split(QRegularExpression(QStringLiteral("%[0-9]")), Qt::SkipEmptyParts))
        EXPECT_TRUE(onScreen.contains(part)) << part.toStdString() << " in " << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(onScreen.contains(QStringLiteral("estação %1").arg(accesstest::kStation))) << onScreen.toStdString();
    EXPECT_TRUE(onScreen.contains(QStringLiteral("dispositivo ") + dbl.devicePath())) << onScreen.toStdString();
    if (!c.silentBefore)
        return;
    // Answering again, the controller still holds the setup it had.
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return window->CtrlCom() && window->CtrlCom()->Identified;
        },
        kBusyBoundMs));
    EXPECT_EQ(device->model().setupWrites(), writes);
}

INSTANTIATE_TEST_SUITE_P(Generations, SetupConfirmedToAFrozenController,
                         ::testing::Values(FrozenSetupCase {2, false, 64721}, FrozenSetupCase {2, true, 64720},
                                           FrozenSetupCase {3, false, 64721}, FrozenSetupCase {3, true, 64720},
                                           FrozenSetupCase {4, false, 64721}, FrozenSetupCase {4, true, 64720}),
                         [](const ::testing::TestParamInfo<FrozenSetupCase> &info) {
                             return "Generation" + std::to_string(info.param.generation)
                                    + (info.param.silentBefore ? "HeldBack" : "Unanswered");
                         });

namespace {

// An image file: the legacy header of type 10, the 32-bit load address, the image.
QString imageFile(const QString &folder, const QString &name, uint32_t address, const QByteArray &image)
{
    LegacyFileHeader h;
    h.text[0] = "IMAGE";
    h.fileType = TFlashF010::ImageFileType;
    h.check = LegacyFileHeader::ComputeCheck(h.pack());
    QByteArray file = h.pack();
    LeWriter(file).u32(address);
    file.append(image);
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file);
    return path;
}

} // namespace

TEST_F(CommSetupTest, FirstGenerationFirmwareIsDownloadedIntoItsPages)
{
    SetUpLinked(1);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray library(300, char(0x4C));
    const QByteArray firmware(400, char(0x46));
    const QString libraryPath = imageFile(folder.path(), QStringLiteral("lib.mcl"), 0x2000, library);
    const QString firmwarePath = imageFile(folder.path(), QStringLiteral("app.mcf"), 0x3000, firmware);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    GetAppPreferences().FirmwareDir = folder.path();
    bool seen = false;
    QString message;
    whenModal<TFmLdFirm>([&](TFmLdFirm *w) {
        seen = true;
        w->Wait = [](int) {};
        w->ChooseFile = [&](const QString &title, const QStringList &, const QString &) {
            return title == LoadText(19886) ? firmwarePath : libraryPath;
        };
        w->BtAplic->click();
        w->BtLib->click();
        EXPECT_TRUE(w->BtLoadF->isEnabled());
        w->BtLoadF->click();
        message = w->LbMsg->text();
        shot(w, QStringLiteral("CommSetup_first_generation_firmware"));
        w->BtCpOk->click();
    });
    triggerWhenEnabled("AcFirmware");
    ASSERT_TRUE(seen) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(device->flashPage(2).mid(0x2000, library.size()), library) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(device->flashPage(3).mid(0x3000, firmware.size()), firmware);
    EXPECT_FALSE(message.isEmpty());
}

// "Comandos do loader" against a controller that does not answer: the window's reads wait
// with the thread free (it turns its event loop while one is outstanding, and none holds
// it), and the window opens saying why it offers nothing.
TEST_F(CommSetupTest, LoaderOrdersOfASilentControllerLeaveTheThreadFree)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    SilentLineProbe probe(window->ComPort());
    bool seen = false;
    QString said;
    whenModal<TFmLoaderFunc>([&](TFmLoaderFunc *w) {
        seen = true;
        said = w->LbState->text();
        EXPECT_FALSE(w->BtCmd->isEnabled());
        w->BtClose->click();
    });
    dbl.queueFault(testdouble::Fault::drop(), 1000000);
    probe.start();
    window->AcLoaderCmdExecute();
    probe.stop();
    dbl.clearFaults();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the window's reads waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a read held the window thread while the controller was silent";
    EXPECT_FALSE(said.isEmpty());
}

TEST_F(CommSetupTest, FirstGenerationLoaderOrdersAreWrittenInTheLayoutRead)
{
    SetUpLinked(1);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    bool seen = false;
    bool offered = false;
    whenModal<TFmLoaderFunc>([&](TFmLoaderFunc *w) {
        seen = true;
        w->Wait = [](int) {};
        offered = w->BtCmd->isEnabled();
        if (offered) {
            EXPECT_TRUE(w->CbIniSetup->isEnabled());
            w->CbDelApp->setChecked(true);
            w->CbIniCom->setChecked(true);
            w->BtCmd->click();
        }
        shot(w, QStringLiteral("CommSetup_loader_orders"));
        w->BtClose->click();
    });
    window->AcLoaderCmdExecute();
    ASSERT_TRUE(seen);
    const QByteArray base = device->model().setupWire();
    if (offered) {
        EXPECT_EQ(presenter.texts.last(), LoadText(19978));
        EXPECT_EQ(uint8_t(base.at(28)) & 0x07, 0x02);
        EXPECT_EQ(uint8_t(base.at(38)) & 0x03, 0x01);
    } else {
        // A loader without command support: the main window says so once.
        EXPECT_EQ(presenter.texts.last(), LoadText(31703));
    }
}
