/*
 * Shows a controller's file directory in a grid and runs the user's commands on it: copy to the
 * PC, send, delete, format, and recover or send a project. A command opens a CommandScope, which
 * marks the frame busy and disables the actions, calls m_explorer for the transfer, then reads the
 * listing again where the directory may have changed. Project requests arrive as posted messages;
 * one that comes while the frame is busy waits in m_heldMessage and is posted again later. The
 * first listing and the refresh run asynchronously through StartListing, whose callbacks check
 * that the frame still exists.
 */
#include "korvel/online/ui/TfrFileExplorer.h"

#include "comm/PortFailureText.h"
#include "comm/TController.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/online/InfoProgress.h"
#include "korvel/online/ProjectArchive.h"
#include "comm/UnconfirmedWrite.h"
#include "korvel/online/ui/TfrInfoProgress.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/PasswordDialogs.h"

#include <QAbstractItemView>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace {

// The chooser of the files to send. A folder typed into its name field and entered with
// Return stays selected after the chooser shows its content (the field's completion picked
// it), out of sight; a Ctrl+click adds files to that selection, and Open would then take
// the folder, enter it again and empty the name field instead of taking the files. Only
// what the folder shown holds is taken.
class FilesChooser : public QFileDialog
{
public:
    FilesChooser(QWidget *parent, const QString &title) : QFileDialog(parent, title)
    {
        // accept() looks up Qt's own list view by its object name, and only Qt's dialog has that
        // child; with the native dialog there would be nothing to find and the selection would go
        // through unfiltered.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
    }

    void accept() override
    {
        // The list's root index is the folder now shown, so a selected index with another parent
        // lies outside it. Those indexes are collected first and deselected in one step, then the
        // base class reads what is left. Without a list or selection model the selection is taken
        // as it stands.
        if (auto *list = findChild<QAbstractItemView *>(QStringLiteral("listView")); list && list->selectionModel()) {
            QItemSelection elsewhere;
            for (const QModelIndex &index : list->selectionModel()->selectedIndexes())
                if (index.parent() != list->rootIndex())
                    elsewhere.select(index, index);
            list->selectionModel()->select(elsewhere, QItemSelectionModel::Deselect);
        }
        QFileDialog::accept();
    }
};

// Fixed widths in pixels of the size, date and attributes columns. FitColumns subtracts the same
// constants to find the width of the name column, so a changed width needs no second edit.
constexpr int kSizeWidth = 70, kDateWidth = 150, kAttributesWidth = 90;

// The text id serves twice: it loads the caption and stays on the action as its "tag" property.
// The owner becomes the QObject parent and deletes the action.
QAction *makeAction(QWidget *owner, const char *name, int textId)
{
    auto *a = new QAction(LoadText(textId), owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("tag", textId);
    return a;
}

} // namespace

