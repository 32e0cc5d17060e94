/*
 * Draws a ladder program as a grid of cells with documentation memos between the rows, and turns
 * keys, mouse, scroll bar and popup commands into cursor moves and document changes. LayoutCells
 * fixes the geometry, BuildRows binds cells and memos to program lines, and the paint methods draw
 * from that binding, so a change to the document needs RefreshView or RefreshChanged before it
 * shows. The cursor is kept as a top line plus a row on the screen, and the scroll bar holds their
 * sum, the cursor's line. The scroll bar also holds the keyboard focus for the grid. Comments
 * reach the program through the memos' text and focus events.
 */
#include "korvel/ladder/ui/TLadderViewer.h"

#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/ladder/LadderClipboardBlock.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderSymbols.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/ladder/ui/TFmOpDesc.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>

#include <algorithm>
#include <utility>

namespace V = LadderViewLayout;
namespace Block = LadderClipboardBlock;

namespace {

// The lowest byte is red, the next green, the third blue, the reverse of Qt's own QRgb order:
// 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor winColour(uint32_t v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The bar must come from statusBar(), because its layout is cast to QHBoxLayout unchecked. A width
// of 0 gives the label stretch 1, so it takes the space the fixed fields leave.
QLabel *panel(QWidget *bar, int width)
{
    auto *label = new QLabel(bar);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (width > 0)
        label->setFixedWidth(width);
    static_cast<QHBoxLayout *>(bar->layout())->addWidget(label, width > 0 ? 0 : 1);
    return label;
}

// The bar fills its own background, since the viewer is an opaque-paint widget and paintFrame
// starts filling only below the two bars.
QWidget *statusBar(QWidget *parent, const char *name)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QLatin1String(name));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    bar->setAutoFillBackground(true);
    return bar;
}

// A text id of 0 makes the item a separator.
struct PopupItemDef {
    int textId;
    const char *shortcut;
};
// An item's index here is also its command tag: the constructor connects by index, and
// ClipboardCommand takes 14 to 16 and BlockCommand 17 to 20. Moving an entry means changing those
// numbers, the ones in KeyDown too.
const PopupItemDef PopupDefs[TLadderViewer::PopupItems] = {
    {40458, "Ctrl+T"}, {40456, "F7"}, {40457, "F9"}, {40455, "Ctrl+Q"}, {40454, "F6"}, {0, nullptr},
    {40459, "F2"},     {40460, nullptr}, {0, nullptr}, {40461, nullptr}, {40462, "F5"}, {40463, nullptr},
    {40464, nullptr},  {0, nullptr},  {40465, "Ctrl+C"}, {40466, "Ctrl+X"}, {40467, "Ctrl+V"}, {40468, "Ctrl+I"},
    {40469, "Ctrl+F"}, {40470, "Ctrl+R"}, {40471, nullptr},
};

} // namespace

// The steps build on each other: cells before their colours, the status panels and scroll bar
// before any layout, the descriptions before the find and description parameters that keep plain
// pointers to them. Nothing is laid out here; the first resize, refresh or paint does that.
TLadderViewer::TLadderViewer(QWidget *ownerForm, const ViewerContext &context)
    : QWidget(ownerForm), m_ctx(context), m_owner(ownerForm)
{
    setObjectName(QStringLiteral("LadderViewer"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    // Called three times in this constructor: here for the viewer's own colours, then once the
    // cells exist, then once the memos exist.
    ApplyColours();

    if (m_ctx.Placement) {
        const EditorPlacement &pl = *m_ctx.Placement;
        m_topLine = std::clamp(int(pl.TopLine), 0, V::Lines - 1);
        m_cursorRow = std::clamp(int(pl.CursorLine) - m_topLine, 0, V::Lines - 1);
        if (m_cursorRow > 4) {
            m_topLine = std::clamp(int(pl.CursorLine) - 4, 0, V::Lines - 1);
            m_cursorRow = 4;
        }
        m_cursorColumn = std::clamp(int(pl.CursorColumn), 0, V::Columns - 1);
    }

    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Cells are stored row by row, so the cell of a row and column is at row * V::Columns +
    // column; m_painted uses the same index. The cells stay for the viewer's life and are only
    // bound to other program lines.
    m_cells.reserve(V::MaxRows * V::Columns);
    for (int r = 0; r < V::MaxRows; ++r)
        for (int c = 0; c < V::Columns; ++c)
            m_cells.push_back(std::make_unique<TGraphicCell>(r, c));
    m_painted.resize(m_cells.size());
    ApplyColours();

    m_statusBar1 = statusBar(this, "StatusBar1");
    // The first five fields have fixed widths; the sixth, with width 0, stretches over the rest.
    for (int i = 0; i < 6; ++i)
        m_panels1[size_t(i)] = panel(m_statusBar1, i < 5 ? std::array<int, 5>{55, 45, 45, 45, 150}[size_t(i)] : 0);
    m_panels1[2]->setAlignment(Qt::AlignCenter);
    m_panels1[3]->setAlignment(Qt::AlignCenter);
    m_statusBar2 = statusBar(this, "StatusBar2");
    m_panels2[0] = panel(m_statusBar2, 55);
    m_panels2[1] = panel(m_statusBar2, 0);

    m_scrollBar = new TViewerScrollBar(this);
    // The range covers program lines, because the bar's value is the cursor's line and not the top
    // line.
    m_scrollBar->setRange(0, V::Lines - 1);
    // The grid's focus sits on the scroll bar, so keys pressed while working in the grid arrive
    // there and are handed on to KeyDown.
    m_scrollBar->SetKeyHandler([this](QKeyEvent *e) { KeyDown(e); });
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &TLadderViewer::ScrollBarChange);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    for (int i = 0; i < PopupItems; ++i) {
        const PopupItemDef &d = PopupDefs[i];
        QAction *a = m_popup->addAction(d.textId ? LoadText(d.textId) : QString());
        if (!d.textId)
            a->setSeparator(true);
        if (d.shortcut) {
            a->setShortcut(QKeySequence(QLatin1String(d.shortcut)));
            a->setShortcutVisibleInContextMenu(true);
            // Widget context limits these shortcuts to the menu itself, so they serve as labels in
            // it; the grid's keys are handled by KeyDown.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        m_items[size_t(i)] = a;
    }
    for (int i : {TagItem, HexItem, DocItem})
        m_items[size_t(i)]->setCheckable(true);
    // The tick of the tag item is the state that TagsShown reads, so tags are on from the start.
    m_items[TagItem]->setChecked(true);
    m_items[DocItem]->setChecked(true);
    connect(m_popup, &QMenu::aboutToShow, this, [this] { UpdatePopupMenu(); });
    connect(m_items[0], &QAction::triggered, this, [this] { ShowProperties(); });
    connect(m_items[1], &QAction::triggered, this, [this] { IdentifyOperand(); });
    connect(m_items[2], &QAction::triggered, this, [this] { DefineTag(); });
    connect(m_items[3], &QAction::triggered, this, [this] { SpecifyConstant(); });
    connect(m_items[4], &QAction::triggered, this, [this] { EditOperand(); });
    // The checkable items tick themselves when clicked; the toggles do the ticking.
    for (int i : {TagItem, HexItem, DocItem})
        connect(m_items[size_t(i)], &QAction::triggered, this, [this, i] {
            // Takes back Qt's own tick so that the toggle's flip counts once: a ticked item is
            // unticked by the click, ticked again here, and unticked by the toggle.
            m_items[size_t(i)]->setChecked(!m_items[size_t(i)]->isChecked());
            if (i == TagItem)
                ToggleTagView();
            else if (i == HexItem)
                ToggleHexView();
            else
                ToggleDocumentationView();
        });
    connect(m_items[10], &QAction::triggered, this, [this] { InsertDocumentationClick(); });
    connect(m_items[11], &QAction::triggered, this, [this] { ResizeDocumentation(1); });
    connect(m_items[12], &QAction::triggered, this, [this] { ResizeDocumentation(-1); });
    for (int tag : {14, 15, 16})
        connect(m_items[size_t(tag)], &QAction::triggered, this, [this, tag] { ClipboardCommand(tag); });
    for (int tag : {17, 18, 19, 20})
        connect(m_items[size_t(tag)], &QAction::triggered, this, [this, tag] { BlockCommand(tag); });

    // A fixed pool of memos serves all comments; BuildRows gives each one a line, a text and a
    // place, and hides those left over. They share the grid's popup menu in place of the standard
    // edit menu.
    for (auto &memo : m_memos) {
        memo = new QPlainTextEdit(this);
        memo->setFrameStyle(QFrame::NoFrame);
        memo->setReadOnly(true);
        memo->hide();
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setFont(m_font);
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(memo, &QWidget::customContextMenuRequested, this,
                [this, memo](const QPoint &p) { m_popup->popup(memo->mapToGlobal(p)); });
        // This signal also fires when BuildRows sets a text; DocumentationTyped ignores that
        // because such a memo is not the active one.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] { DocumentationTyped(memo); });
        // The focus events caught by eventFilter mark the start and end of typing in a comment.
        memo->installEventFilter(this);
    }
    ApplyColours();

    m_descriptions = std::make_unique<TOperandDescription>();
    // The work copy of the descriptions: the project's, else the one in the environment's
    // work folder; without either the viewer starts with none.
    const QString odf = m_ctx.Project ? m_ctx.Project->GetWorkFilePath(QStringLiteral("ODF"))
                        : m_ctx.Env   ? WithSeparator(m_ctx.Env->WorkDir) + QStringLiteral("KORVEL_WP.ODF")
                                      : QString();
    // A failed load empties the entries only when it also left no file path; otherwise the object
    // stays as the load left it.
    if (odf.isEmpty() || (m_descriptions->Load(odf) != 0 && m_descriptions->FilePath().isEmpty()))
        m_descriptions->ClearEntries();
    if (m_ctx.Project && m_ctx.Project->Env())
        m_descriptions->SetWebSite(m_ctx.Project->Env()->WebSite);

    // Without a project there is no such object, and the find parameters below receive a null
    // pointer.
    if (m_ctx.Project)
        m_mmi = std::make_unique<TMmiApi>(&m_ctx.Project->Mmi());
    // The find dialog and FindNext share this one block, so the last operand searched for survives
    // between calls. Its pointers are borrowed from the viewer and its context.
    m_find.Program = m_ctx.Program;
    m_find.Descriptions = m_descriptions.get();
    m_find.Mmi = m_mmi.get();
    m_find.Hardware = m_ctx.Hardware;
    m_find.App = m_ctx.App;
    m_find.ReplaceAllowed = !m_readOnly;

    m_descParams.Program = m_ctx.Program;
    m_descParams.Descriptions = m_descriptions.get();

    // Once the clipboard holds something other than this viewer's own data, a pending cut is void:
    // the next paste must not delete the marked lines.
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (QApplication::clipboard()->mimeData() != m_ownClipboardData.data())
            m_cutPending = false;
    });
    const int sw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    m_scrollBar->setFixedWidth(sw);
    setMinimumSize(200, 120);
}

