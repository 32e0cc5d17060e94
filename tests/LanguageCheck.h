#pragma once

// Whether a text the user sees reads in the other language than the session's: a text is
// taken for English when it holds a word only English uses, for Portuguese when it holds
// a letter or word only Portuguese uses ("do" is both, so it is not in the list; nor is
// "slot", which the Portuguese texts use as it is: "Slot vazio"). Names in capitals
// ("MODEM_ERROR", "FORCE") are left out, since both languages use them as they are.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QTabWidget>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace language_check {

// Names both languages show as they are (a maker's name); a test adds those its program
// shows.
inline QStringList &names()
{
    static QStringList list;
    return list;
}

// The words of a text in lower case, without names in capitals and the names above.
inline QStringList words(const QString &text)
{
    static const QRegularExpression split(QStringLiteral("[^\\p{L}_]+"));
    QString plain = text;
    for (const QString &name : names())
        plain.remove(name);
    plain.remove(QLatin1Char('&'));
    QStringList out;
    for (const QString &w : plain.split(split, Qt::SkipEmptyParts))
        if (w.size() == 1 || w != w.toUpper())
            out << w.toLower();
    return out;
}

inline bool looksEnglish(const QString &text)
{
    static const QSet<QString> english = {
        QStringLiteral("the"),     QStringLiteral("not"),      QStringLiteral("is"),        QStringLiteral("of"),
        QStringLiteral("to"),      QStringLiteral("from"),     QStringLiteral("with"),      QStringLiteral("fail"),
        QStringLiteral("invalid"), QStringLiteral("error"),    QStringLiteral("open"),      QStringLiteral("file"),
        QStringLiteral("found"),   QStringLiteral("communication"), QStringLiteral("command"), QStringLiteral("timeout"),
        QStringLiteral("process"), QStringLiteral("cancel"),   QStringLiteral("yes"),       QStringLiteral("channel"),
        QStringLiteral("port"),    QStringLiteral("controller"), QStringLiteral("device"),  QStringLiteral("read"),
        QStringLiteral("write"),   QStringLiteral("save"),     QStringLiteral("close"),     QStringLiteral("help"),
        // Not "force": Portuguese texts use it as their own word ("Base de force inválida").
        QStringLiteral("look"),    QStringLiteral("name"),
        QStringLiteral("type"),    QStringLiteral("files"),    QStringLiteral("directory"), QStringLiteral("processing"),
        QStringLiteral("cell"),    QStringLiteral("element"),  QStringLiteral("operand"),   QStringLiteral("number"),
        QStringLiteral("project"), QStringLiteral("edit"),     QStringLiteral("view"),      QStringLiteral("and"),
        QStringLiteral("new"),     QStringLiteral("print"),    QStringLiteral("screen"),    QStringLiteral("field"),
        QStringLiteral("password"), QStringLiteral("current"), QStringLiteral("update"),    QStringLiteral("copy"),
        QStringLiteral("delete"),  QStringLiteral("insert"),   QStringLiteral("up"),        QStringLiteral("down"),
        QStringLiteral("tools"),   QStringLiteral("about"),    QStringLiteral("convert"),   QStringLiteral("exit"),
    };
    for (const QString &w : words(text))
        if (english.contains(w))
            return true;
    return false;
}

