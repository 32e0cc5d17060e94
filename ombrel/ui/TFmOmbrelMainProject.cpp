// Project and edit actions of the main window: files, the consistency check, the tree's
// selection and its editor, items added, deleted, moved and exchanged through the
// clipboard, and the display window's requests.

#include "ombrel/ui/TFmOmbrelMain.h"

#include "ombrel/DisplayModel.h"
#include "ombrel/ItemFind.h"
#include "ombrel/OPActions.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPField.h"
#include "ombrel/OPKeyboard.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/TGlobEnv.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/ItemEditors.h"
#include "ombrel/ui/OmbrelClipboard.h"
#include "ombrel/ui/OmbrelTreePanel.h"
#include "platform/MessageEvent.h"
#include "support/TFNameList.h"
#include "support/FileFailureCause.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

QString projectFilter()
{
    const QString ext = LoadText(50001);
    return QStringLiteral("%1 (*.%2 *.%3)").arg(LoadText(50000), ext.toUpper(), ext.toLower());
}

} // namespace

QString TFmOmbrelMain::initialFolder() const
{
    if (!m_env->ProjectPath.isEmpty())
        return QFileInfo(m_env->ProjectPath).absolutePath();
    // The preferences' project folder, else the one of the settings, else the user's
    // home: never the folder the program happened to be started from.
    for (const QString &folder : {m_base->Preferences()->ProjectFolder(), m_env->DefaultProjectFolder})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

QString TFmOmbrelMain::chooseFile(bool save, const QString &title, const QString &filter, const QString &suffix,
                                  const QString &fileName)
{
    QFileDialog dialog(this, title, initialFolder(), filter);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    // F1 opens the page of saving as or of opening a project.
    dialog.setProperty("helpContext", save ? 35060 : 35010);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialogs ask themselves before replacing: the question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(suffix);
    if (!fileName.isEmpty() && !fileName.startsWith(QLatin1Char('*')))
        dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

TCustomDItem *TFmOmbrelMain::itemById(qint64 id) const
{
    if (id == 0)
        return nullptr;
    if (TCustomDItem *item = FindItemById(m_base->Project(), int32_t(id)))
        return item;
    return FindItemById(m_base->Preferences(), int32_t(id));
}

void TFmOmbrelMain::showStatus(int status)
{
    if (status != 0)
        ShowMessageId(status);
}

void TFmOmbrelMain::showFileStatus(int status, const QString &path, const QString &after)
{
    if (status == 0)
        return;
    // The folder that refuses the file, else the file itself (read-only, another user's,
    // a folder), else what the system said of the failed write (a full disk), is named
    // with its cause; what became of the work (`after`) follows.
    const QString cause = path.isEmpty() ? QString() : FolderFailure(QFileInfo(path).absolutePath());
    QString fileCause = path.isEmpty() || !cause.isEmpty() ? QString() : FileReplaceFailure(path);
    if (!path.isEmpty() && cause.isEmpty() && fileCause.isEmpty() && m_base->LastSaveError() != 0)
        fileCause = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), FileFailureCause(m_base->LastSaveError()));
    if (cause.isEmpty() && fileCause.isEmpty() && after.isEmpty()) {
        ShowMessageId(status);
        return;
    }
    QString text = LoadText(status);
    const int kind = StripMessageKind(text);
    if (!cause.isEmpty())
        text = QStringLiteral("%1\n%2\n%3").arg(text, QDir::toNativeSeparators(path), cause);
    else if (!fileCause.isEmpty())
        text = QStringLiteral("%1\n%2").arg(text, fileCause);
    else if (!path.isEmpty() && !after.isEmpty())
        text = QStringLiteral("%1\n%2").arg(text, QDir::toNativeSeparators(path));
    if (!after.isEmpty())
        text += QLatin1Char('\n') + after;
    ShowMessageBox(text, kind < MkNone ? kind : MkErw, MbFlags::DefButton1);
}

void TFmOmbrelMain::appendStatus(const QString &line)
{
    m_status->appendPlainText(line);
}

// ---------------------------------------------------------------- files

