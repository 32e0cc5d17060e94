#include "support/ui/HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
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
    w->m_root = file.canonicalPath();
    w->m_browser->setSource(page);
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

void HelpWindow::onSourceChanged(const QUrl &)
{
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Ajuda") : title);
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
