// The debugger's "Data dump" as a user reaches it: a project compiled and loaded into the
// controller double from the main window, the debugger opened on it, and its data-dump
// button; the main window opens the variable dump of the generation (the paged dump of the
// third generation, the supervision window of the others, which shows the double's values)
// over the same link, and frees it when it closes.

#include "LinkedMainWindowFixture.h"

#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "korvel/online/ui/OnlineToolsInstall.h"
#include "korvel/online/ui/TFmDebugger.h"
#include "korvel/online/ui/TFmPlcDump.h"
#include "korvel/online/ui/TfmVariableDump.h"
#include "TLadNodeFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-data-dump-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

template <class W>
W *openWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<W *>(w); found && found->isVisible())
            return found;
    return nullptr;
}

class DataDumpFromDebugger : public LinkedMainWindowTest, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        SetUpLinked(GetParam());
        InstallDebugger();
        InstallOnlineTools();
    }
    void TearDown() override
    {
        if (GetAppContext().DebuggerWindow)
            FreeDebuggerWindow();
        LinkedMainWindowTest::TearDown();
    }
};

TEST_P(DataDumpFromDebugger, OpensTheDumpOfTheGenerationOverTheLink)
{
    startLinkedWindow(GetParam());
    if (HasFatalFailure())
        return;
    makeTemplate({"NOC=R1 - - - - - - - - RLY=R3", "MOV=M3 - - - - - - - - RLY=R5", ":=M4", "- - - - - - - - - ENP"});
    if (HasFatalFailure())
        return;
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        QTest::keyClicks(d->EdName, QStringLiteral("dados"));
        d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcNew"))->trigger();
    ASSERT_TRUE(window->Program()->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    CtrlConfigStruct &c = window->Program()->Descriptor().ctrl;
    if (GetParam() == 1)
        c = FrontendTest::descriptorWithIo()->ctrl;
    else
        laterController(c, connectedModel());
    finishDescriptor();
    const QString path = folder("Projetos") + QStringLiteral("dados.PJW");
    chooseFile(path);
    window->action(QStringLiteral("AcSave"))->trigger();
    ASSERT_TRUE(QFileInfo::exists(path));
    closeFailedLoadWindow();
    triggerWhenEnabled("AcLoad");
    ASSERT_EQ(device->statusFlags() & 0x01, 0x01) << presenter.texts.join(QLatin1Char('|')).toStdString();
    device->setStatusFlags(0x03);
    // M3 = 1234 in the double.
    QByteArray m = device->model().operands(1);
    m[6] = char(1234 & 0xFF);
    m[7] = char(1234 >> 8);
    device->model().setOperands(1, m);

    presenter.texts.clear();
    triggerWhenEnabled("AcDebug");
    auto *debugger = qobject_cast<TFmDebugger *>(GetAppContext().DebuggerWindow);
    ASSERT_NE(debugger, nullptr) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const int busy = GetMainWindowState().BusyCount;

    // The tool bar's data-dump button (command 312).
    debugger->Button(12)->click();
    QWidget *dump = nullptr;
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            dump = GetParam() == 4 ? static_cast<QWidget *>(openWindow<TfmVariableDump>())
                                   : static_cast<QWidget *>(openWindow<TFmPlcDump>());
            return dump != nullptr;
        },
        20000))
        << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(GetMainWindowState().BusyCount, busy + 1);
    if (auto *plc = qobject_cast<TFmPlcDump *>(dump)) {
        // Its integer column acquires the double's M values over the debugger's link.
        auto &column = plc->column(OperandValues::M);
        column.acquire->click();
        ASSERT_TRUE(socktest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return column.memo->toPlainText().contains(QStringLiteral("M0003\t1234"));
            },
            20000))
            << column.memo->toPlainText().left(200).toStdString();
    }
    shot(dump, QStringLiteral("DataDumpFromDebugger_g%1").arg(GetParam()));
    // A second press only raises the open dump.
    debugger->Button(12)->click();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(GetMainWindowState().BusyCount, busy + 1);
    dump->close();
    ASSERT_TRUE(socktest::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents();
            return GetMainWindowState().BusyCount == busy;
        },
        20000));
    EXPECT_TRUE(presenter.texts.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, DataDumpFromDebugger, ::testing::Values(1, 4));

} // namespace
