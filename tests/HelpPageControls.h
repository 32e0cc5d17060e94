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

#include "support/Texts.h"
#include "support/ui/TPropertyEditor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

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

// The pages a test checks against the windows that open them, written as numbers in one
// brace list ("helpcheck::CheckedPages pages{41490, 41500};") so that the check that every
// page a window opens is checked against its windows finds them in the test's source.
// Each page declared must be checked (`missing`) in both languages before the object
// ends (in one, for a test run once per language: `oneLanguagePerRun`), and only those
// declared may be checked through it.
class CheckedPages
{
public:
    CheckedPages(std::initializer_list<int> pages) : m_declared(pages) {}
    CheckedPages(const CheckedPages &) = delete;
    CheckedPages &operator=(const CheckedPages &) = delete;
    ~CheckedPages()
    {
        for (int page : m_declared)
            for (const char *folder : {"0416", "0409"})
                if (!m_onePerRun || folder == std::string(CheckedPages::folder())) {
                    EXPECT_TRUE(m_checked.count({page, folder})) << "page " << page << " declared and not checked in " << folder;
                }
    }
    // The test runs once in each language; each run checks the pages in its own.
    void oneLanguagePerRun() { m_onePerRun = true; }

    // The page `page` as the build delivers it, in the language of the texts now.
    static QString delivered(int page)
    {
        QFile file(QStringLiteral(KORVEL_BINARY_DIR "/bin/help/%1/%2.htm").arg(QLatin1String(folder())).arg(page));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static const char *folder() { return TextLanguage() == 1 ? "0409" : "0416"; }

    // What the delivered page `page` names and `windows` (every form that opens it) do
    // not show, joined by " | "; a page that cannot be read or names nothing says so.
    std::string missing(int page, const QList<QWidget *> &windows)
    {
        if (!m_declared.count(page))
            return "page " + std::to_string(page) + " not declared";
        m_checked.insert({page, folder()});
        const QString html = delivered(page);
        if (html.isEmpty())
            return "page " + std::to_string(page) + " not delivered";
        if (pageControls(html).isEmpty())
            return "page " + std::to_string(page) + " names no field or button";
        for (QWidget *w : windows)
            if (!opens(w, page))
                return w->windowTitle().toStdString() + " opens page " + std::to_string(w->property("helpContext").toInt());
        return controlsMissing(windows, html).join(QStringLiteral(" | ")).toStdString();
    }

private:
    // `window`, or the part of it shown now (an editor of its pages), opens `page`.
    static bool opens(QWidget *window, int page)
    {
        if (window->property("helpContext").toInt() == page)
            return true;
        for (const QWidget *w : window->findChildren<QWidget *>())
            if (w->property("helpContext").toInt() == page && !hiddenIn(w, window))
                return true;
        return false;
    }

    std::set<int> m_declared;
    std::set<std::pair<int, std::string>> m_checked;
    bool m_onePerRun = false;
};

} // namespace helpcheck
