/*
 * Adds editing to the ladder viewer. Commands work at the cursor, change the program document and
 * refresh the view when the document reports success. Operand entry takes two steps:
 * OpenOperandEditor remembers the cell and lays the edit box over it, and the message posted at
 * the end of the entry leads to OperandEdited, which applies the text, reports a refusal or opens
 * the next entry. InsertElement fills the queue of entries for elements of several rows. Selecting
 * a cell also tells an open terminal display which operand it holds.
 */
#include "korvel/ladder/ui/TLadderEditor.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/TerminalOperand.h"
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/TFmAvail.h"
#include "korvel/ladder/ui/TFmPidProp.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMouseEvent>

namespace {

// The line a refused operand's message ends with.
constexpr int TextNoOperandOfType = 60101;
constexpr int TextCommentPrintsInPart = 60102;
constexpr int TextCommentPrintsInPartShort = 63900;
constexpr int TextLineDeleteTakesElements = 60125;

} // namespace

using namespace OperandTypeBit;

namespace {
// The two element codes for which ShowProperties has something to open.
constexpr int EveCode = 29;
constexpr int PidCode = 27;
constexpr int EditorHelpContext = 40310;
} // namespace

// The viewer base is complete before this body runs, which uses its context, its comment fields
// and its descriptions.
TLadderEditor::TLadderEditor(QWidget *ownerWindow, const EditorContext &context)
    : TLadderViewer(ownerWindow, context.Viewer), m_context(context)
{
    setObjectName(QStringLiteral("LadderEditor"));
    SetDocumentationEditable(true);
    m_descParams.OperandType = R;
    m_descParams.Numbers.fill(0);
    m_descParams.Columns.fill(1);
    // The editor is both parent and message owner of the field: Qt deletes the field with it, and
    // OperandEdited messages come to event below.
    m_editBox = new TLadderEditBox(this, this, m_ctx.Hardware, Descriptions(), m_ctx.Program, m_ctx.Env);
    // Stands in when no settings are given. It is declared outside the choice because the
    // reference below may be bound to it.
    AppPreferences defaults;
    const AppPreferences &s = m_ctx.Settings ? *m_ctx.Settings : defaults;
    QPalette pal = m_editBox->palette();
    // Red is in the lowest byte and blue in the third, so 0x0000FFFF is yellow. QColor's own
    // integer constructor reads the bytes in the opposite order.
    const auto colour = [](uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); };
    pal.setColor(QPalette::Base, colour(s.Colours[PcOpBack]));
    pal.setColor(QPalette::Text, colour(s.Colours[PcOpChar]));
    // Replaces the yellow and black that the field sets for itself.
    m_editBox->setPalette(pal);
    m_editBox->State().SetXCount(m_ctx.Hardware ? m_ctx.Hardware->TextCount() : 0);
    m_editBox->State().SetTagEntryAllowed(TagsShown());
    // The hint follows a comment while it is typed.
    for (QPlainTextEdit *memo : m_memos)
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
            // Text changes in the other comment fields are ignored, since the hint belongs to the
            // comment under the cursor.
            if (memo == m_activeMemo)
                ShowCursorInfo();
        });
}

namespace {

// One measure serves all editors. As a function static it is built at the first call, so it can be
// set whatever the order in which other statics are initialised.
TLadderEditor::PrintedCommentMeasure &printedCommentMeasure()
{
    static TLadderEditor::PrintedCommentMeasure measure;
    return measure;
}

} // namespace

void TLadderEditor::SetPrintedCommentMeasure(PrintedCommentMeasure measure)
{
    // Setting an empty function turns the hints off, because the count then comes back as -1.
    printedCommentMeasure() = std::move(measure);
}

// Gives how many characters of a comment fit in print, or -1 when no measure is set. Carriage
// returns are removed before measuring, and a row count outside 1 to MaxHeight is brought to the
// nearer end, so 0 rows is measured as 1.
int TLadderEditor::PrintedCommentCharacters(const QString &text, int rows)
{
    if (!printedCommentMeasure())
        return -1;
    QString plain = text;
    plain.remove(QLatin1Char('\r'));
    return printedCommentMeasure()(plain, std::clamp(rows, 1, LadderDocEntry::MaxHeight));
}

