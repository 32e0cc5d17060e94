/*
 * Walks an object tree and replaces captions, texts, list items and hints with the texts whose ids
 * start at each object's "tag". A process-wide rule picks the path: under Korvel,
 * TranslateComponentTree recurses through translateKorvelComponent, which matches by qobject_cast
 * and can end the walk with an error; under Ombrel, it hands over to TranslateForm, which treats
 * the form and then sends its descendants through TranslateOwnedComponent, matched by class name.
 * Controls with several parts take a run of consecutive ids, with the hint after the items. Rule
 * and tags must be set before the walk, which reads both.
 */
#include "support/ui/FormTranslation.h"

#include "support/TextTable.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace {

constexpr int kNoText = 15425;

// Calls `apply` when the id has a text, so a missing text leaves the control as it was. The result
// says whether `apply` ran.
bool setIfText(int id, const std::function<void(const QString &)> &apply)
{
    const QString text = LoadText(id);
    if (text.isEmpty())
        return false;
    apply(text);
    return true;
}

// Replaces a hint but never adds one: an object whose tool tip is empty stays without.
template <typename T>
void hintFrom(T *obj, int id)
{
    if (obj->toolTip().isEmpty())
        return;
    setIfText(id, [obj](const QString &t) { obj->setToolTip(t); });
}

// When `c` is a T: its text set by `setText` (when the id has one), its hint from
// `hintId`; true. False when `c` is not a T.
template <typename T>
bool textAndHint(QObject *c, const QString &text, int hintId, void (T::*setText)(const QString &))
{
    // The cast accepts derived classes, so a caller must try a derived class before its base.
    auto *obj = qobject_cast<T *>(c);
    if (!obj)
        return false;
    if (!text.isEmpty())
        (obj->*setText)(text);
    hintFrom(obj, hintId);
    return true;
}

QTabWidget *tabWidgetOfPage(QWidget *w, int *index)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page's tab widget is its
    // grandparent. A stack used on its own fails the second cast and gives null.
    auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
    if (!stack)
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    *index = tabs->indexOf(w);
    return *index >= 0 ? tabs : nullptr;
}

// Item i takes id first + i: with first 20001 and count 3, ids 20001 to 20003. An item whose id
// has no text keeps its present one, and the ids after it do not move up.
void translateItems(int first, int count, const std::function<void(int, const QString &)> &setItem)
{
    for (int i = 0; i < count; ++i)
        setIfText(first + i, [&](const QString &t) { setItem(i, t); });
}

// Sets a header section's text; a table widget needs a header item to hold it.
void setHeaderSection(QHeaderView *hv, int section, const QString &text)
{
    // The model of a QTableWidget refuses header data for a section that has no header item yet;
    // the table then gets a new item, which it owns.
    if (hv->model()->setHeaderData(section, hv->orientation(), text))
        return;
    if (auto *table = qobject_cast<QTableWidget *>(hv->parentWidget())) {
        if (hv->orientation() == Qt::Horizontal)
            table->setHorizontalHeaderItem(section, new QTableWidgetItem(text));
        else
            table->setVerticalHeaderItem(section, new QTableWidgetItem(text));
    }
}

} // namespace

int componentTag(const QObject *component)
{
    // A missing or non-numeric tag converts to 0, which both rules treat as untagged.
    return component ? component->property("tag").toInt() : 0;
}

void setComponentTag(QObject *component, int tag)
{
    if (component)
        component->setProperty("tag", tag);
}

namespace {
// Read on each TranslateComponent call, so a change affects later calls and leaves texts already
// set alone.
TranslationRule g_rule = TranslationRule::Korvel;
}

void SetTranslationRule(TranslationRule rule)
{
    g_rule = rule;
}

TranslationRule CurrentTranslationRule()
{
    return g_rule;
}

