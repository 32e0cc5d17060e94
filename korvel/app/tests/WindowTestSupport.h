#pragma once

// Helpers of the window tests that answer modal dialogs through their controls.

#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/QtMessagePresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QWindow>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>

// The width a message of the footer has: the footer, up to the first of its panels still
// shown beside the message.
inline int footerMessageRoom(TStatusBar *footer)
{
    int room = footer->width() - 12;
    for (QWidget *w : footer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->isVisible() && w != footer->panel(0) && w->x() > 0)
            room = std::min(room, w->x() - 8);
    return room;
}

// Records every message and answers from a queue, then with `otherwise`, or Yes to a
// question when `yesToQuestions` is set.
class QueuePresenter : public MessagePresenter
{
public:
    explicit QueuePresenter(int otherwiseAnswer = MbAnswer::Ok, bool yesToAllQuestions = false)
        : otherwise(otherwiseAnswer)
        , yesToQuestions(yesToAllQuestions)
    {
    }
    int present(const QString &, const QString &text, unsigned flags) override
    {
        texts << text;
        if (answers.empty()) {
            if (yesToQuestions && (flags & MbFlags::ButtonMask) != MbFlags::Ok)
                return MbAnswer::Yes;
            return otherwise;
        }
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    QStringList texts;
    std::deque<int> answers;
    int otherwise = MbAnswer::Ok;
    bool yesToQuestions = false;
};

// Answers the next modal dialog of type T once it is on screen and done with the reads
// it makes as it opens (its "opening" property).
template <class T>
void whenModal(std::function<void(T *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            dialog && !dialog->property("opening").toBool()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start();
}

// Shows the next message box for real, as the program does, and hands it to `answer` once
// it is on screen (to look at its buttons, grab it and press one); its text goes to the
// queue's record, and every later box to the queue.
class RealBoxOnce : public MessagePresenter
{
public:
    // `which`, when given, picks the box by its text; the boxes before it go to the queue.
    RealBoxOnce(QueuePresenter &queue, std::function<void(QMessageBox *)> answer,
                std::function<bool(const QString &)> which = nullptr)
        : m_queue(queue)
        , m_answer(std::move(answer))
        , m_which(std::move(which))
    {
    }
    int present(const QString &caption, const QString &text, unsigned flags) override
    {
        if (m_shown || (m_which && !m_which(text)))
            return m_queue.present(caption, text, flags);
        m_shown = true;
        m_queue.texts << text;
        whenModal<QMessageBox>(m_answer);
        return QtMessagePresenter().present(caption, text, flags);
    }
    bool shown() const { return m_shown; }

private:
    QueuePresenter &m_queue;
    std::function<void(QMessageBox *)> m_answer;
    std::function<bool(const QString &)> m_which;
    bool m_shown = false;
};

// Where a box opened: the window it belongs to (its parent's and its transient's), its
// frame and that window's.
struct BoxPlace {
    QWidget *window = nullptr;
    QString windowClass;
    QWindow *windowHandle = nullptr;
    QWindow *transient = nullptr;
    QRect box;
    QRect over;
    QRect screen;

    static BoxPlace of(QMessageBox *box)
    {
        BoxPlace place;
        place.window = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        place.transient = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
        place.box = box->frameGeometry();
        if (place.window) {
            place.windowClass = QString::fromLatin1(place.window->metaObject()->className());
            place.windowHandle = place.window->windowHandle();
            place.over = place.window->frameGeometry();
            if (place.window->screen())
                place.screen = place.window->screen()->availableGeometry();
        }
        return place;
    }
    // Centred over its window, or right beside it (below or above a small dialog).
    bool centred() const
    {
        constexpr int slack = 2;
        const bool across = std::abs(box.center().x() - over.center().x()) <= slack;
        const bool upon = std::abs(box.center().y() - over.center().y()) <= slack;
        const bool beside = std::abs(box.top() - over.bottom()) <= 16 || std::abs(over.top() - box.bottom()) <= 16;
        return across && (upon || beside);
    }
};


// Chooses `path` in the next file dialog. A path into a folder that does not exist is
// typed into the name field, as a user types it (selecting it would make it relative to
// the folder the dialog shows).
inline void chooseFile(const QString &path)
{
    whenModal<QFileDialog>([path](QFileDialog *d) {
        auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (name && !QFileInfo(path).absoluteDir().exists())
            name->setText(path);
        else
            d->selectFile(path);
        static_cast<QDialog *>(d)->accept();
    });
}

// Chooses `path` in the next file dialog as chooseFile does; a box the dialog shows of
// its own on the choice (Qt's "File not found.") is closed at once and its text kept in
// `box`, and the dialog, still open then, is cancelled.
inline void chooseFileClosingItsBox(const QString &path, QString &box)
{
    whenModal<QFileDialog>([path, &box](QFileDialog *d) {
        d->selectFile(path);
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&box] {
            if (auto *b = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                box = b->text();
                b->done(QMessageBox::Ok);
            }
        });
        watch.start();
        static_cast<QDialog *>(d)->accept();
        watch.stop();
        if (d->isVisible())
            d->reject();
    });
}

// Saves the window's picture as build/screenshots/<name>.png.
// The grey entries a user can point at that do not say why: every visible entry of the
// window's menus (and of the submenus of enabled entries) and every button of its tool
// bars, named "objectName/text".
inline QStringList silentDisabledEntries(QMainWindow *window)
{
    QStringList silent;
    const auto note = [&](QAction *e) {
        if (!e->isSeparator() && e->isVisible() && !e->text().isEmpty() && !e->isEnabled()
            && e->statusTip().isEmpty())
            silent << e->objectName() + QLatin1Char('/') + e->text();
    };
    const std::function<void(QMenu *)> walk = [&](QMenu *m) {
        for (QAction *e : m->actions()) {
            note(e);
            if (e->menu() && e->isEnabled() && e->isVisible())
                walk(e->menu());
        }
    };
    for (QAction *top : window->menuBar()->actions())
        if (top->menu() && top->isVisible())
            walk(top->menu());
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        if (bar->isVisible())
            for (QAction *e : bar->actions())
                note(e);
    silent.removeDuplicates();
    return silent;
}

inline void shot(QWidget *w, const QString &name)
{
    const QString dir = QStringLiteral(KORVEL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Pictures of every visible page of `pages` in `w` as <name>_page<n>; the shown page is kept.
inline void shotPages(QWidget *w, QTabWidget *pages, const QString &name)
{
    const int shown = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        shot(w, name + QStringLiteral("_page%1").arg(i));
    }
    pages->setCurrentIndex(shown);
}