void TFmOmbrelMain::commitEditedValue()
{
    // A value typed into the grid or a tree label and not yet accepted (a shortcut saves
    // with the focus still in its box) is stored first, so that the save writes what the
    // user sees.
    if (m_currentEditor)
        m_currentEditor->CommitPendingEdit();
    m_tree->CommitLabelEdit();
    // A typed name is not stored by its box: it comes here as a rename request, which is
    // carried out now, before the project is found modified and written.
    QCoreApplication::sendPostedEvents(this, MsgRename);
}

int TFmOmbrelMain::QuerySaveProject(const QString &path, bool silent)
{
    commitEditedValue();
    if (!m_base->IsModified())
        return MrYes;
    const int answer = silent ? MrYes : ShowMessageId(40396);
    if (answer != MrYes)
        return answer;
    const int st = m_base->SaveProject(path);
    if (st == 0) {
        // The project's rows show the date and version the save just wrote.
        if (m_currentEditor && m_currentEditor->Item() == m_base->Project())
            m_currentEditor->ShowItem(m_base->Project());
        return answer;
    }
    // The edits were not written: whatever asked for the save (a close, an open, an
    // import, a new project, the end) stops, and the project stays open and modified so
    // that it can be saved elsewhere.
    showFileStatus(st, path, silent ? QString() : LoadText(TxProjectKeptOpen));
    return MrCancel;
}

int TFmOmbrelMain::CreateProject(const QString &path, int model)
{
    const int st = m_base->NewProject(path, model);
    if (st == 0) {
        // The link address stays the one in use, as when a project is opened: the file
        // just read back gives the address 001 as 254.
        const int projectStation = m_base->ProjPref()->DeviceAddress();
        m_base->Preferences()->SetDeviceAddress(projectStation > 0 ? projectStation - 1 : Station() - 1);
    }
    ReadEditorLayout(m_base->ProjPref());
    RefreshCaption();
    clearSelection();
    m_tree->Rebuild(ItemType::Model);
    platform::postMessage(this, MsgRefresh);
    return st;
}

void TFmOmbrelMain::AcNewExecute()
{
    // A modified project is not dropped without the question.
    if (QuerySaveProject(m_env->ProjectPath, false) == MrCancel)
        return;
    const QString path = chooseFile(true, LoadText(40552), projectFilter(), LoadText(50001), QString());
    if (path.isEmpty())
        return;
    m_newProjectPath = path;
    if (QFileInfo::exists(path) && ShowMessageId(40374) != MrYes)
        return;
    showFileStatus(CreateProject(path), path);
}

void TFmOmbrelMain::AcOpenExecute()
{
    if (QuerySaveProject(m_env->ProjectPath, false) == MrCancel)
        return;
    const QString path = chooseFile(false, LoadText(40376), projectFilter(), LoadText(50001),
                                    QStringLiteral("*.") + LoadText(50001));
    if (path.isEmpty())
        return;
    m_messagePath = path;
    platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
}

void TFmOmbrelMain::acImportExecute()
{
    if (QuerySaveProject(m_env->ProjectPath, false) == MrCancel)
        return;
    const QString ext = LoadText(40312);
    const QString filter = QStringLiteral("%1 (*.%2 *.%3)").arg(LoadText(40311), ext.toUpper(), ext.toLower());
    const QString path = chooseFile(false, LoadText(40376), filter, ext, QStringLiteral("*.") + ext);
    if (path.isEmpty())
        return;
    m_messagePath = path;
    platform::postMessage(this, MsgImport, 0, 0, m_messagePath);
}

void TFmOmbrelMain::AcSaveExecute()
{
    QuerySaveProject(m_env->ProjectPath, true);
}

void TFmOmbrelMain::AcSaveAsExecute()
{
    const QString path = chooseFile(true, LoadText(40373), projectFilter(), LoadText(50001), QString());
    if (path.isEmpty())
        return;
    if (QFileInfo::exists(path) && ShowMessageId(40374) != MrYes)
        return;
    m_messagePath = path;
    platform::postMessage(this, MsgSaveAs, 0, 0, m_messagePath);
}

void TFmOmbrelMain::acCloseExecute()
{
    if (QuerySaveProject(m_env->ProjectPath, false) != MrCancel)
        platform::postMessage(this, MsgClose);
}

