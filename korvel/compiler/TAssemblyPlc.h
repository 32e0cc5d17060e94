#pragma once

#include "korvel/compiler/TAssembly180.h"

// The assembler as the base of the emitter; it adds nothing the assembler uses.
class TAssemblyPlc : public TAssembly180
{
public:
    TAssemblyPlc(std::uint8_t *codeStart, int freeSpace) : TAssembly180(codeStart, freeSpace) {}
};