// Text still in the active memo is written to the program first. The memos are deleted later, as
// child widgets, by the base class; the filter comes off so that their focus events do not call
// back into a viewer being torn down.
TLadderViewer::~TLadderViewer()
{
    if (m_activeMemo)
        CommitDocumentation(m_activeMemo);
    for (auto *memo : m_memos)
        memo->removeEventFilter(this);
}

// ---------------------------------------------------------------- colours and layout

void TLadderViewer::ApplyColours()
{
    // The default preferences stand in when the context has no settings. Only the stored colours
    // and the memos' palettes change here; the grid shows them after the caller's next repaint.
    AppPreferences defaults;
    const AppPreferences &s = m_ctx.Settings ? *m_ctx.Settings : defaults;
    m_back = winColour(s.Colours[PcEdBack]);
    m_blockBack = winColour(s.Colours[PcEdSelBack]);
    m_symbol = winColour(s.Colours[PcEdLine]);
    m_cursor = winColour(s.Colours[PcCsColor]);
    m_symbolText = winColour(s.Colours[PcTxColor]);
    m_operand = winColour(s.Colours[PcOpColor]);
    m_docBack = winColour(s.Colours[PcDcBack]);
    m_docText = winColour(s.Colours[PcDcColor]);
    m_fill = winColour(s.Colours[PcAcLine]);
    for (auto &cell : m_cells) {
        cell->CursorColour = m_cursor;
        cell->SymbolColour = m_symbol;
        cell->SymbolTextColour = m_symbolText;
        cell->OperandColour = m_operand;
        cell->FillColour = m_fill;
    }
    for (auto *memo : m_memos) {
        // The memos do not exist yet at the constructor's first calls.
        if (!memo)
            continue;
        QPalette pal = memo->palette();
        pal.setColor(QPalette::Base, m_docBack);
        pal.setColor(QPalette::Text, m_docText);
        memo->setPalette(pal);
    }
}

// Adds the widths of the fixed fields and the gaps between them: 55 + 45 + 45 + 45 + 150 is 340,
// and four gaps of 2 make 348.
int TLadderViewer::StatusFieldsWidth() const
{
    const auto *layout = static_cast<const QHBoxLayout *>(m_statusBar1->layout());
    int width = 0;
    int fields = 0;
    for (const QLabel *panel : m_panels1) {
        // A field without a width of its own takes what is left.
        if (panel->maximumWidth() >= QWIDGETSIZE_MAX)
            continue;
        width += panel->maximumWidth();
        ++fields;
    }
    return width + std::max(fields - 1, 0) * layout->spacing();
}

// Sets the cells' size and left edge only. Their top edges and the memos' places come from
// BuildRows, which must follow every call.
int TLadderViewer::LayoutCells(int width, int height)
{
    const int sw = m_scrollBar->width();
    m_geometry = V::Layout(width, height, StatusBarHeight, StatusBarHeight, sw);
    for (auto &cell : m_cells) {
        cell->SetSize(m_geometry.cellSize);
        cell->Left = m_geometry.cellLeft(cell->Column);
    }
    // Qt refuses a pixel size of zero or less, and a very small window could lead to one, so the
    // text never goes below 6 pixels.
    m_font.setPixelSize(std::max(m_geometry.textHeight, 6));
    for (auto *memo : m_memos) {
        memo->setFont(m_font);
    }
    m_statusBar1->setGeometry(0, 0, width, StatusBarHeight);
    m_statusBar2->setGeometry(0, StatusBarHeight, width, StatusBarHeight);
    // The scroll bar runs from below both status bars to the lower edge; a window shorter than the
    // bars gives it height 0, not a negative one.
    m_scrollBar->setGeometry(width - sw, 2 * StatusBarHeight, sw, std::max(height - 2 * StatusBarHeight, 0));
    return 0;
}

void TLadderViewer::resizeEvent(QResizeEvent *)
{
    LayoutCells(width(), height());
    RefreshView();
}

// ---------------------------------------------------------------- rows

