/*
 * Fills a property grid from the table of one item and passes the grid's events back to that item.
 * SetItem turns each shown entry into a row of its kind. Edits, button clicks and keys then go to
 * the item's Field hooks, which answer with action bits that act carries out. Only the item's id
 * is kept, so each handler looks the item up first and does nothing when it is no longer found.
 */
#include "support/ui/TDynamicPViewEditor.h"

#include "support/TPropertyXItem.h"

TDynamicPViewEditor::TDynamicPViewEditor(QWidget *parent) : TPropertyEditor(parent)
{
    setObjectName(QStringLiteral("DynamicPViewEditor"));
}

TPropertyXItem *TDynamicPViewEditor::Item() const
{
    return m_itemId ? dynamic_cast<TPropertyXItem *>(FindXItem(m_itemId)) : nullptr;
}

void TDynamicPViewEditor::SetItem(TCustomXItem *item)
{
    auto *p = dynamic_cast<TPropertyXItem *>(item);
    // Id 0 stands for no item; Item() then returns null without a lookup.
    m_itemId = p ? p->Id() : 0;
    ClearRows();
    if (p) {
        p->UpdateData();
        for (const PropertyEntry &e : p->GetProperties()) {
            if (e.Flags & PropFlag::NotShown)
                continue;
            switch (e.Kind) {
            case PropKind::Text:
            case PropKind::Password:
                AddTextRow(e.Id, e.MaxLength, e.TextVar, e.Flags, e.Caption);
                break;
            case PropKind::Integer:
            case PropKind::Hex:
                // Hex shares the integer row and differs only by the added flag; CheckRowValue
                // later formats the two kinds differently.
                AddIntegerRow(e.Id, e.IntMin, e.IntMax, e.IntVar, e.Flags | (e.Kind == PropKind::Hex ? PropFlag::Hex : 0),
                              e.Caption);
                break;
            case PropKind::Real:
                AddRealRow(e.Id, e.RealVar, e.RealMin, e.RealMax, e.Flags, e.Caption);
                break;
            case PropKind::Boolean:
                AddBooleanRow(e.Id, e.TextZero, e.TextNonZero, e.IntVar, e.Flags, e.Caption);
                break;
            case PropKind::List:
                AddListRow(e.Id, e.List, e.IntVar, e.Flags, e.Caption);
                break;
            case PropKind::Button:
                AddButtonRow(e.Id, e.TextVar, e.Flags, e.Caption);
                break;
            case PropKind::Color:
                AddColorRow(e.Id, e.IntVar, e.Flags, e.Caption);
                break;
            case PropKind::Caption:
                AddCaptionRow(e.Id, e.Flags, e.Caption);
                break;
            case PropKind::String:
                AddStringRow(e.Id, e.TextVar, e.Flags, e.Caption);
                break;
            case PropKind::ObjectList:
                AddObjectListRow(e.Id, e.ObjectList, e.ObjectVar, e.Flags, e.Caption);
                break;
            case PropKind::StringButton:
                AddStringButtonRow(e.Id, e.TextVar, e.Flags, e.Caption);
                break;
            default:
                break;
            }
        }
    }
    // Runs for an empty grid too, after the old rows were cleared.
    RefreshRows();
}

void TDynamicPViewEditor::RefreshValues()
{
    if (TPropertyXItem *item = Item()) {
        item->UpdateData();
        RefreshRows();
    }
}

// Carries out at most one action, in the order Rebuild, Expand, Collapse, Refresh: an answer of
// Rebuild and Expand together only rebuilds. With refreshOnNone set, an answer without one of the
// first three bits refreshes the values.
void TDynamicPViewEditor::act(int actions, int rowId, bool refreshOnNone)
{
    TPropertyXItem *item = Item();
    if (!item)
        return;
    if (actions & PropAction::Rebuild) {
        item->BuildFields();
        // BuildFields may change the table, so the rows are made anew from it and not just
        // refreshed.
        SetItem(item);
    } else if (actions & PropAction::Expand) {
        ExpandGroup(rowId, true);
    } else if (actions & PropAction::Collapse) {
        ExpandGroup(rowId, false);
    } else if (refreshOnNone || (actions & PropAction::Refresh)) {
        RefreshValues();
    }
}

// Lets the item judge an edit before it is stored. The edited value is first turned into text by
// the kind of the committing field, so the item's hook gets one form for all kinds: an Integer
// edit of 42 arrives as "42". Without a committing field, or for a kind not listed, the text is
// empty. Without an item, accept keeps the caller's value.
void TDynamicPViewEditor::CheckRowValue(int rowId, bool &accept)
{
    TPropertyXItem *item = Item();
    if (!item)
        return;
    accept = true;
    const TPropEditorField *f = CommittingField();
    QString text;
    switch (f ? f->Kind : 0) {
    case PropKind::Text:
    case PropKind::String:
    case PropKind::Password:
        text = EditedText;
        break;
    case PropKind::Hex:
        text = PropHexText(EditedInt);
        break;
    case PropKind::Real:
        text = PropRealText(EditedReal);
        break;
    case PropKind::Integer:
    case PropKind::Boolean:
    case PropKind::List:
    case PropKind::Color:
    case PropKind::ObjectList:
        text = QString::number(EditedInt);
        break;
    default:
        break;
    }
    item->LastEditedText = text;
    int actions = 0;
    item->FieldEditing(rowId, text, actions, accept);
    // The answered actions count only on a refusal; one without actions still refreshes the
    // values.
    if (!accept)
        act(actions, rowId, true);
}

void TDynamicPViewEditor::RowValueOutOfRange(const TPropEditorField *field)
{
    if (OnRefused)
        OnRefused(field, Edit()->text());
}

void TDynamicPViewEditor::RowTextRefused(const TPropEditorField *field, const QString &text)
{
    if (OnRefused)
        OnRefused(field, text);
}

void TDynamicPViewEditor::RowValueChanged(int rowId)
{
    TPropertyXItem *item = Item();
    if (!item)
        return;
    // Posted before the item's own hook runs. A second message follows below only when CommitField
    // returns 0, so a receiver can get two for one edit.
    PostXItemMessage(XItemMsg::FieldChanged, rowId, item->Id());
    item->SetModified(true);
    int actions = 0;
    item->FieldChanged(rowId, actions, this);
    if (item->CommitField(rowId) == 0)
        PostXItemMessage(XItemMsg::FieldChanged, rowId, item->Id());
    act(actions, rowId, true);
}

void TDynamicPViewEditor::RowButtonClicked(int rowId)
{
    TPropertyXItem *item = Item();
    if (!item)
        return;
    int actions = 0;
    item->FieldButtonClicked(rowId, actions, this);
    act(actions, rowId, true);
}

void TDynamicPViewEditor::FitValueColumn()
{
    // The fit is skipped while the grid is hidden.
    if (isVisible())
        TPropertyEditor::FitValueColumn();
}

void TDynamicPViewEditor::RowKeyDown(int &key, Qt::KeyboardModifiers shift)
{
    TPropertyXItem *item = Item();
    if (!item || !CurrentField())
        return;
    // Read before the hook runs, so the actions apply to the row where the key was pressed even if
    // the hook moves the selection.
    const int rowId = CurrentRowId();
    int actions = 0;
    item->FieldKeyDown(rowId, this, key, shift, actions);
    // Passes false, unlike the other handlers, so that ordinary typing does not refresh the grid
    // on every key.
    if (actions)
        act(actions, rowId, false);
}
