// What the serial device setup windows of every generation do the same way: the
// station's range, stored as a word whichever generation, and OK refused for errors.

#include "comm/DeviceRecords.h"
#include "devsetup/tests/SetupWindowTest.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "support/ByteBuffer.h"
#include "support/ui/Controls.h"
#include "tests/HelpPageControls.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace {

// A record the second generation window accepts as it stands, so each test starts from a valid
// window and spoils only what it is about.
QByteArray secondGenerationRecord()
{
    QByteArray r(GIISetup::RecordSize, '\0');
    LeWriter(r).setU16(GIISetup::Version, 1200);
    LeWriter(r).setU16(GIISetup::Station, 14);
    // 255 is the byte form of redirection off; the later base below uses the word form, 0xFFFF.
    r[GIISetup::ClusterMask] = char(0xFF);
    for (int p = 0; p < 3; ++p) {
        // The three port blocks are 8 bytes apart and get the same settings, so a port is valid
        // whichever one is shown.
        const int at = int(GIISetup::PortBlocks) + 8 * p;
        r[at + GIISetup::PortPresence] = 0x68; // ASCII, SCP and Modbus-RTU
        // Eight data bits, no parity and one stop bit at baud index 3, which makes 10 bits per
        // character.
        r[at + GIISetup::PortFormat] = 0x13;
        r[at + GIISetup::PortMode] = 0x40;
        r[at + GIISetup::PortDelay1] = 10;
    }
    return r;
}

// A later base on which every field is valid, and a description whose serial ports all
// declare `descriptor`.
QByteArray laterBase(const TfmLaterDeviceComCfg::Layout &l)
{
    // The offsets come from the layout passed in, so one builder serves both the dual-port and the
    // third generation windows.
    QByteArray b(SetupBase::Size, '\0');
    LeWriter(b).setU16(SetupBase::Station, 5);
    LeWriter(b).setU16(SetupBase::ClusterMode, 0xFFFF);
    for (int p = 0; p < 3; ++p) {
        b[l.ports + 8 * p] = 0x13;
        b[l.ports + 8 * p + 1] = 0x40;
    }
    // The time-out is stored high byte first: 0x07 then 0xD0 is 0x07D0, or 2000. It is therefore
    // set byte by byte and not through the little-endian writer.
    b[l.connTimeout + 1] = char(0xD0);
    b[l.connTimeout] = char(0x07);
    b[l.retries] = 8;
    b[l.mask] = char(0xFF);
    // The three socket blocks get different values, 10, 11 and 12, in their fourth byte.
    for (int s = 0; s < 3; ++s)
        b[l.sockets + 8 * s + 3] = char(10 + s);
    return b;
}

QByteArray description(int descriptor)
{
    QByteArray d(DeviceDesc::Size, '\0');
    for (int p = 0; p < 3; ++p)
        LeWriter(d).setU16(DeviceDesc::Channels + 2 * p, uint16_t(descriptor));
    return d;
}

class DeviceComForms : public SetupWindowTest
{
};

} // namespace