void TFmOmbrelMain::afterLoad(int status, const QString &path, bool recent)
{
    if (status == TOPBase::UserEnded) {
        // An older project was converted; the converted file opens by its own message.
        if (recent)
            m_recent->SetCurrentFile(path);
        platform::postMessage(this, MsgRefresh);
        return;
    }
    clearSelection();
    m_tree->Rebuild(ItemType::Model);
    if (m_currentEditorPage > 0)
        m_pages->setCurrentIndex(m_currentEditorPage);
    if (status == 0) {
        const int projectStation = m_base->ProjPref()->DeviceAddress();
        m_base->Preferences()->SetDeviceAddress(projectStation > 0 ? projectStation - 1 : Station() - 1);
        platform::postMessage(this, MsgSelectStation, projectStation);
        if (recent)
            m_recent->SetCurrentFile(path);
    } else {
        RefreshCaption();
        showStatus(status);
    }
    platform::postMessage(this, MsgRefresh);
}

bool TFmOmbrelMain::fileOpens(const QString &path, bool script)
{
    // The file is read whole before the open project is given up: one that cannot be
    // read is named with its cause and leaves the open project as it was.
    const int st = m_base->TryOpen(path, script);
    if (st == 0)
        return true;
    // After the colon, as a clause.
    const QString cause = AsClause(LoadText(st));
    const bool kept = m_base->IsOpen();
    const int id = script ? (kept ? TxScriptNotImportedKept : TxScriptNotImported)
                          : (kept ? TxProjectNotOpenedKept : TxProjectNotOpened);
    QString text = LoadText(id).arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), cause);
    const int kind = StripMessageKind(text);
    ShowMessageBox(text, kind < MkNone ? kind : MkErw, MbFlags::DefButton1);
    platform::postMessage(this, MsgRefresh);
    return false;
}

void TFmOmbrelMain::openProject(const QString &path)
{
    if (!fileOpens(path, false))
        return;
    m_status->clear();
    afterLoad(m_base->LoadProject(path), path, true);
}

void TFmOmbrelMain::importScript(const QString &path)
{
    if (!fileOpens(path, true))
        return;
    m_status->clear();
    afterLoad(m_base->ImportScript(path), path, false);
}

void TFmOmbrelMain::saveProjectAs(const QString &path)
{
    commitEditedValue();
    ++m_env->ProgramSeed;
    m_base->Project()->SetProgramNumber(uint16_t(m_env->ProgramSeed));
    const int st = m_base->SaveProject(path);
    if (st != 0) {
        showFileStatus(st, path);
        return;
    }
    m_messagePath = path;
    platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
}

void TFmOmbrelMain::closeProject()
{
    m_status->clear();
    clearSelection();
    const int st = m_base->Close();
    if (st != 0) {
        showStatus(st);
        return;
    }
    // The closed project heads the recent list, so that it can be opened again.
    m_recent->SetCurrentFile(QString());
    ReadEditorLayout(m_base->ProjPref());
    RefreshCaption();
    m_tree->Rebuild(ItemType::Preferences);
    platform::postMessage(this, MsgRefresh);
}

// ---------------------------------------------------------------- consistency check

int TFmOmbrelMain::reportItemCheck(TCustomDItem *item, int captionId)
{
    const QString caption = LoadText(captionId);
    appendStatus(caption);
    CheckReport report;
    QString path;
    item->Check(report, path);
    if (!report.lines.isEmpty()) {
        for (const QString &line : report.lines)
            appendStatus(line);
        appendStatus(QString());
    } else {
        // The caption line becomes "caption OK".
        QTextCursor c = m_status->textCursor();
        c.movePosition(QTextCursor::End);
        c.select(QTextCursor::BlockUnderCursor);
        c.removeSelectedText();
        appendStatus(caption + LoadText(40551));
    }
    return report.errors;
}

