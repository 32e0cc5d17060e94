#pragma once

#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AppConfigStruct;
struct MmiConfigStruct;
class QObject;
class TCtrlAccess;
class ProjectEnv;
class TMmiApi;
class TPlcDb;

// What the syntax check takes from the project and the connected controller; the
// compile driver fills it.
struct SintaxCheckOptions {
    // The project descriptor (controller model, NVRAM allocation words, controller
    // configuration) and the operator-terminal block; null: empty records.
    AppConfigStruct *Descriptor = nullptr;
    MmiConfigStruct *Terminal = nullptr;
    // The controller database for the configuration queries; null: the environment's.
    TPlcDb *PlcDb = nullptr;
    // CompileOptions of the project preferences: bit 2 no duplicate-output test for O,
    // bit 3 none for R, bit 4 all elements allowed in logic blocks.
    uint32_t CompileOptions = 0;
    // Status of reading the connected controller's device description base (generations
    // 2 to 4); not 0 ends the check with it.
    int SpecReadStatus = 0;
    // The highest operand number of the connected controller by operand class (the
    // position in the operand-type table, X given as 4); -1 for no limit. Empty: the
    // first generation's limits for generation 1, no limit otherwise.
    std::function<int(int operandClass)> MaxOperandIndex;
    // Makes an open ladder editor write its files.
    std::function<void()> FlushEditor;
};

// The first compile step: loads the work ladder program and operand descriptions,
// walks every cell once and checks elements and operands against the instruction and
// operand-type tables, the hardware configuration, the operator-terminal block and
// the connected controller's limits. Stops at the first rule that fails and returns
// its text id with the failing cell's position. Writes nothing.
class TSintaxCheck : public TBaseLadderProg
{
public:
    static constexpr int ScreenTableSize = 126;

    // `env` gives the file header texts, the work folder, the generation and the
    // controller database when the options name none.
    TSintaxCheck(const ProjectEnv &env, const SintaxCheckOptions &options, QObject *progressWindow = nullptr);
    ~TSintaxCheck() override;

    // 0 or the text id of the failing rule; line and column of the failing cell, -1
    // for the preparation and the final tests.
    int Check(int &line, int &column);

    // The operand descriptions the last Check read (the program it read is this object's
    // image), handed to the later steps so that they read neither file again; `status`
    // is the status of reading them. Null after the first call.
    std::unique_ptr<TOperandDescription> TakeDescriptions(int &status)
    {
        status = m_descriptionsStatus;
        return std::move(m_descriptions);
    }

    // The limits of the first generation by operand class (R 999, M 2999, D 499).
    static int FirstGenerationMaxOperandIndex(int operandClass);

private:
    struct ElementUse {
        int32_t count = 0;
        std::array<uint8_t, 128> used{};
    };

    int checkCell(int line, int column, int lineCount, int &errLine, int &errColumn);
    int operandLimit(int type) const;
    int duplicateOutput(int line, int type, int code, int lineCount, int &errLine) const;
    int elementRule(int code, int line, int column, int type, int number, int lineCount, int &errLine);
    int finalTests() const;
    int count(int code) const { return (*m_elements)[size_t(code)].count; }
    QString workFile(const char *extension) const;
    void postProgress(int percent);

    SintaxCheckOptions m_options;
    QPointer<QObject> m_progressWindow;
    const ProjectEnv *m_env;
    std::unique_ptr<AppConfigStruct> m_ownDescriptor;
    std::unique_ptr<MmiConfigStruct> m_ownTerminal;
    AppConfigStruct *m_descriptor;
    MmiConfigStruct *m_terminal;
    std::unique_ptr<TCtrlAccess> m_ctrl;
    std::unique_ptr<TMmiApi> m_mmi;
    std::unique_ptr<TOperandDescription> m_descriptions;
    int m_descriptionsStatus = -1;

    uint8_t m_afterEnd = 0;
    std::unique_ptr<std::array<ElementUse, 128>> m_elements;
    std::array<uint8_t, ScreenTableSize> m_screenUsed{};
    std::array<uint8_t, 32> m_pidUsed{};
    int m_pidCount = 0;
    // Per line: the next line whose last-column output names the same operand, or -1.
    mutable std::vector<int> m_nextOutput;
    // The highest M number of the program, looked for at the first SWP.
    int m_highestM = -1;
    bool m_highestMKnown = false;
};
