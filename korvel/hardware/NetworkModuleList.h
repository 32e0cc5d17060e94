#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct CtrlConfigStruct;

// The network-module list of a network-interface module: 30 entries whose three low
// bytes are {Interbus ident, process-data length in bits, on-fail flag 0 or FFh}. The
// project keeps it in its controller configuration block after the generation-3 flag;
// the interface keeps it as 120 bytes of 4-byte entries.
namespace NetworkModuleList {

constexpr int Count = 30;
using Entries = std::array<uint32_t, Count>;

constexpr int ErrBitsTotal = 40673;   // the input or output bytes exceed the interface
constexpr int ErrNotByteMultiple = 40671;
constexpr int ErrNoData = 40672;

inline uint32_t Entry(int ident, int length, bool onFail)
{
    return uint32_t(ident & 0xFF) | (uint32_t(length & 0xFF) << 8) | (onFail ? 0xFF0000u : 0u);
}
inline int Ident(uint32_t e) { return int(e & 0xFF); }
inline int Length(uint32_t e) { return int((e >> 8) & 0xFF); }
inline bool OnFail(uint32_t e) { return ((e >> 16) & 0xFF) != 0; }
// Data direction of an ident: 0 none, 1 output, 2 input, 3 both.
inline int Direction(uint32_t e) { return Ident(e) & 3; }
// The three low bytes, as the interface and the project are compared.
inline uint32_t Key(uint32_t e) { return e & 0xFFFFFF; }

// The interface's 120 bytes as entries (the on-fail byte read as set when nonzero);
// `upToEmpty` stops at the first ident 0 and leaves the rest 0.
Entries FromInterface(const uint8_t *list, bool upToEmpty);
void ToInterface(const Entries &entries, uint8_t *list);
Entries FromConfig(const CtrlConfigStruct &config);
void ToConfig(CtrlConfigStruct &config, const Entries &entries);
// Leading entries with a nonzero ident; 30 when there is none.
int ModuleCount(const Entries &entries);

// The texts of one grid row and its layout in the controller's memory words.
struct Row {
    QString ident, length, in, out;
    bool onFail = false;
    bool empty = true;
};
// The rows of a list: input and output bytes counted from 0, each module placed by its
// direction as word / 2 with "L" (even byte) or "H" (odd byte). Stops at the first row
// whose layout fails: 0, or the error with `failedRow` (0-based).
int Layout(const Entries &entries, std::array<Row, Count> &rows, int &failedRow);

} // namespace NetworkModuleList
