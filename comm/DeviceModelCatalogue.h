#pragma once

#include <QString>

#include <cstdint>
#include <span>

// Names and classes of the device models and firmware kinds that a controller reports
// in its identification (model code, firmware type).

struct DeviceModelRow {
    int32_t code;       // model code of the identification
    int32_t number;     // model number (720, 900, ...)
    int32_t nameId;     // text id of the name
    int32_t categoryId; // text id of the category
    int32_t giiFamily;  // 1 for the second- and third-generation family
};

struct FirmwareKindRow {
    int32_t kind;
    int32_t textId;
};

// Model code of the end row: "Not identified".
constexpr int32_t ModelCodeNotIdentified = 241;
// Firmware kind of the end row, and the kind a device runs in loader mode.
constexpr int32_t FirmwareKindEnd = 251;
constexpr int32_t FirmwareKindLoader = 250;
// Text ids of "Not Defined" and "Not identified".
constexpr int TextNotDefined = 15100;
constexpr int TextNotIdentified = 15101;

// The model table in its fixed order; the last row is the end row (code 241).
std::span<const DeviceModelRow> ModelTable();
// The firmware kinds in ascending order; the last row is the end row (kind 251).
std::span<const FirmwareKindRow> FirmwareKindTable();

// Name of the model with that code in the current language; "Not identified" for a code
// that no row has.
QString DeviceModelName(int code);
// Model number of the code; 0 for a code that no row has.
int ModelNumberOfCode(int code);
// Code of the first row with that model number; 241 when none has it.
int ModelCodeOfNumber(int number);
// GIIFamily flag of the code; 0 for a code that no row has.
int ModelGroupOfCode(int code);

// Name of a firmware kind in the current language; "Not identified" for a kind that the
// table does not list.
QString FirmwareKindName(int kind);
// "1.2.03" for 1203, "9.0.50" for 950.
QString FormatFirmwareVersionText(int version);

bool IsGIIFirmwareKind(int kind);
bool IsGIIIFirmwareKind(int kind);
// First-generation PLC firmware (kind 1) or a second- or third-generation kind.
bool IsPlcFirmwareKind(int kind);
// True when a code file built for `fileKind` may be loaded on a device running
// `deviceKind`: equal kinds, kinds of one compatibility group, or a device in loader mode.
bool IsFirmwareCompatible(int deviceKind, int fileKind);
