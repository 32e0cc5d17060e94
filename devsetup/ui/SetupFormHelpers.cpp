#include "devsetup/ui/SetupFormHelpers.h"

#include "support/Texts.h"
#include "support/ui/Controls.h"

#include <QButtonGroup>
#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace SetupForm {

int IntOf(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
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
    buttons->setExclusive(false);
    buttons->checkedButton()->setChecked(false);
    buttons->setExclusive(true);
}

void SetChoice(TRadioGroup *group, int index)
{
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

} // namespace SetupForm
