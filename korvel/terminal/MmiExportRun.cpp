// The export run: checks of the open project, the work set, the steps of the export
// and the copy of the result to the chosen target.

#include "korvel/terminal/MmiExport.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "platform/FilePaths.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

constexpr int EnpCode = 40; // end of program
constexpr int ScbCode = 45; // system call block
constexpr int ScbTerminalAccess = 20;
constexpr int TextTargetTitle = 40152;
constexpr int TextOverwrite = 32011;

// The trailing slash stays on because the caller passes folder and base name separately.
// "/a/b/X.PJW" gives "/a/b/", and a bare "X.PJW" gives "./".
QString folderOf(const QString &path)
{
    const QFileInfo fi(path);
    return fi.path() + QLatin1Char('/');
}

// Only the last extension is cut, so "LINE.1.PJW" gives "LINE.1".
QString nameOf(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

} // namespace

void MmiExport::progress(int value)
{
    if (m_progress)
        m_progress(value);
}

// The folder and the base name are joined without a separator, so GetWorkDir() has to end in a
// slash. Without a project the result is empty.
QString MmiExport::WorkFilePath(const QString &extension) const
{
    if (!m_project)
        return QString();
    return m_project->GetWorkDir() + QLatin1String(WorkBaseName) + QLatin1Char('.') + extension;
}

// Refuses with -1 at the first condition that fails and logs the reason. Run does not repeat these
// checks, and m_ledTerminal is set here as a side effect, so this has to succeed before a run:
// WriteTag and WriteScript choose tag types and the panel model by that flag.
int MmiExport::CheckProject()
{
    if (!m_project || !m_project->IsProjectOpen()) {
        Log(QStringLiteral("... Sem projeto carregado"));
        return -1;
    }
    if (m_project->IsUnnamed()) {
        Log(QStringLiteral("... Projeto necessita de nome para conversão"));
        return -1;
    }
    if (!m_project->HasController()) {
        Log(QStringLiteral("... Sem controlador definido para o projeto"));
        return -1;
    }
    const int model = m_project->Mmi().modelId;
    if (model == 0) {
        Log(QStringLiteral("... Programa sem IHM associada"));
        return -1;
    }
    // Models 2 to 5 are accepted. 0 was already answered above as "no terminal", so 1 and anything
    // from 6 up end here.
    if (model < 2 || model > 5) {
        Log(QStringLiteral("... IHM associada ao programa não suporta conversão"));
        return -1;
    }
    m_ledTerminal = model == 3;
    Log(QStringLiteral("... Verificação do programa concluída."));
    Log(QStringLiteral("... Pressione 'Processa Programa' para iniciar a conversão."));
    return 0;
}

// Run uses this in both directions: project to work set first, work set to target last. Only
// folder and base name of each path count; the extension is dropped.
int MmiExport::CopyProjectSet(const QString &source, const QString &target)
{
    if (!m_project)
        return TAppProgram::ErrSavePjw;
    return m_project->CopyProject(folderOf(source), nameOf(source), nameOf(target), folderOf(target));
}

// path goes in as the suggestion and comes back as the choice. With no callback set the answer is
// -1, which Run treats like a cancelled dialog.
int MmiExport::AskTarget(const QString &title, QString &path, bool &exists)
{
    exists = false;
    if (!m_askTarget)
        return -1;
    return m_askTarget(title, path, exists);
}

// The block is read into a fresh object and moved to m_workBlock only on success, so a failed read
// leaves the member as it was. Needs m_project to be set.
int MmiExport::readWorkBlock(const QString &path)
{
    auto block = std::make_unique<MmiConfigStruct>();
    const int status = TAppProgram::ReadMmiBlock(
        path, m_project->Env() ? m_project->Env()->FileHeaderTexts : FileHeaderTexts{}, *block);
    if (status != 0)
        return status;
    m_workBlock = std::move(block);
    return 0;
}

void MmiExport::deleteWorkSet()
{
    m_project->DeleteProjectFiles(WorkFilePath(QStringLiteral("PJW")));
    // The copy takes the panel project and the profile along; the project's own file
    // list does not name them.
    for (const char *ext : {"OPJ", "PFL"})
        QFile::remove(platform::FilePaths::resolveNoCase(WorkFilePath(QLatin1String(ext))));
}

