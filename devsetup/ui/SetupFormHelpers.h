#pragma once

#include <QString>

class QLineEdit;
class QComboBox;
class QWidget;
class TRadioGroup;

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
// A combo box named `name` with its items.
QComboBox *Combo(QWidget *parent, const char *name, const QStringList &items);
// Localised "pt||en" literal in the current language.
QString Lang(const char *text);

} // namespace SetupForm
