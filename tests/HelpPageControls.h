#pragma once

// Whether a help page names only what its window shows: each name of the page's list of
// fields and buttons is looked for among the texts the user reads in the window (a
// button that shows only a picture is read by its tooltip, a property grid by the
// captions of its rows). An entry may name several controls ("OK / Cancela",
// "Responsável e Empresa", "Primeira, Anterior"), shortcuts in brackets are not part of
// a name, a dialog's standard button ("OK", "Cancela", "Ajuda") is found by its role (it
// carries the toolkit's words), and an entry that says its control is shown only in some
// cases ("Só aparece", "Shown only") may name one the window hides now, but not one it
// lacks.

#include "support/ui/TPropertyEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

namespace helpcheck {

struct PageControl {
    QString name;
    bool conditional = false;
    // A button of a dialog's standard set ("OK", "Cancela", "Ajuda"): it carries the
    // toolkit's words, not the program's, and is found by its role.
    int standardRole = -1;
};

inline QString folded(QString text)
{
    text.remove(QLatin1Char('&'));
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.')) || text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed().toCaseFolded();
}

// The names of the page's list of fields and buttons.
inline QList<PageControl> pageControls(const QString &html)
{
    QList<PageControl> out;
    const QRegularExpression list(QStringLiteral("<ul class=\"controls\">(.*?)</ul>"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression item(QStringLiteral("<li><b>(.*?)</b>:(.*?)</li>"),
                                  QRegularExpression::DotMatchesEverythingOption);
    const QString items = list.match(html).captured(1);
    for (auto m = item.globalMatch(items); m.hasNext();) {
        const auto i = m.next();
        const QString text = i.captured(2);
        const bool conditional = text.contains(QStringLiteral("só aparece"), Qt::CaseInsensitive)
            || text.contains(QStringLiteral("shown only"), Qt::CaseInsensitive);
        QString names = i.captured(1);
        names.remove(QRegularExpression(QStringLiteral("\\([^)]*\\)")));
        static const QList<std::pair<QString, int>> standard = {
            {QStringLiteral("ok"), QDialogButtonBox::AcceptRole},     {QStringLiteral("cancela"), QDialogButtonBox::RejectRole},
            {QStringLiteral("cancelar"), QDialogButtonBox::RejectRole}, {QStringLiteral("cancel"), QDialogButtonBox::RejectRole},
            {QStringLiteral("ajuda"), QDialogButtonBox::HelpRole},    {QStringLiteral("help"), QDialogButtonBox::HelpRole}};
        for (const QString &part : names.split(QRegularExpression(QStringLiteral(" / |, | e | and ")))) {
            const QString name = folded(part);
            if (name.isEmpty())
                continue;
            int role = -1;
            for (const auto &[word, r] : standard)
                if (word == name)
                    role = r;
            out.append({name, conditional, role});
        }
    }
    return out;
}

// `w` is hidden in `window`: it, or a widget it sits in, was hidden, or it sits on a page
// whose tab is hidden and that is not the page shown (a window that shows its pages
// without tabs hides every tab).
inline bool hiddenIn(const QWidget *w, const QWidget *window)
{
    for (const QWidget *a = w; a && a != window; a = a->parentWidget()) {
        const auto *stack = qobject_cast<const QStackedWidget *>(a->parentWidget());
        const auto *tabs = stack ? qobject_cast<const QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs) {
            if (!tabs->isTabVisible(tabs->indexOf(const_cast<QWidget *>(a))) && tabs->currentWidget() != a)
                return true;
            continue;
        }
        if (a->isHidden())
            return true;
    }
    return false;
}

// The texts the user reads in `window` (folded); `shownOnly` leaves out those hidden now.
inline QStringList windowTexts(QWidget *window, bool shownOnly)
{
    QStringList texts {folded(window->windowTitle())};
    const auto add = [&](const QWidget *w, const QString &text) {
        if (!shownOnly || !hiddenIn(w, window))
            texts << folded(text);
    };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (auto *l = qobject_cast<QLabel *>(w))
            add(l, l->text());
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            // A button that shows only a picture is named by its tooltip.
            add(b, b->text().isEmpty() ? b->toolTip() : b->text());
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            add(g, g->title());
        else if (auto *m = qobject_cast<QMenu *>(w))
            add(window, m->title());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (!shownOnly || tabs->isTabVisible(i))
                    add(tabs, tabs->tabText(i));
        } else if (auto *bar = qobject_cast<QTabBar *>(w); bar && !qobject_cast<QTabWidget *>(w->parentWidget())) {
            for (int i = 0; i < bar->count(); ++i)
                if (!shownOnly || bar->isTabVisible(i))
                    add(bar, bar->tabText(i));
        }
        // A property grid paints the caption of each of its rows.
        if (auto *grid = qobject_cast<TPropertyEditor *>(w)) {
            for (int i = 0; i < grid->FieldCount(); ++i)
                if (const TPropEditorField *f = grid->Field(i); f && (!shownOnly || !f->IsHidden()))
                    add(grid, f->Caption);
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model())
            for (int c = 0; c < view->model()->columnCount(); ++c)
                add(view, view->model()->headerData(c, Qt::Horizontal).toString());
    }
    for (QAction *a : window->findChildren<QAction *>())
        if (!shownOnly || a->isVisible())
            texts << folded(a->text());
    texts.removeAll(QString());
    return texts;
}

// `window` has a button of a dialog's button box in the role of the standard name `c`
// (shown now, with `shownOnly`), or a control whose whole text is that name (a menu
// "Ajuda", a button of its own "OK").
inline bool hasStandardButton(QWidget *window, const PageControl &c, bool shownOnly)
{
    for (QDialogButtonBox *box : window->findChildren<QDialogButtonBox *>())
        for (QAbstractButton *b : box->buttons())
            if (box->buttonRole(b) == c.standardRole && (!shownOnly || !hiddenIn(b, window)))
                return true;
    return windowTexts(window, shownOnly).contains(c.name);
}

// Whether `window` shows (or, without `shownOnly`, has) the control the page names.
inline bool windowHas(QWidget *window, const PageControl &c, bool shownOnly)
{
    if (c.standardRole >= 0)
        return hasStandardButton(window, c, shownOnly);
    for (const QString &t : windowTexts(window, shownOnly))
        if (t.contains(c.name))
            return true;
    return false;
}

// The names of the page that `window` does not show: those it lacks, and those it hides
// now unless the page says when they are shown.
inline QStringList controlsMissing(QWidget *window, const QString &html)
{
    QStringList missing;
    for (const PageControl &c : pageControls(html))
        if (!windowHas(window, c, !c.conditional))
            missing << c.name;
    return missing;
}

// The names of a page that several windows share (one window's forms for each kind of
// controller, say) that they do not show: what the page names without a condition each of
// them shows now, and what it says is shown only in some cases one of them has at least.
// Each name missing is followed by the title of the window that lacks it, or by "none".
inline QStringList controlsMissing(const QList<QWidget *> &windows, const QString &html)
{
    QStringList missing;
    for (const PageControl &c : pageControls(html)) {
        if (c.conditional) {
            bool anywhere = false;
            for (QWidget *w : windows)
                anywhere = anywhere || windowHas(w, c, false);
            if (!anywhere)
                missing << c.name + QStringLiteral(" (none)");
            continue;
        }
        for (QWidget *w : windows)
            if (!windowHas(w, c, true))
                missing << c.name + QStringLiteral(" (") + w->windowTitle() + QLatin1Char(')');
    }
    return missing;
}

} // namespace helpcheck