inline bool looksPortuguese(const QString &text)
{
    static const QRegularExpression letters(QStringLiteral("[ãõçáéíóúâêôÃÕÇÁÉÍÓÚÂÊÔ]"));
    static const QSet<QString> portuguese = {
        QStringLiteral("não"),   QStringLiteral("de"),      QStringLiteral("da"),  QStringLiteral("dos"),
        QStringLiteral("em"),    QStringLiteral("falha"),   QStringLiteral("arquivo"), QStringLiteral("sim"),
        QStringLiteral("para"),  QStringLiteral("projeto"), QStringLiteral("salvar"), QStringLiteral("abrir"),
        QStringLiteral("fecha"), QStringLiteral("novo"),    QStringLiteral("tela"),  QStringLiteral("senha"),
        // Words of window texts that carry no accent.
        QStringLiteral("valor"),    QStringLiteral("salva"),     QStringLiteral("copia"),    QStringLiteral("imprime"),
        QStringLiteral("limpa"),    QStringLiteral("congela"),   QStringLiteral("aplica"),
        QStringLiteral("bloco"),    QStringLiteral("segundos"),  QStringLiteral("minutos"),  QStringLiteral("estrutura"),
        QStringLiteral("erro"),     QStringLiteral("quantidade"), QStringLiteral("cria"),    QStringLiteral("adiciona"),
        QStringLiteral("dados"),    QStringLiteral("abre"),      QStringLiteral("gera"),     QStringLiteral("aguarde"),
        QStringLiteral("habilita"), QStringLiteral("separador"), QStringLiteral("papel"),    QStringLiteral("margens"),
        QStringLiteral("retrato"),  QStringLiteral("paisagem"),  QStringLiteral("linha"),    QStringLiteral("tempo"),
        QStringLiteral("tipo"),     QStringLiteral("eixo"),      QStringLiteral("intervalo"), QStringLiteral("elimina"),
        QStringLiteral("procura"),  QStringLiteral("substitui"), QStringLiteral("ganhos"),   QStringLiteral("limites"),
        QStringLiteral("ajuda"),    QStringLiteral("sobre"),     QStringLiteral("produto"),  QStringLiteral("cancela"),
        QStringLiteral("fechar"),   QStringLiteral("imprimir"),  QStringLiteral("configurar"), QStringLiteral("por"),
        QStringLiteral("ligado"),   QStringLiteral("desligado"), QStringLiteral("estado"),   QStringLiteral("inferior"),
        QStringLiteral("superior"), QStringLiteral("esquerda"),  QStringLiteral("direita"),  QStringLiteral("centro"),
        QStringLiteral("largura"),  QStringLiteral("altura"),    QStringLiteral("impressora"), QStringLiteral("cor"),
        QStringLiteral("seg"),      QStringLiteral("grava"),     QStringLiteral("lido"),     QStringLiteral("digite"),
        QStringLiteral("acrescente"), QStringLiteral("inicial"),
        QStringLiteral("nova"),     QStringLiteral("corrente"),  QStringLiteral("gerente"),  QStringLiteral("operador"),
        QStringLiteral("atualiza"), QStringLiteral("envia"),     QStringLiteral("recupera"), QStringLiteral("altera"),
        QStringLiteral("entradas"), QStringLiteral("todos"),     QStringLiteral("mostrar"),  QStringLiteral("perfil"),
        QStringLiteral("ativa"),    QStringLiteral("interrompe"), QStringLiteral("cheia"),   QStringLiteral("completa"),
        QStringLiteral("inteiras"), QStringLiteral("reais"),     QStringLiteral("contatos"), QStringLiteral("textos"),
        QStringLiteral("direto"),   QStringLiteral("invertido"), QStringLiteral("complementar"), QStringLiteral("tipos"),
        QStringLiteral("parametros"), QStringLiteral("frequencia"), QStringLiteral("paineis"), QStringLiteral("gerencia"),
    };
    const QStringList textWords = words(text);
    if (textWords.join(QLatin1Char(' ')).contains(letters))
        return true;
    for (const QString &w : textWords)
        if (portuguese.contains(w))
            return true;
    return false;
}

// Whether an English text holds a word misspelt the way these texts once were ("Sintax",
// "Especify"): in an English session it reads as wrong as a Portuguese word. "Dutty" is
// the Portuguese texts' own spelling ("Dutty Cycle"), so it counts in English only; "oc"
// is the degree unit written without its sign ("23.4 oC"), in both languages.
inline bool looksMisspeltEnglish(const QString &text)
{
    static const QSet<QString> misspelt = {
        QStringLiteral("especify"),  QStringLiteral("sintax"),    QStringLiteral("sintaxe"),
        QStringLiteral("dutty"),     QStringLiteral("lenght"),    QStringLiteral("conection"),
        QStringLiteral("conected"),  QStringLiteral("macthing"),  QStringLiteral("alowed"),
        QStringLiteral("identifing"), QStringLiteral("proccess"), QStringLiteral("detecteded"),
        QStringLiteral("aplication"), QStringLiteral("oc"),
    };
    for (const QString &w : words(text))
        if (misspelt.contains(w))
            return true;
    return false;
}

inline bool looksNotEnglish(const QString &text)
{
    return looksPortuguese(text) || looksMisspeltEnglish(text);
}

// A Portuguese text whose unit is written without its sign ("23.4 oC").
inline bool looksNotPortuguese(const QString &text)
{
    return looksEnglish(text) || words(text).contains(QStringLiteral("oc"));
}

struct Language {
    int text;  // text language of the string table: 0 Portuguese, 1 English
    int id;    // the Windows language id it stands for
    bool (*foreign)(const QString &);
    const char *name;
};

inline const Language kPortuguese{0, 0x0416, looksNotPortuguese, "Portuguese"};
inline const Language kEnglish{1, 0x0409, looksNotEnglish, "English"};

