/*
 * Drives the ladder editor as a user would, with keys, clicks and commands, and checks the
 * program, the cursor, the message boxes and the painted pixels. EditorRig draws a program from a
 * text picture and puts an editor over it, and the fixture's recorder collects the texts of
 * message boxes and supplies the answers. Part of the editor's work runs through posted events, so
 * tests process events or wait for a condition before they look at the result. Tests that depend
 * on the keyboard focus first show the owner and wait until its window is active.
 */
#include "LadderPicture.h"
#include "LadderUiSupport.h"

#include "korvel/ladder/LadderClipboardBlock.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/ladder/ui/ViewerMessages.h"

#include <QAction>
#include <QClipboard>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QPaintEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <tuple>

using namespace OperandTypeBit;

namespace {

// An editor over its own program in a plain owner, outside any project.
struct EditorRig {
    // The order of the members matters: the editor is declared last and so destroyed first, while
    // its document, owner, main window and context still exist. Deleting it also takes it off the
    // owner's list of children, so the owner does not delete it a second time.
    TLadderDocument doc;
    QWidget owner;
    StandInMainWindow main;
    AppContext app;
    std::unique_ptr<TLadderEditor> editor;

    explicit EditorRig(const QStringList &rows = {})
    {
        // Drawing comes before the modified flag is reset and the receiver is set. A test
        // therefore starts with an unmodified document, and a later IsModified() speaks only of
        // the command under test.
        LadderPicture::draw(doc, 0, rows);
        doc.SetModified(false);
        doc.SetNotifyReceiver(&main);
        EditorContext ctx;
        ctx.MainWindow = &main;
        ctx.Viewer.Program = &doc;
        ctx.Viewer.App = &app;
        owner.resize(700, 500);
        editor = std::make_unique<TLadderEditor>(&owner, ctx);
        editor->setGeometry(0, 0, 700, 500);
        editor->RefreshView();
    }
    QStringList picture(int first, int count) const { return LadderPicture::picture(doc, first, count); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        // Keys go to the scroll bar, since that is the widget holding the focus while the grid is
        // in use. Processing events afterwards lets messages posted by the key take effect before
        // the caller checks.
        QTest::keyClick(editor->ScrollBar(), k, m);
        QCoreApplication::processEvents();
    }
};

const QString Rung = QStringLiteral("NOC=R1 - - - - - - - - RLY=R2");

} // namespace

class LadderEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clipboard belongs to the whole application, so what one test copies would otherwise
        // still be there in the next.
        QApplication::clipboard()->clear();
    }
    AnswerRecorder answers;
};

TEST_F(LadderEditor, CutAndPasteMovesTheLinesOnce)
{
    EditorRig rig({Rung, "NOC=R3 - - - - - - - - RLY=R4", "NOC=R5 - - - - - - - - RLY=R6"});
    const QStringList before = rig.picture(0, 3);
    rig.editor->SelectCell(0, 0);
    rig.key(Qt::Key_I, Qt::ControlModifier);
    rig.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(rig.editor->IsCutPending());
    rig.editor->SelectCell(3, 0);
    rig.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rig.picture(0, 3), (QStringList{before[1], before[2], before[0]}));
    EXPECT_FALSE(rig.editor->IsCutPending());
    // A later paste copies only.
    rig.editor->SelectCell(0, 0);
    rig.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(rig.picture(0, 4), (QStringList{before[0], before[1], before[2], before[0]}));
}

TEST_F(LadderEditor, ChangingTheMarksOrTheClipboardCancelsACut)
{
    EditorRig rig({Rung, "NOC=R3 - - - - - - - - RLY=R4"});
    rig.editor->SelectCell(0, 0);
    rig.key(Qt::Key_I, Qt::ControlModifier);
    rig.key(Qt::Key_X, Qt::ControlModifier);
    rig.editor->SelectCell(1, 0);
    rig.key(Qt::Key_F, Qt::ControlModifier); // the marked block grows: the cut is off
    EXPECT_FALSE(rig.editor->IsCutPending());
    // The cut is made again over the larger block, so that the clipboard change below has a
    // pending cut to cancel.
    rig.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(rig.editor->IsCutPending());
    QApplication::clipboard()->setText(QStringLiteral("outro programa"));
    // Waits instead of checking at once, as the notice of a clipboard change may arrive only
    // through the event loop.
    EXPECT_TRUE(waitFor([&] { return !rig.editor->IsCutPending(); }));
}

