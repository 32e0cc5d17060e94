#pragma once

#include "korvel/project/TMmiApi.h"

#include <QMainWindow>

#include <array>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
struct AppContext;
struct AppPreferences;
class TAppProgram;
class TDspMemo;

// The screens and messages of the project's operator terminal, written on an emulated
// display of the terminal's size. Edits the project's block in place; a tool window that
// stays on top, one at a time, kept by the main window.
class TFmMmiDisplay : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int MsgRestore = 51294;
    static constexpr int MsgShowEntry = 51295;
    static constexpr int MsgCaret = 51297;
    static constexpr int MsgMode = 51298;
    static constexpr int MsgRenumbered = 51301;
    static constexpr int MsgToolRequest = 51256;
    static constexpr int AskInsertText = 40580;

    // Takes its colours from the context's preferences and clears the context's display
    // pointer when it goes.
    TFmMmiDisplay(QWidget *mainWindow, TAppProgram *program, AppContext &app);
    ~TFmMmiDisplay() override;

    void ShowEntry(int list, int index);
    void StoreEntry(int list, int index);
    void GoToEntry(int list, int index);
    void FillListPanel(int list, int row);
    void ShowTagMasks();
    // The first field of the current screen under the caret, -1 for none.
    int FieldUnderCaret() const;
    void EditField(int field);
    // Brings the editor's context menu up to date, as when it opens.
    void UpdateEditorMenu();
    void UpdateListMenu();

    int CurrentList() const { return m_list; }
    int CurrentIndex() const { return m_index; }
    int SelectedRow() const { return m_selectedRow; }
    void SelectRow(int row);
    bool TagMode() const;
    TMmiApi &Api() { return *m_api; }
    QAction *action(const QString &name) const;

    TDspMemo *Memo;
    QTableWidget *SgList;
    std::array<QLabel *, 4> StatusPanels{};
    QMenu *EditorMenu;
    QMenu *ListMenu;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void selectList(int list);
    void next(int step);
    void toggleList();
    void clearEntry();
    void insertEntry();
    void deleteEntry();
    void deleteAll();
    void toggleTagMode();
    void newTag();
    void openKeyboard();
    void copy();
    void cut();
    void paste();
    void listCopy();
    void listPaste();
    void memoExit();
    // Tells which characters the entry's single-byte lines cannot hold; the text less
    // them is what may be inserted.
    void refuseCharacters(const QString &chars);
    QString storableText(const QString &text);
    void showMode();
    void cellClicked(int row, int column);
    int rowsOf(int list) const;
    int firstIndex(int list) const { return list == TMmiApi::ListScreens ? -1 : 0; }
    void storeIfModified();
    // Ctrl+S: the entry stored, then the project saved as the main window's Save does.
    void saveProject();
    void fitWindow();
    template <class F> void withoutStayOnTop(F run);
    const AppPreferences &preferences() const;

    TAppProgram *m_program;
    AppContext &m_app;
    QWidget *m_mainWindow;
    std::unique_ptr<TMmiApi> m_api;
    int m_list = TMmiApi::ListScreens;
    int m_index = 0;
    std::array<int, 5> m_last{};
    int m_selectedRow = 0;
    bool m_filling = false;
    bool m_restoringFocus = false;
};
