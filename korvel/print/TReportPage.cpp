/*
 * Lays out text, rules and bitmaps at a cursor kept in inches within the text area, while
 * positions passed in by callers are in millimetres. Pages open lazily: Restart only marks one as
 * pending, and the first output opens it through StartPendingPage, which counts it, runs the
 * callback and draws header and footer. When a line no longer fits, NewLine halts the page and
 * calls the page-full handler. Text is then dropped until NewPage or Restart lifts the halt.
 */
#include "korvel/print/TReportPage.h"

#include <cmath>

TReportPage::TReportPage(ReportCanvas *printer, ReportCanvas *previewCanvas,
                         const TPageMargins *margins, bool preview)
    : TCustomReport(printer, previewCanvas, margins, preview),
      m_header(std::make_unique<TReportHeader>(this)), m_footer(std::make_unique<TReportFooter>(this))
{
    // Needs the header and footer objects, so it runs after the initialisers.
    MeasureHeaderFooter();
}

TReportPage::~TReportPage() = default;

void TReportPage::Restart()
{
    Reset();
    MeasureHeaderFooter();
    m_cursorX = m_cursorY = 0;
    // The page stays unopened so that the caller can still set the output suppression before it
    // starts.
    m_pagePending = true;
    m_halted = false;
}

void TReportPage::MeasureHeaderFooter()
{
    const bool suppress = SuppressOutput();
    // Drawing without output yields the two heights; the former flag is put back at the end, so a
    // suppressed pass stays suppressed.
    SetSuppressOutput(true);
    if (headerEnabled)
        m_header->Draw();
    if (footerEnabled)
        m_footer->Draw();
    SaveFont();
    // Rows are measured in the default font, so GotoRow and CurrentRow count the same rows
    // whatever font is in use.
    SetFont(ReportFont::Default());
    m_rowHeight = TextHeight(QStringLiteral("W"));
    RestoreFont();
    SetSuppressOutput(suppress);
}

bool TReportPage::StartPendingPage()
{
    if (!m_pagePending)
        return false;
    m_cursorX = m_cursorY = 0;
    // Cleared before the callback and the drawing, so output made from within them cannot open the
    // page a second time.
    m_pagePending = false;
    ++m_pageCount;
    // Runs before the header and footer because it may change the suppression that decides whether
    // they are drawn.
    if (OnNewPage)
        OnNewPage(m_pageCount);
    if (!SuppressOutput()) {
        if (headerEnabled)
            m_header->Draw();
        if (footerEnabled)
            m_footer->Draw();
    }
    return true;
}

void TReportPage::NewLine()
{
    if (m_halted)
        return;
    if (TextAreaHeight() < m_cursorY + m_lineHeight) {
        // Set before the handler runs, since a handler that calls NewPage clears it; set
        // afterwards, it would block the page just opened.
        m_halted = true;
        if (m_onPageFull)
            m_onPageFull(m_pageCount);
        return;
    }
    // On a pending page the line break is used up by opening it, and the cursor stays at the top.
    if (m_pagePending) {
        StartPendingPage();
        return;
    }
    m_cursorX = 0;
    m_cursorY += m_lineHeight;
}

void TReportPage::writeSegment(const QString &segment)
{
    if (m_halted)
        return;
    if (segment.isEmpty()) {
        StartPendingPage();
        return;
    }
    // The last segment written decides how far NewLine moves, even if an earlier one on the line
    // was taller.
    m_lineHeight = TextHeight(segment);
    StartPendingPage();
    TextOutAt(segment, m_cursorY, m_cursorX);
    m_cursorX += TextWidth(segment);
}