TEST_F(LadderEditor, AFailedMovePasteKeepsTheMarkedBlock)
{
    EditorRig rig({Rung, "NOC=R3 - - - - - - - - RLY=R4"});
    LadderPicture::draw(rig.doc, 2998, {Rung}); // one line of room left
    rig.editor->SelectCell(0, 0);
    rig.key(Qt::Key_I, Qt::ControlModifier);
    rig.editor->SelectCell(1, 0);
    rig.key(Qt::Key_F, Qt::ControlModifier);
    rig.key(Qt::Key_X, Qt::ControlModifier);
    rig.editor->SelectCell(5, 0);
    answers.texts.clear();
    rig.key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(answers.texts.isEmpty()); // the failure is shown
    EXPECT_EQ(rig.picture(0, 1), QStringList{LadderPicture::picture(rig.doc, 5, 1)});
    // The marks still cover both source lines, so the user can try again elsewhere without marking
    // them anew.
    EXPECT_EQ(rig.doc.BlockFirstLine, 0);
    EXPECT_EQ(rig.doc.BlockLastLine, 1);
}

TEST_F(LadderEditor, BlockDeleteKeepsTheFirstLinesDocumentation)
{
    EditorRig rig({Rung, "NOC=R3 - - - - - - - - RLY=R4", "NOC=R5 - - - - - - - - RLY=R6"});
    rig.doc.SetDocumentation(0, QStringLiteral("primeira"));
    rig.doc.SetDocumentation(1, QStringLiteral("segunda"));
    rig.doc.BlockFirstLine = 0;
    rig.doc.BlockLastLine = 1;
    EXPECT_EQ(rig.editor->BlockCommand(20), 0);
    EXPECT_EQ(rig.picture(0, 1), QStringList{"NOC=R5 - - - - - - - - RLY=R6"});
    EXPECT_EQ(rig.doc.DocumentationText(0), QStringLiteral("primeira"));
    // A last line below the first line is how the document says that no block is marked.
    EXPECT_LT(rig.doc.BlockLastLine, rig.doc.BlockFirstLine);
    // The change notice to the main window is waited for, not expected to be there when
    // BlockCommand returns.
    EXPECT_TRUE(waitFor([&] { return rig.main.received(ProjectPartMessage::Number, ProjectPartMessage::LadderProgram); }));
}

TEST_F(LadderEditor, ReadOnlyKeepsOnlyTheViewingKeys)
{
    EditorRig rig({Rung});
    rig.editor->SetReadOnly(true);
    rig.editor->SelectCell(0, 0);
    rig.key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_LT(rig.doc.BlockLastLine, rig.doc.BlockFirstLine);
    const bool tags = rig.editor->TagsShown();
    rig.key(Qt::Key_F2);
    EXPECT_NE(rig.editor->TagsShown(), tags);
    // F6 opens the operand entry in an editor that may be changed, and here it must do nothing.
    rig.key(Qt::Key_F6);
    EXPECT_FALSE(rig.editor->EditBox()->IsEditing());
    // The visibility of the menu items is worked out by this call, so it has to follow SetReadOnly
    // and come before the checks.
    rig.editor->UpdatePopupMenu();
    EXPECT_FALSE(rig.editor->PopupItem(17)->isVisible());
    EXPECT_TRUE(rig.editor->PopupItem(6)->isVisible());
}

TEST_F(LadderEditor, AnEmptiedMemoDeletesItsDocumentation)
{
    EditorRig rig({Rung});
    rig.doc.SetDocumentation(0, QStringLiteral("texto"));
    rig.owner.show();
    rig.owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.owner));
    rig.editor->RefreshView();
    QPlainTextEdit *memo = rig.editor->Memo(0);
    ASSERT_TRUE(memo->isVisible());
    memo->setFocus();
    ASSERT_TRUE(waitFor([&] { return rig.editor->IsDocumentationActive(); }));
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    // Moving the focus back to the grid ends the editing of the memo, and only then is its text
    // taken over. An empty text removes the entry altogether, hence HasDocumentation and not a
    // comparison with an empty string.
    rig.editor->FocusGrid();
    ASSERT_TRUE(waitFor([&] { return !rig.editor->IsDocumentationActive(); }));
    EXPECT_FALSE(rig.doc.HasDocumentation(0));
}