int TFmOmbrelMain::SyntaxCheck()
{
    m_base->PostToDisplay(TfmDisplay::MsgSaveText, 0, 0);
    QCoreApplication::processEvents();
    m_status->clear();
    appendStatus(QString::asprintf(LoadText(40408).toUtf8().constData(),
                                   QFileInfo(m_env->ProjectPath).fileName().toUtf8().constData()));
    appendStatus(QString());
    int errors = 0;
    errors += reportItemCheck(m_base->Project(), 40409);
    errors += reportItemCheck(m_base->Model(), 40410);
    errors += reportItemCheck(m_base->Tags(), 40411);
    errors += reportItemCheck(m_base->Screens(), 40412);
    errors += reportItemCheck(m_base->Keyboard(), 40413);
    errors += reportItemCheck(m_base->TextLists(), 40414);
    errors += reportItemCheck(m_base->Commands(), 40415);
    errors += reportItemCheck(m_base->Macros(), 40416);
    if (errors != 0) {
        appendStatus(LoadText(40418));
        m_pages->setCurrentIndex(0);
        return 40400;
    }
    appendStatus(LoadText(40417));
    return 0;
}

void TFmOmbrelMain::acSintaxCheckExecute()
{
    const int st = SyntaxCheck();
    m_pages->setTabVisible(0, true);
    m_pages->setCurrentIndex(0);
    showStatus(st);
}

// ---------------------------------------------------------------- tree and editors

void TFmOmbrelMain::clearSelection()
{
    m_selected = nullptr;
    // Closing, loading and rebuilding renew the items the editors point to.
    for (TOPEditor *e : m_editors)
        e->Forget();
}

void TFmOmbrelMain::OnTreeChange(ombrel::NodeRecord *record)
{
    m_selected = record;
    if (!record)
        return;
    record->list = dynamic_cast<TCustomDList *>(record->item);
    ShowEditorFor(record->type, record->list, record->item);
    UpdateTreeActions();
    TCustomDItem *screen = nullptr, *field = nullptr;
    if (record->type == ItemType::Screen) {
        screen = record->item;
        if (auto *s = dynamic_cast<TCustomDList *>(screen); s && s->Count() > 0)
            field = s->ItemAt(0);
    } else if (record->type == ItemType::Field) {
        field = record->item;
        screen = field ? field->Parent : nullptr;
    }
    if (screen) {
        m_base->ShowDisplay();
        m_base->PostToDisplay(TfmDisplay::MsgShowScreen, 0, screen->Id);
        if (field)
            m_base->PostToDisplay(TfmDisplay::MsgCursorToField, 0, field->Id);
    } else {
        m_base->CloseDisplay();
    }
}

void TFmOmbrelMain::ShowEditorFor(int kind, TCustomDList *list, TCustomDItem *item)
{
    if (m_selected && (m_selected->item != item || m_selected->list != list) && item)
        m_tree->SelectItem(kind, item);
    int page = -1;
    TOPEditor *editor = nullptr;
    for (int i = 1; i < m_pages->count() && !editor; ++i)
        for (TOPEditor *e : m_editors)
            if (e->Page() == m_pages->widget(i) && e->HandlesType(kind)) {
                editor = e;
                page = i;
                break;
            }
    if (!editor)
        return;
    if (editor != m_currentEditor) {
        if (m_currentEditor)
            m_currentEditor->LeaveEditor();
        m_pages->setTabVisible(page, true);
        m_pages->setCurrentIndex(page);
        if (m_currentEditorPage > 0 && m_currentEditorPage != page)
            m_pages->setTabVisible(m_currentEditorPage, false);
        m_currentEditor = editor;
        editor->setEnabled(true);
        editor->EnterEditor();
    } else if (m_pages->currentIndex() != page) {
        m_pages->setCurrentIndex(page);
    }
    if (item)
        editor->ShowItem(item);
    else
        editor->RefreshRows();
    m_currentEditorPage = page;
}