// Whether a control shows when its window does, whichever tab or page is chosen: a page of
// a tab widget or stack counts as shown, a control hidden itself or in a hidden box does not.
inline bool shownIn(const QWidget *w, const QWidget *root)
{
    for (const QWidget *x = w; x && x != root; x = x->parentWidget()) {
        const QWidget *parent = x->parentWidget();
        const bool page = parent && parent->inherits("QStackedWidget");
        if (x->isHidden() && !page)
            return false;
    }
    return true;
}

// Which parts of a window a check reads: by default what shows when the window does
// (every tab's text too); `hiddenToo` adds the parts only some models or a later state
// show. `words` adds words of the other language that the window's own texts use and
// the general lists above do not hold.
struct Scope {
    bool hiddenToo = false;
    QStringList words;
};

// The texts of a widget tree and its actions that read in the other language: its title,
// buttons, labels, actions, menus, list entries, group boxes, tabs, table headers and hints.
inline QStringList foreignTexts(QWidget *root, const Language &lang, const Scope &scope = {})
{
    QStringList found;
    const auto check = [&](const QString &what, const QString &text) {
        if (text.isEmpty())
            return;
        bool foreign = lang.foreign(text);
        for (const QString &w : language_check::words(text))
            foreign = foreign || scope.words.contains(w);
        if (foreign)
            found << what + QStringLiteral(": ") + text;
    };
    const auto name = [](const QObject *o) {
        return o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName();
    };
    const auto shown = [&](const QWidget *w) { return scope.hiddenToo || shownIn(w, root); };
    check(QStringLiteral("title"), root->windowTitle());
    for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
        if (shown(b))
            check(QStringLiteral("button ") + name(b), b->text());
    for (QLabel *l : root->findChildren<QLabel *>())
        if (shown(l))
            check(QStringLiteral("label ") + name(l), l->text());
    for (QAction *a : root->findChildren<QAction *>())
        if ((scope.hiddenToo || a->isVisible()) && !a->isSeparator()) {
            check(QStringLiteral("action ") + name(a), a->text());
            if (a->toolTip() != a->text())
                check(QStringLiteral("action hint ") + name(a), a->toolTip());
        }
    for (QMenu *m : root->findChildren<QMenu *>())
        check(QStringLiteral("menu ") + name(m), m->title());
    for (QComboBox *c : root->findChildren<QComboBox *>())
        if (shown(c))
            for (int i = 0; i < c->count(); ++i)
                check(QStringLiteral("list ") + name(c), c->itemText(i));
    for (QGroupBox *g : root->findChildren<QGroupBox *>())
        if (shown(g))
            check(QStringLiteral("group ") + name(g), g->title());
    // Every tab's text, the hidden ones too: a tab hidden now shows once the window knows more.
    for (QTabBar *t : root->findChildren<QTabBar *>())
        for (int i = 0; i < t->count(); ++i) {
            check(QStringLiteral("tab ") + name(t), t->tabText(i));
            check(QStringLiteral("tab hint ") + name(t), t->tabToolTip(i));
        }
    for (QAbstractItemView *v : root->findChildren<QAbstractItemView *>()) {
        if (!v->model() || !shown(v))
            continue;
        QHeaderView *header = nullptr;
        if (auto *table = qobject_cast<QTableView *>(v))
            header = table->horizontalHeader();
        else if (auto *tree = qobject_cast<QTreeView *>(v))
            header = tree->header();
        if (!scope.hiddenToo && (!header || header->isHidden()))
            continue;
        for (int i = 0; i < v->model()->columnCount(); ++i)
            check(QStringLiteral("header ") + name(v), v->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString());
    }
    // Hints of the window and of its controls.
    check(QStringLiteral("hint"), root->toolTip());
    for (QWidget *w : root->findChildren<QWidget *>())
        if (!w->isWindow() && shown(w))
            check(QStringLiteral("hint ") + name(w), w->toolTip());
    return found;
}

// The title and the visible entries of a menu that read in the other language.
inline QStringList foreignMenuTexts(QMenu *menu, const Language &lang)
{
    QStringList found;
    if (lang.foreign(menu->title()))
        found << QStringLiteral("menu ") + menu->objectName() + QStringLiteral(": ") + menu->title();
    for (QAction *a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && lang.foreign(a->text()))
            found << QStringLiteral("entry ") + a->objectName() + QStringLiteral(": ") + a->text();
    return found;
}

} // namespace language_check

namespace language_check {

// Every text a window can show, hidden parts included (a page that only some models show,
// a panel shown later).
inline QStringList foreignTextsOfEveryKind(QWidget *root, const Language &lang, const QStringList &words = {})
{
    return foreignTexts(root, lang, Scope{true, words});
}

} // namespace language_check
