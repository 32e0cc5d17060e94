#pragma once

namespace platform {

// Keeps the memory a compile frees in the process for the next one, instead of handing
// large blocks back to the system and faulting them in again (a third of a compile's
// time otherwise). Called once at start by the programs that compile.
void KeepFreedMemory();

} // namespace platform
