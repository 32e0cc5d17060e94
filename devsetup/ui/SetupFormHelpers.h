#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QByteArray;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;
class TTrafficLight;

// Small helpers the setup windows share for reading and building their controls.
namespace SetupForm {

// The whole decimal number of a text, or `fallback` when it is not one.
int IntOf(const QString &text, int fallback);
int IntOf(const QLineEdit *edit, int fallback);
// Leaves the group with no item chosen.
void ClearChoice(TRadioGroup *group);
// Chooses `index`, or no item when it is outside the group.
void SetChoice(TRadioGroup *group, int index);
// A line edit named `name` with at most `maxLength` characters (0: no limit).
QLineEdit *Edit(QWidget *parent, const char *name, int maxLength = 0);
// A radio group named `name` with a title and its items.
TRadioGroup *Radio(QWidget *parent, const char *name, const QString &title, const QStringList &items);
// A check box named `name` with its text.
QCheckBox *Box(QWidget *parent, const char *name, const QString &text);
// A combo box named `name` with its items.
QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items);
// Localised "pt||en" literal in the current language.
QString Lang(const char *text);
// Return (or Enter) in `field` ends the typed entry: `done` runs and the key goes no
// further, so it never confirms and closes the window around the field. An editable
// combo box is covered with its line edit.
void ReturnEndsEntry(QWidget *field, std::function<void()> done);

// What is said of `edit` refused for its range `lowest`..`highest`: the field as its form
// label reads, the page of `pages` it is on, the text typed and the range. `page`, when
// given, receives that page's index.
QString OutOfRangeText(const QTabWidget *pages, const QLineEdit *edit, int lowest, int highest, int *page = nullptr);

// Sets the bits of `mask` in byte `at` of `bytes` to those of `value`.
void SetBits(QByteArray &bytes, int at, uint8_t mask, uint8_t value);

// Holds a window's busy flag for a scope, so that the change events the window causes
// while it fills its controls do nothing; the flag's former value comes back after.
class BusyScope
{
public:
    explicit BusyScope(bool &flag) : m_flag(flag), m_was(flag) { m_flag = true; }
    ~BusyScope() { m_flag = m_was; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
    bool m_was;
};

// The foot of the device setup windows: the invalid and modified lights with their
// labels, and "&Default", "Con&firma" and "&Cancela" wired to the dialog's accept and
// reject.
struct DeviceSetupFoot {
    TTrafficLight *invalid = nullptr;
    TTrafficLight *modified = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *defaults = nullptr;
};
DeviceSetupFoot AddDeviceSetupFoot(QDialog *dialog);
// The packet-redirection configurations, 128 clusters of 2 stations .. 1 of 256.
QComboBox *ClusterCombo(QWidget *parent);
// The format and mode selectors of a device port: rgData, rgParity, rgStop, rgFlux,
// rgMode (named so), in `out` in that order.
void PortSelectors(QWidget *parent, TRadioGroup *out[5]);

} // namespace SetupForm