namespace {

// Translates one object under Korvel's rule. The first matching cast ends the call, so the order
// of the branches matters. A null object has tag 0 and is skipped.
int translateKorvelComponent(QObject *c)
{
    const int t = componentTag(c);
    if (t <= 10000)
        return 0;
    QString raw;
    // This lookup decides the error: a tag above 10000 with no entry, or an empty one, is reported
    // before anything in the object has changed.
    if (!TextTable::lookup(t, &raw) || raw.isEmpty())
        return kNoText;

    const QString text = LoadText(t);
    const bool hasText = !text.isEmpty();

    // Specific stand-ins first: they derive from the general Qt classes.
    if (auto *rg = qobject_cast<TRadioGroup *>(c)) {
        // The title uses up an id only when it has a text. With tag 20000 and 3 items, a titled
        // group takes its items from 20001 to 20003 and its hint from 20004; without a title text
        // the items start at 20000 and the hint is 20003.
        const int n = rg->itemCount();
        const int first = hasText ? t + 1 : t;
        if (hasText)
            rg->setTitle(text);
        translateItems(first, n, [rg](int i, const QString &s) { rg->setItemText(i, s); });
        hintFrom(rg, first + n);
        return 0;
    }
    if (textAndHint<TStaticText>(c, text, t + 1, &QLabel::setText) ||
        textAndHint<TSpeedButton>(c, text, t + 1, &QAbstractButton::setText))
        return 0;
    if (auto *bar = qobject_cast<TStatusBar *>(c)) {
        if (!hasText)
            return 0;
        // Panel 0 shares the tag's own id, so the panels run from t to t + n - 1. Unlike
        // translateItems, this loop also writes empty texts.
        const int n = bar->panelCount();
        for (int i = 0; i < n; ++i)
            bar->setPanelText(i, LoadText(t + i));
        hintFrom(bar, t + n);
        return 0;
    }
    if (auto *hv = qobject_cast<QHeaderView *>(c)) {
        // Sections are numbered as the panels are; without a model there is nowhere to store their
        // texts.
        if (!hasText || !hv->model())
            return 0;
        const int n = hv->count();
        for (int i = 0; i < n; ++i)
            setHeaderSection(hv, i, LoadText(t + i));
        hintFrom(hv, t + n);
        return 0;
    }

    if (auto *w = qobject_cast<QWidget *>(c)) {
        // QAbstractButton: buttons, tool buttons and check boxes share one rule.
        if (textAndHint<QLabel>(w, text, t, &QLabel::setText) ||
            textAndHint<QLineEdit>(w, text, t, &QLineEdit::setText) ||
            textAndHint<QTextEdit>(w, text, t, &QTextEdit::setPlainText) ||
            textAndHint<QPlainTextEdit>(w, text, t, &QPlainTextEdit::setPlainText) ||
            textAndHint<QAbstractButton>(w, text, t, &QAbstractButton::setText))
            return 0;
        int page = -1;
        // Tab pages come after the text controls, so a label or button used directly as a page
        // gets the text itself and its tab is left alone.
        if (QTabWidget *tabs = tabWidgetOfPage(w, &page)) {
            if (hasText)
                tabs->setTabText(page, text);
            if (!tabs->tabToolTip(page).isEmpty())
                setIfText(t, [&](const QString &s) { tabs->setTabToolTip(page, s); });
            return 0;
        }
        if (auto *grid = qobject_cast<QTableWidget *>(w)) {
            hintFrom(grid, t);
            return 0;
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // The hint id follows the last entry, so a change in the number of entries moves it.
            const int n = combo->count();
            translateItems(t, n, [combo](int i, const QString &s) { combo->setItemText(i, s); });
            hintFrom(combo, t + n);
            return 0;
        }
        if (textAndHint<QMenu>(w, text, t, &QMenu::setTitle) ||
            textAndHint<TPanel>(w, text, t, &TPanel::setCaption) ||
            textAndHint<QGroupBox>(w, text, t, &QGroupBox::setTitle))
            return 0;
        if (w->isWindow()) // forms and dialogs
            textAndHint<QWidget>(w, text, t, &QWidget::setWindowTitle);
        return 0;
    }
    if (auto *action = qobject_cast<QAction *>(c)) {
        // Menu items and actions: the tool tip Qt derives from the text is not a
        // designed hint, so only an explicitly set one is replaced.
        QString autoTip = action->text();
        autoTip.remove(QLatin1String("...")).remove(QLatin1Char('&'));
        // Tested before setText, because a tool tip that was never set follows the text. For
        // "&Open..." Qt derives "Open", so a tool tip of "Open" counts as derived and any other as
        // designed.
        const bool designedHint = action->toolTip() != autoTip.trimmed();
        if (hasText)
            action->setText(text);
        if (designedHint)
            setIfText(t, [action](const QString &s) { action->setToolTip(s); });
        return 0;
    }
    return 0;
}

// Ombrel's rule: the exact class decides; the hint is replaced only when the control
// already has one and the text is not empty.
bool isClass(const QObject *c, const char *name)
{
    // className() names the nearest class that has Q_OBJECT, so a subclass without the macro
    // passes for its base.
    return qstrcmp(c->metaObject()->className(), name) == 0;
}

template <typename T>
void ownedHint(T *obj, int id)
{
    const QString text = LoadText(id);
    if (!obj->toolTip().isEmpty() && !text.isEmpty())
        obj->setToolTip(text);
}

} // namespace

