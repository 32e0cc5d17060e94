#pragma once

#include "korvel/compiler/TCodeGen.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class ControllerBasesSource;
class ProjectEnv;
class QObject;
class TAppProgram;
class TLadPosfix;
class TLdProgAcs;
class TOperandDescription;

// What one compilation of the work program takes: the program (with its descriptor and
// terminal block), the work folder, the target generation with its hardware facts, and
// the options. It talks to no controller itself: the facts come through the sources.
struct CompileInput {
    TAppProgram *program = nullptr;
    // The environment the steps read: file header texts, the work folder of the check and
    // postfix steps, the generation the check applies, the controller database.
    const ProjectEnv *env = nullptr;
    // The folder of the work files (KORVEL_WP.LBF in, KORVEL_WP.BLC out).
    QString workDir;
    int generation = 0;
    // The compile option flags of the preferences.
    uint32_t options = 0;
    // The first generation's controller records.
    std::function<int(ControllerRecordsGI &records)> recordsGI;
    // The later generations' controller bases: `bases` when given, else one source opened
    // by `openBases` for each step that reads them.
    ControllerBasesSource *bases = nullptr;
    std::function<std::unique_ptr<ControllerBasesSource>()> openBases;
    // Called before the postfix step (the connected controller must still fit): 0 to go on.
    std::function<int()> checkController;
    QString listingFile;
    bool dumpFiles = false;
    // Receives the step messages 51306-51311 and the steps' progress, at once.
    QObject *progress = nullptr;
    // Where the syntax check puts the failing line and column (-1 when none); may be null.
    int32_t *errorLine = nullptr, *errorColumn = nullptr;
};

// The compiler: syntax check, postfix equations and code generation of one input,
// giving the code file or the statistics. Failures of the check and postfix steps go
// to Report with their kind (6 the syntax check, 0 another step) and position; the code
// generators' exceptions reach the caller.
class ProgramCompiler
{
public:
    static constexpr int MsgSyntaxStart = 51306, MsgSyntaxDone = 51307;
    static constexpr int MsgPostfixStart = 51308, MsgPostfixDone = 51309;
    static constexpr int MsgCodeStart = 51310, MsgCodeDone = 51311;

    // The warnings' texts: "linha %1 (célula %1, %2): ..." with the line and column.
    static constexpr int TxRungWithoutCoil = 59904, TxCoilOnRail = 59905;

    explicit ProgramCompiler(CompileInput input);
    ~ProgramCompiler();

    // Compiles: with `statistics` its figures only, else the code file (CodePath()).
    int Compile(CompileStatistics *statistics);
    QString CodePath() const { return m_codePath; }
    // One warning text for each idle rung of `program` (FindIdleRungs), in line order.
    static QStringList IdleRungWarnings(const TLdProgAcs &program);

    // The same in steps (syntax check, postfix equations, code generation): Begin sets
    // the compilation up, Next runs one step and answers whether steps remain, Result
    // is the status once none remain.
    void Begin(CompileStatistics *statistics);
    bool Next();
    int Result() const { return m_result; }

    // (text id, kind) of a failure of the check or postfix step, once the position is set.
    std::function<void(int id, int kind)> Report;
    // Once the code file is written: what the program holds that compiles but does
    // nothing (a rung without a coil, a coil wired straight to the rail), one line of
    // text each, naming the line and cell. Not called when there is nothing to say, nor
    // for the statistics.
    std::function<void(const QStringList &warnings)> Warn;
    // The warnings of the last compilation (empty for the statistics).
    const QStringList &Warnings() const { return m_warnings; }

private:
    QString workFile(const char *ext) const;
    void post(int message) const;
    ControllerBasesSource *bases(std::unique_ptr<ControllerBasesSource> &own) const;
    int syntaxCheck();
    int postfix(QString &postfixPath, QByteArray &postfixData);
    void report(int id, int kind) const;

    int generateCode();

    enum class Step { Syntax, Postfix, Code, Done };
    CompileInput m_in;
    QString m_codePath;
    Step m_step = Step::Done;
    int m_result = 0;
    CompileStatistics *m_statistics = nullptr;
    QString m_postfixPath;
    QByteArray m_postfixData;
    // The ladder program the syntax check read, held by the postfix step's object (it
    // takes the check's image) and read by the code generation where it is; the
    // descriptions the check read, with the status of reading them: the work files are
    // read once a compile.
    std::unique_ptr<TLadPosfix> m_program;
    std::unique_ptr<TOperandDescription> m_descriptions;
    int m_descriptionsStatus = -1;
    QStringList m_warnings;
};
