#pragma once

#include "korvel/print/TCustomReport.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QString>

#include <array>

class TReportPage;

// One line of a header or footer: its font and its left, centre and right texts.
struct TReportLineSetup
{
    ReportFont font = ReportFont::Default();
    QString left;
    QString center;
    QString right;
};

// How a header or footer is laid out, as the page layout settings carry it.
struct THeaderFooterSetup
{
    std::array<TReportLineSetup, 3> lines;
    quint32 separatorColor = 0xFF0000; // 0x00BBGGRR: blue
    bool separatorEnabled = false;
    double gap = 0.197; // inches
};

// Data and placeholder expansion shared by the header and the footer of a report page.
class TReportHeaderFooter
{
public:
    explicit TReportHeaderFooter(TReportPage *page);
    virtual ~TReportHeaderFooter() = default;

    void SetFileName(const QString &name) { fileName = name; }
    // The text with &D &T &P &G &F &R &V replaced by their values.
    QString ExpandFields(const QString &text) const;
    // The date &D shows: the locale's long form, or the ISO form under the C locale.
    static QString PrintingDate(const QDate &date, const QLocale &locale);
    void DrawSeparator(double y);
    void Assign(const THeaderFooterSetup &setup);

    int totalPages = 0;
    QString versionText;
    QString rightsText;
    QString titleText;
    QString fileName;
    std::array<TReportLineSetup, 3> lines;
    quint32 separatorColor = 0xFF0000;
    bool separatorEnabled = false;
    double gap = 0.197;

protected:
    // The page's canvas takes the line's font.
    void applyLineFont(const TReportLineSetup &line);
    TReportPage *m_page;
};

// Drawn from the top margin downwards; sets the page's header height.
class TReportHeader : public TReportHeaderFooter
{
public:
    explicit TReportHeader(TReportPage *page);
    void Draw();
};

// Drawn from the bottom margin upwards; sets the page's footer height.
class TReportFooter : public TReportHeaderFooter
{
public:
    explicit TReportFooter(TReportPage *page);
    void Draw();
};