void TLadderViewer::BuildRows(int firstLine)
{
    // Binds the screen rows to program lines from firstLine on. The layout may settle on another
    // top line, so callers that care compare m_topLine afterwards. Nothing in the grid is
    // repainted here, and when the layout is not valid the earlier binding stays.
    TLadderDocument *prog = m_ctx.Program;
    // Gives the height in rows of a line's comment: 0 without one, and at least 1 for an existing
    // entry, so that an empty comment still has a memo to type in.
    const auto docHeight = [prog](int line) {
        const LadderDocEntry *e = prog ? prog->FindDocumentation(line) : nullptr;
        return e ? std::max(e->Height, 1) : 0;
    };
    V::Rows rows = V::BuildRows(firstLine, m_geometry.visibleRows, m_showDoc, docHeight);
    if (!rows.valid)
        return;
    {
        // Collects the rungs that end in no coil. The changed flag is only ever raised here and
        // stays up until RefreshChanged takes it, so a change found by one build is not lost if
        // another build follows.
        std::vector<IdleRung> open;
        if (prog)
            for (const IdleRung &r : FindIdleRungs(*prog))
                if (r.kind == IdleRung::NoCoil)
                    open.push_back(r);
        const auto same = [](const IdleRung &a, const IdleRung &b) {
            return a.line == b.line && a.column == b.column && a.firstLine == b.firstLine && a.lastLine == b.lastLine;
        };
        if (!std::equal(open.begin(), open.end(), m_openRungs.begin(), m_openRungs.end(), same))
            m_openRungsChanged = true;
        m_openRungs = std::move(open);
    }
    const int oldMemos = int(m_rows.memos.size());
    m_rows = rows;
    m_topLine = rows.topLine;
    int p = 0;
    for (int r = 0; r < V::MaxRows && r < m_geometry.visibleRows; ++r) {
        // The map holds the program row plus 1. An entry of 0 or less means that the screen row
        // shows no program line: with a comment two rows high above the second line, that line has
        // program row 1 but sits on screen row 3.
        const int k = rows.rowMap[size_t(r)];
        if (k <= 0)
            continue;
        p = k - 1;
        for (int c = 0; c < V::Columns; ++c) {
            TGraphicCell &cell = *m_cells[size_t(p * V::Columns + c)];
            cell.Top = m_geometry.rowTop(r);
            // The pointer refers to the program's own cell, or is null for none. After lines are
            // inserted or deleted the rows must be built again before the cells are used.
            cell.Cell = prog ? prog->CellAt(m_topLine + p, c) : nullptr;
            cell.HexDisplay = m_displayMode == 1;
        }
    }
    for (size_t d = 0; d < rows.memos.size(); ++d) {
        const V::Memo &m = rows.memos[d];
        QPlainTextEdit *memo = m_memos[d];
        memo->setGeometry(m_geometry.leftMargin + 3, m_geometry.rowTop(m.row), 10 * m_geometry.cellSize + 8,
                          m.height * m_geometry.cellSize);
        // The memo being typed in keeps its text, or its cursor and selection would be lost at
        // each refresh.
        if (memo != m_activeMemo) {
            QString text = prog ? prog->DocumentationText(m.line) : QString();
            // The program keeps comments with CR LF line ends, while the memo works with LF alone;
            // the two writing methods convert back.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            // Setting an unchanged text again would only cost a relayout of the memo.
            if (memo->property("line").toInt() != m.line || memo->property("text").toString() != text) {
                memo->setPlainText(text);
                memo->setProperty("text", text);
            }
            // From here on a set modified flag means that the user typed something, which is what
            // the writing methods test.
            memo->document()->setModified(false);
        }
        memo->setReadOnly(!m_docEditable || m_readOnly);
        // The memo carries its program line as a property; typing, committing and the comparison
        // above read it back.
        memo->setProperty("line", m.line);
        memo->show();
    }
    // The active memo is left visible, because hiding it would take its focus away in the middle
    // of typing.
    for (int d = int(rows.memos.size()); d < std::max(oldMemos, int(m_memos.size())); ++d)
        if (d < int(m_memos.size()) && m_memos[size_t(d)] != m_activeMemo)
            m_memos[size_t(d)]->hide();
    // Fewer program rows may fit than before, so the cursor row is pulled back into those shown.
    if (rows.programRows > 0)
        m_cursorRow = std::min(m_cursorRow, rows.programRows - 1);
    else
        m_cursorRow = 0;
    // A new page step repaints the whole bar: set it only when it changes.
    if (m_scrollBar->pageStep() != std::max(rows.programRows, 1))
        m_scrollBar->setPageStep(std::max(rows.programRows, 1));
    // With a frame height of 0 no cursor is drawn; MoveCursor sets the frame anew for the new
    // rows.
    m_frameHeight = 0;
}

// The full refresh: rebuilds the rows from the present top line and repaints the whole grid.
// RefreshChanged does the same with less painting. The cell size is still 0 before the first
// layout, so that is done here.
void TLadderViewer::RefreshView()
{
    if (m_geometry.cellSize <= 0)
        LayoutCells(width(), height());
    BuildRows(m_topLine);
    PaintRows();
}

// Rebuilds the rows and then repaints only the cells whose picture differs from what paintCell
// last recorded. Needs an existing layout and falls back to RefreshView without one.
void TLadderViewer::RefreshChanged()
{
    if (m_geometry.cellSize <= 0) {
        RefreshView();
        return;
    }
    BuildRows(m_topLine);
    // A rung opened or closed changes the rail and the open ends, not only its cells.
    if (std::exchange(m_openRungsChanged, false))
        update(QRect(0, 0, width() - m_scrollBar->width(), height()));
    for (int r = 0; r < V::MaxRows; ++r)
        for (int c = 0; c < V::Columns; ++c) {
            CellPicture &was = m_painted[size_t(r * V::Columns + c)];
            if (r >= m_rows.programRows) {
                // A row no longer shown: its place is cleared.
                if (was.valid)
                    update(was.rect);
                was.valid = false;
                continue;
            }
            const CellPicture now = pictureOf(r, c);
            if (was.valid && was == now)
                continue;
            // A cell that moved, for example because a comment above it grew, leaves its old place
            // to be repainted too.
            if (was.valid && was.rect != now.rect)
                update(was.rect);
            update(now.rect);
            // The record stays void until paintCell has painted the cell, so a second refresh
            // before that asks for it again.
            was.valid = false;
        }
    MoveCursor(m_cursorRow, m_cursorColumn);
}

// Moves the view to another first line. Scrolled() is told before the rows change, and only if the
// line differs. RefreshView then builds from m_topLine, the line the layout settled on.
void TLadderViewer::Rebuild(int firstLine)
{
    if (firstLine != m_topLine)
        Scrolled();
    BuildRows(firstLine);
    RefreshView();
}

// Only asks for the repaint; MoveCursor then sets the cursor frame, which BuildRows cleared, and
// the status panels.
void TLadderViewer::PaintRows()
{
    // The scroll bar repaints itself when its position or range changes.
    update(QRect(0, 0, width() - m_scrollBar->width(), height()));
    MoveCursor(m_cursorRow, m_cursorColumn);
}

// Both ends of the block count as marked. An empty block has its last line one before its first,
// such as 5 and 4, and so matches no line.
QColor TLadderViewer::rowBackground(int line) const
{
    const TLadderDocument *p = m_ctx.Program;
    return p && p->BlockFirstLine <= line && line <= p->BlockLastLine ? m_blockBack : m_back;
}