// Translates one object under Ombrel's rule; null and untagged objects are skipped. The name
// checks are what make the static_casts below valid, so a branch must cast to the class it tested
// or to a base of it.
int TranslateOwnedComponent(QObject *c)
{
    const int t = componentTag(c);
    if (t <= 0)
        return 0;
    const QString text = LoadText(t);
    const bool hasText = !text.isEmpty();
    auto *w = qobject_cast<QWidget *>(c);

    if (isClass(c, "QLabel") || isClass(c, "QLineEdit") || isClass(c, "QPushButton") || isClass(c, "QCheckBox") ||
        isClass(c, "QRadioButton") || isClass(c, "TPanel") || isClass(c, "QGroupBox")) {
        if (hasText) {
            if (auto *label = qobject_cast<QLabel *>(c))
                label->setText(text);
            else if (auto *edit = qobject_cast<QLineEdit *>(c))
                edit->setText(text);
            else if (auto *button = qobject_cast<QAbstractButton *>(c))
                button->setText(text);
            else if (auto *panel = qobject_cast<TPanel *>(c))
                panel->setCaption(text);
            else if (auto *box = qobject_cast<QGroupBox *>(c))
                box->setTitle(text);
        }
        // Caption and hint share one id here, so an existing tool tip becomes the same text as the
        // caption.
        ownedHint(w, t);
        return 0;
    }
    if (w) {
        int page = -1;
        // A tab page counts here only when it is a plain QWidget; pages of other classes go on to
        // the checks below.
        if (QTabWidget *tabs = tabWidgetOfPage(w, &page); tabs && isClass(c, "QWidget")) {
            if (hasText)
                tabs->setTabText(page, text);
            const QString hint = LoadText(t);
            if (!tabs->tabToolTip(page).isEmpty() && !hint.isEmpty())
                tabs->setTabToolTip(page, hint);
            return 0;
        }
    }
    if (isClass(c, "QAction")) {
        auto *action = static_cast<QAction *>(c);
        QString autoTip = action->text();
        autoTip.remove(QLatin1String("...")).remove(QLatin1Char('&'));
        // As under the other rule, this comes before setText, which would change a derived tool
        // tip.
        const bool designedHint = !action->toolTip().isEmpty() && action->toolTip() != autoTip.trimmed();
        if (hasText)
            action->setText(text);
        if (designedHint && hasText)
            action->setToolTip(text);
        return 0;
    }
    if (isClass(c, "QMenu")) {
        if (hasText)
            static_cast<QMenu *>(c)->setTitle(text);
        ownedHint(w, t);
        return 0;
    }
    if (isClass(c, "QTableWidget")) {
        if (hasText && !w->toolTip().isEmpty())
            w->setToolTip(text);
        return 0;
    }
    if (isClass(c, "TStaticText") || isClass(c, "TSpeedButton")) {
        if (hasText) {
            if (auto *label = qobject_cast<QLabel *>(c))
                label->setText(text);
            else
                static_cast<QAbstractButton *>(c)->setText(text);
        }
        ownedHint(w, t + 1);
        return 0;
    }
    if (isClass(c, "QComboBox")) {
        auto *combo = static_cast<QComboBox *>(c);
        // With tag 300 and 4 entries, the entries use 300 to 303 and the hint 304; an empty box
        // takes its hint from 300.
        const int n = combo->count();
        translateItems(t, n, [combo](int i, const QString &s) { combo->setItemText(i, s); });
        ownedHint(combo, t + n);
        return 0;
    }
    if (isClass(c, "TRadioGroup")) {
        auto *rg = static_cast<TRadioGroup *>(c);
        if (hasText)
            rg->setTitle(text);
        // Without a title text, the first item takes the tag's own id.
        const int first = hasText ? t + 1 : t;
        const int n = rg->itemCount();
        translateItems(first, n, [rg](int i, const QString &s) { rg->setItemText(i, s); });
        ownedHint(rg, first + n);
        return 0;
    }
    if (isClass(c, "QHeaderView")) {
        auto *hv = static_cast<QHeaderView *>(c);
        if (!hasText || !hv->model())
            return 0;
        const int n = hv->count();
        for (int i = 0; i < n; ++i)
            setHeaderSection(hv, i, LoadText(t + i));
        ownedHint(hv, t + n);
        return 0;
    }
    if (isClass(c, "TStatusBar")) {
        auto *bar = static_cast<TStatusBar *>(c);
        if (!hasText)
            return 0;
        const int n = bar->panelCount();
        for (int i = 0; i < n; ++i)
            bar->setPanelText(i, LoadText(t + i));
        ownedHint(bar, t + n);
    }
    return 0;
}