TEST_F(LadderEditor, ClicksOnDocumentationRowsDoNotMoveTheCursor)
{
    EditorRig rig({Rung, Rung});
    rig.doc.SetDocumentation(1, QStringLiteral("doc"));
    rig.editor->RefreshView();
    const auto &g = rig.editor->Geometry();
    // Display row 1 is line 1's documentation.
    QTest::mouseClick(rig.editor.get(), Qt::LeftButton, {}, QPoint(g.cellLeft(3) + 2, g.rowTop(1) + 2));
    EXPECT_EQ(rig.editor->CursorLine(), 0);
    EXPECT_EQ(rig.editor->CursorColumn(), 0);
    QTest::mouseClick(rig.editor.get(), Qt::LeftButton, {}, QPoint(g.cellLeft(3) + 2, g.rowTop(2) + 2));
    EXPECT_EQ(rig.editor->CursorLine(), 1);
    EXPECT_EQ(rig.editor->CursorColumn(), 3);
}

TEST_F(LadderEditor, ThreeRowInstructionAsksForEachOperand)
{
    EditorRig rig;
    rig.owner.show();
    rig.owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.owner));
    rig.editor->SelectCell(0, 2);
    ASSERT_EQ(rig.editor->InsertElement(12), 0); // ADD: three rows with operands
    QStringList texts;
    for (int row = 0; row < 3; ++row) {
        // The entry for each row opens by way of the event loop. If Escape on row 1 ended the
        // whole sequence, the wait for row 2 would time out here.
        ASSERT_TRUE(waitFor([&] { return rig.editor->EditBox()->IsEditing(); })) << row;
        EXPECT_EQ(rig.editor->CursorLine(), row);
        if (row == 1) {
            QTest::keyClick(rig.editor->EditBox(), Qt::Key_Escape); // cancelled: the next row still opens
        } else {
            // Only digits are typed, and the box already supplies the letter: "10" on row 0 reads
            // as M10.
            QTest::keyClicks(rig.editor->EditBox(), QString::number(10 + row));
            texts << rig.editor->EditBox()->text();
            QTest::keyClick(rig.editor->EditBox(), Qt::Key_Return);
        }
        // After a row is finished the box may already be open again for the next one, so IsEditing
        // alone could stay true throughout. A cursor that has moved on counts as finished too.
        ASSERT_TRUE(waitFor([&] { return !rig.editor->EditBox()->IsEditing() || rig.editor->CursorLine() > row; }));
    }
    // The last entry is applied when its end message arrives.
    ASSERT_TRUE(waitFor([&] { return TBaseLadElement::IsOperandDefined(*rig.doc.CellAt(2, 2)); }));
    // The cancelled row 1 keeps its part of the block without an operand, and the free cells of
    // the first line have been filled with links.
    EXPECT_EQ(rig.picture(0, 3),
              (QStringList{"- - ADD=M10 - - - - - - -", ". . : . . . . . . .", ". . :=M12 . . . . . . ."}));
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    EXPECT_EQ(texts, (QStringList{"M10", "M12"}));
}

TEST_F(LadderEditor, ColumnRulesOfInsertion)
{
    EditorRig rig;
    rig.editor->SelectCell(0, 3);
    ASSERT_EQ(rig.editor->InsertElement(4), 0); // a coil goes to the last column
    EXPECT_EQ(rig.editor->CursorColumn(), 9);
    // Inserting the coil opened its operand entry. It is closed, and its messages handled, before
    // the next insertion.
    rig.editor->EditBox()->Exit();
    QCoreApplication::processEvents();
    rig.editor->SelectCell(1, 9);
    // A contact is refused in the last column and not moved, unlike the coil, which is moved there
    // by itself.
    EXPECT_EQ(rig.editor->InsertElement(2), LadderStatus::InvalidCellForElement);
    // Toggling a contact that is a timer does nothing.
    LadderPicture::draw(rig.doc, 5, {"TMR", ":"});
    rig.editor->SelectCell(5, 0);
    const QStringList before = rig.picture(5, 2);
    // The command reports success although it changes nothing, so the picture is compared as well.
    EXPECT_EQ(rig.editor->ToggleContactCommand(213), 0);
    EXPECT_EQ(rig.picture(5, 2), before);
}

