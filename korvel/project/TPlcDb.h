#pragma once

#include "korvel/project/PlcDbRecords.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// The controller database: device families, controllers and racks (read once at
// construction and kept), modules, channel kinds and the modules each rack accepts (read
// from the file on demand, each call opening it anew). The file is an INI document in
// script-file form beside the program: "KORVELDB" + the language id as four upper-case
// hexadecimal digits + ".hsf".
class ProjectEnv;

class TPlcDb
{
public:
    // Status codes.
    static constexpr int ErrAllowedModulesAccess = 30510;
    static constexpr int ErrModuleTableAccess = 30520;
    static constexpr int ErrModuleNotFound = 30521;
    static constexpr int ErrChannelTableAccess = 30530;
    static constexpr int ErrChannelNotFound = 30531;
    static constexpr int ErrChannelKind = 30728;
    static constexpr int ErrModuleKind = 30729;
    static constexpr int ErrOldModuleCode = 30114;

    // The database of the program folder of `env` in its language.
    explicit TPlcDb(const ProjectEnv &env);
    // The database in `fileName`.
    explicit TPlcDb(const QString &fileName);

    static QString FileNameFor(const QString &folder, int languageId);

    const QString &FileName() const { return m_fileName; }
    // 0 when the file was read, else the load status of the INI database (15202 for a
    // missing file); the collections are then empty.
    int Status() const { return m_status; }

    const std::vector<TDeviceFamilySpec> &Families() const { return m_families; }
    const std::vector<TControllerSpec> &Controllers() const { return m_controllers; }
    const std::vector<TCtrlRackSpec> &Racks() const { return m_racks; }

    // 0, ErrModuleTableAccess or ErrModuleNotFound; `spec` is cleared first in any case.
    int ReadModuleSpec(int32_t code, ModuleSpecStruct &spec) const;
    // 0, ErrChannelTableAccess or ErrChannelNotFound.
    int ReadChannelSpec(const QString &name, ChannelSpecStruct &spec) const;
    // Appends the module codes (texts) the EQUIPAM section allows for the code; the list
    // is not cleared. 0 or ErrAllowedModulesAccess (the list untouched).
    int ReadAllowedModules(int32_t code, QStringList &list) const;

    const TDeviceFamilySpec *FindFamily(int32_t code) const;
    const TControllerSpec *FindControllerByModel(int32_t model) const;
    const TCtrlRackSpec *FindRack(int32_t code) const;

    // Fixed tables: 0 and the code of a channel-kind or module-kind name (exact case),
    // or ErrChannelKind / ErrModuleKind.
    static int ChannelKindCode(const QString &name, int32_t &code);
    static int ModuleKindCode(const QString &name, int32_t &code);
    // The code's digits with "." before the 7th and then the 4th character, behind the
    // prefix: 107600001 -> "107.600.001".
    static QString FormatPartNumber(int32_t code, const QString &prefix);
    // 0 and the current code of a module code of older projects, or ErrOldModuleCode
    // (`current` 0).
    static int ConvertOldModuleCode(int32_t oldCode, int32_t &current);

    struct NamedCode {
        const char *name;
        int32_t code;
    };
    static const std::vector<NamedCode> &ChannelKinds();
    static const std::vector<NamedCode> &ModuleKinds();

private:
    void load();

    QString m_fileName;
    std::vector<TDeviceFamilySpec> m_families;
    std::vector<TControllerSpec> m_controllers;
    std::vector<TCtrlRackSpec> m_racks;
    int m_status = 0;
};

// Parses a hexadecimal text as "%X" does: optional blanks and sign, optional "0x",
// hexadecimal digits (the value taken modulo 2^32). False when no digit is found.
bool ParseHexText(const QString &text, uint32_t &value);
