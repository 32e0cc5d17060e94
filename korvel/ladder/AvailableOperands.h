#pragma once

#include <array>
#include <functional>

class TLdProgAcs;

// The search behind the available-operands table: for each class of operand the
// lowest number the program does not use yet, from a start number.
namespace AvailableOperands {

enum class RowKind { Retentive, Volatile, Constant, Io };

struct Row {
    int textId;
    int type;
    RowKind kind;
};

constexpr int RowCount = 18;
extern const std::array<Row, RowCount> Rows;

// Retentive (NVRAM) area of a type: first number and count.
struct Area {
    int offset = 0;
    int count = 0;
};

struct Context {
    const TLdProgAcs *program = nullptr;
    // The retentive area of R, M, D, L and X (others: none).
    std::function<Area(int type)> area;
    // The type's highest number: the table's, the text count for X, the highest channel
    // index for the I/O types (-1: none).
    std::function<int(int type)> highest;
    // I/O channel present in the hardware configuration.
    std::function<bool(int type, int number)> ioPresent;
};

// The start number a row shows when the table opens.
int InitialStart(const Row &row, const Context &context);

// The next free number of a row from `start`, or -1 when none (or the start is not a
// number, given as -1).
int NextFree(const Row &row, int start, const Context &context);

} // namespace AvailableOperands