TEST_F(LadderEditor, CursorMovesPostTheOperandToAnOpenTerminalDisplay)
{
    EditorRig rig({"NOC=R7 NOC=M8 - - - - - - - RLY=R2"});
    StandInMainWindow display;
    rig.editor->SelectCell(0, 1); // closed display: nothing to post
    rig.app.TerminalDisplayWindow = &display;
    rig.editor->SelectCell(0, 0);
    rig.editor->SelectCell(0, 1);
    rig.editor->SelectCell(0, 2); // a link: no operand
    // The numbers are posted, not sent, so nothing is in the list until the events of the display
    // are delivered.
    QCoreApplication::sendPostedEvents(&display);
    // The display is declared after the rig and destroyed before it, so the context must let go of
    // the pointer first.
    rig.app.TerminalDisplayWindow = nullptr;
    ASSERT_EQ(display.messages.size(), 2u);
    EXPECT_EQ(display.messages[0], std::make_pair(ViewerMessage::TerminalShow, qint64(7)));
    EXPECT_EQ(display.messages[1], std::make_pair(ViewerMessage::TerminalShow, qint64(8)));
}

TEST_F(LadderEditor, PidPropertiesNeedAGenerationsIdentifier)
{
    EditorRig rig({"PID=T9", ":", ":"});
    rig.editor->SelectCell(0, 0);
    rig.editor->SetGeneration(1); // eight blocks: T9 is out of range
    answers.texts.clear();
    rig.editor->ShowProperties();
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("PID")));
    rig.editor->SetGeneration(0); // no generation: no block limit, refused too
    rig.editor->ShowProperties();
    // The list was not cleared in between: one text from each refusal.
    EXPECT_EQ(answers.texts.size(), 2);
}

