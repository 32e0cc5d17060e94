/*
 * Answers questions about operand types, instructions and library routines by linear search
 * through the constant tables, and writes operands as text. An unknown key is not an error for
 * most look-ups: they fall back to 0, '!' or the table's end row, which sits just past the counted
 * rows. Callers that must tell a real row from the end row compare its code or test for 0.
 */
#include "korvel/ladder/TBaseLadElement.h"

#include "support/Texts.h"

#include <cstdlib>

using namespace LadderTables;

const LadOperandType *TBaseLadElement::findOperandType(int type)
{
    for (int i = 0; i < OperandTypeCount; ++i)
        if (OperandTypes[i].type == type)
            return &OperandTypes[i];
    return nullptr;
}

int TBaseLadElement::OperandTypeOfLetter(QChar letter)
{
    const QChar up = letter.toUpper();
    for (int i = 0; i < OperandTypeCount; ++i)
        if (up == QLatin1Char(OperandTypes[i].letter))
            return OperandTypes[i].type;
    return 0;
}

QChar TBaseLadElement::OperandLetter(int type)
{
    const LadOperandType *row = findOperandType(type);
    return QLatin1Char(row ? row->letter : '!');
}

int TBaseLadElement::OperandMaxNumber(int type)
{
    const LadOperandType *row = findOperandType(type);
    return row ? row->highest : 0;
}

int TBaseLadElement::OperandMinNumber(int type)
{
    const LadOperandType *row = findOperandType(type);
    return row ? row->lowest : 0;
}

// The sign goes between letter and digits and the digits are padded apart from it, so K from -5 to
// 10 reads "K-0005..K0010".
QString TBaseLadElement::OperandSpanText(int type, int from, int to)
{
    const QChar letter = OperandLetter(type);
    const auto name = [letter](int n) {
        return (n < 0 ? QStringLiteral("%1-").arg(letter) : QString(letter))
            + QStringLiteral("%1").arg(std::abs(n), 4, 10, QLatin1Char('0'));
    };
    return from == to ? name(from) : name(from) + QStringLiteral("..") + name(to);
}

QString TBaseLadElement::OperandTypeName(int type)
{
    const LadOperandType *row = findOperandType(type);
    return LoadText(row ? row->nameId : OperandTypes[OperandTypeCount].nameId);
}

bool TBaseLadElement::IsDescribableType(int type)
{
    const LadOperandType *row = findOperandType(type);
    return row && row->describable;
}

// The loop runs one past the counted rows on purpose, so that the end row can be found as well.
// OperandTypeAt stops before that row and answers 0 there.
int TBaseLadElement::OperandTypeIndex(int type, int &index)
{
    for (int i = 0; i <= OperandTypeCount; ++i) {
        if (OperandTypes[i].type == type) {
            index = i;
            return 0;
        }
    }
    return -1;
}

int TBaseLadElement::OperandTypeAt(int index)
{
    return index >= 0 && index < OperandTypeCount ? OperandTypes[index].type : 0;
}

bool TBaseLadElement::IsConstantType(int type)
{
    return type == OperandTypeBit::K || type == OperandTypeBit::Q || type == OperandTypeBit::W
           || type == OperandTypeBit::Y;
}

int TBaseLadElement::ChannelTypeOfOperand(int type)
{
    switch (type) {
    case OperandTypeBit::I: return 4001;
    case OperandTypeBit::O: return 4002;
    case OperandTypeBit::E: return 4003;
    case OperandTypeBit::S: return 4004;
    default: return 4000;
    }
}

// The number is read with its sign, so "K-5" passes, while a lone letter fails because nothing
// follows it. The number -1 is not accepted as part of a name.
bool TBaseLadElement::IsOperandName(const QString &text)
{
    if (text.isEmpty() || OperandTypeOfLetter(text.at(0)) == 0)
        return false;
    bool ok = false;
    const int number = text.mid(1).toInt(&ok);
    return ok && number != -1;
}

// The undefined mark wins over the stored number, whatever word 3 holds. Hexadecimal shows the raw
// 16 bits, so -1 appears as FFFF; decimal counts the sign in the width, so -5 appears as "-005",
// unlike in OperandSpanText.
int TBaseLadElement::OperandText(const LadderCell &cell, QString &text) const
{
    const int type = OperandType(cell);
    if (type == 0) {
        text.clear();
        return 0;
    }
    const char letter = OperandLetter(type).toLatin1();
    if (!IsOperandDefined(cell))
        text = QString::asprintf("%c ?", letter);
    else if (HexDisplay)
        text = QString::asprintf("%c%04X", letter, unsigned(cell.word[3]));
    else
        text = QString::asprintf("%c%04d", letter, OperandNumber(cell));
    return 0;
}

// The result is a valid row even for an unknown code: the end row, whose code is EndRow.
// IsInstruction and the callers below that need a real row test for that.
const LadInstruction &TBaseLadElement::FindInstruction(int code)
{
    for (int i = 0; i < InstructionCount; ++i)
        if (Instructions[i].code == code)
            return Instructions[i];
    return Instructions[InstructionCount];
}

// Rows beyond the instruction's height count as taking no operand, so the mask is 0 for them as
// for an unknown code.
int TBaseLadElement::InstructionOperandTypes(int code, int row)
{
    const LadInstruction &ins = FindInstruction(code);
    if (ins.code == LadderCode::EndRow || row < 0 || row >= ins.height)
        return 0;
    return ins.rows[row].allowedTypes;
}

int TBaseLadElement::InstructionColumnRule(int code)
{
    const LadInstruction &ins = FindInstruction(code);
    return ins.code == LadderCode::EndRow ? 0 : ins.columnRule;
}

QString TBaseLadElement::InstructionMnemonic(int code)
{
    return QString::fromLatin1(FindInstruction(code).mnemonic);
}

int TBaseLadElement::InstructionHelpContext(int code)
{
    return FindInstruction(code).helpContext;
}

int TBaseLadElement::InstructionFlags(int code)
{
    return FindInstruction(code).flags;
}

int TBaseLadElement::LibraryRoutineFlags(int id, LibraryRoutineRecord &record)
{
    for (const LibraryRoutineRecord &r : LibraryRoutines) {
        if (r.id == id) {
            record = r;
            return 0;
        }
    }
    return -10;
}

// This table may end early at a row with id -1, which stops the search; `record` stays untouched
// when nothing is found.
int TBaseLadElement::LibraryRoutineFlagsGIII(int id, LibraryRoutineRecord &record)
{
    for (const LibraryRoutineRecord &r : LibraryRoutinesGIII) {
        if (r.id == -1)
            break;
        if (r.id == id) {
            record = r;
            return 0;
        }
    }
    return -10;
}