QString TLadderEditor::CommentPrintHint(QString *whole) const
{
    // Cleared before any early return, so a caller never keeps the long text of an earlier
    // comment.
    if (whole)
        whole->clear();
    const int line = CursorLine();
    const TLadderDocument *p = Program();
    const LadderDocEntry *doc = p ? p->FindDocumentation(line) : nullptr;
    if (!doc)
        return QString();
    QString text = doc->Text;
    // While the comment is being typed, its field may be ahead of the document, so the field's
    // text is measured. The height still comes from the document.
    if (m_activeMemo && m_activeMemo->property("line").toInt() == line)
        text = m_activeMemo->toPlainText();
    const int total = DocumentationCharacters(text);
    const int printed = PrintedCommentCharacters(text, doc->Height);
    // With 120 of 300 characters printed there is a hint; with 300 of 300, or without a measure,
    // there is none.
    if (printed < 0 || printed >= total)
        return QString();
    if (whole)
        *whole = LoadText(TextCommentPrintsInPart).arg(printed).arg(total);
    return LoadText(TextCommentPrintsInPartShort).arg(printed).arg(total);
}

void TLadderEditor::ShowCursorInfo()
{
    TLadderViewer::ShowCursorInfo();
    // The panel's share of the status bar holds the short form; the tip says it whole.
    QString whole;
    // Both texts are set on each call, even when empty, so that the hint goes away when the cursor
    // leaves the comment. The tip is set second because the first call fills it.
    m_panels1[5]->setText(CommentPrintHint(&whole));
    m_panels1[5]->setToolTip(whole);
}

TLadderEditor::~TLadderEditor() = default;

bool TLadderEditor::IsEditing() const
{
    // An open comment counts as editing just as an operand entry does.
    return m_editBox->IsEditing() || IsDocumentationActive();
}

int TLadderEditor::LayoutCells(int width, int height)
{
    const int status = TLadderViewer::LayoutCells(width, height);
    QRect r;
    // The field is laid over this same kind of rectangle, so its font has to follow each new
    // layout. The minimum of 6 also keeps the size above zero, which setPixelSize requires.
    if (CellRect(CursorLine(), CursorColumn(), r) == 0) {
        QFont f = m_editBox->font();
        f.setPixelSize(std::max(r.height(), 6));
        m_editBox->setFont(f);
    }
    return status;
}

QString TLadderEditor::OperandDescriptionText(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    // Type 0 means that the element takes no operand, so there is nothing to look up.
    if (!cell || TBaseLadElement::OperandType(*cell) == 0)
        return QString();
    return Descriptions()->DescriptionText(TBaseLadElement::OperandType(*cell), TBaseLadElement::OperandNumber(*cell));
}

QString TLadderEditor::OperandTagText(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell || TBaseLadElement::OperandType(*cell) == 0)
        return QString();
    return Descriptions()->GetTag(TBaseLadElement::OperandType(*cell), TBaseLadElement::OperandNumber(*cell));
}

int TLadderEditor::RetentiveMark(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    return cell ? LadderProjectQueries::MemoryArea(TBaseLadElement::OperandType(*cell),
                                                   TBaseLadElement::OperandNumber(*cell), m_ctx.Project)
                : 0;
}

int TLadderEditor::DeleteBlock()
{
    return showStatus(TLadderViewer::DeleteBlock());
}

int TLadderEditor::SaveIfModified(bool &saved)
{
    // Cleared first, so the caller reads false if the base returns without setting it.
    saved = false;
    return TLadderViewer::SaveIfModified(saved);
}

void TLadderEditor::InsertDocumentationClick()
{
    showStatus(InsertDocumentation());
}