// A replacement fills again only the grid rows of its two runs: the find dialog's grids
// must then show what a dialog opened afresh shows, row by row.
TEST_F(LadderEditor, AReplacementLeavesTheFindGridsAsAFreshDialogShowsThem)
{
    TLadderDocument doc;
    LadderPicture::draw(doc, 0, {"NOC=M20 NOC=M21 NOC=M22 NOC=M31 - - - - - RLY=M40", "NOC=R1 - - - - - - - - RLY=M23"});
    TOperandDescription descriptions;
    ASSERT_EQ(descriptions.SetDescription(M, 21, QStringLiteral("partida"), std::nullopt), 0);
    ASSERT_EQ(descriptions.SetDescription(M, 33, QStringLiteral("alvo"), std::nullopt), 0);
    // The dialog reports through this request (Result is read from it after each replacement), so
    // the request is declared first and outlives both dialogs.
    FindRequest request;
    request.Program = &doc;
    request.Descriptions = &descriptions;
    request.ReplaceAllowed = true;
    request.Advanced = true;
    request.OperandType = M;
    request.OperandNumber = 20;
    AppContext app;
    StandInMainWindow display; // the open terminal display
    app.TerminalDisplayWindow = &display;
    request.App = &app;

    // M20..M23 become M30..M33 (M31 is used: the question is answered Yes; M33 has a
    // description of its own), then M40 becomes M5 (a run below its source).
    const auto grids = [](TFmFind &d) {
        return std::make_pair(d.findChild<QTableView *>(QStringLiteral("SgSrc")),
                              d.findChild<QTableView *>(QStringLiteral("SgDst")));
    };
    const auto cell = [](QTableView *grid, int row, int column, int role) {
        return grid->model()->index(row, column).data(role);
    };
    // QIcon has no equality operator. Copies of one icon share their cache key, so equal keys mean
    // the same icon.
    const auto iconKey = [&cell](QTableView *grid, int row) {
        return qvariant_cast<QIcon>(cell(grid, row, 0, Qt::DecorationRole)).cacheKey();
    };
    TFmFind dialog(nullptr, request);
    dialog.show();
    // The first pass shifts four numbers by 10, M20..M23 to M30..M33. The second moves the single
    // M40 down to M5.
    for (const auto &[from, to, quantity] : {std::tuple{"M20", "M30", "4"}, std::tuple{"M40", "M5", "1"}}) {
        dialog.FindEdit()->setText(QLatin1String(from));
        dialog.ReplaceEdit()->setText(QLatin1String(to));
        dialog.QuantityEdit()->setText(QLatin1String(quantity));
        dialog.ReplaceClicked();
        ASSERT_EQ(request.Result, 0) << from;
    }
    // M31 now stands twice: once from M21, once as the operand that was there before.
    ASSERT_EQ(LadderPicture::picture(doc, 0, 2),
              (QStringList{"NOC=M30 NOC=M31 NOC=M32 NOC=M31 - - - - - RLY=M5", "NOC=R1 - - - - - - - - RLY=M33"}));
    // The display of the request's context hears of each run's last renumbered operand.
    QCoreApplication::sendPostedEvents(&display);
    // For the first run the value is 30, the lower end of M30..M33, and not 33.
    EXPECT_EQ(display.messages, (std::vector<std::pair<int, qint64>>{{ViewerMessage::TerminalRenumbered, 30},
                                                                     {ViewerMessage::TerminalRenumbered, 5}}));

    // Built after both replacements from the same program and descriptions, so its grids are
    // filled completely and serve as the reference.
    TFmFind fresh(nullptr, request);
    const auto [src, dst] = grids(dialog);
    const auto [freshSrc, freshDst] = grids(fresh);
    // findChild returns null when no child has that name, so this check has to come before the
    // grids are used.
    ASSERT_TRUE(src && dst && freshSrc && freshDst);
    for (const auto &[grid, expected] : {std::pair{src, freshSrc}, std::pair{dst, freshDst}}) {
        ASSERT_EQ(grid->model()->rowCount(), expected->model()->rowCount());
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            for (int col = 0; col < 2; ++col)
                for (int role : {int(Qt::DisplayRole), int(Qt::BackgroundRole)})
                    ASSERT_EQ(cell(grid, row, col, role), cell(expected, row, col, role)) << row;
            ASSERT_EQ(iconKey(grid, row), iconKey(expected, row)) << row;
        }
        EXPECT_EQ(grid->currentIndex().row(), expected->currentIndex().row());
    }
    // The rows of both runs did change.
    EXPECT_EQ(cell(src, 31, 1, Qt::DisplayRole).toString(), QStringLiteral("partida"));
    EXPECT_EQ(cell(src, 21, 1, Qt::DisplayRole).toString(), QString());
    // M20 is no longer used and M30 now is, so their icons must differ.
    EXPECT_NE(iconKey(src, 20), iconKey(src, 30));
}