void TReportPage::writeWrapped(const QString &segment)
{
    // A text longer than the room left on the line goes on in lines of its own, each
    // starting where it started (at its tab stop), broken between words where it can:
    // drawn on, it would be cut at the page's edge.
    const double indent = m_cursorX;
    // Too little room at the stop for a readable column: the lines that follow start at
    // the margin.
    const double minimum = TextWidth(QStringLiteral("MMMMMMMMMM"));
    QString rest = segment;
    while (!m_halted) {
        const double room = TextAreaWidth() - m_cursorX;
        if (TextWidth(rest) <= room) {
            writeSegment(rest);
            return;
        }
        // The longest head that fits, then back to the last space within it.
        qsizetype low = 0, high = rest.size();
        // The head of length low fits throughout. Rounding the middle up matters: with low 3 and
        // high 4, rounding down would try 3 again for ever.
        while (low < high) {
            const qsizetype middle = (low + high + 1) / 2;
            if (TextWidth(rest.left(middle)) <= room)
                low = middle;
            else
                high = middle - 1;
        }
        qsizetype cut = low;
        // The search includes the character just after the head: if 5 characters of "alpha beta"
        // fit, the space at index 5 is found and "alpha" stays whole.
        const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), low);
        if (space > 0 && cut < rest.size())
            cut = space;
        // Not even one character fits here: the text starts on the next line.
        if (cut == 0 && m_cursorX > 0) {
            NewLine();
            StartPendingPage();
            m_cursorX = 0;
            continue;
        }
        // At the margin no further line would offer more room, so one character is forced through
        // to keep the loop moving.
        if (cut == 0)
            cut = 1;
        QString head = rest.left(cut);
        while (head.endsWith(QLatin1Char(' ')))
            head.chop(1);
        writeSegment(head);
        rest = rest.mid(cut);
        while (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
        if (rest.isEmpty())
            return;
        NewLine();
        StartPendingPage();
        // With 6 inches of text width and a minimum of 1.5, a start at 4 is kept, while one at 5
        // goes back to the margin.
        m_cursorX = TextAreaWidth() - indent >= minimum ? indent : 0;
    }
}

void TReportPage::WriteText(const QString &text, int alignment)
{
    // Holds the alignment of the running column: a tab stop replaces it, and a line break brings
    // back the one passed in.
    int current = alignment;
    bool firstOfLine = true;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('\t') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QString segment = text.mid(start, end - start);
        if (!segment.isEmpty() && !m_halted) {
            // A pending page starts before the segment is placed, so that its placement
            // survives the cursor's return to the top of the new page.
            StartPendingPage();
            if (firstOfLine) {
                switch (current) {
                case Left: m_cursorX = 0; break;
                case Center: m_cursorX = TextAreaWidth() / 2; break;
                case Right: m_cursorX = TextAreaWidth(); break;
                default: break;
                }
            }
            // The cursor is an anchor here: a 2 inch text centred in 6 inches starts at 3 - 1 = 2.
            if (current == Center)
                m_cursorX -= TextWidth(segment) / 2;
            else if (current == Right)
                m_cursorX -= TextWidth(segment);
            if (m_cursorX < 0)
                m_cursorX = 0;
            if (current == Center || current == Right)
                writeSegment(segment);
            else
                writeWrapped(segment);
        }
        if (end >= text.size())
            break;
        if (text.at(end) == QLatin1Char('\n')) {
            NewLine();
            current = alignment;
            firstOfLine = true;
        } else if (alignment != Center && alignment != Right) {
            for (const TabStop &stop : m_tabStops) {
                // The stops are in ascending order, so the first match is the nearest. The small
                // tolerance makes a cursor already at a stop move on to the next; with none left,
                // the tab has no effect.
                if (stop.position / MmPerInch > m_cursorX + 0.00001) {
                    // The page opens before the cursor moves to the stop, as before a segment.
                    if (!m_halted)
                        StartPendingPage();
                    m_cursorX = stop.position / MmPerInch;
                    current = stop.alignment == QLatin1Char('C')   ? Center
                              : stop.alignment == QLatin1Char('R') ? Right
                                                                   : Left;
                    firstOfLine = false;
                    break;
                }
            }
        }
        start = end + 1;
    }
}

