/*
 * Runs the ladder editor window: it loads the project's ladder program, builds the tool bar and
 * palettes from the command table and turns clicks and keys into command ids. Clicks come through
 * ButtonClick and keys through eventFilter and FormKeyDown; both end in RunCommand. This window
 * and the main window share the unflushed and unsaved masks and exchange messages, which event
 * handles on this side. Edits are copied to the work folder along the way, while m_baseline and
 * m_handOver hold what an abandon puts back. The final save or restore happens in the destructor,
 * not on closing.
 */
#include "korvel/project/LadderProjectQueries.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "support/ui/FailedStart.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/ProjectPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/project/WorkKeeper.h"
#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/ladder/ui/LadderIcons.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/ViewerMessages.h"
#include "platform/MessageEvent.h"
#include "support/FileFailureCause.h"
#include "support/FilledText.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"
#include "support/ui/DisabledReasons.h"
#include "support/ui/HelpKey.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/WindowCaption.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>

namespace Cmd = EditorCommands;

namespace {

struct Sheet {
    const char *name;
    int tag;
    int caption;
};
// Entry i belongs to Cmd::Groups[i + 1], whose tool bar name the constructor gives to the sheet's
// bar, so both tables must keep the same order.
const Sheet Sheets[7] = {
    {"TabBasic", 46371, 60941}, {"TabMov", 46372, 60942},   {"TabMath", 46373, 60943}, {"TabComp", 46374, 60944},
    {"TabProg", 46375, 60945},  {"TabEspec", 46376, 60946}, {"TabHdw", 46377, 60947},
};

QToolButton *makeButton(QWidget *parent, const Cmd::Row &row)
{
    auto *b = new QToolButton(parent);
    b->setFixedSize(26, 27);
    b->setIconSize(QSize(20, 20));
    b->setAutoRaise(true);
    b->setProperty("tag", QVariant());
    b->setProperty("command", row.id);
    if (row.image >= 0)
        b->setIcon(LadderIcons::EditorImage(row.image));
    // A click must not take the focus from the grid or from an open cell editor.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Why a command button is grey, said after its hint in its tool tip.
constexpr int ReasonNoBlock = 60120, ReasonNothingCopied = 60121, ReasonNoEdits = 60122, ReasonNothingToSave = 60123,
              ReasonDebuggerClosed = 60124;

// A button's state: enabled, or grey with its reason; its tool tip is its hint (what it
// does and its key) and, while it is grey, why.
void setButtonState(QToolButton *b, bool enabled, int reasonId)
{
    SetDisabledReason(b, enabled, reasonId != 0 ? LoadText(reasonId) : QString());
}

} // namespace

// Places the window below the given top and keeps it within the size limits. On a 1920 x 1080
// screen, 20 and 60 give left 20, top 70, and the 1889 x 999 left over is cut to 1100 x 760. The
// inner std::max keeps the upper bound from falling below the lower one on a very small screen,
// which std::clamp does not allow.
QRect TFmEditor::FirstPlacement(int mainLeft, int mainTop, const QRect &screen)
{
    constexpr int margin = 10, maxWidth = 1100, maxHeight = 760, minWidth = 500, minHeight = 300;
    const int left = std::clamp(mainLeft, screen.left(), std::max(screen.left(), screen.right() - minWidth));
    const int top = std::clamp(mainTop + margin, screen.top(), std::max(screen.top(), screen.bottom() - minHeight));
    const int width = std::clamp(screen.right() - left - margin, minWidth, maxWidth);
    const int height = std::clamp(screen.bottom() - top - margin, minHeight, maxHeight);
    return QRect(left, top, width, height);
}

// Moves first and cuts only when moving is not enough: 760 high at top 500 on a screen of 1080
// moves up to 320 at full height, while 1200 high ends at top 0 with height 1080.
QRect TFmEditor::FitToScreen(const QRect &p, const QSize &screen)
{
    int top = p.top(), height = p.height(), left = p.left(), width = p.width();
    if (top + height > screen.height())
        top = screen.height() - height;
    top = std::max(top, 0);
    height = std::min(height, screen.height());
    if (left + width > screen.width())
        left = screen.width() - width;
    left = std::max(left, 0);
    width = std::min(width, screen.width());
    return QRect(left, top, width, height);
}

// Translates a Qt key into the value the command table is searched with: a key code with the
// Shift, Alt and Ctrl flags added, or 0 for a key that has none. Keypad digits get codes of their
// own, so 5 is 0x35 on the main row and 0x65 on the keypad and the two can carry different
// commands.
uint32_t TFmEditor::KeyValue(const QKeyEvent *e)
{
    const int key = e->key();
    const bool keypad = e->modifiers() & Qt::KeypadModifier;
    uint32_t vk = 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        vk = uint32_t('A' + (key - Qt::Key_A));
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        vk = uint32_t(0x70 + (key - Qt::Key_F1));
    else if (key >= Qt::Key_0 && key <= Qt::Key_9)
        vk = keypad ? uint32_t(0x60 + (key - Qt::Key_0)) : uint32_t('0' + (key - Qt::Key_0));
    else {
        switch (key) {
        case Qt::Key_Plus: vk = keypad ? Cmd::Vk::Add : 0xBB; break;
        case Qt::Key_Minus: vk = keypad ? Cmd::Vk::Subtract : 0xBD; break;
        case Qt::Key_Asterisk: vk = keypad ? Cmd::Vk::Multiply : 0; break;
        case Qt::Key_Slash: vk = keypad ? Cmd::Vk::Divide : 0xBF; break;
        case Qt::Key_Insert: vk = Cmd::Vk::Insert; break;
        case Qt::Key_Delete: vk = Cmd::Vk::Delete; break;
        case Qt::Key_Left: vk = Cmd::Vk::Left; break;
        case Qt::Key_Right: vk = Cmd::Vk::Right; break;
        case Qt::Key_Up: vk = 0x26; break;
        case Qt::Key_Down: vk = 0x28; break;
        case Qt::Key_Home: vk = 0x24; break;
        case Qt::Key_End: vk = 0x23; break;
        case Qt::Key_PageUp: vk = 0x21; break;
        case Qt::Key_PageDown: vk = 0x22; break;
        case Qt::Key_Escape: vk = 0x1B; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: vk = 0x0D; break;
        case Qt::Key_Space: vk = 0x20; break;
        default: return 0;
        }
    }
    // The main row's asterisk arrives here as 0; with a modifier flag added it would pass for a
    // real key.
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier)
        vk |= Cmd::Shift;
    if (m & Qt::AltModifier)
        vk |= Cmd::Alt;
    if (m & Qt::ControlModifier)
        vk |= Cmd::Ctrl;
    return vk;
}

