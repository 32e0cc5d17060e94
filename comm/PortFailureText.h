#pragma once

#include <QString>

struct ScpCommSettings;
class TMplComPort;

// The texts a program shows when its communication port cannot be opened or a station
// does not answer: which port (a COM number and its device, or the station's Ethernet
// channel), the line's own failure, and where the user sets the port. Korvel and Ombrel
// build these messages the same way; only the place of the setting differs.
namespace PortFailureText {

// "porta COM1, dispositivo /dev/ttyS0" for a serial record; for Ethernet, the channel of
// `station` (0 stands for 255) or that no channel is linked to it; "Ethernet" when no
// station is chosen.
QString portDescription(const ScpCommSettings &record, int station);
// A status's text without its kind prefix, ending its sentence, to stand as the cause
// inside a message; empty for 0.
QString cause(int status);
// "Não foi possível abrir a porta de comunicação: <port>.\n<cause>\nVerifique o
// dispositivo em <settingsPlace>."
QString notOpened(const QString &port, int status, const QString &settingsPlace);

// Whether a status says the link failed (the line went away, the port closed, no answer
// came) rather than the controller refused the request.
bool isLinkFailure(int status);
// The cause of a link failure on `port`: a port that left the ready state refuses its
// requests as "not active", so its own last failure says what happened to the line.
int linkCause(const TMplComPort *port, int status);
// The description of `port` (as portDescription) from the settings its last open applied
// or tried, which it holds; a port never opened, from the settings file it starts with.
// Never waits for the line.
QString portDescription(TMplComPort &port, int station);
// The tip of a port light whose port failed: the failure `status` in the user's language,
// without its kind prefix, then on a line of its own the port (as portDescription).
QString failedPortHint(TMplComPort &port, int status, int station);
// The cause of a failed request as the clause that follows a colon in another text (no
// capital, no full stop): the status's text, and for a failure of the link (a line lost,
// a controller silent) the port and its device as well, which the line's bare cause
// ("server not active") does not name. `wording`, where given, is the program's own
// text for a status.
QString causeOnPort(TMplComPort *port, int status, int station, int (*wording)(int status) = nullptr);
// The same clause ending its sentence (a full stop after it), for a text that goes on after it.
QString causeOnPortEnded(TMplComPort *port, int status, int station);
// The same cause as a sentence of its own (capital, full stop), for a text that sets it
// after its own sentence: "<Cause> (<port>)." for a failure of the link.
QString causeSentenceOnPort(TMplComPort *port, int status, int station);

// The standing line of a window whose station does not answer: `textId` with %1 the
// station and %2 the port (as portDescription); a port that left the ready state adds its
// own cause as a sentence. Never waits for the line.
QString silentStation(TMplComPort *port, int station, int textId);

// How a program words a request that failed on the line: its text for a station that did
// not answer (%1 the station, %2 the port, %3 the cause), its text of the menu path where
// the user sets the port, and, where it has one, its own wording of a line status.
struct LinkWording {
    int stationSilentText = 0;
    int settingsPlaceText = 0;
    int (*causeWording)(int status) = nullptr;
};
// The message of a request that failed on the line, as the program's "Connect" words it: a
// port that no longer opens names its device, its own failure and where to set it; a
// station that stopped answering names the station, the port and the cause. Empty when
// `status` is no failure of the line, or is one of the program's own statuses that lie in
// the socket codes' range (the line answered for those).
QString linkFailure(TMplComPort *port, int station, int status, const LinkWording &wording);
// The program's wording, set as it starts, for the windows it shares with the other
// program (clock, communication setup): showStatus words their failures with it.
void setProgramWording(const LinkWording &wording);
// Shows a failed request's status: a failure of the line as linkFailure words it with
// `wording`, any other status by its id (as the wording's own text of it, where it has one).
int showStatus(TMplComPort *port, int station, int status, const LinkWording &wording);
// Shows a failed request's status: a failure of the line as linkFailure words it with the
// program's wording (none set: its cause with the port), any other status by its id.
int showStatus(TMplComPort *port, int station, int status);

} // namespace PortFailureText