// Tries both ends of the station range and the values just outside them in each window, reading
// the result from the working copy and not from the control.
TEST_F(DeviceComForms, StationRangeOfEveryGenerationIsStoredAsAWord)
{
    struct Case {
        const char *window;
        int station; // offset of the u16
        int highest;
        QByteArray record;
        std::function<std::unique_ptr<TDeviceComForm>(QByteArray &)> open;
    };
    // The two descriptors differ only in bit 0. In the third generation window that moves the
    // highest station from 255 to 1023, while the dual-port window stays at 255 even with the wide
    // one.
    const QByteArray wide = description(0x9007);
    const QByteArray plain = description(0x9006); // no port with 7 data bits or 2 stop bits
    const QByteArray duoBase = laterBase(TfmLaterDeviceComCfg::DuoLayout);
    const QByteArray giiiBase = laterBase(TfmLaterDeviceComCfg::GIIILayout);
    Case cases[] = {
        {"second generation", int(GIISetup::Station), 255, secondGenerationRecord(),
         [](QByteArray &r) { return std::make_unique<TfmDeviceComCfg>(nullptr, false, r); }},
        {"dual-port", int(SetupBase::Station), 255, duoBase,
         [&](QByteArray &r) { return std::make_unique<TfmDuoDeviceComCfg>(nullptr, 0, wide, r); }},
        {"third generation, wide addressing port", int(SetupBase::Station), 1023, giiiBase,
         [&](QByteArray &r) { return std::make_unique<TfmGIIIDeviceComCfg>(nullptr, 0, wide, r); }},
        {"third generation, plain port", int(SetupBase::Station), 255, giiiBase,
         [&](QByteArray &r) { return std::make_unique<TfmGIIIDeviceComCfg>(nullptr, 0, plain, r); }},
    };
    // Taken by non-const reference, since the factories need a record they may modify.
    for (Case &c : cases) {
        SCOPED_TRACE(c.window);
        QByteArray &record = c.record;
        const std::unique_ptr<TDeviceComForm> w = c.open(record);
        // The window has to start valid, or the checks below could not tell a bad station from a
        // fault in the record.
        ASSERT_FALSE(w->Invalid()) << w->WorkingCopy().toHex().toStdString();
        for (const int station : {c.highest, 1}) {
            w->edId->setText(QString::number(station));
            // The handler is called directly after the text is set, so that the window evaluates
            // the new entry before it is checked.
            w->cbBaudChange();
            EXPECT_FALSE(w->Invalid()) << station;
            // Read as a 16-bit word: 1023 is 0x03FF, and its low byte alone would pass for 255.
            EXPECT_EQ(LeReader(w->WorkingCopy()).u16At(c.station), station);
        }
        // The values tried are 256 or 1024, and then 0. The working copy still holds station 1
        // from the loop above, so finding 0 after the first of them shows that a refused station
        // is cleared and not left at its last valid value.
        for (const int station : {c.highest + 1, 0}) {
            w->edId->setText(QString::number(station));
            w->cbBaudChange();
            EXPECT_TRUE(w->Invalid()) << station;
            EXPECT_EQ(LeReader(w->WorkingCopy()).u16At(c.station), 0) << station;
        }
    }
}

