/*
 * Draws a value as a vertical bar scaled between a minimum and a maximum. SetValue and resizeEvent
 * turn the value into a pixel height in m_barHeight, and paintEvent only draws that height.
 */
#include "support/ui/TBargraph.h"

#include <QPainter>

TBargraph::TBargraph(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(BevelWidth);
    m_back = palette().color(QPalette::Window);
    resize(30, 150);
}

int TBargraph::BarHeight(int panelHeight, float min, float max, float value)
{
    if (!(max > min))
        return 0;
    const double fraction = (double(value) - min) / (double(max) - min);
    // Two bevel widths stay free at each end: height 150, range 0 to 100 and value 50 give (150 -
    // 8) * 0.5 = 71 pixels.
    return int((panelHeight - 4 * BevelWidth) * fraction);
}

void TBargraph::SetMaxValue(float max)
{
    m_max = max;
}

void TBargraph::SetValue(float x)
{
    if (x < m_min)
        x = m_min;
    if (x > m_max)
        x = m_max;
    m_value = m_max > m_min ? x : 0;
    m_barHeight = BarHeight(height(), m_min, m_max, m_value);
    update();
}

void TBargraph::SetBackColor(const QColor &colour)
{
    m_back = colour;
    update();
}

void TBargraph::SetBarColor(const QColor &colour)
{
    m_bar = colour;
    update();
}

void TBargraph::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    m_barHeight = BarHeight(height(), m_min, m_max, m_value);
}

void TBargraph::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before QFrame::paintEvent opens its own on the same widget, hence
        // the inner block.
        QPainter p(this);
        const QRect inner = rect().adjusted(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
        p.fillRect(inner, m_back);
        if (m_barHeight > 0) {
            const int inset = 2 * BevelWidth;
            const QRect bar(inset, height() - inset - m_barHeight, width() - 2 * inset, m_barHeight);
            p.fillRect(bar, m_bar);
        }
    }
    QFrame::paintEvent(event);
}
