/*
 * Moves values between the controls of a serial setup dialog and m_work, a private copy of the
 * record, and writes the caller's record only when OK succeeds. UpdateView drives the cycle: the
 * derived class takes the controls into the copy, shows the copy again and compares it. The take
 * helpers report bad input through markInvalid, which feeds the focus, the range message and the
 * held texts. beginTake therefore belongs before them and endTake after them, while
 * restoreHeldTexts has to follow the show helpers, which overwrite the fields. m_busy keeps
 * control changes made by the code from starting another cycle.
 */
#include "devsetup/ui/DeviceComForm.h"

#include "devsetup/BaudRateTable.h"
#include "devsetup/SerialPortTiming.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/TTrafficLight.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace SetupForm;

namespace {

constexpr int TxCaption = 17000;
constexpr int TxErrors = 16440;
constexpr int TxInvalidBase = 16531;

} // namespace

// m_record stays a reference, so the caller's array must outlive the dialog. m_work starts with
// exactly shape.size bytes whatever the record's length, which the offsets in the shape rely on.
TDeviceComForm::TDeviceComForm(QWidget *owner, const RecordShape &shape, QByteArray &record)
    : QDialog(owner)
    , m_shape(shape)
    , m_record(record)
    , m_work(record.leftJustified(shape.size, '\0', true))
{
}

// findChildren searches recursively, so controls nested inside the pages are disconnected as well.
TDeviceComForm::~TDeviceComForm()
{
    // The dialog hides itself as it is destroyed: the edit that loses the focus then must
    // not take the entries into a window whose generation is already gone.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
}

// Comes first in the build, since addPage inserts into Pages.
void TDeviceComForm::addPageHolder()
{
    auto *top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    top->addWidget(Pages);
}

QWidget *TDeviceComForm::addPage(const char *name, const QString &caption)
{
    auto *w = new QWidget(Pages);
    w->setObjectName(QString::fromLatin1(name));
    Pages->addTab(w, caption);
    return w;
}

void TDeviceComForm::addPresenceBoxes(QWidget *page)
{
    cbCOM1 = Box(page, "cbCOM1", QStringLiteral("COM1"));
    cbCOM2 = Box(page, "cbCOM2", QStringLiteral("COM2"));
    cbCOM3 = Box(page, "cbCOM3", QStringLiteral("COM3"));
    // These boxes only display a state; the user cannot toggle them.
    for (QCheckBox *c : {cbCOM1, cbCOM2, cbCOM3})
        c->setEnabled(false);
}

void TDeviceComForm::addClusterFields(QWidget *page, const QString &enableText)
{
    cbClusterEna = Box(page, "cbClusterEna", enableText);
    cbppe = ClusterCombo(page);
    edCId = Edit(page, "edCId", 3);
    lbCluster = new QLabel(page);
    lbCluster->setObjectName(QStringLiteral("lbCluster"));
}

void TDeviceComForm::addLoaderWarning(QWidget *page)
{
    lbLoaderWarn = new QLabel(Lang("Equipamento no modo Loader||Device in loader mode"), page);
    lbLoaderWarn->setObjectName(QStringLiteral("lbLoaderWarn"));
    lbLoaderWarn->setStyleSheet(QStringLiteral("color: white; background: #c0392b; padding: 2px"));
}

// Needs tsComX to exist. The position in cbBaud is itself the code stored in the record, so the
// rates must stay in table order. cbProt starts empty because its entries depend on the chosen
// port; showProtocols fills it.
void TDeviceComForm::addPortFields(int delayLength)
{
    QStringList rates;
    for (int i = 0; i < m_shape.rateCount; ++i)
        rates << QStringLiteral("%1 Bauds").arg(BaudRateTable::Rate(i));
    cbBaud = Combo(tsComX, "cbBaud", rates);
    cbProt = Combo(tsComX, "cbProt", {});
    // The array positions are the contract with PortSelectors: data, parity, stop, flux, mode.
    TRadioGroup *selectors[5];
    PortSelectors(tsComX, selectors);
    rgData = selectors[0];
    rgParity = selectors[1];
    rgStop = selectors[2];
    rgFlux = selectors[3];
    rgMode = selectors[4];
    edDlyToSend = Edit(tsComX, "edDlyToSend", delayLength);
    edDlyToEnd = Edit(tsComX, "edDlyToEnd", delayLength);
}

QGridLayout *TDeviceComForm::layPortFields()
{
    auto *g = new QGridLayout(tsComX);
    auto *f = new QFormLayout;
    f->addRow(Lang("Velocidade:||Baud rate:"), cbBaud);
    f->addRow(Lang("Protocolo:||Protocol:"), cbProt);
    g->addLayout(f, 0, 0, 1, 2);
    g->addWidget(rgData, 1, 0);
    g->addWidget(rgParity, 1, 1);
    g->addWidget(rgFlux, 1, 2, 2, 1);
    g->addWidget(rgStop, 2, 0);
    g->addWidget(rgMode, 2, 1);
    return g;
}

