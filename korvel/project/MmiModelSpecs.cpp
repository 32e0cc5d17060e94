/*
 * Fills a fixed table of terminal models from the MMISPEC section of the controller database and
 * finds rows in it by id. The loader reads keys numbered from 00 and stops at the first row whose
 * id is absent or is the end id, or when the table is full; the lookup falls back on such an end
 * row. The overloads without a table argument share one process-wide table, so a lookup made
 * before loading sees nothing but end rows.
 */
#include "korvel/project/MmiModelSpecs.h"

#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TPlcDb.h"
#include "platform/FilePaths.h"
#include "support/TIniDataBase.h"

namespace {

QString key(const char *format, int n)
{
    return QString::asprintf(format, n);
}

QString key2(const char *format, int n, int m)
{
    return QString::asprintf(format, n, m);
}

} // namespace

MmiModelTable &MmiModelSpecs()
{
    static MmiModelTable table;
    return table;
}

void LoadMmiModelSpecs(const ProjectEnv &env)
{
    LoadMmiModelSpecs(TPlcDb::FileNameFor(env.ProgramFolder(), env.LanguageId), MmiModelSpecs());
}

void LoadMmiModelSpecs(const QString &databaseFile, MmiModelTable &table)
{
    // Cleared before the file is opened, so a failed load leaves end ids instead of the models of
    // an earlier load. References handed out by FindMmiModelSpec point into this table and see the
    // new contents.
    table = MmiModelTable{};
    TIniDataBase db(platform::FilePaths::resolveNoCase(databaseFile));
    if (db.LoadStatus() != 0)
        return;
    const IniDocument &ini = db.Ini();
    const QString section = QStringLiteral("MMISPEC");

    table.Count = 0;
    while (table.Count < MmiModelTable::RowCount) {
        const int n = table.Count;
        MmiModelSpec &row = table.Rows[size_t(n)];
        row.MMIId = ini.ReadInteger(section, key("%02d_MMIId", n), MmiModelSpec::EndId);
        // A gap in the numbering ends the table: with rows 00, 01 and 03 in the file, Count
        // becomes 2 and row 03 is not read.
        if (row.MMIId == MmiModelSpec::EndId)
            break;
        row.MMIType = ini.ReadInteger(section, key("%02d_MMIType", n), 0);
        row.MMIProdStatus = ini.ReadInteger(section, key("%02d_MMIProdStatus", n), 2);
        row.MMIName = ini.ReadString(section, key("%02d_MMIName", n)).left(MmiModelSpec::NameSize - 1);
        row.MMIPicFileName = ini.ReadString(section, key("%02d_MMIPicFileName", n)).left(MmiModelSpec::NameSize - 1);
        row.DspLines = ini.ReadInteger(section, key("%02d_DspLines", n), 0);
        row.DspCols = ini.ReadInteger(section, key("%02d_DspCols", n), 0);
        row.TotalKeys = ini.ReadInteger(section, key("%02d_TotalKeys", n), 0);
        row.TotalFKeys = ini.ReadInteger(section, key("%02d_TotalFKeys", n), 0);
        row.TotalPLeds = ini.ReadInteger(section, key("%02d_TotalPLeds", n), 0);
        row.keysCols = ini.ReadInteger(section, key("%02d_keysCols", n), 0);
        row.keysLines = ini.ReadInteger(section, key("%02d_keysLines", n), 0);
        row.Screen = ini.ReadInteger(section, key("%02d_Screen", n), 0);
        row.Tags = ini.ReadInteger(section, key("%02d_Tags", n), 0);
        uint32_t attributes = 0;
        if (!ParseHexText(ini.ReadString(section, key("%02d_Atributes", n)), attributes))
            attributes = 0;
        row.Atributes = attributes;
        // Keys are numbered from 1 in the database and from 0 in the array. The two marks are
        // added to the code, so a code must stay below 0x4000: code 5 with both marks is stored as
        // 0xC005.
        for (int k = 1; k <= MmiModelSpec::KeyCount; ++k) {
            int32_t entry = ini.ReadInteger(section, key2("%02d_Key%02d", n, k), 0);
            if (ini.ReadInteger(section, key2("%02d_Led%02d", n, k), 0) != 0)
                entry += MmiModelSpec::KeyLed;
            if (ini.ReadInteger(section, key2("%02d_FKe%02d", n, k), 0) != 0)
                entry += MmiModelSpec::KeyProgrammable;
            row.Key[size_t(k - 1)] = entry;
        }
        ++table.Count;
    }
}

const MmiModelSpec &FindMmiModelSpec(const MmiModelTable &table, int32_t id)
{
    for (const MmiModelSpec &row : table.Rows)
        if (row.MMIId == id)
            return row;
    for (const MmiModelSpec &row : table.Rows)
        if (row.MMIId == MmiModelSpec::EndId)
            return row;
    // Reached when all ten rows hold other ids; static, because the caller receives a reference.
    static const MmiModelSpec end;
    return end;
}

const MmiModelSpec &FindMmiModelSpec(int32_t id)
{
    return FindMmiModelSpec(MmiModelSpecs(), id);
}
