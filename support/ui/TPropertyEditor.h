#pragma once

#include "support/PropertyRows.h"
#include "support/TPropEditorField.h"
#include "support/ui/PropInPlaceEditors.h"

#include <QAbstractScrollArea>
#include <QColor>

#include <functional>
#include <memory>
#include <vector>

// What differs between builds of the grid: the numbers of the row kinds as callers
// see them, the status codes, how rows are addressed and the value colours.
struct PropertyGridConfig {
    // Caller's number of each kind, indexed by PropKind; -1 for a kind the build lacks.
    int kindNumbers[PropKind::Count] = {-1, 1, 2, 3, 4, 5, 6, 7, 8, -1, 10, -1, 12, 13, 14, 15};
    int noSuchField = 15440; // SetFieldVisible
    int noSuchGroup = 15494; // SetGroupExpanded
    int notAGroup = 15493;   // SetGroupExpanded
    // Rows addressed by their position (0 = first added) instead of their id.
    bool addressByIndex = false;
    // Every member row starts hidden, not only text rows.
    bool membersStartHidden = false;
    QColor valueColor = Qt::black;
    QColor readOnlyColor = Qt::red;

    int kindNumber(int kind) const { return kind >= 0 && kind < PropKind::Count ? kindNumbers[kind] : -1; }
    int kindOf(int number) const;

    static PropertyGridConfig korvel() { return {}; }
    // The older grid of the panel editor: kinds one lower, object list 8, its own
    // codes, rows by position, values in blue and read-only ones in dark red.
    static PropertyGridConfig ombrel();
};

// Opens the colour dialog: true with the chosen colour, false when cancelled.
using PropColorChooser = std::function<bool(const QColor &initial, QColor *chosen)>;
// Replaces the dialog every grid opens (tests inject one); null restores the dialog.
void SetPropColorChooser(PropColorChooser chooser);

// A two-column grid of properties, caption left and value right, each row bound to a
// caller's variable and edited in place.
class TPropertyEditor : public QAbstractScrollArea, public PropertyRowView
{
    Q_OBJECT
public:
    explicit TPropertyEditor(QWidget *parent = nullptr, const PropertyGridConfig &config = {});
    ~TPropertyEditor() override;

    const PropertyGridConfig &Config() const { return m_config; }

    // Hooks.
    virtual void CheckRowValue(int rowId, bool &accept);
    virtual void RowValueChanged(int rowId);
    virtual void RowButtonClicked(int rowId);
    virtual void FitValueColumn();
    virtual void RowKeyDown(int &key, Qt::KeyboardModifiers shift);
    // A typed number outside the row's range was refused (the old value stays); the
    // field tells the range. Nothing is said by default.
    virtual void RowValueOutOfRange(const TPropEditorField *field) { Q_UNUSED(field); }
    // A typed text the row's kind cannot take as a number was refused (the old value
    // stays): by default said as a value outside the range.
    virtual void RowTextRefused(const TPropEditorField *field, const QString &text)
    {
        Q_UNUSED(text);
        RowValueOutOfRange(field);
    }
    void RefreshRows() override;

    // Row adders; a null caption takes the text of the id.
    TPropEditorField *AddTextRow(int id, int maxLength, QString *buffer, int flags, const QString &caption = {});
    TPropEditorField *AddCaptionRow(int id, int flags, const QString &caption = {});
    TPropEditorField *AddIntegerRow(int id, int min, int max, int *value, int flags, const QString &caption = {});
    TPropEditorField *AddColorRow(int id, int *colour, int flags, const QString &caption = {});
    TPropEditorField *AddRealRow(int id, double *value, double min, double max, int flags,
                                 const QString &caption = {});
    TPropEditorField *AddListRow(int id, const QStringList *list, int *index, int flags, const QString &caption = {});
    TPropEditorField *AddBooleanRow(int id, const QString &textZero, const QString &textNonZero, int *value,
                                    int flags, const QString &caption = {});
    TPropEditorField *AddButtonRow(int id, QString *buffer, int flags, const QString &caption = {});
    TPropEditorField *AddStringButtonRow(int id, QString *text, int flags, const QString &caption = {});
    TPropEditorField *AddStringRow(int id, QString *text, int flags, const QString &caption = {});
    TPropEditorField *AddObjectListRow(int id, const PropObjectList *list, qint64 *object, int flags,
                                       const QString &caption = {});
    TPropEditorField *AddObjectListRow(int id, const PropObjectList *list, int *object, int flags,
                                       const QString &caption = {});
    // Replaces the list of an object-choice row; the "no such field" code when none.
    int SetRowList(int id, const PropObjectList *list);
    // Selects the row of the id, clamped to the rows there are.
    void SelectRow(int id);