TfrFileExplorer::TfrFileExplorer(QWidget *owner, int station, TMplComPort *port,
                                 std::shared_ptr<RemoteFileHandles> handles)
    : QFrame(owner)
    , m_explorer(port, station, std::move(handles))
{
    setObjectName(QStringLiteral("frFileExplorer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *gridLayout = new QVBoxLayout(Panel2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // The column order is a contract: ShowRows fills name, size, date, attributes, and the
    // commands read column 0 as the file name and column 3 as the attributes. The name column gets
    // no width here because FitColumns computes it.
    sgrid = new QTableWidget(1, 4, Panel2);
    sgrid->setObjectName(QStringLiteral("sgrid"));
    sgrid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    sgrid->verticalHeader()->hide();
    sgrid->verticalHeader()->setDefaultSectionSize(20);
    sgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, since the commands act on the current row alone.
    sgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    sgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sgrid->setHorizontalHeaderLabels({LoadText(22111), LoadText(22119), LoadText(22112), LoadText(22113)});
    sgrid->setColumnWidth(1, kSizeWidth);
    sgrid->setColumnWidth(2, kDateWidth);
    sgrid->setColumnWidth(3, kAttributesWidth);
    sgrid->setContextMenuPolicy(Qt::CustomContextMenu);
    gridLayout->addWidget(sgrid);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *infoLayout = new QVBoxLayout(Panel1);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    m_info = new TfrInfoProgress(Panel1);
    infoLayout->addWidget(m_info);
    Panel1->setMinimumHeight(120);
    // Extra height goes to the grid; the progress panel keeps its size, with 120 pixels as its
    // minimum.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({220, 120});

    acCopyFile = makeAction(this, "acCopyFile", 22118);
    acSendFile = makeAction(this, "acSendFile", 22121);
    acRecoverPrj = makeAction(this, "acRecoverPrj", 22117);
    acDeleteFile = makeAction(this, "acDeleteFile", 22115);
    acRefreshDir = makeAction(this, "acRefreshDir", 22114);
    acFormat = makeAction(this, "acFormat", 22116);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acCopyFile);
    PopupMenu1->addAction(acSendFile);
    PopupMenu1->addAction(acRecoverPrj);
    PopupMenu1->addAction(acDeleteFile);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acRefreshDir);
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(acFormat);
    addActions({acCopyFile, acSendFile, acRecoverPrj, acDeleteFile, acRefreshDir, acFormat});
    connect(acCopyFile, &QAction::triggered, this, &TfrFileExplorer::acCopyFileExecute);
    connect(acSendFile, &QAction::triggered, this, &TfrFileExplorer::acSendFileExecute);
    connect(acRecoverPrj, &QAction::triggered, this, &TfrFileExplorer::acRecoverPrjExecute);
    connect(acDeleteFile, &QAction::triggered, this, &TfrFileExplorer::acDeleteFileExecute);
    connect(acRefreshDir, &QAction::triggered, this, &TfrFileExplorer::acRefreshDirExecute);
    connect(acFormat, &QAction::triggered, this, &TfrFileExplorer::acFormatExecute);
    // The enabled states depend on the selected row, so they are worked out just before the menu
    // opens.
    connect(sgrid, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        UpdatePopup();
        PopupMenu1->exec(sgrid->viewport()->mapToGlobal(at));
    });

    // Transfers advance the bar by the bytes of each chunk, the format by one a step.
    InfoProgress::SetProgressRange(100, InfoProgress::Incremental);
}

TfrFileExplorer::~TfrFileExplorer() = default;

// A user command of the frame: its steps wait for the controller in local event loops
// that leave the window painting, its commands disabled meanwhile and its window kept
// open until the command has ended.
class TfrFileExplorer::CommandScope
{
public:
    // Scopes must not be nested: the flag is a plain bool, so the end of an inner scope would
    // clear it while the outer command still runs. That is why RecoverProjectSteps opens none and
    // relies on its caller's.
    explicit CommandScope(TfrFileExplorer &frame) : m_frame(frame)
    {
        m_frame.m_busy = true;
        for (QAction *a : m_frame.Commands())
            a->setEnabled(false);
    }
    ~CommandScope()
    {
        // The flag is cleared before UpdatePopup, which would otherwise see a busy frame and leave
        // the actions disabled.
        m_frame.m_busy = false;
        m_frame.UpdatePopup();
        // A project request that arrived meanwhile runs next.
        if (m_frame.m_heldMessage != 0) {
            // Posted, not called, so the request starts from the event loop after the ended
            // command has left its functions. Zero marks the slot as empty.
            platform::postMessage(&m_frame, m_frame.m_heldMessage);
            m_frame.m_heldMessage = 0;
        }
    }

private:
    TfrFileExplorer &m_frame;
};

// The one list used for disabling actions during a command; an action missing here would stay
// enabled while the controller is in use.
QList<QAction *> TfrFileExplorer::Commands() const
{
    return {acCopyFile, acSendFile, acRecoverPrj, acDeleteFile, acRefreshDir, acFormat};
}

// Entry point of the posted requests. Startup, listing and project messages run the matching
// method, progress messages go on to the progress panel, and everything else is left to QFrame.
bool TfrFileExplorer::event(QEvent *event)
{
    if (!platform::MessageEvent::isMessage(event))
        return QFrame::event(event);
    const auto *m = static_cast<const platform::MessageEvent *>(event);
    switch (m->message()) {
    case MsgStartup:
        Startup();
        return true;
    case MsgFirstListing:
        FirstListing();
        return true;
    case MsgRecover:
        RecoverProject();
        return true;
    case MsgSend:
        SendProject();
        return true;
    case InfoProgress::MsgReset:
    case InfoProgress::MsgRange:
    case InfoProgress::MsgProgress:
    case InfoProgress::MsgStepText:
        // sendEvent delivers at once and takes no ownership, so the event that Qt is dispatching
        // to this frame can be passed on as it is.
        QCoreApplication::sendEvent(m_info, event);
        return true;
    default:
        return QFrame::event(event);
    }
}

