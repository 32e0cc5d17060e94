// The debugger's value editor: the forms a typed value may take, and the entry's end
// by Enter, Escape and focus loss, each telling the view once.

#include "korvel/online/ui/TDebugEditBox.h"
#include "platform/MessageEvent.h"
#include "tests/GuiTestApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The value field is compared only when result is 0, so the 0 in the rejected rows is filler.
struct ValueCase {
    const char *text;
    const char *separator;
    int result;
    double value;
};

TEST(DebugEditBox, ReadsHexAsSigned16BitsAndFloatsWithTheLocaleSeparator)
{
    // A trailing H in either case selects hexadecimal, of which the low 16 bits are kept and read
    // as signed: FFFFH gives -1, 8000H gives -32768, and 12345H loses its top digit to give
    // 0x2345. Decimal input is not narrowed, so 40000 stays 40000. Blanks around the text are
    // accepted, while an H with no digits before it or with anything after it is refused.
    const ValueCase cases[] = {
        {"7fh", ".", 0, 127},
        {"7FH", ",", 0, 127},
        {"FFFFH", ".", 0, -1},
        {"8000H", ".", 0, -32768},
        {"12345H", ".", 0, 0x2345},
        {" 0AH ", ".", 0, 10},
        {"12,5", ",", 0, 12.5},
        {"12.5", ".", 0, 12.5},
        {"-1.9", ".", 0, -1.9},
        {"40000", ".", 0, 40000},
        {"2147483647", ".", 0, 2147483647.0},
        {"1E3", ".", 0, 1000},
        {"ABC", ".", 30618, 0},
        {"", ".", 30618, 0},
        {"12ABC", ".", 30618, 0},
        {"12,5", ".", 30618, 0},  // a comma is no separator here
        {"1,000", ".", 30618, 0}, // nor a group separator
        {"H", ".", 30618, 0},
        {"7FH1", ".", 30618, 0},
        {"G1H", ".", 30618, 0},
        {"1.5H", ".", 30618, 0},
    };
    for (const ValueCase &c : cases) {
        // No row expects -99, so a call that reports success without storing a number fails the
        // comparison below.
        double v = -99;
        EXPECT_EQ(ReadEditedNumber(QString::fromLatin1(c.text), QString::fromLatin1(c.separator), v), c.result)
            << c.text;
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
}

// Stands in for the window that the box notifies, and counts the end-of-edit messages that reach
// it.
class Sink : public QObject
{
public:
    int count = 0;
    bool event(QEvent *e) override
    {
        // The type check has to come first, since the cast is valid only for a MessageEvent; other
        // events go on to QObject.
        if (platform::MessageEvent::isMessage(e)
            && static_cast<platform::MessageEvent *>(e)->message() == TDebugEditBox::MsgEditDone) {
            ++count;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(DebugEditBox, EnterAcceptsEscapeCancelsAndTheViewIsToldOnce)
{
    EnsureTestApplication("online_tests");
    QWidget view;
    view.resize(300, 200);
    auto *focusBack = new QWidget(&view);
    focusBack->setFocusPolicy(Qt::StrongFocus);
    auto *box = new TDebugEditBox(&view);
    Sink sink;
    box->SetNotifyWindow(&sink);
    // A child widget counts as visible only while its parent is shown, so the isVisible checks
    // depend on this.
    view.show();
    LadderCell cell;
    cell.word[1] = 7;

    box->StartEdit(focusBack, QRect(10, 20, 80, 18), QStringLiteral("-5"), cell);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->IsEditing());
    EXPECT_EQ(box->geometry(), QRect(10, 20, 80, 18));
    // The initial text starts out selected, so the first key typed replaces it and the result is
    // 7FH, not -57FH.
    EXPECT_EQ(box->selectedText(), "-5");
    EXPECT_EQ(box->Cell().word[1], 7);
    QTest::keyClicks(box, QStringLiteral("7fh"));
    EXPECT_EQ(box->text(), "7FH");
    EXPECT_EQ(box->LastKey(), 'H');
    QDir().mkpath(QStringLiteral(KORVEL_BINARY_DIR "/screenshots"));
    view.grab().save(QStringLiteral(KORVEL_BINARY_DIR "/screenshots/DebugEditBox.png"));
    QTest::keyClick(box, Qt::Key_Return);
    // Delivers whatever is queued for the sink now, without running an event loop, so the count is
    // up to date.
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.count, 1);
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->IsEditing());
    double v = 0;
    EXPECT_EQ(box->GetValue(v), 0);
    EXPECT_EQ(v, 127);
    // The focus leaving afterwards tells nobody again.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(box, &out);
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.count, 1);

    // At most ten characters.
    box->StartEdit(focusBack, QRect(10, 20, 80, 18), QString(), cell);
    // Twelve digits are typed and the last two are dropped.
    QTest::keyClicks(box, QStringLiteral("123456789012"));
    EXPECT_EQ(box->text(), "1234567890");
    QTest::keyClick(box, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(&sink);
    // Cancelling notifies the view as well; only the result of GetValue tells it apart from an
    // accepted entry.
    EXPECT_EQ(sink.count, 2);
    EXPECT_EQ(box->GetValue(v), TDebugEditBox::Cancelled);

    // Losing the focus ends the entry like Enter.
    box->StartEdit(focusBack, QRect(10, 20, 80, 18), QStringLiteral("3.25"), cell);
    // The Escape above must not carry over: StartEdit clears the cancelled state.
    EXPECT_FALSE(box->IsCancelled());
    QCoreApplication::sendEvent(box, &out);
    QCoreApplication::sendPostedEvents(&sink);
    EXPECT_EQ(sink.count, 3);
    EXPECT_EQ(box->GetValue(v), 0);
    EXPECT_DOUBLE_EQ(v, 3.25);
}

} // namespace
