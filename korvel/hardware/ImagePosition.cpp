/*
 * Finds where an I/O operand lies in the controller's image by replaying the module list in order.
 * BusOperandOffset does the work: it checks the list, then adds up the channels of each listed
 * module until it reaches the wanted operand. The other functions fix the bus and the entry form
 * for it, and ModelOperandOffset chooses among them by model number.
 */
#include "korvel/hardware/ImagePosition.h"

#include "korvel/project/ModuleCatalogue.h"
#include "support/ByteBuffer.h"

namespace {

using ModuleCatalogue::Bus;
using Form = ModuleCatalogue::ListForm;

enum Side { Input, Output };

// Classes 4002, 4005 and 4006 belong to the input image; any other class counts as output.
Side sideOf(int operandClass)
{
    return operandClass == 4002 || operandClass == 4005 || operandClass == 4006 ? Input : Output;
}

} // namespace

int BusOperandOffset(Bus bus, ModuleCatalogue::ListForm form, const QByteArray &list, int operandClass, int number)
{
    if (list.isEmpty() || number < 0)
        return -1;
    const int entrySize = ModuleCatalogue::EntrySize(form);
    const LeReader in(list);
    const int count = in.u8At(0);
    // YOKT990 takes exactly one module, the other buses from one up to their limit.
    const bool accepted = bus == Bus::YOKT990 ? count == 1 : count >= 1 && count <= ModuleCatalogue::ModuleLimit(bus);
    // Checked before the walk so that no entry is read past the end: four 3-byte entries need 13
    // bytes.
    if (!accepted || list.size() < 1 + qsizetype(count) * entrySize)
        return -1;
    // The byte follows from the number alone, without a walk: operand 19 is in byte 2.
    if (operandClass == 4000 || operandClass == 4001)
        return number / 8;
    const Side side = sideOf(operandClass);
    // word advances over the channels of the wanted side, operand only over those of the wanted
    // class. If the first module has two one-word 4002 channels and one two-word 4005 channel,
    // operand 2 of class 4002 is the next module's first, at word 4.
    int word = 0;
    int operand = 0;
    for (int e = 0; e < count; ++e) {
        // An id the bus does not list answers with the end row, which has no channels.
        const ModuleCatalogue::Row &row = ModuleCatalogue::RowOfId(bus, in.u8At(1 + qsizetype(e) * entrySize));
        for (const ModuleCatalogue::Channels &c : row.channels) {
            for (int k = 0; k < c.count; ++k) {
                // The match is tested before word moves on, so the result is the operand's first
                // word.
                if (c.operandClass == operandClass) {
                    if (operand == number)
                        return word;
                    ++operand;
                }
                if (sideOf(c.operandClass) == side)
                    word += c.words;
            }
        }
    }
    return -1;
}

int YOKT990OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::YOKT990, Form::SecondGeneration, list, operandClass, number);
}

int R4NOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::R4N, Form::SecondGeneration, list, operandClass, number);
}

int R4NG3OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::R4NG3, Form::ThirdGenerationController, list, operandClass, number);
}

int KYV170OperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::KYV170, Form::SecondGeneration, list, operandClass, number);
}

int KYV19XOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::KYV19X, Form::ThirdGenerationController, list, operandClass, number);
}

int R4NG3ImageOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::R4NG3, Form::ThirdGenerationImage, list, operandClass, number);
}

int KYV19XImageOperandOffset(const QByteArray &list, int operandClass, int number)
{
    return BusOperandOffset(Bus::KYV19X, Form::ThirdGenerationImage, list, operandClass, number);
}

// For models 720 and 902 the list must have the controller's 4-byte entries; the 2-byte lists of a
// program image need the ImageOperandOffset functions.
int ModelOperandOffset(int model, const QByteArray &list, int operandClass, int number)
{
    switch (model) {
    case 700: return R4NOperandOffset(list, operandClass, number);
    case 720: return R4NG3OperandOffset(list, operandClass, number);
    case 900: case 910: case 920: case 921: return KYV170OperandOffset(list, operandClass, number);
    case 902: return KYV19XOperandOffset(list, operandClass, number);
    case 950: return YOKT990OperandOffset(list, operandClass, number);
    default: return -1;
    }
}
