#pragma once

#include <QString>

class TMplComPort;

// Ombrel's wording of a failed panel request, on the shared one of the line
// (PortFailureText::linkFailure): a line that went away names the port, its device, the
// line's own cause and where the PC link is set, or the station that stopped answering;
// the link's texts that say "the controller" are said of the panel.
namespace PanelFailure {

// The panel's own text for a status of the link that speaks of "the controller".
int Wording(int status);
// Makes Ombrel's wording the one the windows shared with Korvel use (clock, setup).
void InstallWording();
// The message for a failure of the line; empty when `status` is not one.
QString LinkText(TMplComPort *port, int station, int status);
// Shows the status: the line's failure as LinkText words it, any other one by its id.
int Show(TMplComPort *port, int station, int status);

} // namespace PanelFailure