void TfrFileExplorer::Startup()
{
    FitColumns();
    setAcceptDrops(true);
    InfoProgress::ResetSteps();
    FitColumns();
    // The medium's free bytes, then the first listing, each answered as an event.
    QPointer<TfrFileExplorer> self(this);
    // The status is ignored on purpose of order: the listing follows whether or not the free bytes
    // could be read, and a negative count is not reported. The QPointer covers a frame deleted
    // before the answer comes.
    const int r = m_explorer.ReadInfoAsync([self](int) {
        if (!self)
            return;
        if (self->m_explorer.FreeBytes() >= 0)
            emit self->FreeBytesRead(self->m_explorer.FreeBytes());
        self->FirstListing();
    });
    // The request did not start, so the listing is started from here instead of from the callback.
    if (r != 0)
        FirstListing();
}

int TfrFileExplorer::FirstListing()
{
    // Returns 0 without listing while the frame is busy, so a result of 0 does not prove that a
    // listing was started.
    if (Busy())
        return 0;
    return StartListing([this](int r) {
        if (r != 0)
            ShowListingFailure(r);
    });
}

// Leaves one row of blank items, so old entries are not shown while a new listing is read.
// ShowRows relies on this blank row when the directory turns out to be empty.
void TfrFileExplorer::ClearRows()
{
    sgrid->setRowCount(1);
    for (int c = 0; c < 4; ++c)
        sgrid->setItem(0, c, new QTableWidgetItem());
}

// Lists without blocking. The ending steps run once, from the answer or directly when the request
// cannot start; in the second case `then` has already run when this method returns the error.
int TfrFileExplorer::StartListing(std::function<void(int)> then)
{
    ClearRows();
    QPointer<TfrFileExplorer> self(this);
    const auto ended = [self, then = std::move(then)](int r) {
        if (!self)
            return;
        self->ShowRows();
        if (r == 0)
            self->SayUnreadEntries();
        // Checked again because SayUnreadEntries may have shown a message box, during which the
        // frame can be destroyed.
        if (!self)
            return;
        // A project request held meanwhile runs now on the listing it needs.
        if (r == 0 && self->m_heldMessage != 0) {
            platform::postMessage(self, self->m_heldMessage);
            self->m_heldMessage = 0;
        }
        if (then)
            then(r);
    };
    const int r = m_explorer.ListAsync(ended);
    if (r != 0)
        ended(r);
    return r;
}

// The blocking counterpart of StartListing, used inside a running command. It does not post a held
// request; the end of the command's scope does that.
int TfrFileExplorer::Listing()
{
    ClearRows();
    const int r = m_explorer.List();
    ShowRows();
    if (r == 0)
        SayUnreadEntries();
    return r;
}

// Tells the user about unreadable entries once for each change of the list, not after each
// listing. An empty list is remembered too, so entries that vanish and come back are reported
// again. A refresh by the user clears the memory first.
void TfrFileExplorer::SayUnreadEntries()
{
    const QStringList unread = m_explorer.UnreadEntries();
    if (unread == m_unreadSaid)
        return;
    m_unreadSaid = unread;
    if (!unread.isEmpty())
        ShowMessageBox(m_explorer.UnreadEntriesText(), MkWaw, MbFlags::DefButton1);
}

void TfrFileExplorer::ShowRows()
{
    const auto &rows = m_explorer.Rows();
    // The grid keeps at least one row. With an empty directory that row is the blank one from
    // ClearRows, and it stands for no file.
    sgrid->setRowCount(std::max<int>(1, int(rows.size())));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &row = rows[i];
        const QString cells[] = {row.name, QString::number(row.size), row.date, row.attributes};
        for (int c = 0; c < 4; ++c)
            sgrid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    if (!rows.isEmpty()) {
        sgrid->selectRow(0);
    } else {
        sgrid->clearSelection();
        // Sets the current row to -1, which makes SelectedText return an empty string and so
        // disables the commands that need a file.
        sgrid->setCurrentCell(-1, -1);
    }
    FitColumns();
}