// Fills the background, then draws the two rails and the short pieces that join each row to them.
// The widget is opaque-paint, so Qt erases nothing: what is not filled here or covered by a cell
// keeps its old pixels.
void TLadderViewer::paintFrame(QPainter &painter, const QRegion &region)
{
    const int c = m_geometry.cellSize, m = m_geometry.leftMargin;
    const int x10 = 10 * c + m + 7, y0 = 2 * StatusBarHeight + 2, h = height();
    const int right = width() - m_scrollBar->width();
    // Only what is repainted: a cursor move repaints two cells, not the grid.
    const QRect area(0, 2 * StatusBarHeight, right, h);
    for (const QRect &r : region)
        if (const QRect f = r & area; !f.isEmpty())
            TGraphicCell::FillBanded(painter, f.x(), f.y(), f.width(), f.height(), m_back);
    painter.setPen(m_symbol);
    TGraphicCell::DrawLineBanded(painter, QPoint(m + 3, y0), QPoint(m + 3, h));
    TGraphicCell::DrawLineBanded(painter, QPoint(x10 + 4, y0), QPoint(x10 + 4, h));
    for (int i = 0; i < m_geometry.visibleRows; ++i) {
        const int yr = int(c * 0.65 + 0.5) + m_geometry.rowTop(i);
        painter.drawLine(m + 7, yr, m + 3, yr);
        // The line of a rung that ends in no coil does not reach the right rail.
        if (!isOpenRungLine(programLineOfRow(i)))
            painter.drawLine(x10, yr, x10 + 4, yr);
    }
}

// Tests whether the line belongs to a rung without a coil, both end lines included. A negative
// line is never open, so paintFrame draws its right-hand piece.
bool TLadderViewer::isOpenRungLine(int line) const
{
    if (line < 0)
        return false;
    return std::any_of(m_openRungs.begin(), m_openRungs.end(),
                       [line](const IdleRung &r) { return r.firstLine <= line && line <= r.lastLine; });
}

// Must run after the cells are painted, or they would cover the crosses. The rung's column picks
// the cell, and the painter is restored so that the red pen does not reach the cursor drawing.
void TLadderViewer::paintOpenEnds(QPainter &painter)
{
    // Where an open rung ends: a cross in the failure colour on the cell's right edge.
    painter.save();
    painter.setPen(QPen(QColor(Qt::red), 2));
    for (int r = 0; r < m_rows.programRows; ++r) {
        const int line = m_topLine + r;
        for (const IdleRung &rung : m_openRungs) {
            if (rung.line != line)
                continue;
            const TGraphicCell &cell = *m_cells[size_t(r * V::Columns + rung.column)];
            const int x = cell.Left + cell.Width - 1, y = int(cell.Height * 0.65 + 0.5) + cell.Top;
            // Half the size of the cross: an eighth of the cell height but at least 3 pixels, so 5
            // for a height of 40 and 3 for a height of 16.
            const int d = std::max(3, cell.Height / 8);
            painter.drawLine(x - d, y - d, x + d, y + d);
            painter.drawLine(x - d, y + d, x + d, y - d);
        }
    }
    painter.restore();
}

// Gathers what a cell's look depends on, for comparison with the last painting. The cell's content
// is copied, since a cell edited in place keeps its address and comparing pointers would miss the
// change.
TLadderViewer::CellPicture TLadderViewer::pictureOf(int row, int column)
{
    const TGraphicCell &cell = *m_cells[size_t(row * V::Columns + column)];
    const int line = m_topLine + row;
    CellPicture p;
    p.valid = true;
    p.present = cell.Cell != nullptr;
    if (cell.Cell)
        p.cell = *cell.Cell;
    // One pixel taller than the cell, like the area updateCells asks to repaint.
    p.rect = QRect(cell.Left, cell.Top, cell.Width, cell.Height + 1);
    p.state = CellDrawState(line, column);
    p.hex = cell.HexDisplay;
    p.back = rowBackground(line);
    p.text = CellOperandText(line, column, m_displayMode);
    return p;
}

// Draws one cell and records what the screen now shows. The record becomes valid only if the
// repainted region covers the cell's whole rectangle; an equal, valid record is kept even after a
// partial repaint.
void TLadderViewer::paintCell(QPainter &painter, int row, int column, const QRegion &region)
{
    const size_t at = size_t(row * V::Columns + column);
    CellPicture now = pictureOf(row, column);
    m_cells[at]->Draw(painter, &now.text, now.state, now.back);
    // A cell painted in part with a new picture keeps older pixels elsewhere: the next
    // refresh repaints it.
    CellPicture &was = m_painted[at];
    const bool same = was.valid && was == now;
    if (!same) {
        now.valid = QRegion(now.rect).subtracted(region).isEmpty();
        was = std::move(now);
    }
}

void TLadderViewer::paintEvent(QPaintEvent *event)
{
    // A paint can arrive before the layout matches the widget's size; geometry and rows are then
    // brought up to date first.
    if (m_geometry.clientWidth != width() || m_geometry.clientHeight != height()) {
        LayoutCells(width(), height());
        BuildRows(m_topLine);
    }
    QPainter painter(this);
    painter.setFont(m_font);
    const QRegion region = event->region();
    // The order matters: background and rails, then cells, then the crosses of open rungs, and the
    // cursor on top.
    paintFrame(painter, region);
    for (int r = 0; r < m_rows.programRows; ++r)
        for (int c = 0; c < V::Columns; ++c) {
            const TGraphicCell &cell = *m_cells[size_t(r * V::Columns + c)];
            if (region.intersects(QRect(cell.Left, cell.Top, cell.Width, cell.Height)))
                paintCell(painter, r, c, region);
        }
    paintOpenEnds(painter);
    // The frame spans all shown rows of an element that is several rows high; the second argument
    // tells the cursor's own row from the others.
    for (int k = 0; k < m_frameHeight; ++k) {
        const int row = m_frameFirst + k;
        m_cells[size_t(row * V::Columns + m_cursorColumn)]->DrawCursor(painter, row != m_cursorRow);
    }
    // Done once, so that keys reach the grid through the scroll bar as soon as the view appears.
    if (m_focusScrollBarAtFirstPaint) {
        m_focusScrollBarAtFirstPaint = false;
        m_scrollBar->setFocus();
    }
}

// Asks for a repaint of `count` cells in one column; rows and columns outside the grid are
// skipped, so a frame reaching past an edge does no harm.
void TLadderViewer::updateCells(int firstRow, int count, int column)
{
    for (int k = 0; k < count; ++k) {
        const int row = firstRow + k;
        if (row < 0 || row >= V::MaxRows || column < 0 || column >= V::Columns)
            continue;
        const TGraphicCell &cell = *m_cells[size_t(row * V::Columns + column)];
        update(QRect(cell.Left, cell.Top, cell.Width, cell.Height + 1));
    }
}

// Places the cursor on a row already laid out and does not scroll. The column must be within the
// grid, as it indexes the cells directly; SelectCell is the entry that clamps and scrolls.
int TLadderViewer::MoveCursor(int row, int column)
{
    // The old frame is asked to repaint before the members holding its position are overwritten.
    updateCells(m_frameFirst, m_frameHeight, m_cursorColumn);
    int rowInElement = 0, height = 1;
    if (row >= 0 && row < m_rows.programRows) {
        // On an element of several rows, the cursor's row within it and its height let the frame
        // enclose the whole element. An empty cell counts as one row.
        if (const LadderCell *cell = m_cells[size_t(row * V::Columns + column)]->Cell) {
            rowInElement = TBaseLadElement::ElementRow(*cell);
            height = TBaseLadElement::ElementHeight(*cell);
        }
    }
    const V::Frame f = V::CursorFrame(row, rowInElement, height, m_rows.programRows);
    m_frameFirst = f.first;
    m_cursorColumn = column;
    m_cursorRow = row;
    m_frameHeight = f.count;
    updateCells(m_frameFirst, m_frameHeight, m_cursorColumn);
    // Keeps the bar on the cursor's line without starting another scroll.
    if (m_topLine + m_cursorRow != m_scrollBar->value())
        setScrollPosition(m_topLine + m_cursorRow);
    ShowCursorInfo();
    return 0;
}

