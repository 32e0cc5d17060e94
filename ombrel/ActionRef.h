#pragma once

#include <cstdint>

// Action references: bit 31 set names a command, clear a macro, by the item's id in
// bits 0-30; id 0 means none (0x80000000 "no command", 0 "no macro").
namespace ActionRef {
constexpr uint32_t CommandBit = 0x80000000u;
constexpr int32_t NoCommand = int32_t(CommandBit);
inline bool IsCommand(int32_t ref) { return (uint32_t(ref) & CommandBit) != 0; }
inline int32_t IdOf(int32_t ref) { return int32_t(uint32_t(ref) & ~CommandBit); }
inline int32_t Command(int32_t id) { return int32_t(uint32_t(id) | CommandBit); }
// A script's value: the negated id of a command, or the id of a macro; 0x80000000 as it
// stands.
inline int32_t FromScript(int32_t v)
{
    if (v < 0 && v != NoCommand)
        return Command(-v);
    return v;
}
} // namespace ActionRef
