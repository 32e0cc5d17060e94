#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Option flags of the preferences (the check boxes of the preferences dialog).
namespace OptionFlags {
constexpr uint32_t DateIgnore = 0x1;       // always compile, without the date test
constexpr uint32_t DisableCompile = 0x2;   // no compilation and code generation
constexpr uint32_t NoDupOutput = 0x4;      // no duplicate-output test
constexpr uint32_t NoDupContact = 0x8;     // no duplicate-contact test
constexpr uint32_t NoBlockCheck = 0x10;    // no validation of elements in logic blocks
constexpr uint32_t AskStop = 0x100;        // ask before stopping the controller
constexpr uint32_t AskRun = 0x200;         // ask before starting the controller
constexpr uint32_t ModeAlert = 0x400;      // notify changes of the operating mode
constexpr uint32_t EditorCmdHints = 0x10000;
constexpr uint32_t EditorElemHints = 0x20000;
constexpr uint32_t DebuggerCmdHints = 0x40000;
} // namespace OptionFlags

// Colour and layout words of the preferences, in their stored order.
enum PreferenceColour {
    PcMaBack, PcMaLine, PcScrMode, PcEdBack, PcEdSelBack, PcEdLine, PcCsColor, PcTxColor, PcOpColor,
    PcOpBack, PcOpChar, PcDcBack, PcDcColor, PcAcLine, PcDspBack, PcDspChar, PcDspTagBack, PcDspTagChar,
    PreferenceColourCount
};

// The settings key and default of each colour word (Windows colour values 0x00BBGGRR;
// "SCR_MODE" is the main-window layout 1 full, 2 status panel, 4 buttons only).
struct PreferenceColourKey {
    const char *key;
    uint32_t defaultValue;
};
extern const std::array<PreferenceColourKey, PreferenceColourCount> PreferenceColourKeys;

// The application preferences: one record per process, filled from the settings file
// and edited by the preferences dialog. Text fields keep the limits of their stored
// widths (the width less the terminating zero).
struct AppPreferences {
    static constexpr int ResponsibleSize = 64;
    static constexpr int CompanySize = 64;
    static constexpr int DocEditorSize = 64;
    static constexpr int FirmwareDirSize = 255;
    static constexpr int CompiledDirSize = 255;
    static constexpr int ValueFileDirSize = 258;

    uint32_t DeveloperMode = 0;
    QString DefaultResponsible;
    QString DefaultCompany;
    QString DocEditor;
    QString FirmwareDir;
    QString CompiledDir;
    QString ValueFileDir;
    std::array<uint32_t, PreferenceColourCount> Colours{};
    uint32_t EffectiveFlags = 0;
    uint32_t StoredFlags = 0;
    // Salted hash of the developer access code (settings key "DEV_ACCESS_CODE").
    QString DeveloperCodeHash;

    AppPreferences();
    // Cuts a text to a field of `size` bytes (size - 1 characters).
    static QString fit(const QString &text, int size) { return text.left(size - 1); }
};
