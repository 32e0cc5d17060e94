#pragma once

#include "korvel/ladder/ui/TLadderViewer.h"

#include <QRect>

#include <functional>

#include <utility>
#include <vector>

struct MainWindowState;
class TLadderEditBox;

// What the editor window hands to its editor: the main window's shared state (its
// modified masks) and the viewer's references.
struct EditorContext {
    MainWindowState *MainState = nullptr;
    QObject *MainWindow = nullptr;
    ViewerContext Viewer;
    // Opens help at a context id (the main window's help); may be empty.
    std::function<int(int context)> ShowHelp;
};

// The editing ladder view: the in-place operand editor, element insertion, the line,
// element, link and shift commands, operand descriptions, available operands, PID
// properties, the retentive mark and the link to the terminal display window.
class TLadderEditor : public TLadderViewer
{
    Q_OBJECT
public:
    static constexpr int QueueSize = 6;

    TLadderEditor(QWidget *ownerWindow, const EditorContext &context);
    ~TLadderEditor() override;

    int InsertElement(int code);
    int OpenOperandEditor(int line, int column);
    void OperandEdited();
    bool IsEditing() const;
    TLadderEditBox *EditBox() const { return m_editBox; }

    // Command handlers of the window's command table; each returns a status.
    int DeleteCommand(int id);
    // Deleting `line` takes whole every element of several lines that has a row in it:
    // asks first, naming them; true when nothing of the kind is there or the user agrees.
    bool ConfirmLineDeleteTakesElements(int line);
    int InsertCommand(int id);
    int ToggleLinkCommand(int id);
    int FindCommand(int id);
    int ToggleContactCommand(int id);
    int HelpCommand(int id);
    int AvailableOperandsCommand(int id);
    int ShowTerminalDisplay(int lParam);

    // How many characters of a rung comment `rows` documentation rows high the printed
    // listing shows, counted as DocumentationCharacters counts them; -1 when no printing
    // is installed to say it. The printing installs the measure: the listing's own.
    using PrintedCommentMeasure = std::function<int(const QString &text, int rows)>;
    static void SetPrintedCommentMeasure(PrintedCommentMeasure measure);
    static int PrintedCommentCharacters(const QString &text, int rows);
    // The status panel's hint for the comment of the cursor's line (the one being typed
    // too) in the panel's short form: how much of it prints when not all does, else
    // empty; `whole`, when given, takes the tip's full sentence (measured once for both).
    QString CommentPrintHint(QString *whole = nullptr) const;

    // Slot overrides.
    void ShowCursorInfo() override;
    int LayoutCells(int width, int height) override;
    QString OperandDescriptionText(int line, int column) override;
    QString OperandTagText(int line, int column) override;
    int RetentiveMark(int line, int column) override;
    int DeleteBlock() override;
    int SaveIfModified(bool &saved) override;
    void InsertDocumentationClick() override;
    void ToggleTagView() override;
    void EditOperand() override;
    void ShowProperties() override;
    void IdentifyOperand() override;
    void DefineTag() override;
    void SpecifyConstant() override;
    int SelectCell(int line, int column) override;

    // The generation whose PID block limit applies (the global environment's by default).
    void SetGeneration(int generation) { m_generation = generation; }

protected:
    bool event(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void postTerminalOperand(int line, int column);
    int pidLimit() const;

    EditorContext m_context;
    TLadderEditBox *m_editBox = nullptr;
    QRect m_editRect;
    std::vector<std::pair<int, int>> m_queue;
    int m_editLine = 0;
    int m_editColumn = 0;
    int m_generation = -1;
};
