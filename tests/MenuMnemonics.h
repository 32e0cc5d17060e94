#pragma once

#include <QAction>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStringList>
#include <QWidget>

// Every menu bar and menu a window holds (its pop-up menus and submenus too), and each
// menu's entries whose underlined letter another entry of the same menu also underlines:
// one line per clash, "menu: X -> entry | entry". An entry without an underlined letter
// never clashes; hidden entries count, since the state of a project may show them.
namespace menu_mnemonics {

inline QString plain(const QString &text)
{
    QString t = text;
    return t.remove(QLatin1Char('&'));
}

inline void clashesOf(const QString &title, const QList<QAction *> &entries, QStringList &out)
{
    QMap<QKeySequence, QStringList> byKey;
    for (QAction *a : entries) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        if (!key.isEmpty())
            byKey[key] << plain(a->text());
    }
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
        if (it.value().size() > 1)
            out << QStringLiteral("%1: %2 -> %3")
                       .arg(title, it.key().toString(QKeySequence::PortableText), it.value().join(QStringLiteral(" | ")));
}

inline QStringList clashes(QWidget *window)
{
    QStringList out;
    QSet<QMenu *> seen;
    QList<QMenu *> menus;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>()) {
        clashesOf(window->objectName() + QStringLiteral(" menu bar"), bar->actions(), out);
        for (QAction *a : bar->actions())
            if (a->menu())
                menus << a->menu();
    }
    menus << window->findChildren<QMenu *>();
    while (!menus.isEmpty()) {
        QMenu *menu = menus.takeFirst();
        if (seen.contains(menu))
            continue;
        seen.insert(menu);
        const QString title = plain(menu->title()).isEmpty() ? menu->objectName() : plain(menu->title());
        clashesOf(title, menu->actions(), out);
        for (QAction *a : menu->actions())
            if (a->menu())
                menus << a->menu();
    }
    return out;
}

// How many menus `clashes` looked at: a walk that found none checked nothing.
inline int menuCount(QWidget *window)
{
    QSet<QMenu *> all;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        for (QAction *a : bar->actions())
            if (a->menu())
                all.insert(a->menu());
    for (QMenu *m : window->findChildren<QMenu *>())
        all.insert(m);
    return int(all.size());
}

} // namespace menu_mnemonics