// Moves the cursor to a program line and column, scrolling if needed. Values outside the grid are
// clamped. A line already shown needs only MoveCursor; otherwise the view is laid out again with
// the cursor as near as possible to its present screen row.
int TLadderViewer::SelectCell(int line, int column)
{
    line = std::clamp(line, 0, V::Lines - 1);
    column = std::clamp(column, 0, V::Columns - 1);
    const int d = line - m_topLine;
    int status = 0;
    if (d >= 0 && d < m_rows.programRows) {
        status = MoveCursor(d, column);
    } else {
        m_cursorColumn = column;
        int t = line - m_cursorRow;
        if (t < 0) {
            t = 0;
            m_cursorRow = 0;
        }
        TLadderDocument *prog = m_ctx.Program;
        const auto docHeight = [prog](int l) {
            const LadderDocEntry *e = prog ? prog->FindDocumentation(l) : nullptr;
            return e ? std::max(e->Height, 1) : 0;
        };
        for (;;) {
            const int n = V::RowsFitting(t, m_geometry.visibleRows, m_showDoc, docHeight);
            if (n == 0) {
                // Nothing is laid out yet: the first layout starts at the cell.
                m_topLine = line;
                m_cursorRow = 0;
                return 0;
            }
            if (line < t + n)
                break;
            ++t;
        }
        // Set before Rebuild, which clamps this row and draws the cursor from it.
        m_cursorRow = line - t;
        Rebuild(t);
    }
    // The last row laid out may be cut by the lower edge: the view moves on until the
    // cursor's row, and the operand entry over it, shows whole.
    while (m_cursorRow > 0 && m_cursorRow < m_rows.programRows && !rowWhole(m_cursorRow)) {
        const int top = m_topLine;
        m_cursorRow = line - (top + 1);
        Rebuild(top + 1);
        // If the layout did not take the new top line, the next pass would repeat the same step
        // without end.
        if (m_topLine != top + 1)
            break;
    }
    if (m_topLine + m_cursorRow != m_scrollBar->value())
        setScrollPosition(m_topLine + m_cursorRow);
    return status;
}

bool TLadderViewer::rowWhole(int row) const
{
    return m_cells[size_t(row * V::Columns)]->Top + m_geometry.cellSize <= height();
}

// setValue emits valueChanged at once; the flag makes ScrollBarChange ignore changes that come
// from the viewer itself.
void TLadderViewer::setScrollPosition(int position)
{
    m_internalScroll = true;
    m_scrollBar->setValue(position);
    m_internalScroll = false;
}

// Does nothing here; Rebuild calls it before it goes to another top line.
void TLadderViewer::Scrolled() {}

void TLadderViewer::GetCursor(int &line, int &column) const
{
    line = m_topLine + m_cursorRow;
    column = m_cursorColumn;
}

// Null without a program, so callers test the result before reading a cell.
LadderCell *TLadderViewer::CellAt(int line, int column)
{
    return m_ctx.Program ? m_ctx.Program->CellAt(line, column) : nullptr;
}

LadderCell *TLadderViewer::CursorCell()
{
    return CellAt(CursorLine(), m_cursorColumn);
}

// Gives the area of a cell's operand text in widget coordinates. It works only for lines now on
// the screen; on a status other than 0 the rectangle is left untouched.
int TLadderViewer::CellRect(int line, int column, QRect &rect)
{
    const int row = line - m_topLine;
    if (row < 0 || row >= m_rows.programRows || column < 0 || column >= V::Columns)
        return LadderStatus::InvalidCell;
    const TGraphicCell &cell = *m_cells[size_t(row * V::Columns + column)];
    int left = 0, top = 0;
    if (const int status = cell.OperandTextOrigin(left, top))
        return status;
    // Built from two corners, both of which belong to a QRect: for a cell 40 wide with text at 100
    // the right edge is 138 and the width 39.
    rect = QRect(QPoint(left, top), QPoint(left + cell.Width - 2, top + cell.TextHeight()));
    return 0;
}

// ---------------------------------------------------------------- cell texts

QString TLadderViewer::CellOperandText(int line, int column, int displayMode)
{
    // The tag replaces the operand's own text only when tags are shown, the operand is defined and
    // the tag is not empty. An empty cell gives an empty text.
    const LadderCell *cell = CellAt(line, column);
    if (!cell)
        return QString();
    TBaseLadElement el;
    el.HexDisplay = displayMode == 1;
    QString text;
    el.OperandText(*cell, text);
    if (TagsShown() && TBaseLadElement::OperandType(*cell) != 0 && TBaseLadElement::IsOperandDefined(*cell)) {
        const QString tag = OperandTagText(line, column);
        if (!tag.isEmpty())
            return tag;
    }
    return text;
}

// Every cell gets the same state here, whatever its line and column.
int TLadderViewer::CellDrawState(int, int)
{
    return LadderSymbols::EndState;
}

// ShowCursorInfo knows the values 1 and 2, each with a text of its own, and leaves the panel empty
// for the 0 returned here. The editor overrides it.
int TLadderViewer::RetentiveMark(int, int)
{
    return 0;
}

bool TLadderViewer::TagsShown() const
{
    return m_items[TagItem]->isChecked();
}

void TLadderViewer::ShowCursorInfo()
{
    const int line = CursorLine();
    m_panels1[0]->setText(QStringLiteral("L: %1").arg(line, 4, 10, QLatin1Char('0')));
    m_panels1[1]->setText(QStringLiteral("C: %1").arg(m_cursorColumn, 2, 10, QLatin1Char('0')));
    m_panels1[2]->setText(LoadText(m_displayMode == 1 ? 40474 : 40475));
    const int mark = RetentiveMark(line, m_cursorColumn);
    m_panels1[3]->setText(mark == 1 ? LoadText(40472) : mark == 2 ? LoadText(40473) : QString());
    const QString tag = OperandTagText(line, m_cursorColumn);
    m_panels1[4]->setText(tag.isEmpty() ? QString() : QStringLiteral("TAG: ") + tag);
    // The second bar shows the operand's own text even while the grid shows tags, as the tag has
    // its field in the first bar.
    QString operand;
    if (const LadderCell *cell = CellAt(line, m_cursorColumn)) {
        TBaseLadElement el;
        el.HexDisplay = m_displayMode == 1;
        el.OperandText(*cell, operand);
    }
    m_panels2[0]->setText(operand);
    m_panels2[1]->setText(OperandDescriptionText(line, m_cursorColumn));
}

// Bars are counted from 1 and fields from 0; other numbers give an empty text.
QString TLadderViewer::StatusText(int bar, int index) const
{
    if (bar == 1 && index >= 0 && index < 6)
        return m_panels1[size_t(index)]->text();
    if (bar == 2 && index >= 0 && index < 2)
        return m_panels2[size_t(index)]->text();
    return QString();
}

// ---------------------------------------------------------------- toggles and popup

void TLadderViewer::ToggleTagView()
{
    // Flipping the tick is the whole change of state, as TagsShown reads it from the menu item.
    m_items[TagItem]->setChecked(!m_items[TagItem]->isChecked());
    RefreshView();
}

void TLadderViewer::ToggleHexView()
{
    m_items[HexItem]->setChecked(!m_items[HexItem]->isChecked());
    // Mode 1 is hexadecimal. BuildRows passes it to the cells, so the refresh below is what makes
    // it show.
    m_displayMode = m_items[HexItem]->isChecked() ? 1 : 0;
    RefreshView();
}

void TLadderViewer::ToggleDocumentationView()
{
    m_items[DocItem]->setChecked(!m_items[DocItem]->isChecked());
    SetDocumentationView(m_items[DocItem]->isChecked());
}