namespace {

// The components a form owns: its descendants, not those of the windows it holds. A
// menu is a window of its own to Qt but belongs to the form, and so do its submenus.
void translateOwned(QObject *parent)
{
    for (QObject *child : parent->children()) {
        // A held window is still translated as an object; the test below only stops the descent
        // into it. Untagged children are descended into as well.
        TranslateOwnedComponent(child);
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || !w->isWindow() || qobject_cast<QMenu *>(w))
            translateOwned(child);
    }
}

} // namespace

int TranslateForm(QObject *form)
{
    if (!form)
        return 0;
    const int t = componentTag(form);
    if (t > 0) {
        const QString text = LoadText(t);
        // The caption gates the hint: without a text at t, the one at t + 1 is not looked at. The
        // descendants are walked in either case, also for a form with tag 0.
        if (auto *w = qobject_cast<QWidget *>(form); w && !text.isEmpty()) {
            w->setWindowTitle(text);
            const QString hint = LoadText(t + 1);
            if (!w->toolTip().isEmpty() && !hint.isEmpty())
                w->setToolTip(hint);
        }
    }
    translateOwned(form);
    return 0;
}

int TranslateComponent(QObject *c)
{
    return g_rule == TranslationRule::Ombrel ? TranslateOwnedComponent(c) : translateKorvelComponent(c);
}

int TranslateComponentTree(QObject *c)
{
    if (g_rule == TranslationRule::Ombrel)
        return TranslateForm(c);
    if (!c)
        return 0;
    // Parents come before children, and the first error ends the whole walk; objects already
    // visited keep their new texts. An untagged object returns 0, so its children are still
    // reached.
    if (const int rc = TranslateComponent(c))
        return rc;
    // Held as a copy, so a setter that adds a child does not disturb the loop.
    const QObjectList children = c->children();
    for (QObject *child : children)
        if (const int rc = TranslateComponentTree(child))
            return rc;
    return 0;
}

int ReadLanguageSetting(const QString &, const QString &)
{
    return 0x0800;
}