QString TfrFileExplorer::SelectedText(int column) const
{
    const int row = sgrid->currentRow();
    // Compared with the explorer's rows, not the grid's row count, because the blank row of an
    // empty directory must not count as a file.
    if (row < 0 || row >= m_explorer.Rows().size())
        return QString();
    const QTableWidgetItem *item = sgrid->item(row, column);
    return item ? item->text() : QString();
}

// Empty attributes mean that no file is selected. A row with 'J' among its attributes can only be
// recovered as a project; any other file can be copied or deleted but not recovered. Sending,
// refreshing and formatting need no selection.
void TfrFileExplorer::UpdatePopup()
{
    if (Busy()) {
        for (QAction *a : Commands())
            a->setEnabled(false);
        return;
    }
    const QString attributes = SelectedText(3);
    const bool archive = attributes.contains(QLatin1Char('J'));
    acRecoverPrj->setEnabled(!attributes.isEmpty() && archive);
    acCopyFile->setEnabled(!attributes.isEmpty() && !archive);
    acDeleteFile->setEnabled(!attributes.isEmpty() && !archive);
    acSendFile->setEnabled(true);
    acRefreshDir->setEnabled(true);
    acFormat->setEnabled(true);
}

// ChooseFolder, when set, replaces the dialog. Callers take an empty result as a cancelled choice.
QString TfrFileExplorer::BrowseFolder(const QString &title)
{
    if (ChooseFolder)
        return ChooseFolder(title);
    return QFileDialog::getExistingDirectory(this, title, QString(),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
}

void TfrFileExplorer::acCopyFileExecute()
{
    if (Busy())
        return;
    // Opened before the first question, so the early returns below also restore the actions
    // through its destructor.
    CommandScope command(*this);
    const QString name = SelectedText(0);
    if (name.isEmpty())
        return;
    // The name comes from the controller: only a plain file name lands in the folder.
    if (!ProjectArchive::IsPlainFileName(name)) {
        ShowMessageId(ProjectArchive::BadName);
        return;
    }
    const QString folder = BrowseFolder(LoadText(26332));
    if (folder.isEmpty())
        return;
    // The user is asked before the transfer starts; any answer but yes leaves the existing PC file
    // untouched.
    const QString target = QDir(folder).filePath(name);
    if (QFileInfo::exists(target) && ShowMessageId(26341) != MrYes)
        return;
    const int r = m_explorer.CopyToPc(name, target);
    // The most specific explanation wins: a failure to write on the PC, then the copy's own text,
    // and the bare status only when neither has one.
    if (!m_explorer.PcWriteFailure().isEmpty())
        ShowMessageBox(m_explorer.PcWriteFailure(), MkErw, MbFlags::DefButton1);
    else if (!m_explorer.CopyFailure().isEmpty())
        ShowMessageBox(m_explorer.CopyFailure(), MkErw, MbFlags::DefButton1);
    else if (r != 0)
        ShowStatus(r, name);
}

void TfrFileExplorer::acSendFileExecute()
{
    if (Busy())
        return;
    QStringList paths;
    {
        // This scope covers only the choice of files. It must end before SendFiles, which returns
        // at once when the frame is busy.
        CommandScope command(*this);
        if (ChooseFiles) {
            paths = ChooseFiles(LoadText(22122));
        } else {
            FilesChooser chooser(this, LoadText(22122));
            if (chooser.exec() == QDialog::Accepted)
                paths = chooser.selectedFiles();
        }
    }
    // Empty paths are dropped; when nothing is left, as after a cancelled dialog, no command
    // starts.
    paths.removeAll(QString());
    if (!paths.isEmpty())
        SendFiles(paths);
}

// Sends the files one after another and gathers the outcomes into a single message at the end.
// While the frame is busy the call is ignored and the paths are not kept for later.
void TfrFileExplorer::SendFiles(const QStringList &paths)
{
    if (Busy())
        return;
    CommandScope command(*this);
    bool reached = false;
    // The last failure: its own text (the send's or the PC file's), else its status.
    QString lastSaid;
    int lastStatus = 0;
    int kind = MkErw;
    QStringList sent;
    QStringList notSent;
    // What a file sent left behind in the controller (a temporary copy), said with it.
    QStringList warnings;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const QString name = QFileInfo(path).fileName();
        int r = 0;
        QString said;
        bool wrote = false;
        // A path that is too long or does not name a regular file never reaches the explorer. It
        // counts as a failure of that file alone, and the loop goes on with the next one.
        if (path.size() > MaxDropPath || !QFileInfo(path).isFile()) {
            r = ControllerFileExplorer::PcFileUnreadable;
            said = LoadText(r).arg(QDir::toNativeSeparators(path));
        } else {
            r = m_explorer.SendFile(path);
            wrote = m_explorer.SendReachedController();
            // Stays true once any file has reached the controller, even if its send failed, since
            // a broken send may also have changed the directory.
            reached = reached || wrote;
            said = m_explorer.SendFailure();
            if (!said.isEmpty())
                kind = m_explorer.SendFailureKind();
        }
        if (r == 0) {
            // A success that wrote nothing is a replacement the user declined.
            if (wrote)
                sent << name;
            else
                notSent << LoadText(FileNotReplaced).arg(name);
            if (wrote && !said.isEmpty())
                warnings << said;
            continue;
        }
        lastSaid = said;
        lastStatus = r;
        notSent << LoadText(FileNotSentLine)
                       .arg(name, said.isEmpty() ? ControllerFileExplorer::StatusText(r, name) : said);
        // A controller that stopped answering is not asked again for each file left.
        if (ControllerFileExplorer::NotAnswered(r)) {
            for (qsizetype j = i + 1; j < paths.size(); ++j)
                notSent << LoadText(FileNotTried).arg(QFileInfo(paths.at(j)).fileName());
            break;
        }
    }
    // The directory is read again only when a send changed it: a file refused before
    // anything went out leaves the listing as it is.
    if (reached) {
        Listing();
        RefreshFreeBytes();
    }
    // One file: its failure as the send says it (a declined replacement is the user's own
    // answer), or what its send left behind.
    if (paths.size() == 1) {
        if (!lastSaid.isEmpty())
            ShowMessageBox(lastSaid, kind, MbFlags::DefButton1);
        else if (lastStatus != 0)
            ShowStatus(lastStatus, QFileInfo(paths.first()).fileName());
        else if (!warnings.isEmpty())
            ShowMessageBox(warnings.first(), MkWaw, MbFlags::DefButton1);
        return;
    }
    // Also the way out for an empty list of paths, for instance a drop that held no local files.
    if (notSent.isEmpty() && warnings.isEmpty())
        return;
    // Several: which went in (with what a send left behind) and which did not, each named.
    const QString total = QString::number(paths.size());
    QStringList lines;
    // In the example of three files this gives 1 of 3 sent with its name, then 2 of 3 not sent,
    // then one line for each of the two. Warnings can be left out when nothing was sent, because a
    // file adds a warning only if it was also added to `sent`.
    if (sent.isEmpty())
        lines << LoadText(NoFileSent).arg(total);
    else
        lines << LoadText(FilesSent).arg(QString::number(sent.size()), total, sent.join(QStringLiteral(", "))) << warnings;
    if (!sent.isEmpty() && !notSent.isEmpty())
        lines << LoadText(FilesNotSent).arg(QString::number(notSent.size()), total);
    lines << notSent;
    ShowMessageBox(lines.join(QLatin1Char('\n')), notSent.isEmpty() ? MkWaw : MkErw, MbFlags::DefButton1);
}

