/*
 * Gives the item editors a grid page whose rows edit staged copies of an item's values. Rows are
 * built between beginRows, which empties the grid and its containers, and endRows, which adds the
 * help row and selects a row again. Rows point at staging variables held in deques, while their
 * checks, stores and Ctrl toggles sit in maps keyed by row number. RowValueChanged marks the item
 * modified before it runs the row's store. Renames are posted to the main window, refusals appear
 * in a message box, and the caption width is kept in a preference record.
 */
#include "ombrel/ui/OPEditor.h"

#include "ombrel/OPBase.h"
#include "ombrel/OPPreferences.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <utility>
#include <vector>

TOPEditor::TOPEditor(const Context &context, QTabWidget *pages, const QString &caption, int helpId)
    : TPropertyEditor(nullptr, PropertyGridConfig::ombrel()), m_ctx(context), m_helpId(helpId)
{
    HelpContext = helpId;
    // F1 on the page finds the topic here (HelpKey).
    if (helpId > 0)
        setProperty("helpContext", helpId);
    // Kept as a member because endRows hands its address to the help row.
    m_helpText = LoadText(55030);
    OnCtrlKey = [this](int key) { ctrlKey(key); };
    CreatePage(pages, caption);
}

void TOPEditor::CreatePage(QTabWidget *pages, const QString &caption)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The editor is constructed without a parent; the layout makes it a child of the page, and
    // addTab then gives the page to the tab widget.
    layout->addWidget(this);
    const int index = pages->addTab(page, caption);
    pages->setTabVisible(index, false);
    m_page = page;
    ApplyLayout();
}

namespace {

// The lowest and highest value a row takes, as the row shows them: its own range, or for
// a row without one, what the edit box reads.
std::pair<QString, QString> rangeTexts(const TPropEditorField *field)
{
    if (field->Kind == PropKind::Real) {
        // Equal bounds mean the row has no range. The lowest double is the negated max(), since
        // numeric_limits<double>::min() is the smallest positive normal value.
        const bool ranged = field->RealMin != field->RealMax;
        return {PropRealText(ranged ? field->RealMin : -std::numeric_limits<double>::max()),
                PropRealText(ranged ? field->RealMax : std::numeric_limits<double>::max())};
    }
    const bool ranged = field->IntMin != field->IntMax;
    if (field->Kind == PropKind::Hex)
        return {ranged ? PropHexText(field->IntMin) : QStringLiteral("0"),
                ranged ? PropHexText(field->IntMax) : QStringLiteral("FFFFFFFF")};
    // Bounds of 0 and 0 give -2147483648 and 2147483646.
    return {QString::number(ranged ? field->IntMin : std::numeric_limits<int>::min()),
            QString::number(ranged ? field->IntMax : std::numeric_limits<int>::max() - 1)};
}

// Whether a refused text is still a number (too large for the row, or 32 bits).
bool isNumberText(const TPropEditorField *field, const QString &text)
{
    const QString t = text.trimmed();
    if (field->Kind == PropKind::Hex)
        return QRegularExpression(QStringLiteral("^[0-9A-Fa-f]+$")).match(t).hasMatch();
    if (field->Kind == PropKind::Real) {
        bool ok = false;
        QLocale::c().toDouble(t, &ok);
        return ok || QRegularExpression(QStringLiteral("^[+-]?[0-9]+([.][0-9]*)?([eE][+-]?[0-9]+)?$")).match(t).hasMatch();
    }
    return QRegularExpression(QStringLiteral("^[+-]?[0-9]+$")).match(t).hasMatch();
}

} // namespace

void TOPEditor::RowValueOutOfRange(const TPropEditorField *field)
{
    const auto [lo, hi] = rangeTexts(field);
    sayRefused(LoadText(TxOutOfRange).arg(field->CaptionText(), lo, hi));
}

void TOPEditor::RowTextRefused(const TPropEditorField *field, const QString &text)
{
    // In an integer row 99999999999 gets the range message, while 12a is refused as no number.
    if (isNumberText(field, text)) {
        RowValueOutOfRange(field);
        return;
    }
    const auto [lo, hi] = rangeTexts(field);
    // One arg call takes all the texts, so a %1 inside the typed text is not taken for a
    // placeholder.
    sayRefused(LoadText(TxNotANumber).arg(field->CaptionText(), lo, hi, text.trimmed()));
}

