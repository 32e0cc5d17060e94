/*
 * Draws ladder symbols by interpreting step lists scaled to a cell's rectangle. Find turns a draw
 * state into a table row, and Run walks that row's steps, calling itself for shared parts and
 * sending the results to a Canvas. The CellPen passes by reference through all nested calls, so
 * its rectangle must be set before Run, and a part leaves the pen wherever its last move or line
 * ended. Run takes the symbol text as an argument and does not read it from the row.
 */
#include "korvel/ladder/LadderSymbols.h"

#include <algorithm>
#include <cmath>

namespace LadderSymbols {

namespace {

constexpr SymbolStep M(float x, float y, int dx = 0, int dy = 0) { return {SymbolKind::Move, x, y, dx, dy}; }
constexpr SymbolStep L(float x, float y, int dx = 0, int dy = 0) { return {SymbolKind::Line, x, y, dx, dy}; }
// Here x and y are the dot's width and height, not a position. The centre is the current pen
// position, so a move has to come first.
constexpr SymbolStep E(float x, float y) { return {SymbolKind::Dot, x, y, 0, 0}; }
// The part number travels in dx, the field that holds a pixel offset in moves and lines.
constexpr SymbolStep P(int n) { return {SymbolKind::Part, 0, 0, n, 0}; }
constexpr SymbolStep T(float y) { return {SymbolKind::Text, 0, y, 0, 0}; }
// Run gets no list length and stops only here, so every list and part must finish with this step.
constexpr SymbolStep End{SymbolKind::End, 0, 0, 0, 0};

const SymbolStep P0[] = {M(0, .65f), L(.4f, .65f), M(.4f, .45f), L(.4f, .85f), M(.6f, .45f), L(.6f, .85f),
                         M(.6f, .65f), L(1, .65f), End};
const SymbolStep P1[] = {M(.05f, .5f), L(.1f, .45f), L(.1f, .6f), M(.15f, .5f), L(.1f, .45f), End};
const SymbolStep P2[] = {M(0, .65f), L(.25f, .65f), M(.25f, .4f), L(.25f, .9f), L(.75f, .9f), L(.75f, .4f),
                         L(.25f, .4f), M(.75f, .65f), L(1, .65f), End};
// The box is open at the bottom. Its right side runs one pixel beyond the cell, and P4 and P5 use
// the same side positions, .1 and .9, so boxes can continue through the cells below until P5
// closes them.
const SymbolStep P3[] = {M(.1f, 1), L(.1f, .2f), L(.9f, .2f), L(.9f, 1, 0, 1), M(0, .65f), L(.1f, .65f),
                         M(1, .65f), L(.9f, .65f), T(.05f), End};
const SymbolStep P4[] = {M(.1f, 0), L(.1f, 1, 0, 1), M(.9f, 0), L(.9f, 1, 0, 1), End};
const SymbolStep P5[] = {M(.1f, 0), L(.1f, .9f), L(.9f, .9f), L(.9f, 0, 0, -1), End};
const SymbolStep P6[] = {M(0, .65f), L(.15f, .65f), M(.15f, .4f), L(.15f, .9f), L(.85f, .9f), L(.85f, .4f),
                         L(.15f, .4f), M(.25f, .4f), L(.25f, .9f), M(.75f, .4f), L(.75f, .9f), M(.85f, .65f),
                         L(1, .65f), T(.5f), End};
// Part 2 leaves the pen at the right end of the rung, so the steps after a part call begin with a
// move of their own.
const SymbolStep P7[] = {P(2), M(.25f, .4f), L(.75f, .9f), End};
const SymbolStep P8[] = {P(2), M(.3f, .8f), L(.4f, .8f), L(.4f, .5f), L(.7f, .5f), End};
const SymbolStep P9[] = {P(2), M(.3f, .5f), L(.4f, .5f), L(.4f, .8f), L(.7f, .8f), End};
const SymbolStep P10[] = {P(2), P(1), M(.3f, .8f), L(.4f, .8f), L(.4f, .5f), L(.5f, .5f), L(.5f, .8f),
                          L(.6f, .8f), L(.6f, .5f), L(.7f, .5f), End};
const SymbolStep P11[] = {P(8), P(1), End};
const SymbolStep P12[] = {P(9), P(1), End};
const SymbolStep P13[] = {M(0, .65f), L(.35f, .65f), L(.65f, .5f), M(.65f, .65f), L(1, .65f), End};
const SymbolStep P14[] = {M(0, .65f), L(.35f, .65f), M(.35f, .6f), L(.65f, .6f), M(.65f, .65f), L(1, .65f), End};
const SymbolStep P15[] = {M(0, .65f), L(.35f, .65f), L(.65f, .9f), M(.65f, .7f), L(.65f, .65f), L(1, .65f), End};
// Parts may nest: state 118 runs P18, P11, P8 and then P2. The calls must never form a loop,
// because Run recurses without counting depth.
const SymbolStep P16[] = {M(0, .65f), L(.35f, .65f), L(.65f, .75f), L(.65f, .65f), L(1, .65f), End};
const SymbolStep P17[] = {P(7), M(.5f, .65f), E(.15f, .15f), End};
const SymbolStep P18[] = {P(11), M(.55f, .65f), E(.15f, .15f), End};
const SymbolStep P19[] = {P(12), M(.55f, .65f), E(.15f, .15f), End};

const SymbolStep Nothing[] = {End};
// The rung crosses the full width at .65 of the height. The other symbols bring their leads to the
// cell edges at this same height, so neighbouring cells join.
const SymbolStep Hor[] = {M(0, .65f), L(1, .65f), End};
const SymbolStep Noc[] = {P(0), End};
const SymbolStep Ncc[] = {P(0), M(.4f, .5f), L(.6f, .8f), End};
const SymbolStep Rly[] = {P(7), End};
const SymbolStep Box[] = {P(3), End};
const SymbolStep Efs[] = {P(8), End};
const SymbolStep Efr[] = {P(9), End};
const SymbolStep Closed[] = {P(6), End};
const SymbolStep Cfp[] = {P(2), P(1), M(.3f, .8f), L(.35f, .8f), L(.35f, .5f), L(.4f, .5f), L(.4f, .8f),
                          L(.7f, .8f), End};
const SymbolStep Cft[] = {P(10), End};
const SymbolStep Sef[] = {P(11), End};
const SymbolStep Ref[] = {P(12), End};
// The small dot at (.85, .8) is what sets states 101 to 104 and 106 apart from 110 to 114, which
// draw the same parts without it. State 105 adds it to the drawing of state 4.
const SymbolStep S101[] = {P(13), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S102[] = {P(14), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S103[] = {P(15), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S104[] = {P(16), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S105[] = {P(7), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S106[] = {P(17), M(.85f, .8f), E(.1f, .1f), End};
const SymbolStep S110[] = {P(13), End};
const SymbolStep S111[] = {P(14), End};
const SymbolStep S112[] = {P(15), End};
const SymbolStep S113[] = {P(16), End};
const SymbolStep S114[] = {P(17), End};
const SymbolStep S115[] = {P(8), M(.55f, .65f), E(.15f, .15f), End};
const SymbolStep S116[] = {P(9), M(.55f, .65f), E(.15f, .15f), End};
const SymbolStep S117[] = {P(10), M(.5f, .65f), E(.15f, .15f), End};
const SymbolStep S118[] = {P(18), End};
const SymbolStep S119[] = {P(19), End};

// Rounds halves up for values from 0: 12.5 gives 13. The float .65f is slightly below 0.65, so a
// height of 10 puts the rung at 6, not 7. Code that must meet the rung has to use this same
// calculation.
int roundHalf(double v) { return int(std::trunc(v + 0.5)); }

} // namespace

// The offset of -1 puts both links in the cell's last pixel column: x is 39 for a width of 40.
const SymbolStep LinkDown[] = {M(1, 1, -1), L(1, .65f, -1), End};
const SymbolStep LinkUp[] = {M(1, 0, -1), L(1, .65f, -1, 1), End};
const SymbolStep InputStub[] = {M(0, .65f), L(.1f, .65f), End};
const SymbolStep CrossedRung[] = {M(0, .65f), L(1, .65f), M(.4f, .55f), L(.6f, .75f), M(.4f, .75f), L(.6f, .55f),
                                  M(.5f, .65f), E(.1f, .1f), End};

// The position in this array is the number given to P(), so the order must not change.
const SymbolStep *const Parts[PartCount] = {P0,  P1,  P2,  P3,  P4,  P5,  P6,  P7,  P8,  P9,
                                            P10, P11, P12, P13, P14, P15, P16, P17, P18, P19};

// The text is for display and can differ from the mnemonic in the instruction table: code 18 shows
// OR here and is LOR there. It holds at most seven characters plus the terminator. The EndState
// row must stay last, as it stops the search.
const LadderSymbolRow Table[] = {
    {0, Nothing, ""},       {1, Hor, ""},           {2, Noc, ""},         {3, Ncc, ""},
    {4, Rly, ""},           {5, Box, " = "},        {6, Box, " <> "},     {7, Box, " < "},
    {8, Box, " <= "},       {9, Box, " > "},        {10, Box, " >= "},    {11, Box, " & "},
    {12, Box, "ADD"},       {13, Box, "SUB"},       {14, Box, "MUL"},     {15, Box, "DIV"},
    {16, Box, "SQR"},       {17, Box, "AND"},       {18, Box, "OR"},      {19, Box, "XOR"},
    {21, Box, "MOV"},       {22, Efs, ""},          {23, Efr, ""},        {24, Box, "TMR"},
    {25, Box, "UPC"},       {26, Box, "UDC"},       {27, Box, "PID"},     {28, Box, "RCB"},
    {29, Closed, "MSG"},    {30, Box, " << "},      {31, Box, " >> "},    {32, Box, "MVX"},
    {33, Box, "RTC"},       {34, Cfp, ""},          {35, Closed, "MRL"},  {36, Closed, "EMR"},
    {37, Closed, "BLQ"},    {38, Closed, "BBK"},    {39, Closed, "EBK"},  {40, Closed, "END"},
    {41, Closed, "CTS"},    {42, Cft, ""},          {43, Box, "FIL"},     {44, CrossedRung, ""},
    {45, Box, "SCB"},       {46, Sef, ""},          {47, Ref, ""},        {48, Box, "EXP"},
    {49, Box, "POW"},       {50, Box, "SWP"},       {51, Box, "LOG"},     {52, Box, "MXX"},
    {55, Box, "SVC"},       {56, Box, "SMC"},       {57, Box, "FCT"},     {59, Box, "FQG"},
    {101, S101, ""},        {102, S102, ""},        {103, S103, ""},      {104, S104, ""},
    {105, S105, ""},        {106, S106, ""},        {109, CrossedRung, ""}, {110, S110, ""},
    {111, S111, ""},        {112, S112, ""},        {113, S113, ""},      {114, S114, ""},
    {115, S115, ""},        {116, S116, ""},        {117, S117, ""},      {118, S118, ""},
    {119, S119, ""},        {EndState, Nothing, ""},
};

const LadderSymbolRow *Find(int state)
{
    // The closing row is never returned, so state 128 gives null, as does a number without a row,
    // such as 20.
    for (const LadderSymbolRow *row = Table; row->state != EndState; ++row)
        if (row->state == state)
            return row;
    return nullptr;
}

void Run(const SymbolStep *steps, CellPen &pen, const QString &text, Canvas &canvas)
{
    for (const SymbolStep *s = steps; s->kind != SymbolKind::End; ++s) {
        switch (s->kind) {
        case SymbolKind::Move:
        case SymbolKind::Line:
            pen.penX = roundHalf(double(pen.width) * double(s->x)) + s->dx;
            pen.penY = roundHalf(double(pen.height) * double(s->y)) + s->dy;
            if (s->kind == SymbolKind::Move)
                canvas.moveTo(pen.left + pen.penX, pen.top + pen.penY);
            else
                canvas.lineTo(pen.left + pen.penX, pen.top + pen.penY);
            break;
        case SymbolKind::Dot: {
            // The size is rounded first and then halved downwards: a width of 40 with .15 gives
            // 6.5 / 2, so the radius is 3. A width of 10 with .1 gives radius 0.
            const int rx = int(std::trunc((double(pen.width) * double(s->x) + 0.5 + s->dx) * 0.5));
            const int ry = int(std::trunc((double(pen.height) * double(s->y) + 0.5 + s->dy) * 0.5));
            canvas.fillEllipse(pen.left + pen.penX, pen.top + pen.penY, rx, ry);
            break;
        }
        case SymbolKind::Part:
            // A number outside the array is skipped, and the list goes on with its next step.
            if (s->dx >= 0 && s->dx < PartCount)
                Run(Parts[s->dx], pen, text, canvas);
            break;
        case SymbolKind::Text: {
            // Text wider than the cell starts at the left edge and runs over on the right, so its
            // beginning stays in place.
            const int x = std::max(pen.left + (pen.width - canvas.textWidth(text)) / 2, pen.left);
            const int y = pen.top + roundHalf(double(pen.height) * double(s->y)) + s->dy;
            canvas.drawText(x, y, text);
            break;
        }
        default:
            // An unknown kind ends only the current list; a list that called it as a part
            // continues.
            return;
        }
    }
}

} // namespace LadderSymbols
