/*
 * Keeps the project's own data at the root of the tree and stamps it when the project is created,
 * imported or saved. The constructor here sets only the type; dates and versions come from
 * SetDefaults, which Renew also runs after the list has renewed itself.
 */
#include "ombrel/OPProject.h"

#include "ombrel/CheckLine.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/TGlobEnv.h"
#include "support/DayCount.h"
#include "support/IniDocument.h"
#include "support/Texts.h"

TOPProject::TOPProject(ombrel::TGlobEnv &env, const QString &name) : RecordItem(name, 0), m_env(env)
{
    Type = ItemType::Project;
}

void TOPProject::SetDefaults()
{
    m_rec.clear();
    // One clock reading serves both dates, so a new project has equal creation and save times.
    const double now = DayCountNow();
    m_rec.setF64(CreatedOffset, now);
    m_rec.setF64(SavedOffset, now);
    m_rec.setI32(CreatedVersionOffset, EnvironmentVersion);
    m_rec.setI32(SavedVersionOffset, EnvironmentVersion);
    m_rec.setI32(CompiledVersionOffset, EnvironmentVersion);
    SetModified(false);
}

int TOPProject::ImportKeys(const IniSection &keys)
{
    // The cut leaves one place for the terminator: 128 characters in a field of 129.
    SetResponsible(keys.ReadString(u"RESP").left(TextSize - 1));
    SetCompany(keys.ReadString(u"COMPANY").left(TextSize - 1));
    // The seed advances before use, so a seed of 41 gives number 42 and leaves 42 behind. The cast
    // keeps the low 16 bits: 65536 becomes 0.
    SetProgramNumber(uint16_t(++m_env.ProgramSeed));
    SetProjectName(keys.ReadString(u"PJ_NAME").left(ProjectNameSize - 1));
    return 0;
}

int TOPProject::Save(ProjectWriter &out)
{
    // The stamps must precede the list's Save to be part of what it writes.
    m_rec.setF64(SavedOffset, DayCountNow());
    m_rec.setI32(SavedVersionOffset, EnvironmentVersion);
    m_rec.setI32(CompiledVersionOffset, EnvironmentVersion);
    return TCustomDList::Save(out);
}

void TOPProject::Renew()
{
    TCustomDList::Renew();
    SetDefaults();
}

std::unique_ptr<TCustomDItem> TOPProject::CreateItem(const QString &name)
{
    return std::make_unique<TOPProjPref>(m_env, name);
}

void TOPProject::Check(CheckReport &report, QString &path)
{
    // The children are checked one by one by the caller.
    TCustomDItem::Check(report, path);
    if (ProjectName().isEmpty())
        AddCheckLine(report, 55440, path);
    if (Responsible().isEmpty())
        AddCheckLine(report, 55441, path);
    if (Company().isEmpty())
        AddCheckLine(report, 55442, path);
}

QString TOPProject::VersionText(int version)
{
    // Version 2005 splits into 2, 0 and 5.
    return FormatCText(LoadText(55025), {version / 1000, (version % 1000) / 100, version % 100});
}
