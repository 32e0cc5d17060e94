/*
 * Runs a compilation in three steps, syntax check, postfix and code generation, one for each
 * Next() call; Compile() simply loops until they are done. Begin() must come first, as it clears
 * the state of the previous run and sets the starting step. The syntax step leaves the loaded
 * program and its descriptions in members, and the later steps use them instead of reading the
 * work files again. The first nonzero result ends the run and becomes its result. A run given a
 * statistics object collects figures and no idle-rung warnings.
 */
#include "korvel/compiler/ProgramCompiler.h"

#include "comm/ControllerBases.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/ladder/IdleRungs.h"
#include "korvel/project/LinkedIoLimits.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

ProgramCompiler::ProgramCompiler(CompileInput input) : m_in(std::move(input)) {}

ProgramCompiler::~ProgramCompiler() = default;

QString ProgramCompiler::workFile(const char *ext) const
{
    // No separator is added between the directory and the base name, so workDir has to end with
    // one.
    return QStringLiteral("%1%2.%3").arg(m_in.workDir, QLatin1String(TAppProgram::WorkBaseName), QLatin1String(ext));
}

void ProgramCompiler::post(int message) const
{
    // Delivered at once: the window follows the step that is running.
    if (m_in.progress)
        platform::sendMessage(m_in.progress, message);
}

void ProgramCompiler::report(int id, int kind) const
{
    if (Report)
        Report(id, kind);
}

// A source supplied by the caller stays the caller's. One opened here is held by `own`, which must
// outlive the returned pointer. The result is null when there is neither, or when the opening
// yields none.
ControllerBasesSource *ProgramCompiler::bases(std::unique_ptr<ControllerBasesSource> &own) const
{
    if (m_in.bases)
        return m_in.bases;
    if (m_in.openBases)
        own = m_in.openBases();
    return own.get();
}

int ProgramCompiler::syntaxCheck()
{
    post(MsgSyntaxStart);
    SintaxCheckOptions options;
    if (m_in.program) {
        options.Descriptor = &m_in.program->Descriptor();
        options.Terminal = &m_in.program->Mmi();
    }
    options.CompileOptions = m_in.options;
    const ControllerFamily *family = FindControllerFamily(m_in.generation);
    if (family && family->hasBases) {
        // The connected controller's limits come from its device description base.
        std::unique_ptr<ControllerBasesSource> own;
        ControllerBasesSource *source = bases(own);
        const int layout = family->generation;
        QByteArray directory, spec;
        // Without a source the status is -1, and the check still runs, with that status in its
        // options.
        options.SpecReadStatus = source ? source->ReadBaseDirectory(layout, directory) : -1;
        if (options.SpecReadStatus == 0)
            options.SpecReadStatus = source->ReadSpecBase(layout, spec);
        // The check calls this after the block has ended, when `spec` and a source opened here are
        // gone, so the lambda keeps its own copy of the bytes.
        options.MaxOperandIndex = [spec, family](int operandClass) { return family->MaxOperandIndex(spec, operandClass); };
    } else {
        options.MaxOperandIndex = [](int operandClass) { return TPlcAccess::MaxOperandIndex(operandClass); };
    }
    int r = 0;
    int line = -1, column = -1;
    {
        TSintaxCheck check(*m_in.env, options, m_in.progress);
        r = check.Check(line, column);
        if (r == 0) {
            // The program and descriptions the check read go on to the later steps.
            m_program = std::make_unique<TLadPosfix>(*m_in.env, m_in.progress);
            // `check` is destroyed at the end of this scope, so its program image and descriptions
            // are taken out now. After a failed check m_program stays null.
            m_program->SwapImage(check);
            m_descriptions = check.TakeDescriptions(m_descriptionsStatus);
        }
    }
    // Written on success too, where the position remains -1 unless the check set it.
    if (m_in.errorLine)
        *m_in.errorLine = line;
    if (m_in.errorColumn)
        *m_in.errorColumn = column;
    if (r != 0)
        return report(r, 6), r;
    post(MsgSyntaxDone);
    return 0;
}

int ProgramCompiler::postfix(QString &postfixPath, QByteArray &postfixData)
{
    post(MsgPostfixStart);
    // The controller check comes before any postfix work; its failure is reported below like one
    // of the postfix step.
    int r = m_in.checkController ? m_in.checkController() : 0;
    if (r == 0) {
        // The program the syntax check read; read from its file when the check did not run.
        TLadPosfix own(*m_in.env, m_in.progress);
        TLadPosfix &posfix = m_program ? *m_program : own;
        posfix.SetDump(m_in.dumpFiles);
        // With a loaded program, the object processes its own image, as `posfix` is then
        // *m_program itself.
        r = m_program ? posfix.ProcessLoadedProgram(*m_program) : posfix.ProcessProgram(workFile("LBF"));
        if (r == 0) {
            postfixPath = posfix.PostfixFileName();
            postfixData = posfix.PostfixData();
            // Rungs the graph accepts although they do nothing: said once the code is made.
            if (!m_statistics)
                m_warnings = IdleRungWarnings(posfix);
            post(MsgPostfixDone);
        }
    }
    if (r != 0)
        report(r, 0);
    return r;
}

QStringList ProgramCompiler::IdleRungWarnings(const TLdProgAcs &program)
{
    QStringList lines;
    // Successive arg() calls fill the lowest-numbered marker left, so in both texts the line's
    // marker must have a lower number than the column's.
    for (const IdleRung &rung : FindIdleRungs(program))
        lines << LoadText(rung.kind == IdleRung::NoCoil ? TxRungWithoutCoil : TxCoilOnRail)
                     .arg(rung.line)
                     .arg(rung.column);
    return lines;
}