void TDeviceComForm::addFoot()
{
    const DeviceSetupFoot foot = AddDeviceSetupFoot(this);
    InvalidLight = foot.invalid;
    ModifiedLight = foot.modified;
    BtOk = foot.ok;
    BtCancel = foot.cancel;
    btDefault = foot.defaults;
}

// Runs after the controls are created, because the translation works on the component tree as it
// stands at the call.
void TDeviceComForm::finishBuild()
{
    setWindowTitle(LoadText(TxCaption));
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
}

void TDeviceComForm::disableForInvalidBase()
{
    // Disabling tsComX also disables every control placed on it, so the port fields need no
    // entries of their own.
    for (QWidget *w : {static_cast<QWidget *>(cbClusterEna), static_cast<QWidget *>(edId),
                       static_cast<QWidget *>(edCId), tsComX})
        w->setEnabled(false);
    ShowMessageId(TxInvalidBase);
}

uint8_t TDeviceComForm::byteAt(int at) const
{
    return LeReader(m_work).u8At(at);
}

int TDeviceComForm::wordAt(int at) const
{
    return LeReader(m_work).u16At(at);
}

// The protocol code is the high four bits of the mode byte. It is not a list position, because the
// list depends on the port, so the list is rebuilt before the position is looked up.
int TDeviceComForm::showProtocols(int at)
{
    const QByteArray &source = protocolRecord();
    const int code = byteAt(at + m_shape.mode) >> 4;
    cbProt->clear();
    cbProt->addItems(ProtocolListTexts(m_shape.protocols, source, m_port));
    cbProt->setCurrentIndex(ListPositionOfProtocol(m_shape.protocols, code, source, m_port));
    return code;
}

// Format byte: bits 0-3 rate, 4 data, 5-6 parity, 7 stop. Mode byte: bits 0-1 flux, 3 mode, 4-7
// protocol. For example, format 0xB3 shows rate 3, data 1, parity 1 and stop 1.
void TDeviceComForm::showPortFormat(int at)
{
    const uint8_t format = byteAt(at + m_shape.format);
    const uint8_t mode = byteAt(at + m_shape.mode);
    // A rate index beyond the table shows no selection, and takePortFormat then leaves the stored
    // bits alone instead of replacing them.
    cbBaud->setCurrentIndex((format & 0x0F) < m_shape.rateCount ? (format & 0x0F) : -1);
    rgMode->setItemIndex((mode >> 3) & 1);
    rgFlux->setItemIndex(mode & 3);
    rgStop->setItemIndex((format >> 7) & 1);
    SetChoice(rgParity, (format >> 5) & 3);
    rgData->setItemIndex((format >> 4) & 1);
}

void TDeviceComForm::showDelimiters(int at)
{
    edSOF->setText(QStringLiteral("%1").arg(byteAt(at + m_shape.sof), 2, 16, QLatin1Char('0')).toUpper());
    edEOF->setText(QStringLiteral("%1").arg(byteAt(at + m_shape.eof), 2, 16, QLatin1Char('0')).toUpper());
}

// With `off` this also changes the working copy: the cluster id becomes 0. Otherwise the mask
// gives the group size and the id is divided by it; with size 16 and id 32 the field shows 2 and
// the label [32 .. 47].
void TDeviceComForm::showCluster(bool off)
{
    const auto field = [this](int at) { return m_shape.wideCluster ? wordAt(at) : int(byteAt(at)); };
    if (off) {
        cbppe->setCurrentIndex(-1);
        if (m_shape.wideCluster)
            LeWriter(m_work).setU16(m_shape.clusterId, 0);
        else
            LeWriter(m_work).setU8(m_shape.clusterId, 0);
        edCId->clear();
        lbCluster->clear();
        return;
    }
    const int item = DeviceCluster::ItemOfMask(field(m_shape.clusterMask));
    cbppe->setCurrentIndex(item);
    // Without a matching item there is no group size to divide by.
    if (item < 0)
        return;
    const int size = DeviceCluster::Size(item);
    const int n = field(m_shape.clusterId) / size;
    edCId->setText(QString::number(n));
    lbCluster->setText(QStringLiteral("Eqps: [%1 .. %2]").arg(n * size).arg(n * size + size - 1));
}

