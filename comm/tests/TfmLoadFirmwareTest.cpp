// The firmware and program load window over a controller double on a pseudo-terminal.

#include "comm/ui/TfmLoadFirmware.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "comm/tests/LineTurnProbe.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/HelpKey.h"
#include "tests/LanguageCheck.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;
using testdouble::Fault;

namespace {

// Records the messages and answers them from a list (Yes when it runs out).
class AnsweringPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &text, unsigned) override
    {
        texts << text;
        return answers.isEmpty() ? MbAnswer::Yes : answers.takeFirst();
    }
    bool shown(int id) const
    {
        QString t = LoadText(id);
        StripMessageKind(t);
        return texts.contains(t);
    }
    QStringList texts;
    QList<int> answers;
};

QString text(int id)
{
    QString t = LoadText(id);
    StripMessageKind(t);
    return t;
}

void saveScreenshot(QWidget &w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class LoadFirmwareWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = SetMessagePresenter(&presenter);
        TfrLoadFirmware::PrepareLoader = [this](TCodeLoader &loader, TfrLoadFirmware &frame) {
            noWaits(loader);
            if (onBlock)
                loader.OnBlock = [this, &frame](int i, const uint8_t *, int &) { onBlock(frame, i); };
        };
    }
    void TearDown() override
    {
        TfrLoadFirmware::PrepareLoader = nullptr;
        TfmLoadFirmware::ChooseFile = nullptr;
        SetMessagePresenter(previous);
    }
    // A firmware file: a flash block written in loader mode and a memory block written
    // while the application runs.
    QString firmwareFile(DeviceOnPty &d)
    {
        CodeFileHeader h = headerFor(d.device);
        QByteArray body;
        addBlock(h, body, int32_t(ControllerDevice::CodeStart + 4096), CodeBlockDescriptor::FlashBlock, flash);
        addBlock(h, body, 0x0400, CodeBlockDescriptor::MemoryBlock | CodeBlockDescriptor::ApplicationMode, memory);
        return writeCodeFile(d.dir, QStringLiteral("FW.EFF"), h, body);
    }
    void choose(const QString &path)
    {
        TfmLoadFirmware::ChooseFile = [this, path](QWidget *, const QString &title, const QString &filter) {
            askedTitle = title;
            askedFilter = filter;
            return path;
        };
    }
    bool loaded(DeviceOnPty &d) const
    {
        return d.device.model().farMemory().mid(int(ControllerDevice::CodeStart + 4096), flash.size()) == flash
               && d.device.model().memory().mid(0x0400, memory.size()) == memory;
    }

    AnsweringPresenter presenter;
    MessagePresenter *previous = nullptr;
    std::function<void(TfrLoadFirmware &, int block)> onBlock;
    QString askedTitle, askedFilter;
    const QByteArray flash = pattern(700, 2);
    const QByteArray memory = pattern(90, 5);
};

} // namespace

// A firmware file goes into the device with the switch to loader mode and back; the log
// names each step, the footer counts the bytes. Without auto-close the window stays with
// only the close button enabled; with it the window closes by itself.
TEST_F(LoadFirmwareWindow, LoadsAFirmwareFile)
{
    for (const bool autoClose : {false, true}) {
        SCOPED_TRACE(autoClose);
        DeviceOnPty d(4);
        ASSERT_TRUE(d.open());
        choose(firmwareFile(d));
        TfmLoadFirmware w(nullptr, false, autoClose, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        EXPECT_EQ(askedTitle, text(22054));
        EXPECT_EQ(askedFilter, QStringLiteral("Arquivo de firmware (*.EFF)"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Carga de firmware [FW.EFF]"));
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 60000));
        EXPECT_EQ(w.Status(), 0) << presenter.texts.join('|').toStdString();
        EXPECT_TRUE(loaded(d));
        EXPECT_FALSE(d.device.loaderMode());
        const QStringList log = w.Frame->LogLines();
        EXPECT_TRUE(log.contains(text(22066) + QStringLiteral("ok"))) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains(text(22067) + QStringLiteral("ok")));
        EXPECT_TRUE(log.contains(text(22063) + QStringLiteral("ok")));
        EXPECT_EQ(log.back(), text(22057));
        EXPECT_EQ(log.at(log.size() - 2), QString());
        EXPECT_TRUE(log.at(log.size() - 3).endsWith(QStringLiteral("ok")));
        EXPECT_EQ(w.Frame->sbFooter->panelText(2), QStringLiteral("%1 bytes").arg(flash.size() + memory.size(), 6));
        EXPECT_TRUE(w.Frame->tbClose->isEnabled());
        EXPECT_FALSE(w.Frame->tbCancel->isEnabled() || w.Frame->tbPause->isEnabled());
        EXPECT_TRUE(presenter.texts.isEmpty());
        if (autoClose) {
            ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }));
            EXPECT_EQ(w.result(), QDialog::Accepted);
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.isVisible());
            saveScreenshot(w, QStringLiteral("TfmLoadFirmware_loaded"));
            w.Frame->tbClose->click();
            ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }));
        }
    }
}

