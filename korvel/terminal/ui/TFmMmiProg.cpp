/*
 * Edits one display field of an entry through a copy taken when the dialog is built. The data type
 * decides which formats are offered, and a format with a fixed length fills the length box and may
 * shift the column. OK hands the box texts and the list choices to FieldRules::Apply, then asks
 * about a cut length and about covered screen text before anything is stored. A refused value or a
 * declined question keeps the dialog open and the field in the block as it was.
 */
#include "korvel/terminal/ui/TFmMmiProg.h"

#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/FieldRules.h"
#include "korvel/terminal/TerminalTables.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The literal holds the Portuguese text, then "||", then the English one; it is decoded as UTF-8
// first because of the accents.
QString lang(const char *text) { return SelectLanguageText(QString::fromUtf8(text)); }

} // namespace

TFmMmiProg::TFmMmiProg(QWidget *owner, int fieldIndex, int entryIndex, int list, TMmiApi *api)
    : QDialog(owner), m_api(api), m_list(list), m_index(entryIndex), m_field(fieldIndex)
{
    setObjectName(QStringLiteral("FmMmiProg"));
    setProperty("helpContext", 41570);
    // Each replace takes the first "%d" still left, so the entry number must go in before the
    // field number: entry 3, field 0 turns "Tela %d, Var: %d" into "Tela 3, Var: 0".
    QString caption = LoadText(40540);
    caption.replace(caption.indexOf(QLatin1String("%d")), 2, QString::number(entryIndex));
    caption.replace(caption.indexOf(QLatin1String("%d")), 2, QString::number(fieldIndex));
    setWindowTitle(caption);

    CbType = new QComboBox(this);
    CbType->setObjectName(QStringLiteral("CbType"));
    CbFormat = new QComboBox(this);
    CbFormat->setObjectName(QStringLiteral("CbFormat"));
    EdId = new QLineEdit(this);
    EdId->setObjectName(QStringLiteral("EdId"));
    EdLine = new QLineEdit(this);
    EdLine->setObjectName(QStringLiteral("EdLine"));
    EdCol = new QLineEdit(this);
    EdCol->setObjectName(QStringLiteral("EdCol"));
    EdLen = new QLineEdit(this);
    EdLen->setObjectName(QStringLiteral("EdLen"));
    CbRefresh = new QCheckBox(lang("Atualiz. automática||Auto refresh"), this);
    CbRefresh->setObjectName(QStringLiteral("CbRefresh"));
    // Display only: the box shows the stored flag and accept() does not read it.
    CbRefresh->setEnabled(false);
    RgMode = new QGroupBox(lang(" Modo || Mode "), this);
    RgMode->setObjectName(QStringLiteral("RgMode"));
    RbSupervision = new QRadioButton(lang("Supervisão||Supervision"), RgMode);
    RbProgramming = new QRadioButton(lang("Programação||Programming"), RgMode);
    auto *modeLayout = new QHBoxLayout(RgMode);
    modeLayout->addWidget(RbSupervision);
    modeLayout->addWidget(RbProgramming);
    // Disabling the group also locks both radio buttons, so the user cannot change the mode;
    // accept() still reads RbProgramming and so passes the stored mode on.
    RgMode->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(lang("Tipo de dados associado||Associated data type"), CbType);
    form->addRow(lang("Formato de apresentação||Presentation format"), CbFormat);
    auto *numbers = new QHBoxLayout;
    const std::pair<const char *, QLineEdit *> boxes[] = {
        {"Id.||Id.", EdId}, {"Linha||Line", EdLine}, {"Coluna||Column", EdCol}, {"Campo||Length", EdLen}};
    for (const auto &[text, box] : boxes) {
        auto *sub = new QFormLayout;
        sub->setRowWrapPolicy(QFormLayout::WrapAllRows);
        box->setMaximumWidth(70);
        sub->addRow(lang(text), box);
        numbers->addLayout(sub);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TFmMmiProg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFmMmiProg::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(numbers);
    layout->addWidget(CbRefresh);
    layout->addWidget(RgMode);
    layout->addWidget(buttons);

    // A free entry becomes an entry of its list (a screen gets no default field).
    if (m_api->Entry(list, entryIndex).list == 0)
        m_api->InitEntry(list, entryIndex, entryIndex);
    // A copy by value, taken after InitEntry so that it holds what that call left in the entry. It
    // also serves accept() as the state before the edit.
    m_copy = m_api->EntryField(list, entryIndex, fieldIndex);

    // Only the allowed types get a row, so a row number is not a type number. m_typeIds
    // translates: with types 0, 2 and 5 allowed, row 1 stands for type 2. Both must be filled in
    // step.
    for (int type = 0; type < TerminalTables::DataTypeCount; ++type)
        if (m_api->IsDataTypeAllowed(type)) {
            CbType->addItem(LoadText(TerminalTables::DataTypeNameText + type));
            m_typeIds.push_back(type);
        }
    // A stored type that is not allowed has no row, and the first one is selected instead.
    const auto row = std::find(m_typeIds.begin(), m_typeIds.end(), m_copy.dataType);
    CbType->setCurrentIndex(row == m_typeIds.end() ? 0 : int(row - m_typeIds.begin()));
    EdId->setText(QString::number(m_copy.operand));
    EdLen->setText(QString::number(m_copy.length));
    EdCol->setText(QString::number(m_copy.column));
    EdLine->setText(QString::number(m_copy.line));
    // The bit is inverted: 0x4000 set means no automatic refresh. Bit 0x8000 is the programming
    // mode and the low byte is the format, so flags of 0xC009 give an unticked box, programming
    // mode and format 9.
    CbRefresh->setChecked(!(m_copy.flags & 0x4000));
    RbProgramming->setChecked(m_copy.flags & 0x8000);
    RbSupervision->setChecked(!(m_copy.flags & 0x8000));
    // Setting the index from code does not emit activated(), so the format list has to be filled
    // by a direct call.
    CbTypeChange();

    // activated() comes only from a choice made by the user. Filling the lists therefore never
    // runs CbFormatChange, which would overwrite the stored length and column.
    connect(CbType, qOverload<int>(&QComboBox::activated), this, &TFmMmiProg::CbTypeChange);
    connect(CbFormat, qOverload<int>(&QComboBox::activated), this, &TFmMmiProg::CbFormatChange);
    TranslateForm(this);
}

// Rebuilds the format list for the selected type. m_formatIds is cleared with the combo box
// because its positions must match the rows.
void TFmMmiProg::CbTypeChange()
{
    CbFormat->clear();
    m_formatIds.clear();
    // currentIndex() is -1 when nothing is selected; the clamp keeps that from becoming a huge
    // index once cast to size_t.
    const int type = m_typeIds.empty() ? 0 : m_typeIds[size_t(std::max(0, CbType->currentIndex()))];
    for (int format = 0; format < TerminalTables::FormatCount; ++format)
        if (m_api->IsFormatAllowed(type, format)) {
            CbFormat->addItem(LoadText(TerminalTables::FormatNameText + format));
            m_formatIds.push_back(format);
        }
    // The row is looked up from the format in m_copy, not from the one last picked. Going to
    // another type and back therefore selects the stored format again; if the type does not take
    // it, the first row is used.
    const auto row = std::find(m_formatIds.begin(), m_formatIds.end(), m_copy.flags & 0xFF);
    CbFormat->setCurrentIndex(row == m_formatIds.end() ? 0 : int(row - m_formatIds.begin()));
}

void TFmMmiProg::CbFormatChange()
{
    const int row = CbFormat->currentIndex();
    const int format = row >= 0 && row < int(m_formatIds.size()) ? m_formatIds[size_t(row)] : 0;
    // These formats are refused after the message, and the selection returns to the first row;
    // length and column keep their values.
    if (format >= 1 && format <= 7) {
        // Decimal places come from the terminal's precision setting.
        ShowMessageId(FieldRules::ErrDecimalFormat);
        CbFormat->setCurrentIndex(0);
        return;
    }
    const int needed = FieldRules::FormatLength(format);
    // A format without a fixed length leaves the length and column boxes as typed.
    if (needed == 0)
        return;
    bool moved = false;
    // The column is fitted to the width the format needs; the box is rewritten, and the user told,
    // only when the fitted column differs from the typed one.
    const int column = FieldRules::FittedColumn(EdCol->text(), needed, m_api->DisplayColumns(), &moved);
    if (moved) {
        // The texts follow one another from format 8, so format 8 takes the first and format 10
        // the third. Formats 1 to 7 have already returned above.
        QString text = LoadText(FieldRules::DateMovedText + (format - 8));
        StripMessageKind(text);
        ShowMessageString(text.replace(QLatin1String("%d"), QString::number(column)));
        EdCol->setText(QString::number(column));
    }
    EdLen->setText(QString::number(needed));
}

void TFmMmiProg::accept()
{
    FieldRules::FieldInput in;
    const int typeRow = std::max(0, CbType->currentIndex());
    // With no type in the list the field goes in as type 0, and typeAllowed then tells Apply
    // whether that type may be used.
    in.dataType = typeRow < int(m_typeIds.size()) ? m_typeIds[size_t(typeRow)] : 0;
    in.typeAllowed = m_api->IsDataTypeAllowed(in.dataType);
    in.operandText = EdId->text();
    in.lengthText = EdLen->text();
    in.columnText = EdCol->text();
    in.lineText = EdLine->text();
    const int formatRow = CbFormat->currentIndex();
    in.format = formatRow >= 0 && formatRow < int(m_formatIds.size()) ? m_formatIds[size_t(formatRow)] : 0;
    in.programming = RbProgramming->isChecked();
    const TerminalTables::Limits limits = TerminalTables::LimitsOf(*m_api->Record());
    const FieldRules::FieldResult r = FieldRules::Apply(in, m_copy, limits.columns, limits.lines);
    if (r.status) {
        // The box whose value was refused says so, with the range it takes.
        if (r.refused != FieldRules::Box::None) {
            ShowMessageString(FieldRules::RefusedValueText(r, in));
            // Indexed by the value of FieldRules::Box, so the order here must follow that enum.
            // The null entry stands for None.
            QLineEdit *boxes[] = {nullptr, EdId, EdLine, EdCol, EdLen};
            if (QLineEdit *box = boxes[int(r.refused)]) {
                box->setFocus();
                box->selectAll();
            }
        } else {
            ShowMessageId(r.status);
        }
        return;
    }
    // typedLength is nonzero only when the length was cut; r.field.length already holds the
    // shorter one. Declining leaves the typed number selected for correction.
    if (r.typedLength) {
        // A field longer than the rest of its line is cut only when the user agrees.
        const QString ask = FormatMessageId(FieldRules::AskCutLength)
                                .arg(QString::number(r.typedLength), QString::number(r.field.column),
                                     QString::number(limits.columns), QString::number(r.field.length));
        if (ShowMessageString(ask) != MrYes) {
            EdLen->setFocus();
            EdLen->selectAll();
            return;
        }
        // The box takes the agreed length, so if the next question is declined and OK is pressed
        // again, the same cut is not asked about twice.
        EdLen->setText(QString::number(r.field.length));
    }
    // A field placed over the screen's text hides it on the display: asked, unless the
    // field was already there.
    const MmiFieldRecord &before = m_copy;
    // Type 0 marks a place that had no field yet. Changing only the operand or the format does not
    // count as a move, so it brings no question about the text.
    const bool moved = before.dataType == 0 || before.line != r.field.line || before.column != r.field.column
                       || before.length != r.field.length;
    const QString covered = FieldRules::CoveredText(m_api->EntryLineText(m_list, m_index, r.field.line), r.field);
    if (moved && !covered.isEmpty()) {
        // The last number is the final column covered: a field at column 5 with length 4 ends at 5
        // + 4 - 1 = 8.
        const QString ask = FormatMessageId(FieldRules::AskCoverText)
                                .arg(covered, QString::number(r.field.line), QString::number(r.field.column),
                                     QString::number(r.field.column + r.field.length - 1));
        if (ShowMessageString(ask) != MrYes) {
            EdCol->setFocus();
            EdCol->selectAll();
            return;
        }
    }
    // This is only a notice; the field is stored all the same.
    if (r.warnFirstLine)
        ShowMessageId(FieldRules::WarnFirstLine);
    // EntryField gives a reference into the project's block, so this assignment is the store. It
    // comes after every check and question, since nothing here could take it back.
    m_api->EntryField(m_list, m_index, m_field) = r.field;
    m_api->SetModified(true);
    QDialog::accept();
}
