#pragma once

#include "devsetup/ProtocolAvailability.h"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <map>
#include <utility>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;
class TTrafficLight;

// What the serial device setup windows of every generation share: the page holder, the
// station, redirection and serial port fields, the foot with its lights, and the cycle
// that collects the controls into a working copy of the setup record, checks it and
// shows it again. A generation describes its record by a RecordShape and adds its own
// pages, fields and rules in the virtual steps.
class TDeviceComForm : public QDialog
{
    Q_OBJECT
public:
    // Where a generation keeps the fields this form edits.
    struct RecordShape {
        qsizetype size;         // the working copy is cut or padded to it
        int station;            // u16
        int clusterMask;        // u8, or u16 when `wideCluster`
        int clusterId;          // u8, or u16 when `wideCluster`
        bool wideCluster;
        int format, mode, delaySend, delayEnd, sof, eof; // inside a serial port's block
        int rateCount;          // the rates a port's baud index may name
        ProtocolSource protocols;
    };

    ~TDeviceComForm() override;

    void cbBaudChange();
    void edDlyToSendExit();
    void cbClusterEnaClick();
    bool FormCloseQuery();
    void UpdateView();
    virtual void ShowBase() = 0;
    virtual void TakeBase() = 0;
    virtual bool CheckModified() = 0;

    bool Invalid() const { return m_invalid; }
    bool Modified() const { return m_modified; }
    const QByteArray &WorkingCopy() const { return m_work; }

    QTabWidget *Pages;
    QWidget *tsCom, *tsComX;
    QLineEdit *edId, *edCId, *edDlyToSend, *edDlyToEnd, *edSOF, *edEOF;
    QCheckBox *cbClusterEna, *cbCOM1, *cbCOM2, *cbCOM3;
    QComboBox *cbppe, *cbPort, *cbBaud, *cbProt;
    QLabel *lbCluster, *stPtVer, *lbLoaderWarn;
    TRadioGroup *rgData, *rgParity, *rgStop, *rgFlux, *rgMode;
    TTrafficLight *InvalidLight, *ModifiedLight;
    QPushButton *BtOk, *BtCancel, *btDefault;

public slots:
    void accept() override;

protected:
    TDeviceComForm(QWidget *owner, const RecordShape &shape, QByteArray &record);

    // The record the protocol lists of the ports are read from.
    virtual const QByteArray &protocolRecord() const = 0;
    // Last changes to the working copy before OK stores it.
    virtual void sealRecord() {}

    // Building, in the order the controls are created (it is their tab order).
    void addPageHolder();
    QWidget *addPage(const char *name, const QString &caption);
    void addPresenceBoxes(QWidget *page);
    void addClusterFields(QWidget *page, const QString &enableText);
    void addLoaderWarning(QWidget *page);
    void addPortFields(int delayLength);
    // The port page's grid with the rate, protocol and selectors in place; rows from 3 are free.
    QGridLayout *layPortFields();
    void addFoot();
    void finishBuild();
    void disableForInvalidBase();

    // The working copy's fields; `at` is a port block's offset.
    uint8_t byteAt(int at) const;
    int wordAt(int at) const;
    // Fills the protocol list of the chosen port and picks the block's protocol; returns its code.
    int showProtocols(int at);
    void showPortFormat(int at);
    void showDelimiters(int at);
    void showCluster(bool off);
    void takePortFormat(int at);
    void takeDelimiters(int at, bool &invalid);
    // Stores a delay of `characters` (0..254); outside, marks `control` invalid with the
    // milliseconds the port's character time `characterTime` allows.
    void storeDelay(int at, int characters, double characterTime, QWidget *control, bool &invalid);
    int takeStation(int highest, bool &invalid);
    void takeCluster(bool redirect, int station, bool &invalid);
    void setLights();
    // Marks the working copy invalid because of `control`: the first control so marked
    // since the copy was last taken gets the focus when OK is refused.
    void markInvalid(QWidget *control, bool &invalid);
    // Shows the page of the first invalid control and gives it the focus.
    void focusFirstInvalid();

    // A text the user typed that the copy cannot take is held with the port (or socket)
    // it belongs to: showing the copy again puts it back instead of the stored value, so
    // that the window never shows, nor OK stores, a value that was not typed. A take
    // starts by forgetting the held texts of what is shown (they are read again), and a
    // text held for a port or socket not shown keeps the copy invalid.
    // What a field belongs to: the chosen port for the port page's fields, -1 otherwise.
    virtual int heldScope(const QLineEdit *edit) const;
    // The control that shows another scope of `edit` (the port's choice by default).
    virtual QWidget *scopeChooser(const QLineEdit *edit) const;
    void beginTake();
    void endTake(bool &invalid);
    void restoreHeldTexts();
    void forgetHeldTexts() { m_held.clear(); }

    const RecordShape m_shape;
    QByteArray &m_record;
    QByteArray m_work;
    bool m_busy = false;
    int m_port = -1; // chosen serial port 0..2, -1 none
    bool m_invalid = false;
    bool m_modified = false;
    QWidget *m_firstInvalid = nullptr; // cleared by each TakeBase
    std::map<const QWidget *, std::pair<int, int>> m_ranges; // of the controls marked by their range
    std::map<std::pair<const QLineEdit *, int>, QString> m_held; // (field, scope) -> typed text
};
