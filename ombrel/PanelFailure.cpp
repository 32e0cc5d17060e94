#include "ombrel/PanelFailure.h"

#include "comm/PortFailureText.h"
#include "support/Texts.h"

namespace PanelFailure {

namespace {
// Where the user sets the PC link, named in the message of a port that cannot be opened.
constexpr int TxPcSettingsPlace = 55357;
// A station that does not answer on an open port: the station, the port, the line's cause.
constexpr int TxStationSilent = 55358;
} // namespace

int Wording(int status)
{
    switch (status) {
    case 19105: return 62410; // frame reception timeout
    case 61450: return 62411; // no answer to the line check
    case 61472: return 62412; // no answer, an earlier attempt sent
    case 16289: return 64604; // the address refused the connection
    default: return status;
    }
}

namespace {
PortFailureText::LinkWording panelWording()
{
    return {TxStationSilent, TxPcSettingsPlace, &Wording};
}
} // namespace

void InstallWording()
{
    PortFailureText::setProgramWording(panelWording());
}

QString LinkText(TMplComPort *port, int station, int status)
{
    return PortFailureText::linkFailure(port, station, status, panelWording());
}

int Show(TMplComPort *port, int station, int status)
{
    return PortFailureText::showStatus(port, station, status, panelWording());
}

} // namespace PanelFailure
