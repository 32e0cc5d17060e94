/*
 * Draws the header and footer lines of a report page and reports the height they take. Each line
 * has a left, a centred and a right text, whose fields are expanded as it is drawn. The header
 * adds up heights from the top, while the footer works upwards from the bottom of the text area.
 * Both set their height on the page to 0 first and store the measured one last, with the page font
 * saved and restored around the work.
 */
#include "korvel/print/TReportHeader.h"

#include "korvel/print/TReportPage.h"
#include "support/Texts.h"

#include <QDate>
#include <QLocale>
#include <QTime>

TReportHeaderFooter::TReportHeaderFooter(TReportPage *page) : m_page(page) {}

QString TReportHeaderFooter::PrintingDate(const QDate &date, const QLocale &locale)
{
    // A short date ("12/16/26") reads differently from country to country: the locale's
    // long form, or the ISO form where no locale was chosen.
    if (locale.language() == QLocale::C)
        return date.toString(Qt::ISODate);
    return locale.toString(date, QLocale::LongFormat);
}

// Works on a growing or shrinking copy, from left to right: on page 3 of 7, "&P/&G" becomes "3/7".
// An ampersand before an unknown letter, or at the very end, stays in the text.
QString TReportHeaderFooter::ExpandFields(const QString &text) const
{
    QString result = text;
    int i = 0;
    while (i + 1 < result.size()) {
        if (result.at(i) != QLatin1Char('&')) {
            ++i;
            continue;
        }
        QString value;
        switch (result.at(i + 1).unicode()) {
        case 'D': value = PrintingDate(QDate::currentDate(), QLocale()); break;
        case 'T': value = QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat); break;
        case 'P': value = QString::number(m_page->PageCount()); break;
        case 'G': value = QString::number(totalPages); break;
        case 'F': value = fileName; break;
        case 'R': value = rightsText; break;
        case 'V': value = versionText; break;
        // Steps over the ampersand alone, so the next character is examined in its own right: on
        // page 3, "&&P" becomes "&3".
        default: ++i; continue;
        }
        result.replace(i, 2, value);
        // Go on after the inserted value, so that a value holding "&F" is left as it is.
        i += value.size();
    }
    return result;
}

void TReportHeaderFooter::DrawSeparator(double y)
{
    ReportCanvas *canvas = m_page->TargetCanvas();
    const QColor saved = canvas->penColour();
    canvas->setPenColour(ColorFromWindowColor(separatorColor));
    m_page->DrawLineInches(0, y, m_page->TextAreaWidth(), y);
    canvas->setPenColour(saved);
}

// Copies the layout only; the file name, the total and the other field values stay as they are.
// The texts set by the constructors are replaced.
void TReportHeaderFooter::Assign(const THeaderFooterSetup &setup)
{
    separatorColor = setup.separatorColor;
    separatorEnabled = setup.separatorEnabled;
    gap = setup.gap;
    lines = setup.lines;
}

void TReportHeaderFooter::applyLineFont(const TReportLineSetup &line)
{
    m_page->SetFont(line.font);
}

TReportHeader::TReportHeader(TReportPage *page) : TReportHeaderFooter(page)
{
    separatorEnabled = true;
    lines[0].right = LoadText(15293);
}

void TReportHeader::Draw()
{
    m_page->SaveFont();
    m_page->SetHeaderHeight(0);
    const double width = m_page->TextAreaWidth();
    double h = 0;
    for (const TReportLineSetup &line : lines) {
        applyLineFont(line);
        // Stays negative while no text has been found. The first text present gives the height of
        // the line, and a line without texts takes no space.
        double lineHeight = -1;
        if (!line.left.isEmpty()) {
            const QString text = ExpandFields(line.left);
            m_page->TextOutAt(text, h, 0);
            lineHeight = m_page->TextHeight(text);
        }
        if (!line.center.isEmpty()) {
            const QString text = ExpandFields(line.center);
            m_page->TextOutAt(text, h, (width - m_page->TextWidth(text)) / 2);
            if (lineHeight < 0)
                lineHeight = m_page->TextHeight(text);
        }
        if (!line.right.isEmpty()) {
            const QString text = ExpandFields(line.right);
            m_page->TextOutAt(text, h, width - m_page->TextWidth(text));
            if (lineHeight < 0)
                lineHeight = m_page->TextHeight(text);
        }
        if (lineHeight > 0)
            h += lineHeight;
    }
    if (separatorEnabled) {
        h += 0.1;
        DrawSeparator(h);
    }
    // Two lines of 0.2 put the separator at 0.5, and the height becomes 0.5 plus the gap.
    m_page->SetHeaderHeight(h + gap);
    m_page->RestoreFont();
}

TReportFooter::TReportFooter(TReportPage *page) : TReportHeaderFooter(page)
{
    // Shown until a page layout is read: the project and the day it was printed.
    separatorEnabled = true;
    lines[0].center = LoadText(15291);
    lines[0].right = LoadText(15292);
}

void TReportFooter::Draw()
{
    m_page->SaveFont();
    m_page->SetFooterHeight(0);
    const double width = m_page->TextAreaWidth();
    // Read after the footer height is set to 0; the new height is measured against this value.
    const double full = m_page->TextAreaHeight();
    double r = full;
    // From the last line up, so that the first line ends at the top. Each height is subtracted
    // before drawing because texts are placed by their upper edge.
    for (int index = 2; index >= 0; --index) {
        const TReportLineSetup &line = lines[index];
        applyLineFont(line);
        const QString left = line.left.isEmpty() ? QString() : ExpandFields(line.left);
        const QString center = line.center.isEmpty() ? QString() : ExpandFields(line.center);
        const QString right = line.right.isEmpty() ? QString() : ExpandFields(line.right);
        if (!line.left.isEmpty())
            r -= m_page->TextHeight(left);
        else if (!line.center.isEmpty())
            r -= m_page->TextHeight(center);
        else if (!line.right.isEmpty())
            r -= m_page->TextHeight(right);
        if (!line.left.isEmpty())
            m_page->TextOutAt(left, r, 0);
        if (!line.center.isEmpty())
            m_page->TextOutAt(center, r, (width - m_page->TextWidth(center)) / 2);
        if (!line.right.isEmpty())
            m_page->TextOutAt(right, r, width - m_page->TextWidth(right));
    }
    if (separatorEnabled) {
        r -= 0.1;
        DrawSeparator(r);
    }
    r -= gap;
    // With a full height of 10, two lines of 0.2, the separator and a gap of 0.1, the position
    // ends at 9.4 and the footer height is 0.6.
    m_page->SetFooterHeight(full - r);
    m_page->RestoreFont();
}