// Can be called directly as well as from the toggle, so it sets the tick itself.
void TLadderViewer::SetDocumentationView(bool on)
{
    // Leaving the memo first writes its text to the program and ends its active state; BuildRows
    // would otherwise keep the active memo on screen with the comments turned off.
    if (!on && m_activeMemo)
        FocusGrid();
    m_items[DocItem]->setChecked(on);
    m_showDoc = on;
    RefreshView();
}

// Runs each time the menu is about to open and when the read-only state changes. An empty cursor
// cell counts as operand type 0 with no instruction flags. GetBlockState also posts the state to
// the owner, so the window's own commands are updated along the way.
void TLadderViewer::UpdatePopupMenu()
{
    bool copy = false, cut = false, paste = false;
    GetBlockState(copy, cut, paste);
    V::PopupInput in;
    in.readOnly = m_readOnly;
    in.memoActive = m_activeMemo != nullptr;
    const LadderCell *cell = CursorCell();
    in.operandType = cell ? TBaseLadElement::OperandType(*cell) : 0;
    in.copy = copy;
    in.cut = cut;
    in.paste = paste;
    in.lineHasDocumentation = m_ctx.Program && m_ctx.Program->HasDocumentation(CursorLine());
    in.documentationShown = m_showDoc;
    in.instructionFlags = cell ? TBaseLadElement::InstructionFlags(TBaseLadElement::ElementCode(*cell)) : 0;
    const V::PopupState s = V::PopupVisibility(in);
    for (int i = 0; i < PopupItems; ++i) {
        m_items[size_t(i)]->setVisible(s.visible[size_t(i)]);
        m_items[size_t(i)]->setEnabled(s.enabled[size_t(i)]);
    }
}

// Turning it on also ends comment editing, and turning it off does not bring that back. The memos
// take on the new state at the next BuildRows.
void TLadderViewer::SetReadOnly(bool on)
{
    m_readOnly = on;
    if (on)
        m_docEditable = false;
    m_find.ReplaceAllowed = !on;
    UpdatePopupMenu();
}

// ---------------------------------------------------------------- keys and mouse

void TLadderViewer::KeyDown(QKeyEvent *event)
{
    // Other modifiers are masked out; the keypad one would otherwise keep the arrow keys of the
    // numeric pad from counting as unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const int key = event->key();
    const V::Position cursor{CursorLine(), m_cursorColumn};
    V::Position target = cursor;
    bool consumed = false;
    // In read-only mode the editing keys do nothing but still count as handled, so they are not
    // passed on. The numbers are the tags of the matching popup items.
    if (ctrl) {
        consumed = true;
        switch (key) {
        case Qt::Key_C: if (!m_readOnly) ClipboardCommand(14); break;
        case Qt::Key_F: if (!m_readOnly) BlockCommand(18); break;
        case Qt::Key_I: if (!m_readOnly) BlockCommand(17); break;
        case Qt::Key_Q: if (!m_readOnly) SpecifyConstant(); break;
        case Qt::Key_R: if (!m_readOnly) BlockCommand(19); break;
        case Qt::Key_T: ShowProperties(); break;
        case Qt::Key_V: if (!m_readOnly) ClipboardCommand(16); break;
        case Qt::Key_X: if (!m_readOnly) ClipboardCommand(15); break;
        default: consumed = false; break;
        }
    }
    if (!consumed && mods == Qt::NoModifier) {
        consumed = true;
        switch (key) {
        case Qt::Key_F2: ToggleTagView(); break;
        case Qt::Key_F5: if (!m_readOnly) InsertDocumentationClick(); break;
        case Qt::Key_F6: if (!m_readOnly) EditOperand(); break;
        case Qt::Key_F7: IdentifyOperand(); break;
        case Qt::Key_F9: DefineTag(); break;
        case Qt::Key_Left: target = V::Navigate(V::NavKey::Left, false, cursor, 0, 0); break;
        case Qt::Key_Right: target = V::Navigate(V::NavKey::Right, false, cursor, 0, 0); break;
        case Qt::Key_Up: target = V::Navigate(V::NavKey::Up, false, cursor, 0, 0); break;
        case Qt::Key_Down: target = V::Navigate(V::NavKey::Down, false, cursor, 0, 0); break;
        // The page step is the number of program rows BuildRows last laid out, so a page gets
        // shorter where comments take up room.
        case Qt::Key_PageUp: target = V::Navigate(V::NavKey::PageUp, false, cursor, m_scrollBar->pageStep(), 0); break;
        case Qt::Key_PageDown:
            target = V::Navigate(V::NavKey::PageDown, false, cursor, m_scrollBar->pageStep(), 0);
            break;
        default: consumed = false; break;
        }
    }
    // Both keys work with or without Ctrl, which is passed on to Navigate together with the number
    // of lines in use.
    if (!consumed && (key == Qt::Key_Home || key == Qt::Key_End)) {
        consumed = true;
        const int used = m_ctx.Program ? m_ctx.Program->UsedLineCount() : 0;
        target = V::Navigate(key == Qt::Key_Home ? V::NavKey::Home : V::NavKey::End, ctrl, cursor, 0, used);
    }
    if (consumed)
        event->accept();
    // A key at the edge of the grid is accepted although nothing moves; the cursor is selected
    // again only for a new place.
    if (target.line != cursor.line || target.column != cursor.column)
        SelectCell(target.line, target.column);
}

// Qt delivers key events already accepted, so the flag is cleared first; KeyDown sets it for the
// keys it handles and the rest go to the base class.
void TLadderViewer::keyPressEvent(QKeyEvent *event)
{
    event->setAccepted(false);
    KeyDown(event);
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

void TLadderViewer::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const V::Hit hit = V::HitTest(m_geometry, pos.x(), pos.y());
    if (hit.row < 0)
        return;
    // A click on a comment's rows or below the last line finds no program row and changes nothing.
    const int k = m_rows.rowMap[size_t(hit.row)];
    if (k <= 0)
        return;
    const int programRow = k - 1;
    // A click on the cursor's own cell moves nothing; it only takes the focus back from a comment
    // being typed.
    if (programRow == m_cursorRow && hit.column == m_cursorColumn) {
        if (m_activeMemo)
            FocusGrid();
        return;
    }
    SelectCell(m_topLine + programRow, hit.column);
    FocusGrid();
}

// The press before it has already moved the cursor to the clicked cell, whichever button it was,
// so the menu applies to that cell.
void TLadderViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && event->position().x() >= m_geometry.leftMargin)
        m_popup->popup(event->globalPosition().toPoint());
}

// One line for an event, however far the wheel turned.
void TLadderViewer::wheelEvent(QWheelEvent *event)
{
    ScrollLine(event->angleDelta().y() > 0 ? 0 : 1);
    event->accept();
}

void TLadderViewer::ScrollBarChange(int value)
{
    if (m_internalScroll)
        return;
    const int d = CursorLine() - value;
    if (d == 1)
        ScrollLine(0);
    else if (d == -1)
        ScrollLine(1);
    else
        SelectCell(value, m_cursorColumn);
}

// Moves the view one line, up for 0 and down otherwise, while the cursor keeps its screen row and
// so changes its program line. If the top line could not move, the bar is set back to the cursor's
// line, since the user's step had already changed its value.
void TLadderViewer::ScrollLine(int direction)
{
    const int old = m_topLine;
    Rebuild(std::clamp(m_topLine + (direction == 0 ? -1 : 1), 0, V::Lines - 1));
    if (m_topLine != old)
        SelectCell(m_topLine + m_cursorRow, m_cursorColumn);
    else if (m_topLine + m_cursorRow != m_scrollBar->value())
        setScrollPosition(m_topLine + m_cursorRow);
}

