#include "korvel/online/ui/TfmFileExplorer.h"

#include "korvel/online/ui/TfrFileExplorer.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QCoreApplication>
#include <QVBoxLayout>

TfmFileExplorer::TfmFileExplorer(QWidget *owner, int station, TMplComPort *port)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("fmFileExplorer"));
    setWindowTitle(LoadText(22110));
    setProperty("helpContext", HelpContext);
    resize(597, 340);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new TfrFileExplorer(this, station, port);
    layout->addWidget(m_frame);
    connect(m_frame, &TfrFileExplorer::FreeBytesRead, this, &TfmFileExplorer::ShowFreeBytes);
    // Start-up and the first listing run before the window shows.
    platform::postMessage(m_frame, TfrFileExplorer::MsgStartup);
    QCoreApplication::sendPostedEvents(m_frame, TfrFileExplorer::MsgStartup);
    QCoreApplication::sendPostedEvents(m_frame, TfrFileExplorer::MsgFirstListing);
}

void TfmFileExplorer::ShowFreeBytes(qint64 freeBytes)
{
    QString title = LoadText(22120);
    title.replace(QLatin1String("%d"), QString::number(freeBytes));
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
