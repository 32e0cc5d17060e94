#pragma once

// A controller double whose security block asks for a password, for the tests of the
// access gates against whole controllers.

#include "korvel/app/ControllerCommands.h"
#include "tests/double/ProtectedController.h"

#include <QString>

namespace cmdtest {

inline const QString kPassword = QStringLiteral("ABRE");
inline constexpr uint16_t kFreeMask = OperationBit::Reset; // only the reset needs no password

// The guarded controller with the tests' free mask.
class ProtectedController : public testdouble::ProtectedController
{
public:
    ProtectedController(testdouble::ControllerDevice &device, testdouble::ScpDoubleEngine &outer, uint16_t hash)
        : testdouble::ProtectedController(device, outer, hash, kFreeMask)
    {
    }
};

} // namespace cmdtest