// A cancelled file choice closes the window without a word to the device; a missing
// file is reported and closes it.
TEST_F(LoadFirmwareWindow, NoFileNoLoad)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    choose(QString());
    {
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }));
        EXPECT_EQ(w.Status(), -1);
    }
    choose(d.dir.filePath(QStringLiteral("NONE.EFF")));
    {
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }));
        EXPECT_EQ(w.Status(), 20012);
        EXPECT_EQ(presenter.texts, QStringList{text(20012)});
        EXPECT_EQ(w.Frame->LogLines(), (QStringList{QStringLiteral("nok"), QString(), text(22058)}));
    }
    EXPECT_EQ(d.dbl.framesReceived(), 0);
}

// A firmware file that is empty or corrupt fails at its own step: the controller's steps
// before it are marked done, the file's step is the one marked failed, and nothing is
// written to the controller.
TEST_F(LoadFirmwareWindow, AnEmptyOrCorruptFileIsTheStepMarkedFailed)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    QFile good(firmwareFile(d));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    QByteArray corrupt = good.readAll();
    good.close();
    // A byte of the file's own header changed: its check fails.
    corrupt[10] = char(corrupt.at(10) ^ 0x5A);
    for (const auto &[name, bytes] : {std::pair{"EMPTY.EFF", QByteArray()}, std::pair{"BAD.EFF", corrupt}}) {
        SCOPED_TRACE(name);
        QFile file(d.dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        choose(file.fileName());
        presenter.texts.clear();
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 60000));
        EXPECT_NE(w.Status(), 0);
        const QStringList log = w.Frame->LogLines();
        ASSERT_GE(log.size(), 4) << log.join('\n').toStdString();
        EXPECT_TRUE(log.contains(text(22070) + QStringLiteral("ok"))) << log.join('\n').toStdString();
        EXPECT_EQ(log.mid(log.size() - 3), (QStringList{text(64305) + QStringLiteral("nok"), QString(), text(22058)}))
            << log.join('\n').toStdString();
        EXPECT_FALSE(d.device.loaderMode());
        EXPECT_NE(d.device.model().farMemory().mid(int(ControllerDevice::CodeStart + 4096), flash.size()), flash);
        if (bytes.isEmpty())
            saveScreenshot(w, QStringLiteral("TfmLoadFirmware_empty_file"));
        w.Frame->tbClose->click();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }));
    }
}

// Pause halts the load at the next retry-hook call inside an event loop of its own (a
// timer fires while it waits) until the button is released; the window cannot be closed
// while its load runs; cancel ends the load with 20010.
TEST_F(LoadFirmwareWindow, PauseAndCancel)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    choose(firmwareFile(d));
    {
        onBlock = [](TfrLoadFirmware &frame, int block) {
            if (block == 0)
                frame.tbPause->setChecked(true);
        };
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        int pauses = 0;
        bool releasedWhilePaused = false;
        QObject::connect(w.Frame, &TfrLoadFirmware::pauseStarted, [&] {
            ++pauses;
            QTimer::singleShot(0, [&] {
                releasedWhilePaused = w.Frame->Paused() && w.Loading();
                saveScreenshot(w, QStringLiteral("TfmLoadFirmware_paused"));
                w.Frame->tbPause->setChecked(false);
            });
        });
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 60000));
        EXPECT_EQ(w.Status(), 0);
        EXPECT_EQ(pauses, 1);
        EXPECT_TRUE(releasedWhilePaused);
        EXPECT_TRUE(loaded(d));
    }
    {
        onBlock = [](TfrLoadFirmware &frame, int) { frame.tbCancel->setChecked(true); };
        TfmLoadFirmware w(nullptr, false, true, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 60000));
        EXPECT_EQ(w.Status(), ControllerStatus::Aborted);
        EXPECT_EQ(presenter.texts, QStringList{text(20010)});
        EXPECT_EQ(w.Frame->LogLines().back(), text(22058));
    }
}

