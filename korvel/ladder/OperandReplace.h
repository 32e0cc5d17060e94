#pragma once

#include <QString>

#include <functional>

class TBaseLadderProg;
class TOperandDescription;

// Finding an operand of the program and renumbering a run of operands in the
// program, its PID records, the operator-terminal block and the descriptions.
namespace OperandReplace {

struct Context {
    TBaseLadderProg *program = nullptr;
    TOperandDescription *descriptions = nullptr;
    int usedLines = 0;
    // The type's highest number (X: texts - 1, I/O: highest channel index).
    std::function<int(int type)> highest;
    // Renumbers an R, M, D or L operand in the operator-terminal block.
    std::function<void(int type, int oldNumber, int newNumber)> renumberTerminal;
    // The question whether a used target is to be replaced: MessageResult (0 yes,
    // -1 no, -2 cancel).
    std::function<int(int type, int number)> askReplaceUsed;
};

struct Operand {
    int type = 0;
    int number = 0;
};

// An operand text ("M0012", "m12" or a tag): 0, 30623, 30624, 30620 or 30650.
int ReadOperand(const QString &text, const Context &context, Operand &operand);

// The numbers the operand type `text` begins with takes, for a refusal of 30650:
// "M0000..M8191"; empty when the text names no type.
QString ValidRange(const QString &text, const Context &context);

// The first use of the operand from the program's start: 0 with its cell, or 30633.
int Find(const Context &context, const Operand &operand, int &line, int &column);

// A replacement's outcome, for the dialog.
struct Outcome {
    int pairsDone = 0;
    Operand lastTarget;
    // The runs read from the texts (quantity 0 until they are read): only the numbers
    // of these runs can change their use or description.
    Operand source;
    Operand target;
    int quantity = 0;
};

// Renumbers `quantity` operands from `source` to `target`: 0, or 30628, 30625, 30650,
// a read failure or the status of a renumbering step. Pairs are processed from the
// end when the source lies below the target, so overlapping runs are not overwritten.
int Replace(const Context &context, const QString &sourceText, const QString &targetText,
            const QString &quantityText, Outcome &outcome);

} // namespace OperandReplace