// Called when the controller can be reached again. With no check pending it releases orphaned
// handles and refreshes, or does nothing if a command is running. With a check pending it waits
// for that command, retrying every 500 ms, since the outcome of the broken send still has to be
// settled.
void TfrFileExplorer::LinkBack()
{
    if (!m_explorer.HasPendingCheck()) {
        if (Busy())
            return;
        // The handles a broken transfer left open are given back first.
        if (!m_explorer.Controller().OrphanedHandles().isEmpty()) {
            // The block ends the scope before the refresh below, which would return without effect
            // in a busy frame.
            CommandScope command(*this);
            m_explorer.ReleaseOrphanedHandles();
        }
        acRefreshDirExecute();
        return;
    }
    // What a broken send left is seen to once the command under way has ended.
    if (Busy()) {
        QPointer<TfrFileExplorer> self(this);
        QTimer::singleShot(500, this, [self] {
            if (self)
                self->LinkBack();
        });
        return;
    }
    QString text;
    int kind = MkInw;
    {
        CommandScope command(*this);
        if (m_explorer.CheckPending(text, kind) != 0)
            return; // still no answer: the next return of the link checks again
        // Read only after the check has succeeded, so the grid shows the state the check left
        // behind. The message follows outside the scope, with the commands enabled again.
        Listing();
    }
    RefreshFreeBytes();
    if (!text.isEmpty())
        ShowMessageBox(text, kind, MbFlags::DefButton1);
}