void TOPEditor::sayRefused(QString text)
{
    const int kind = StripMessageKind(text);
    // Said once the in-place editor has put the old value back: a box opened while it
    // still commits would take its focus and make it commit again.
    QMetaObject::invokeMethod(
        this, [text, kind] { ShowMessageBox(text, kind < MkNone ? kind : MkErw, MbFlags::DefButton1); },
        Qt::QueuedConnection);
}

int TOPEditor::SlotWidth() const
{
    TPreferenceItem *p = m_ctx.prefs ? m_ctx.prefs() : nullptr;
    return p ? p->Record().i32(m_ctx.slotOffset) : DefaultCaptionWidth;
}

void TOPEditor::ApplyLayout()
{
    const int width = SlotWidth();
    SetCaptionWidth(width > 0 ? width : DefaultCaptionWidth);
}

void TOPEditor::RecordLayout()
{
    TPreferenceItem *p = m_ctx.prefs ? m_ctx.prefs() : nullptr;
    if (!p)
        return;
    // Only a changed width raises Changed and calls OnLayoutChanged. The selected row is written
    // at slotOffset + 4 on each call, without either.
    if (CaptionWidth() != p->Record().i32(m_ctx.slotOffset)) {
        p->Record().setI32(m_ctx.slotOffset, CaptionWidth());
        Changed = true;
        if (OnLayoutChanged)
            OnLayoutChanged();
    }
    p->Record().setI32(m_ctx.slotOffset + 4, std::max(CurrentRowId(), 0));
}

void TOPEditor::FitValueColumn()
{
    TPropertyEditor::FitValueColumn();
    // A fit made while the layout is being restored or the grid is hidden must not overwrite the
    // stored width.
    if (m_ctx.base && !m_ctx.base->RestoringLayout && isVisible())
        RecordLayout();
}

void TOPEditor::beginRows(TCustomDItem *item)
{
    m_item = item;
    // The selected row has to be read before ClearRows, and the rows go before the staging
    // variables they point into.
    m_rememberedRow = std::max(CurrentRowId(), 0);
    ClearRows();
    m_stores.clear();
    m_checks.clear();
    m_toggles.clear();
    m_ints.clear();
    m_texts.clear();
    m_reals.clear();
    m_lists.clear();
    m_objects.clear();
}

void TOPEditor::Forget()
{
    beginRows(nullptr);
    RefreshRows();
    viewport()->update();
}

void TOPEditor::endRows()
{
    AddButtonRow(55029, &m_helpText, 0);
    // With row 7 remembered and only five rows now, row 4 is selected.
    SelectRow(std::min(m_rememberedRow, lastRow()));
    RefreshRows();
    viewport()->update();
}

int *TOPEditor::intVar(int value)
{
    // Pushing at the end of a deque leaves the addresses of its elements valid, so pointers given
    // to earlier rows hold until beginRows clears it. The other staging helpers rely on the same
    // rule; a vector would break them.
    m_ints.push_back(value);
    return &m_ints.back();
}

QString *TOPEditor::textVar(const QString &value)
{
    m_texts.push_back(value);
    return &m_texts.back();
}

double *TOPEditor::realVar(double value)
{
    m_reals.push_back(value);
    return &m_reals.back();
}

const QStringList *TOPEditor::listVar(const QStringList &list)
{
    m_lists.push_back(list);
    return &m_lists.back();
}

const PropObjectList *TOPEditor::objectsVar(const PropObjectList &list)
{
    m_objects.push_back(list);
    return &m_objects.back();
}

void TOPEditor::onChanged(std::function<void()> store)
{
    // Binds to the row added last, so the call must come right after the one that adds the row. A
    // second call for the same row replaces the first.
    m_stores[lastRow()] = std::move(store);
}

void TOPEditor::onCheck(std::function<bool()> check)
{
    m_checks[lastRow()] = std::move(check);
}

