#pragma once

#include "support/ui/TPropertyEditor.h"

class TCustomXItem;
class TPropertyXItem;

// A property grid that shows the property table of one item, routes the grid's hooks
// to the item's hooks and carries out the actions the item answers.
class TDynamicPViewEditor : public TPropertyEditor
{
    Q_OBJECT
public:
    explicit TDynamicPViewEditor(QWidget *parent = nullptr);

    // Shows the item's table; an item that is not a property item leaves the grid empty.
    void SetItem(TCustomXItem *item);
    TPropertyXItem *Item() const;
    void RefreshValues();

    void CheckRowValue(int rowId, bool &accept) override;
    void RowValueChanged(int rowId) override;
    void RowButtonClicked(int rowId) override;
    void FitValueColumn() override;
    void RowKeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void RowValueOutOfRange(const TPropEditorField *field) override;
    void RowTextRefused(const TPropEditorField *field, const QString &text) override;

    // Told of a typed text the grid refused (not a number, or outside the row's range);
    // the row keeps its value. Nothing is said without it.
    std::function<void(const TPropEditorField *field, const QString &typed)> OnRefused;

private:
    void act(int actions, int rowId, bool refreshOnNone);
    int m_itemId = 0; // looked up on each use: the item may be gone
};