    void ClearRows();
    void SetCaptionWidth(int width);
    int CaptionWidth() const { return m_captionWidth; }
    int SetFieldVisible(int id, bool visible) override;
    int SetGroupExpanded(int id, bool expanded);
    void ExpandGroup(int id, bool expanded) override;
    bool SelectField(int id);

    // State.
    int FieldCount() const { return int(m_fields.size()); }
    TPropEditorField *Field(int index) const;
    TPropEditorField *FieldById(int id) const;
    int VisibleCount() const { return m_visibleCount; }
    int RowCount() const;
    int SelectedRow() const { return m_selectedRow; }
    TPropEditorField *CurrentField() const { return m_current; }
    TPropEditorField *CommittingField() const { return m_committing; }
    int CurrentRowId() const;
    int RowId(const TPropEditorField *field) const;
    int RowOfField(const TPropEditorField *field) const;
    TPropEditorField *FieldAtRow(int row) const;
    int RowHeight() const { return m_rowHeight; }
    int ValueWidth() const { return m_valueWidth; }
    // Caller's kind number of a field.
    int KindNumber(const TPropEditorField *field) const { return m_config.kindNumber(field->Kind); }

    QString EditedText;
    int EditedInt = 0;
    double EditedReal = 0;
    qint64 EditedObject = 0;
    bool Changed = false;
    int HelpContext = -1;
    PropKeyCallback OnKey;
    // Called with Qt::Key_Control when Ctrl is pressed and released on the grid (or its
    // in-place editors) with no other key, click or shortcut between, so that a Ctrl
    // shortcut never reaches it; called first with the key for any other key pressed
    // with Ctrl held that reaches the grid itself.
    std::function<void(int key)> OnCtrlKey;
    // Stores what the in-place edit box holds and was not yet accepted, as Enter would;
    // false when the row refused it (the old value stays). A save calls it first.
    bool CommitPendingEdit();
    std::function<void(int context)> OnHelp;
    // Refuses typed characters above 127 in text rows.
    void SetAsciiOnly(bool ascii);

    TPropInPlaceEdit *Edit() const { return m_edit; }
    TPropInPlaceCBox *ComboBox() const { return m_combo; }
    TPropInPlaceButton *Button() const { return m_button; }

    QString CaptionHeader = QStringLiteral("Propriedade");
    QString ValueHeader = QStringLiteral("Valor");
    QColor BandTop{172, 172, 172};
    QColor BandBottom{95, 95, 95};
    QColor Silver{192, 192, 192};
    QColor ValueBackground{238, 238, 238};

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    TPropEditorField *addField(std::unique_ptr<TPropEditorField> field);
    void setVisibleNoRefresh(TPropEditorField *field, bool visible);
    bool showEditor(int row);
    bool selectRow(int row);
    void hideEditors();
    void focusEditor();
    int nextEditableRow(int row, int step) const;
    void moveRow(int step);
    void storeEdit(bool &accept);
    void storeChoice(int index);
    void buttonClicked();
    void updateScrollBar();
    void scrollToRow(int row);
    int topRow() const;
    int rowsThatFit() const;
    QRect valueCell(int row) const;
    int rowTop(int row) const;
    void drawText(QPainter &p, const QRect &cell, const QString &text, const QColor &colour, int indent,
                  Qt::Alignment align = Qt::AlignLeft);
    void editorKey(int &key, Qt::KeyboardModifiers shift);
    // Follows a lone Ctrl press: true from its press to its release while nothing else
    // came between; false again on any other key, shortcut, click or loss of focus.
    // True when the event ended a lone press.
    bool trackCtrl(QEvent *event);

    PropertyGridConfig m_config;
    std::vector<std::unique_ptr<TPropEditorField>> m_fields;
    int m_visibleCount = 0;
    int m_selectedRow = 1;
    TPropEditorField *m_current = nullptr;
    TPropEditorField *m_committing = nullptr;
    int m_captionWidth = 120;
    int m_valueWidth = 100;
    int m_rowHeight = 20;
    bool m_filling = false;
    bool m_resizing = false;
    bool m_ctrlAlone = false;
    TPropInPlaceEdit *m_edit;
    TPropInPlaceCBox *m_combo;
    TPropInPlaceButton *m_button;
};
