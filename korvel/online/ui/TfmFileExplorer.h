#pragma once

#include <QByteArray>
#include <QDialog>

#include <memory>

class QLabel;
struct RemoteFileHandles;
class TfrFileExplorer;
class TMplComPort;
class ToolLinkWatch;

// The controller file system window: holds the explorer frame, shows the medium's free
// bytes in its title, passes a recovered project's path (51162) on to its owner.
class TfmFileExplorer : public QDialog
{
    Q_OBJECT
public:
    // Help topic of the window (F1).
    static constexpr int HelpContext = 41440;

    // `handles`: the file handles of the controller session, shared by its windows.
    TfmFileExplorer(QWidget *owner, int station, TMplComPort *port, std::shared_ptr<RemoteFileHandles> handles = {});

    TfrFileExplorer *Frame() const { return m_frame; }
    // Queue a project send or recover on the frame; 0.
    int SendProject(const QString &projectPath, const QByteArray &password, bool closeAfter);
    int RecoverProject(bool closeAfter);
    ToolLinkWatch *Watch = nullptr;
    // Above the list while the controller does not answer: says so whole, with the station.
    QLabel *LbOffline = nullptr;

public slots:
    // Refused while a command of the frame waits for the controller: its steps must end.
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ShowFreeBytes(qint64 freeBytes);

    TfrFileExplorer *m_frame;
    QString m_title;
    bool m_offline = false;
};