void TLadderEditor::ToggleTagView()
{
    TLadderViewer::ToggleTagView();
    // Read after the base has switched the view. The edit box keeps its own copy of this setting
    // and would otherwise go on accepting entries by the old one.
    m_editBox->State().SetTagEntryAllowed(TagsShown());
}

// ---------------------------------------------------------------- operand entry

int TLadderEditor::OpenOperandEditor(int line, int column)
{
    m_editBox->SetOwner(this);
    QRect rect;
    // On failure nothing opens, and the remembered cell stays that of the previous entry.
    if (const int status = CellRect(line, column, rect))
        return status;
    // The result arrives later as a message, when the cursor may already be on another cell, so
    // the place is kept apart from the cursor.
    m_editLine = line;
    m_editColumn = column;
    m_editRect = rect;
    return m_editBox->Open(ScrollBar(), CellAt(line, column), rect);
}

void TLadderEditor::EditOperand()
{
    OpenOperandEditor(CursorLine(), CursorColumn());
}

bool TLadderEditor::event(QEvent *event)
{
    // The edit box posts this when the entry ends, so the entry is applied from the event loop and
    // not from inside the box's own key or focus handling.
    if (platform::MessageEvent::isMessage(event, ViewerMessage::OperandEdited)) {
        OperandEdited();
        return true;
    }
    return TLadderViewer::event(event);
}

void TLadderEditor::OperandEdited()
{
    // Zero means the entry was applied. A refusal brings the field back, a cancelled entry gives
    // no message, and any other status is shown. Except after a refusal, the next queued entry
    // follows.
    int status = m_editBox->Apply();
    if (status == 0) {
        Program()->SetModified(true);
        const LadderCell *cell = CellAt(m_editLine, m_editColumn);
        const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
        if (cell && TBaseLadElement::IsConstantType(type) && TBaseLadElement::IsOperandDefined(*cell)) {
            QString text;
            int flags = 0;
            int32_t value = 0;
            // A constant may be entered by a number that has no definition yet. The dialog then
            // opens so that it can be defined, and the second lookup tells whether that was done;
            // if not, its status is reported below.
            if (Descriptions()->GetConstant(type, TBaseLadElement::OperandNumber(*cell), text, flags, value) != 0) {
                SelectCell(m_editLine, m_editColumn);
                ShowOperandDescriptions(2, false);
                status = Descriptions()->GetConstant(type, TBaseLadElement::OperandNumber(*cell), text, flags, value);
            }
        }
        // With entries waiting, the next one selects its own cell further down.
        if (m_queue.empty())
            SelectCell(m_editLine, m_editColumn);
    }
    const bool refused = status == LadderStatus::ChannelNotAvailable || status == LadderStatus::OperandOutOfRange;
    if (refused) {
        // The refusal names what the configuration offers for the type typed.
        const QString range = m_editBox->State().ValidRange();
        // An operator message without a terminal says what the element needs.
        const QString reason = m_editBox->State().NoRangeReason();
        // The added line is the reason when there is no range but a reason is known, a general
        // text when there is neither, and otherwise the valid range.
        ShowMessageIdFilled(status, [&range, &reason](const QString &text) {
            if (range.isEmpty() && !reason.isEmpty())
                return text + QLatin1Char('\n') + reason;
            return text + QLatin1Char('\n') + (range.isEmpty() ? LoadText(TextNoOperandOfType) : LoadText(TextValidRange).arg(range));
        });
    } else if (status != 0 && status != LadderStatus::EntryCancelled) {
        showStatus(status);
    }
    // An operand the configuration does not offer is never written nor changed: the
    // field comes back with the user's text for correction.
    if (refused && isVisible()) {
        SelectCell(m_editLine, m_editColumn);
        // Selecting the cell may have scrolled the view, so the rectangle is asked for again. The
        // 2 extra pixels at the bottom are the same as in the box's Open.
        if (CellRect(m_editLine, m_editColumn, m_editRect) == 0)
            m_editBox->setGeometry(m_editRect.adjusted(0, 0, 0, 2));
        m_editBox->Resume();
        RefreshView();
        // Leaves the queue alone: the remaining rows of the element wait until this entry is
        // corrected or given up.
        return;
    }
    if (!m_queue.empty()) {
        // The pair is copied, not referenced, because erasing the front would leave a reference to
        // the wrong entry. It is removed before the entry opens, so the next message goes on with
        // the one after it.
        const auto [line, column] = m_queue.front();
        m_queue.erase(m_queue.begin());
        SelectCell(line, column);
        OpenOperandEditor(line, column);
    }
    RefreshChanged();
}