TFmEditor::TFmEditor(QObject *mainWindow, AppContext &app, MainWindowState &state)
    : QWidget(nullptr), m_mainWindow(mainWindow), m_app(app), m_state(state)
{
    setObjectName(QStringLiteral("TFmEditor"));
    // The object has to survive close(), as saving or restoring is still left to the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setProperty("helpContext", 40310);
    setMinimumSize(500, 300);
    setWindowTitle(LoadText(60921));

    // Placement from the record, fitted to the screen. A record with its initial values
    // was never placed by the user: the editor then opens large, leaving the main
    // window's menu and tool bar in sight.
    if (m_app.Editor) {
        const EditorPlacement &pl = *m_app.Editor;
        QRect screen(0, 0, 1920, 1080);
        if (QScreen *s = QGuiApplication::primaryScreen())
            screen = s->availableGeometry();
        // A default-built record supplies the initial values for the comparison, so they are not
        // repeated here.
        const EditorPlacement initial;
        QRect wanted(pl.Left, pl.Top, std::max(int(pl.Width), 500), std::max(int(pl.Height), 300));
        if (pl.Left == initial.Left && pl.Top == initial.Top && pl.Width == initial.Width && pl.Height == initial.Height) {
            int mainLeft = screen.left() + 20, mainTop = screen.top() + 60;
            if (auto *main = qobject_cast<QMainWindow *>(m_mainWindow.data()); main && main->centralWidget()) {
                // The central widget starts below the menu and tool bars, so its top on the screen
                // is where the editor may begin.
                const QPoint content = main->centralWidget()->mapToGlobal(QPoint(0, 0));
                mainLeft = main->frameGeometry().left();
                mainTop = content.y();
            }
            wanted = FirstPlacement(mainLeft, mainTop, screen);
        }
        setGeometry(FitToScreen(wanted, screen.size()));
        // Read back after setGeometry; storePlacement compares with it to tell a user's move from
        // this placement.
        m_placedGeometry = geometry();
    }
    m_table = Cmd::Table();

    TAppProgram *project = m_app.Program;
    m_program = m_app.Env ? std::make_unique<TLadderDocument>(m_app.Env->FileHeaderTexts)
                          : std::make_unique<TLadderDocument>();
    // Must come before the editor context, which takes raw pointers to the program and the
    // hardware access. A failure is only remembered here; the window is still built and then
    // closed at the end of the constructor.
    m_status = LadderProjectQueries::LoadProjectLadder(project, QStringLiteral("LBF"), *m_program, m_hardware);

    EditorContext ctx;
    ctx.MainState = &m_state;
    ctx.MainWindow = m_mainWindow;
    ctx.Viewer = {m_app.Preferences, m_app.Editor, m_program.get(), project, m_hardware.get(), m_app.Env, &m_app};
    // The editor's help commands (F1, Ctrl+H) open the program's help.
    ctx.ShowHelp = [](int context) { return HelpKey::showContext(context) ? 0 : 15272; };
    m_editor = new TLadderEditor(this, ctx);

    m_cmdBar = new QToolBar(this);
    m_cmdBar->setObjectName(QStringLiteral("TbCmd"));
    m_cmdBar->setIconSize(QSize(20, 20));
    m_palettes = new QTabWidget(this);
    m_palettes->setObjectName(QStringLiteral("PcElem"));
    m_palettes->setDocumentMode(true);
    m_palettes->setTabPosition(QTabWidget::West);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_cmdBar);
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(m_palettes, 0);
    body->addWidget(m_editor, 1);
    layout->addLayout(body, 1);
    m_notKeptLine = new QLabel(this);
    m_notKeptLine->setObjectName(QStringLiteral("LbWorkNotKept"));
    m_notKeptLine->setWordWrap(true);
    m_notKeptLine->setStyleSheet(QStringLiteral("QLabel { color: white; background: #b00000; padding: 2px 4px; }"));
    m_notKeptLine->hide();
    layout->addWidget(m_notKeptLine);
    for (int i = 0; i < 7; ++i) {
        auto *sheet = new QWidget(m_palettes);
        sheet->setObjectName(QLatin1String(Sheets[i].name));
        setComponentTag(sheet, Sheets[i].tag);
        auto *bar = new QWidget(sheet);
        // BuildToolBar finds the palette's bar again by this name.
        bar->setObjectName(QLatin1String(Cmd::Groups[size_t(i + 1)].toolBar));
        auto *grid = new QGridLayout(bar);
        grid->setContentsMargins(2, 2, 2, 2);
        grid->setSpacing(1);
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(bar);
        sheetLayout->addStretch(1);
        m_palettes->addTab(sheet, LoadText(Sheets[i].caption));
    }
    m_palettes->tabBar()->setExpanding(false);
    m_palettes->setUsesScrollButtons(false);
    m_palettes->tabBar()->setObjectName(QStringLiteral("PcElemTabs"));

    // Command entries 200..223.
    TLadderEditor *ed = m_editor;
    // Each entry returns 0 or the status that RunCommand shows. The lambdas hold the raw editor
    // pointer, which stays valid until the destructor deletes it.
    m_commands = {
        {200, [ed](int id) { return ed->ToggleLinkCommand(id); }},
        {201, [ed](int id) { return ed->FindCommand(id); }},
        {202, [ed](int id) { return ed->FindCommand(id); }},
        {203, [ed](int) { ed->IdentifyOperand(); return 0; }},
        {204, [ed](int) { ed->EditOperand(); return 0; }},
        {205, [ed](int) { return ed->ClipboardCommand(14); }},
        {206, [ed](int) { return ed->ClipboardCommand(15); }},
        {207, [ed](int) { return ed->ClipboardCommand(16); }},
        {208, [ed](int id) { return ed->InsertCommand(id); }},
        {209, [ed](int id) { return ed->DeleteCommand(id); }},
        {210, [ed](int id) { return ed->AvailableOperandsCommand(id); }},
        {211, [this](int) { return OpenTerminalDisplay(); }},
        {212, [ed](int id) { return ed->HelpCommand(id); }},
        {213, [ed](int id) { return ed->ToggleContactCommand(id); }},
        {214, [this](int) { return CompileLoadDebug(); }},
        {215, [ed](int id) { return ed->HelpCommand(id); }},
        {216, [ed](int id) { return ed->InsertCommand(id); }},
        {217, [ed](int id) { return ed->DeleteCommand(id); }},
        {218, [ed](int id) { return ed->InsertCommand(id); }},
        {219, [this](int) { return AbandonChanges(); }},
        {220, [this](int) { return SaveProject(); }},
        {221, [this](int) { return OpenDebugger(); }},
        {222, [ed](int id) { return ed->InsertCommand(id); }},
        {223, [ed](int id) { return ed->DeleteCommand(id); }},
    };

    // The editor's hand-offs: the single-instance pointer, the save hook and the
    // receivers of the modified messages.
    m_app.LadderEditorWindow = this;
    // Lets the project have pending ladder edits written; only the status goes back, not whether
    // anything was saved. The hook captures this, so detach must clear it before the window is
    // gone.
    if (project)
        project->SetEditorSave([this] {
            bool saved = false;
            return SaveIfModified(saved);
        });
    m_program->SetNotifyReceiver(m_mainWindow);
    m_editor->Descriptions()->SetNotifyReceiver(m_mainWindow);

    // The changes reach the work folder shortly after they are made, so that a run
    // ended abnormally leaves them for the next start to offer back.
    if (m_app.Keeper)
        m_app.Keeper->Add(this, [this] { SayWorkNotKept(KeepWorkCopies()); });
    // The marks as they stand before the first edit are the state an abandon returns to.
    noteHandOver();

    // Installed on the application, the filter sees a key before the child widget does, so
    // commands work from whichever control has the focus.
    qApp->installEventFilter(this);
    // Documentation still being typed is flushed as soon as the user switches to another
    // application.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive && m_editor)
            m_editor->FlushDocumentation();
    });
    TranslateComponentTree(this);
    if (m_status != 0) {
        // FormCreate is skipped, so m_created stays false: the filter runs no commands and no work
        // copies are written.
        CloseWithMessage(this, m_status);
        return;
    }
    FormCreate();
}

