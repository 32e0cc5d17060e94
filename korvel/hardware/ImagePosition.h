#pragma once

#include "korvel/project/ModuleCatalogue.h"

#include <QByteArray>

// Image positions of I/O operands on the buses of the second- and third-generation
// controllers: where the value of operand `number` of a module operand class
// (4000..4013) lies in the controller's I/O image. A list is a count byte followed by its
// entries: 3-byte entries {id, -, slot} for the second-generation lists, 4-byte entries
// {id, slot, status, revision} for a third-generation controller list. Classes 4000 and
// 4001 give the byte number / 8 of the image; the others the index of the operand's
// 16-bit word in the input or the output image. -1 when not found, or for a list that
// is empty, holds more modules than the bus takes, or is shorter than its count says.
int YOKT990OperandOffset(const QByteArray &list, int operandClass, int number);
int R4NOperandOffset(const QByteArray &list, int operandClass, int number);
int R4NG3OperandOffset(const QByteArray &list, int operandClass, int number);
int KYV170OperandOffset(const QByteArray &list, int operandClass, int number);
int KYV19XOperandOffset(const QByteArray &list, int operandClass, int number);
// The position over any bus and list form.
int BusOperandOffset(ModuleCatalogue::Bus bus, ModuleCatalogue::ListForm form, const QByteArray &list, int operandClass,
                     int number);

// The same over a third-generation program image's list of 2-byte entries {id, slot}.
int R4NG3ImageOperandOffset(const QByteArray &list, int operandClass, int number);
int KYV19XImageOperandOffset(const QByteArray &list, int operandClass, int number);

// The position function of a controller model's bus (700, 720, 900, 902, 910, 920, 921,
// 950); -1 for other models. `list` is of the kind the model's function takes.
int ModelOperandOffset(int model, const QByteArray &list, int operandClass, int number);
