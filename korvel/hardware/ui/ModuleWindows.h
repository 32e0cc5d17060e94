#pragma once

#include <functional>

class QWidget;
class TGIIPlcAccess;
class TMplComPort;
struct CtrlConfigStruct;

// The online windows of the I/O modules, registered by the libraries that build them
// and opened by module id: the hardware-modules menu and the hardware configuration's
// module properties find a window here and never name its class.
namespace ModuleWindows {

// Where an id comes from: the unit type of a first-generation serial unit (3: the
// network-interface module), or the catalogue id of a module on a bus.
enum class Bus { SerialUnit, KYV170, R4N, KYV19X, R4NG3 };

struct Request {
    QWidget *owner = nullptr;
    int slot = 0;
    int id = 0;
    int station = 0;
    TMplComPort *port = nullptr;             // null: the window works without the controller
    TGIIPlcAccess *gii = nullptr;            // the session's access to the later generations over `port`
    CtrlConfigStruct *hardware = nullptr;    // the project's hardware configuration, where needed
    int flags = 0;
    int mode = 0;
};

// Shows the window modally and frees it: 0 or a status.
using Opener = std::function<int(const Request &request)>;

void Register(Bus bus, int id, Opener opener);
// The opener of an id; null when none is registered.
const Opener *Find(Bus bus, int id);
void Clear();

} // namespace ModuleWindows