// Finishes what closing began. Pending ladder edits are saved here unless they were abandoned or
// the program failed to load; detach then cuts the outside links. The editor is deleted by hand
// because QWidget would delete its children only after the members they point to.
TFmEditor::~TFmEditor()
{
    qApp->removeEventFilter(this);
    if (!m_abandon && m_status == 0 && (m_state.UnflushedMask & LadderBits)) {
        bool saved = false;
        SaveIfModified(saved);
    }
    // Abandoned changes leave the work files, and the project's state, as the editor was
    // given them.
    if (m_abandon) {
        m_baseline.Restore();
        SayWorkNotKept(0);
        // Only the ladder bits are exchanged; marks of other parts stay as they are now. If
        // LadderBits were 6, a mask of 7 with 2 handed over would give (7 & ~6) | 2 = 3.
        m_state.UnflushedMask = (m_state.UnflushedMask & ~uint32_t(LadderBits)) | m_handOver.unflushed;
        m_state.UnsavedMask = (m_state.UnsavedMask & ~uint32_t(LadderBits)) | m_handOver.unsaved;
        SetCodeCurrent(m_handOver.codeCurrent);
        // A written message of no part: the main window shows the marks again.
        platform::postMessage(m_mainWindow, ViewerMessage::ProjectParts, ProjectPartMessage::Cleared, 0);
    }
    detach();
    // The editor goes before the program and the hardware access it works on.
    delete m_editor;
    m_editor = nullptr;
}

