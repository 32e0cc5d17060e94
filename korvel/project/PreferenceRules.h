#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

struct DebuggerPlacement;

// The rules of the preferences dialog that do not need a window: the option check
// boxes, the three debugger lists, the folder limits, the developer access code and
// the listing of the controller's FIFO base.
namespace PreferenceRules {

// Check box name and the option flag it edits.
struct FlagBox {
    const char *name;
    uint32_t bit;
};
extern const std::array<FlagBox, 11> FlagBoxes;

// Colour box name and the preference colour it edits (index into
// AppPreferences::Colours).
struct ColourBox {
    const char *name;
    int colour;
};
extern const std::array<ColourBox, 17> ColourBoxes;

// The debugger lists: item i stores a value; the item a stored value selects (-1: none).
constexpr int RefreshItems = 8;   // 500 ms .. 4000 ms
constexpr int LowFloatItems = 7;  // "0" .. "0.000000"
constexpr int HighFloatItems = 6; // "0" .. "0.00000"
int RefreshIndex(int32_t storedMs);
int LowFloatIndex(int32_t stored);
int HighFloatIndex(int32_t stored);
int32_t RefreshValue(int index);
int32_t FloatValue(int index);
// Stores the three lists into the placement; a list without selection keeps its value.
void StoreDebuggerOptions(int refreshIndex, int lowIndex, int highIndex, DebuggerPlacement &placement);

// Folder limits: 0, 30107 for a template folder of 64 characters or more, 30108 for a
// projects folder over 511 characters (both fields are refused, never cut).
constexpr int ErrTemplateFolder = 30107;
constexpr int ErrProjectsFolder = 30108;
constexpr int TemplateFolderLimit = 63;
constexpr int ProjectsFolderLimit = 511;
int CheckTemplateFolder(const QString &folder);
int CheckProjectsFolder(const QString &folder);

// The compile check boxes "ignore dates" and "disable compilation" exclude each other.
uint32_t ExclusiveCompileFlags(uint32_t flags, uint32_t justChecked);

// The developer access code is kept as a salted SHA-256 hash
// ("sha256:<salt hex>:<digest hex>"); the default stands for the delivered code.
QString DeveloperCodeHash(const QString &code, const QByteArray &salt);
QString DefaultDeveloperCodeHash();
bool CheckDeveloperCode(const QString &code, const QString &storedHash);

// The lines the FIFO base button lists: the heading, then the read failure's text, or
// the decoded base (with a line saying so when its checksum is wrong).
QStringList FifoBaseListing(int readStatus, const QByteArray &wire);

} // namespace PreferenceRules