// A missing file is reported with its name; other statuses go to the common display, which gets
// the port and station instead.
void TfrFileExplorer::ShowStatus(int status, const QString &name)
{
    if (status == ControllerStatus::FileNotFound)
        ShowMessageBox(ControllerFileExplorer::StatusText(status, name), MkErw, MbFlags::DefButton1);
    else
        ControllerFailure::Show(m_explorer.Port(), m_explorer.Station(), status);
}

// Best effort: a failed read emits nothing.
void TfrFileExplorer::RefreshFreeBytes()
{
    if (m_explorer.ReadInfo() == 0)
        emit FreeBytesRead(m_explorer.FreeBytes());
}

void TfrFileExplorer::acDeleteFileExecute()
{
    if (Busy())
        return;
    CommandScope command(*this);
    const QString name = SelectedText(0);
    if (name.isEmpty() || ShowMessageId(20540) != MrYes)
        return;
    const int r = m_explorer.DeleteFile(name);
    // A delete that went out unanswered may still be carried out: said so, and the listing
    // and the free bytes are read again once the controller answers (LinkBack).
    if (UnconfirmedWrite::MayStillApply(r)) {
        ShowMessageBox(LoadText(DeleteUnconfirmed)
                           .arg(name)
                           .arg(m_explorer.Station())
                           .arg(PortFailureText::causeOnPortEnded(m_explorer.Port(), r, m_explorer.Station())),
                       MkErw, MbFlags::DefButton1);
        // Kept until the next successful refresh, which settles the question; a later delete with
        // a definite result clears it.
        m_deleteInDoubt = name;
        return;
    }
    m_deleteInDoubt.clear();
    // Read again after a failed delete as well, before the failure is shown, so the grid behind
    // the message is current.
    Listing();
    if (r != 0)
        ShowStatus(r, name);
    else
        RefreshFreeBytes();
}

void TfrFileExplorer::acRefreshDirExecute()
{
    if (Busy())
        return;
    // Forgetting what was said makes an explicit refresh report unreadable entries again, even if
    // they are the same ones.
    m_unreadSaid.clear();
    StartListing([this](int r) {
        if (r != 0) {
            ShowListingFailure(r);
            return;
        }
        // std::exchange empties the name before the call is made, so a doubtful delete is settled
        // once. It waits for a successful listing; after a failure the name is kept for the next
        // refresh.
        if (!m_deleteInDoubt.isEmpty())
            m_explorer.SayDeleteSettled(std::exchange(m_deleteInDoubt, {}));
        // The free bytes with the files: what changed in the controller shows in both.
        QPointer<TfrFileExplorer> self(this);
        m_explorer.ReadInfoAsync([self](int status) {
            if (self && status == 0 && self->m_explorer.FreeBytes() >= 0)
                emit self->FreeBytesRead(self->m_explorer.FreeBytes());
        });
    });
}

void TfrFileExplorer::ShowListingFailure(int status)
{
    // An unformatted medium says all; any other failure names the listing and the station.
    if (status == ControllerFileExplorer::NotFormatted)
        ShowMessageId(status);
    else
        ShowMessageBox(LoadText(ListingFailed)
                           .arg(m_explorer.Station())
                           .arg(PortFailureText::causeOnPort(m_explorer.Port(), status, m_explorer.Station())),
                       MkErw, MbFlags::DefButton1);
}

