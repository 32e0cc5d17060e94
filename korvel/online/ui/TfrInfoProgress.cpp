/*
 * Shows the progress of a long operation as a grid of marked steps, a progress bar and a status
 * footer. Posted messages reach event(), which hands their values to m_steps; Refresh() then
 * rewrites the widgets from m_steps, so that object is the one place where the progress is kept.
 * StepDelegate paints the grid and turns the mark text of column 0 into a picture. The constructor
 * makes the frame the target of InfoProgress, and the destructor gives that up only if the frame
 * still holds it.
 */
#include "korvel/online/ui/TfrInfoProgress.h"

#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMarkColumnWidth = 40;

// The step pictures, drawn: an empty circle (no mark), a green tick ("v"), a red cross.
void drawMark(QPainter &p, const QRect &cell, const QString &mark)
{
    // In the 18 pixel rows set by the constructor, a 14 pixel box starting 2 below the top leaves
    // 2 free beneath it.
    const int size = 14;
    const QRect box(cell.left() + 5, cell.top() + 2, size, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (mark.isEmpty()) {
        p.setPen(QPen(QColor(150, 150, 150), 1.5));
        p.drawEllipse(box.adjusted(2, 2, -2, -2));
    } else if (mark.startsWith(QLatin1Char('v'))) {
        // Only the first character is tested: a mark that begins with "v" gives the tick, and
        // other non-empty text falls through to the cross.
        p.setPen(QPen(QColor(0, 140, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF a(box.left() + 2, box.center().y()), b(box.left() + 6, box.bottom() - 2),
            c(box.right() - 1, box.top() + 2);
        p.drawPolyline(QVector<QPointF>{a, b, c});
    } else {
        p.setPen(QPen(QColor(200, 0, 0), 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(box.topLeft() + QPoint(3, 3), box.bottomRight() - QPoint(3, 3));
        p.drawLine(box.topRight() + QPoint(-3, 3), box.bottomLeft() + QPoint(3, -3));
    }
    p.restore();
}

// Step rows alternate light yellow and light grey; the mark column shows a picture.
class StepDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the whole cell without calling the base class, so the style adds no selection or
    // focus look of its own.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int row = index.row() + 1; // grid rows count the heading as 0
        // The first step has index 0, counts as row 1 and is yellow; the second counts as row 2
        // and is grey.
        p->fillRect(option.rect, row % 2 ? QColor(255, 255, 176) : QColor(239, 239, 239));
        const QString text = index.data().toString();
        if (index.column() == 0) {
            drawMark(*p, option.rect, text);
        } else {
            p->setPen(option.palette.color(QPalette::Text));
            p->drawText(option.rect.adjusted(5, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
    }
};

} // namespace

// The first reset of m_steps comes before the frame becomes the target, and Refresh() comes last
// because it writes to the grid, bar and footer built before it.
TfrInfoProgress::TfrInfoProgress(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("frInfoProgress"));
    setFocusPolicy(Qt::NoFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    sgInfo = new QTableWidget(1, 2, this);
    sgInfo->setObjectName(QStringLiteral("sgInfo"));
    sgInfo->setFocusPolicy(Qt::NoFocus);
    sgInfo->setSelectionMode(QAbstractItemView::NoSelection);
    sgInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgInfo->verticalHeader()->hide();
    sgInfo->verticalHeader()->setDefaultSectionSize(18);
    // With the bar permanently shown, the viewport keeps its width when steps are added, so the
    // fitted columns stay right.
    sgInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sgInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgInfo->setShowGrid(false);
    sgInfo->setItemDelegate(new StepDelegate(sgInfo));
    QFont font = sgInfo->font();
    font.setPixelSize(12);
    sgInfo->setFont(font);
    // This creates the header items; Refresh() later changes the text of the second one.
    sgInfo->setHorizontalHeaderLabels({LoadText(45020), LoadText(45021)});
    sgInfo->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(sgInfo, 1);

    pbar = new QProgressBar(this);
    pbar->setObjectName(QStringLiteral("pbar"));
    pbar->setRange(0, 100);
    pbar->setValue(0);
    pbar->setTextVisible(false);
    layout->addWidget(pbar);

    sbFooter = new QStatusBar(this);
    sbFooter->setObjectName(QStringLiteral("sbFooter"));
    sbFooter->setSizeGripEnabled(false);
    sbPanel0 = new QLabel(sbFooter);
    sbPanel0->setAlignment(Qt::AlignCenter);
    sbPanel0->setMinimumWidth(150);
    sbPanel1 = new QLabel(sbFooter);
    sbPanel1->setMinimumWidth(50);
    sbFooter->addWidget(sbPanel0);
    sbFooter->addWidget(sbPanel1, 1);
    layout->addWidget(sbFooter);

    m_steps.Reset(QString(), LoadText(45021), QString());
    InfoProgress::SetTarget(this);
    Refresh();
}

TfrInfoProgress::~TfrInfoProgress()
{
    // A newer frame may have taken over as target; clearing it unconditionally would cut that
    // frame off from its posts.
    if (InfoProgress::Target() == this)
        InfoProgress::SetTarget(nullptr);
}

bool TfrInfoProgress::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        return true; // the frame never takes the keyboard
    if (!platform::MessageEvent::isMessage(event))
        return QFrame::event(event);
    // The cast is valid only because isMessage() has accepted the event above.
    const auto *m = static_cast<const platform::MessageEvent *>(event);
    switch (m->message()) {
    case InfoProgress::MsgReset: {
        // value() gives an empty string for a field the list lacks, so a short list still resets
        // the steps.
        const QStringList fields = m->data().toStringList();
        m_steps.Reset(fields.value(0), fields.value(1), fields.value(2));
        break;
    }
    case InfoProgress::MsgRange:
        m_steps.Range(int(m->wParam()), int(m->lParam()));
        break;
    case InfoProgress::MsgProgress:
        m_steps.Progress(int(m->wParam()), int(m->lParam()));
        break;
    case InfoProgress::MsgStepText:
        m_steps.StepText(LoadText(int(m->wParam())), int(m->lParam()));
        break;
    default:
        // Other message numbers go to the base class and skip the Refresh() below, as m_steps has
        // not changed.
        return QFrame::event(event);
    }
    Refresh();
    return true;
}

void TfrInfoProgress::Refresh()
{
    const auto &steps = m_steps.Steps();
    // Shrinking the row count deletes the items of the dropped rows; the loop reuses the remaining
    // items and creates the absent ones, which the table then owns.
    sgInfo->setRowCount(int(steps.size()));
    for (int i = 0; i < steps.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const QString text = c == 0 ? steps[i].mark : steps[i].text;
            if (QTableWidgetItem *item = sgInfo->item(i, c))
                item->setText(text);
            else
                sgInfo->setItem(i, c, new QTableWidgetItem(text));
        }
    }
    if (QTableWidgetItem *heading = sgInfo->horizontalHeaderItem(1))
        heading->setText(m_steps.Heading());
    // QProgressBar shows a busy indicator for a range of 0 to 0, hence a maximum of at least 1.
    // With Maximum() 0 and Position() 5 the bar gets maximum 1 and value 1.
    pbar->setMaximum(std::max(1, m_steps.Maximum()));
    pbar->setValue(std::clamp(m_steps.Position(), 0, pbar->maximum()));
    sbPanel0->setText(m_steps.PositionText());
    sbPanel1->setText(m_steps.StatusText());
    sbFooter->setVisible(m_steps.StatusVisible());
    FitColumns();
}

void TfrInfoProgress::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FitColumns();
}

void TfrInfoProgress::FitColumns()
{
    sgInfo->setColumnWidth(0, kMarkColumnWidth);
    // A viewport 300 wide leaves 300 - 40 - 4 = 256 for the text column; a very narrow one still
    // gets 40.
    sgInfo->setColumnWidth(1, std::max(40, sgInfo->viewport()->width() - kMarkColumnWidth - 4));
}
