#include "korvel/online/ui/TfmFileExplorer.h"

#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "korvel/online/ToolLinkWatch.h"
#include "korvel/online/ui/TfrFileExplorer.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int TxNotAnswering = 59155, TxListFromBefore = 64401;
}

TfmFileExplorer::TfmFileExplorer(QWidget *owner, int station, TMplComPort *port,
                                 std::shared_ptr<RemoteFileHandles> handles)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fmFileExplorer"));
    setWindowTitle(LoadText(22110));
    setProperty("helpContext", HelpContext);
    resize(597, 340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LbOffline = new QLabel(this);
    LbOffline->setObjectName(QStringLiteral("LbOffline"));
    LbOffline->setWordWrap(true);
    LbOffline->setContentsMargins(8, 4, 8, 4);
    LbOffline->setStyleSheet(QStringLiteral("QLabel { background: #fff4c2; color: #8a1c00; font-weight: bold; }"));
    LbOffline->hide();
    layout->addWidget(LbOffline);
    m_frame = new TfrFileExplorer(this, station, port, std::move(handles));
    layout->addWidget(m_frame);
    connect(m_frame, &TfrFileExplorer::FreeBytesRead, this, &TfmFileExplorer::ShowFreeBytes);
    // The main window's poll stands aside while this window is open: the window keeps the
    // link supervised, says in its title when the controller does not answer, and lists
    // the files again when it is back.
    m_title = windowTitle();
    Watch = new ToolLinkWatch(this, port, station, [this] { return m_frame->Busy(); });
    connect(Watch, &ToolLinkWatch::LinkChanged, this, [this, station, port = QPointer<TMplComPort>(port)](bool linked) {
        m_offline = !linked;
        setWindowTitle(linked ? m_title : m_title + QStringLiteral(" - ") + LoadText(TxNotAnswering).arg(station));
        // The title is cut on a narrow window or screen: the window itself says it whole,
        // with the port or channel the station is reached on.
        LbOffline->setText(PortFailureText::silentStation(port.data(), station, TxListFromBefore));
        LbOffline->setVisible(!linked);
        if (linked)
            m_frame->LinkBack();
    });
    // Start-up runs before the window shows; the free bytes and the listing it asks for
    // are shown when the controller answers.
    platform::postMessage(m_frame, TfrFileExplorer::MsgStartup);
    QCoreApplication::sendPostedEvents(m_frame, TfrFileExplorer::MsgStartup);
}

void TfmFileExplorer::reject()
{
    if (m_frame->CommandRunning())
        return;
    QDialog::reject();
}

void TfmFileExplorer::ShowFreeBytes(qint64 freeBytes)
{
    QString title = LoadText(22120);
    title.replace(QLatin1String("%d"), QString::number(freeBytes));
    m_title = title;
    if (!m_offline)
        setWindowTitle(title);
}

int TfmFileExplorer::SendProject(const QString &projectPath, const QByteArray &password, bool closeAfter)
{
    TfrFileExplorer::Transfer &t = m_frame->TransferRecord();
    t.projectPath = projectPath.left(1023);
    t.password = password.left(49);
    t.closeAfter = closeAfter;
    platform::postMessage(m_frame, TfrFileExplorer::MsgSend);
    return 0;
}

int TfmFileExplorer::RecoverProject(bool closeAfter)
{
    m_frame->TransferRecord().closeAfter = closeAfter;
    platform::postMessage(m_frame, TfrFileExplorer::MsgRecover);
    return 0;
}

bool TfmFileExplorer::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event, TfrFileExplorer::MsgOpenProject)) {
        const auto *m = static_cast<const platform::MessageEvent *>(event);
        if (QWidget *owner = parentWidget())
            platform::postMessage(owner, m->message(), m->wParam(), m->lParam(), m->data());
        return true;
    }
    return QDialog::event(event);
}

void TfmFileExplorer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_frame->FitColumns();
}
