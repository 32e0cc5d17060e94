#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct AppConfigStruct;
struct CtrlConfigStruct;

// The identity fields of the project data dialog, as typed and as stored.
struct ProjectDataInput {
    QString name;
    QString description;
    QString responsible;
    QString company;
    QString version;
    QString revision;
};

namespace ProjectDataRules {
constexpr int NameLength = 16;
constexpr int DescriptionLength = 255;
constexpr int ResponsibleLength = 63;
constexpr int CompanyLength = 63;
constexpr int VersionLength = 4;
constexpr int RevisionLength = 4;

constexpr int ErrVersion = 30405;
constexpr int ErrRevision = 30406;
constexpr int ErrName = 30409;

// A typed number, -1 when the text is not a whole number.
int32_t NumberOrMinusOne(const QString &text);

// 0 when the input may be stored, else 30405 (version 0 or below), 30406 (revision
// below 0; it replaces 30405 when both are wrong) or 30409 (a name of blanks only,
// tested only when both numbers passed).
int Validate(const ProjectDataInput &in);

// Stores a validated input into the descriptor: the trimmed name, the three texts as
// typed, version and revision.
void Store(const ProjectDataInput &in, AppConfigStruct &descriptor);

// What the dialog shows for a descriptor.
ProjectDataInput FromDescriptor(const AppConfigStruct &descriptor);

// The template projects of a folder: the "*.PJW" files (any letter case) that are plain
// writable files, neither hidden nor links, sorted by name. Full paths.
QStringList TemplateFiles(const QString &folder);

// Whether a template's descriptor can be read: 0, or the status of opening or reading
// it. An older layout counts as readable (the project object converts it).
int CheckTemplateDescriptor(const QString &path);
// A module of the hardware block placed where its rack has no slot (a project made
// elsewhere): the configuration window has no place to show it, yet it takes part in the
// operand ranges, the report and the saved file.
struct MisplacedModule {
    int rack = 0;      // from 0
    int slot = 0;      // the module's stored slot
    int slotCount = 0; // the slots its rack has
    QString name;
};
std::vector<MisplacedModule> ModulesOutsideTheirRack(const CtrlConfigStruct &config);
} // namespace ProjectDataRules
