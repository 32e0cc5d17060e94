#include "support/ui/QtMessagePresenter.h"
#include "tests/GuiTestApp.h"
#include "support/Texts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

// A message raised over a small dialog (a progress window with its lights) opens beside
// it, so the dialog's state stays in sight; it answers as its buttons say.
TEST(QtMessagePresenter, ABoxOverASmallDialogOpensBesideIt)
{
    EnsureTestApplication("support_tests");
    // The dialog at the screen's centre, where a box without a place of its own opens.
    QDialog dialog;
    QRect place(0, 0, 423, 142);
    place.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
    dialog.setGeometry(place);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    QRect box;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            box = m->frameGeometry();
            m->button(QMessageBox::No)->click();
        }
    });
    poll.start(10);
    QtMessagePresenter presenter;
    EXPECT_EQ(presenter.present(QStringLiteral("Korvel"), QStringLiteral("Carregar?"), MbFlags::YesNo), MbAnswer::No);
    ASSERT_FALSE(box.isNull());
    EXPECT_FALSE(box.intersects(dialog.frameGeometry())) << box.y() << " " << dialog.frameGeometry().bottom();
}

// A box with a short text is as wide as its title (the program and its project) in a
// window manager's bold title font and the frame's buttons: the title is not cut.
TEST(QtMessagePresenter, ANarrowBoxShowsItsWholeTitle)
{
    EnsureTestApplication("support_tests");
    QDialog dialog;
    dialog.resize(300, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QString caption = QStringLiteral("OMBREL - [PROJETO DA LINHA DE ENVASE NUMERO DOIS]");
    int width = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            width = m->width();
            m->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    QtMessagePresenter presenter;
    EXPECT_EQ(presenter.present(caption, QStringLiteral("Erro"), MbFlags::Ok), MbAnswer::Ok);
    QFont bold = dialog.font();
    bold.setBold(true);
    // A window manager's title: bold, beside the frame's icon and three buttons.
    constexpr int frameButtons = 4 * 24;
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(caption) + frameButtons) << width;
}

// A box that something else moved away from its window once it showed (a window
// manager placing it as it likes) is over its window again when it is activated.
TEST(QtMessagePresenter, ABoxMovedAwayAsItShowsIsOverItsWindowWhenActive)
{
    EnsureTestApplication("support_tests");
    QMainWindow window;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    window.setGeometry(QRect(screen.center(), QSize(300, 200)).translated(-150, -100));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Moves a message box to the screen's corner as it shows.
    struct Misplacer : QObject {
        bool eventFilter(QObject *watched, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                if (auto *box = qobject_cast<QMessageBox *>(watched))
                    box->move(0, 0);
            return false;
        }
    } misplacer;
    qApp->installEventFilter(&misplacer);
    QPoint middle;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (m && m->isActiveWindow()) {
            middle = m->frameGeometry().center();
            m->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    MessageBoxOwner owner(&window);
    QtMessagePresenter presenter;
    EXPECT_EQ(presenter.present(QStringLiteral("Ombrel"), QStringLiteral("A carga falhou."), MbFlags::Ok), MbAnswer::Ok);
    qApp->removeEventFilter(&misplacer);
    EXPECT_TRUE(window.frameGeometry().contains(middle)) << middle.x() << "," << middle.y();
}

// A box belongs to the window it is raised over, the modal one in effect also when it is
// not the active window: it opens over that window, not where the window manager puts
// a window of no one's (a corner of the screen).
TEST(QtMessagePresenter, ABoxBelongsToTheModalWindowItIsRaisedOver)
{
    EnsureTestApplication("support_tests");
    QDialog dialog;
    dialog.resize(600, 400);
    dialog.setModal(true);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    QWidget *parent = &dialog;
    QWindow *transient = nullptr;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            parent = m->parentWidget();
            transient = m->windowHandle() ? m->windowHandle()->transientParent() : nullptr;
            m->button(QMessageBox::Ok)->click();
        }
    });
    poll.start(10);
    QtMessagePresenter presenter;
    EXPECT_EQ(presenter.present(QStringLiteral("Korvel"), QStringLiteral("Arquivo não encontrado"), MbFlags::Ok),
              MbAnswer::Ok);
    EXPECT_EQ(parent, &dialog);
    EXPECT_EQ(transient, dialog.windowHandle());
}

// The window a box belongs to may go while the box is open (a window that closes itself
// on a timer): the box goes with it and answers nothing.
TEST(QtMessagePresenter, ABoxWhoseWindowGoesAnswersNothing)
{
    EnsureTestApplication("support_tests");
    auto *dialog = new QDialog;
    dialog->setModal(true);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget()) && dialog) {
            delete dialog;
            dialog = nullptr;
        }
    });
    poll.start(10);
    QtMessagePresenter presenter;
    EXPECT_EQ(presenter.present(QStringLiteral("Korvel"), QStringLiteral("Aguarde"), MbFlags::Ok), MbAnswer::None);
    EXPECT_EQ(dialog, nullptr);
}