void TReportPage::WriteRuled(const QString &text, int alignment, int rules)
{
    // Bit 2 draws a rule before the text and bit 1 one after it, so 3 gives both. DrawRule leaves
    // the cursor alone, so line breaks in the text decide which rows the rules fall on.
    if (rules & 2)
        DrawRule();
    WriteText(text, alignment);
    if (rules & 1)
        DrawRule();
}

bool TReportPage::NewPage()
{
    // The flag still belongs to the page being left: if printing starts at page 2, leaving page 1
    // takes no sheet and page 2 lands on the first one.
    if (!SuppressOutput() && !PreviewMode())
        PrinterCanvas()->newSheet();
    m_halted = false;
    m_pagePending = true;
    return StartPendingPage();
}

// A coordinate of -1 leaves that axis unchanged. On a pending page the position is lost, because
// opening the page returns the cursor to the top left.
void TReportPage::GotoXY(double y, double x)
{
    if (y != -1)
        m_cursorY = y / MmPerInch;
    if (x != -1)
        m_cursorX = x / MmPerInch;
}

void TReportPage::GotoRow(int row)
{
    // Rows count from 1, so row 1 is the top of the text area.
    m_cursorY = (row - 1) * m_rowHeight;
}

int TReportPage::CurrentRow() const
{
    return int(std::trunc(m_cursorY / m_rowHeight + 1));
}

void TReportPage::DrawLine(double x1, double y1, double x2, double y2)
{
    StartPendingPage();
    DrawLineInches(x1 / MmPerInch, y1 / MmPerInch, x2 / MmPerInch, y2 / MmPerInch);
}

void TReportPage::DrawHorizontalLine(double y)
{
    // DrawLine expects millimetres, so the width in inches is converted first.
    DrawLine(0, y, TextAreaWidth() * MmPerInch, y);
}

void TReportPage::DrawRule()
{
    StartPendingPage();
    const double y = m_cursorY + m_rowHeight / 2;
    DrawLineInches(0, y, TextAreaWidth(), y);
}

QRect TReportPage::FreeRect() const
{
    const int left = PixelX(m_cursorX);
    // Adding 0.5 before truncating rounds to the nearest pixel: 100.6 becomes 101.
    const int top = int(std::trunc((m_cursorY + TopMargin() + HeaderHeight()) * VerticalScale() + 0.5));
    const int right = int(std::trunc((PaperWidth() - RightMargin()) * HorizontalScale() + 0.5));
    const int bottom =
        int(std::trunc((PaperHeight() - BottomMargin() - FooterHeight()) * VerticalScale() + 0.5));
    return QRect(left, top, right - left, bottom - top);
}

void TReportPage::DrawBitmap(const QImage &bitmap, const QRect &rect)
{
    // Comes before the suppression test, so a bitmap opens its page in the counting pass too and
    // the page count agrees.
    StartPendingPage();
    if (SuppressOutput())
        return;
    const int top = rect.top() - (PreviewMode() ? ScrollOffset() : 0);
    StretchBitmap(TargetCanvas(), rect.left(), top, rect.width(), rect.height(), bitmap);
}

void TReportPage::AddTabStop(int alignment, double position)
{
    const QChar letter = alignment == Center ? QLatin1Char('C')
                         : alignment == Right ? QLatin1Char('R')
                                              : QLatin1Char('L');
    auto it = m_tabStops.begin();
    // Keeps the ascending order WriteText relies on: 40 goes between 20 and 60, and an equal
    // position goes behind the existing one.
    while (it != m_tabStops.end() && it->position <= position)
        ++it;
    m_tabStops.insert(it, TabStop{letter, position});
}

void TReportPage::PixelsToMm(double &width, double &height) const
{
    // The scales are pixels per inch, so 300 pixels at a scale of 300 become 25.4 mm, written back
    // into the arguments.
    width = width / HorizontalScale() * MmPerInch;
    height = height / VerticalScale() * MmPerInch;
}