// Ten failed attempts of one step ask whether to go on, naming the step, the station and
// the cause: Yes allows ten more, No cancels.
TEST_F(LoadFirmwareWindow, TenFailuresAsk)
{
    for (const int answer : {int(MbAnswer::Yes), int(MbAnswer::No)}) {
        SCOPED_TRACE(answer);
        DeviceOnPty d(4);
        ASSERT_TRUE(d.open());
        choose(firmwareFile(d));
        presenter.texts.clear();
        presenter.answers = {answer};
        // Failing replies at once, from the first write of the loader-mode block on.
        onBlock = [&d](TfrLoadFirmware &, int block) {
            if (block == 0)
                d.dbl.queueFault(Fault::status(5), 15);
        };
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 60000));
        ASSERT_EQ(presenter.texts.size(), answer == MbAnswer::Yes ? 1 : 2) << presenter.texts.join('|').toStdString();
        const QString asked = presenter.texts.front();
        EXPECT_TRUE(asked.startsWith(text(TfrLoadFirmware::FailureQuestion).section(QLatin1Char('('), 0, 0)))
            << asked.toStdString();
        // The step that failed: the identification before the first block.
        EXPECT_TRUE(asked.contains(QLatin1Char('(') + text(22069).trimmed().chopped(1) + QLatin1Char(')'))) << asked.toStdString();
        EXPECT_TRUE(asked.contains(QStringLiteral(" %1,").arg(kStation))) << asked.toStdString();
        // The controller's refusal is named as the cause.
        EXPECT_FALSE(asked.contains(QStringLiteral(":\n-\n"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(QLatin1Char('%'))) << asked.toStdString();
        const QStringList log = w.Frame->LogLines();
        const bool tenDots = std::any_of(log.begin(), log.end(), [](const QString &l) {
            return l.contains(QStringLiteral(".........."));
        });
        EXPECT_TRUE(tenDots) << log.join('\n').toStdString();
        if (answer == MbAnswer::Yes) {
            EXPECT_EQ(w.Status(), 0);
            EXPECT_TRUE(loaded(d));
        } else {
            EXPECT_EQ(w.Status(), ControllerStatus::Aborted);
            EXPECT_FALSE(loaded(d));
        }
    }
}

// The controller stops answering once the first block is under way: each request waits
// for its answer with the thread free (it turns its event loop while one is outstanding,
// and none holds it), and ten failed attempts ask whether to go on, naming the step and
// the station; No ends the load.
TEST_F(LoadFirmwareWindow, ASilentControllerLeavesTheWindowFree)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    choose(firmwareFile(d));
    presenter.texts.clear();
    presenter.answers = {int(MbAnswer::No)};
    bool silenced = false;
    onBlock = [&](TfrLoadFirmware &, int block) {
        if (block == 0 && !silenced) {
            silenced = true;
            d.dbl.queueFault(Fault::drop(), 1000000);
        }
    };
    TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
    LineTurnProbe probe(d.port.get(), [&] { return silenced; });
    probe.start();
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 120000));
    probe.stop();
    EXPECT_TRUE(probe.turnedOnTheLine) << "the thread was held while the load waited";
    EXPECT_EQ(probe.heldRequests(), 0) << "a request of the load held the thread while the controller was silent";
    EXPECT_EQ(w.Status(), ControllerStatus::Aborted);
    ASSERT_FALSE(presenter.texts.isEmpty());
    EXPECT_TRUE(presenter.texts.front().startsWith(text(TfrLoadFirmware::FailureQuestion).section(QLatin1Char('('), 0, 0)))
        << presenter.texts.front().toStdString();
    EXPECT_TRUE(presenter.texts.front().contains(QStringLiteral(" %1,").arg(kStation)))
        << presenter.texts.front().toStdString();
    EXPECT_FALSE(loaded(d));
    EXPECT_EQ(d.port->PendingRequests(), 0);
    d.dbl.clearFaults();
}