void TfrFileExplorer::acFormatExecute()
{
    if (Busy())
        return;
    CommandScope command(*this);
    InfoProgress::ResetSteps();
    if (ShowMessageId(20541) != MrYes)
        return;
    const int r = m_explorer.Format();
    // Runs whatever the result of the format, as a failed one may still have changed the medium.
    Listing();
    if (r != 0)
        ShowStatus(r);
    else
        RefreshFreeBytes();
}

void TfrFileExplorer::acRecoverPrjExecute()
{
    if (Busy())
        return;
    // Started from the menu, so the window stays open; without this, a flag left by an earlier
    // project request could close it.
    m_transfer.closeAfter = false;
    RecoverProject();
}

void TfrFileExplorer::DropFiles(const QStringList &paths)
{
    SendFiles(paths);
}

void TfrFileExplorer::dragEnterEvent(QDragEnterEvent *event)
{
    // Any URLs are accepted at this point; dropEvent then keeps only those that name local files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrFileExplorer::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    DropFiles(paths);
}

// Returns true when the request was put aside and the caller must return. There is a single slot:
// if MsgRecover and then MsgSend arrive during one command, only the send runs afterwards.
bool TfrFileExplorer::Hold(int message)
{
    if (!Busy())
        return false;
    m_heldMessage = message; // a later request replaces an earlier one
    return true;
}

void TfrFileExplorer::CloseWindowIfAsked()
{
    if (m_transfer.closeAfter)
        if (QWidget *w = window(); w && w != this)
            w->close();
}

void TfrFileExplorer::SendProject()
{
    if (Hold(MsgSend))
        return;
    {
        // The scope spans the closing message too, so no other command can start while the result
        // is shown. It ends before CloseWindowIfAsked, as the window is kept open during a
        // command.
        CommandScope command(*this);
        const int r = m_explorer.SendProject(m_transfer.projectPath, m_transfer.password);
        // The end of the send is said either way.
        if (!m_explorer.SendFailure().isEmpty())
            ShowMessageBox(m_explorer.SendFailure(), m_explorer.SendFailureKind(), MbFlags::DefButton1);
        else
            ShowStatus(r != 0 ? r : ProjectSent);
    }
    CloseWindowIfAsked();
}

void TfrFileExplorer::RecoverProject()
{
    if (Hold(MsgRecover))
        return;
    {
        CommandScope command(*this);
        RecoverProjectSteps();
    }
    CloseWindowIfAsked();
}

// Finds the archive before asking for a folder and password, so the user is not questioned when
// there is nothing to recover. Cancelling either dialog ends the command without a message.
void TfrFileExplorer::RecoverProjectSteps()
{
    QString name;
    int r = m_explorer.FindArchive(name);
    if (r != 0) {
        ShowStatus(r);
        return;
    }
    const QString folder = BrowseFolder(LoadText(26331));
    if (folder.isEmpty())
        return;
    std::unique_ptr<TfmAcsPassword> dialog(TfmAcsPassword::CreatePrompt(this, LoadText(26330)));
    if (dialog->exec() != 1)
        return;
    // Taken while the dialog still exists; the dialog is then destroyed before the transfer
    // begins.
    const QByteArray password = dialog->ScrambledTyped();
    dialog.reset();
    r = m_explorer.RecoverProject(name, folder, password, m_retrieved);
    // A recovery the user declined is not a failure and is passed over in silence.
    if (r != 0 && r != ProjectArchive::Declined)
        ShowStatus(r);
    // Posted to the window, which receives the message only after control is back in an event
    // loop, not in the middle of this command.
    if (r == 0 && !m_retrieved.isEmpty())
        platform::postMessage(window(), MsgOpenProject, 0, 0, m_retrieved);
}

void TfrFileExplorer::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FitColumns();
}

// Gives the name column what the other columns leave, but at least 80 pixels. The others take 70 +
// 150 + 90 = 310, so a viewport of 600 gives 600 - 8 - 310 - 2 = 280. Below 400 the minimum
// applies and the columns are together wider than the viewport.
void TfrFileExplorer::FitColumns()
{
    const int others = kSizeWidth + kDateWidth + kAttributesWidth;
    sgrid->setColumnWidth(0, std::max(80, sgrid->viewport()->width() - 2 * 4 - others - 2));
}
