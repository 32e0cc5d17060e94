// Find and replace in the ladder editor opened from the main window: a find that meets no
// use of its operand says so over the find dialog, in the editor, and the dialog stays
// for the next search, also after a replacement.

#include "korvel/app/tests/WorkFolderFixture.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TPlcDb.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

class EditorFind : public WorkFolderFixture
{
protected:
    void SetUp() override { SetUpWorkFolderWindow(); }
};

QString operandText(const LadderCell &cell)
{
    return TBaseLadElement::OperandLetter(TBaseLadElement::OperandType(cell))
           + QString::number(TBaseLadElement::OperandNumber(cell));
}

TEST_F(EditorFind, AFindWithNoHitSaysSoOverTheFindDialogWhichStaysForTheNextSearch)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("PROCURA")));
    window->Program()->Descriptor().ctrl.modelCode = env->PlcDb->Controllers().front().Code;
    window->UpdateActionStates();
    action("AcLadder")->trigger();
    auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    TLadderEditor *grid = editor->Editor();
    grid->FocusGrid();
    grid->SelectCell(0, 0);
    // A contact typed as a user types it.
    const auto typed = [&] {
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused : static_cast<QWidget *>(grid->ScrollBar());
    };
    QTest::keyClick(typed(), Qt::Key_A);
    ASSERT_TRUE(WaitFor([&] { return bool(grid->EditBox()->IsEditing()); }));
    QTest::keyClicks(grid->EditBox(), QStringLiteral("1"));
    QTest::keyClick(grid->EditBox(), Qt::Key_Return);
    const QString source = QStringLiteral("R1"), target = QStringLiteral("R7");
    ASSERT_TRUE(WaitFor([&] { return operandText(*grid->Program()->CellAt(0, 0)) == source; }));

    // The box with no hit is shown for real, as the program shows it.
    bool boxOverTheDialog = false, boxInTheEditor = false, dialogOpenUnderTheBox = false;
    RealBoxOnce box(
        presenter,
        [&](QMessageBox *b) {
            const BoxPlace place = BoxPlace::of(b);
            boxOverTheDialog = qobject_cast<TFmFind *>(place.window) != nullptr;
            boxInTheEditor = place.window && place.window->parentWidget()
                             && place.window->parentWidget()->window() == editor;
            auto *dialog = qobject_cast<TFmFind *>(place.window);
            dialogOpenUnderTheBox = dialog && dialog->isVisible();
            if (dialog)
                shot(dialog, QStringLiteral("EditorFind_dialog_under_the_no_hit_box"));
            shot(b, QStringLiteral("EditorFind_no_hit_box"));
            b->button(QMessageBox::Ok)->click();
        },
        [](const QString &text) { return text.contains(QStringLiteral("não utilizada")); });
    SetMessagePresenter(&box);
    bool stayed = false, closedOnHit = false;
    whenModal<TFmFind>([&](TFmFind *d) {
        // A replacement first: the contact's operand becomes another one.
        d->FindEdit()->setText(source);
        d->ReplaceEdit()->setText(target);
        d->findChild<QPushButton *>(QStringLiteral("BtReplace"))->click();
        // Then a find of an operand the program does not use.
        d->FindEdit()->setText(QStringLiteral("M5"));
        d->findChild<QPushButton *>(QStringLiteral("BtFind"))->click();
        stayed = d->isVisible() && QApplication::activeModalWidget() == d;
        // The next search, in the same dialog, finds the replaced operand.
        d->FindEdit()->setText(target);
        d->findChild<QPushButton *>(QStringLiteral("BtFind"))->click();
        closedOnHit = !d->isVisible();
        if (d->isVisible())
            d->reject();
    });
    grid->SelectCell(2, 5);
    QTest::keyClick(typed(), Qt::Key_F3);
    SetMessagePresenter(&presenter);
    ASSERT_TRUE(box.shown()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(boxOverTheDialog);
    EXPECT_TRUE(boxInTheEditor);
    EXPECT_TRUE(dialogOpenUnderTheBox);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(closedOnHit) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(operandText(*grid->Program()->CellAt(0, 0)), target);
    EXPECT_EQ(grid->CursorLine(), 0);
    EXPECT_EQ(grid->CursorColumn(), 0);
    FreeEditorWindow();
}

} // namespace