// The scroll bar takes the focus on the grid's behalf. When a memo had it, the focus change also
// commits that comment.
void TLadderViewer::FocusGrid()
{
    m_scrollBar->setFocus();
}

// ---------------------------------------------------------------- block marks

int TLadderViewer::BlockCommand(int tag)
{
    // Tag 20 deletes the marked block; other tags go to ApplyBlockMark, which changes the marks in
    // place. The grid is refreshed only on success.
    int status = 0;
    if (TLadderDocument *p = m_ctx.Program) {
        if (tag == 20) {
            status = DeleteBlock();
        } else {
            const int first = p->BlockFirstLine, last = p->BlockLastLine;
            V::ApplyBlockMark(tag, CursorLine(), p->BlockFirstLine, p->BlockLastLine);
            if (first != p->BlockFirstLine || last != p->BlockLastLine)
                m_cutPending = false; // the cut block is no longer the marked one
        }
    }
    if (status == 0)
        RefreshChanged();
    bool copy, cut, paste;
    // Called for the message it posts to the owner; the three results are not needed here.
    GetBlockState(copy, cut, paste);
    return status;
}

// Deletes the marked lines with their comments and leaves an empty block. The bounds are checked
// before anything changes, and without a program there is nothing to do.
int TLadderViewer::DeleteBlock()
{
    TLadderDocument *p = m_ctx.Program;
    if (!p)
        return 0;
    if (const int status = Block::CheckBlockBounds(*p))
        return status;
    const int n = p->BlockLineCount();
    const int begin = p->BlockFirstLine;
    for (int i = 0; i < n; ++i) {
        if (i != n - 1 && begin != V::Lines - 1)
            p->DeleteDocumentation(begin + 1);
        p->DeleteLine(begin, false);
    }
    if (n > 0) {
        p->SetModified(true);
        postProjectParts(ProjectPartMessage::Documentation);
    }
    // A last line one before the first is the form of an empty block, which rowBackground matches
    // with no line.
    p->BlockLastLine = p->BlockFirstLine - 1;
    m_cutPending = false;
    return 0;
}

// ---------------------------------------------------------------- documentation

bool TLadderViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Only watches the memos' focus: the event still goes to the base class and on to the memo.
    auto *memo = qobject_cast<QPlainTextEdit *>(watched);
    if (memo && std::find(m_memos.begin(), m_memos.end(), memo) != m_memos.end()) {
        if (event->type() == QEvent::FocusIn)
            DocumentationEnter(memo);
        else if (event->type() == QEvent::FocusOut)
            DocumentationExit(memo);
    }
    return QWidget::eventFilter(watched, event);
}

// A memo that cannot be edited gives the focus straight back, so the keys keep working on the
// grid. From here on the clipboard commands act on the memo's text.
void TLadderViewer::DocumentationEnter(QPlainTextEdit *memo)
{
    if (memo->isReadOnly()) {
        FocusGrid();
        return;
    }
    m_activeMemo = memo;
    bool copy, cut, paste;
    GetBlockState(copy, cut, paste);
}

// The comment is written while the memo still counts as active; the block state posted afterwards
// is that of the grid again.
void TLadderViewer::DocumentationExit(QPlainTextEdit *memo)
{
    if (m_activeMemo != memo)
        return;
    CommitDocumentation(memo);
    m_activeMemo = nullptr;
    bool copy, cut, paste;
    GetBlockState(copy, cut, paste);
}

namespace {

// A comment's text as the program keeps it: its lines without the empty ones at its end.
QStringList documentationLines(const QPlainTextEdit *memo)
{
    QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    // Blank lines between others stay: "a", "", "b", " " becomes "a", "", "b". A comment of blanks
    // only gives an empty list, which CommitDocumentation takes as a deletion.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

void TLadderViewer::DocumentationTyped(QPlainTextEdit *memo)
{
    // The comment goes into the program as it is typed, so that it reaches the work folder
    // as a typed cell does; one emptied is removed only when it is left.
    TLadderDocument *p = m_ctx.Program;
    // Leaves out texts set by BuildRows, which belong to memos that are not active, and signals
    // without a real edit.
    if (!p || memo != m_activeMemo || !memo->document()->isModified())
        return;
    p->SetDocumentation(memo->property("line").toInt(), documentationLines(memo).join(QStringLiteral("\r\n")));
    memo->document()->setModified(false);
}

// Writes a memo's text to its line, or deletes the comment if only blanks are left. It does
// nothing for an unchanged text, so it may be called at any time, as the save and the destructor
// do.
void TLadderViewer::CommitDocumentation(QPlainTextEdit *memo)
{
    TLadderDocument *p = m_ctx.Program;
    if (!p || !memo)
        return;
    const int line = memo->property("line").toInt();
    const QStringList lines = documentationLines(memo);
    if (lines.isEmpty()) {
        if (p->HasDocumentation(line) && p->DeleteDocumentation(line) == 0) {
            memo->document()->setModified(false);
            // BuildRows never hides the active memo, so the deleted comment's memo must stop being
            // active first.
            if (memo == m_activeMemo)
                m_activeMemo = nullptr;
            // Queued because this often runs inside the memo's focus event, where moving and
            // hiding memos would interfere. If the viewer is destroyed first, Qt drops the call.
            QMetaObject::invokeMethod(this, [this] { Rebuild(m_topLine); }, Qt::QueuedConnection);
        }
    } else if (memo->document()->isModified()) {
        p->SetDocumentation(line, lines.join(QStringLiteral("\r\n")));
        memo->document()->setModified(false);
    }
}

void TLadderViewer::FlushDocumentation()
{
    if (m_activeMemo)
        CommitDocumentation(m_activeMemo);
}

// Opens the comment of the cursor's line for typing, creating an empty one if there is none. The
// focus it sets leads to DocumentationEnter. If no visible memo shows the line after the refresh,
// the status says so, though the entry has been made.
int TLadderViewer::InsertDocumentation()
{
    TLadderDocument *p = m_ctx.Program;
    if (!p)
        return 0;
    const int line = CursorLine();
    if (!p->HasDocumentation(line))
        if (const int status = p->SetDocumentation(line, QString()))
            return status;
    RefreshView();
    for (size_t d = 0; d < m_rows.memos.size(); ++d)
        if (m_rows.memos[d].line == line && m_memos[d]->isVisible()) {
            m_memos[d]->setFocus();
            return 0;
        }
    return LadderStatus::DocumentationFull;
}

void TLadderViewer::InsertDocumentationClick()
{
    InsertDocumentation();
}

// The sign of the tag chooses between growing and shrinking the comment of the cursor's line.
void TLadderViewer::ResizeDocumentation(int tag)
{
    if (TLadderDocument *p = m_ctx.Program) {
        if (tag > 0)
            p->GrowDocumentation(CursorLine());
        else
            p->ShrinkDocumentation(CursorLine());
    }
    RefreshView();
}

// ---------------------------------------------------------------- clipboard

int TLadderViewer::GetBlockState(bool &copy, bool &cut, bool &paste)
{
    // Works out which clipboard commands are possible and posts that to the owner. In read-only
    // mode, or without an owner, the three stay false and nothing is posted.
    copy = cut = paste = false;
    if (m_readOnly || !m_owner)
        return 0;
    const TLadderDocument *p = m_ctx.Program;
    copy = cut = p && p->BlockLineCount() > 0;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // While a comment is being typed, its selection and plain text on the clipboard count;
    // otherwise it is the marked block and the viewer's own format.
    if (m_activeMemo) {
        copy = cut = m_activeMemo->textCursor().hasSelection();
        paste = m_docEditable && data && data->hasText();
    } else {
        paste = data && data->hasFormat(QLatin1String(Block::MimeType));
    }
    // The bits are 1 for copy, 2 for cut and 4 for paste, so a marked block with nothing to paste
    // gives 3.
    platform::postMessage(m_owner, ViewerMessage::BlockState, (copy ? 1 : 0) | (cut ? 2 : 0) | (paste ? 4 : 0), 0);
    return 0;
}

// Puts the marked lines on the clipboard in the viewer's own format. A cut deletes nothing yet: it
// only sets m_cutPending, and the next paste does the move. The clipboard takes ownership of the
// data object.
int TLadderViewer::CopyBlock(bool cut)
{
    if (!m_ctx.Program)
        return LadderStatus::NoBlockToCopy;
    QByteArray bytes;
    if (const int status = Block::Write(*m_ctx.Program, *m_descriptions, bytes))
        return status;
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(Block::MimeType), bytes);
    // Remembered before the clipboard is set, because its change signal compares against this
    // pointer to tell the viewer's own data from foreign data.
    m_ownClipboardData = mime;
    QApplication::clipboard()->setMimeData(mime);
    m_cutPending = cut;
    return 0;
}

// The target and the clipboard data are checked before the program is touched. A move is a paste
// followed by deleting the marked source lines, and that only after the whole block went in, so a
// paste that stops half way loses nothing.
int TLadderViewer::PasteBlock(int targetLine, bool move)
{
    TLadderDocument *p = m_ctx.Program;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!p || !data || !data->hasFormat(QLatin1String(Block::MimeType)))
        return LadderStatus::NoClipboardData;
    if (!p->CanInsertLine(targetLine))
        return LadderStatus::InvalidInsertPosition;
    if (move)
        if (const int status = Block::CheckMoveTarget(*p, targetLine))
            return status;
    Block::Block block;
    if (const int status = Block::Parse(data->data(QLatin1String(Block::MimeType)), block))
        return status;
    Block::PasteOutcome outcome;
    const int status = Block::Paste(*p, *m_descriptions, block, targetLine, outcome);
    if (outcome.documentationPasted)
        postProjectParts(ProjectPartMessage::Documentation);
    if (move && outcome.complete) {
        // Lines pasted at or above the block push it down, so the marks follow: a block from 20 to
        // 22 with 3 lines pasted at 10 is now 23 to 25. Without this DeleteBlock would remove the
        // wrong lines.
        if (p->BlockFirstLine >= targetLine) {
            p->BlockFirstLine += outcome.linesPasted;
            p->BlockLastLine += outcome.linesPasted;
        }
        m_cutPending = false;
        if (const int del = DeleteBlock())
            return del;
    }
    return status;
}