void TFmOmbrelMain::UpdateTreeActions()
{
    struct Rule {
        int kind;
        std::initializer_list<const char *> visible;
        bool copy;
        int pasteKind;
    };
    static const Rule rules[] = {
        {ItemType::Tags, {"acAddTagGroup"}, false, -1},
        {ItemType::TagGroup, {"acDelTagGroup", "acAddTag"}, false, ItemType::Tag},
        {ItemType::Tag, {"acDelTag"}, true, -1},
        {ItemType::Screens, {"acAddScreen"}, false, ItemType::Screen},
        {ItemType::Screen, {"acDelScreen", "acAddField"}, true, ItemType::Field},
        {ItemType::Field, {"acDelField", "acUpField", "acDownField"}, true, -1},
        {ItemType::TextLists, {"acAddTList"}, false, ItemType::TextList},
        {ItemType::TextList, {"acDelTList", "acAddText", "acDelText"}, true, -1},
        {ItemType::Macros, {"acAddMacro"}, false, ItemType::Macro},
        {ItemType::Macro, {"acDelMacro", "acAddMacroCmd", "acDelMacroCmd"}, true, -1},
        {ItemType::Commands, {"acAddCommand"}, false, ItemType::Command},
        {ItemType::Command, {"acDelCommand"}, true, -1},
        {ItemType::AlarmTags, {"acAddAlarmTag"}, false, ItemType::AlarmTag},
        {ItemType::AlarmTag, {"acDelAlarmTag"}, true, -1},
        {ItemType::AlarmList, {"acAddAlarm"}, false, ItemType::Alarm},
        {ItemType::Alarm, {"acDelAlarm"}, true, -1},
    };
    const Rule *rule = nullptr;
    for (const Rule &r : rules)
        if (m_selected && r.kind == m_selected->type)
            rule = &r;
    for (QAction *a : m_treeMenu->actions()) {
        if (a->isSeparator())
            continue;
        const QString name = a->objectName();
        if (name == QLatin1String("acCopy") || name == QLatin1String("acCut")) {
            a->setVisible(rule && rule->copy);
            a->setEnabled(rule && rule->copy);
        } else if (name == QLatin1String("acPaste")) {
            const bool paste = rule && rule->pasteKind >= 0 && OmbrelClipboard::Holds(ItemClipboardFormat(rule->pasteKind));
            a->setVisible(paste);
            a->setEnabled(paste);
        } else {
            bool visible = false;
            if (rule)
                for (const char *n : rule->visible)
                    visible = visible || name == QLatin1String(n);
            a->setVisible(visible);
        }
    }
}

int TFmOmbrelMain::AddListItem(TCustomDList *list)
{
    if (!m_selected)
        return 40371;
    if (!list)
        return 40372;
    TCustomDItem *child = list->NewItem();
    int st = 40206;
    if (child) {
        st = m_tree->AddItemNode(list, child);
        if (st == 0)
            m_tree->SelectItem(child->Type, child);
    }
    m_base->Tags()->RenumberTags();
    m_selected = m_tree->SelectedRecord();
    if (m_selected)
        ShowEditorFor(m_selected->type, m_selected->list, m_selected->item);
    return st;
}

int TFmOmbrelMain::ConfirmDeleteItem(TCustomDItem *item)
{
    if (!item)
        return 40263;
    // An item without a name is named by its kind and place in its list, as the check names it.
    QString name = item->Name;
    if (IsBlankItemName(name) && item->Parent)
        name = LoadText(TxItemByPlace).arg(ItemTypeCaption(item->Type)).arg(item->Parent->IndexOfItem(item) + 1);
    if (ShowMessageIdFilled(40395, [&](const QString &t) { return FillTextPlaces(t, {name}); }, MkYn2) != MrYes)
        return 0;
    TCustomDList *list = item->Parent;
    // An item its list refuses to give up keeps its node too.
    int st = item->CanDelete();
    if (st == 0)
        st = m_tree->DeleteItemNode(item);
    m_selected = m_tree->SelectedRecord();
    if (st == 0 && list) {
        // No editor keeps the item or one of its children.
        for (TOPEditor *e : m_editors)
            for (TCustomDItem *i = e->Item(); i; i = i->Parent)
                if (i == item) {
                    e->Forget();
                    break;
                }
        // The item itself: its list may hold others of its name.
        st = list->DeleteItem(item);
    }
    m_base->Tags()->RenumberTags();
    if (m_selected)
        ShowEditorFor(m_selected->type, m_selected->list, m_selected->item);
    return st;
}

