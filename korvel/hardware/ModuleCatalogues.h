#pragma once

#include "korvel/project/ModuleCatalogue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The catalogue functions of each module bus over the tables of ModuleCatalogue. An id
// the bus does not list answers as its end row: name "Invalid", no bases, not listed,
// operand count -1.

// Module operand classes: the channel-kind code of the controller database minus one.
enum class OperandClass : int32_t {
    DigitalInput = 4000, DigitalOutput, AnalogInput, AnalogOutput, FrequencyGenerator, FastCounter, Counter,
    StepMotor, ServoMotor, Rs232, Rs485, R235, R242, R422,
};

// Channel kinds of the controller database (4000 no channel .. 4017), as the project's
// channel records store them.
enum class ChannelKind : int32_t {
    None = 4000, DigitalInput, DigitalOutput, AnalogInput, AnalogOutput, FrequencyGenerator, FastCounter, Counter,
    StepMotor, ServoMotor, Rs232, Rs485, R235, R242, R422, Kind4015, Kind4016, Kind4017,
};

// The operand class that counts the channels of a kind.
constexpr OperandClass OperandClassOf(ChannelKind kind)
{
    return OperandClass(int32_t(kind) - 1);
}

uint8_t YOKT990ModuleIdOfCode(int32_t code);
uint8_t R4NModuleIdOfCode(int32_t code);
uint8_t R4NG3ModuleIdOfCode(int32_t code);
uint8_t KYV170ModuleIdOfCode(int32_t code);
uint8_t KYV19XModuleIdOfCode(int32_t code);

const char *R4NModuleName(int id);
const char *R4NG3ModuleName(int id);
const char *KYV19XModuleName(int id);

uint8_t R4NHasConfigBase(int id);
uint8_t R4NG3HasConfigBase(int id);
uint8_t KYV19XHasConfigBase(int id);
uint8_t R4NHasStatusBase(int id);
uint8_t R4NG3HasStatusBase(int id);
uint8_t KYV19XHasStatusBase(int id);

bool R4NIsKnownModule(int id);
bool R4NG3IsKnownModule(int id);
bool KYV19XIsKnownModule(int id);

int YOKT990MaxSlots();
int R4NMaxSlots();
int R4NG3MaxSlots();
int KYV170MaxSlots();
int KYV19XMaxSlots();
int YOKT990MaxRacks();
int R4NMaxRacks();
int R4NG3MaxRacks();
int KYV170MaxRacks();
int KYV19XMaxRacks();

int R4NOperandCount(int id, OperandClass operandClass);
int R4NG3OperandCount(int id, OperandClass operandClass);
int KYV170OperandCount(int id, OperandClass operandClass);
int KYV19XOperandCount(int id, OperandClass operandClass);

// The operand number (0-based over the whole bus) of the first operand of a class of
// the module in `slot` (or, for the KYV170 bus, at list position `position`); -1 when
// the module has none of the class or is not in the list. Lists as in ImagePosition.h:
// second-generation lists for R4N and KYV170, controller lists for R4N_G3 and KYV19X;
// a list shorter than its count says gives -1.
int R4NFirstOperandOfSlot(const QByteArray &list, int slot, OperandClass operandClass);
int R4NG3FirstOperandOfSlot(const QByteArray &list, int slot, OperandClass operandClass);
int KYV170FirstOperandOfModule(const QByteArray &list, int position, OperandClass operandClass);
int KYV19XFirstOperandOfSlot(const QByteArray &list, int slot, OperandClass operandClass);
// The same by slot over any bus and list form.
int BusFirstOperandOfSlot(ModuleCatalogue::Bus bus, ModuleCatalogue::ListForm form, const QByteArray &list, int slot,
                          OperandClass operandClass);

// Bytes of the slot-status table of the R4N processor module: an 8-byte head, then 24
// slots of {id and status word, configuration word (0xFFFF none)}.
constexpr int R4NSlotTableSize() { return 104; }

// The text of an expansion-module id of the KYV170/KYV19X buses in the current
// language; a null text for an unlisted id below 68, "Não identificado" for an unlisted
// id above 67.
QString ExpansionModuleText(int id);
