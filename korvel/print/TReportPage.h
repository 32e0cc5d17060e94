#pragma once

#include "korvel/print/TCustomReport.h"
#include "korvel/print/TReportHeader.h"

#include <QChar>
#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A report page: text cursor, tab stops, line and page breaking, page counting, header
// and footer. Positions and lengths at this interface are millimetres; the cursor is
// kept in inches from the top-left corner of the text area.
class TReportPage : public TCustomReport
{
public:
    // Called with a page number: when a line no longer fits (the current page), and when
    // a page is started (the new page).
    using PageHandler = std::function<void(int page)>;

    // Text alignments: continue at the cursor, left, centred, right.
    enum Alignment { Continue = 0, Left = 1, Center = 2, Right = 3 };

    struct TabStop
    {
        QChar alignment; // 'L', 'C' or 'R'
        double position; // millimetres
    };

    TReportPage(ReportCanvas *printer, ReportCanvas *previewCanvas, const TPageMargins *margins,
                bool preview);
    ~TReportPage() override;

    void SetOnPageFull(PageHandler handler) { m_onPageFull = std::move(handler); }
    PageHandler OnNewPage;

    void Restart();
    void MeasureHeaderFooter();
    bool StartPendingPage();
    void NewLine();
    void WriteText(const QString &text, int alignment);
    void Write(const QString &text) { WriteText(text, m_defaultAlignment); }
    // Bit 2 of `rules` draws a rule before the text, bit 1 after it.
    void WriteRuled(const QString &text, int alignment, int rules);
    bool NewPage();
    // Millimetres; -1 keeps a coordinate.
    void GotoXY(double y, double x);
    void GotoRow(int row);
    int CurrentRow() const;
    void DrawLine(double x1, double y1, double x2, double y2);
    void DrawHorizontalLine(double y);
    void DrawRule();
    QRect FreeRect() const;
    void DrawBitmap(const QImage &bitmap, const QRect &rect);
    void AddTabStop(int alignment, double position);
    void ClearTabStops() { m_tabStops.clear(); }
    const std::vector<TabStop> &TabStops() const { return m_tabStops; }
    void PixelsToMm(double &width, double &height) const;

    TReportHeader &Header() { return *m_header; }
    TReportFooter &Footer() { return *m_footer; }

    double CursorX() const { return m_cursorX; }
    double CursorY() const { return m_cursorY; }
    double RowHeight() const { return m_rowHeight; }
    bool PagePending() const { return m_pagePending; }
    bool Halted() const { return m_halted; }
    bool headerEnabled = true;
    bool footerEnabled = true;
    int DefaultAlignment() const { return m_defaultAlignment; }
    void SetDefaultAlignment(int alignment) { m_defaultAlignment = alignment; }

private:
    void writeSegment(const QString &segment);
    // Writes a left-aligned segment, wrapped within the text area.
    void writeWrapped(const QString &segment);

    PageHandler m_onPageFull;
    std::vector<TabStop> m_tabStops;
    double m_rowHeight = 0;
    double m_cursorX = 0, m_cursorY = 0;
    bool m_pagePending = true;
    bool m_halted = false;
    int m_defaultAlignment = Left;
    std::unique_ptr<TReportHeader> m_header;
    std::unique_ptr<TReportFooter> m_footer;
};
