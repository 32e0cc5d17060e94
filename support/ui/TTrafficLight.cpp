/*
 * Draws a round or pill-shaped status lamp whose state number picks a colour and a fixed size from
 * one table, kStates. SetTrafficLight checks the number, sets the size and asks for a repaint, and
 * paintEvent then works from m_state. Left-button clicks and double clicks go out as signals.
 */
#include "support/ui/TTrafficLight.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace {

enum Hue { Grey, Green, Red, Yellow, Blue };

struct LightState
{
    Hue hue;
    int width;
    int height;
};

// Indexed by state number, so the rows must stay in the order of LIGHT_TYPES: state 7,
// st2Vermelho, is {Red, 35, 19}.
constexpr LightState kStates[TTrafficLight::StateCount] = {
    {Grey, 13, 13}, {Green, 13, 13}, {Red, 13, 13}, {Yellow, 13, 13}, {Blue, 13, 13},
    {Grey, 35, 19}, {Green, 35, 19}, {Red, 35, 19}, {Yellow, 35, 19},
    {Grey, 51, 19}, {Green, 51, 19}, {Red, 51, 19}, {Yellow, 51, 19},
    {Grey, 17, 17}, {Green, 17, 17}, {Red, 17, 17}, {Blue, 17, 17},
    {Grey, 37, 17}, {Green, 37, 17}, {Red, 37, 17},
};

QColor hueColor(Hue hue)
{
    switch (hue) {
    case Green: return QColor(0x20, 0xc0, 0x30);
    case Red: return QColor(0xe0, 0x20, 0x20);
    case Yellow: return QColor(0xf0, 0xc8, 0x10);
    case Blue: return QColor(0x20, 0x70, 0xe0);
    case Grey: break;
    }
    return QColor(0x9a, 0x9a, 0x9a);
}

} // namespace

TTrafficLight::TTrafficLight(QWidget *parent)
    : QWidget(parent)
{
    // m_state starts at -1; this gives the widget a valid state and size from the start.
    SetTrafficLight(st1Cinza);
}

QSize TTrafficLight::StateSize(int state)
{
    if (state < 0 || state >= StateCount)
        return {};
    return {kStates[state].width, kStates[state].height};
}

QColor TTrafficLight::StateColor(int state)
{
    if (state < 0 || state >= StateCount)
        return {};
    return hueColor(kStates[state].hue);
}

void TTrafficLight::SetTrafficLight(int state)
{
    if (state < 0 || state >= StateCount)
        return;
    const QSize s = StateSize(state);
    if (size() != s)
        setFixedSize(s);
    m_state = state;
    update();
}

QSize TTrafficLight::sizeHint() const
{
    return StateSize(m_state);
}

void TTrafficLight::paintEvent(QPaintEvent *)
{
    if (m_state < 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = StateColor(m_state);
    // Half a pixel in on each side keeps the one-pixel outline inside the widget: 13 x 13 becomes
    // 12 x 12.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool lit = kStates[m_state].hue != Grey;

    // The wide forms are a lamp housing with the lamp lens filling it; the square
    // forms a round lamp.
    const qreal radius = r.height() / 2;
    QRadialGradient g(r.center().x() - r.width() / 6, r.top() + r.height() / 3,
                      std::max(r.width(), r.height()) * 0.75);
    g.setColorAt(0, lit ? c.lighter(170) : c.lighter(130));
    g.setColorAt(0.45, c);
    g.setColorAt(1, c.darker(lit ? 160 : 140));
    p.setBrush(g);
    p.setPen(QPen(c.darker(220), 1));
    // A 35 x 19 state gives 34 x 18 here, so a pill with radius 9; 13 x 13 gives equal sides and a
    // circle.
    if (r.width() > r.height() + 1)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawEllipse(r);

    // A small highlight keeps the lamp readable on any background.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, lit ? 110 : 70));
    const QRectF shine(r.left() + r.width() * 0.22, r.top() + r.height() * 0.14,
                       r.width() * (r.width() > r.height() + 1 ? 0.4 : 0.34), r.height() * 0.24);
    p.drawEllipse(shine);
}

void TTrafficLight::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void TTrafficLight::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a release after each press, so a double click also emits clicked twice, once before
    // and once after this signal.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}
