/*
 * Runs a tool window that stays on top and edits the terminal's stored texts, one entry of one
 * list (R, M, D or screens) at a time. ShowEntry loads an entry through m_api into Memo and
 * StoreEntry writes it back; GoToEntry joins the two, storing before it loads. m_list and m_index
 * say which entry the editor's text belongs to, so they must match it whenever a store runs. Tag
 * mode lays field masks over a screen's text and blocks storing, so pending edits are stored
 * before it is switched on. Losing the focus, posted messages and clicks in the list panel lead
 * into the same store and load pair.
 */
#include "korvel/terminal/ui/TFmMmiDisplay.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/terminal/TerminalTables.h"
#include "korvel/terminal/ui/TDspMemo.h"
#include "korvel/terminal/ui/TFmKeybd.h"
#include "korvel/terminal/ui/TFmMmiProg.h"
#include "platform/MessageEvent.h"
#include "support/CodePageText.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

using TerminalTables::Limits;

// Preference colours are stored as 0x00BBGGRR.
QColor winColour(uint32_t v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); }

// Cuts white space at the end and keeps it at the start, where it holds the text's column: "  AB
// " gives "  AB".
QString rightTrimmed(const QString &s)
{
    int n = int(s.size());
    while (n > 0 && s[n - 1].isSpace())
        --n;
    return s.left(n);
}

struct ActionRow {
    const char *name;
    int text;          // caption text id; the hint is text + 1
    const char *shortcut;
};

// The names become object names, and action() finds the actions by them, so a name changed here
// must change in every lookup too. Caption ids step by two to leave room for the hint, except the
// last two rows, whose ids are neighbours.
const ActionRow kActions[] = {
    {"AcSelR", 46540, ""},         {"AcSelM", 46542, ""},           {"AcSelD", 46544, ""},
    {"AcSelE", 46546, ""},         {"AcNext", 46548, "F4"},         {"AcPrev", 46550, "F3"},
    {"AcList", 46552, ""},         {"AcDelMsg", 46554, "Shift+Del"}, {"AcInsMsg", 46556, "Shift+Ins"},
    {"AcDelAll", 46558, ""},       {"AcClear", 46560, ""},          {"AcCopy", 46562, "Ctrl+C"},
    {"AcPaste", 46564, "Ctrl+V"},  {"AcCut", 46566, "Ctrl+X"},      {"AcMaskMode", 46568, ""},
    {"AcOpenKeyboard", 46570, ""}, {"AcNewTag", 46572, ""},         {"AcEditTag", 46574, ""},
    {"AcHelp", 46576, "F1"},       {"AcListCopy", 46578, ""},       {"AcListPaste", 46579, ""},
};

// Toolbar pictures: a letter on a small key face.
QIcon letterIcon(const QString &letter, QColor face)
{
    // Holds the picture at 20 and at 40 pixels for high-density screens. With the device pixel
    // ratio set, both are painted in the same 20 by 20 coordinates.
    QIcon icon;
    for (qreal dpr : {1.0, 2.0}) {
        QPixmap pix(QSize(20, 20) * dpr);
        pix.setDevicePixelRatio(dpr);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(face.darker(140));
        p.setBrush(face);
        p.drawRoundedRect(QRectF(1.5, 1.5, 17, 17), 3, 3);
        QFont f = p.font();
        f.setBold(true);
        f.setPixelSize(letter.size() > 1 ? 10 : 12);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, letter);
        icon.addPixmap(pix);
    }
    return icon;
}

} // namespace

TFmMmiDisplay::TFmMmiDisplay(QWidget *mainWindow, TAppProgram *program, AppContext &app)
    : QMainWindow(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint)
    , m_program(program)
    , m_app(app)
    , m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("FmMmiDisplay"));
    setProperty("helpContext", 41570);
    // Works on the address of the program's own terminal block, not on a copy, so a stored entry
    // is in the project at once and the program must outlive this window.
    m_api = std::make_unique<TMmiApi>(&program->Mmi(), program->NotifyReceiver());
    setWindowTitle(m_api->ShownModelName());
    const Limits lim = TerminalTables::LimitsOf(program->Mmi());

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Memo = new TDspMemo(central);
    // A model with no display lines still gets one row, so the editor has a valid size.
    Memo->SetDisplaySize(std::max(1, lim.lines), lim.columns);
    const AppPreferences &prefs = preferences();
    Memo->SetColours(winColour(prefs.Colours[PcDspBack]), winColour(prefs.Colours[PcDspChar]));
    // Lets eventFilter see the editor lose the focus, which is one of the moments when the entry
    // is stored.
    Memo->installEventFilter(this);
    connect(Memo, &TDspMemo::CharactersRefused, this, &TFmMmiDisplay::refuseCharacters);
    connect(Memo, &TDspMemo::RowLimitMet, this, [this](int note, const QString &dropped) {
        constexpr int TxJoinRefused = 65001, TxLastDropped = 65002;
        const int columns = Memo->Model().Columns();
        const QString text = note == int(DspMemoModel::Note::JoinRefused)
                                 ? LoadText(TxJoinRefused).arg(columns)
                                 : LoadText(TxLastDropped).arg(dropped.trimmed()).arg(columns);
        // The window is as wide as the display: the line shows what fits, ended by an
        // ellipsis, and its tip the whole sentence.
        QStatusBar *bar = statusBar();
        // The tip is set before the message: showMessage raises messageChanged, whose handler
        // below takes the tip away when the text is empty, that is, once the message has gone.
        bar->setToolTip(text);
        bar->showMessage(bar->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, bar->width() - 12)));
    });
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString &message) {
        if (message.isEmpty())
            statusBar()->setToolTip(QString());
    });
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Memo, 0, Qt::AlignLeft);
    SgList = new QTableWidget(central);
    SgList->setObjectName(QStringLiteral("SgList"));
    SgList->setRowCount(lim.screenCount + 1);
    SgList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SgList->verticalHeader()->hide();
    SgList->setSelectionBehavior(QAbstractItemView::SelectRows);
    SgList->setSelectionMode(QAbstractItemView::SingleSelection);
    SgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SgList->setContextMenuPolicy(Qt::CustomContextMenu);
    SgList->setFixedHeight(250);
    SgList->hide();
    layout->addWidget(SgList);
    setCentralWidget(central);

    const int widths[] = {40, 40, 60, 50};
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        StatusPanels[i] = new QLabel(statusBar());
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setObjectName(QStringLiteral("StPanel%1").arg(i));
        statusBar()->addWidget(StatusPanels[i]);
    }
    StatusPanels[0]->setText(QStringLiteral("C:0"));
    StatusPanels[1]->setText(QStringLiteral("L:0"));
    statusBar()->setSizeGripEnabled(false);

    // Needs m_api, Memo and SgList, which it queries and connects. ShowEntry further down needs
    // the actions made here and the status panels, so this order has to stay.
    buildActions();
    TranslateForm(this);
    showMode();
    fitWindow();
    // The window opens on a real entry with its stored text: typing into an empty editor
    // that stands for no entry would replace the whole entry at the first store.
    int first = TMmiApi::ListScreens;
    // Screens come first, then R, M and D; the first list whose position 0 the model offers wins.
    // If none does, the screens list stays chosen.
    for (int list : {TMmiApi::ListScreens, TMmiApi::ListR, TMmiApi::ListM, TMmiApi::ListD})
        if (m_api->IsEntryAvailable(list, 0)) {
            first = list;
            break;
        }
    ShowEntry(first, 0);
}

