#include "korvel/app/ControllerFailure.h"

#include "comm/PortFailureText.h"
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
// A silent station names where its address is found; a port that no longer opens, where it is set.
constexpr PortFailureText::LinkWording kWording{TxStationSilent, TxSettingsPlace};
} // namespace

void InstallWording()
{
    PortFailureText::setProgramWording(kWording);
}

QString LinkText(TMplComPort *port, int station, int status)
{
    return PortFailureText::linkFailure(port, station, status, kWording);
}

QString Text(TMplComPort *port, int station, int status)
{
    QString text = LinkText(port, station, status);
    if (text.isEmpty() && status != 0) {
        text = LoadText(status);
        StripMessageKind(text);
    }
    return text;
}

int Show(TMplComPort *port, int station, int status)
{
    // A controller's own code for a command it did not carry out has no text of its
    // own: it is named as the controller's answer, never as a missing message.
    QString stored;
    if (status > 0 && !TextTable::lookup(status, &stored) && LinkText(port, station, status).isEmpty())
        return ShowMessageBox(LoadText(TxRefusedWithCode).arg(QString::number(station), QString::number(status)),
                              MkErw, MbFlags::DefButton1);
    return PortFailureText::showStatus(port, station, status, kWording);
}

} // namespace ControllerFailure
