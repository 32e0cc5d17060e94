#pragma once

#include <QString>

#include <cstdint>

// The drawings of the ladder symbols as data: step lists over a cell's rectangle, the
// shared parts they call, and the table of symbols by draw state. A draw state is the
// cell's element code, or one of the debugger's live states above 100.
struct SymbolStep
{
    int32_t kind;
    float x;    // fraction of the cell width
    float y;    // fraction of the cell height
    int32_t dx; // pixels (the part number for kind Part)
    int32_t dy; // pixels
};

namespace SymbolKind {
constexpr int Move = 0, Line = 1, Dot = 2, Part = 3, Text = 4, End = 5;
} // namespace SymbolKind

struct LadderSymbolRow
{
    int32_t state;
    const SymbolStep *steps;
    char text[8];
};

namespace LadderSymbols {

constexpr int PartCount = 20;
constexpr int EndState = 128; // ends the table; as a draw state: draw by element code
constexpr float RungY = 0.65f;

extern const SymbolStep *const Parts[PartCount];
extern const LadderSymbolRow Table[];
extern const SymbolStep LinkDown[];
extern const SymbolStep LinkUp[];
extern const SymbolStep InputStub[];
extern const SymbolStep CrossedRung[];

// The row of a draw state, or null.
const LadderSymbolRow *Find(int state);

// What the steps draw on, in the viewer's pixels.
class Canvas
{
public:
    virtual ~Canvas() = default;
    virtual void moveTo(int x, int y) = 0;
    virtual void lineTo(int x, int y) = 0;
    virtual void fillEllipse(int cx, int cy, int rx, int ry) = 0;
    virtual int textWidth(const QString &text) = 0;
    virtual void drawText(int x, int y, const QString &text) = 0;
};

// The rectangle a step list draws in and the pen position it keeps between steps.
struct CellPen
{
    int left = 0, top = 0, width = 0, height = 0;
    int penX = 0, penY = 0;
};

// Runs a step list (parts recursively) with the symbol text for its text steps.
void Run(const SymbolStep *steps, CellPen &pen, const QString &text, Canvas &canvas);

} // namespace LadderSymbols
