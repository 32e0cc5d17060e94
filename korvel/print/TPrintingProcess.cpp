/*
 * Connects a derived class's report to a report machine and supplies the header and footer texts.
 * The machine calls back into PrintPages, which is pure virtual, so no pass may run before the
 * derived object is fully built. A page hook belongs to the page that was current when it was set
 * and lapses once another page object is current.
 */
#include "korvel/print/TPrintingProcess.h"

#include "support/Texts.h"

#include <QFileInfo>

TPrintingProcess::TPrintingProcess(QObject *owner, const QString &projectFile) : QObject(owner)
{
    m_machine.SetReportGenerator([this](TReportPage &page) { PrintPages(page); });
    m_machine.SetVersionText(VersionText());
    m_machine.SetRightsText(LoadText(29953));
    m_machine.SetTitleText(LoadText(29954));
    m_machine.SetFileName(ProjectFileName(projectFile));
    if (!projectFile.isEmpty()) {
        QString path = projectFile;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_machine.SetFolder(QFileInfo(path).absolutePath());
    }
}

TPrintingProcess::~TPrintingProcess() = default;

QString TPrintingProcess::VersionText()
{
    return QString::asprintf("%d.%d.%02d%c", 2, 9, 3, ' ');
}

// Only the last extension is dropped: "C:\plant\line.v2.prj" gives "line.v2".
QString TPrintingProcess::ProjectFileName(const QString &projectFile)
{
    QString path = projectFile;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(path).completeBaseName();
}

void TPrintingProcess::SetPageHook(PageHook hook)
{
    TReportPage *page = m_machine.CurrentPage();
    // Only the pointers are compared; the old page is not touched, as it may no longer exist.
    if (m_pageHook && m_hookedPage != page) {
        // The page the hook was set on is gone with its pass: nothing to put back.
        m_pageHook = nullptr;
        m_savedNewPage = nullptr;
        m_hookedPage = nullptr;
    }
    if (hook) {
        // Ignored while a hook is set or when there is no current page.
        if (m_pageHook || !page)
            return;
        m_pageHook = std::move(hook);
        m_hookedPage = page;
        m_savedNewPage = page->OnNewPage;
        page->OnNewPage = [this](int number) {
            if (m_savedNewPage)
                m_savedNewPage(number);
            if (m_pageHook)
                m_pageHook(number);
        };
        return;
    }
    if (!m_pageHook)
        return;
    m_hookedPage->OnNewPage = m_savedNewPage;
    m_pageHook = nullptr;
    m_savedNewPage = nullptr;
    m_hookedPage = nullptr;
}