// ---------------------------------------------------------------- insertion and commands

int TLadderEditor::InsertElement(int code)
{
    TLadderDocument *p = Program();
    if (!p)
        return 0;
    const int line = CursorLine();
    int column = CursorColumn();
    int status = 0;
    // The horizontal link works as a toggle: on a cell that already holds one it is deleted,
    // elsewhere it is placed. No operand entry follows.
    if (code == LadderCode::HorizontalLink) {
        const LadderCell *cell = CellAt(line, column);
        if (cell && TBaseLadElement::ElementCode(*cell) == LadderCode::HorizontalLink)
            status = p->DeleteElement(line, column);
        else
            status = p->PlaceInstructionConnected(line, column, code);
    } else {
        // An element barred from the last column is refused there, while one that belongs there is
        // moved: with the cursor in column 3 it still goes to Columns - 1.
        const int rule = TBaseLadElement::InstructionColumnRule(code);
        if (rule == ColumnRule::NotLastColumn && column == LadderImage::Columns - 1)
            return LadderStatus::InvalidCellForElement;
        if (rule == ColumnRule::AlwaysLastColumn && column != LadderImage::Columns - 1)
            column = LadderImage::Columns - 1;
        status = p->PlaceInstructionConnected(line, column, code);
        if (status == 0) {
            // Also where the cursor stays: a row cut by the lower edge comes into view
            // with the operand entry over it.
            SelectCell(line, column);
            // Drops the rows still waiting from an earlier insertion, which would otherwise open
            // after this one.
            m_queue.clear();
            const int height = TBaseLadElement::FindInstruction(code).height;
            for (int i = 1; i < height && int(m_queue.size()) < QueueSize; ++i) {
                const LadderCell *cell = CellAt(line + i, column);
                if (cell && TBaseLadElement::OperandType(*cell) != 0)
                    m_queue.emplace_back(line + i, column);
            }
            RefreshChanged();
            // The result is not passed on: the element is in place even if its entry cannot open.
            OpenOperandEditor(line, column);
        }
    }
    if (status == 0)
        RefreshChanged();
    return status;
}

int TLadderEditor::ToggleLinkCommand(int)
{
    const int status = Program() ? Program()->ToggleVerticalLink(CursorLine(), CursorColumn()) : 0;
    if (status == 0)
        RefreshChanged();
    return status;
}

int TLadderEditor::FindCommand(int id)
{
    // Command 201 asks what to find; other ids repeat the search.
    return id == 201 ? ShowFindDialog() : FindNext();
}

int TLadderEditor::InsertCommand(int id)
{
    TLadderDocument *p = Program();
    if (!p)
        return 0;
    const int line = CursorLine(), column = CursorColumn();
    int status = 0;
    bool moved = false;
    switch (id) {
    case 208: status = p->InsertLine(line, false); break;
    case 222: status = p->InsertLine(line, true); break;
    case 216:
        // A shift can succeed without moving anything. The cursor follows only a real move, so it
        // stays on the shifted element.
        status = p->ShiftRight(line, column, moved);
        if (status == 0 && moved)
            SelectCell(line, column + 1);
        break;
    case 218:
        status = p->ShiftLeft(line, column, moved);
        if (status == 0 && moved)
            SelectCell(line, column - 1);
        break;
    default: return LadderStatus::CommandNotAvailable;
    }
    if (status == 0)
        RefreshChanged();
    return status;
}

