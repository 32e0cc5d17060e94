#pragma once

#include "comm/UnconfirmedWrite.h"

class TGIIPlcAccess;

namespace OperandWatch {

// The watch of an unconfirmed write into operand `index` of an OperandValues kind (R, M,
// D, L; X through `gii`), named and shown as the variable dumps show it.
UnconfirmedWrite *Watch(QObject *owner, TMplComPort *port, TGIIPlcAccess *gii, int station, int kind, int index);

} // namespace OperandWatch
