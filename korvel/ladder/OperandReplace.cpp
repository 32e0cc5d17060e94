/*
 * Turns operand texts into a type and number, finds an operand's first use, and moves a run of
 * operands to new numbers. ReadOperand serves both source and target, so the two pass the same
 * range check against highestOf. Replace finishes its checks before it touches the program, then
 * handles one pair at a time: the question about a used target, the terminal block, the program
 * cells, the descriptions. Find and Replace need a program in the context; the callbacks and the
 * descriptions may be left unset.
 */
#include "korvel/ladder/OperandReplace.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/Texts.h"

namespace OperandReplace {

using namespace OperandTypeBit;

namespace {

// T keeps its fixed limit even when the context brings its own limits.
int highestOf(const Context &c, int type)
{
    if (type == T)
        return 32767;
    return c.highest ? c.highest(type) : TBaseLadElement::OperandMaxNumber(type);
}

// The program's searches start one cell after the position given: from the start is
// from the cell before the first, so that the first cell is searched too.
bool isUsed(const Context &c, int type, int number)
{
    int line = 0, column = -1;
    return c.program->FindOperand(line, column, number, type, c.usedLines) == 0;
}

} // namespace

// "MOTOR" begins with a type letter but has no number after it, so it goes on to the tag search;
// "m12" is settled without one. `operand` is written only on success.
int ReadOperand(const QString &input, const Context &c, Operand &operand)
{
    const QString text = input.trimmed().toUpper();
    int status = 0;
    Operand op;
    op.type = text.isEmpty() ? 0 : TBaseLadElement::OperandTypeOfLetter(text.at(0));
    if (op.type == 0) {
        status = LadderStatus::InvalidOperandType;
    } else {
        bool ok = false;
        op.number = text.mid(1).toInt(&ok, 10);
        if (!ok)
            status = LadderStatus::InvalidOperandValue;
    }
    if (status != 0) {
        if (!c.descriptions || c.descriptions->FindTag(text, op.type, op.number) != 0)
            return LadderStatus::InvalidTag;
    }
    if (op.number < 0 || op.number > highestOf(c, op.type))
        return LadderStatus::OperandOutOfRange;
    operand = op;
    return 0;
}

QString ValidRange(const QString &text, const Context &c)
{
    const QString upper = text.trimmed().toUpper();
    const int type = upper.isEmpty() ? 0 : TBaseLadElement::OperandTypeOfLetter(upper.at(0));
    if (type == 0)
        return QString();
    return TBaseLadElement::OperandSpanText(type, 0, highestOf(c, type));
}

int Find(const Context &c, const Operand &operand, int &line, int &column)
{
    int l = 0, col = -1;
    if (c.program->FindOperand(l, col, operand.number, operand.type, c.usedLines) != 0)
        return LadderStatus::OperandNotUsed;
    line = l;
    column = col;
    return 0;
}

int Replace(const Context &c, const QString &sourceText, const QString &targetText, const QString &quantityText,
            Outcome &outcome)
{
    outcome = {};
    Operand src, dst;
    if (const int status = ReadOperand(sourceText, c, src))
        return status;
    if (const int status = ReadOperand(targetText, c, dst))
        return status;
    if (src.type != dst.type)
        return LadderStatus::IncompatibleTypes;
    if (src.number == dst.number)
        return 0;
    bool ok = false;
    const int quantity = quantityText.trimmed().toInt(&ok, 10);
    if (!ok || quantity <= 0)
        return LadderStatus::InvalidQuantity;
    // The sum is taken in 64 bits so that a huge quantity cannot overflow. If M8191 is the
    // highest, target M8190 with quantity 3 reaches 8192 and is refused.
    if (qint64(dst.number) + quantity - 1 > highestOf(c, dst.type))
        return LadderStatus::OperandOutOfRange;
    outcome.source = src;
    outcome.target = dst;
    outcome.quantity = quantity;

    // M10 to M12 with quantity 4 runs 13 to 15, 12 to 14, 11 to 13, 10 to 12. Going upwards, 10
    // would become 12 first and then be carried on to 14 with the old 12.
    const bool backwards = src.number < dst.number;
    for (int k = 0; k < quantity; ++k) {
        const int i = backwards ? quantity - 1 - k : k;
        const int from = src.number + i;
        const int to = dst.number + i;
        if (isUsed(c, dst.type, to) && c.askReplaceUsed) {
            const int answer = c.askReplaceUsed(dst.type, to);
            if (answer == MrCancel)
                break;
            if (answer != MrYes)
                continue;
        }
        if ((src.type == R || src.type == M || src.type == D || src.type == L) && c.renumberTerminal)
            c.renumberTerminal(src.type, from, to);
        if (const int status = c.program->RenumberOperand(src.type, from, to, dst.type))
            return status;
        if (c.descriptions)
            if (const int status = c.descriptions->MoveEntry(src.type, from, to, dst.type))
                return status;
        ++outcome.pairsDone;
        outcome.lastTarget = {dst.type, to};
    }
    // Pairs finished before a cancel stay done, so they still mark the program modified.
    if (outcome.pairsDone > 0)
        c.program->SetModified(true);
    return 0;
}

} // namespace OperandReplace