// An operand entry takes the focus from the scroll bar and gives it back: the bar repaints
// only its handle (where a style marks the focus), never its whole groove, whose fill
// would run through the raster engine's thread pool.
TEST_F(LadderEditor, TheOperandEntryRepaintsOnlyTheScrollBarsHandle)
{
    // The 200 rungs make the document long, which keeps the handle short against the bar.
    QStringList rows;
    for (int n = 0; n < 200; ++n)
        rows << QStringLiteral("NOC=R%1 - - - - - - - - RLY=R%2").arg(n).arg(n + 300);
    EditorRig rig(rows);
    rig.owner.show();
    rig.owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.owner));
    TViewerScrollBar *bar = rig.editor->ScrollBar();
    rig.editor->SelectCell(100, 0);
    rig.editor->FocusGrid();
    ASSERT_TRUE(waitFor([&] { return bar->hasFocus(); }));

    struct PaintLog : QObject {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(e)->region();
            // Returning false lets the bar paint as usual, and the filter only adds up the
            // regions.
            return false;
        }
    } log;
    // The style needs the bar's current range, page step and value to work out where the handle
    // lies, so the option is filled from the bar.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    option.upsideDown = bar->invertedAppearance();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    // With a handle nearly as tall as the bar, a repaint of the groove could pass for one of the
    // handle.
    ASSERT_LT(handle.height(), bar->height() / 4);
    // Paints left over from showing and scrolling are finished before the filter starts to record.
    QCoreApplication::processEvents();
    bar->installEventFilter(&log);

    for (const Qt::Key k : {Qt::Key_F6, Qt::Key_Return}) {
        SCOPED_TRACE(k == Qt::Key_F6 ? "F6" : "Return");
        log.painted = QRegion();
        // The key goes to whichever widget has the focus: the bar for F6, the edit box for Return.
        QTest::keyClick(QApplication::focusWidget(), k);
        ASSERT_TRUE(waitFor([&] { return rig.editor->EditBox()->IsEditing() == (k == Qt::Key_F6); }));
        ASSERT_TRUE(waitFor([&] { return bar->hasFocus() == (k == Qt::Key_Return); }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The empty case is tested by itself, because QRect::contains is false for the null
        // rectangle of an empty region.
        EXPECT_TRUE(handle.contains(log.painted.boundingRect()) || log.painted.isEmpty())
            << "painted " << log.painted.boundingRect().height() << " of " << bar->height() << " pixels";
    }
    // The log goes out of scope before the rig, so it is taken off the bar while both exist.
    bar->removeEventFilter(&log);
}

// A rung that ends in no coil is drawn open: a red cross where its logic ends and no
// stub to the right rail on its line; closed with a coil, it is drawn as any rung.
TEST_F(LadderEditor, ARungWithoutCoilIsDrawnOpen)
{
    EditorRig rig({Rung, "NOC=R4 NOC=R5", "- - - - - - - - - ENP"});
    QCoreApplication::processEvents();
    ASSERT_EQ(rig.editor->OpenRungs().size(), 1u);
    EXPECT_EQ(rig.editor->OpenRungs()[0].line, 1);
    EXPECT_EQ(rig.editor->OpenRungs()[0].column, 1);
    const LadderViewLayout::Geometry &g = rig.editor->Geometry();
    const int c = g.cellSize;
    // A point just right of the tenth cell, where the line to the right rail is drawn. The pixels
    // there are compared between rows, so no colour has to be known in advance.
    const int stubX = 10 * c + g.leftMargin + 9;
    const auto stubY = [&](int row) { return int(c * 0.65 + 0.5) + g.rowTop(row); };
    // Counts pure red pixels from the middle of the given cell to the middle of the next, a window
    // around the cell's right edge where the logic ends. The bound on x keeps the last column
    // inside the image.
    const auto redAtEnd = [&](const QImage &img, int row, int column) {
        int red = 0;
        for (int y = g.rowTop(row); y < g.rowTop(row + 1); ++y)
            for (int x = g.cellLeft(column) + c / 2; x < g.cellLeft(column + 1) + c / 2 && x < img.width(); ++x)
                red += img.pixelColor(x, y) == QColor(Qt::red);
        return red;
    };
    QImage open = rig.editor->grab().toImage();
    saveScreenshot(rig.editor.get(), QStringLiteral("ladder_rung_without_coil_open"));
    EXPECT_GT(redAtEnd(open, 1, 1), 0);
    EXPECT_EQ(redAtEnd(open, 0, 1), 0);
    EXPECT_NE(open.pixelColor(stubX, stubY(1)), open.pixelColor(stubX, stubY(0))) << "no stub on the open line";
    // Row 0 ends in a coil and row 2 in the end of the program. Both are closed and must look
    // alike at the rail.
    EXPECT_EQ(open.pixelColor(stubX, stubY(2)), open.pixelColor(stubX, stubY(0)));

    LadderPicture::draw(rig.doc, 1, {"NOC=R4 NOC=R5 - - - - - - - RLY=R6"});
    // The program was changed behind the editor's back, so the editor has to be told before its
    // open rungs and picture are checked.
    rig.editor->RefreshChanged();
    EXPECT_TRUE(rig.editor->OpenRungs().empty());
    const QImage closed = rig.editor->grab().toImage();
    saveScreenshot(rig.editor.get(), QStringLiteral("ladder_rung_without_coil_closed"));
    EXPECT_EQ(redAtEnd(closed, 1, 1), 0);
    EXPECT_EQ(closed.pixelColor(stubX, stubY(1)), closed.pixelColor(stubX, stubY(0)));
}

// Deleting a line that a block of several lines runs through takes the whole block: the
// editor asks first, naming the block and its lines; No leaves the rungs as they were,
// Yes deletes the line with the block. A line of one-line elements goes without a word.
TEST_F(LadderEditor, DeletingALineThroughABlockAsksFirst)
{
    const QStringList rows{"NOC=R1 - ADD=M10 - - - - - - RLY=R2", ". . :=M11 . . . . . . .", ". . :=M12 . . . . . . .", Rung};
    struct Case {
        int line;
        int answer;
        bool deleted;
    };
    const Case cases[] = {{0, MbAnswer::No, false}, {1, MbAnswer::No, false}, {2, MbAnswer::No, false},
                          {1, MbAnswer::Yes, true}, {2, MbAnswer::Yes, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Each case gets a new rig, since a Yes changes the program.
        EditorRig rig(rows);
        const QStringList before = rig.picture(0, 4);
        // Column 5 lies outside the block, which stands in column 2, so the question depends on
        // the line alone.
        rig.editor->SelectCell(c.line, 5);
        answers.texts.clear();
        answers.answers = {c.answer};
        EXPECT_EQ(rig.editor->DeleteCommand(209), 0);
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("ADD (L: 0000..0002, C: 02)"))) << answers.texts[0].toStdString();
        EXPECT_TRUE(answers.texts[0].contains(QStringLiteral("%1").arg(c.line, 4, 10, QLatin1Char('0'))));
        EXPECT_EQ((answers.flags[0] & MbFlags::ButtonMask), MbFlags::YesNo);
        if (c.deleted) {
            // The block went whole; the rung below moved up by the deleted line.
            EXPECT_FALSE(rig.picture(0, 3).join('|').contains(QStringLiteral("ADD"))) << rig.picture(0, 3).join('|').toStdString();
            EXPECT_EQ(rig.picture(2, 1), QStringList{before[3]});
            EXPECT_TRUE(rig.doc.IsModified());
        } else {
            EXPECT_EQ(rig.picture(0, 4), before);
            EXPECT_FALSE(rig.doc.IsModified());
        }
    }
    // A line of one-line elements: deleted, nothing asked.
    EditorRig rig(rows);
    const QStringList before = rig.picture(0, 3);
    rig.editor->SelectCell(3, 0);
    answers.texts.clear();
    EXPECT_EQ(rig.editor->DeleteCommand(223), 0);
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_EQ(rig.picture(0, 3), before);
    EXPECT_FALSE(rig.picture(3, 1).join('|').contains(QStringLiteral("RLY")));
    EXPECT_TRUE(rig.doc.IsModified());
}

