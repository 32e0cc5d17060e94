/*
 * Builds the ladder editor's icons as functions that paint into whatever rectangle they are given.
 * EditorImage picks the painter by image number: the help picture, an element symbol run through
 * PathCanvas, or a lettered tile. OperandState paints a circle or a cross from four flag bits and
 * keeps the finished icons. The painters run after the call that made them has returned, so they
 * capture their number by value.
 */
#include "korvel/ladder/ui/LadderIcons.h"
#include "support/ui/HelpIcon.h"
#include "support/ui/PaintedIconEngine.h"

#include "korvel/ladder/LadderSymbols.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <map>

namespace {

// The element each element image shows (image index -> element code).
const std::map<int, int> &imageElements()
{
    // A number missing here is drawn by EditorImage as a command picture, so a new element image
    // needs an entry.
    static const std::map<int, int> m = {
        {0, 1},   {2, 2},   {3, 3},   {5, 4},   {10, 24}, {6, 22},  {7, 23},  {8, 34},  {9, 42},  {72, 46},
        {73, 47}, {11, 25}, {12, 26}, {37, 21}, {38, 32}, {81, 52}, {39, 43}, {77, 50}, {13, 12}, {14, 13},
        {16, 14}, {15, 15}, {17, 16}, {80, 51}, {75, 48}, {76, 49}, {18, 17}, {19, 18}, {20, 19}, {22, 30},
        {21, 31}, {29, 5},  {28, 6},  {26, 9},  {24, 10}, {27, 7},  {25, 8},  {23, 11}, {31, 35}, {32, 36},
        {33, 38}, {34, 39}, {35, 37}, {36, 40}, {41, 27}, {42, 33}, {43, 28}, {44, 45}, {45, 41}, {46, 29},
        {48, 56}, {49, 55}, {50, 57}, {51, 59},
    };
    return m;
}

// Turns the steps of a symbol into QPainter calls. QPainter::drawLine needs both ends, so m_at
// remembers where the last step ended.
class PathCanvas : public LadderSymbols::Canvas
{
public:
    explicit PathCanvas(QPainter &p) : m_p(p) {}
    void moveTo(int x, int y) override { m_at = QPointF(x, y); }
    void lineTo(int x, int y) override
    {
        m_p.drawLine(m_at, QPointF(x, y));
        m_at = QPointF(x, y);
    }
    void fillEllipse(int cx, int cy, int rx, int ry) override
    {
        // The brush takes the pen's colour to match the lines, and save and restore keep it from
        // later shapes. A radius scaled down to 0 is raised to 1 so that the dot stays visible.
        m_p.save();
        m_p.setBrush(m_p.pen().color());
        m_p.drawEllipse(QPointF(cx, cy), qMax(rx, 1), qMax(ry, 1));
        m_p.restore();
    }
    int textWidth(const QString &text) override { return m_p.fontMetrics().horizontalAdvance(text); }
    void drawText(int x, int y, const QString &text) override
    {
        // x and y are the upper left corner of the text, not its baseline.
        m_p.drawText(QRect(x, y, 40, 12), Qt::AlignLeft | Qt::AlignTop, text);
    }

private:
    QPainter &m_p;
    QPointF m_at;
};

// An icon engine that paints through a function at the requested size.
class DrawnIconEngine : public PaintedIconEngine
{
public:
    explicit DrawnIconEngine(std::function<void(QPainter &, const QRect &)> draw) : m_draw(std::move(draw)) {}
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, so the pen, font and opacity set below must not stay
        // on it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        m_draw(*painter, rect);
        painter->restore();
    }
    // QIcon clones its engine when a shared icon is changed and then owns the copy; the copied
    // function carries its captured number along.
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }

private:
    std::function<void(QPainter &, const QRect &)> m_draw;
};

QIcon drawn(std::function<void(QPainter &, const QRect &)> draw)
{
    return QIcon(new DrawnIconEngine(std::move(draw)));
}

void drawElement(QPainter &p, const QRect &r, int code)
{
    // A code without a symbol leaves the icon blank.
    const LadderSymbolRow *row = LadderSymbols::Find(code);
    if (!row)
        return;
    p.setPen(QPen(QColor(20, 60, 140), 1.2));
    QFont f = p.font();
    // A third of the height, 6 for 20 pixels, but at least 5, since a font's pixel size must be
    // above 0.
    f.setPixelSize(qMax(r.height() / 3, 5));
    f.setBold(true);
    p.setFont(f);
    // Box elements show their mnemonic in a closed box; the others their symbol.
    const QString text = QString::fromLatin1(row->text);
    // Only the first step decides: a Part with dx 3 makes a box. A symbol that begins otherwise is
    // drawn step by step.
    const bool box = row->steps[0].kind == SymbolKind::Part && row->steps[0].dx == 3;
    if (box) {
        p.drawRect(r.adjusted(2, 3, -2, -3));
        p.drawText(r, Qt::AlignCenter, text.trimmed());
        return;
    }
    // The cell is moved up by a sixth of its height to centre the rung. A rung at 26 of 40 lies at
    // 13 in a 20-pixel icon, and 13 - 3 puts it at 10.
    LadderSymbols::CellPen pen{r.left(), r.top() - r.height() / 6, r.width(), r.height(), 0, 0};
    PathCanvas canvas(p);
    LadderSymbols::Run(row->steps, pen, text, canvas);
}