void TOPEditor::markModified()
{
    if (m_item)
        m_item->SetModified(true);
}

void TOPEditor::post(int message, qint64 w, qint64 l)
{
    if (m_ctx.mainWindow)
        platform::postMessage(m_ctx.mainWindow, message, w, l);
}

void TOPEditor::requestRename(const QString &name)
{
    if (m_item && m_ctx.mainWindow)
        platform::postMessage(m_ctx.mainWindow, RenameRequest, m_item->Id, 0, CutItemName(name));
}

void TOPEditor::addNameRow()
{
    AddTextRow(55000, kMaxItemName, textVar(m_item ? m_item->Name : QString()), 0);
    // Returning false keeps the grid from storing the text. A name that equals the item's after
    // cutting posts no request.
    onCheck([this] {
        if (m_item && CutItemName(EditedText) != m_item->Name)
            requestRename(EditedText);
        return false;
    });
}

// Needs m_ctx.base, which is used here without a test for null.
void TOPEditor::addActionRow(int captionId, std::function<int32_t()> get, std::function<void(int32_t)> set,
                             int flags)
{
    int32_t ref = get();
    int32_t id = 0;
    PropObjectList objects;
    for (const NameEntry &e : m_ctx.base->ActionList(ref, id)) {
        objects.names << e.name;
        objects.objects << e.id;
    }
    AddObjectListRow(captionId, objectsVar(objects), intVar(id), flags);
    int *var = Field(lastRow())->IntVar;
    // The reference is read afresh when the row is stored, so SetActionId works on the item's
    // present value and not on the one from when the row was built.
    onChanged([get, set, var] {
        int32_t r = get();
        TOPBase::SetActionId(*var, r);
        set(r);
    });
    m_toggles[lastRow()] = [this, get, set] {
        int32_t r = get();
        m_ctx.base->ToggleActionKind(r);
        set(r);
    };
}

void TOPEditor::ctrlKey(int key)
{
    if (key != Qt::Key_Control || !m_item)
        return;
    auto it = m_toggles.find(CurrentRowId());
    if (it == m_toggles.end())
        return;
    // The toggle runs straight from the map, so it must not rebuild the rows itself; ShowAgain
    // does that afterwards.
    it->second();
    markModified();
    ShowAgain();
}

void TOPEditor::ShowAgain()
{
    if (!m_item)
        return;
    // The rows are laid out again with the groups as they were, and the keyboard stays
    // on the row (a member row of a folded group would be out of sight).
    const int row = CurrentRowId();
    // Collected before ShowItem lays out new rows. Each index is tested again afterwards, because
    // the item may now have fewer rows or other kinds of them.
    std::vector<std::pair<int, bool>> groups;
    for (int i = 0; i < FieldCount(); ++i)
        if (Field(i)->IsGroup() && !Field(i)->IsHidden())
            groups.emplace_back(i, Field(i)->IsExpanded());
    ShowItem(m_item);
    for (const auto &[group, expanded] : groups)
        if (group < FieldCount() && Field(group)->IsGroup() && !Field(group)->IsHidden())
            SetGroupExpanded(group, expanded);
    SelectField(row);
    viewport()->update();
}

// Without an item nothing is accepted. A row without a check leaves accept as the caller set it.
void TOPEditor::CheckRowValue(int row, bool &accept)
{
    if (!m_item) {
        accept = false;
        return;
    }
    auto it = m_checks.find(row);
    if (it != m_checks.end())
        accept = it->second();
}

void TOPEditor::RowValueChanged(int row)
{
    if (!m_item)
        return;
    markModified();
    auto it = m_stores.find(row);
    if (it != m_stores.end()) {
        // Rebuilding clears m_stores, which would destroy the function while it is still running,
        // hence the copy.
        auto store = it->second; // the store may rebuild the rows
        store();
    }
}

void TOPEditor::RowButtonClicked(int row)
{
    // The last row is the help button from endRows; a help id of -1 leaves it without effect.
    if (row == lastRow() && m_helpId != -1 && OnHelp)
        OnHelp(m_helpId);
}
