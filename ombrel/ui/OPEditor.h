#pragma once

#include "support/ui/TPropertyEditor.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <map>

class QTabWidget;
class TCustomDItem;
class TOPBase;
class TPreferenceItem;

// Base of Ombrel's item editors: a property grid on its own page of the main window's
// page control, with a caption-column width kept in a layout slot of a preference
// record. Rows are addressed by their position; each editor binds its rows to the
// item's record through small staging variables.
class TOPEditor : public TPropertyEditor
{
    Q_OBJECT
public:
    static constexpr int DefaultCaptionWidth = 140;
    static constexpr int RenameRequest = 51293;
    static constexpr int PreferencesChanged = 51252;

    struct Context {
        TOPBase *base = nullptr;
        QObject *mainWindow = nullptr;
        // The preference record holding the slot (it lives as long as the workspace).
        std::function<TPreferenceItem *()> prefs;
        int slotOffset = 0;
    };

    TOPEditor(const Context &context, QTabWidget *pages, const QString &caption, int helpId);

    void CreatePage(QTabWidget *pages, const QString &caption);
    // Caption column := the slot's width (a slot never written gives 140).
    void ApplyLayout();
    // Stores a changed caption width (and the selected row) in the slot.
    void RecordLayout();
    virtual void LeaveEditor() {}
    virtual void EnterEditor() {}
    virtual void ShowItem(TCustomDItem *item) = 0;
    virtual bool HandlesType(int type) const = 0;
    // Drops the item and its rows (the item is about to go).
    void Forget();
    // Lays the rows of the item shown out again (after it changed elsewhere, a rename), the
    // groups open or folded as they were and the keyboard on the same row.
    void ShowAgain();

    QWidget *Page() const { return m_page; }
    TCustomDItem *Item() const { return m_item; }
    int HelpId() const { return m_helpId; }
    int SlotWidth() const;
    // Called when RecordLayout stored a new width.
    std::function<void()> OnLayoutChanged;

    void FitValueColumn() override;
    void RowButtonClicked(int row) override;
    void RowValueChanged(int row) override;
    void CheckRowValue(int row, bool &accept) override;
    void RowValueOutOfRange(const TPropEditorField *field) override;
    void RowTextRefused(const TPropEditorField *field, const QString &text) override;
    // The refusal of a number outside a row's range: the row's caption and the range.
    static constexpr int TxOutOfRange = 62401;
    // The refusal of a text that is no number: the caption, the range and the text.
    static constexpr int TxNotANumber = 62443;

protected:
    // Says why a typed value was refused.
    void sayRefused(QString text);
    // Row building: start (remember the selected row, clear), staging variables, the
    // help row and the end (reselect, refresh).
    void beginRows(TCustomDItem *item);
    void endRows();
    int *intVar(int value);
    QString *textVar(const QString &value);
    double *realVar(double value);
    const QStringList *listVar(const QStringList &list);
    const PropObjectList *objectsVar(const PropObjectList &list);
    int lastRow() const { return FieldCount() - 1; }
    // What happens after the grid stored a row's value; the item is marked modified
    // first.
    void onChanged(std::function<void()> store);
    void onChangedAt(int row, std::function<void()> store) { m_stores[row] = std::move(store); }
    // What Ctrl on the last row does (the rows are rebuilt after it).
    void onToggle(std::function<void()> toggle) { m_toggles[lastRow()] = std::move(toggle); }
    // A check before a row's value is stored.
    void onCheck(std::function<bool()> check);
    // A name row: a new name is never stored by the grid but asked of the main window.
    void addNameRow();
    // An action-reference row (commands or macros by bit 31); Ctrl on it switches the
    // list. `ref` is read and written through the accessors.
    void addActionRow(int captionId, std::function<int32_t()> get, std::function<void(int32_t)> set,
                      int flags = 0);
    void requestRename(const QString &name);
    void post(int message, qint64 w = 0, qint64 l = 0);
    void markModified();
    int selectedIndex() const { return CurrentRowId(); }

    Context m_ctx;
    TCustomDItem *m_item = nullptr;

private:
    void ctrlKey(int key);

    QPointer<QWidget> m_page;
    int m_helpId;
    int m_rememberedRow = 0;
    QString m_helpText;
    std::deque<int> m_ints;
    std::deque<QString> m_texts;
    std::deque<double> m_reals;
    std::deque<QStringList> m_lists;
    std::deque<PropObjectList> m_objects;
    std::map<int, std::function<void()>> m_stores;
    std::map<int, std::function<bool()>> m_checks;
    std::map<int, std::function<void()>> m_toggles;
};
