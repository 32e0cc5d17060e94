// The debugger's messages to the terminal display: which cells it is told about, and
// the display command that has the main window open it first.

#include "korvel/project/AppContext.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/online/TerminalDisplayLink.h"
#include "platform/MessageEvent.h"
#include "tests/GTestQt.h"

#include <QCoreApplication>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace OperandTypeBit;

// Stands in for a window: it keeps each platform message as message, wParam, lParam in order of
// arrival, so a test can compare the whole list at once.
class Recorder : public QObject
{
public:
    QList<QList<qint64>> messages;
    // Runs inside the delivery, after the message is recorded, so a test can change state before a
    // synchronous sender gets control back.
    std::function<void(int, qint64)> onMessage;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages.append({m->message(), m->wParam(), m->lParam()});
        if (onMessage)
            onMessage(m->message(), m->wParam());
        return true;
    }
};

// Sets only the words for instruction code, operand type and operand number; word 1 keeps whatever
// LadderCell gives it.
LadderCell cell(int code, int type, int number)
{
    LadderCell c;
    c.word[0] = uint16_t(code);
    c.word[2] = uint16_t(type);
    c.word[3] = uint16_t(number);
    return c;
}

TEST(TerminalDisplayLink, TellsAnOpenDisplayAboutRMDLAndOperatorMessages)
{
    AppContext app;
    Recorder display;
    const LadderCell none = cell(2, R, 5);
    EXPECT_FALSE(TerminalDisplayLink::PostOperand(&app, none)); // no display open
    EXPECT_FALSE(TerminalDisplayLink::PostOperand(nullptr, none)); // no context: no display
    app.TerminalDisplayWindow = &display;
    struct Case {
        LadderCell cell;
        qint64 number, kind; // kind 0: nothing posted
    };
    // The code counts as well as the operand: T 12 under code 29 gives number 12 and kind 4, but
    // under code 30 nothing is posted.
    const Case cases[] = {
        {cell(2, R, 5), 5, 1},   {cell(21, M, 300), 300, 2}, {cell(21, D, 7), 7, 3}, {cell(21, L, 8191), 8191, 5},
        {cell(29, T, 12), 12, 4}, {cell(30, T, 12), 0, 0},    {cell(2, I, 3), 0, 0},  {cell(21, K, 1), 0, 0},
    };
    for (const Case &c : cases) {
        display.messages.clear();
        EXPECT_EQ(TerminalDisplayLink::PostOperand(&app, c.cell), c.kind != 0);
        // The message is queued, not delivered at once, so without this flush the display's list
        // would still be empty when compared.
        QCoreApplication::sendPostedEvents(&display);
        if (c.kind)
            EXPECT_EQ(display.messages, QList<QList<qint64>>({{51295, c.number, c.kind}}));
        else
            EXPECT_TRUE(display.messages.isEmpty());
    }
}

TEST(TerminalDisplayLink, TheDisplayCommandHasTheMainWindowOpenItFirst)
{
    AppContext app;
    Recorder display, mainWindow;
    // The main window opens the display on 51256 with wParam 2.
    mainWindow.onMessage = [&](int message, qint64 w) {
        // The display is registered while 51256 is still being handled, so OpenFor must look at
        // TerminalDisplayWindow after that message returns, not before.
        if (message == 51256 && w == 2)
            app.TerminalDisplayWindow = &display;
    };
    const LadderCell c = cell(21, M, 42);
    TerminalDisplayLink::OpenFor(&mainWindow, &app, &c);
    EXPECT_EQ(mainWindow.messages, QList<QList<qint64>>({{51256, 2, 0}}));
    QCoreApplication::sendPostedEvents(&display);
    EXPECT_EQ(display.messages, QList<QList<qint64>>({{51295, 42, 2}}));

    // A main window that opens nothing: the display is not told.
    app.TerminalDisplayWindow = nullptr;
    // With no onMessage set, it records the request to open but leaves TerminalDisplayWindow null.
    Recorder quiet;
    TerminalDisplayLink::OpenFor(&quiet, &app, &c);
    EXPECT_EQ(quiet.messages.size(), 1);
    EXPECT_EQ(app.TerminalDisplayWindow, nullptr);
}

} // namespace