// The application's pointer is cleared only while it still names this window, so a pointer to
// another display window is left alone.
TFmMmiDisplay::~TFmMmiDisplay()
{
    if (m_app.TerminalDisplayWindow == this)
        m_app.TerminalDisplayWindow = nullptr;
}

// Falls back to one shared set of default values when the application has no preferences, so
// callers can index Colours without a null check.
const AppPreferences &TFmMmiDisplay::preferences() const
{
    static const AppPreferences defaults;
    return m_app.Preferences ? *m_app.Preferences : defaults;
}

// Returns null for an unknown name. Callers here use the result unchecked, so they must pass a
// name from kActions.
QAction *TFmMmiDisplay::action(const QString &name) const
{
    return findChild<QAction *>(name);
}

// Creates the actions from the table, then the toolbar, the connections and the two context menus.
// The menus and the toolbar share the same action objects, so hiding or disabling an action in one
// place shows in the others.
void TFmMmiDisplay::buildActions()
{
    for (const ActionRow &row : kActions) {
        auto *a = new QAction(LoadText(row.text), this);
        a->setObjectName(QString::fromLatin1(row.name));
        a->setProperty("tag", row.text);
        // The two list actions have no hint of their own: 46578 + 1 is 46579, the caption of the
        // other one.
        if (row.text != 46578 && row.text != 46579)
            a->setToolTip(LoadText(row.text + 1));
        if (*row.shortcut)
            a->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        // Adding the action to the window itself makes its shortcut work even when no toolbar or
        // menu on display contains it.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    auto *tb = addToolBar(LoadText(58717));
    tb->setObjectName(QStringLiteral("ToolBar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(20, 20));
    action(QStringLiteral("AcOpenKeyboard"))->setIcon(letterIcon(QStringLiteral("K"), QColor(0x45, 0x5a, 0x64)));
    tb->addAction(action(QStringLiteral("AcOpenKeyboard")));
    tb->addSeparator();
    const std::pair<const char *, const char *> lists[] = {{"AcSelR", "R"}, {"AcSelM", "M"}, {"AcSelD", "D"}, {"AcSelE", "T"}};
    for (const auto &[name, letter] : lists) {
        QAction *a = action(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setIcon(letterIcon(QString::fromLatin1(letter), QColor(0x1f, 0x4e, 0x8c)));
        tb->addAction(a);
    }
    tb->addSeparator();
    action(QStringLiteral("AcPrev"))->setIcon(letterIcon(QStringLiteral("\u25C0"), QColor(0x2e, 0x7d, 0x32)));
    action(QStringLiteral("AcNext"))->setIcon(letterIcon(QStringLiteral("\u25B6"), QColor(0x2e, 0x7d, 0x32)));
    action(QStringLiteral("AcList"))->setIcon(letterIcon(QStringLiteral("\u2261"), QColor(0x45, 0x5a, 0x64)));
    action(QStringLiteral("AcHelp"))->setIcon(letterIcon(QStringLiteral("?"), QColor(0x45, 0x5a, 0x64)));
    action(QStringLiteral("AcList"))->setCheckable(true);
    tb->addAction(action(QStringLiteral("AcPrev")));
    tb->addAction(action(QStringLiteral("AcNext")));
    tb->addAction(action(QStringLiteral("AcList")));
    tb->addAction(action(QStringLiteral("AcHelp")));
    action(QStringLiteral("AcMaskMode"))->setCheckable(true);

    // Each list button only when the model offers the list's first position.
    const int listOf[] = {TMmiApi::ListR, TMmiApi::ListM, TMmiApi::ListD, TMmiApi::ListScreens};
    // The same index reads both arrays, so listOf must keep the order of lists: R, M, D, screens.
    for (int i = 0; i < 4; ++i)
        action(QString::fromLatin1(lists[i].first))->setVisible(m_api->IsEntryAvailable(listOf[i], 0));

    // The program's save key works here too: the entry being written goes into the
    // project first.
    auto *save = new QAction(this);
    // Must not be called AcSave. This window is a child of the main window, and saveProject
    // searches the main window's children by that name, so it could find this action instead of
    // the real save command.
    save->setObjectName(QStringLiteral("AcSaveProject"));
    save->setShortcut(QKeySequence::Save);
    save->setShortcutContext(Qt::WindowShortcut);
    addAction(save);
    connect(save, &QAction::triggered, this, &TFmMmiDisplay::saveProject);

    connect(action(QStringLiteral("AcSelR")), &QAction::triggered, this, [this] { selectList(TMmiApi::ListR); });
    connect(action(QStringLiteral("AcSelM")), &QAction::triggered, this, [this] { selectList(TMmiApi::ListM); });
    connect(action(QStringLiteral("AcSelD")), &QAction::triggered, this, [this] { selectList(TMmiApi::ListD); });
    connect(action(QStringLiteral("AcSelE")), &QAction::triggered, this, [this] { selectList(TMmiApi::ListScreens); });
    connect(action(QStringLiteral("AcNext")), &QAction::triggered, this, [this] { next(1); });
    connect(action(QStringLiteral("AcPrev")), &QAction::triggered, this, [this] { next(-1); });
    connect(action(QStringLiteral("AcList")), &QAction::triggered, this, &TFmMmiDisplay::toggleList);
    connect(action(QStringLiteral("AcDelMsg")), &QAction::triggered, this, &TFmMmiDisplay::deleteEntry);
    connect(action(QStringLiteral("AcInsMsg")), &QAction::triggered, this, &TFmMmiDisplay::insertEntry);
    connect(action(QStringLiteral("AcDelAll")), &QAction::triggered, this, &TFmMmiDisplay::deleteAll);
    connect(action(QStringLiteral("AcClear")), &QAction::triggered, this, &TFmMmiDisplay::clearEntry);
    connect(action(QStringLiteral("AcCopy")), &QAction::triggered, this, &TFmMmiDisplay::copy);
    connect(action(QStringLiteral("AcPaste")), &QAction::triggered, this, &TFmMmiDisplay::paste);
    connect(action(QStringLiteral("AcCut")), &QAction::triggered, this, &TFmMmiDisplay::cut);
    connect(action(QStringLiteral("AcMaskMode")), &QAction::triggered, this, &TFmMmiDisplay::toggleTagMode);
    connect(action(QStringLiteral("AcOpenKeyboard")), &QAction::triggered, this, &TFmMmiDisplay::openKeyboard);
    connect(action(QStringLiteral("AcNewTag")), &QAction::triggered, this, &TFmMmiDisplay::newTag);
    connect(action(QStringLiteral("AcEditTag")), &QAction::triggered, this, [this] {
        const int field = FieldUnderCaret();
        if (field >= 0)
            EditField(field);
    });
    connect(action(QStringLiteral("AcListCopy")), &QAction::triggered, this, &TFmMmiDisplay::listCopy);
    connect(action(QStringLiteral("AcListPaste")), &QAction::triggered, this, &TFmMmiDisplay::listPaste);

    EditorMenu = new QMenu(this);
    EditorMenu->setObjectName(QStringLiteral("PmDisplay"));
    EditorMenu->addAction(action(QStringLiteral("AcNewTag")));
    EditorMenu->addAction(action(QStringLiteral("AcEditTag")));
    // Named so that UpdateEditorMenu can find this separator and hide it along with the tag
    // actions.
    EditorMenu->addSeparator()->setObjectName(QStringLiteral("SepTag"));
    EditorMenu->addAction(action(QStringLiteral("AcMaskMode")));
    EditorMenu->addSeparator();
    EditorMenu->addAction(action(QStringLiteral("AcCopy")));
    EditorMenu->addAction(action(QStringLiteral("AcCut")));
    EditorMenu->addAction(action(QStringLiteral("AcPaste")));
    // The entries depend on the caret, the selection and the clipboard, so their state is worked
    // out just before the menu opens.
    connect(Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateEditorMenu();
        EditorMenu->popup(Memo->mapToGlobal(p));
    });

    ListMenu = new QMenu(this);
    ListMenu->setObjectName(QStringLiteral("PmList"));
    for (const char *name : {"AcClear", "AcInsMsg", "AcDelMsg", "AcDelAll"})
        ListMenu->addAction(action(QString::fromLatin1(name)));
    ListMenu->addSeparator();
    ListMenu->addAction(action(QStringLiteral("AcListCopy")));
    ListMenu->addAction(action(QStringLiteral("AcListPaste")));
    connect(SgList, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        UpdateListMenu();
        // A scroll area reports the position in viewport coordinates, so it is mapped from the
        // viewport and not from the table.
        ListMenu->popup(SgList->viewport()->mapToGlobal(p));
    });
    connect(SgList, &QTableWidget::cellClicked, this, &TFmMmiDisplay::cellClicked);
    // Follows moves made with the keyboard as well. Column 2 is passed as -1 because arriving at
    // the "Prg" cell must not switch its flag. A click there raises this signal and then
    // cellClicked, so the flag changes once and not twice.
    connect(SgList, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        if (!m_filling && row >= 0)
            cellClicked(row, column == 2 ? -1 : column);
    });
    action(QStringLiteral("AcSelE"))->setChecked(true);
}

bool TFmMmiDisplay::TagMode() const { return Memo->Model().TagMode(); }

// Message lists get one row less than the display and screens get all of them, with a minimum of
// one. A display of 4 lines gives 4 rows for a screen and 3 for R, M and D; one of 1 line gives 1
// for both.
int TFmMmiDisplay::rowsOf(int list) const
{
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    return list == TMmiApi::ListScreens ? std::max(1, lim.lines) : std::max(1, lim.lines - 1);
}

// Sizes from the inside out: the editor first, then the central widget, then the window, which is
// fixed at its size hint so the user can't resize it.
void TFmMmiDisplay::fitWindow()
{
    Memo->setFixedSize(Memo->sizeHint());
    centralWidget()->adjustSize();
    adjustSize();
    setFixedSize(sizeHint());
}

// Tag mode takes precedence over the insert and overwrite texts.
void TFmMmiDisplay::showMode()
{
    const int text = TagMode() ? 40504 : Memo->Model().InsertMode() ? 40502 : 40503;
    StatusPanels[3]->setText(LoadText(text));
}

// Loads an entry into the editor and replaces what is there without storing it; callers with
// pending edits go through GoToEntry. List 0 means the current list. A list or index out of range
// changes nothing, so m_list and m_index may differ from what the caller asked for.
void TFmMmiDisplay::ShowEntry(int list, int index)
{
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    if (list == 0)
        list = m_list;
    if (list < 1 || list > 4 || index < firstIndex(list) || index >= lim.screenCount)
        return;
    // The row count differs between screens and messages, so the editor and window are resized
    // only when a change of list alters it.
    const int rows = rowsOf(list);
    if (Memo->Model().Rows() == rows) {
        Memo->Model().Clear();
    } else {
        Memo->SetDisplaySize(rows, lim.columns);
        fitWindow();
    }
    // Remembered for each list, so selectList returns to the entry last shown there.
    m_last[size_t(list)] = index;
    const char *buttons[] = {"", "AcSelR", "AcSelM", "AcSelD", "AcSelE"};
    for (int l = 1; l <= 4; ++l)
        action(QString::fromLatin1(buttons[l]))->setChecked(l == list);

    QStringList lines;
    for (int r = 0; r < rows; ++r)
        lines << m_api->EntryLineText(list, index, r);
    // Empty rows at the end are dropped, but one row is kept even for an entry with no text.
    while (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    Memo->Model().SetLines(lines);
    // Set before the masks are drawn, because ShowTagMasks reads the entry through these two
    // members.
    m_list = list;
    m_index = index;
    action(QStringLiteral("AcPrev"))->setEnabled(index != firstIndex(list));
    action(QStringLiteral("AcNext"))->setEnabled(index != lim.screenCount - 1);
    StatusPanels[2]->setText(index == -1 ? QStringLiteral("T: S") : QString::asprintf("T: %03d", index));
    if (TagMode())
        ShowTagMasks();
    // Comes after the text and masks are in place, so that loading doesn't count as an edit and
    // trigger a store. The snapshot is then taken of this clean state with the caret at the start.
    Memo->Model().SetModified(false);
    Memo->Model().SetCaret({0, 0});
    Memo->Model().TakeSnapshot();
    Memo->update();
    platform::postMessage(this, MsgMode);
}

// Writes the editor's rows into the given entry. It does nothing in tag mode, where the editor
// holds mask characters that would otherwise be stored as text. The caller must make sure the
// editor really shows this entry.
void TFmMmiDisplay::StoreEntry(int list, int index)
{
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    if (TagMode() || list < 1 || list > 4 || index < firstIndex(list) || index >= lim.screenCount)
        return;
    DspMemoModel &model = Memo->Model();
    const int rows = rowsOf(list);
    bool blank = true;
    for (int r = 0; r < rows; ++r)
        if (!rightTrimmed(model.Row(r)).isEmpty())
            blank = false;
    if (blank) {
        // An entry whose list is 0 is not in use. A blank editor clears an entry in use, or one
        // the user has edited; an untouched blank one is left alone.
        if (m_api->Entry(list, index).list != 0 || model.IsModified())
            m_api->ClearEntry(list, index);
    } else {
        // The stored text is compared before and after the write, not with the editor's text.
        // Writing back the same content therefore doesn't mark the project as modified.
        bool changed = false;
        for (int r = 0; r < rows; ++r) {
            // Each row is cut or filled with spaces to the full width, so old characters to the
            // right can't remain. With 16 columns, "START" is stored with 11 spaces after it.
            QString text = model.Row(r).left(lim.columns);
            text += QString(lim.columns - text.size(), QLatin1Char(' '));
            const QString before = m_api->EntryLineText(list, index, r);
            m_api->SetEntryLine(list, index, text, r);
            if (m_api->EntryLineText(list, index, r) != before)
                changed = true;
        }
        // The text went into an unused entry, so it is initialised now. This counts as a change
        // even if the lines read back the same.
        if (m_api->Entry(list, index).list == 0) {
            m_api->InitEntry(list, index, index);
            changed = true;
        }
        if (changed)
            m_api->SetModified(true);
    }
    // Editor and record now agree, so the next storeIfModified has nothing to do until the user
    // types again.
    model.TakeSnapshot();
    model.SetModified(false);
}

// The check on the flag keeps merely visited entries from being rewritten. In tag mode StoreEntry
// returns early, so the flag stays as it is.
void TFmMmiDisplay::storeIfModified()
{
    if (Memo->Model().IsModified())
        StoreEntry(m_list, m_index);
}

// Stores the open entry and then triggers the main window's own save action, so there is one save
// path. A missing or disabled action means no save, but the entry has been stored by then.
void TFmMmiDisplay::saveProject()
{
    storeIfModified();
    if (!m_mainWindow)
        return;
    // The main window takes the entry's change (its save command follows the changes).
    QCoreApplication::sendPostedEvents(m_mainWindow);
    QAction *save = m_mainWindow->findChild<QAction *>(QStringLiteral("AcSave"));
    if (save && save->isEnabled())
        withoutStayOnTop([save] { save->trigger(); });
}

// The store must come first, because ShowEntry overwrites both the editor and the members that say
// where its text belongs.
void TFmMmiDisplay::GoToEntry(int list, int index)
{
    storeIfModified();
    ShowEntry(list, index);
}

// Tag mode exists for screens only, so it is left before a message list is shown. This happens
// ahead of ShowEntry, which would otherwise draw masks into the new text.
void TFmMmiDisplay::selectList(int list)
{
    storeIfModified();
    if (list != TMmiApi::ListScreens && TagMode()) {
        Memo->Model().SetTagMode(false);
        action(QStringLiteral("AcMaskMode"))->setChecked(false);
        const AppPreferences &prefs = preferences();
        Memo->SetColours(winColour(prefs.Colours[PcDspBack]), winColour(prefs.Colours[PcDspChar]));
    }
    ShowEntry(list, m_last[size_t(list)]);
    FillListPanel(m_list, m_index);
    showMode();
}

// Stops at both ends without wrapping: with 100 entries, index 99 and step 1 give 100, which is
// past the last one, and nothing happens.
void TFmMmiDisplay::next(int step)
{
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    const int target = m_index + step;
    if (target < firstIndex(m_list) || target > lim.screenCount - 1)
        return;
    GoToEntry(m_list, target);
    FillListPanel(m_list, m_index);
    Memo->setFocus();
}

void TFmMmiDisplay::toggleList()
{
    storeIfModified();
    const bool on = !SgList->isVisible();
    action(QStringLiteral("AcList"))->setChecked(on);
    // The panel is made visible before it is filled, since FillListPanel returns at once for a
    // hidden one.
    SgList->setVisible(on);
    if (on)
        FillListPanel(m_list, m_index);
    // The size fixed earlier has to be lifted first, or the window could not grow or shrink with
    // the panel. It is fixed again at the new size below.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    centralWidget()->adjustSize();
    adjustSize();
    setFixedSize(sizeHint());
}

// Rebuilds the whole panel for a list and selects a row. A hidden panel is skipped, so callers can
// call this after any change without checking.
void TFmMmiDisplay::FillListPanel(int list, int row)
{
    if (!SgList->isVisible() || list < 1 || list > 4)
        return;
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    // Rebuilding and selecting raise currentCellChanged. While this flag is set the handlers
    // ignore it; otherwise filling the panel would navigate and store entries.
    m_filling = true;
    const bool messages = list != TMmiApi::ListScreens;
    // Also removes the header texts, which is why they are set again each time.
    SgList->clear();
    SgList->setColumnCount(messages ? 3 : 2);
    QStringList headers{LoadText(40505), LoadText(40506)};
    if (messages)
        headers << LoadText(40507);
    SgList->setHorizontalHeaderLabels(headers);
    SgList->setRowCount(lim.screenCount);
    const int width = SgList->viewport()->width();
    SgList->setColumnWidth(0, 40);
    // The text column takes what the others leave, at least 60. A viewport of 300 gives 230 for
    // messages (300 - 40 - 30) and 260 for screens.
    SgList->setColumnWidth(1, std::max(60, width - 40 - (messages ? 30 : 0)));
    if (messages)
        SgList->setColumnWidth(2, 30);
    const QChar letter = TerminalTables::ListLetter(list);
    for (int i = 0; i < lim.screenCount; ++i) {
        SgList->setItem(i, 0, new QTableWidgetItem(QString::asprintf("%c%03d", letter.toLatin1(), i)));
        QString text;
        if (messages) {
            text = m_api->EntryLineText(list, i, 0);
        } else {
            const int rows = rowsOf(list);
            // Joins a screen's rows into one line, with no separator before the first text. The
            // rows "", "AB", "CD" give "AB | CD", while "AB", "" gives "AB | ".
            for (int r = 0; r < rows; ++r) {
                text += m_api->EntryLineText(list, i, r);
                if (r < rows - 1 && !text.isEmpty())
                    text += QStringLiteral(" | ");
            }
        }
        SgList->setItem(i, 1, new QTableWidgetItem(text));
        if (messages) {
            const MmiEntryRecord &e = m_api->Entry(list, i);
            // The mark stands for bit 0x8000 of the first field, and is looked at only for an
            // entry in use.
            const bool programming = e.list != 0 && (e.fields[0].flags & 0x8000);
            SgList->setItem(i, 2, new QTableWidgetItem(programming ? QStringLiteral(" X") : QString()));
        }
    }
    // Index -1 has no line in the panel; in that case m_selectedRow keeps its earlier value.
    if (row >= 0 && row < lim.screenCount) {
        SgList->setCurrentCell(row, 0);
        m_selectedRow = row;
    }
    m_filling = false;
}

void TFmMmiDisplay::SelectRow(int row)
{
    if (SgList->isVisible() && row >= 0 && row < SgList->rowCount())
        SgList->setCurrentCell(row, 0);
    // Kept even when the panel is hidden, because the clear command works on this row.
    m_selectedRow = row;
}

// Serves real clicks and, with column -1 for the "Prg" cell, changes of the current cell. The
// entry is loaded only when the row differs, so a click on the current row leaves the editor's
// text and caret alone.
void TFmMmiDisplay::cellClicked(int row, int column)
{
    if (m_filling || row < 0)
        return;
    m_selectedRow = row;
    if (row != m_index)
        GoToEntry(m_list, row);
    // The "Prg" cell switches the programming flag of a message's first field.
    if (column == 2 && m_list != TMmiApi::ListScreens && !rightTrimmed(m_api->EntryLineText(m_list, row, 0)).isEmpty()) {
        // The flag is changed directly in the record, so the modification has to be reported by
        // hand. The XOR flips this one bit: 0x8001 becomes 0x0001 and, on the next click, 0x8001
        // again.
        MmiFieldRecord &f = m_api->EntryField(m_list, row, 0);
        f.flags ^= 0x8000;
        m_api->SetModified(true);
        if (QTableWidgetItem *item = SgList->item(row, 2))
            item->setText((f.flags & 0x8000) ? QStringLiteral(" X") : QString());
    }
}

// Clears the row selected in the panel, which can differ from the entry in the editor, and then
// reloads both views.
void TFmMmiDisplay::clearEntry()
{
    if (m_selectedRow < 0 || m_selectedRow >= TerminalTables::LimitsOf(*m_api->Record()).screenCount)
        return;
    m_api->ClearEntry(m_list, m_selectedRow);
    ShowEntry(m_list, m_index);
    FillListPanel(m_list, m_selectedRow);
}

// Opens an empty entry at the panel's row by moving the later ones down by one. The editor stays
// at its index and so may show a different text afterwards.
void TFmMmiDisplay::insertEntry()
{
    const int count = TerminalTables::LimitsOf(*m_api->Record()).screenCount;
    const int row = m_selectedRow;
    // Acts on the panel's row only while the panel shows it.
    if (!SgList->isVisible() || row < 0 || row >= count)
        return;
    // Pending text must be in the record before the entries move, or it would later be stored at
    // an index that holds another entry.
    storeIfModified();
    // The list has a fixed length, so the last entry falls off. The user is asked only if that
    // entry is in use.
    if (m_api->Entry(m_list, count - 1).list != 0 && ShowMessageId(AskInsertText) != MrYes)
        return;
    // Runs from the end so that no entry is overwritten before it has been copied. With 4 entries
    // and row 1: 2 goes to 3, 1 goes to 2, then 1 is cleared.
    for (int i = count - 1; i > row; --i)
        m_api->CopyEntry(m_list, i - 1, i);
    m_api->ClearEntry(m_list, row);
    ShowEntry(m_list, m_index);
    FillListPanel(m_list, row);
}

void TFmMmiDisplay::deleteEntry()
{
    const int count = TerminalTables::LimitsOf(*m_api->Record()).screenCount;
    const int row = m_selectedRow;
    if (!SgList->isVisible() || row < 0 || row >= count)
        return;
    storeIfModified();
    // Runs upwards, the opposite of insertEntry, for the same reason. With 4 entries and row 1: 2
    // goes to 1, 3 goes to 2, then 3, now a duplicate, is cleared.
    for (int i = row; i < count - 1; ++i)
        m_api->CopyEntry(m_list, i + 1, i);
    m_api->ClearEntry(m_list, count - 1);
    ShowEntry(m_list, m_index);
    FillListPanel(m_list, row);
}

// Empties the current list from index 0 on; an entry at index -1 is not touched. The editor is
// reloaded without storing, so its old text doesn't come back.
void TFmMmiDisplay::deleteAll()
{
    const int count = TerminalTables::LimitsOf(*m_api->Record()).screenCount;
    for (int i = 0; i < count; ++i)
        m_api->ClearEntry(m_list, i);
    ShowEntry(m_list, m_index);
    FillListPanel(m_list, m_selectedRow);
}

void TFmMmiDisplay::toggleTagMode()
{
    if (m_list != TMmiApi::ListScreens)
        return;
    // Must come before the mode changes, since StoreEntry refuses to work in tag mode and the
    // edits would be lost in the reload below.
    storeIfModified();
    const bool on = !TagMode();
    Memo->Model().SetTagMode(on);
    action(QStringLiteral("AcMaskMode"))->setChecked(on);
    for (const char *name : {"AcSelR", "AcSelM", "AcSelD"})
        action(QString::fromLatin1(name))->setEnabled(!on);
    const AppPreferences &prefs = preferences();
    if (on)
        Memo->SetColours(winColour(prefs.Colours[PcDspTagBack]), winColour(prefs.Colours[PcDspTagChar]));
    else
        Memo->SetColours(winColour(prefs.Colours[PcDspBack]), winColour(prefs.Colours[PcDspChar]));
    // Reloads the entry in the new mode: the masks are laid over the text when tag mode goes on,
    // and the plain stored text returns when it goes off.
    ShowEntry(m_list, m_index);
    showMode();
    Memo->setFocus();
}

// Draws the fields' masks over the rows in the editor. The record itself isn't changed. Fields of
// length 0, or on a line the editor doesn't have, are skipped, which also keeps the index into
// rows within range.
void TFmMmiDisplay::ShowTagMasks()
{
    if (m_list != TMmiApi::ListScreens)
        return;
    DspMemoModel &model = Memo->Model();
    const DspMemoModel::Pos caret = model.SelectionEnd();
    const MmiEntryRecord &e = m_api->Entry(m_list, m_index);
    QStringList rows;
    for (int r = 0; r < model.Rows(); ++r)
        rows << model.Row(r);
    for (int i = 0; i < e.usedFields(); ++i) {
        const MmiFieldRecord &f = e.fields[size_t(i)];
        if (f.line >= model.Rows() || f.length == 0)
            continue;
        rows[f.line] = TerminalTables::RowWithMask(rows[f.line], f);
    }
    while (rows.size() > 1 && rows.last().isEmpty())
        rows.removeLast();
    // Drawing masks is not an edit by the user, so the flag is put back as it was before SetLines.
    const bool modified = model.IsModified();
    model.SetLines(rows);
    model.SetModified(modified);
    model.SetCaret(caret);
}

// Returns the index of the first field that covers the caret, or -1 if there is none or a message
// list is shown. The end is exclusive: a field at column 4 with length 3 covers columns 4, 5 and
// 6.
int TFmMmiDisplay::FieldUnderCaret() const
{
    if (m_list != TMmiApi::ListScreens)
        return -1;
    const DspMemoModel::Pos c = Memo->Model().Caret();
    const MmiEntryRecord &e = m_api->Entry(m_list, m_index);
    for (int i = 0; i < e.usedFields(); ++i) {
        const MmiFieldRecord &f = e.fields[size_t(i)];
        if (f.line == c.line && c.column >= f.column && c.column < f.column + f.length)
            return i;
    }
    return -1;
}

void TFmMmiDisplay::UpdateEditorMenu()
{
    const bool screens = m_list == TMmiApi::ListScreens;
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    const int under = FieldUnderCaret();
    const MmiEntryRecord &e = m_api->Entry(m_list, m_index);
    bool blank = true;
    for (const QString &l : Memo->Model().Lines())
        if (!rightTrimmed(l).isEmpty())
            blank = false;
    // A new tag needs a real screen (index 0 or above), a free field slot and a caret that isn't
    // already on a field. It is offered outside tag mode, while editing a tag is enabled only
    // inside it.
    action(QStringLiteral("AcNewTag"))->setVisible(screens && m_index >= 0 && !TagMode()
                                                  && e.usedFields() < lim.tagsPerScreen && under < 0);
    QAction *edit = action(QStringLiteral("AcEditTag"));
    edit->setVisible(screens);
    edit->setEnabled(TagMode() && under >= 0 && !blank);
    for (QAction *a : EditorMenu->actions())
        if (a->objectName() == QLatin1String("SepTag"))
            a->setVisible(screens);
    action(QStringLiteral("AcMaskMode"))->setVisible(screens);
    const bool selection = Memo->Model().HasSelection();
    action(QStringLiteral("AcCopy"))->setEnabled(selection);
    action(QStringLiteral("AcCut"))->setVisible(selection);
    // The clipboard may offer no data object at all, hence the null check before asking for text.
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    action(QStringLiteral("AcPaste"))->setVisible(mime && mime->hasText());
}

void TFmMmiDisplay::UpdateListMenu()
{
    action(QStringLiteral("AcClear"))->setEnabled(m_api->Entry(m_list, m_index).list != 0);
    action(QStringLiteral("AcListCopy"))->setEnabled(!TagMode());
    action(QStringLiteral("AcListPaste"))->setEnabled(!TagMode());
}

// Adds a field at the caret or over the selection, switches to tag mode and opens the field's
// dialog. A field whose data type is still 0 after the dialog is removed again by EditField.
void TFmMmiDisplay::newTag()
{
    if (m_list != TMmiApi::ListScreens || m_index < 0 || TagMode())
        return;
    // Has to run before tag mode is switched on, as storing is blocked from then on.
    storeIfModified();
    const Limits lim = TerminalTables::LimitsOf(*m_api->Record());
    MmiEntryRecord &e = m_api->Entry(m_list, m_index);
    // The number of used fields is also the index of the first free one, because the fields are
    // kept without gaps.
    const int slot = e.usedFields();
    if (slot >= lim.tagsPerScreen)
        return;
    const DspMemoModel &model = Memo->Model();
    const DspMemoModel::Pos caret = model.Caret();
    const int selection = model.SelectionLength();
    MmiFieldRecord &f = e.fields[size_t(slot)];
    f.line = uint8_t(caret.line);
    f.column = uint8_t(selection ? model.SelectionStart().column : caret.column);
    // Without a selection the field reaches to the end of the line: 16 columns with the caret at
    // column 10 give length 6.
    f.length = uint8_t(selection ? selection : std::max(0, lim.columns - caret.column));
    if (e.list == 0)
        m_api->InitEntry(m_list, m_index, m_index);
    e.fieldCount = slot + 1;
    Memo->Model().SetTagMode(true);
    action(QStringLiteral("AcMaskMode"))->setChecked(true);
    for (const char *name : {"AcSelR", "AcSelM", "AcSelD"})
        action(QString::fromLatin1(name))->setEnabled(false);
    const AppPreferences &prefs = preferences();
    Memo->SetColours(winColour(prefs.Colours[PcDspTagBack]), winColour(prefs.Colours[PcDspTagChar]));
    showMode();
    EditField(slot);
}

template <class F>
void TFmMmiDisplay::withoutStayOnTop(F run)
{
    // A modal dialog over a window that stays on top would hide behind it.
    const bool visible = isVisible();
    // Changing a window flag makes Qt hide the window, so its visibility is read beforehand and it
    // is shown again after both changes.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (visible)
        show();
    run();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        show();
}

// Opens the dialog for one field and afterwards tidies the entry's field table. The field number
// is checked against the table's capacity, not the used count, so newTag can pass a slot it has
// just filled.
void TFmMmiDisplay::EditField(int field)
{
    storeIfModified();
    if (field < 0 || field >= MmiEntryRecord::MaxFields)
        return;
    // The dialog runs its own event loop, in which a message can move this window to another
    // entry. The copies keep the work below on the entry that was opened.
    const int list = m_list, index = m_index;
    withoutStayOnTop([&] {
        TFmMmiProg dialog(this, field, index, list, m_api.get());
        dialog.exec();
    });
    MmiEntryRecord &e = m_api->Entry(list, index);
    // Data type 0 marks a field to be dropped. The later ones move up to close the gap: with 3
    // used and field 0, field 1 goes to 0, 2 goes to 1, slot 2 is emptied and the count becomes 2.
    if (e.fields[size_t(field)].dataType == 0) {
        const int used = e.usedFields();
        for (int i = field; i < used - 1; ++i)
            e.fields[size_t(i)] = e.fields[size_t(i + 1)];
        if (used > 0)
            e.fields[size_t(used - 1)] = MmiFieldRecord{};
        e.fieldCount = std::max(0, used - 1);
        m_api->SetModified(true);
    }
    ShowEntry(list, index);
}

void TFmMmiDisplay::openKeyboard()
{
    storeIfModified();
    withoutStayOnTop([&] {
        TFmKeybd keyboard(this, m_api.get());
        // A status other than 0 means the keyboard window can't be opened; the same number is the
        // id of the message to show.
        if (keyboard.OpenStatus())
            ShowMessageId(keyboard.OpenStatus());
        else
            keyboard.exec();
    });
}

void TFmMmiDisplay::copy()
{
    if (Memo->Model().HasSelection())
        QApplication::clipboard()->setText(Memo->Model().SelectedText());
}

// Does nothing in tag mode, where the editor shows masks. The text is removed from the editor
// alone and leaves the record at the next store.
void TFmMmiDisplay::cut()
{
    if (TagMode() || !Memo->Model().HasSelection())
        return;
    copy();
    Memo->Model().RemoveSelection();
    Memo->update();
}

// Returns the text without the characters the code page can't hold, and names them all in a single
// message. The result can be empty, so callers check it before inserting.
QString TFmMmiDisplay::storableText(const QString &text)
{
    const QString refused = CodePageText::Unstorable(text);
    if (refused.isEmpty())
        return text;
    QString kept = text;
    for (QChar c : refused)
        kept.remove(c);
    refuseCharacters(refused);
    return kept;
}

void TFmMmiDisplay::refuseCharacters(const QString &chars)
{
    const QString place = m_index < 0 ? QStringLiteral("T: S")
                                      : QString::asprintf("%c%03d", TerminalTables::ListLetter(m_list).toLatin1(), m_index);
    // The box over this window; the focus it takes leaves the entry being edited as it is.
    const bool kept = m_restoringFocus;
    // While set, memoExit does nothing, so the message box taking the focus doesn't store and
    // reload the entry. The earlier value is put back, not false, because the flag may already
    // have been set by an outer call or by closeEvent.
    m_restoringFocus = true;
    {
        MessageBoxOwner owner(this);
        ShowMessageString(CodePageText::RefusalText(place, chars));
    }
    m_restoringFocus = kept;
    Memo->setFocus();
}

// The inserted text stays in the editor until the next store, unlike in listPaste.
void TFmMmiDisplay::paste()
{
    if (TagMode())
        return;
    const QString text = storableText(QApplication::clipboard()->text());
    if (text.isEmpty())
        return;
    Memo->Model().InsertText(text);
    Memo->update();
}

void TFmMmiDisplay::listCopy()
{
    if (TagMode())
        return;
    Memo->Model().SelectAll();
    copy();
    Memo->update();
}

// Stores right after inserting, then reloads both views so that they show what the record really
// holds.
void TFmMmiDisplay::listPaste()
{
    if (TagMode())
        return;
    const QString text = storableText(QApplication::clipboard()->text());
    if (text.isEmpty())
        return;
    Memo->Model().InsertText(text);
    StoreEntry(m_list, m_index);
    ShowEntry(m_list, m_index);
    FillListPanel(m_list, m_index);
}

// Stores the entry if it was edited and loads it again, which also puts the caret back at the
// start and refreshes the panel.
void TFmMmiDisplay::memoExit()
{
    if (m_restoringFocus)
        return;
    GoToEntry(m_list, m_index);
    FillListPanel(m_list, m_index);
}

// Only watches: the event goes on to the base class, so the editor still handles its own loss of
// focus.
bool TFmMmiDisplay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Memo && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A context menu or a popup keeps the entry as it is being edited.
        if (reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason)
            memoExit();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Also stores when another window becomes active. If the focus event has already done so, the
// modified flag is clear and the text isn't written twice.
void TFmMmiDisplay::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        memoExit();
    QMainWindow::changeEvent(event);
}

// Handles the messages other parts of the program post to this window, as well as its own MsgMode
// from ShowEntry; other events and unknown messages go to the base class.
bool TFmMmiDisplay::event(QEvent *event)
{
    if (!platform::MessageEvent::isMessage(event))
        return QMainWindow::event(event);
    auto *m = static_cast<platform::MessageEvent *>(event);
    switch (m->message()) {
    case MsgRestore:
        if (isMinimized())
            showNormal();
        raise();
        return true;
    case MsgShowEntry: {
        // The first parameter is the index and the second the list, where 0 stands for the list
        // now shown.
        const int index = int(m->wParam());
        int list = int(m->lParam());
        if (list == 0)
            list = m_list;
        // Kind 5 (L) has no list here.
        if (list < 1 || list > 4 || !m_api->IsEntryAvailable(list, index))
            return true;
        // The message lists have no tag mode. toggleTagMode acts only while a screen is shown, so
        // it is called before the list changes.
        if (list != TMmiApi::ListScreens && TagMode())
            toggleTagMode();
        GoToEntry(list, index);
        FillListPanel(m_list, m_index);
        return true;
    }
    case MsgCaret:
        StatusPanels[0]->setText(QStringLiteral("C:%1").arg(m->wParam()));
        StatusPanels[1]->setText(QStringLiteral("L:%1").arg(m->lParam()));
        return true;
    case MsgMode:
        showMode();
        return true;
    // Matters only while the panel is open. An entry the model doesn't offer isn't opened; the
    // current one is reloaded instead, as its text may have changed.
    case MsgRenumbered: {
        // Find and replace names the operand by its type bit (1 R, 2 M, 4 D).
        const int list = TerminalTables::ListOfOperandType(int(m->lParam()));
        const int row = int(m->wParam());
        if (list == 0 || !SgList->isVisible())
            return true;
        if (m_api->IsEntryAvailable(list, row))
            GoToEntry(list, row);
        else
            ShowEntry(m_list, m_index);
        FillListPanel(m_list, row);
        return true;
    }
    default:
        return QMainWindow::event(event);
    }
}

void TFmMmiDisplay::closeEvent(QCloseEvent *event)
{
    if (Memo->Model().IsModified()) {
        StoreEntry(m_list, m_index);
        // Reported here as well, because StoreEntry returns without doing anything in tag mode and
        // reports nothing if the stored text stays the same.
        m_api->SetModified(true);
    }
    // Keeps the loss of focus that comes with closing from running memoExit and loading the entry
    // again.
    m_restoringFocus = true;
    platform::postMessage(m_mainWindow, MsgToolRequest, 1);
    event->accept();
}