// Every step runs only while status is 0, so a failure falls through to the common cleanup at the
// end. -1 means cancelled or already logged; any other code gets its text from LogText there.
int MmiExport::Run()
{
    if (!m_project)
        return -1;
    clearAnalysis();
    m_target.clear();
    // 1.
    progress(0);

    // 2, 3. The saved files of the project into the work set.
    Log(QStringLiteral("... Abrindo projeto corrente"));
    const QString workPjw = WorkFilePath(QStringLiteral("PJW"));
    int status = CopyProjectSet(m_project->GetProjectFilePath(QStringLiteral("PJW")), workPjw);
    if (status != 0) {
        LogText(status);
        // Whatever was copied before the failure goes too.
        deleteWorkSet();
        return status;
    }

    // 4. The work set's program, descriptions and terminal block; the open project's
    // objects are never touched.
    auto program = std::make_unique<TLadderDocument>(m_project->Env() ? m_project->Env()->FileHeaderTexts
                                                                      : FileHeaderTexts{});
    auto descriptions = std::make_unique<TOperandDescription>();
    std::unique_ptr<TMmiApi> terminal;
    {
        const AppConfigStruct &desc = m_project->Descriptor();
        // The password sits in a fixed-size array and may fill it without a terminator, so strnlen
        // stops at the array's size.
        const QByteArray password(desc.projectPassword.data(),
                                  qsizetype(strnlen(desc.projectPassword.data(), desc.projectPassword.size())));
        status = program->LoadFromFile(WorkFilePath(QStringLiteral("LBF")), password, desc.projectId);
    }
    // Whatever Load returns on failure is replaced by ErrAccessOdf, the code whose text the user
    // gets to see.
    if (status == 0 && descriptions->Load(WorkFilePath(QStringLiteral("ODF"))) != 0)
        status = TAppProgram::ErrAccessOdf;
    if (status == 0)
        status = readWorkBlock(WorkFilePath(QStringLiteral("MMI")));
    if (status == 0) {
        // The terminal object works on m_workBlock, so the block must be read first and outlive
        // it. SetWork gets plain pointers; ownership stays with the locals of this method.
        terminal = std::make_unique<TMmiApi>(m_workBlock.get());
        SetWork(program.get(), descriptions.get(), terminal.get());
    }

    // 5. The generated code goes in front of the end of the program.
    if (status == 0) {
        progress(5);
        int line = 0, column = -1;
        if (program->FindElement(line, column, EnpCode) != 0) {
            Log(QStringLiteral("... Sem programa ladder implementado. Processo de conversão cancelado."));
            status = -1;
        } else {
            InsertionLine = line;
        }
    }
    // 6. Terminal access through SCB is left to the user; the report says so.
    if (status == 0) {
        int line = 0, column = -1;
        // FindElement moves line and column to its hit, and the next call goes on from there. One
        // SCB with operand 20 is enough to set the flag.
        while (program->FindElement(line, column, ScbCode) == 0) {
            if (TLdProgAcs::OperandNumber(*program->CellAt(line, column)) == ScbTerminalAccess) {
                ScbUsed = true;
                break;
            }
        }
    }
    // 7 - 10.
    if (status == 0) {
        status = AllocateLeds();
        progress(10);
    }
    if (status == 0) {
        status = AnalyseScreens();
        progress(15);
    }
    if (status == 0) {
        status = GenerateLadder(WorkFilePath(QStringLiteral("LBF")));
        progress(20);
    }
    // WriteScript carries the progress on from 20 by itself, with values from 30 to 95.
    if (status == 0)
        status = WriteScript(WorkFilePath(QStringLiteral("OSF")));

    // 11.
    if (status == 0) {
        // The counts below are those WriteScript left behind, so the summary can only come after
        // it.
        if (ScbUsed) {
            Log(QStringLiteral("... Atenção: Este programa utiliza funções SCB para acesso a IHM."));
            Log(QStringLiteral("             Esta funcionalidade não esta sendo processada pelo conversor."));
        }
        Log(QString());
        Log(QStringLiteral("... Conversão efetuada com sucesso. Foram gerados:"));
        Log(QString());
        Log(QStringLiteral(" - %1 tags").arg(m_tagCount));
        Log(QStringLiteral(" - %1 telas").arg(m_screenCount));
        Log(QStringLiteral(" - %1 comandos").arg(m_commandCount));
        Log(QString());
        if (!m_leftOut.isEmpty()) {
            Log(QStringLiteral("... Não exportadas para a IHM:"));
            for (const QString &item : m_leftOut)
                Log(QStringLiteral(" - %1").arg(item));
            Log(QString());
        }
        Log(QStringLiteral("... Consulte o relatório gerado no final do arquivo de documentação"));
        Log(QStringLiteral("    do projeto para informações complementares."));
    }

    // 12. The target.
    QString target;
    if (status == 0) {
        QString folder = m_project->GetProjectDir();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            folder = m_project->Env() ? m_project->Env()->ProjectsDir : QString();
        // The file name is appended directly, so the folder needs its slash. An empty folder stays
        // empty; a slash there would turn the suggestion into a path at the root.
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // A project named "LINHA1" is suggested as "LINHA1_GII.PJW", which keeps the target apart
        // from the project itself.
        target = folder + m_project->GetProjectName() + QStringLiteral("_GII.PJW");
        bool exists = false;
        if (AskTarget(LoadText(TextTargetTitle), target, exists) != 0) {
            status = -1;
        } else if (exists) {
            // Asked only when the target exists. Any answer but yes ends the run with -1, so no
            // error text follows.
            const int answer = m_ask ? m_ask(TextOverwrite) : ShowMessageId(TextOverwrite);
            if (answer != MrYes)
                status = -1;
        }
    }
    // 13.
    if (status == 0) {
        // Up to here only the work set was written. m_target was cleared at the start and is
        // filled only after this copy succeeds, so a non-empty value means a finished export.
        status = CopyProjectSet(workPjw, target);
        if (status == 0)
            m_target = target;
    }

    // 14.
    if (status != 0 && status != -1)
        LogText(status);
    // The order matters: first the members let go of the work objects, then the terminal goes, and
    // only then the block it works on.
    SetWork(nullptr, nullptr, nullptr);
    terminal.reset();
    descriptions.reset();
    program.reset();
    m_workBlock.reset();
    deleteWorkSet();
    progress(100);
    return status;
}
