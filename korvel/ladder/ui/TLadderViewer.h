#pragma once

#include "korvel/ladder/IdleRungs.h"
#include "korvel/ladder/LadderViewLayout.h"
#include "korvel/ladder/ui/FindRequest.h"
#include "korvel/ladder/ui/OperandDescParams.h"
#include "korvel/ladder/ui/TGraphicCell.h"
#include "korvel/ladder/ui/ViewerContext.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class TFmFind;
class TMmiApi;
class TOperandDescription;
class TViewerScrollBar;

// The ladder program as a grid of drawn cells with rung documentation rows, two status
// bars, a scroll bar that holds the keyboard focus and a popup menu. The editor and the
// debugger's view derive from it and change its behaviour through the virtuals below
// (in their documented order).
class TLadderViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StatusBarHeight = 22;
    static constexpr int PopupItems = 21;
    static constexpr int TagItem = 6, HexItem = 7, DocItem = 9;

    TLadderViewer(QWidget *ownerForm, const ViewerContext &context);
    ~TLadderViewer() override;

    // ---- slots 60 .. 87 ----
    virtual void ShowCursorInfo();
    virtual void BuildRows(int firstLine);
    virtual int LayoutCells(int width, int height);
    virtual QString OperandDescriptionText(int line, int column) = 0;
    virtual QString OperandTagText(int line, int column) = 0;
    virtual QString CellOperandText(int line, int column, int displayMode);
    virtual int CellDrawState(int line, int column);
    virtual int RetentiveMark(int line, int column);
    virtual int DeleteBlock();
    virtual int InsertDocumentation();
    virtual int BlockCommand(int tag);
    virtual int SaveIfModified(bool &saved);
    virtual void InsertDocumentationClick();
    virtual void ToggleTagView();
    virtual void UpdatePopupMenu();
    virtual void ToggleDocumentationView();
    virtual void ToggleHexView();
    virtual void EditOperand() = 0;
    virtual void ShowProperties() = 0;
    virtual void IdentifyOperand() = 0;
    virtual void DefineTag() = 0;
    virtual void SpecifyConstant() = 0;
    virtual int SelectCell(int line, int column);
    virtual void Scrolled();
    virtual int GetBlockState(bool &copy, bool &cut, bool &paste);
    virtual void GetCursor(int &line, int &column) const;
    virtual int ClipboardCommand(int tag);

    // ---- other operations ----
    LadderCell *CellAt(int line, int column);
    LadderCell *CursorCell();
    int CellRect(int line, int column, QRect &rect);
    void RefreshView();
    // After an edit: rebuilds the rows and repaints only the cells whose picture differs
    // from what they showed when last painted (the edited element, the lines an insertion
    // moved), and the cursor; what the edit did not change stays on the screen.
    void RefreshChanged();
    void Rebuild(int firstLine);
    void PaintRows();
    void ApplyColours();
    void SetReadOnly(bool on);
    void SetDocumentationEditable(bool on) { m_docEditable = on; }
    void ScrollLine(int direction);
    void FocusGrid();
    void FlushDocumentation();
    int MoveCursor(int row, int column);
    // The line a refused operand's message ends with: "Faixa válida: %1".
    static constexpr int TextValidRange = 60100;
    int ShowFindDialog();
    int FindNext();
    void ShowOperandDescriptions(int startColumn, bool readOnly);
    int CopyBlock(bool cut);
    int PasteBlock(int targetLine, bool move);
    void ResizeDocumentation(int tag);
    void SetDocumentationView(bool on);
    void KeyDown(QKeyEvent *event);

    // ---- state the window and the tests look at ----
    TLadderDocument *Program() const { return m_ctx.Program; }
    TOperandDescription *Descriptions() const { return m_descriptions.get(); }
    int TopLine() const { return m_topLine; }
    int CursorRow() const { return m_cursorRow; }
    int CursorColumn() const { return m_cursorColumn; }
    int CursorLine() const { return m_topLine + m_cursorRow; }
    int ProgramRows() const { return m_rows.programRows; }
    // The rungs drawn open (no coil ends them), in line order.
    const std::vector<IdleRung> &OpenRungs() const { return m_openRungs; }
    int FrameRows() const { return m_frameHeight; }
    int FrameFirstRow() const { return m_frameFirst; }
    const LadderViewLayout::Geometry &Geometry() const { return m_geometry; }
    bool IsReadOnly() const { return m_readOnly; }
    bool IsDocumentationActive() const { return m_activeMemo != nullptr; }
    bool IsCutPending() const { return m_cutPending; }
    bool TagsShown() const;
    int DisplayMode() const { return m_displayMode; }
    QAction *PopupItem(int index) const { return m_items[size_t(index)]; }
    QMenu *PopupMenu() const { return m_popup; }
    TViewerScrollBar *ScrollBar() const { return m_scrollBar; }
    QPlainTextEdit *Memo(int index) const { return m_memos[size_t(index)]; }
    QString StatusText(int bar, int panel) const;
    // The width the first status bar needs to show each of its fields of fixed width whole.
    int StatusFieldsWidth() const;
    FindRequest &Request() { return m_find; }
    OperandDescParams &DescParams() { return m_descParams; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Posts the modified-part bits to the main window (the program's receiver).
    void postProjectParts(qint64 bits);
    // Shows a status as its message box; returns it.
    static int showStatus(int status);
    // Whether display row `row` of the program shows whole, not cut by the lower edge.
    bool rowWhole(int row) const;
    void DocumentationEnter(QPlainTextEdit *memo);
    void DocumentationExit(QPlainTextEdit *memo);
    void CommitDocumentation(QPlainTextEdit *memo);
    void DocumentationTyped(QPlainTextEdit *memo);
    void ScrollBarChange(int value);
    void setScrollPosition(int position);
    void paintFrame(QPainter &painter, const QRegion &region);
    // What a cell shows: its element, place, state, background and operand text.
    struct CellPicture {
        bool valid = false; // painted whole with this picture
        bool present = false;
        LadderCell cell;
        QRect rect;
        int state = 0;
        uint8_t hex = 0;
        QColor back;
        QString text;
        friend bool operator==(const CellPicture &, const CellPicture &) = default;
    };
    CellPicture pictureOf(int row, int column);
    void paintCell(QPainter &painter, int row, int column, const QRegion &region);
    QColor rowBackground(int line) const;
    void updateCells(int firstRow, int count, int column);

    ViewerContext m_ctx;
    QWidget *m_owner;
    std::vector<std::unique_ptr<TGraphicCell>> m_cells; // 25 x 10, row-major
    std::vector<CellPicture> m_painted;                 // what each of them shows
    LadderViewLayout::Geometry m_geometry;
    LadderViewLayout::Rows m_rows;
    int m_topLine = 0;
    int m_cursorColumn = 0;
    int m_cursorRow = 0;
    int m_frameFirst = 0;
    int m_frameHeight = 0;
    bool m_docEditable = false;
    bool m_showDoc = true;
    bool m_focusScrollBarAtFirstPaint = true;
    bool m_cutPending = false;
    bool m_readOnly = false;
    bool m_internalScroll = false;
    int m_displayMode = 0;
    QColor m_docText, m_docBack, m_cursor, m_symbol, m_operand, m_back, m_blockBack, m_symbolText, m_fill;
    std::array<QPlainTextEdit *, LadderViewLayout::MaxMemos> m_memos{};
    QPlainTextEdit *m_activeMemo = nullptr;
    std::array<QAction *, PopupItems> m_items{};
    QMenu *m_popup = nullptr;
    TViewerScrollBar *m_scrollBar = nullptr;
    QWidget *m_statusBar1 = nullptr;
    QWidget *m_statusBar2 = nullptr;
    std::array<QLabel *, 6> m_panels1{};
    std::array<QLabel *, 2> m_panels2{};
    QFont m_font;
    OperandDescParams m_descParams;
    std::unique_ptr<TOperandDescription> m_descriptions;
    std::unique_ptr<TMmiApi> m_mmi;
    FindRequest m_find;
    // Rungs that end in no coil: drawn open at the cell where they end, their lines not
    // joined to the right rail. Found again whenever the rows are built.
    std::vector<IdleRung> m_openRungs;
    bool m_openRungsChanged = false;
    bool isOpenRungLine(int line) const;
    // The program line a visible row shows; -1 for a documentation row.
    int programLineOfRow(int row) const
    {
        const int k = row >= 0 && row < LadderViewLayout::MaxRows ? m_rows.rowMap[size_t(row)] : 0;
        return k > 0 ? m_topLine + k - 1 : -1;
    }
    void paintOpenEnds(QPainter &painter);
    // The data this viewer put on the clipboard, so that a change by anyone else
    // clears a pending cut.
    QPointer<QMimeData> m_ownClipboardData;
    TFmFind *m_findDialog = nullptr; // made at the first find, a child of the viewer
};