// Cuts the links through which others could still call this window: the shared pointer, the save
// hook, the keeper and the notify receivers. The flag turns a second call into nothing, so it
// cannot clear a hook that a later editor has set.
void TFmEditor::detach()
{
    if (m_detached)
        return;
    m_detached = true;
    // The pointer may already name another editor, which must keep it.
    if (m_app.LadderEditorWindow == this)
        m_app.LadderEditorWindow = nullptr;
    if (m_app.Program)
        m_app.Program->SetEditorSave({});
    if (m_app.Keeper)
        m_app.Keeper->Remove(this);
    if (m_program)
        m_program->SetNotifyReceiver(nullptr);
    if (m_editor)
        m_editor->Descriptions()->SetNotifyReceiver(nullptr);
}

// Null for a bar not built or an index out of range, so callers test the result. The index counts
// in building order, which runs against the order of the table rows.
QToolButton *TFmEditor::Button(const QString &toolBar, int index) const
{
    const auto it = m_buttons.find(toolBar);
    if (it == m_buttons.end() || index < 0 || index >= int(it->second.size()))
        return nullptr;
    return it->second[size_t(index)];
}

// Null when the database or the project is missing or the model is not found. BuildToolBar treats
// that as an error, FormKeyDown as no restriction.
const TControllerSpec *TFmEditor::projectController() const
{
    if (!m_app.Env || !m_app.Env->PlcDb || !m_app.Program)
        return nullptr;
    return m_app.Env->PlcDb->FindControllerByModel(m_app.Program->Descriptor().ctrl.modelCode);
}

