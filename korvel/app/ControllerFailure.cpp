#include "korvel/app/ControllerFailure.h"

#include "comm/PortFailureText.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"

namespace ControllerFailure {

namespace {
enum : int {
    TxStationSilent = 47311,
    TxSettingsPlace = 47327,
};
} // namespace

QString LinkText(TMplComPort *port, int station, int status)
{
    if (!port || !PortFailureText::isLinkFailure(status))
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
    if (text.isEmpty())
        return ShowMessageId(status);
    return ShowMessageBox(text, MkErw, MbFlags::DefButton1);
}

} // namespace ControllerFailure
