#include "korvel/app/ControllerFailure.h"

#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/TextTable.h"
#include "support/Texts.h"

namespace ControllerFailure {

namespace {
enum : int {
    TxStationSilent = 47311,
    TxSettingsPlace = 47327,
    TxRefusedWithCode = 63711,
};

// The program's own statuses that lie inside the socket codes' range (16000..16999): a
// window's refusal of its typed values (16525) or a controller base it cannot take. The
// line answered for them; worded as a silent station they would send the user to the cable.
bool ownStatus(int status)
{
    return status == 16525 || status == ScpStatus::InvalidBaseCrc || status == ScpStatus::InvalidSpecBase
        || status == ScpStatus::InvalidBaseVersion;
}
} // namespace

QString LinkText(TMplComPort *port, int station, int status)
{
    if (!port || !PortFailureText::isLinkFailure(status) || ownStatus(status))
        return {};
    const QString where = PortFailureText::portDescription(*port, station);
    const int cause = PortFailureText::linkCause(port, status);
    if (port->PortState() < TMplComPort::PortNoLink)
        return PortFailureText::notOpened(where, cause, LoadText(TxSettingsPlace));
    return LoadText(TxStationSilent).arg(QString::number(station), where, PortFailureText::cause(cause));
}

int Show(TMplComPort *port, int station, int status)
{
    const QString text = LinkText(port, station, status);
    // A controller's own code for a command it did not carry out has no text of its
    // own: it is named as the controller's answer, never as a missing message.
    QString stored;
    if (text.isEmpty() && status > 0 && !TextTable::lookup(status, &stored))
        return ShowMessageBox(LoadText(TxRefusedWithCode).arg(QString::number(station), QString::number(status)),
                              MkErw, MbFlags::DefButton1);
    if (text.isEmpty())
        return ShowMessageId(status);
    return ShowMessageBox(text, MkErw, MbFlags::DefButton1);
}

} // namespace ControllerFailure