// Fills one bar with the buttons of one group and returns 0 or a status. The controller comes
// first, as its feature list decides which elements are enabled. The buttons are also entered in
// m_buttons, where Button finds them by position.
int TFmEditor::BuildToolBar(int groupIndex)
{
    const Cmd::Group &group = Cmd::Groups[size_t(groupIndex)];
    const TControllerSpec *controller = projectController();
    if (!controller)
        return LadderStatus::ControllerNotRecognised;
    std::vector<QToolButton *> &buttons = m_buttons[QLatin1String(group.toolBar)];
    buttons.clear();
    QWidget *bar = group.commands ? static_cast<QWidget *>(m_cmdBar)
                                  : m_palettes->findChild<QWidget *>(QLatin1String(group.toolBar));
    if (!bar)
        return -1;
    // Buttons stand in the reverse order of their rows.
    for (int b = 0; b < group.rowCount; ++b) {
        // With firstRow 10 and four rows, button 0 takes row 13 and button 3 takes row 10.
        const Cmd::Row &row = m_table[size_t(group.firstRow + group.rowCount - 1 - b)];
        QToolButton *button = makeButton(bar, row);
        button->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(group.toolBar)).arg(b));
        // Ids from 128 up are offered on any controller; the first test also keeps them from being
        // used as an index into Features.
        const bool offered = row.id >= 128 || controller->Features[size_t(row.id)] != 0;
        // A button shows only a picture: its hint (what it does and its key) is its tool
        // tip, whatever the hint preferences say. An element the controller does not
        // offer has neither.
        if (!offered) {
            button->setEnabled(false);
        } else {
            SetButtonHint(button, row.hint);
        }
        // The lambda runs long after the loop, so it keeps the id and not the row reference.
        const int id = row.id;
        connect(button, &QToolButton::clicked, this, [this, id] { ButtonClick(id); });
        // Palettes are three buttons wide: button 4 lands in row 1, column 1.
        if (group.commands)
            m_cmdBar->addWidget(button);
        else
            static_cast<QGridLayout *>(bar->layout())->addWidget(button, b / 3, b % 3);
        buttons.push_back(button);
    }
    return 0;
}

// Second half of the construction, run only when the program loaded. The first group that fails
// ends it: the window closes with the message and m_created stays false.
void TFmEditor::FormCreate()
{
    int status = 0;
    for (int g = 0; g < Cmd::GroupCount && status == 0; ++g)
        status = BuildToolBar(g);
    if (status != 0) {
        m_status = status;
        CloseWithMessage(this, status);
        return;
    }
    m_created = true;
    // Room for the three columns: 3 * 26 + 10 = 88 pixels beside the tabs.
    if (QToolButton *first = Button(QStringLiteral("TbBasic"), 0))
        m_palettes->setFixedWidth(3 * first->width() + 10 + m_palettes->tabBar()->sizeHint().width());
    bool copy, cut, paste;
    m_editor->GetBlockState(copy, cut, paste);
    platform::postMessage(m_mainWindow, ViewerMessage::ProjectParts, 0, 0);
    // With no bits set the message does not count as an edit: event records the marks again, sets
    // the two save-related buttons and writes the caption.
    platform::sendMessage(this, ViewerMessage::ProjectParts, 0, 0);
    m_editor->SelectCell(m_editor->CursorLine(), m_editor->CursorColumn());
}

void TFmEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateCaption();
    m_editor->FocusGrid();
}

void TFmEditor::ButtonClick(int id)
{
    RunCommand(id);
    // A command that opened a cell editor keeps the focus there.
    if (!m_editor->IsEditing())
        m_editor->FocusGrid();
}

// Common end of clicks and keys. Ids below 200 insert an element, the others are looked up in
// m_commands, and an id without an entry becomes CommandNotAvailable. A nonzero status is shown
// here, so callers need not show it again.
int TFmEditor::RunCommand(int id)
{
    int status;
    if (id < 200) {
        status = m_editor->InsertElement(id);
    } else {
        const auto it = m_commands.find(id);
        status = it == m_commands.end() ? LadderStatus::CommandNotAvailable : it->second(id);
    }
    if (status != 0)
        ShowMessageId(status);
    return status;
}

