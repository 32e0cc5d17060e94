#pragma once

#include "korvel/online/ControllerFileExplorer.h"

#include <QByteArray>
#include <QFrame>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QSplitter;
class QTableWidget;
class TfrInfoProgress;
class TMplComPort;

// The controller file explorer frame: the controller's files in a grid with a popup of
// copy, send, recover, delete, refresh and format, files chosen with the send command or
// dropped from the desktop sent to the controller, and the project send and recover requested by its window. Commands arrive
// as posted messages (1025 start-up, 1026 first listing, 1027 recover, 1028 send); a
// project request that arrives while the frame is busy is held and posted again after
// the first listing. The listings of the start-up, of the refresh command and of the
// link coming back are asked without waiting and shown when they answer; the other
// commands are sequences of steps awaited one by one, with the frame's commands disabled.
class TfrFileExplorer : public QFrame
{
    Q_OBJECT
public:
    enum Message { MsgStartup = 1025, MsgFirstListing = 1026, MsgRecover = 1027, MsgSend = 1028 };
    static constexpr int MsgOpenProject = 51162;
    static constexpr int MaxDropPath = 260;
    static constexpr int ProjectSent = 26342; // "Projeto enviado ao controlador."
    static constexpr int ListingFailed = 59803; // the listing of station %1 failed: %2
    static constexpr int DeleteUnconfirmed = 65204; // the delete of %1 went out to station %2 unanswered: %3
    // Several files sent, some not: the files sent ("(%1 de %2): %3"), then those not sent,
    // one a line ("%1: %2"), or that none was; a file not tried after the controller
    // stopped answering; one whose replacement the user declined.
    static constexpr int FilesSent = 62321, FileNotSentLine = 62322, FileNotTried = 62323;
    static constexpr int FilesNotSent = 62324, NoFileSent = 62325, FileNotReplaced = 62326;

    // The request of a project send or recover.
    struct Transfer {
        QString projectPath;
        QByteArray password; // stored (scrambled) form
        bool closeAfter = false;
    };

    // `handles`: the file handles of the controller session (see ControllerFileExplorer).
    TfrFileExplorer(QWidget *owner, int station, TMplComPort *port, std::shared_ptr<RemoteFileHandles> handles = {});
    ~TfrFileExplorer() override;

    ControllerFileExplorer &Explorer() { return m_explorer; }
    TfrInfoProgress *InfoFrame() const { return m_info; }
    Transfer &TransferRecord() { return m_transfer; }
    QString RetrievedProject() const { return m_retrieved; }
    bool Busy() const { return m_explorer.Busy() || m_busy; }
    // A user command's steps are under way (its window stays open until they end).
    bool CommandRunning() const { return m_busy; }
    bool HasHeldRequest() const { return m_heldMessage != 0; }

    // Handlers.
    // Reads the free bytes, then starts the first listing, without waiting.
    void Startup();
    // Starts the listing; a failure is said once it has answered. 0 when asked.
    int FirstListing();
    // Lists without waiting: the rows are shown and `then` gets the status once the
    // listing has answered (at once when it could not be asked). 0 when asked.
    int StartListing(std::function<void(int)> then = {});
    // Lists as a step of a user command (awaited).
    int Listing();
    // Reads the free bytes of the controller's file system again and reports them
    // (FreeBytesRead), after a command that changed them.
    void RefreshFreeBytes();
    void SendProject();
    void RecoverProject();
    void acCopyFileExecute();
    // Asks for PC files and sends each to the controller as a dropped file is sent.
    void acSendFileExecute();
    void acRecoverPrjExecute();
    void acDeleteFileExecute();
    // Lists again without waiting; a failure is said once the listing has answered.
    void acRefreshDirExecute();
    // The controller answers again: what a send the line broke left is removed and what
    // the controller holds of it is read back and said (once the command under way has
    // ended); otherwise the files are listed again.
    void LinkBack();
    void acFormatExecute();
    // Sends each file of `paths`, then lists.
    void DropFiles(const QStringList &paths);
    // Sends each file of `paths` in order, stopping when the controller no longer answers;
    // lists again once when one reached the controller. One file's failure is said as the
    // send says it; of several, every file not sent is named with its cause in one message.
    void SendFiles(const QStringList &paths);
    // Enables the popup's actions for the selected row.
    void UpdatePopup();
    // Recomputes the width of the name column.
    void FitColumns();

    // The folder browser (default: the directory dialog); empty when cancelled.
    std::function<QString(const QString &title)> ChooseFolder;
    // The file chooser of the send command (default: the open-file dialog, one or more
    // files); empty when cancelled.
    std::function<QStringList(const QString &title)> ChooseFiles;

    QSplitter *Splitter1;
    QWidget *Panel1;
    QWidget *Panel2;
    QTableWidget *sgrid;
    QMenu *PopupMenu1;
    QAction *acCopyFile;
    QAction *acSendFile;
    QAction *acRecoverPrj;
    QAction *acDeleteFile;
    QAction *acRefreshDir;
    QAction *acFormat;

signals:
    // The free bytes of the medium became known.
    void FreeBytesRead(qint64 freeBytes);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class CommandScope;
    QList<QAction *> Commands() const;
    void ClearRows();
    void RecoverProjectSteps();
    QString SelectedText(int column) const;
    void ShowRows();
    QString BrowseFolder(const QString &title);
    void CloseWindowIfAsked();
    void ShowListingFailure(int status);
    // Names the entries the listing could not read, once per set of them (each time when
    // the user asked for the listing).
    void SayUnreadEntries();
    // A status about the controller file `name` (its "not found" names it).
    void ShowStatus(int status, const QString &name = QString());
    bool Hold(int message);

    ControllerFileExplorer m_explorer;
    TfrInfoProgress *m_info;
    Transfer m_transfer;
    QString m_retrieved;
    bool m_busy = false;
    int m_heldMessage = 0;
    QStringList m_unreadSaid;
    // A file whose delete went out unanswered, until a listing shows what became of it.
    QString m_deleteInDoubt;
};