// Each field is written under its own mask, and a selector without a choice (-1) is skipped, as
// shifting -1 would set all the bits of its field. No mask covers bit 2 of the mode byte, so it is
// not edited here.
void TDeviceComForm::takePortFormat(int at)
{
    const int f = at + m_shape.format;
    const int m = at + m_shape.mode;
    if (cbBaud->currentIndex() >= 0)
        SetBits(m_work, f, 0x0F, uint8_t(cbBaud->currentIndex()));
    if (rgData->itemIndex() >= 0)
        SetBits(m_work, f, 0x10, uint8_t(rgData->itemIndex() << 4));
    if (rgStop->itemIndex() >= 0)
        SetBits(m_work, f, 0x80, uint8_t(rgStop->itemIndex() << 7));
    if (rgParity->itemIndex() >= 0)
        SetBits(m_work, f, 0x60, uint8_t(rgParity->itemIndex() << 5));
    // Maps the list position back to a code, so m_port and the protocol record must still be those
    // showProtocols filled the list with.
    if (cbProt->currentIndex() >= 0)
        SetBits(m_work, m, 0xF0,
                uint8_t(ProtocolAtListPosition(m_shape.protocols, cbProt->currentIndex(), protocolRecord(), m_port)
                        << 4));
    if (rgMode->itemIndex() >= 0)
        SetBits(m_work, m, 0x08, uint8_t(rgMode->itemIndex() << 3));
    if (rgFlux->itemIndex() >= 0)
        SetBits(m_work, m, 0x03, uint8_t(rgFlux->itemIndex()));
}

// Reads hexadecimal text: "1F" stores 31, while "100" (256), an empty text or a non-hex one is
// refused and leaves the old byte in the copy.
void TDeviceComForm::takeDelimiters(int at, bool &invalid)
{
    for (const auto &[edit, offset] : {std::pair {edSOF, m_shape.sof}, std::pair {edEOF, m_shape.eof}}) {
        bool ok = false;
        const uint value = edit->text().trimmed().toUInt(&ok, 16);
        if (!ok || value > 255)
            markInvalid(edit, invalid);
        else
            m_work[at + offset] = char(value);
    }
}

// A value out of range is still stored, clamped: 300 becomes 254. The copy is marked invalid as
// well, and the range is kept in milliseconds, the unit FormCloseQuery needs for its message.
void TDeviceComForm::storeDelay(int at, int characters, double characterTime, QWidget *control, bool &invalid)
{
    if (characters < 0 || characters > 254) {
        characters = std::clamp(characters, 0, 254);
        markInvalid(control, invalid);
        m_ranges[control] = {0, SerialPortTiming::MillisecondsOf(254, characterTime)};
    }
    m_work[at] = char(characters);
}

// Returns the number as typed even when it is refused and 0 is stored, so a caller can pass it on
// to takeCluster.
int TDeviceComForm::takeStation(int highest, bool &invalid)
{
    const int station = IntOf(edId, 0);
    const bool valid = station >= 1 && station <= highest;
    LeWriter(m_work).setU16(m_shape.station, uint16_t(valid ? station : 0));
    if (!valid)
        markInvalid(edId, invalid);
    return station;
}

// The mask is the full range minus the group size: in the one-byte form, size 16 gives 0x100 -
// 0x10 = 0xF0. Without redirection the mask is all ones and the id 0. If the check against the
// station fails, the mask is already written but the id keeps its old value.
void TDeviceComForm::takeCluster(bool redirect, int station, bool &invalid)
{
    const int full = m_shape.wideCluster ? 0x10000 : 0x100;
    // The width must follow the shape: a two-byte write to a one-byte field would overwrite its
    // neighbour.
    const auto put = [this](int at, int value) {
        if (m_shape.wideCluster)
            LeWriter(m_work).setU16(at, uint16_t(value));
        else
            LeWriter(m_work).setU8(at, uint8_t(value));
    };
    if (!redirect) {
        put(m_shape.clusterMask, full - 1);
        put(m_shape.clusterId, 0);
        return;
    }
    const int item = cbppe->currentIndex();
    put(m_shape.clusterMask, (full - DeviceCluster::Size(item)) & (full - 1));
    int first = 0;
    if (DeviceCluster::Check(item, IntOf(edCId, -1), station, first))
        put(m_shape.clusterId, first & 0xFF);
    else
        markInvalid(edCId, invalid);
}

// Only line edits have their text held. The key includes the scope, so one field can hold a
// different refused text for each port; m_port must therefore still name the port being taken.
void TDeviceComForm::markInvalid(QWidget *control, bool &invalid)
{
    invalid = true;
    if (!m_firstInvalid)
        m_firstInvalid = control;
    if (const auto *edit = qobject_cast<const QLineEdit *>(control))
        m_held[{edit, heldScope(edit)}] = edit->text();
}

int TDeviceComForm::heldScope(const QLineEdit *edit) const
{
    return tsComX->isAncestorOf(edit) ? m_port : -1;
}

QWidget *TDeviceComForm::scopeChooser(const QLineEdit *edit) const
{
    return tsComX->isAncestorOf(edit) ? static_cast<QWidget *>(cbPort) : const_cast<QLineEdit *>(edit);
}