// Command pictures: a glyph in a rounded tile.
void drawCommand(QPainter &p, const QRect &r, int index)
{
    const QRectF tile = QRectF(r).adjusted(1, 1, -1, -1);
    QColor base(70, 110, 160);
    QString glyph;
    switch (index) {
    case 1: glyph = QStringLiteral("|"); break;
    case 52: glyph = QStringLiteral("?"); break;
    case 53: glyph = QStringLiteral("?+"); break;
    case 54: glyph = QStringLiteral("ID"); break;
    case 55: glyph = QStringLiteral("Op"); break;
    case 56: glyph = QStringLiteral("V"); base = QColor(60, 140, 90); break;
    case 57: glyph = QStringLiteral("C"); base = QColor(60, 140, 90); break;
    case 58: glyph = QStringLiteral("X"); base = QColor(60, 140, 90); break;
    case 59: glyph = QStringLiteral("+L"); base = QColor(150, 110, 40); break;
    case 60: glyph = QStringLiteral("-L"); base = QColor(150, 60, 40); break;
    case 61: glyph = QStringLiteral("#"); break;
    case 62: glyph = QStringLiteral("D"); break;
    case 63: glyph = QStringLiteral("?e"); break;
    case 64: glyph = QStringLiteral("/"); break;
    case 65: glyph = QStringLiteral(">"); base = QColor(150, 60, 40); break;
    case 71: glyph = QStringLiteral("S"); base = QColor(40, 120, 60); break;
    case 74: glyph = QStringLiteral("Dbg"); break;
    case 78: glyph = QStringLiteral("<<"); base = QColor(150, 60, 40); break;
    // A number without a letter shows itself, so a forgotten entry can be recognised on the
    // button.
    default: glyph = QString::number(index); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(base);
    p.drawRoundedRect(tile, 3, 3);
    p.setPen(Qt::white);
    QFont f = p.font();
    // At 20 pixels, glyphs of one or two characters get 11 pixels and Dbg gets 7, which keeps
    // three letters inside the tile.
    f.setPixelSize(qMax(int(r.height() * (glyph.size() > 2 ? 0.38 : 0.55)), 5));
    f.setBold(true);
    p.setFont(f);
    p.drawText(tile, Qt::AlignCenter, glyph);
}

} // namespace

namespace LadderIcons {

QIcon EditorImage(int index)
{
    // The editor's help button shows the help picture every window shows.
    constexpr int HelpImage = 66;
    if (index == HelpImage)
        return HelpIcon();
    const auto it = imageElements().find(index);
    if (it != imageElements().end()) {
        const int code = it->second;
        return drawn([code](QPainter &p, const QRect &r) { drawElement(p, r, code); });
    }
    return drawn([index](QPainter &p, const QRect &r) { drawCommand(p, r, index); });
}

QIcon OperandState(int index)
{
    // One icon per state, shared by every grid row that shows it (a grid of the
    // operands of a type holds thousands of rows).
    static std::map<int, QIcon> made;
    // The map lives until the program ends, and copies of a QIcon share their data, so returning
    // one is cheap.
    const auto it = made.find(index);
    if (it != made.end())
        return it->second;
    return made[index] = drawn([index](QPainter &p, const QRect &r) {
        const QRectF box = QRectF(r).adjusted(2, 2, -2, -2);
        // The missing-channel bit wins: the cross is drawn alone and the other three bits do not
        // show.
        if (index & 8) {
            p.setPen(QPen(QColor(150, 150, 150), 1.5));
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            return;
        }
        // Index 6, for example, is used and retentive: a green fill with a brown edge 2 wide and
        // no stroke for described.
        const bool used = index & 2, described = index & 1, retentive = index & 4;
        p.setPen(QPen(retentive ? QColor(170, 90, 0) : QColor(60, 60, 60), retentive ? 2.0 : 1.0));
        p.setBrush(used ? QColor(40, 150, 60) : QColor(235, 235, 235));
        p.drawEllipse(box);
        if (described) {
            p.setPen(QPen(Qt::white, 1.5));
            p.drawLine(QPointF(box.left() + box.width() * 0.3, box.center().y()),
                       QPointF(box.right() - box.width() * 0.3, box.center().y()));
            p.setPen(QPen(used ? Qt::white : QColor(40, 40, 40), 1.5));
            p.drawLine(QPointF(box.left() + box.width() * 0.3, box.center().y()),
                       QPointF(box.right() - box.width() * 0.3, box.center().y()));
        }
    });
}

} // namespace LadderIcons