int ProgramCompiler::Compile(CompileStatistics *statistics)
{
    Begin(statistics);
    while (Next()) {
    }
    return m_result;
}

void ProgramCompiler::Begin(CompileStatistics *statistics)
{
    m_codePath.clear();
    m_postfixPath.clear();
    m_postfixData.clear();
    m_program.reset();
    m_descriptions.reset();
    // -1 stands until the syntax check delivers descriptions with their own status.
    m_descriptionsStatus = -1;
    m_warnings.clear();
    m_statistics = statistics;
    m_result = 0;
    m_step = Step::Syntax;
    // With no program or environment the run is over before it starts: the result is -1 and the
    // first Next() returns false.
    if (!m_in.program || !m_in.env) {
        m_result = -1;
        m_step = Step::Done;
    }
}

bool ProgramCompiler::Next()
{
    int r = 0;
    // Each case sets the following step before doing its work; a failure then overrides it with
    // Done below.
    switch (m_step) {
    case Step::Syntax:
        m_step = Step::Postfix;
        r = syntaxCheck();
        break;
    case Step::Postfix:
        m_step = Step::Code;
        r = postfix(m_postfixPath, m_postfixData);
        break;
    case Step::Code:
        // A generator's exception leaves the compilation ended.
        m_step = Step::Done;
        r = generateCode();
        // Warnings are given only once the code has been made, and a statistics run has none
        // because postfix() did not collect them.
        if (r == 0 && !m_warnings.isEmpty() && Warn)
            Warn(m_warnings);
        break;
    case Step::Done:
        return false;
    }
    if (r != 0) {
        m_result = r;
        m_step = Step::Done;
    }
    // False already comes from the call that did the last step, so a successful run returns true,
    // true, false.
    return m_step != Step::Done;
}

// Families with bases go through a generator that reads the controller through a bases source; all
// others, an unknown generation included, use the first-generation driver and its records.
int ProgramCompiler::generateCode()
{
    TAppProgram *program = m_in.program;
    CompileStatistics *statistics = m_statistics;
    const QString &postfixPath = m_postfixPath;
    const QByteArray &postfixData = m_postfixData;
    int r = 0;
    post(MsgCodeStart);
    const ControllerFamily *family = FindControllerFamily(m_in.generation);
    if (family && family->hasBases) {
        std::unique_ptr<ControllerBasesSource> own;
        // `own` is declared before `gen`, so the generator, which was given a reference to the
        // source, is destroyed first.
        ControllerBasesSource *source = bases(own);
        if (!source)
            return -1;
        std::unique_ptr<TCodeGenLater> gen;
        if (m_program) {
            // The program and descriptions the syntax check read.
            LoadedProgram loaded{m_program.get(), std::move(m_descriptions), m_descriptionsStatus};
            // The family is compared by address, so this works only with the
            // ControllerFamilies::Third object itself, not with a copy of it. The descriptions
            // have been moved into `loaded`, leaving the member empty.
            if (family == &ControllerFamilies::Third)
                gen = std::make_unique<TCodeGenGIII>(postfixPath, workFile("LBF"), std::move(loaded), *program, *source);
            else
                gen = std::make_unique<TCodeGenGII>(postfixPath, workFile("LBF"), std::move(loaded), *program, *source);
        } else if (family == &ControllerFamilies::Third) {
            gen = std::make_unique<TCodeGenGIII>(postfixPath, workFile("LBF"), *program, *source);
        } else {
            gen = std::make_unique<TCodeGenGII>(postfixPath, workFile("LBF"), *program, *source);
        }
        // The status is available right after construction and must be 0 before the I/O map below
        // is used.
        if (gen->ReadStatus() != 0)
            return gen->ReadStatus();
        {
            // The linked controller's I/O map bounds the I/O operands the editor offers,
            // as it bounds those the program may use.
            const LeReader io(gen->IoMapRecord());
            SetLinkedIoLimits(m_in.env->Generation, m_in.env->Station,
                              {io.u16At(IoMapGII::DigitalInputLimit), io.u16At(IoMapGII::DigitalOutputLimit),
                               io.u16At(IoMapGII::AnalogInputLimit), io.u16At(IoMapGII::AnalogOutputLimit)});
        }
        // Both settings have to be in place before either generating call below.
        gen->SetPostfixData(postfixData);
        gen->SetListingName(m_in.listingFile);
        // For statistics only bank 0 is generated, and m_codePath stays empty as Begin() left it;
        // otherwise the ladder file is written and its path kept.
        if (statistics) {
            int length = 0;
            gen->GenerateBank(0, length);
            gen->FillStatistics(*statistics);
        } else {
            m_codePath = workFile("BLC");
            gen->WriteBinaryLadderFile(workFile("BLC"));
        }
    } else {
        ControllerRecordsGI records;
        // Without a callback to supply the records the step ends with -1.
        r = m_in.recordsGI ? m_in.recordsGI(records) : -1;
        if (r != 0)
            return r;
        // The program and descriptions the syntax check read, else the work files.
        std::unique_ptr<TCodeGen> gen =
            m_program ? std::make_unique<TCodeGen>(postfixData, *m_program, std::move(m_descriptions), *program, records)
                      : std::make_unique<TCodeGen>(postfixPath, workFile("LBF"), *program, records);
        gen->SetPostfixData(postfixData);
        gen->GenerateProgram(m_in.listingFile, statistics, statistics == nullptr);
        m_codePath = workFile("BLC");
    }
    // The failure returns above skip this message, so the window sees it only after a finished
    // step.
    post(MsgCodeDone);
    return 0;
}