void TDeviceComForm::beginTake()
{
    m_firstInvalid = nullptr;
    // Goes together with resetting m_firstInvalid: a range left from an earlier take could
    // otherwise be reported for a field refused now for another reason.
    m_ranges.clear();
    // erase returns the next iterator; advancing the erased one would be undefined.
    for (auto it = m_held.begin(); it != m_held.end();)
        it = it->first.second == heldScope(it->first.first) ? m_held.erase(it) : std::next(it);
}

void TDeviceComForm::endTake(bool &invalid)
{
    // Typed for a port or socket not shown now: still not taken.
    for (const auto &[key, text] : m_held) {
        invalid = true;
        // A text belonging to another port cannot be corrected in the field as it stands, so the
        // focus goes to the control that switches the port.
        if (!m_firstInvalid)
            m_firstInvalid = key.second == heldScope(key.first) ? const_cast<QLineEdit *>(key.first)
                                                                : scopeChooser(key.first);
    }
}

// Call after the show helpers, which would otherwise replace the typed text with the stored value.
void TDeviceComForm::restoreHeldTexts()
{
    for (const auto &[key, text] : m_held)
        if (key.second == heldScope(key.first))
            const_cast<QLineEdit *>(key.first)->setText(text);
}

void TDeviceComForm::focusFirstInvalid()
{
    QWidget *control = m_firstInvalid;
    if (!control)
        return;
    // The page is switched before the focus is set, because a control on a hidden page cannot take
    // it at once.
    for (int i = 0; i < Pages->count(); ++i)
        if (Pages->widget(i)->isAncestorOf(control) && Pages->isTabVisible(i) && Pages->isTabEnabled(i))
            Pages->setCurrentIndex(i);
    // A group of choices takes the focus on its chosen (or first) button.
    if (control->focusPolicy() == Qt::NoFocus) {
        QWidget *inside = nullptr;
        for (QAbstractButton *b : control->findChildren<QAbstractButton *>())
            if (!inside || b->isChecked())
                inside = b;
        if (inside)
            control = inside;
    }
    control->setFocus(Qt::OtherFocusReason);
}

void TDeviceComForm::setLights()
{
    InvalidLight->SetTrafficLight(m_invalid ? 2 : 0);
    ModifiedLight->SetTrafficLight(m_modified ? 3 : 0);
}

// The order matters: showing first would overwrite what the user typed, and the comparison comes
// last because showing can change the copy too, as showCluster does.
void TDeviceComForm::UpdateView()
{
    BusyScope busy(m_busy);
    TakeBase();
    ShowBase();
    CheckModified();
}

void TDeviceComForm::cbBaudChange()
{
    if (!m_busy)
        UpdateView();
}

void TDeviceComForm::edDlyToSendExit()
{
    if (!m_busy)
        UpdateView();
}

// Toggling redirection restarts from the first group size and group 0. Both changes are made under
// the busy guard, so that their signals do not start a take with only one of them set.
void TDeviceComForm::cbClusterEnaClick()
{
    if (m_busy)
        return;
    {
        BusyScope busy(m_busy);
        cbppe->setCurrentIndex(0);
        edCId->setText(QStringLiteral("0"));
    }
    UpdateView();
}

// Takes the controls once more, since the last edit may not have been collected yet, but does not
// show them again. Returns false when the dialog has to stay open. A record that was already
// invalid and was not touched passes the first test and closes as a cancel, with the caller's
// record unchanged.
bool TDeviceComForm::FormCloseQuery()
{
    {
        BusyScope busy(m_busy);
        TakeBase();
        CheckModified();
    }
    // A value typed and refused blocks OK even when the copy is otherwise unchanged:
    // closing would drop it without a word.
    if (m_invalid && (m_modified || !m_held.empty())) {
        // A field refused for its range is named with its page and range.
        const auto range = m_ranges.find(m_firstInvalid);
        // m_firstInvalid may be null here; the cast then yields null and the general message is
        // used.
        const auto *edit = qobject_cast<const QLineEdit *>(m_firstInvalid);
        if (range != m_ranges.end() && edit) {
            ShowMessageBox(OutOfRangeText(Pages, edit, range->second.first, range->second.second), MkErw,
                           MbFlags::DefButton1);
        } else {
            ShowMessageId(TxErrors);
        }
        focusFirstInvalid();
        return false;
    }
    if (!m_modified) {
        QDialog::reject();
        return true;
    }
    // Has to precede the copy, or the last changes would miss the caller's record.
    sealRecord();
    m_record = m_work;
    // The base version is called explicitly: this class's accept() would lead back into
    // FormCloseQuery.
    QDialog::accept();
    return true;
}

void TDeviceComForm::accept()
{
    FormCloseQuery();
}
