/*
 * Lets the user edit two password levels in a grid and two number formats in combo boxes, and
 * writes them to the block only on OK. The copies in m_passwords and m_bounds hold the edited
 * state; the grid only mirrors them. A typed cell reaches the copies through itemChanged and
 * setEditText, and RefreshGrid writes the copies back in their normal form. accept checks both
 * levels on local records first, so a refusal leaves the block as it was.
 */
#include "korvel/terminal/ui/TFmIHM1.h"

#include "korvel/terminal/PasswordRules.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString lang(const char *text) { return SelectLanguageText(QString::fromUtf8(text)); }

// Shows a password cell as bullets and edits it in a password field.
class MaskedDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills option->text from the model, so it must come first. Only the painted
        // text is replaced: "1234" is drawn as four bullets while the item keeps "1234".
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() > 0) // the header row stays readable
            option->text = QString(option->text.size(), QChar(0x2022));
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The base delegate moves the text in and out through the line edit's user property, so no
        // setEditorData or setModelData is needed here.
        auto *edit = new QLineEdit(parent);
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    }
};

} // namespace

TFmIHM1::TFmIHM1(QWidget *owner, MmiConfigStruct *block) : QDialog(owner), m_block(block)
{
    setObjectName(QStringLiteral("FmIHM1"));
    setWindowTitle(block->modelNameText());
    setProperty("helpContext", 41560);
    SgPw = new QTableWidget(3, 8, this);
    SgPw->setObjectName(QStringLiteral("SgPw"));
    SgPw->horizontalHeader()->hide();
    SgPw->verticalHeader()->hide();
    SgPw->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SgPw->setColumnWidth(0, 100);
    SgPw->setColumnWidth(1, 60);
    for (int c = 2; c < 8; ++c)
        SgPw->setColumnWidth(c, 50);
    SgPw->setItemDelegateForColumn(1, new MaskedDelegate(SgPw));
    const int headers[] = {40491, 40494, 40495, 40496, 40497, 40498, 40499, 40500};
    for (int c = 0; c < 8; ++c)
        SgPw->setItem(0, c, new QTableWidgetItem(LoadText(headers[c])));
    SgPw->setItem(1, 0, new QTableWidgetItem(LoadText(40492)));
    SgPw->setItem(2, 0, new QTableWidgetItem(LoadText(40493)));
    // Every cell gets an item, because RefreshGrid uses item(row, column) without a null test.
    // Header cells are enabled only, so they can be neither selected nor edited.
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 3; ++r) {
            if (!SgPw->item(r, c))
                SgPw->setItem(r, c, new QTableWidgetItem);
            if (r == 0 || c == 0) {
                SgPw->item(r, c)->setFlags(Qt::ItemIsEnabled);
                SgPw->item(r, c)->setBackground(palette().button());
            }
        }
    // Index 0 is the operator in grid row 1 and index 1 the supervisor in grid row 2; the same
    // order holds in m_passwords, m_bounds and accept.
    const MmiPasswordRecord *records[] = {&block->operatorLevel, &block->supervisor};
    for (int i = 0; i < 2; ++i) {
        m_passwords[size_t(i)] = PasswordRules::PasswordText(*records[i]);
        std::copy_n(records[i]->ranges.begin(), 6, m_bounds[size_t(i)].begin());
    }

    const QStringList precisions = {QStringLiteral("0."), QStringLiteral("0.0"), QStringLiteral("0.00"),
                                    QStringLiteral("0.000"), QStringLiteral("0.0000"), QStringLiteral("0.00000"),
                                    QStringLiteral("0.000000"), QStringLiteral("Maximum")};
    CbId = new QComboBox(this);
    CbId->setObjectName(QStringLiteral("CbId"));
    CbId->addItems(precisions);
    // The low three bits of the format are the row in the list, and its eight entries cover all
    // values 0 to 7. A format of 0x0B gives row 3, "0.000".
    CbId->setCurrentIndex(block->identifierFormat & 7);
    CbMsg = new QComboBox(this);
    CbMsg->setObjectName(QStringLiteral("CbMsg"));
    CbMsg->addItems(precisions);
    CbMsg->setCurrentIndex(block->messageFormat & 7);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFmIHM1::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFmIHM1::reject);
    auto *precision = new QFormLayout;
    precision->addRow(lang("Identificadores||Identifiers"), CbId);
    precision->addRow(lang("Mensagens||Messages"), CbMsg);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(SgPw);
    layout->addLayout(precision);
    layout->addWidget(buttons);
    SgPw->setMinimumWidth(100 + 60 + 6 * 50 + 4);
    SgPw->setFixedHeight(SgPw->rowHeight(0) * 3 + 4);

    // Connected after the grid is filled, so the items set above do not pass through setEditText.
    // m_refreshing keeps out the changes RefreshGrid makes itself.
    connect(SgPw, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_refreshing)
            setEditText(item->row(), item->column(), item->text());
    });
    // Leaving a cell redraws the grid, so a password just typed opens or closes the bounds of its
    // level.
    connect(SgPw, &QTableWidget::currentCellChanged, this, [this] { RefreshGrid(); });
    TranslateForm(this);
    RefreshGrid();
}

