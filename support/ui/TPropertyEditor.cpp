/*
 * Draws a two-column grid of captions and values and edits the selected row in place with one
 * shared line edit, combo box or button. m_fields holds the fields in the order they were added,
 * hidden ones included, while rows number the visible fields from 1, below the header at row 0.
 * Selecting a row scrolls to it, places the editor that suits its kind and moves the focus. An
 * entered value is offered to CheckRowValue, stored in the field when accepted and then announced
 * by RowValueChanged. These hooks may rebuild the rows, so the code compares pointers after
 * CheckRowValue before it touches the field again.
 */
#include "support/ui/TPropertyEditor.h"

#include "support/Texts.h"
#include "support/ui/FillGradientRect.h"

#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>

namespace {

PropColorChooser &colorChooser()
{
    // One chooser for the whole program, created at first use; while it is empty, chooseColor
    // falls back to the Qt dialog.
    static PropColorChooser chooser;
    return chooser;
}

bool chooseColor(const QColor &initial, QColor *chosen)
{
    if (colorChooser())
        return colorChooser()(initial, chosen);
    const QColor c = QColorDialog::getColor(initial);
    // QColorDialog returns an invalid colour when the user cancels; *chosen is then left
    // untouched.
    if (!c.isValid())
        return false;
    *chosen = c;
    return true;
}

// Colour values are stored as 0x00BBGGRR.
QColor colorOfValue(int v)
{
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

int valueOfColor(const QColor &c)
{
    // The inverse of colorOfValue. Alpha is dropped and the top byte becomes 0, so a value with
    // bits set there does not come back unchanged.
    return c.red() | c.green() << 8 | c.blue() << 16;
}

const QColor kLineBlue(0, 0, 255);
const QColor kGridLine(160, 160, 160);

} // namespace

int PropertyGridConfig::kindOf(int number) const
{
    for (int k = 0; k < PropKind::Count; ++k) {
        // A slot of -1 marks a kind without a number, so negative numbers are kept from matching
        // one.
        if (kindNumbers[k] == number && number >= 0)
            return k;
    }
    return -1;
}

PropertyGridConfig PropertyGridConfig::ombrel()
{
    PropertyGridConfig c;
    // The position is the kind and the entry its outside number: kindOf(0) gives 1 and kindOf(8)
    // gives 14. The order must follow the PropKind values.
    const int numbers[PropKind::Count] = {-1, 0, 1, 2, 3, 4, 5, 6, -1, -1, -1, -1, -1, -1, 8, -1};
    std::copy(std::begin(numbers), std::end(numbers), c.kindNumbers);
    c.noSuchField = 40200;
    c.noSuchGroup = 40200;
    c.notAGroup = 40240;
    c.addressByIndex = true;
    c.membersStartHidden = true;
    c.valueColor = QColor(0, 0, 255);
    c.readOnlyColor = QColor(128, 0, 0);
    return c;
}

void SetPropColorChooser(PropColorChooser chooser)
{
    // Applies to every grid at once; an empty chooser brings the standard dialog back.
    colorChooser() = std::move(chooser);
}

TPropertyEditor::TPropertyEditor(QWidget *parent, const PropertyGridConfig &config)
    : QAbstractScrollArea(parent), m_config(config)
{
    setObjectName(QStringLiteral("PropertyEditor"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    CaptionHeader = LoadText(15491);
    ValueHeader = LoadText(15492);

    m_edit = new TPropInPlaceEdit(viewport());
    m_combo = new TPropInPlaceCBox(viewport());
    m_button = new TPropInPlaceButton(viewport());
    // The row is high enough for the combo box and for a line of text with some margin. Drawing,
    // hit testing and scrolling all count in steps of this height plus one pixel for the grid
    // line.
    m_rowHeight = std::max(m_combo->sizeHint().height() - 3, fontMetrics().height() + 6);
    m_edit->setFixedHeight(m_rowHeight);
    m_combo->setFixedHeight(m_rowHeight);
    m_button->setFixedHeight(m_rowHeight - 2);

    m_edit->OnCommit = [this](bool &accept) { storeEdit(accept); };
    m_edit->OnRefused = [this](const QString &text) {
        if (m_current)
            RowTextRefused(m_current, text);
    };
    // The three editors share their navigation, so Enter or an arrow handled in an editor moves
    // through the same moveRow as a key pressed in the grid itself.
    m_edit->OnNextRow = m_combo->OnNextRow = m_button->OnNextRow = [this] { moveRow(1); };
    m_edit->OnPreviousRow = m_combo->OnPreviousRow = m_button->OnPreviousRow = [this] { moveRow(-1); };
    m_edit->OnHelp = m_combo->OnHelp = m_button->OnHelp = [this] {
        if (HelpContext != -1 && OnHelp)
            OnHelp(HelpContext);
    };
    m_edit->OnKey = m_combo->OnKey = [this](int &key, Qt::KeyboardModifiers shift) { editorKey(key, shift); };
    // The signal also comes when showEditor fills the list; m_filling keeps those changes from
    // being stored as the user's choice.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            storeChoice(index);
    });
    connect(m_button, &QToolButton::clicked, this, [this] { buttonClicked(); });
    // A lone Ctrl is followed in the in-place editors too: the focus is usually there,
    // and a shortcut typed there never reaches the grid.
    for (QWidget *w : {static_cast<QWidget *>(m_edit), static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_button)})
        w->installEventFilter(this);
    // Puts the row state in its starting position; it hides the editors, so they must exist by
    // now.
    ClearRows();
}