void TFmOmbrelMain::processAddCommand()
{
    showStatus(AddListItem(m_selected ? m_selected->list : nullptr));
}

void TFmOmbrelMain::processDelCommand()
{
    showStatus(ConfirmDeleteItem(m_selected ? m_selected->item : nullptr));
}

bool TFmOmbrelMain::lineEditorReady(int kind, int refusal)
{
    if (m_pages->currentIndex() == 0)
        return false;
    if (m_currentEditor == nullptr || m_currentEditor->Page() != m_pages->currentWidget()) {
        ShowMessageId(40392);
        return false;
    }
    if (!m_currentEditor->HandlesType(kind)) {
        ShowMessageId(refusal);
        return false;
    }
    return true;
}

void TFmOmbrelMain::ProcessAddDeleteMacroCommand(bool add)
{
    if (lineEditorReady(ItemType::Macro, 40393))
        showStatus(add ? m_macroEditor->AddEntry() : m_macroEditor->DeleteEntry());
}

void TFmOmbrelMain::processAddDelTextToTList(bool add)
{
    if (lineEditorReady(ItemType::TextList, 40394))
        showStatus(add ? m_textListEditor->AddText() : m_textListEditor->DeleteText());
}

void TFmOmbrelMain::moveField(int direction)
{
    if (!m_selected || m_selected->type != ItemType::Field || !m_selected->item || !m_selected->item->Parent)
        return;
    TCustomDItem *field = m_selected->item;
    int st = field->Parent->MoveItem(field, direction);
    if (st == 0)
        st = m_tree->MoveNode(m_selected->node, direction);
    showStatus(st);
}

void TFmOmbrelMain::acCopyExecute()
{
    if (m_selected && m_selected->item)
        showStatus(m_base->CopyItem(m_selected->item));
}

void TFmOmbrelMain::acCutExecute()
{
    if (!m_selected || !m_selected->item)
        return;
    const int st = m_base->CopyItem(m_selected->item);
    showStatus(st == 0 ? ConfirmDeleteItem(m_selected->item) : st);
}

void TFmOmbrelMain::acPasteExecute()
{
    TCustomDList *list = m_selected ? m_selected->list : nullptr;
    if (!list)
        return;
    QStringList unbound;
    TCustomDItem *child = m_base->PasteItem(list, unbound);
    if (!child) {
        showStatus(-1);
        return;
    }
    if (!unbound.isEmpty()) {
        QString text = LoadText(TxPastedUnbound).arg(child->Name, unbound.join(QLatin1Char('\n')));
        const int kind = StripMessageKind(text);
        ShowMessageBox(text, kind < MkNone ? kind : MkWaw, MbFlags::DefButton1);
    }
    // A pasted tag takes its place's identifier before its editor shows it.
    m_base->Tags()->RenumberTags();
    const int st = m_tree->AddItemNode(list, child);
    if (st == 0)
        m_tree->SelectItem(child->Type, child);
    // A failed insertion is shown: the item exists but the tree would hide it.
    showStatus(st);
}

void TFmOmbrelMain::modelChanged()
{
    m_base->CloseDisplay();
    clearSelection();
    m_tree->Rebuild(ItemType::Model);
    platform::postMessage(this, MsgRefresh);
}

// ---------------------------------------------------------------- item messages

void TFmOmbrelMain::renameItem(qint64 itemId, const QString &name)
{
    TCustomDItem *item = itemById(itemId);
    if (!item || CutItemName(name) == item->Name)
        return;
    if (item->Rename(name))
        return;
    if (IsBlankItemName(name)) {
        QString text = LoadText(TxBlankName).arg(item->Name);
        const int kind = StripMessageKind(text);
        ShowMessageBox(text, kind < MkNone ? kind : MkWaw, MbFlags::DefButton1);
    } else {
        ShowMessageId(40550);
    }
}

void TFmOmbrelMain::itemChanged(qint64 listId, qint64 itemId)
{
    m_tree->UpdateItemNode(dynamic_cast<TCustomDList *>(itemById(listId)), itemById(itemId));
    if (m_currentEditor && m_selected) {
        // The item shown keeps its rows' groups open or folded as the user left them.
        if (m_currentEditor->Item() == m_selected->item)
            m_currentEditor->ShowAgain();
        else
            m_currentEditor->ShowItem(m_selected->item);
    }
    // The display's title names its screen.
    m_base->PostToDisplay(TfmDisplay::MsgRedrawFields, 0, 0);
}