int TLadderViewer::ClipboardCommand(int tag)
{
    int status = 0;
    // While a comment is being typed the commands act on its text and leave the marked block
    // alone.
    if (m_activeMemo) {
        if (tag == 14)
            m_activeMemo->copy();
        else if (tag == 15)
            m_activeMemo->cut();
        else if (tag == 16) {
            m_activeMemo->paste();
            if (m_activeMemo->document()->isModified())
                CommitDocumentation(m_activeMemo);
        }
    } else if (tag == 14 || tag == 15) {
        status = CopyBlock(tag == 15);
    } else if (tag == 16) {
        // After a cut the paste moves the block; after a copy it only inserts it.
        status = PasteBlock(CursorLine(), m_cutPending);
    }
    bool copy, cut, paste;
    GetBlockState(copy, cut, paste);
    if (status != 0)
        showStatus(status);
    else
        RefreshChanged();
    return status;
}

// ---------------------------------------------------------------- saving, find, descriptions

int TLadderViewer::SaveIfModified(bool &saved)
{
    // A comment still being typed must be in the program before the program is asked whether it
    // changed. The descriptions are saved only if the program's save succeeded, and `saved` is
    // true if either was written. Without a program `saved` keeps the caller's value.
    FlushDocumentation();
    if (!m_ctx.Program)
        return 0;
    int status = m_ctx.Program->SaveIfModified(saved);
    if (status == 0) {
        bool descSaved = false;
        status = m_descriptions->SaveIfModified(descSaved);
        saved = saved || descSaved;
    }
    return status;
}

int TLadderViewer::ShowFindDialog()
{
    m_find.FoundLine = CursorLine();
    m_find.FoundColumn = m_cursorColumn;
    m_find.Owner = m_owner;
    // A cell without an operand leaves the operand of the last search in place.
    if (const LadderCell *cell = CursorCell(); cell && TBaseLadElement::OperandType(*cell) != 0) {
        m_find.OperandType = TBaseLadElement::OperandType(*cell);
        m_find.OperandNumber = TBaseLadElement::OperandNumber(*cell);
    }
    m_find.Replaced = false;
    // One dialog for the viewer's life, shown anew each time.
    if (!m_findDialog)
        m_findDialog = new TFmFind(this, m_find);
    else
        m_findDialog->Reopen();
    if (m_findDialog->exec() != QDialog::Accepted) {
        RefreshView();
        return 0;
    }
    // The dialog hands back its result and the place found through m_find; the cursor moves only
    // on status 0.
    const int status = m_find.Result;
    if (status == 0)
        SelectCell(m_find.FoundLine, m_find.FoundColumn);
    RefreshView();
    return status;
}

int TLadderViewer::FindNext()
{
    if (!m_ctx.Program)
        return 0;
    // The search starts from the cursor and returns the place found in the same two variables. On
    // failure the cursor and the last place found stay as they were.
    int line = CursorLine(), column = m_cursorColumn;
    const int status = m_ctx.Program->FindOperand(line, column, m_find.OperandNumber, m_find.OperandType,
                                                  m_ctx.Program->UsedLineCount());
    if (status == 0) {
        m_find.FoundLine = line;
        m_find.FoundColumn = column;
        SelectCell(line, column);
    }
    return status;
}

void TLadderViewer::ShowOperandDescriptions(int startColumn, bool readOnly)
{
    const LadderCell *cell = CursorCell();
    const int type = cell ? TBaseLadElement::OperandType(*cell) : 0;
    int index = 0;
    // Numbers and columns are kept in one slot per operand type. A type without a valid index uses
    // slot 0, which keeps the writes below within the arrays. The other slots keep their values
    // from earlier calls.
    if (TBaseLadElement::OperandTypeIndex(type, index) != 0 || index >= LadderTables::OperandTypeCount)
        index = 0;
    m_descParams.Program = m_ctx.Program;
    m_descParams.Descriptions = m_descriptions.get();
    m_descParams.OperandType = type;
    m_descParams.Numbers[size_t(index)] = cell ? TBaseLadElement::OperandNumber(*cell) : 0;
    m_descParams.Columns[size_t(index)] = startColumn;
    m_descParams.ReadOnly = readOnly;
    m_descParams.AllowedTypes = 16383;
    TFmOpDesc dialog(this, m_descParams, m_ctx.Hardware, m_ctx.Project);
    dialog.exec();
    RefreshView();
}

// ---------------------------------------------------------------- helpers

void TLadderViewer::postProjectParts(qint64 bits)
{
    // Without a program or a receiver for its notices the message is simply dropped.
    if (m_ctx.Program && m_ctx.Program->NotifyReceiver())
        platform::postMessage(m_ctx.Program->NotifyReceiver(), ProjectPartMessage::Number, bits, 0);
}

int TLadderViewer::showStatus(int status)
{
    // Shows a message only for a failure and returns the status unchanged, so a caller can pass it
    // on.
    if (status != 0)
        ShowMessageId(status);
    return status;
}