// Maps a grid cell to the copies: row 2, column 4 becomes m_bounds[1][2]. The header row and the
// caption column are ignored.
void TFmIHM1::setEditText(int row, int column, const QString &text)
{
    if (row < 1 || row > 2 || column < 1)
        return;
    if (column == 1)
        m_passwords[size_t(row - 1)] = text;
    else
        m_bounds[size_t(row - 1)][size_t(column - 2)] = PasswordRules::ParseBound(text);
}

void TFmIHM1::SetCell(int row, int column, const QString &text)
{
    // setText emits itemChanged, which stores the value in the copies; the refresh then shows it
    // as RefreshGrid formats it.
    if (QTableWidgetItem *item = SgPw->item(row, column))
        item->setText(text);
    RefreshGrid();
}

QString TFmIHM1::Cell(int row, int column) const
{
    const QTableWidgetItem *item = SgPw->item(row, column);
    return item ? item->text() : QString();
}

void TFmIHM1::RefreshGrid()
{
    // Without this guard the text shown for an undefined level would come back through itemChanged
    // and be parsed as a bound.
    m_refreshing = true;
    for (int i = 0; i < 2; ++i) {
        const int row = i + 1;
        const bool defined = PasswordRules::IsDefined(m_passwords[size_t(i)]);
        // Only the password is dropped. The level's bounds stay in m_bounds and show again once a
        // valid password is typed.
        if (!defined)
            m_passwords[size_t(i)].clear();
        SgPw->item(row, 1)->setText(m_passwords[size_t(i)]);
        for (int b = 0; b < 6; ++b) {
            QTableWidgetItem *item = SgPw->item(row, b + 2);
            item->setText(defined ? PasswordRules::BoundText(m_bounds[size_t(i)][size_t(b)], i == 0)
                                  : LoadText(PasswordRules::NotDefinedText));
            // The bounds of an undefined level cannot be selected.
            item->setFlags(defined ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags);
        }
    }
    m_refreshing = false;
}

void TFmIHM1::accept()
{
    RefreshGrid();
    // Commit works on these local records. If either level is refused the dialog stays open and
    // nothing has been written, not even the formats.
    MmiPasswordRecord op = m_block->operatorLevel, sup = m_block->supervisor;
    if (!PasswordRules::Commit(m_passwords[0], m_bounds[0], true, op)
        || !PasswordRules::Commit(m_passwords[1], m_bounds[1], false, sup))
        return;
    // Only the low three bits are replaced: 0x1A with row 5 chosen becomes 0x1D.
    m_block->identifierFormat = (m_block->identifierFormat & ~7) | CbId->currentIndex();
    m_block->messageFormat = (m_block->messageFormat & ~7) | CbMsg->currentIndex();
    m_block->operatorLevel = op;
    m_block->supervisor = sup;
    QDialog::accept();
}