int TLadderEditor::DeleteCommand(int id)
{
    TLadderDocument *p = Program();
    if (!p)
        return 0;
    const int line = CursorLine(), column = CursorColumn();
    int status = 0;
    // Only the two line deletions ask first. A refusal returns 0, so it is not reported as an
    // error.
    if ((id == 209 || id == 223) && !ConfirmLineDeleteTakesElements(line))
        return 0;
    switch (id) {
    case 209: status = p->DeleteLine(line, false); break;
    case 223: status = p->DeleteLine(line, true); break;
    case 217: status = p->DeleteElement(line, column); break;
    default: return LadderStatus::CommandNotAvailable;
    }
    if (status == 0)
        RefreshChanged();
    return status;
}

bool TLadderEditor::ConfirmLineDeleteTakesElements(int line)
{
    // An element of several lines goes whole with any of its lines: the user is told
    // which, and where they stand, before their other lines and operands go with it.
    QStringList crossed;
    for (int column = 0; column < LadderImage::Columns; ++column) {
        const LadderCell *cell = CellAt(line, column);
        // An element of one row is lost with the line anyway and is not listed.
        if (!cell || TBaseLadElement::ElementHeight(*cell) < 2)
            continue;
        const int top = line - TBaseLadElement::ElementRow(*cell);
        const int bottom = top + TBaseLadElement::ElementHeight(*cell) - 1;
        crossed << QStringLiteral("%1 (L: %2..%3, C: %4)")
                       .arg(TBaseLadElement::InstructionMnemonic(TBaseLadElement::ElementCode(*cell)))
                       .arg(top, 4, 10, QLatin1Char('0'))
                       .arg(bottom, 4, 10, QLatin1Char('0'))
                       .arg(column, 2, 10, QLatin1Char('0'));
    }
    // Nothing reaches beyond this line, so it is deleted without a question.
    if (crossed.isEmpty())
        return true;
    const QString where = QStringLiteral("%1").arg(line, 4, 10, QLatin1Char('0'));
    // Only Yes lets the deletion go on; closing the message in another way keeps the line.
    return ShowMessageIdFilled(TextLineDeleteTakesElements, [&](const QString &text) {
               return FillTextPlaces(text, {where, crossed.join(QStringLiteral(", "))});
           })
           == MrYes;
}

int TLadderEditor::ToggleContactCommand(int)
{
    const LadderCell *cell = CursorCell();
    if (!cell || !Program())
        return 0;
    const int code = TBaseLadElement::ElementCode(*cell);
    // Codes 2 and 3 change places, as do 22 and 23. Other codes give 0 and are left as they are.
    const int swapped = code == 2 ? 3 : code == 3 ? 2 : code == 22 ? 23 : code == 23 ? 22 : 0;
    if (swapped && Program()->ReplaceElementCode(CursorLine(), CursorColumn(), swapped) == 0)
        RefreshChanged();
    return 0;
}

int TLadderEditor::HelpCommand(int id)
{
    int context = EditorHelpContext;
    // Only command 212 looks at the element under the cursor; without a cell there it opens the
    // editor's general page as well.
    if (id == 212)
        if (const LadderCell *cell = CursorCell())
            context = TBaseLadElement::InstructionHelpContext(TBaseLadElement::ElementCode(*cell));
    return m_context.ShowHelp ? m_context.ShowHelp(context) : 0;
}

int TLadderEditor::AvailableOperandsCommand(int)
{
    TFmAvail dialog(window(), Program(), m_ctx.Project, m_ctx.Hardware);
    dialog.exec();
    return 0;
}

int TLadderEditor::ShowTerminalDisplay(int lParam)
{
    platform::postMessage(m_context.MainWindow, ViewerMessage::OpenTool, 2, lParam);
    // Delivers the main window's pending messages now instead of on return to the event loop, so
    // the display can be open before the next line selects the cell again and sends it the
    // operand.
    QCoreApplication::sendPostedEvents(m_context.MainWindow);
    SelectCell(CursorLine(), CursorColumn());
    return 0;
}

