/*
 * Sets up a table that edits in place and forces upper case in column 1, and gives its owner
 * access to text still being typed. The delegate prepares the line edit as it is created;
 * EditorText and CloseEditor later work on that same open widget.
 */
#include "korvel/ladder/ui/TDescGrid.h"
#include "support/CodePageText.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {

// Tags are upper case, up to 15 characters.
class TagDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(w); edit && index.column() == 1) {
            edit->setMaxLength(15);
            // textEdited fires for typing but not for setText, so the handler does not call
            // itself. setText moves the cursor to the end, hence the saved position.
            QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &t) {
                const int pos = edit->cursorPosition();
                edit->setText(CodePageText::UpperCase(t));
                edit->setCursorPosition(pos);
            });
        }
        return w;
    }
};

} // namespace

TDescGrid::TDescGrid(QWidget *parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("DescGrid"));
    setItemDelegate(new TagDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    verticalHeader()->hide();
}

QString TDescGrid::EditorText(int row, int column) const
{
    const QModelIndex index = model()->index(row, column);
    // Text in an open editor has not reached the item yet, so the editor is asked first.
    if (auto *edit = qobject_cast<QLineEdit *>(indexWidget(index)))
        return edit->text();
    const QTableWidgetItem *it = item(row, column);
    return it ? it->text() : QString();
}

void TDescGrid::CloseEditor()
{
    if (QWidget *editor = focusWidget(); editor && editor != this && isAncestorOf(editor)) {
        // Committing comes first, as closing alone would drop the typed text.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}
