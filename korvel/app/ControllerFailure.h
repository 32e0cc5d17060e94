#pragma once

#include <QString>

class TMplComPort;

// The message of a controller request that failed, for the windows that talk to the
// controller on their own (module windows and other online tools): a failure of the line
// names the port that no longer opens, or the station that stopped answering, with the
// line's own cause and where to set it right, as "Conectar" words it; any other status
// keeps its own text.
namespace ControllerFailure {

// Makes Korvel's wording the one the windows shared with Ombrel use (clock, setup).
void InstallWording();
// The text for a failure of the line; empty when `status` is not one.
QString LinkText(TMplComPort *port, int station, int status);
// The text of the status for a label or a status bar: the line's failure as LinkText
// words it, any other status's own text without its kind.
QString Text(TMplComPort *port, int station, int status);
// Shows the status: the line's failure as LinkText words it, any other one by its id.
int Show(TMplComPort *port, int station, int status);

} // namespace ControllerFailure
