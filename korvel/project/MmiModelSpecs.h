#pragma once

#include <QString>

#include <array>
#include <cstdint>

class ProjectEnv;

// One operator-terminal model of the controller database (section MMISPEC). Fields are
// named after their database keys.
struct MmiModelSpec {
    static constexpr int EndId = 9;
    static constexpr int NameSize = 32;
    static constexpr int KeyCount = 40;
    static constexpr int32_t KeyLed = 0x4000;
    static constexpr int32_t KeyProgrammable = 0x8000;

    int32_t MMIId = EndId;
    int32_t MMIType = 0;       // 1, 2: driven by the controller program; 3: separate panel
    int32_t MMIProdStatus = 0; // 2 out of production, 3 in development
    QString MMIName;
    QString MMIPicFileName = QStringLiteral("KORVEL.JPG");
    int32_t DspLines = 0;
    int32_t DspCols = 0;
    int32_t TotalKeys = 0;
    int32_t TotalFKeys = 0;
    int32_t TotalPLeds = 0;
    int32_t keysCols = 0;
    int32_t keysLines = 0;
    int32_t Screen = 0;
    int32_t Tags = 0;
    uint32_t Atributes = 0;
    std::array<int32_t, KeyCount> Key{}; // key code, plus KeyLed and KeyProgrammable
};

// The model table: ten rows and the number of rows read.
struct MmiModelTable {
    static constexpr int RowCount = 10;
    std::array<MmiModelSpec, RowCount> Rows{};
    int32_t Count = 0;
};

// The process-wide table, filled at start-up.
MmiModelTable &MmiModelSpecs();

// Fills the process-wide table from the controller database of the program folder of
// `env` in its language. A file that cannot be opened leaves every row at the end id.
void LoadMmiModelSpecs(const ProjectEnv &env);
void LoadMmiModelSpecs(const QString &databaseFile, MmiModelTable &table);

// The first row with the id, else the first row with the end id; a table of ten models
// without an end row answers a built-in end record.
const MmiModelSpec &FindMmiModelSpec(const MmiModelTable &table, int32_t id);
const MmiModelSpec &FindMmiModelSpec(int32_t id);
