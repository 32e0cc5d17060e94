/*
 * Shows and edits one record of a FifoArea that the caller supplies. The area holds the data, and
 * the widgets are a view that Refresh rebuilds from it. A user action reaches a change handler,
 * the handler writes the area, and Refresh then shows what the area really took, so a refused
 * value jumps back. While Refresh fills the widgets, m_refreshing keeps their change signals from
 * being written back as edits. The text index is the exception: its edit is left as typed.
 */
#include "korvel/hardware/ui/TFifoCfg.h"

#include "korvel/hardware/FifoArea.h"
#include "support/Texts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

TFifoCfg::TFifoCfg(QWidget *parent, bool registerMode, int index, FifoArea *area)
    : QFrame(parent)
    , m_registerMode(registerMode)
    , m_index(index >= 0 && index < FifoArea::Records ? index : 0)
    , m_area(area)
{
    TrackBar1 = new QSlider(Qt::Horizontal);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(0, FifoArea::MaxTotalKb);
    stSize = new QLabel;
    stSize->setObjectName(QStringLiteral("stSize"));
    lbSize = new QLabel(LoadText(60510));
    ProgressBar = new QProgressBar;
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, FifoArea::MaxTotalKb);
    ProgressBar->setFormat(QStringLiteral("%v Kb"));
    lbUsed = new QLabel(LoadText(60511));
    lbText = new QLabel(LoadText(60512));
    lbText->setObjectName(QStringLiteral("lbText"));
    edFNInx = new QLineEdit;
    edFNInx->setObjectName(QStringLiteral("edFNInx"));
    edFNInx->setMaximumWidth(80);
    cbFields = new QComboBox;
    cbFields->setObjectName(QStringLiteral("cbFields"));
    // The position in this list is the field count itself: entry 0 stands for no fields, entry 5
    // for five. Refresh and cbFieldsChange pass the index on without conversion, so the order of
    // the texts must stay.
    for (int id = 60502; id <= 60507; ++id)
        cbFields->addItem(LoadText(id));
    StringGrid1 = new QTableWidget(1, 3);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({LoadText(30421), LoadText(30422), LoadText(30423)});
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    StringGrid1->setColumnWidth(0, 40);
    StringGrid1->setColumnWidth(2, 60);
    cbType = new QComboBox;
    cbType->setObjectName(QStringLiteral("cbType"));
    // Filled in the order of TypeTexts, so one index serves this list, TypeTexts and Types.
    // StringGrid1SelectCell and cbTypeChange depend on that match.
    for (int id : FifoArea::TypeTexts)
        cbType->addItem(LoadText(id));
    // visualItemRect gives viewport coordinates, so the list must be a child of the viewport to
    // land on its cell.
    cbType->setParent(StringGrid1->viewport());
    cbType->hide();
    // activated comes from a choice by the user; setting the index in StringGrid1SelectCell does
    // not raise it.
    connect(cbType, &QComboBox::activated, this, &TFifoCfg::cbTypeChange);
    // The list does not move with the cells and would cover the wrong row after scrolling.
    connect(StringGrid1->verticalScrollBar(), &QScrollBar::valueChanged, cbType, &QWidget::hide);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(TrackBar1, 1);
    sizeRow->addWidget(stSize);
    auto *form = new QFormLayout;
    form->addRow(lbSize, sizeRow);
    form->addRow(lbUsed, ProgressBar);
    form->addRow(lbText, edFNInx);
    form->addRow(LoadText(60513), cbFields);
    auto *v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(StringGrid1, 1);

    // In register mode the size controls stay in the form but are locked; Refresh still fills
    // them.
    if (m_registerMode)
        for (QWidget *w : std::initializer_list<QWidget *>{TrackBar1, stSize, ProgressBar, lbSize, lbUsed})
            w->setEnabled(false);

    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        if (!m_refreshing)
            TrackBar1Change(v);
    });
    connect(cbFields, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!m_refreshing)
            cbFieldsChange(i);
    });
    // textEdited is not emitted by setText, so this connection needs no m_refreshing check.
    connect(edFNInx, &QLineEdit::textEdited, this, &TFifoCfg::edFNInxChange);
    connect(StringGrid1, &QTableWidget::currentCellChanged, this,
            [this](int row, int column) { StringGrid1SelectCell(row, column); });
    // The setItem calls in Refresh raise cellChanged too, hence the check. The call is queued
    // because Refresh replaces the grid's items, and the text is copied first since the item may
    // be gone when the call runs.
    connect(StringGrid1, &QTableWidget::cellChanged, this, [this](int row, int column) {
        // The grid redraws after the edit has been committed.
        if (!m_refreshing && column == 2)
            QMetaObject::invokeMethod(
                this, [this, row, text = StringGrid1->item(row, column)->text()] { StringGrid1SetEditText(row, text); },
                Qt::QueuedConnection);
    });
    Refresh();
}

