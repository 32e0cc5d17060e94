/*
 * Draws the key matrix of the terminal model as buttons and edits the function and operand of its
 * programmable keys straight in their records. SelectKey loads a key's record into the toolbar,
 * and CommitKey writes the toolbar back to the record of m_current. Edits are committed quietly as
 * they are made, and with a message on Return, on a change of key and on closing.
 * m_selectedFunction and m_selectedOperand keep the last confirmed programming, to which a refused
 * operand falls back.
 */
#include "korvel/terminal/ui/TFmKeybd.h"

#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/FieldRules.h"
#include "korvel/terminal/TerminalTables.h"
#include "korvel/terminal/ui/KeyPictures.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

// Only a programmable key can be checked, which lets the exclusive button group mark the current
// one; the others are drawn flat.
TMmiKey::TMmiKey(QWidget *parent, int keyCode, int record, bool programmable)
    : QToolButton(parent), m_code(keyCode), m_record(record), m_programmable(programmable)
{
    setFixedSize(34, 30);
    setIcon(KeyPictures::Picture(keyCode));
    setIconSize(QSize(20, 20));
    setCheckable(programmable);
    setAutoRaise(!programmable);
    setEnabled(true);
    setObjectName(QStringLiteral("Key%1").arg(keyCode));
}

TFmKeybd::TFmKeybd(QWidget *owner, TMmiApi *api) : QDialog(owner), m_api(api)
{
    setObjectName(QStringLiteral("FmKeybd"));
    setProperty("helpContext", 41580);
    setWindowTitle(api->ShownModelName() + LoadText(40545));

    ToolBar = new QToolBar(this);
    CbKeyTp = new QComboBox(ToolBar);
    CbKeyTp->setObjectName(QStringLiteral("CbKeyTp"));
    EdId = new QLineEdit(ToolBar);
    EdId->setObjectName(QStringLiteral("EdId"));
    EdId->setFixedWidth(60);
    ToolBar->addWidget(CbKeyTp);
    ToolBar->addSeparator();
    ToolBar->addWidget(EdId);
    PnKeybd = new QFrame(this);
    PnKeybd->setObjectName(QStringLiteral("PnKeybd"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar);
    layout->addWidget(PnKeybd);

    // m_functions runs parallel to the rows of CbKeyTp. If only functions 0, 2 and 5 are allowed,
    // row 2 stands for function 5, so a row must be turned into a function through FunctionOfRow.
    for (int f = 0; f < TerminalTables::KeyFunctionCount; ++f)
        if (api->IsKeyFunctionAllowed(f)) {
            CbKeyTp->addItem(LoadText(TerminalTables::KeyFunctionNameText + f));
            m_functions.push_back(f);
        }
    CbKeyTp->setCurrentIndex(0);

    const MmiModelSpec &spec = TMmiApi::FindModelSpec(api->ModelId());
    // The limits keep every index below KeyCount, so spec.Key is not read past its end. With no
    // columns the rows are set to 0, which also avoids dividing by zero.
    m_columns = std::clamp<int>(spec.keysCols, 0, MmiModelSpec::KeyCount);
    const int rows = m_columns ? std::clamp<int>(spec.keysLines, 0, MmiModelSpec::KeyCount / m_columns) : 0;
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    TMmiKey *first = nullptr;
    for (int j = 0; j < rows; ++j)
        for (int k = 0; k < m_columns; ++k) {
            const int n = j * m_columns + k;
            const int entry = spec.Key[size_t(n)];
            // The low byte of an entry is the key code; the programmable mark is a separate flag
            // bit.
            const int code = entry & 0xFF;
            const bool programmable = entry & MmiModelSpec::KeyProgrammable;
            const int record = programmable ? TerminalTables::RecordIndexOfKey(code) : -1;
            if (programmable && record < 0)
                m_openStatus = TMmiApi::ErrFunctionKey;
            // A key without a record is built as not programmable, so it is never connected to
            // SelectKey and its record number -1 is not used as an index.
            auto *key = new TMmiKey(PnKeybd, code, record, programmable && record >= 0);
            key->move(TerminalTables::KeyLeft(k), TerminalTables::KeyTop(j));
            // Plain keys are stored too, because KeyAt finds a key by its place in the matrix.
            m_keys.push_back(key);
            if (!key->Programmable())
                continue;
            group->addButton(key);
            key->setToolTip(TerminalTables::KeyDescription(api->FunctionKey(record)));
            connect(key, &QToolButton::clicked, this, [this, key] { SelectKey(key); });
            if (code == 33)
                first = key;
        }
    PnKeybd->setFixedSize(TerminalTables::KeyboardWidth(m_columns), TerminalTables::KeyboardHeight(rows));
    // The function list shows its longest name whole: the window is as wide as the keys,
    // or wider when the toolbar needs it.
    CbKeyTp->setFixedWidth(std::max({60, PnKeybd->width() - EdId->width() - 6 - 10, CbKeyTp->sizeHint().width()}));
    // The toolbar's size hint depends on the combo box width, so it is read after that width is
    // fixed.
    setFixedSize(std::max(PnKeybd->width(), ToolBar->sizeHint().width()), PnKeybd->height() + ToolBar->sizeHint().height());
    TranslateForm(this);
    // What is typed reaches the block at once, so closing the window keeps it (there is no
    // OK or Cancel); Return checks the operand and says when it is refused.
    connect(EdId, &QLineEdit::textEdited, this, [this] { CommitKey(true); });
    // After a good operand, Return moves the fallback values forward: a later refusal goes back to
    // this programming, not to the one found when the key was selected.
    connect(EdId, &QLineEdit::returnPressed, this, [this] {
        if (!CommitKey() || !m_current)
            return;
        const MmiFunctionKey &record = m_api->FunctionKey(m_current->Record());
        m_selectedFunction = record.function;
        m_selectedOperand = record.operand;
    });
    // activated and textEdited come from the user only, so the setCurrentIndex and setText calls
    // in SelectKey do not trigger a commit.
    connect(CbKeyTp, qOverload<int>(&QComboBox::activated), this, [this] { CommitKey(true); });
    if (m_openStatus == 0 && first) {
        first->setChecked(true);
        SelectKey(first);
    }
}

TMmiKey *TFmKeybd::KeyAt(int row, int column) const
{
    // Keys are stored row by row: with 5 columns, row 1, column 2 is index 7. The column is tested
    // by itself so that it cannot run into the next row; a negative row turns into a huge size_t
    // and fails the size test.
    const size_t n = size_t(row * m_columns + column);
    return column >= 0 && column < m_columns && n < m_keys.size() ? m_keys[n] : nullptr;
}

int TFmKeybd::FunctionOfRow(int row) const
{
    return row >= 0 && row < int(m_functions.size()) ? m_functions[size_t(row)] : 0;
}

void TFmKeybd::SelectKey(TMmiKey *key)
{
    // The toolbar still holds the previous key's values, so they must be committed before
    // m_current changes. The key given must be programmable, since its record is read below.
    CommitKey();
    m_current = key;
    key->setChecked(true);
    const MmiFunctionKey &record = m_api->FunctionKey(key->Record());
    m_selectedFunction = record.function;
    m_selectedOperand = record.operand;
    const auto row = std::find(m_functions.begin(), m_functions.end(), record.function);
    if (row != m_functions.end())
        CbKeyTp->setCurrentIndex(int(row - m_functions.begin()));
    EdId->setText(QString::number(record.operand));
}

bool TFmKeybd::CommitKey(bool quiet)
{
    if (!m_current)
        return true;
    MmiFunctionKey &record = m_api->FunctionKey(m_current->Record());
    int operand = 0;
    int function = FunctionOfRow(CbKeyTp->currentIndex());
    // The operand is checked against the function chosen in the list, so changing the function
    // alone can make it refused. If a key was selected with operand 10 and 12 was stored while
    // typing, a refused text after that puts 10 back.
    const bool valid = FieldRules::ParseKeyOperand(EdId->text(), function, &operand) == 0;
    if (!valid) {
        function = m_selectedFunction;
        operand = m_selectedOperand;
    }
    // Each field is compared first, so committing an unchanged key does not mark the block as
    // modified.
    if (record.operand != operand) {
        record.operand = int16_t(operand);
        m_api->SetModified(true);
    }
    if (record.function != function) {
        record.function = function;
        m_api->SetModified(true);
    }
    if (m_api->IsModified())
        m_current->setToolTip(TerminalTables::KeyDescription(record));
    if (!valid && !quiet) {
        // The function variable already holds the fallback here, so the refused one is read again
        // from the list, before the list is set back. A quiet commit skips this block and leaves
        // the text alone while the user is still typing.
        ShowMessageString(FieldRules::RefusedKeyOperandText(EdId->text(), FunctionOfRow(CbKeyTp->currentIndex())));
        // The window shows the programming the key kept.
        const auto row = std::find(m_functions.begin(), m_functions.end(), record.function);
        if (row != m_functions.end())
            CbKeyTp->setCurrentIndex(int(row - m_functions.begin()));
        EdId->setText(QString::number(record.operand));
        EdId->selectAll();
    }
    return valid;
}

void TFmKeybd::done(int result)
{
    // OK, Escape and closing the window all end in done, so the last edit is committed here. A
    // refused operand is reported, but the window still closes.
    CommitKey();
    QDialog::done(result);
}