// Returns true when the key is used up. The order matters: Escape leaves the documentation box
// before anything else is looked at, then an open cell editor gets its keys untouched, and only
// after that are the commands searched.
bool TFmEditor::FormKeyDown(QKeyEvent *event)
{
    if (m_editor->IsDocumentationActive() && event->key() == Qt::Key_Escape) {
        m_editor->FocusGrid();
        return true;
    }
    if (m_editor->IsEditing())
        return false;
    // Ctrl+Q on a constant is the viewer's Specify Constant; on any other cell it is the
    // main window's Exit, which asks about the project and closes the editor with it.
    if (event->key() == Qt::Key_Q
        && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier) {
        const LadderCell *cell = m_editor->CursorCell();
        if (cell && TBaseLadElement::IsConstantType(TBaseLadElement::OperandType(*cell)))
            return false;
        // Queued, so Exit runs after this key event is finished and does not close the editor in
        // the middle of its own handler.
        if (QAction *end = m_mainWindow ? m_mainWindow->findChild<QAction *>(QStringLiteral("AcEnd")) : nullptr)
            QMetaObject::invokeMethod(end, &QAction::trigger, Qt::QueuedConnection);
        return true;
    }
    const uint32_t key = KeyValue(event);
    if (key == 0)
        return false;
    bool ran = false;
    std::vector<int> ids;
    // One key may belong to several rows. Their ids are gathered first, and each is then checked
    // against the controller and run on its own.
    Cmd::ForEachRowOfKey(m_table, key, [&ids](const Cmd::Row &r) { ids.push_back(r.id); });
    for (int id : ids) {
        // A palette button that the controller does not offer is not reached by its key.
        if (id < 128)
            if (const TControllerSpec *c = projectController(); c && !c->Features[size_t(id)])
                continue;
        RunCommand(id);
        // Stays false when all rows were skipped, and the key then goes on to the focused control.
        ran = true;
    }
    return ran;
}