// The controller stops answering once the first block is under way: Close, Escape and
// the title bar's close, each given through the window system while a request waits, end
// that wait at once as Cancel does (no question about the failing line comes), the load
// stops with the user's cancel and the window closes; it never went from under its load.
TEST_F(LoadFirmwareWindow, CloseEscapeAndTheTitleBarEndASilentLoadAtOnce)
{
    enum Gesture { Close, Escape, TitleBar };
    for (const Gesture gesture : {Close, Escape, TitleBar}) {
        SCOPED_TRACE(int(gesture));
        DeviceOnPty d(4);
        ASSERT_TRUE(d.open());
        choose(firmwareFile(d));
        presenter.texts.clear();
        bool silenced = false;
        onBlock = [&](TfrLoadFirmware &, int block) {
            if (block == 0 && !silenced) {
                silenced = true;
                d.dbl.queueFault(Fault::drop(), 1000000);
            }
        };
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        bool given = false, loadingAfter = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (given || !silenced || d.port->PendingRequests() == 0 || !d.port->Awaiting())
                return;
            given = true;
            switch (gesture) {
            case Close: {
                QToolButton *close = w.Frame->tbClose;
                ASSERT_TRUE(close->isEnabled());
                QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, close->mapTo(&w, close->rect().center()));
                break;
            }
            case Escape:
                QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
                break;
            case TitleBar:
                w.windowHandle()->close();
                break;
            }
            loadingAfter = w.Loading();
        });
        watch.start(5);
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0 && !w.isVisible(); }, 120000));
        EXPECT_TRUE(given);
        EXPECT_EQ(w.Status(), ControllerStatus::Aborted);
        EXPECT_EQ(presenter.texts, QStringList{text(20010)});
        EXPECT_FALSE(loaded(d));
        d.dbl.clearFaults();
    }
}

// A retry the user asked for that fails as well says that the load cannot go on while
// the failure lasts, rather than asking the first question again.
TEST_F(LoadFirmwareWindow, AFailedRetrySaysTheLoadCannotGoOn)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    choose(firmwareFile(d));
    presenter.texts.clear();
    presenter.answers = {int(MbAnswer::Yes), int(MbAnswer::No)};
    onBlock = [&d](TfrLoadFirmware &, int block) {
        if (block == 0)
            d.dbl.queueFault(Fault::status(5), 30);
    };
    TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
    w.show();
    ASSERT_TRUE(socktest::waitUntil([&] { return w.Status() >= 0; }, 60000));
    EXPECT_EQ(w.Status(), ControllerStatus::Aborted);
    ASSERT_EQ(presenter.texts.size(), 3) << presenter.texts.join('|').toStdString();
    const QString first = text(TfrLoadFirmware::FailureQuestion).section(QLatin1Char('('), 0, 0);
    const QString again = text(59051).section(QLatin1Char('('), 0, 0);
    EXPECT_TRUE(presenter.texts[0].startsWith(first)) << presenter.texts[0].toStdString();
    EXPECT_TRUE(presenter.texts[1].startsWith(again)) << presenter.texts[1].toStdString();
    EXPECT_EQ(presenter.texts[2], text(20010));
    EXPECT_FALSE(loaded(d));
}

// A device whose port cannot take the load: the user is asked to move the cable, told
// when to, and told when it may go back; a No refuses the load.
TEST_F(LoadFirmwareWindow, PortChangeAsksTheUser)
{
    for (const int answer : {int(MbAnswer::Yes), int(MbAnswer::No)}) {
        SCOPED_TRACE(answer);
        DeviceOnPty d(4);
        ASSERT_TRUE(d.open());
        d.device.setPortChangeNeeded(true);
        choose(firmwareFile(d));
        presenter.texts.clear();
        presenter.answers = {answer};
        TfmLoadFirmware w(nullptr, false, true, TfrLoadFirmware::LoadTypeFirmware, kStation, d.port.get());
        w.show();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w.isVisible(); }, 60000));
        ASSERT_FALSE(presenter.texts.isEmpty());
        EXPECT_EQ(presenter.texts.front(), text(22059));
        if (answer == MbAnswer::Yes) {
            EXPECT_EQ(w.Status(), 0);
            EXPECT_TRUE(presenter.shown(22060));
            EXPECT_TRUE(presenter.shown(22061));
            EXPECT_TRUE(loaded(d));
        } else {
            EXPECT_EQ(w.Status(), ControllerStatus::AbortedByUser);
            EXPECT_FALSE(presenter.shown(22060));
        }
    }
}

