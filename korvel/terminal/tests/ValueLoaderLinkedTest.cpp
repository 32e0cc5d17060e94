// The value-file loader from the main window of a linked controller double: a file of
// three sections written into R, M and D operands with scaling, and a line that goes
// away after the first section.

#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/terminal/ui/TerminalInstall.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// This initializer runs before main, so the channel name is set before a test can create the main
// window; the process id keeps two runs at the same time from sharing one name.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-valueload-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The sections cover three forms of value: a bit set on two R operands from 3, a value scaled from
// the range 0..100 to 0..4095 for M5, and a float for the two D operands from 7.
const char *const kFile = "[OUTPUT_SESSION_0]\r\nCtrlId=1\r\nVarType=0\r\nVarNumber=3\r\nVarQuant=2\r\nSetValue=1\r\n"
                          "[OUTPUT_SESSION_1]\r\nCtrlId=1\r\nVarType=1\r\nVarNumber=5\r\nUCMin=0\r\nUCMax=4095\r\n"
                          "UEMin=0\r\nUEMax=100\r\nSetValue=50\r\n"
                          "[OUTPUT_SESSION_2]\r\nCtrlId=1\r\nVarType=2\r\nVarNumber=7\r\nVarQuant=2\r\nSetValue=2.25\r\n";

class ValueLoaderLinked : public LinkedMainWindowBase
{
protected:
    void SetUp() override { SetUpLinked("terminal_tests", 4, [] { InstallTerminalWindows(); }); }

    QString valueFile()
    {
        const QString path = data.filePath(QStringLiteral("valores.MAC"));
        EXPECT_TRUE(platform::FilePaths::writeWhole(path, QByteArray(kFile)));
        return path;
    }
    // Turns an operand number into a byte offset by the size of its type: one byte for type 0, two
    // for type 1, four for the rest. For example, operands(2, 7, 8) starts at byte 28 and covers
    // D7 and D8.
    QByteArray operands(int type, int first, int bytes) const
    {
        return device->model().operands(type).mid(first * (type == 0 ? 1 : type == 1 ? 2 : 4), bytes);
    }
};

} // namespace

TEST_F(ValueLoaderLinked, SendsEverySectionScaled)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("valores")));
    const QString path = valueFile();
    QAction *load = window->action(QStringLiteral("acLoadData"));
    EXPECT_NE(load->toolTip(), LoadText(40995));
    // The link has to be polled by hand here, as the action becomes usable only in the course of
    // linking; the wait gives up after 20 seconds.
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            pollLink();
            return load->isVisible() && load->isEnabled();
        },
        20000));
    // A start value other than 0 makes the check below fail if the window's handler never ran.
    int status = -99;
    whenModal<TFmLdFileMAC>([&](TFmLdFileMAC *d) {
        // Sending without a file says so.
        d->BtLoadFile->click();
        // The answer to the file dialog is set up before the click that asks for it.
        chooseFile(path);
        d->sbSel->click();
        EXPECT_EQ(d->FileName(), path);
        // Drops the message of the click without a file, so that the exact list compared below
        // holds the texts of the real sending only.
        presenter.texts.clear();
        status = d->BtLoadFileClick();
        shot(d, QStringLiteral("TFmLdFileMAC_sent"));
        d->BtCpOk->click();
    });
    load->trigger();
    EXPECT_EQ(status, 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(presenter.texts, (QStringList{LoadText(19712), LoadText(19715)}));
    // VarQuant=2 writes R3 and R4, and a set bit is held as a whole byte of ff.
    EXPECT_EQ(operands(0, 3, 2), QByteArray::fromHex("ffff"));
    EXPECT_EQ(operands(1, 5, 2), QByteArray::fromHex("ff07")); // 50 % of 0..4095: 2047
    // 2.25 as a single-precision float is 0x40100000, low byte first, once for D7 and once for D8.
    EXPECT_EQ(operands(2, 7, 8), QByteArray::fromHex("0000104000001040"));
    // The folder of the file becomes the loader's start folder.
    EXPECT_EQ(GetAppPreferences().ValueFileDir, data.path());
}

TEST_F(ValueLoaderLinked, ALineLostAfterTheFirstSectionStopsWithItsError)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("valores")));
    const QString path = valueFile();
    ASSERT_TRUE(waitEnabled("acLoadData"));
    // Taken before the sending, so that the last check compares with what the device held and
    // needs no assumed start value.
    const QByteArray d7 = operands(2, 7, 8);
    // Here 0 is the start value that must change: a handler that never ran would fail the check
    // for an error.
    int status = 0;
    whenModal<TFmLdFileMAC>([&](TFmLdFileMAC *d) {
        d->SetFileName(path);
        // The bar reaching 1 marks the end of the first section, so the line closes between two
        // sections and not in the middle of a request.
        QObject::connect(d->PBar, &QProgressBar::valueChanged, d, [this](int value) {
            if (value == 1)
                dbl.closeLine();
        });
        presenter.texts.clear();
        status = d->BtLoadFileClick();
        EXPECT_TRUE(d->BtLoadFile->isVisible());
        EXPECT_FALSE(d->PBar->isVisible());
        shot(d, QStringLiteral("TFmLdFileMAC_line_lost"));
        d->BtCpOk->click();
    });
    window->action(QStringLiteral("acLoadData"))->trigger();
    EXPECT_NE(status, 0);
    // An ASSERT, because the lines below index both texts and must not run on a shorter list.
    ASSERT_EQ(presenter.texts.size(), 2) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(presenter.texts[0], LoadText(19712));
    EXPECT_FALSE(presenter.texts[1].isEmpty()); // the port's text of the lost line
    EXPECT_FALSE(presenter.texts.contains(LoadText(19715)));
    // The first section was written; after the failed second nothing more was sent.
    EXPECT_EQ(operands(0, 3, 2), QByteArray::fromHex("ffff"));
    EXPECT_EQ(operands(2, 7, 8), d7);
}