// ---------------------------------------------------------------- operand dialogs

void TLadderEditor::IdentifyOperand()
{
    FlushDocumentation();
    // The first argument says what the dialog is opened for: 1 here, 0 for a tag and 2 for a
    // constant.
    ShowOperandDescriptions(1, false);
}

void TLadderEditor::DefineTag()
{
    FlushDocumentation();
    ShowOperandDescriptions(0, false);
}

void TLadderEditor::SpecifyConstant()
{
    const LadderCell *cell = CursorCell();
    // Does nothing on an element whose operand is not a constant.
    if (cell && TBaseLadElement::IsConstantType(TBaseLadElement::OperandType(*cell)))
        ShowOperandDescriptions(2, false);
}

int TLadderEditor::pidLimit() const
{
    // The editor's own generation comes first when set (0 or more), then the project's. The result
    // is a count: 32 allows the numbers 0 to 31.
    const int generation = m_generation >= 0 ? m_generation : m_context.Viewer.Env ? m_context.Viewer.Env->Generation : 0;
    if (generation == 1 || generation == 2)
        return 8;
    if (generation == 3 || generation == 4)
        return 32;
    return 0; // no controller generation: no PID block can be edited
}

void TLadderEditor::ShowProperties()
{
    const LadderCell *cell = CursorCell();
    if (!cell)
        return;
    const int code = TBaseLadElement::ElementCode(*cell);
    const int number = TBaseLadElement::OperandNumber(*cell);
    if (code == PidCode) {
        // Number 8 is refused on generation 2, whose blocks run from 0 to 7, and so is an operand
        // not yet entered.
        if (number < 0 || number >= pidLimit() || !TBaseLadElement::IsOperandDefined(*cell)) {
            ShowMessageId(LadderStatus::InvalidPidId);
            return;
        }
        TFmPidProp dialog(window(), number, Program());
        // The dialog writes the record back itself; here the program is only marked as modified,
        // after any OK.
        if (dialog.exec() == QDialog::Accepted)
            Program()->SetModified(true);
    } else if (code == EveCode) {
        AppContext *app = m_context.Viewer.App;
        if (!app)
            return;
        // The display may not be open yet. The main window is asked for it and handles the request
        // at once, and the pointer is tested again because the window may still be missing.
        if (!app->TerminalDisplayWindow) {
            platform::postMessage(m_context.MainWindow, ViewerMessage::OpenTool, 2, -1);
            QCoreApplication::sendPostedEvents(m_context.MainWindow);
        }
        if (app->TerminalDisplayWindow)
            platform::postMessage(app->TerminalDisplayWindow, ViewerMessage::TerminalShow, number, 4);
    }
}

int TLadderEditor::SelectCell(int line, int column)
{
    // All selections made through this override pass here, so the display follows the cursor. The
    // message is only posted, so it is handled after the base has moved the cursor.
    postTerminalOperand(line, column);
    return TLadderViewer::SelectCell(line, column);
}

void TLadderEditor::postTerminalOperand(int line, int column)
{
    QObject *display = m_context.Viewer.App ? m_context.Viewer.App->TerminalDisplayWindow : nullptr;
    const LadderCell *cell = display ? CellAt(std::clamp(line, 0, 2999), std::clamp(column, 0, 9)) : nullptr;
    if (!cell)
        return;
    // Kind 0 means that the cell has nothing for the terminal, and the display keeps what it
    // shows.
    const int kind = TerminalOperandKind(*cell);
    if (kind)
        platform::postMessage(display, ViewerMessage::TerminalShow, TBaseLadElement::OperandNumber(*cell), kind);
}

void TLadderEditor::mouseDoubleClickEvent(QMouseEvent *)
{
    // The position of the click is not used: the entry opens on the cursor cell. Qt delivers the
    // first click of the pair as an ordinary press before this event.
    EditOperand();
}
