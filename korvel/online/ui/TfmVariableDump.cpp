/*
 * Gives the dump frame a window of its own and puts off closing while the frame is writing a
 * value. A close asked for during a write is remembered in m_closeAsked and repeated from the
 * frame's OnCommandEnd; otherwise closeEvent posts MsgFreeDump to the main window.
 */
#include "korvel/online/ui/TfmVariableDump.h"

#include "korvel/online/ui/TfrControllerDump.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

TfmVariableDump::TfmVariableDump(QWidget *mainWindow, const QString &descriptionPath, const ControllerSession &session,
                                 int station)
    : QWidget(mainWindow, Qt::Window), m_main(mainWindow)
{
    setObjectName(QStringLiteral("fmVariableDump"));
    setWindowTitle(LoadText(60065));
    setProperty("helpContext", 16000);
    setMinimumSize(300, 200);
    m_frame = new TfrControllerDump(this, descriptionPath, session, station);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_frame);
    resize(658, 305);
    if (mainWindow)
        move(mainWindow->geometry().center() - rect().center());
    m_frame->OnClose = [this] { close(); };
    m_frame->OnCommandEnd = [this] {
        if (m_closeAsked)
            close();
    };
}

void TfmVariableDump::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The number of lines that fit depends on the size the window has once shown.
    m_frame->Layout();
}

void TfmVariableDump::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmVariableDump::closeEvent(QCloseEvent *event)
{
    // Asked to close while a value is being written: it closes once the write has ended,
    // the frame still being in the middle of it.
    if (m_frame->CommandRunning()) {
        m_closeAsked = true;
        event->ignore();
        return;
    }
    m_closeAsked = false;
    // The main window frees the window.
    if (m_main)
        platform::postMessage(m_main, MsgFreeDump, 0, 0);
    // Refused here too: close may have been called from one of the frame's callbacks, so the
    // window has to outlive this call.
    event->ignore();
}
