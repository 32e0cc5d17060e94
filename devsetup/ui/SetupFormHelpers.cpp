/*
 * Builds and reads the controls that setup windows are made of: named edits, radio groups, combo
 * boxes and check boxes, a foot with lights and buttons, and the message for a number outside its
 * range. The builders take the parent that will own the control and set its object name; apart
 * from the foot they place nothing in a layout, which is left to the caller. Captions written as
 * "pt||en" pass through Lang. The reading helpers turn unusable input into something the caller
 * can test, such as the fallback of IntOf or a group with no choice.
 */
#include "devsetup/ui/SetupFormHelpers.h"

#include "support/Texts.h"
#include "support/ui/Controls.h"

#include "support/ui/TTrafficLight.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <utility>

namespace SetupForm {

namespace {

constexpr int TxFieldOutOfRange = 65330;

// Takes Return in a field as the end of its entry, not as OK of the window.
class EntryReturn : public QObject
{
public:
    EntryReturn(QObject *parent, std::function<void()> done) : QObject(parent), m_done(std::move(done)) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // True stops the event here. Passed on, the key would reach the dialog and press
                // its default button.
                m_done();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_done;
};

} // namespace

void ReturnEndsEntry(QWidget *field, std::function<void()> done)
{
    // The combo box hands its keys to its line edit directly, past the line edit's
    // filters: Return is caught on both.
    if (auto *combo = qobject_cast<QComboBox *>(field); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(new EntryReturn(field, done));
    // The filter is a child of the field and is deleted with it. An editable combo box gets two
    // filters, so `done` is copied into the first and moved only into this last one.
    field->installEventFilter(new EntryReturn(field, std::move(done)));
}

int IntOf(const QString &text, int fallback)
{
    bool ok = false;
    // An empty text, "12a" or a number too big for an int leaves `ok` false and gives the
    // fallback; " 12 " gives 12.
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

QCheckBox *Box(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

int IntOf(const QLineEdit *edit, int fallback)
{
    return IntOf(edit->text(), fallback);
}

void ClearChoice(TRadioGroup *group)
{
    auto *buttons = group->findChild<QButtonGroup *>();
    if (!buttons || !buttons->checkedButton())
        return;
    // An exclusive group does not let its checked button be unchecked, so exclusiveness is lifted
    // for that one call and then restored.
    buttons->setExclusive(false);
    buttons->checkedButton()->setChecked(false);
    buttons->setExclusive(true);
}

void SetChoice(TRadioGroup *group, int index)
{
    // An index of -1 or one past the last item clears the group, so a decoded value with no
    // matching item shows as an open choice.
    if (index >= 0 && index < group->itemCount())
        group->setItemIndex(index);
    else
        ClearChoice(group);
}

QLineEdit *Edit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

TRadioGroup *Radio(QWidget *parent, const char *name, const QString &title, const QStringList &items)
{
    auto *g = new TRadioGroup(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setTitle(title);
    g->setItems(items);
    return g;
}

QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

QString Lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

void SetBits(QByteArray &bytes, int at, uint8_t mask, uint8_t value)
{
    // Bits outside the mask survive: a byte of 0xF0 with mask 0x0F and value 0x35 becomes 0xF5.
    // `at` must lie inside the array, which is not grown.
    bytes[at] = char((uint8_t(bytes.at(at)) & ~mask) | (value & mask));
}

DeviceSetupFoot AddDeviceSetupFoot(QDialog *dialog)
{
    DeviceSetupFoot foot;
    auto *panel = new QFrame(dialog);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *row = new QHBoxLayout(panel);
    foot.invalid = new TTrafficLight(panel);
    foot.invalid->setObjectName(QStringLiteral("InvalidLight"));
    foot.modified = new TTrafficLight(panel);
    foot.modified->setObjectName(QStringLiteral("ModifiedLight"));
    row->addWidget(foot.invalid);
    row->addWidget(new QLabel(Lang("Inválido||Invalid"), panel));
    row->addSpacing(12);
    row->addWidget(foot.modified);
    row->addWidget(new QLabel(Lang("Modificado||Modified"), panel));
    row->addStretch();
    auto *buttons = new QDialogButtonBox(panel);
    foot.defaults = buttons->addButton(QStringLiteral("&Default"), QDialogButtonBox::ResetRole);
    foot.defaults->setObjectName(QStringLiteral("btDefault"));
    foot.ok = buttons->addButton(Lang("Con&firma||&OK"), QDialogButtonBox::AcceptRole);
    foot.ok->setObjectName(QStringLiteral("BtOk"));
    foot.ok->setDefault(true);
    foot.cancel = buttons->addButton(Lang("&Cancela||&Cancel"), QDialogButtonBox::RejectRole);
    foot.cancel->setObjectName(QStringLiteral("BtCancel"));
    row->addWidget(buttons);
    // A dialog without a layout gets the panel as an unplaced child, so its layout must be set
    // before this call.
    if (dialog->layout())
        dialog->layout()->addWidget(panel);
    foot.invalid->SetTrafficLight(0);
    foot.modified->SetTrafficLight(0);
    // Accept and reject are virtual, so a dialog's own overrides run. The defaults button gets no
    // handler here; the caller connects it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return foot;
}

QComboBox *ClusterCombo(QWidget *parent)
{
    // Item i stands for 128 >> i clusters of 2 << i stations, 256 in all: item 3 is 16 clusters of
    // 16.
    return Combo(parent, "cbppe",
                 {QStringLiteral("128 clusters [2 Eqps/ Cluster]"), QStringLiteral("64 clusters [4 Eqps/ Cluster]"),
                  QStringLiteral("32 clusters [8 Eqps/ Cluster/"), QStringLiteral("16 clusters [16 Eqps/ Cluster]"),
                  QStringLiteral("8 clusters [32 Eqps/ Cluster]"), QStringLiteral("4 clusters [ 64 Eqps/ Cluster]"),
                  QStringLiteral("2 clusters [128 Eqps/ Cluster]"), QStringLiteral("1 cluster [256 Eqps/ Cluster]")});
}

void PortSelectors(QWidget *parent, TRadioGroup *out[5])
{
    // The order of the items is their meaning for the caller, who reads an index: in rgData, 0 is
    // 7 bits and 1 is 8. `out` must have room for all five groups.
    out[0] = Radio(parent, "rgData", Lang("Dados||Data"), {QStringLiteral("7"), QStringLiteral("8")});
    out[1] = Radio(parent, "rgParity", Lang("Paridade||Parity"), {Lang("Nenhuma||None"), Lang("Par||Even"), Lang("Ímpar||Odd")});
    out[2] = Radio(parent, "rgStop", QStringLiteral("Stop"), {QStringLiteral("1 "), QStringLiteral("2")});
    out[3] = Radio(parent, "rgFlux", Lang("Controle de fluxo||Flow control"),
                   {Lang("Nenhum||None"), Lang("Rádio/Modem||Radio/Modem"), QStringLiteral("RS485 (Multidrop)"),
                    QStringLiteral("Xon-Xoff")});
    out[4] = Radio(parent, "rgMode", Lang("Modo||Mode"), {Lang("Escravo||Slave"), Lang("Mestre||Master")});
}

QString OutOfRangeText(const QTabWidget *pages, const QLineEdit *edit, int lowest, int highest, int *page)
{
    int tab = 0;
    // When no page holds the field the search ends at pages->count(), and the page title in the
    // message is empty.
    while (tab < pages->count() && !pages->widget(tab)->isAncestorOf(edit))
        ++tab;
    if (page)
        *page = tab;
    // The field as its label reads, else its name.
    QString name = edit->objectName();
    // Climbs from the field's parent towards the window and stops at the first level where a form
    // layout pairs the field with a label. The object name doubles as the mark for "no label found
    // yet".
    for (const QWidget *w = edit->parentWidget(); w && name == edit->objectName(); w = w->parentWidget())
        for (const QFormLayout *form : w->findChildren<QFormLayout *>())
            if (const auto *label = qobject_cast<const QLabel *>(form->labelForField(const_cast<QLineEdit *>(edit))))
                name = label->text().remove(QLatin1Char('&')).trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // One arg call with all the values fills the places in a single pass, so a "%2" typed by the
    // user stays as typed.
    return LoadText(TxFieldOutOfRange)
        .arg(name, pages->tabText(tab).remove(QLatin1Char('&')), edit->text().trimmed(), QString::number(lowest),
             QString::number(highest));
}

} // namespace SetupForm
