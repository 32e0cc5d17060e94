#pragma once

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/LadderTables.h"

#include <QString>

#include <cstdint>

// Cell accessors and the look-ups over the operand-type and instruction tables. The
// program image classes derive from it, so do the viewer's graphic cells; other
// readers keep an instance for the look-ups. Only OperandText depends on the object
// (its hex display switch); everything else is static.
class TBaseLadElement
{
public:
    TBaseLadElement() = default;

    // Non-zero: OperandText writes numbers in hexadecimal.
    uint8_t HexDisplay = 0;

    // Cell accessors.
    static int ElementCode(const LadderCell &cell) { return cell.word[0] & LadderCellBits::CodeMask; }
    static int OperandType(const LadderCell &cell) { return int16_t(cell.word[2]); }
    static int OperandNumber(const LadderCell &cell) { return int16_t(cell.word[3]); }
    static int ElementHeight(const LadderCell &cell) { return (cell.word[1] & 0x0F) + 1; }
    static int ElementRow(const LadderCell &cell) { return (cell.word[1] >> 4) & 0x0F; }
    static bool HasInput(const LadderCell &cell) { return cell.word[0] & LadderCellBits::Input; }
    static bool HasOutput(const LadderCell &cell) { return cell.word[0] & LadderCellBits::Output; }
    static bool HasVerticalLink(const LadderCell &cell) { return cell.word[0] & LadderCellBits::VerticalLinks; }
    static bool HasLinkUp(const LadderCell &cell) { return cell.word[0] & LadderCellBits::LinkUp; }
    static bool HasLinkDown(const LadderCell &cell) { return cell.word[0] & LadderCellBits::LinkDown; }
    static bool IsOperandDefined(const LadderCell &cell) { return !(cell.word[0] & LadderCellBits::OperandUndefined); }

    // Operand-type look-ups.
    static int OperandTypeOfLetter(QChar letter);
    static QChar OperandLetter(int type);
    static int OperandMaxNumber(int type);
    static int OperandMinNumber(int type);
    static QString OperandTypeName(int type);
    // The numbers `from` to `to` of a type as a refusal names them: "M0000..M8191", one
    // operand alone when they are equal, a negative number as "K-0005".
    static QString OperandSpanText(int type, int from, int to);
    static bool IsDescribableType(int type);
    // 0 with the row index (14 for type 0, the end row); -1 when no row has the type.
    static int OperandTypeIndex(int type, int &index);
    static int OperandTypeAt(int index);
    static bool IsConstantType(int type);
    static int ChannelTypeOfOperand(int type);
    static bool IsOperandName(const QString &text);
    // 0; the operand of the cell as "M0012", "M000C" (hex display), "M ?" (undefined).
    int OperandText(const LadderCell &cell, QString &text) const;

    // Instruction look-ups.
    static const LadInstruction &FindInstruction(int code);
    static int InstructionOperandTypes(int code, int row);
    static int InstructionColumnRule(int code);
    static QString InstructionMnemonic(int code);
    static int InstructionHelpContext(int code);
    static int InstructionFlags(int code);
    static bool IsInstruction(int code) { return FindInstruction(code).code != LadderCode::EndRow; }

    // 0 with the row copied out, or -10 when the id is not in the table.
    static int LibraryRoutineFlags(int id, LibraryRoutineRecord &record);
    static int LibraryRoutineFlagsGIII(int id, LibraryRoutineRecord &record);

private:
    static const LadOperandType *findOperandType(int type);
};