TPropertyEditor::~TPropertyEditor() = default;

// These defaults leave accept as the caller set it, so a value that passed the range check is
// stored.
void TPropertyEditor::CheckRowValue(int, bool &) {}
void TPropertyEditor::RowValueChanged(int) {}
void TPropertyEditor::RowButtonClicked(int) {}
void TPropertyEditor::RowKeyDown(int &, Qt::KeyboardModifiers) {}

void TPropertyEditor::SetAsciiOnly(bool ascii)
{
    // The pattern must match the whole text, and the star lets an empty text through. A null
    // validator lifts the restriction.
    m_edit->setValidator(ascii ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x00-\\x7F]*")),
                                                                 m_edit)
                               : nullptr);
}

// --- rows -------------------------------------------------------------------------

TPropEditorField *TPropertyEditor::addField(std::unique_ptr<TPropEditorField> field)
{
    // The raw pointer stays good when the vector grows, because only the owning pointers move; it
    // ends with ClearRows.
    TPropEditorField *f = field.get();
    // Setting the flag first makes a member start hidden even when its group is already expanded.
    if (m_config.membersStartHidden && f->IsMember())
        f->Flags |= PropFlag::Hidden;
    bool visible = !f->IsHidden();
    if (visible && f->IsMember()) {
        // The nearest group above decides whether the member shows. With no group above it, the
        // member stays visible.
        for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it) {
            if ((*it)->IsGroup()) {
                visible = (*it)->IsExpanded();
                break;
            }
        }
    }
    if (visible) {
        ++m_visibleCount;
        f->Flags &= ~PropFlag::Hidden;
    } else {
        f->Flags |= PropFlag::Hidden;
    }
    m_fields.push_back(std::move(field));
    updateScrollBar();
    viewport()->update();
    return f;
}

