#pragma once

// The port and the station of the main window set as a user sets them: the dialog of
// "Comunicação > Configurar comunicação" filled and confirmed, then the station typed
// into the dialog the status bar's station field opens. Needs the communication setup
// windows installed (InstallCommSetupWindows).

#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "support/ui/Controls.h"
#include "tests/GuiTestApp.h"
#include "tests/double/ScpDoubleEngine.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace commroad {

// Where the controller answers: a device path taken for COM1 (at 9600 baud), or, with
// `tcpPort`, a new channel to that port on the loopback with `station` and the global
// station 255 (the station search asks through it) linked to it.
struct Link {
    QString devicePath;
    int tcpPort = 0;
    int station = 1;
    // Given: the picture name of each step ("port"; "channel" and "link"; "station").
    std::function<QString(const char *step)> shotName;
    // Given: what the program said so far, for the failure messages.
    std::function<QString()> shown;
};

inline QString shownOf(const Link &link)
{
    return link.shown ? link.shown() : QString();
}

inline void shotOf(const Link &link, QWidget *w, const char *step)
{
    if (link.shotName)
        shot(w, link.shotName(step));
}

// Chooses an entry of a combo as the user does (also the entry already shown).
inline void pick(QComboBox *combo, int index)
{
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// A time-out field typed over with `ms`.
inline void typeTimeout(QLineEdit *edit, int ms)
{
    edit->clear();
    QTest::keyClicks(edit, QString::number(ms));
}

// The settings dialog filled for `link` and confirmed; a refusal is a failure. A serial
// line's time-outs are typed in too: the ones a busy machine needs for the double to answer
// (testdouble::kBusyAnswerMs), not the delivered defaults, which a controller meets.
inline void configure(TFmKorvelMain &window, const Link &link)
{
    bool asked = false;
    whenModal<TFmScpCfg>([&](TFmScpCfg *d) {
        asked = true;
        if (link.tcpPort > 0) {
            d->PageControl->setCurrentWidget(d->TsCtrl);
            d->rgCat->findChildren<QRadioButton *>().at(1)->click();
            d->rgEth->findChildren<QRadioButton *>().at(0)->click();
            d->PageControl->setCurrentWidget(d->TsEthernet);
            d->bbAdd->click();
            d->lbChannel->setCurrentRow(d->lbChannel->count() - 1);
            d->edtIP->clear();
            QTest::keyClicks(d->edtIP, QStringLiteral("127.0.0.1"));
            d->edtIPExit();
            d->edtPort->clear();
            QTest::keyClicks(d->edtPort, QString::number(link.tcpPort));
            // Return ends the port field; the window stays for the links.
            QTest::keyClick(d->edtPort, Qt::Key_Return);
            ASSERT_TRUE(d->isVisible()) << "Return in the port field closed the settings";
            shotOf(link, d, "channel");
            d->PageControl->setCurrentWidget(d->TsLinks);
            // Row N - 1 is station N; a station that earlier settings link elsewhere is
            // freed first.
            for (const int station : {link.station, 255}) {
                d->sgLinks->setCurrentCell(station - 1, 0);
                if (d->btClear->isEnabled())
                    d->btClear->click();
                d->lbChan->setCurrentRow(d->lbChan->count() - 1);
                d->btAsso->click();
            }
            shotOf(link, d, "link");
        } else {
            d->PageControl->setCurrentWidget(d->TsSerial);
            pick(d->CbPort, 0);
            d->CbDevice->setEditText(link.devicePath);
            QTest::keyClick(d->CbDevice->lineEdit(), Qt::Key_Return);
            pick(d->CbBaud, d->CbBaud->findText(QStringLiteral("9600")));
            shotOf(link, d, "port");
            // The serial line's time-outs, on the global page (where they are shown for
            // a serial line only).
            d->PageControl->setCurrentWidget(d->TsGlobal);
            typeTimeout(d->edThreadTmo, 4 * testdouble::kBusyAnswerMs);
            typeTimeout(d->edFrameTmo, testdouble::kBusyAnswerMs);
            typeTimeout(d->edConTmo, testdouble::kBusyAnswerMs);
            typeTimeout(d->edIntCharTmo, testdouble::kBusyAnswerMs / 2);
        }
        for (QAbstractButton *b : d->Buttons->buttons())
            if (d->Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                b->click();
        if (d->isVisible()) {
            ADD_FAILURE() << "settings refused: " << shownOf(link).toStdString();
            d->reject();
        }
    });
    window.action(QStringLiteral("AcCfgCom"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(asked) << shownOf(link).toStdString();
}

// `link.station` typed into the station dialog of the status bar and programmed.
inline void station(TFmKorvelMain &window, const Link &link)
{
    bool set = false;
    whenModal<TFmPrgPcSta>([&](TFmPrgPcSta *d) {
        d->EdStation->setText(QString::number(link.station));
        shotOf(link, d, "station");
        d->SbProg->click();
        set = true;
    });
    QTest::mouseClick(window.StId, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return set; })) << shownOf(link).toStdString();
}

} // namespace commroad