void TFmOmbrelMain::addFieldAt(qint64 screenId, qint64 rect)
{
    auto *screen = dynamic_cast<TCustomDList *>(itemById(screenId));
    const CellRect r = CellRect::unpack(rect);
    int st = AddListItem(screen);
    if (st == 0 && screen && screen->Count() > 0) {
        if (auto *f = dynamic_cast<TOPField *>(screen->ItemAt(screen->Count() - 1))) {
            f->Set(TOPField::ColumnOffset, r.left);
            f->Set(TOPField::LineOffset, r.top);
            f->Set(TOPField::WidthOffset, r.right - r.left + 1);
            f->Set(TOPField::MoreLinesOffset, r.bottom - r.top);
            if (m_currentEditor && m_currentEditor->Item() == f)
                m_currentEditor->ShowItem(f);
        }
        m_base->PostToDisplay(TfmDisplay::MsgRedrawFields, 0, 0);
    }
    showStatus(st);
}

void TFmOmbrelMain::deleteField(qint64 fieldId)
{
    const int st = ConfirmDeleteItem(itemById(fieldId));
    m_base->PostToDisplay(TfmDisplay::MsgRedrawFields, 0, 0);
    showStatus(st);
}

void TFmOmbrelMain::editField(qint64 screenId, qint64 fieldId)
{
    TCustomDItem *field = itemById(fieldId);
    if (!field)
        return;
    ShowEditorFor(ItemType::Field, dynamic_cast<TCustomDList *>(itemById(screenId)), field);
}

// ---------------------------------------------------------------- display window

QWidget *TFmOmbrelMain::displayOrigin()
{
    if (m_pages)
        return m_pages;
    return centralWidget() ? centralWidget() : this;
}

int TFmOmbrelMain::displayTopLimit() const
{
    if (!m_pages)
        return 0;
    // The pages' tabs, then the grid's header and its first rows (the item's name and
    // what follows it) stay in sight.
    constexpr int kRowsInSight = 3;
    int bottom = m_pages->tabBar()->geometry().bottom() + 1;
    if (m_currentEditor && m_currentEditor->isVisible())
        bottom = std::max(bottom, m_currentEditor->mapTo(m_pages, QPoint(0, (m_currentEditor->RowHeight() + 1) * kRowsInSight)).y());
    // The display's title bar stands above its inner corner: the main window's own (framed
    // by the same window manager) tells its height.
    const int titleBar = std::max(0, geometry().top() - frameGeometry().top());
    return bottom + titleBar;
}

void TFmOmbrelMain::showDisplay()
{
    TOPModel *model = m_base->Model();
    if (!m_display) {
        m_display = new TfmDisplay(m_base, this, model->Lines(), model->Columns(), this);
        TOPProjPref *p = m_base->ProjPref();
        // The stored place counts from the editor pages, right of the tree and below the
        // menu bar and tool bar, so that the display covers none of them; a place above
        // the pages' tabs and the grid's first rows (the default, or one kept by an
        // earlier version) comes down below them, title bar included. Stored and restored
        // as the window's inner corner, which a window manager's frame does not shift, so
        // each display opens where the last one closed.
        QWidget *area = displayOrigin();
        const QPoint at(std::max(p->DisplayLeft(), 0), std::max(p->DisplayTop(), displayTopLimit()));
        m_display->adjustSize();
        m_display->setGeometry(QRect(area->mapToGlobal(at), m_display->size()));
    }
    m_display->show();
    m_display->raise();
}

void TFmOmbrelMain::closeDisplay(TOPProjPref *prefs)
{
    if (!m_display)
        return;
    if (prefs) {
        const QPoint at = displayOrigin()->mapFromGlobal(m_display->geometry().topLeft());
        prefs->SetDisplayPosition(at.x(), at.y());
    }
    m_display->Display()->Model().SaveScreenText();
    delete m_display.data();
}
