/*
 * Turns the texts of the project data dialog into descriptor fields and back, and answers
 * questions about template folders, template descriptors and module placement. Run Validate before
 * Store: Store writes -1 for a number that does not parse and reports nothing. No state is kept
 * between calls.
 */
#include "korvel/app/ProjectDataRules.h"

#include "korvel/project/AppConfigStruct.h"
#include "platform/FilePaths.h"
#include "support/TFileMannager.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace ProjectDataRules {

// Text that does not parse and a typed "-1" give the same result, so callers can only treat
// negatives as invalid. " 12 " gives 12; "1.5", an empty text and a number beyond the int range
// give -1.
int32_t NumberOrMinusOne(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : -1;
}

int Validate(const ProjectDataInput &in)
{
    int status = 0;
    // Text that does not parse arrives as -1 and fails here too. 0 fails as a version but passes
    // as a revision.
    if (NumberOrMinusOne(in.version) <= 0)
        status = ErrVersion;
    if (NumberOrMinusOne(in.revision) < 0)
        status = ErrRevision;
    if (status == 0 && in.name.trimmed().isEmpty())
        status = ErrName;
    return status;
}

void Store(const ProjectDataInput &in, AppConfigStruct &descriptor)
{
    descriptor.setNameText(in.name.trimmed());
    descriptor.setDescriptionText(in.description);
    descriptor.setResponsibleText(in.responsible);
    descriptor.setCompanyText(in.company);
    descriptor.version = NumberOrMinusOne(in.version);
    descriptor.revision = NumberOrMinusOne(in.revision);
}

ProjectDataInput FromDescriptor(const AppConfigStruct &descriptor)
{
    ProjectDataInput in;
    in.name = descriptor.nameText();
    in.description = descriptor.descriptionText();
    in.responsible = descriptor.responsibleText();
    in.company = descriptor.companyText();
    in.version = QString::number(descriptor.version);
    in.revision = QString::number(descriptor.revision);
    return in;
}

QStringList TemplateFiles(const QString &folder)
{
    // An empty folder ends the search here, because QDir takes an empty path for the current
    // directory.
    QStringList files;
    if (folder.isEmpty())
        return files;
    // Name filters match without regard to case.
    QDir any(folder);
    any.setNameFilters({QStringLiteral("*.PJW")});
    any.setFilter(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    any.setSorting(QDir::Name);
    for (const QFileInfo &info : any.entryInfoList()) {
        // The filter lets hidden entries in; this test drops them, along with files their owner
        // may not write.
        if (info.isHidden() || !(info.permissions() & QFileDevice::WriteOwner) || !info.isFile())
            continue;
        files << info.absoluteFilePath();
    }
    return files;
}

int CheckTemplateDescriptor(const QString &path)
{
    TFileMannager file;
    int version = 0;
    int status = DescriptorFile::Open(file, platform::FilePaths::resolveNoCase(path), version);
    if (status != 0)
        return status;
    // Only the current layout's body is read; for another version a successful open is enough. The
    // record is thrown away, as only the status counts.
    if (version == AppConfigStruct::FileType) {
        auto record = std::make_unique<AppConfigStruct>();
        status = DescriptorFile::ReadBody(file, *record);
    }
    file.Close();
    return status;
}

std::vector<MisplacedModule> ModulesOutsideTheirRack(const CtrlConfigStruct &config)
{
    std::vector<MisplacedModule> found;
    if (config.modelCode == 0)
        return found;
    for (int r = 0; r < config.usedRacks(); ++r) {
        const RackConfigStruct &rack = config.racks[size_t(r)];
        for (int m = 0; m < rack.usedModules(); ++m) {
            // Valid slots run from 0 to slotCount - 1: in a rack of 8 slots, slot 7 passes and
            // slot 8 is reported.
            const ModuleConfigStruct &module = rack.modules[size_t(m)];
            if (module.slot < 0 || module.slot >= rack.slotCount)
                found.push_back({r, module.slot, rack.slotCount, module.moduleName()});
        }
    }
    return found;
}
} // namespace ProjectDataRules
