#include "support/ui/HelpWindow.h"

#include "support/Texts.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<HelpWindow> g_window;
}

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // A window beside the program's own: it never keeps the program running once the
    // main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 560);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);

    auto *back = new QToolButton(this);
    back->setArrowType(Qt::LeftArrow);
    back->setEnabled(false);
    auto *forward = new QToolButton(this);
    forward->setArrowType(Qt::RightArrow);
    forward->setEnabled(false);
    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::onSourceChanged);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::onAnchorClicked);

    auto *bar = new QHBoxLayout;
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser);
}

HelpWindow *HelpWindow::instance()
{
    if (!g_window)
        g_window = new HelpWindow;
    return g_window;
}

bool HelpWindow::showPage(const QUrl &page)
{
    const QFileInfo file(page.toLocalFile());
    if (!page.isLocalFile() || !file.isFile())
        return false;
    HelpWindow *w = instance();
    // The help window belongs to the window that asked for it, so that it shows above
    // that window: a window manager keeps a window of its own above it, and while a modal
    // dialog runs every other window is blocked, so a help window outside the dialog would
    // stay behind it, unreachable. It closes with that window.
    QWidget *asker = QApplication::activeModalWidget();
    if (!asker)
        asker = QApplication::activeWindow();
    for (QWidget *p = asker; p; p = p->parentWidget())
        if (p == w)
            asker = nullptr; // the help window itself (a link followed in it)
    if (asker && w->parentWidget() != asker) {
        const QRect placed = w->geometry();
        const bool shown = w->isVisible();
        w->setParent(asker, Qt::Window);
        if (shown)
            w->setGeometry(placed);
    }
    w->m_root = file.canonicalPath();
    w->m_browser->setSource(page);
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpWindow::onSourceChanged(const QUrl &)
{
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? LoadText(60834) : title);
}

void HelpWindow::onAnchorClicked(const QUrl &url)
{
    // Only pages of the help folder are followed.
    const QUrl target = m_browser->source().resolved(url);
    if (!target.isLocalFile())
        return;
    const QString path = QFileInfo(target.toLocalFile()).canonicalFilePath();
    if (path.isEmpty() || !path.startsWith(m_root + QLatin1Char('/')))
        return;
    m_browser->setSource(target);
}