void TFifoCfg::Refresh()
{
    m_refreshing = true;
    const int total = m_area->TotalKb();
    // When the total of the area is over the limit, the size text, the bar and the slider keep
    // their previous values.
    if (total <= FifoArea::MaxTotalKb) {
        const int own = m_area->SizeKb(m_index);
        // Padded to three digits: a size of 8 is shown as 008 Kb.
        stSize->setText(QStringLiteral("%1 Kb").arg(own, 3, 10, QLatin1Char('0')));
        ProgressBar->setValue(total);
        TrackBar1->setValue(own);
    }
    const bool collector = m_area->Collector();
    lbText->setEnabled(collector);
    edFNInx->setEnabled(collector);
    edFNInx->setText(collector ? QString::number(m_area->TextIndex(m_index)) : QString());
    const int fields = std::min(m_area->FieldCount(m_index), FifoArea::MaxFields);
    cbFields->setCurrentIndex(fields);
    cbType->hide();
    // An empty record still gets one row, made of dashes that can be neither selected nor edited.
    StringGrid1->setRowCount(std::max(fields, 1));
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        QStringList cells = {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
        if (row < fields) {
            const int type = m_area->FieldType(m_index, row);
            // A type code that is not in the list gives a negative index and is shown as a
            // question mark.
            const int at = FifoArea::TypeIndex(type);
            cells = {QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0')),
                     at < 0 ? QStringLiteral("?") : LoadText(FifoArea::TypeTexts[size_t(at)]),
                     QString::number(m_area->FieldQuantity(m_index, row))};
        }
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            // The number cell cannot be selected. The type cell can be selected but not typed
            // into, since cbType is laid over it; the quantity cell takes text.
            if (row < fields && c > 0)
                flags |= Qt::ItemIsSelectable;
            if (row < fields && c == 2)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            // The grid takes ownership of the item and deletes the one it replaces.
            StringGrid1->setItem(row, c, item);
        }
    }
    m_refreshing = false;
}

void TFifoCfg::TrackBar1Change(int value)
{
    m_area->TrySetSizeKb(m_index, value); // refused: the old size stays and is shown again
    Refresh();
}

void TFifoCfg::StringGrid1SelectCell(int row, int column)
{
    // Rebuilding the grid can change the current cell as well, and the dash row of an empty record
    // lies beyond the field count.
    if (m_refreshing || column <= 0 || row < 0 || row >= m_area->FieldCount(m_index))
        return;
    // Kept for cbTypeChange, whose signal carries the chosen type but not the row.
    m_row = row;
    const QSignalBlocker quiet(cbType);
    cbType->setCurrentIndex(FifoArea::TypeIndex(m_area->FieldType(m_index, row)));
    if (column == 1) {
        // The list lies over the type cell; the grid never owns it, so a redraw of the
        // grid leaves it alone.
        cbType->setGeometry(StringGrid1->visualItemRect(StringGrid1->item(row, 1)));
        cbType->show();
        cbType->raise();
    } else {
        cbType->hide();
    }
}

void TFifoCfg::cbTypeChange(int index)
{
    if (m_row < 0 || index < 0 || index >= int(FifoArea::Types.size()))
        return;
    m_area->SetFieldType(m_index, m_row, FifoArea::Types[size_t(index)]);
    Refresh();
    // Refresh has hidden the list that was just used, so the keyboard goes back to the grid.
    StringGrid1->setFocus();
}

void TFifoCfg::cbFieldsChange(int index)
{
    m_area->SetFieldCount(m_index, index);
    Refresh();
}

void TFifoCfg::StringGrid1SetEditText(int row, const QString &text)
{
    // The call arrives queued, so the field count may have dropped since the cell was edited.
    if (row < 0 || row >= m_area->FieldCount(m_index))
        return;
    bool ok = false;
    // Blanks around the number are ignored: " 12 " stores 12, "abc" stores 0, and 70000 leaves the
    // quantity as it was.
    const int quantity = text.trimmed().toInt(&ok);
    if (!ok)
        m_area->SetFieldQuantity(m_index, row, 0); // not a number: 0
    else if (quantity >= 0 && quantity <= 0xFFFF)
        m_area->SetFieldQuantity(m_index, row, quantity);
    // A number beyond 16 bits is refused rather than cut; the cell shows the kept value.
    Refresh();
}

// Runs on each edit of the text without calling Refresh, which would rewrite the edit under the
// cursor. Typing 12 stores 1 and then 12; emptying the edit stores nothing, so the last index
// stays.
void TFifoCfg::edFNInxChange(const QString &text)
{
    bool ok = false;
    const int index = text.trimmed().toInt(&ok);
    // The edit keeps what is typed; a number beyond 16 bits is refused, not cut.
    if (ok && index >= 0 && index <= 0xFFFF)
        m_area->SetTextIndex(m_index, index);
}