// A cell selected from elsewhere (a compile error's place, the next operand of a block)
// shows whole with its operand entry: a row cut by the lower edge scrolls into view,
// from the first page and from a page further down.
TEST_F(LadderEditor, ASelectedCellShowsWholeAboveTheLowerEdge)
{
    QStringList rows;
    for (int i = 0; i < 40; ++i)
        rows << Rung;
    // Different heights cut the lowest row at different places, so the rule is not tested for one
    // lucky size only.
    for (const int height : {500, 437, 611}) {
        for (const int top : {0, 20}) {
            for (int line = top; line < top + 12; ++line) {
                SCOPED_TRACE(QStringLiteral("height %1 top %2 line %3").arg(height).arg(top).arg(line).toStdString());
                EditorRig rig(rows);
                rig.editor->setGeometry(0, 0, 700, height);
                rig.editor->SelectCell(top, 0);
                ASSERT_EQ(rig.editor->TopLine(), top);
                rig.editor->SelectCell(line, 9);
                EXPECT_EQ(rig.editor->CursorLine(), line);
                QRect rect;
                ASSERT_EQ(rig.editor->CellRect(line, 9, rect), 0);
                // The twelve lines reach towards the lower edge. Where the cell would be cut off
                // there, the view has to scroll until its whole rectangle is inside.
                EXPECT_TRUE(rig.editor->rect().contains(rect)) << rect.bottom() << " > " << height;
                // Nothing moves that showed whole already.
                const int shownTop = rig.editor->TopLine();
                // The top line is already whole, so selecting it must leave the view alone.
                rig.editor->SelectCell(shownTop, 0);
                EXPECT_EQ(rig.editor->TopLine(), shownTop);
            }
        }
    }
}
