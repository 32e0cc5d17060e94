/*
 * Lays typed accessors over fixed byte offsets of one record, while the list base holds the child
 * items. Save changes the record as well as writing it, and ImportKeys changes the shared
 * environment too.
 */
#pragma once

#include "ombrel/DataItem.h"
#include "ombrel/ItemRecord.h"

namespace ombrel {
class TGlobEnv;
}

// The root of the project tree: name, responsible, company, dates, versions and the
// program number (488-byte record). An imported project takes its program number from
// the environment's seed.
class TOPProject : public RecordItem<TCustomDList, 488>
{
public:
    // The fields follow each other without gaps: 28 + 129 = 157 for the company, 157 + 129 = 286
    // for the two-byte program number, then 288 for the name. A changed size would shift
    // everything behind it and misread stored records.
    static constexpr int CreatedOffset = 0, CreatedVersionOffset = 8, SavedOffset = 12, SavedVersionOffset = 20,
                         CompiledVersionOffset = 24, ResponsibleOffset = 28, CompanyOffset = 157, TextSize = 129,
                         ProgramNumberOffset = 286, ProjectNameOffset = 288, ProjectNameSize = 9;
    // SetDefaults writes this into all three version fields; Save refreshes the saved and compiled
    // ones and leaves the created one alone.
    static constexpr int EnvironmentVersion = 1910;

    explicit TOPProject(ombrel::TGlobEnv &env, const QString &name = {});

    void SetDefaults() override;
    int ImportKeys(const IniSection &keys) override;
    int Save(ProjectWriter &out) override;
    void Renew() override;
    std::unique_ptr<TCustomDItem> CreateItem(const QString &name) override;
    void Check(CheckReport &report, QString &path) override;
    int MaxChildren() const override { return 64; }

    QString ProjectName() const { return m_rec.text(ProjectNameOffset, ProjectNameSize); }
    // ImportKeys cuts the name to eight characters before it calls this.
    void SetProjectName(const QString &v) { m_rec.setText(ProjectNameOffset, ProjectNameSize, v); }
    QString Responsible() const { return m_rec.text(ResponsibleOffset, TextSize); }
    void SetResponsible(const QString &v) { m_rec.setText(ResponsibleOffset, TextSize, v); }
    QString Company() const { return m_rec.text(CompanyOffset, TextSize); }
    void SetCompany(const QString &v) { m_rec.setText(CompanyOffset, TextSize, v); }
    uint16_t ProgramNumber() const { return m_rec.u16(ProgramNumberOffset); }
    void SetProgramNumber(uint16_t v) { m_rec.setU16(ProgramNumberOffset, v); }
    double Created() const { return m_rec.f64(CreatedOffset); }
    double LastSaved() const { return m_rec.f64(SavedOffset); }

    // "%d.%d.%02d" of a version word (1910 reads 1.9.10).
    static QString VersionText(int version);

private:
    // Held by reference, so the environment must outlive the project. It is not const because an
    // import advances its seed.
    ombrel::TGlobEnv &m_env;
};