// An application load writes only the blocks of the address list and gives its status
// back to its caller instead of showing it.
TEST_F(LoadFirmwareWindow, ApplicationBlocks)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    CodeFileHeader h = headerFor(d.device);
    QByteArray body;
    const QByteArray first = pattern(40, 1), second = pattern(300, 2);
    addBlock(h, body, 0x0400, CodeBlockDescriptor::MemoryBlock, first);
    addBlock(h, body, int32_t(ControllerDevice::CodeStart + 4096), CodeBlockDescriptor::FlashBlock, second);
    const QString path = writeCodeFile(d.dir, QStringLiteral("APP.BLC"), h, body);
    QList<int> percents;
    const auto loader = TfmLoadFirmware::BlockLoader([&] { return d.port.get(); }, [&](int p) { percents << p; });
    EXPECT_EQ(loader(kStation, path, 3, {-2, -1}), 0);
    EXPECT_NE(d.device.model().memory().mid(0x0400, first.size()), first);
    EXPECT_EQ(d.device.model().farMemory().mid(int(ControllerDevice::CodeStart + 4096), second.size()), second);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // Another environment's file is refused; the caller reports it.
    EXPECT_EQ(TfmLoadFirmware::RunForApplication(d.port.get(), kStation, path, 4, {-1, -1}), 16423);
    EXPECT_TRUE(presenter.texts.isEmpty());

    auto w = TfmLoadFirmware::CreateForApplication(nullptr, false, 3, {-1, -2}, path, kStation, d.port.get());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Carga da aplicação [APP.BLC]"));
}

// A progress total of 0 shows 0 rather than dividing by it.
TEST_F(LoadFirmwareWindow, ProgressWithoutTotal)
{
    TfrLoadFirmware frame;
    EXPECT_FALSE(frame.ProgressHook(1, 50, 0));
    EXPECT_EQ(frame.ProgressBar->value(), 0);
    EXPECT_EQ(frame.sbFooter->panelText(1), QStringLiteral("0.0%"));
    EXPECT_EQ(frame.sbFooter->panelText(2), QStringLiteral("    50 bytes"));
    frame.ProgressHook(1, 50, 400);
    EXPECT_EQ(frame.sbFooter->panelText(1), QStringLiteral("25.0%"));
}

// In each language the firmware file is asked for in words of that language, the window
// reads in it too, and F1 in the window or in its file choice gives the firmware load page.
TEST(LoadFirmwareWindowLanguage, TheFileChoiceAndTheWindowSpeakOneLanguageAndHaveTheirPage)
{
    struct Case {
        const language_check::Language *lang;
        const char *title, *close;
    };
    const Case cases[] = {
        {&language_check::kPortuguese, "Especifique o arquivo a ser carregado", "Fecha"},
        {&language_check::kEnglish, "Specify the file to be uploaded", "Close"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang->name);
        SetTextLanguage(c.lang->text);
        QString title;
        int context = 0;
        TfmLoadFirmware::ChooseFile = [&](QWidget *parent, const QString &asked, const QString &) {
            title = asked;
            context = HelpKey::contextOfWindow(parent);
            return QString();
        };
        TfmLoadFirmware w(nullptr, false, false, TfrLoadFirmware::LoadTypeFirmware, kStation, nullptr);
        TfmLoadFirmware::ChooseFile = nullptr;
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_FALSE(c.lang->foreign(title));
        EXPECT_EQ(context, TfmLoadFirmware::FirmwareHelpContext);
        EXPECT_EQ(w.Frame->tbClose->text().trimmed().toStdString(), c.close);
        const QStringList foreign = language_check::foreignTexts(&w, *c.lang);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('|')).toStdString();
    }
    SetTextLanguage(0);
}
