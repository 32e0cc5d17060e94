#pragma once

#include "korvel/print/TReportMachine.h"
#include "korvel/print/TReportPage.h"

#include <QObject>
#include <QString>

#include <functional>

// The generic printing object: owns a report machine, hands it the process's report
// generator (PrintPages) and the texts of every page's header and footer. A derived class
// writes the report.
class TPrintingProcess : public QObject
{
    Q_OBJECT
public:
    // Called with the number of every page started while the hook is set.
    using PageHook = std::function<void(int page)>;

    // `projectFile`: the open project's path, whose name the headers and footers show.
    explicit TPrintingProcess(QObject *owner = nullptr, const QString &projectFile = QString());
    ~TPrintingProcess() override;

    TReportMachine &Machine() { return m_machine; }
    const TReportMachine &Machine() const { return m_machine; }

    // The report generator: writes the whole report onto the page, once per pass.
    virtual void PrintPages(TReportPage &page) = 0;

    // With a hook: keeps the current page's new-page handler and installs one that calls
    // it, then the hook with the new page number. A second hook is not installed while one
    // is set. Without one (an empty hook): puts the kept handler back.
    void SetPageHook(PageHook hook);
    bool HasPageHook() const { return bool(m_pageHook); }

    // "2.9.03 ": the version text of the headers and footers.
    static QString VersionText();
    // A project's name: its path without folder and extension ("\\" taken as "/").
    static QString ProjectFileName(const QString &projectFile);

private:
    PageHook m_pageHook;
    TReportPage::PageHandler m_savedNewPage;
    TReportPage *m_hookedPage = nullptr;
    TReportMachine m_machine;
};