// OK refused for errors (text 16440; a delay outside the port's range named with its page
// and range): the first invalid control in the window's order has the focus afterwards,
// on its page, so the user sees what to correct.
TEST_F(DeviceComForms, RefusedOkGivesTheFocusToTheFirstInvalidControl)
{
    using Open = std::function<std::unique_ptr<TDeviceComForm>(QByteArray &)>;
    // Spoils the window's entries; returns the control that should get the focus.
    using Spoil = std::function<QWidget *(TDeviceComForm *)>;
    struct Case {
        const char *what;
        QByteArray record;
        Open open;
        Spoil spoil;
        const char *said = nullptr; // a part of what is said; none: text 16440
    };
    const Open second = [](QByteArray &r) { return std::make_unique<TfmDeviceComCfg>(nullptr, false, r); };
    // The factory below captures this by reference, so it has to outlive the cases that use it.
    const QByteArray wide = description(0x9007);
    const Open third = [&](QByteArray &r) { return std::make_unique<TfmGIIIDeviceComCfg>(nullptr, 0, wide, r); };
    const Case cases[] = {
        {"a station out of range before two stop bits", secondGenerationRecord(), second,
         [](TDeviceComForm *w) -> QWidget * {
             // Two errors at once: the station comes earlier in the window's order, so it gets the
             // focus although the stop bits are wrong as well.
             w->edId->setText(QStringLiteral("0"));
             w->rgStop->setItemIndex(1);
             return w->edId;
         }},
        {"two stop bits", secondGenerationRecord(), second,
         [](TDeviceComForm *w) -> QWidget * {
             w->rgStop->setItemIndex(1);
             return w->rgStop;
         }},
        {"a delay too long for the rate", secondGenerationRecord(), second,
         [](TDeviceComForm *w) -> QWidget * {
             // The delay is entered after the rate has changed, so it is judged against the new
             // rate. The expected text stops before the upper limit, which keeps the case
             // independent of that number.
             w->cbBaud->setCurrentIndex(5);
             w->cbBaudChange();
             w->edDlyToSend->setText(QStringLiteral("300"));
             return w->edDlyToSend;
         },
         "Atraso para transmissão (ms) (página COM1): \"300\" não foi aceito; use um número de 0 a "},
        {"a port left wrong while another is shown", secondGenerationRecord(), second,
         [](TDeviceComForm *w) -> QWidget * {
             // The wrong stop bits belong to a port that is no longer shown when OK is pressed, so
             // the focus goes to the port selector, from which the user can return to it.
             w->rgStop->setItemIndex(1);
             w->cbPort->setCurrentIndex(1);
             static_cast<TfmDeviceComCfg *>(w)->cbPortChange();
             return w->cbPort;
         }},
        {"third generation: a delay that is no number", laterBase(TfmLaterDeviceComCfg::GIIILayout), third,
         [](TDeviceComForm *w) -> QWidget * {
             // The device name is changed along with the bad delay, so the comparison of the
             // record afterwards also covers an edit that is not the reason for the refusal.
             static_cast<TfmLaterDeviceComCfg *>(w)->edDevice->setText(QStringLiteral("OUTRO"));
             w->edDlyToSend->setText(QStringLiteral("x"));
             return w->edDlyToSend;
         },
         "Atraso para transmissão (ms) (página COM1): \"x\" não foi aceito; use um número de 0 a "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases are const, so the window works on a copy; `before` keeps the content that a
        // refused OK must leave untouched.
        QByteArray record = c.record;
        const QByteArray before = record;
        const std::unique_ptr<TDeviceComForm> w = c.open(record);
        // Shown before it is spoiled, because the test goes on to check visibility, the current
        // page and the focus.
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // OK then has to bring back the page with the wrong control as well as set the focus.
        QWidget *wrong = c.spoil(w.get());
        // Another page is shown when OK is pressed.
        w->Pages->setCurrentWidget(w->tsCom->isAncestorOf(wrong) ? w->tsComX : w->tsCom);
        // Drops whatever was said while the entries were being spoiled, so only the message of the
        // OK button is counted.
        presenter.texts.clear();
        w->BtOk->click();
        if (c.said) {
            ASSERT_EQ(presenter.texts.size(), 1);
            EXPECT_TRUE(presenter.texts[0].contains(QString::fromUtf8(c.said))) << presenter.texts[0].toStdString();
        } else {
            EXPECT_EQ(presenter.texts, QStringList {LoadText(16440)});
        }
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(record, before);
        EXPECT_TRUE(w->Pages->currentWidget()->isAncestorOf(wrong)) << qPrintable(w->Pages->currentWidget()->objectName());
        // The window's own focus widget is asked for, which does not depend on the window being
        // the active one. In a group such as the stop bits the focus may rest on a child, so
        // descendants count too.
        QWidget *focus = w->focusWidget();
        EXPECT_TRUE(focus && (focus == wrong || wrong->isAncestorOf(focus)))
            << (focus ? qPrintable(focus->objectName()) : "no focus");
    }
}

// The help page the serial setup windows share (F1 in any generation's window) names
// without a condition only controls each generation's window shows, and what it says is
// shown only on some controllers one of them has at least, in each language.
TEST_F(DeviceComForms, TheHelpPageNamesOnlyWhatEachGenerationsWindowShows)
{
    const QByteArray wide = description(0x9007);
    const QByteArray duoBase = laterBase(TfmLaterDeviceComCfg::DuoLayout);
    const QByteArray giiiBase = laterBase(TfmLaterDeviceComCfg::GIIILayout);
    struct Case {
        const char *window;
        QByteArray record;
        std::function<std::unique_ptr<TDeviceComForm>(QByteArray &)> open;
    };
    Case cases[] = {
        {"second generation", secondGenerationRecord(),
         [](QByteArray &r) { return std::make_unique<TfmDeviceComCfg>(nullptr, false, r); }},
        {"dual-port", duoBase, [&](QByteArray &r) { return std::make_unique<TfmDuoDeviceComCfg>(nullptr, 0, wide, r); }},
        {"third generation", giiiBase,
         [&](QByteArray &r) { return std::make_unique<TfmGIIIDeviceComCfg>(nullptr, 0, wide, r); }},
    };
    helpcheck::CheckedPages pages{16050};
    // The windows are built anew after each language change, so they are compared with the page in
    // the language they were created in.
    for (int language : {0, 1}) {
        SetTextLanguage(language);
        SCOPED_TRACE(helpcheck::CheckedPages::folder());
        // Owns the windows until the page has been checked; `shown` holds plain pointers to them.
        std::vector<std::unique_ptr<TDeviceComForm>> windows;
        QList<QWidget *> shown;
        for (Case &c : cases) {
            SCOPED_TRACE(c.window);
            windows.push_back(c.open(c.record));
            QWidget *w = windows.back().get();
            // Ties each window to the shared page: the context checked here is the one looked up
            // below.
            EXPECT_EQ(w->property("helpContext").toInt(), TfmDeviceComCfg::HelpContext);
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            shown << w;
        }
        // All three windows are passed together, after the loop, because a conditional statement
        // on the page needs just one of them to show the control.
        EXPECT_EQ(pages.missing(TfmDeviceComCfg::HelpContext, shown), "") << "named by the page and not shown by the windows";
    }
    // The language outlasts this test, so it is set back to 0 for those that run after it.
    SetTextLanguage(0);
}