bool TFmEditor::eventFilter(QObject *watched, QEvent *event)
{
    // A press or wheel turn inside this window counts as the user having moved, which lets
    // storePlacement record the cursor. The filter also sees objects that are no widgets, hence
    // the cast.
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) && m_created)
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == this)
            m_userMoved = true;
    if (event->type() == QEvent::KeyPress && m_created) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            // BeingTyped measures its pause from here.
            m_lastKey.restart();
            m_userMoved = true;
        }
        // A key no command takes goes on to the focused control and its parents; seeing
        // it again on the way up finds no command again.
        if (w && (w == this || isAncestorOf(w))) {
            // True swallows the key before the widget sees it. Keys typed into a dialog do not
            // come this far, as isAncestorOf looks only inside this window.
            if (FormKeyDown(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TFmEditor::event(QEvent *event)
{
    if (!platform::MessageEvent::isMessage(event))
        return QWidget::event(event);
    auto *m = static_cast<platform::MessageEvent *>(event);
    switch (m->message()) {
    case ViewerMessage::ProjectParts: {
        // The main window's marks as it applied this message. Until a ladder part changes
        // they are what an abandon goes back to; a change of the descriptor or the
        // terminal block meanwhile leaves the compiled code behind all the same.
        const qint64 bits = m->wParam();
        const bool written = bits & ProjectPartMessage::Cleared;
        // An edit of a ladder part freezes the recorded marks until SaveIfModified lowers the
        // flag; before such an edit, each message refreshes them.
        if (!written && (bits & LadderBits))
            m_changedSinceHandOver = true;
        else if (!m_changedSinceHandOver)
            noteHandOver();
        else if (!written && (bits & (TAppProgram::PartMmi | TAppProgram::PartPjw)))
            m_handOver.codeCurrent = false;
        if (QToolButton *b = Button(QStringLiteral("TbCmd"), 15))
            setButtonState(b, m_state.UnflushedMask & LadderBits, ReasonNoEdits);
        // This button looks at the low 16 bits of both masks, so changes outside the ladder enable
        // it too; the one above looks at the ladder's unflushed bits alone.
        if (QToolButton *b = Button(QStringLiteral("TbCmd"), 16))
            setButtonState(b, (m_state.UnflushedMask | m_state.UnsavedMask) & 0xFFFF, ReasonNothingToSave);
        // A save may have given the project its name and place.
        updateCaption();
        break;
    }
    case ViewerMessage::BlockState:
        // Copy, cut and paste.
        for (int i = 0; i < 3; ++i)
            if (QToolButton *b = Button(QStringLiteral("TbCmd"), 4 + i))
                setButtonState(b, m->wParam() & (1 << i), i < 2 ? ReasonNoBlock : ReasonNothingCopied);
        break;
    case ViewerMessage::Minimise:
        showMinimized();
        break;
    case ViewerMessage::Restore:
        showNormal();
        break;
    case ViewerMessage::SelectCell:
        m_userMoved = true; // asked for elsewhere (the debugger, a find)
        // In a minimised window the selection would go unseen.
        if (isMinimized())
            showNormal();
        m_editor->SelectCell(int(m->wParam()), int(m->lParam()));
        break;
    case ViewerMessage::RepaintRows:
        m_editor->RefreshView();
        break;
    default:
        break;
    }
    return true;
}

// Writes pending edits and, on success, makes the written state the new point of return. After a
// failure the old baseline stays, so an abandon can still restore the earlier files.
int TFmEditor::SaveIfModified(bool &saved)
{
    saved = false;
    const int status = m_editor ? m_editor->SaveIfModified(saved) : 0;
    // Handed over: an abandon from now on goes back to these files, and to the marks the
    // main window gives them.
    if (status == 0) {
        m_baseline.Forget();
        m_changedSinceHandOver = false;
        SayWorkNotKept(0);
    }
    return status;
}

// Copies the marks by value, so later changes in m_state do not reach the record.
void TFmEditor::noteHandOver()
{
    m_handOver = {m_state.UnflushedMask & uint32_t(LadderBits), m_state.UnsavedMask & uint32_t(LadderBits), IsCodeCurrent()};
}

// Copies the program and then the descriptions to the work folder and returns 0 or the first
// failure. An editor that is unfinished, failed or being abandoned writes nothing and reports 0.
// Both calls get m_baseline, from which the destructor restores on an abandon.
int TFmEditor::KeepWorkCopies()
{
    if (!m_created || !m_editor || m_abandon || m_status != 0)
        return 0;
    // An error left by an earlier file operation would otherwise be taken for the cause of this
    // failure.
    TFileMannager::ClearLastSystemError();
    int status = m_program->KeepWorkCopy(m_baseline);
    if (status == 0)
        status = m_editor->Descriptions()->KeepWorkCopy(m_baseline);
    // Read at once, before later file calls can change it; workNotKeptCause uses it to recognise a
    // full disk.
    m_keepErrno = status != 0 ? TFileMannager::LastSystemError() : 0;
    return status;
}

// Takes the result of each attempt to keep the work. The red line shows the latest cause
// throughout, while the note in the project and the message box come once per run of failures:
// three failures in a row give one box, and a success makes the next failure speak again.
void TFmEditor::SayWorkNotKept(int status)
{
    constexpr int TxWorkNotKeptLine = 65000;
    if (status == 0 || !m_app.Program) {
        if (m_keepFailureSaid && m_app.Program)
            m_app.Program->ClearWorkNotKept();
        m_keepFailureSaid = false;
        m_keepFailureDue = false;
        if (m_notKeptLine)
            m_notKeptLine->hide();
        return;
    }
    const QString cause = workNotKeptCause(status);
    if (m_notKeptLine) {
        m_notKeptLine->setText(FillTextPlaces(LoadText(TxWorkNotKeptLine), {cause}));
        m_notKeptLine->show();
    }
    if (m_keepFailureSaid)
        return;
    // A recovery of the work set says that it lacks these changes.
    m_app.Program->NoteWorkNotKept(cause);
    m_keepFailureSaid = true;
    m_keepFailureDue = true;
    m_keepFailureCause = cause;
    sayWorkNotKeptWhenIdle();
}

// True while a cell is open or within one second of the last key. Before the first key the timer
// is invalid and does not count.
bool TFmEditor::BeingTyped() const
{
    constexpr int QuietMs = 1000;
    return m_editor->IsEditing() || (m_lastKey.isValid() && m_lastKey.elapsed() < QuietMs);
}

// Looks again every 200 ms until the user pauses and no box or menu is up. A success meanwhile
// lowers the due flag, which ends the waiting without a box.
void TFmEditor::sayWorkNotKeptWhenIdle()
{
    constexpr int TxWorkNotKept = 63721;
    // A pause: no cell or comment open, no key typed for a moment, no other box up.
    if (!m_keepFailureDue)
        return;
    if (BeingTyped() || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // With this as its context, the timer dies with the window.
        QTimer::singleShot(200, this, &TFmEditor::sayWorkNotKeptWhenIdle);
        return;
    }
    // Lowered before the box opens: the box runs an event loop of its own, and a call from there
    // must not open a second one.
    m_keepFailureDue = false;
    // A copy, since the member can change while the box is open.
    const QString cause = m_keepFailureCause;
    ShowMessageIdFilled(TxWorkNotKept, [&cause](const QString &t) { return FillTextPlaces(t, {cause}); });
}

QString TFmEditor::workNotKeptCause(int status) const
{
    // The folder's cause, else that of a work file that may not be replaced, else a full
    // disk, else the failed write's own text.
    const QString folder = m_app.Program->GetWorkDir();
    QString cause = FolderFailure(folder);
    // The first file that yields a cause wins; the later ones are then not asked.
    for (const char *ext : {"LBF", "LDF", "ODF"})
        if (cause.isEmpty())
            cause = FileReplaceFailure(m_app.Program->GetWorkFilePath(QLatin1String(ext)));
    const QString place = QDir::toNativeSeparators(QDir::cleanPath(folder));
    // A full disk, a used-up quota and a file that is too large are all told with the full-disk
    // text.
    if (cause.isEmpty() && (m_keepErrno == ENOSPC || m_keepErrno == EDQUOT || m_keepErrno == EFBIG))
        cause = QStringLiteral("%1: %2").arg(place, FileFailureCause(ENOSPC));
    if (cause.isEmpty()) {
        QString text = LoadText(status);
        StripMessageKind(text);
        cause = QStringLiteral("%1: %2").arg(place, text);
    }
    return cause;
}

void TFmEditor::GetCursor(int &line, int &column) const
{
    m_editor->GetCursor(line, column);
}

// Only raises the flag and closes; the destructor puts the files back. The flag must be up before
// close(), so that KeepWorkCopies writes nothing in between.
int TFmEditor::AbandonChanges()
{
    if (ShowMessageId(40451) == MrYes) {
        m_abandon = true;
        close();
    }
    return 0;
}

int TFmEditor::SaveProject()
{
    if (m_state.UnflushedMask == 0 && m_state.UnsavedMask != 0)
        return 0;
    if (ShowMessageId(40452) == MrYes) {
        platform::postMessage(m_mainWindow, ViewerMessage::SaveProject, 0, 0);
        // Delivers the queued message now, so the main window handles it before the command
        // returns.
        QCoreApplication::sendPostedEvents(m_mainWindow);
    }
    return 0;
}

// Hands the cursor cell to the open debugger, brings that window forward and minimises this one.
// Without a debugger it does nothing.
int TFmEditor::OpenDebugger()
{
    if (QObject *debugger = m_app.DebuggerWindow) {
        int line = 0, column = 0;
        GetCursor(line, column);
        platform::postMessage(debugger, ViewerMessage::DebuggerGoTo, line, column);
        if (auto *w = qobject_cast<QWidget *>(debugger)) {
            w->showNormal();
            w->activateWindow();
        }
        showMinimized();
    }
    return 0;
}

// Compiles nothing itself: it posts the message that closeEvent sends with 1, this time with 3.
int TFmEditor::CompileLoadDebug()
{
    platform::postMessage(m_mainWindow, ViewerMessage::EditorClosed, 3, 0);
    return 0;
}

int TFmEditor::OpenTerminalDisplay()
{
    return m_editor->ShowTerminalDisplay(-1);
}

// Position and view are judged separately: a user who only clicked in the grid changes the cursor
// fields and leaves the stored rectangle alone.
void TFmEditor::storePlacement()
{
    if (!m_app.Editor)
        return;
    // Where the editor put itself when it opened (fitted to the screen, scrolled to the
    // remembered cursor) is no change of the user's: the record keeps its values then.
    EditorPlacement &pl = *m_app.Editor;
    const QRect g = geometry();
    if (g != m_placedGeometry) {
        pl.Left = g.left();
        pl.Top = g.top();
        pl.Width = g.width();
        pl.Height = g.height();
    }
    if (m_userMoved) {
        pl.TopLine = m_editor->TopLine();
        pl.CursorLine = m_editor->CursorLine();
        pl.CursorColumn = m_editor->CursorColumn();
    }
}

// Closing is accepted without a question. Documentation still in its box is taken over first, the
// placement is read while the editor exists, and the message is posted, so it is handled after
// this event.
void TFmEditor::closeEvent(QCloseEvent *event)
{
    m_editor->FlushDocumentation();
    storePlacement();
    platform::postMessage(m_mainWindow, ViewerMessage::EditorClosed, 1, 0);
    event->accept();
}

// Called on show, on resize and after a ProjectParts message. Without a project the path is empty.
void TFmEditor::updateCaption()
{
    const QString path = m_app.Program ? m_app.Program->GetProjectFilePath(QString()) : QString();
    setWindowTitle(ProjectPathCaption(LoadText(40450), path, *this));
}

void TFmEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateCaption();
    // m_editor is null until the constructor sets it and again once the destructor has deleted it.
    if (m_editor)
        m_editor->FlushDocumentation();
}

void TFmEditor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Looked up at each activation change, so the button is right when the user comes back
        // from opening or closing the debugger.
        if (QToolButton *b = Button(QStringLiteral("TbCmd"), 17))
            setButtonState(b, m_app.DebuggerWindow != nullptr, ReasonDebuggerClosed);
        // Covers a switch to another window of the same application, which the application-state
        // handler does not see.
        if (!isActiveWindow() && m_editor)
            m_editor->FlushDocumentation();
    }
}