// The Add functions work alike: the Init call gives the field its kind, its variable and its
// limits, and addField takes ownership and settles whether the row shows. The result is for
// further setup and must not be deleted by the caller.
TPropEditorField *TPropertyEditor::AddTextRow(int id, int maxLength, QString *buffer, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitText(id, maxLength, buffer, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddCaptionRow(int id, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitCaption(id, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddIntegerRow(int id, int min, int max, int *value, int flags,
                                                 const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitInteger(id, min, max, value, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddColorRow(int id, int *colour, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitColor(id, colour, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddRealRow(int id, double *value, double min, double max, int flags,
                                              const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitReal(id, value, min, max, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddListRow(int id, const QStringList *list, int *index, int flags,
                                              const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitList(id, list, index, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddBooleanRow(int id, const QString &textZero, const QString &textNonZero,
                                                 int *value, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitBoolean(id, textZero, textNonZero, value, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddButtonRow(int id, QString *buffer, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitButton(id, buffer, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddStringButtonRow(int id, QString *text, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitStringButton(id, text, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddStringRow(int id, QString *text, int flags, const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitString(id, text, flags, caption);
    return addField(std::move(f));
}

TPropEditorField *TPropertyEditor::AddObjectListRow(int id, const PropObjectList *list, qint64 *object, int flags,
                                                    const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitObjectList(id, list, object, flags, caption);
    return addField(std::move(f));
}

// The same kind of row for a caller that holds its object number in an int instead of a qint64.
TPropEditorField *TPropertyEditor::AddObjectListRow(int id, const PropObjectList *list, int *object, int flags,
                                                    const QString &caption)
{
    auto f = std::make_unique<TPropEditorField>();
    f->InitObjectList(id, list, object, flags, caption);
    return addField(std::move(f));
}

int TPropertyEditor::SetRowList(int id, const PropObjectList *list)
{
    TPropEditorField *f = FieldById(id);
    if (!f || f->Kind != PropKind::ObjectList)
        return m_config.noSuchField;
    // Only the pointer is kept, so the list must live as long as the row uses it.
    f->ObjectList = list;
    // The open combo box was filled from the old list, so the current row's editor has to be
    // loaded again.
    if (f == m_current)
        RefreshRows();
    viewport()->update();
    return 0;
}

void TPropertyEditor::SelectRow(int id)
{
    if (m_fields.empty())
        return;
    TPropEditorField *f = FieldById(id);
    // An unknown id selects the first field, and an index past the end the last one: with 5 fields
    // addressed by index, 9 selects field 4 and -1 selects field 0.
    if (!f)
        f = m_config.addressByIndex && id >= int(m_fields.size()) ? m_fields.back().get() : m_fields.front().get();
    const int row = RowOfField(f);
    // A hidden field has row -1, and the selection then stays where it is.
    if (row >= 1)
        selectRow(row);
}

void TPropertyEditor::ClearRows()
{
    hideEditors();
    m_fields.clear();
    m_visibleCount = 0;
    // Both pointers lead into m_fields and would dangle now. They and the counters are reset
    // before updateScrollBar, since a changed scroll position calls scrollContentsBy, which looks
    // up the selected row.
    m_current = nullptr;
    m_committing = nullptr;
    m_selectedRow = 1;
    updateScrollBar();
    viewport()->update();
}

void TPropertyEditor::SetCaptionWidth(int width)
{
    // Zero is allowed here, whereas dragging the border stops at 80 pixels.
    m_captionWidth = std::max(0, width);
    FitValueColumn();
    viewport()->update();
}

TPropEditorField *TPropertyEditor::Field(int index) const
{
    return index >= 0 && index < int(m_fields.size()) ? m_fields[size_t(index)].get() : nullptr;
}

TPropEditorField *TPropertyEditor::FieldById(int id) const
{
    // With addressByIndex the id is a position in m_fields that counts hidden fields too.
    // Otherwise the first field with that Id wins when there are duplicates.
    if (m_config.addressByIndex)
        return Field(id);
    for (const auto &f : m_fields) {
        if (f->Id == id)
            return f.get();
    }
    return nullptr;
}

int TPropertyEditor::RowCount() const
{
    // The header counts as a row, so 3 visible fields give 4 and the last row is RowCount() - 1.
    // The minimum of 2 keeps row 1 for the message of an empty grid and keeps the clamp in
    // RefreshRows valid.
    return std::max(2, m_visibleCount + 1);
}

int TPropertyEditor::RowId(const TPropEditorField *field) const
{
    int index = -1;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].get() == field)
            index = int(i);
    }
    // A field whose Id is 0 is reported by its position. A null or foreign pointer gives -1.
    if (!field || m_config.addressByIndex || field->Id == 0)
        return index;
    return field->Id;
}

int TPropertyEditor::CurrentRowId() const
{
    return m_current ? RowId(m_current) : -1;
}

int TPropertyEditor::RowOfField(const TPropEditorField *field) const
{
    // Counts visible fields up to the wanted one: with the second of three fields hidden, the
    // third is row 2. A hidden or unknown field gives -1.
    int row = 0;
    for (const auto &f : m_fields) {
        if (!f->IsHidden())
            ++row;
        if (f.get() == field)
            return f->IsHidden() ? -1 : row;
    }
    return -1;
}

TPropEditorField *TPropertyEditor::FieldAtRow(int row) const
{
    // The inverse of RowOfField; row 0 and rows past the end give null.
    int r = 0;
    for (const auto &f : m_fields) {
        if (!f->IsHidden() && ++r == row)
            return f.get();
    }
    return nullptr;
}

void TPropertyEditor::setVisibleNoRefresh(TPropEditorField *f, bool visible)
{
    // A field already in the wanted state must not be counted again, or m_visibleCount would no
    // longer match the flags.
    if (visible == !f->IsHidden())
        return;
    if (visible) {
        f->Flags &= ~PropFlag::Hidden;
        ++m_visibleCount;
    } else {
        f->Flags |= PropFlag::Hidden;
        --m_visibleCount;
    }
    updateScrollBar();
}

int TPropertyEditor::SetFieldVisible(int id, bool visible)
{
    TPropEditorField *f = FieldById(id);
    if (!f)
        return m_config.noSuchField;
    setVisibleNoRefresh(f, visible);
    RefreshRows();
    return 0;
}

int TPropertyEditor::SetGroupExpanded(int id, bool expanded)
{
    TPropEditorField *group = FieldById(id);
    if (!group)
        return m_config.noSuchGroup;
    if (!group->IsGroup())
        return m_config.notAGroup;
    group->SetExpanded(expanded);
    size_t i = 0;
    while (i < m_fields.size() && m_fields[i].get() != group)
        ++i;
    // The members of a group are the unbroken run of member fields right behind it; the first
    // other field ends the run.
    for (++i; i < m_fields.size() && m_fields[i]->IsMember(); ++i)
        setVisibleNoRefresh(m_fields[i].get(), expanded);

    // The current field may have just disappeared, and a changed scroll range may have moved the
    // selection, so in such cases the group row becomes the current one.
    if (!m_current || m_current->IsMember() || m_current->IsHidden())
        m_current = group;
    int row = RowOfField(m_current);
    if (row < 1) {
        m_current = group;
        row = RowOfField(group);
    }
    // A row above the view is scrolled to, while one below it gives way to the group's own row, so
    // that the group just clicked stays in sight.
    if (row < topRow())
        scrollToRow(row);
    else if (row >= topRow() + rowsThatFit())
        row = RowOfField(group);
    hideEditors();
    m_selectedRow = row;
    // Captions and read-only rows take no editor. The nearest editable row below is tried first,
    // then the nearest one above; with neither, no editor is shown.
    if (!selectRow(row)) {
        int r = nextEditableRow(row, 1);
        if (r < 0)
            r = nextEditableRow(row, -1);
        if (r > 0)
            selectRow(r);
    }
    return 0;
}

void TPropertyEditor::ExpandGroup(int id, bool expanded)
{
    SetGroupExpanded(id, expanded);
    viewport()->update();
}

bool TPropertyEditor::SelectField(int id)
{
    TPropEditorField *f = FieldById(id);
    if (!f)
        return false;
    // Unlike SelectRow this has no substitute row: an unknown, hidden or uneditable field returns
    // false.
    const int row = RowOfField(f);
    return row >= 1 && selectRow(row);
}

void TPropertyEditor::RefreshRows()
{
    updateScrollBar();
    // Rows may have vanished, so the selection is pulled back into 1..RowCount() - 1.
    m_selectedRow = std::clamp(m_selectedRow, 1, RowCount() - 1);
    // showEditor returns before hiding anything when the row cannot be edited, so the old editor
    // has to be hidden here.
    hideEditors();
    showEditor(m_selectedRow);
    viewport()->update();
}

// --- editors ----------------------------------------------------------------------

void TPropertyEditor::hideEditors()
{
    m_filling = true;
    m_edit->hide();
    m_combo->hide();
    m_button->hide();
    // The flag ends up false whatever it was before, so showEditor calls this before it starts
    // filling the combo box.
    m_filling = false;
}

QRect TPropertyEditor::valueCell(int row) const
{
    return QRect(m_captionWidth + 1, rowTop(row), m_valueWidth, m_rowHeight);
}

bool TPropertyEditor::showEditor(int row)
{
    if (row > RowCount() - 1)
        row = RowCount() - 1;
    TPropEditorField *f = FieldAtRow(row);
    // Set before the checks: a caption or read-only row becomes current too, although it gets no
    // editor and the result is false.
    m_current = f;
    if (!f || f->IsReadOnly() || f->Kind == PropKind::Caption)
        return false;
    hideEditors();
    m_selectedRow = row;
    const QRect cell = valueCell(row);
    switch (f->Kind) {
    case PropKind::Text:
    case PropKind::Password:
    case PropKind::Integer:
    case PropKind::Hex:
    case PropKind::Real:
    case PropKind::String: {
        const bool limited = (f->Kind == PropKind::Text || f->Kind == PropKind::Password) && f->MaxLength > 0;
        // The edit is shared, so its limit is set each time, or a short limit would carry over
        // from the row edited before. 32767 is the default of QLineEdit.
        m_edit->setMaxLength(limited ? f->MaxLength : 32767);
        m_edit->setGeometry(cell);
        if (f->Kind == PropKind::Integer)
            m_edit->SetIntegerValue(f->GetValueInt());
        else if (f->Kind == PropKind::Hex)
            m_edit->SetHexValue(f->GetValueInt());
        else if (f->Kind == PropKind::Real)
            m_edit->SetRealValue(f->GetValueReal());
        else if (f->Kind == PropKind::Password)
            m_edit->SetPasswordValue(f->GetValueText());
        else
            m_edit->SetTextValue(f->GetValueText());
        break;
    }
    case PropKind::Boolean:
    case PropKind::List:
    case PropKind::ObjectList: {
        // clear and addItem change the current index and emit the signal that leads to
        // storeChoice; the flag must cover them and the final selection.
        m_filling = true;
        m_combo->clear();
        for (int i = 0; i < f->ListCount(); ++i)
            m_combo->addItem(f->ListEntry(i));
        m_combo->setGeometry(cell);
        // A boolean's value serves as its index, so 0 picks the first text and 1 the second.
        const int index = f->Kind == PropKind::Boolean ? f->GetValueInt() : f->GetListIndex();
        m_combo->ShowWithIndex(index < 0 ? -1 : index);
        m_filling = false;
        break;
    }
    case PropKind::Button:
    case PropKind::Color:
    case PropKind::StringButton:
        // Right-aligned in the cell with one pixel to spare: a cell from x 101 to 300 puts a
        // 20-pixel button at 280 to 299.
        m_button->move(cell.right() - m_button->width(), cell.top() + 1);
        m_button->setEnabled(!f->IsReadOnly());
        m_button->show();
        break;
    default:
        return false;
    }
    return true;
}

void TPropertyEditor::focusEditor()
{
    if (m_edit->isVisible()) {
        m_edit->setFocus();
        m_edit->selectAll();
    } else if (m_combo->isVisible()) {
        m_combo->setFocus();
    } else {
        // A button row leaves the focus on the grid, so the arrow keys go on moving between rows
        // there.
        setFocus();
    }
}

bool TPropertyEditor::selectRow(int row)
{
    if (row < 1 || row > RowCount() - 1)
        return false;
    // Scrolling comes first, because the editor's position is worked out from the top row.
    scrollToRow(row);
    if (!showEditor(row))
        return false;
    m_selectedRow = row;
    focusEditor();
    viewport()->update();
    return true;
}

int TPropertyEditor::nextEditableRow(int row, int step) const
{
    // The search stops at the first or last row with -1 and does not wrap around, so moveRow does
    // nothing there.
    for (int r = row + step; r >= 1 && r <= RowCount() - 1; r += step) {
        const TPropEditorField *f = FieldAtRow(r);
        if (f && !f->IsReadOnly() && f->Kind != PropKind::Caption)
            return r;
    }
    return -1;
}

void TPropertyEditor::moveRow(int step)
{
    const int r = nextEditableRow(m_selectedRow, step);
    if (r > 0)
        selectRow(r);
}

void TPropertyEditor::storeEdit(bool &accept)
{
    // Each early return below therefore refuses the value.
    accept = false;
    TPropEditorField *f = m_current;
    if (!f)
        return;
    if (f->Kind == PropKind::Integer || f->Kind == PropKind::Hex) {
        // Equal limits mean no limit: 0 and 0 accept any number, while 1 and 10 refuse 11. A
        // refused number is reported and the field keeps its old value.
        if (f->IntMin != f->IntMax && (m_edit->IntValue < f->IntMin || m_edit->IntValue > f->IntMax)) {
            RowValueOutOfRange(f);
            return;
        }
        EditedInt = m_edit->IntValue;
    } else if (f->Kind == PropKind::Real) {
        if (f->RealMin != f->RealMax && (m_edit->RealValue < f->RealMin || m_edit->RealValue > f->RealMax)) {
            RowValueOutOfRange(f);
            return;
        }
        EditedReal = m_edit->RealValue;
    } else {
        EditedText = m_edit->text();
    }
    accept = true;
    // The field, id and kind are fixed before the hook runs, and the Edited members already hold
    // the new value for it to inspect. After the hook f may be gone, so it is compared with
    // m_current before it is used.
    m_committing = f;
    const int id = RowId(f);
    const int kind = f->Kind;
    CheckRowValue(id, accept);
    if (m_current != f) // the hook rebuilt the rows
        return;
    if (accept) {
        if (kind == PropKind::Integer || kind == PropKind::Hex)
            f->SetValueInt(m_edit->IntValue);
        else if (kind == PropKind::Real)
            f->SetValueReal(EditedReal);
        else
            f->SetValueText(m_edit->text());
        Changed = true;
        RowValueChanged(id);
    } else {
        // Loads the stored value again over the refused one.
        showEditor(m_selectedRow);
    }
    viewport()->update();
}

void TPropertyEditor::storeChoice(int index)
{
    TPropEditorField *f = FieldAtRow(m_selectedRow);
    if (!f)
        return;
    m_committing = f;
    EditedInt = index;
    // The object behind the chosen entry, for the hook to check; it stays 0 for other kinds and
    // for an index outside the list.
    EditedObject = f->Kind == PropKind::ObjectList && f->ObjectList && index >= 0 && index < f->ObjectList->count()
                       ? f->ObjectList->objects.at(index)
                       : 0;
    bool accept = true;
    const int id = RowId(f);
    CheckRowValue(id, accept);
    if (FieldAtRow(m_selectedRow) != f)
        return;
    if (accept) {
        f->SetListIndex(index);
        Changed = true;
        RowValueChanged(id);
    }
    // RowValueChanged may have rebuilt the rows, so the field is looked up once more. Showing the
    // editor again reloads the combo box, which also puts a refused choice back to the stored one.
    if (FieldAtRow(m_selectedRow) == f && showEditor(m_selectedRow))
        focusEditor();
    viewport()->update();
}

void TPropertyEditor::buttonClicked()
{
    TPropEditorField *f = m_current;
    if (!f)
        return;
    // Taken before the dialog and the hooks run, while the field is certain to exist.
    const int id = RowId(f);
    if (f->Kind == PropKind::Color) {
        QColor chosen;
        const int old = f->GetValueInt();
        // Cancelling, or choosing the colour already stored, neither calls the hooks nor sets
        // Changed.
        if (chooseColor(colorOfValue(old), &chosen) && valueOfColor(chosen) != old) {
            m_committing = f;
            EditedInt = valueOfColor(chosen);
            bool accept = true;
            CheckRowValue(id, accept);
            if (accept && m_current == f) {
                // The value comes from EditedInt, so a change CheckRowValue made to it is stored.
                f->SetValueInt(EditedInt);
                Changed = true;
                RowValueChanged(id);
            }
        }
    } else if (f->Kind == PropKind::Button || f->Kind == PropKind::StringButton) {
        RowButtonClicked(id);
    }
    setFocus();
    viewport()->update();
}

void TPropertyEditor::editorKey(int &key, Qt::KeyboardModifiers shift)
{
    // The key goes by reference: RowKeyDown may replace it, and OnKey then sees the replaced key.
    RowKeyDown(key, shift);
    if (OnKey)
        OnKey(key, shift);
}

// --- geometry ---------------------------------------------------------------------

int TPropertyEditor::topRow() const
{
    // The scroll bar counts whole rows from 0, so at value 0 the top row is 1.
    return verticalScrollBar()->value() + 1;
}

int TPropertyEditor::rowsThatFit() const
{
    // One step is taken off for the header. A viewport of 200 pixels with rows of 21 fits (200 -
    // 22) / 22 = 8 rows; the minimum of 1 keeps the scrolling sums valid in a tiny window.
    return std::max(1, (viewport()->height() - (m_rowHeight + 1)) / (m_rowHeight + 1));
}

int TPropertyEditor::rowTop(int row) const
{
    // The top row starts one step down, below the header: with rows of 21 and top row 1, row 3
    // starts at 66.
    return (row - topRow() + 1) * (m_rowHeight + 1);
}

void TPropertyEditor::updateScrollBar()
{
    // At the end of the range the last row sits at the bottom: 20 rows with 8 fitting give 12,
    // which shows rows 13 to 20.
    const int maxTop = std::max(0, RowCount() - 1 - rowsThatFit());
    verticalScrollBar()->setRange(0, maxTop);
    verticalScrollBar()->setPageStep(rowsThatFit());
}

void TPropertyEditor::scrollToRow(int row)
{
    QScrollBar *bar = verticalScrollBar();
    // Moves no further than needed. Going up, the row becomes the top one; going down, the last
    // that fits: row 15 with 8 fitting sets 7, which shows rows 8 to 15.
    if (row < topRow())
        bar->setValue(row - 1);
    else if (row >= topRow() + rowsThatFit())
        bar->setValue(row - rowsThatFit());
}

void TPropertyEditor::scrollContentsBy(int, int)
{
    const int first = topRow(), last = std::min(RowCount() - 1, first + rowsThatFit() - 1);
    // The selection follows the view, so the editor always has a visible row to sit on. The inner
    // max keeps the upper bound from falling below the lower one, which std::clamp does not allow.
    m_selectedRow = std::clamp(m_selectedRow, first, std::max(first, last));
    hideEditors();
    showEditor(m_selectedRow);
    viewport()->update();
}

void TPropertyEditor::FitValueColumn()
{
    m_valueWidth = std::max(0, viewport()->width() - m_captionWidth - 1);
    const QRect cell = valueCell(m_selectedRow);
    // Visible editors are only moved, not loaded again, so text typed but not yet stored survives
    // a resize.
    if (m_edit->isVisible())
        m_edit->setGeometry(cell);
    if (m_combo->isVisible())
        m_combo->setGeometry(cell);
    if (m_button->isVisible())
        m_button->move(cell.right() - m_button->width(), cell.top() + 1);
}

void TPropertyEditor::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    FitValueColumn();
}

void TPropertyEditor::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    updateScrollBar();
    // Children of a hidden widget do not count as visible, so earlier calls skipped the editors;
    // now they can be placed.
    FitValueColumn();
}

// --- input ------------------------------------------------------------------------

bool TPropertyEditor::trackCtrl(QEvent *event)
{
    // Returns true only for the release of a Ctrl that was pressed without other modifiers and
    // with nothing in between. Ctrl down and up gives true; Ctrl down, C, Ctrl up gives false,
    // because C clears the flag.
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Control) {
            // A held key repeats its press; only the first press may set the flag, or a repeat
            // would arm it again after another key.
            if (!key->isAutoRepeat())
                m_ctrlAlone = (key->modifiers() & ~(Qt::ControlModifier | Qt::KeypadModifier)) == 0;
        } else {
            m_ctrlAlone = false;
        }
        return false;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Control || key->isAutoRepeat())
            return false;
        const bool alone = m_ctrlAlone;
        m_ctrlAlone = false;
        return alone;
    }
    case QEvent::ShortcutOverride: {
        // Sent for a key with Ctrl held before any shortcut runs: it is not a lone Ctrl.
        if (static_cast<QKeyEvent *>(event)->key() != Qt::Key_Control)
            m_ctrlAlone = false;
        return false;
    }
    // A click, a lost focus or a hidden widget ends the gesture, so a release that arrives later
    // does not count.
    case QEvent::MouseButtonPress:
    case QEvent::FocusOut:
    case QEvent::Hide:
        m_ctrlAlone = false;
        return false;
    default:
        return false;
    }
}

bool TPropertyEditor::eventFilter(QObject *watched, QEvent *event)
{
    // A release that the grid then sees too (the editors pass it on) must not be
    // counted twice: the flag is cleared by the first.
    if (trackCtrl(event) && OnCtrlKey)
        OnCtrlKey(Qt::Key_Control);
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TPropertyEditor::event(QEvent *event)
{
    // Key presses and clicks are left out because keyPressEvent and mousePressEvent handle the
    // flag themselves.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyRelease
        || event->type() == QEvent::FocusOut) {
        if (trackCtrl(event) && OnCtrlKey)
            OnCtrlKey(Qt::Key_Control);
    }
    return QAbstractScrollArea::event(event);
}

bool TPropertyEditor::CommitPendingEdit()
{
    // Only the line edit can hold something unsaved, as list choices and colours are stored when
    // they are made. With nothing pending the result is true; otherwise it tells whether the
    // commit went through.
    if (!m_edit->isVisible() || !m_edit->isModified())
        return true;
    return m_edit->CommitEdit();
}

void TPropertyEditor::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers();
    // A lone Ctrl acts at its release (trackCtrl); another key with Ctrl held is offered here.
    trackCtrl(event);
    if ((shift & Qt::ControlModifier) && key != Qt::Key_Control && OnCtrlKey)
        OnCtrlKey(key);
    if (key == Qt::Key_F1 && (shift & Qt::AltModifier)) {
        if (HelpContext != -1 && OnHelp)
            OnHelp(HelpContext);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
        moveRow(1);
    } else if (key == Qt::Key_Up) {
        moveRow(-1);
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
    // Runs after the key has acted, also for keys handled above, so a hook that changes the key
    // here does not alter what the grid did with it.
    editorKey(key, shift);
}

void TPropertyEditor::mousePressEvent(QMouseEvent *event)
{
    m_ctrlAlone = false;
    const QPoint pos = event->position().toPoint(); // viewport coordinates
    const int x = pos.x(), y = pos.y();
    // Tested first and at any height, so the border can be dragged from the header as well as from
    // the rows.
    if (std::abs(x - m_captionWidth) <= 2) {
        m_resizing = true;
        return;
    }
    // The band under the mouse, 0 being the header: with rows of 21, y 50 gives band 2, which is
    // row 2 while the top row is 1.
    const int c = y / (m_rowHeight + 1);
    if (c < 1)
        return;
    const int row = topRow() + c - 1;
    TPropEditorField *f = FieldAtRow(row);
    // The top edge of the +/- box. These numbers must match drawGroupBox, which draws it 12 pixels
    // wide and high at x 2, 6 below the row's top.
    const int d = (m_rowHeight + 1) * c + 6;
    if (f && f->IsGroup() && x >= 2 && x <= 14 && y >= d && y <= d + 12) {
        ExpandGroup(RowId(f), !f->IsExpanded());
        return;
    }
    // A click on a caption does not select the row; only the value column does.
    if (x > m_captionWidth)
        selectRow(row);
}

void TPropertyEditor::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint(); // viewport coordinates
    if (m_resizing) {
        // The caption keeps at least 80 pixels. There is no upper stop, and FitValueColumn lets
        // the value column shrink to 0.
        m_captionWidth = std::max(80, pos.x());
        FitValueColumn();
        viewport()->update();
        return;
    }
    // Move events without a pressed button arrive because the constructor turned mouse tracking
    // on; the 2 pixels are the same reach as in mousePressEvent.
    viewport()->setCursor(std::abs(pos.x() - m_captionWidth) <= 2 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void TPropertyEditor::mouseReleaseEvent(QMouseEvent *)
{
    m_resizing = false;
}

// --- drawing ----------------------------------------------------------------------

void TPropertyEditor::drawText(QPainter &p, const QRect &cell, const QString &text, const QColor &colour, int indent,
                               Qt::Alignment align)
{
    // Two pixels stay free on the right, and text that is too long ends in an ellipsis instead of
    // running into the next cell.
    const QRect r = cell.adjusted(indent, 0, -2, 0);
    p.setPen(colour);
    p.drawText(r, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
               p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
}

// The +/- box of a group row at the row's left edge, where a click opens or closes it.
static void drawGroupBox(QPainter &p, int top, bool expanded, const QColor &colour)
{
    p.setPen(colour);
    p.setBrush(Qt::NoBrush);
    p.drawRect(2, top + 6, 12, 12);
    // The horizontal stroke is the minus of an open group; the vertical one added below turns it
    // into the plus of a closed one.
    p.drawLine(4, top + 12, 12, top + 12);
    if (!expanded)
        p.drawLine(8, top + 8, 8, top + 16);
}

void TPropertyEditor::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const int h = m_rowHeight, cw = m_captionWidth, vx = cw + 1, vw = m_valueWidth;
    const int width = vx + vw;
    p.fillRect(viewport()->rect(), palette().base());

    // The header is drawn at the top whatever the scroll position, which is why row positions
    // begin one step down.
    FillGradientRect(p, Silver, Qt::white, 1, 0, 0, cw, h);
    FillGradientRect(p, Silver, Qt::white, 1, vx, 0, width, h);
    drawText(p, QRect(0, 0, cw, h), CaptionHeader, Qt::black, 0, Qt::AlignHCenter);
    drawText(p, QRect(vx, 0, vw, h), ValueHeader, Qt::black, 0, Qt::AlignHCenter);
    p.setPen(kGridLine);
    p.drawLine(0, h, width, h);
    p.drawLine(cw, 0, cw, h);

    for (int row = topRow(); row <= RowCount() - 1; ++row) {
        const int top = rowTop(row);
        // A row that fits only in part is still drawn; the loop stops at the first one wholly
        // below the view.
        if (top > viewport()->height())
            break;
        const QRect cap(0, top, cw, h), val(vx, top, vw, h);
        const TPropEditorField *f = FieldAtRow(row);
        // RowCount() is at least 2, so an empty grid reaches row 1 without a field and shows a
        // message there.
        if (!f) {
            FillGradientRect(p, BandBottom, BandTop, 1, 0, top, width, top + h);
            drawText(p, QRect(0, top, width, h), LoadText(15496), Qt::white, 4, Qt::AlignHCenter);
        } else if (f->Kind == PropKind::Caption) {
            FillGradientRect(p, BandBottom, BandTop, 1, 0, top, width, top + h);
            // A band that opens a group shows its box where a click opens or closes it.
            if (f->IsGroup())
                drawGroupBox(p, top, f->IsExpanded(), Qt::white);
            drawText(p, QRect(22, top, width - 22, h), f->Caption, Qt::white, 0, Qt::AlignHCenter);
        } else {
            FillGradientRect(p, Silver, Qt::white, 1, 0, top, cw, top + h);
            int indent = 18;
            p.setPen(kLineBlue);
            if (f->IsGroup()) {
                drawGroupBox(p, top, f->IsExpanded(), kLineBlue);
            } else if (f->IsMember()) {
                // The lines that tie a member to its group; its caption moves 4 pixels further
                // right to clear them.
                p.drawLine(17, top + 9, 17, top + 18);
                p.drawLine(8, top + 2, 8, top + 13);
                p.drawLine(8, top + 13, 18, top + 13);
                indent = 22;
            }
            drawText(p, cap, f->CaptionText(), Qt::black, indent);

            p.fillRect(val, ValueBackground);
            const QColor colour = f->IsReadOnly() ? m_config.readOnlyColor : m_config.valueColor;
            if (f->Kind == PropKind::Color) {
                p.setPen(Qt::black);
                p.setBrush(colorOfValue(f->GetValueInt()));
                const int side = std::min(20, h - 2);
                p.drawRect(vx + 2, top + 1, side, side);
                p.setBrush(Qt::NoBrush);
                // Eight hexadecimal digits, so 255 shows as 000000FFh. The cast keeps a negative
                // value from getting a minus sign, and the h is added after toUpper to stay small.
                drawText(p, val, QStringLiteral("%1").arg(quint32(f->GetValueInt()), 8, 16, QLatin1Char('0')).toUpper() + QLatin1Char('h'),
                         colour, side + 6);
            } else if (f->Kind == PropKind::Password) {
                // One # per character, so the length can be seen but not the text.
                drawText(p, val, QString(f->GetValueText().size(), QLatin1Char('#')), colour, 2);
            } else {
                drawText(p, val, f->DisplayText(), colour, 2);
            }
            // The grid lines come after the fills, which would otherwise paint over them.
            p.setPen(kGridLine);
            p.drawLine(cw, top, cw, top + h);
        }
        p.setPen(kGridLine);
        p.drawLine(0, top + h, width, top + h);
    }
}
