/*
 * Paints the help picture with an icon engine that scales tile and question mark to the rectangle
 * it is given, and puts it on buttons that already have an icon.
 */
#include "support/ui/HelpIcon.h"

#include "support/ui/PaintedIconEngine.h"

#include <QAbstractButton>
#include <QPainter>

namespace {

class HelpIconEngine : public PaintedIconEngine
{
public:
    void paint(QPainter *p, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            p->setOpacity(0.35);
        const QRectF tile = QRectF(rect).adjusted(1, 1, -1, -1);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(90, 90, 90));
        p->drawRoundedRect(tile, 3, 3);
        p->setPen(Qt::white);
        QFont f = p->font();
        // Just over half the height: 16 pixels give 8, and the size never falls below 5.
        f.setPixelSize(qMax(int(rect.height() * 0.55), 5));
        f.setBold(true);
        p->setFont(f);
        p->drawText(tile, Qt::AlignCenter, QStringLiteral("?"));
        p->restore();
    }
    // The engine holds no state, so a new one is a full copy.
    QIconEngine *clone() const override { return new HelpIconEngine; }
};

} // namespace

QIcon HelpIcon()
{
    return QIcon(new HelpIconEngine);
}

void UseHelpIcon(QAbstractButton *button)
{
    if (button && !button->icon().isNull())
        button->setIcon(HelpIcon());
}
