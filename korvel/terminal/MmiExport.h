#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class IniDocument;
class TAppProgram;
class TLadderDocument;
class TOperandDescription;
class TMmiApi;
struct MmiConfigStruct;

// The export of an integrated terminal to a separate operator panel, without windows.
// A run copies the saved project into the work set MMICV_WP of the work folder, finds
// which screens and keys the ladder program really uses, reserves the operands that the
// generated code and the panel share, rewrites the program, writes the panel project
// script and copies the work set to the target the user chooses. It works only on the
// work set's objects (program, operand descriptions and the terminal block read from
// the work set), never on the open project's. Every step reports on the run log.
class MmiExport
{
public:
    // Highest operand number that an allocation may hand out.
    static constexpr int LastOperand = 2999;
    // Key function that toggles a contact.
    static constexpr int ToggleKeyFunction = 6;

    struct Screen {
        int number = 0;
        bool supervision = false; // its first field carries data
        bool operator==(const Screen &o) const { return number == o.number && supervision == o.supervision; }
    };

    // The operands the allocation reserved; -1 until allocated.
    struct Operands {
        int ledMask = -1;      // M
        int ledFlags = -1;     // R, 16
        int screenMemory = -1; // M, first of 4
        int messageMemory = -1;
        int timerMemory = -1;
        int indexMemory = -1;
        int screenFlags = -1;  // R, one per collected screen
        int pulseContact = -1; // R
        int searchContact = -1;
        int constantBase = -1; // K
        int constantLast = -1;
        int keyFlags = -1;     // R, one per toggling function key
    };

    using LogSink = std::function<void(const QString &)>;
    using ProgressSink = std::function<void(int)>;
    // The target dialog: shows `title`, starts at `path` and gives the chosen path and
    // whether that file exists; 0 when a file was chosen, -1 when cancelled.
    using TargetHook = std::function<int(const QString &title, QString &path, bool &exists)>;
    // Asks a question by text id; the answer as MessageResult.
    using QuestionHook = std::function<int(int textId)>;

    // Name of the work set in the work folder.
    static constexpr const char *WorkBaseName = "MMICV_WP";
    // The panel project script template in the program folder.
    static constexpr const char *TemplateName = "Modelo.osf";

    MmiExport();
    ~MmiExport();
    MmiExport(const MmiExport &) = delete;
    MmiExport &operator=(const MmiExport &) = delete;

    // ---- the run ----
    // The open project; not owned. Only its saved files are read.
    void SetProject(TAppProgram *project) { m_project = project; }
    void SetProgressSink(ProgressSink sink) { m_progress = std::move(sink); }
    void SetTargetHook(TargetHook hook) { m_askTarget = std::move(hook); }
    // Default: ShowMessageId.
    void SetQuestionHook(QuestionHook hook) { m_ask = std::move(hook); }

    // The checks of the open project, each failure logged: 0 when it can be exported
    // (the LED-terminal flag is then set), else -1.
    int CheckProject();
    // One export: copies the saved project to the work set, analyses and rewrites it,
    // writes the panel script, asks for the target and copies the work set there; the
    // work set is deleted at the end. 0, -1 (already logged or cancelled) or a status.
    int Run();
    // Copies the project set named by `source` (folder and name, extension ignored) to
    // the folder and name of `target`.
    int CopyProjectSet(const QString &source, const QString &target);
    // The target dialog through the hook; -1 without one.
    int AskTarget(const QString &title, QString &path, bool &exists);
    // The path of a file of the work set.
    QString WorkFilePath(const QString &extension) const;
    // The target of the last run that copied the work set (empty when none).
    const QString &TargetPath() const { return m_target; }

    // ---- the panel project script ----
    // Writes the script of the analysed terminal to `path` (the template copied over
    // it first). 0, -1 (logged) or a file status.
    int WriteScript(const QString &path);
    int FindItem(const QString &name) const;
    // Kinds 0 R, 1 M, 2 D, 3 S.
    int FindTagItem(int kind, int number) const;
    int FindScreenItem(int kind, int number) const;
    int FindOpenCommandItem(int kind, int number) const;
    // Items of the last script: tags, screens and commands written.
    int ScriptTags() const { return m_tagCount; }
    int ScriptScreens() const { return m_screenCount; }
    int ScriptCommands() const { return m_commandCount; }

    // The work set's objects; not owned.
    void SetWork(TLadderDocument *program, TOperandDescription *descriptions, TMmiApi *terminal);
    // LED handling runs only for the LED terminal.
    void SetLedTerminal(bool led) { m_ledTerminal = led; }
    bool LedTerminal() const { return m_ledTerminal; }
    // Receives every log line as it is written (the dialog's memo).
    void SetLogSink(LogSink sink) { m_sink = std::move(sink); }

    // Start numbers of the allocations; each allocation moves its type's start past its block.
    int StartM = 0;
    int StartK = 0;
    int StartR = 0;

    // Forgets the results of an earlier run and the log.
    void ResetResults();

    // The first number of n consecutive operands of `type` (a ladder type bit) at or
    // above `start` that the program does not use, the whole block within
    // 0..LastOperand; `start` then points past the block. -1 with `start` unchanged when
    // none fits.
    int AllocateBlock(int type, int &start, int n);
    // Describes the constant K `number` (empty tag) and gives it the value; the first
    // failing status, else 0.
    int DefineConstant(const QString &description, int number, int value);
    // LED terminal only: when the program drives an LED output (O0..O9), the LED mask
    // memory and the 16 LED flags. 0 or -1 (logged).
    int AllocateLeds();
    // Collects the screens the program selects, then reserves the management memories,
    // the screen flags, the rotation contacts, the constant block and the toggle-key
    // flags, in that order. 0 or -1 (logged).
    int AnalyseScreens();

    // Rewrites the analysed program for the separate panel: LED outputs to flags,
    // optionally moved outputs, EVE elements to coils on the screen flags, and the
    // generated rungs in front of the ENP element on `InsertionLine`; then saves the
    // descriptions (.ODF), the documentation (.LDF) and the program to `programPath`, and
    // appends the report to the .TXT of the same name. 0 or the first failing status
    // (-1 when already logged).
    int GenerateLadder(const QString &programPath);

    // Line of the ENP element, where the generated code goes.
    int InsertionLine = -1;
    // Move the outputs O10-O13 to O0-O3 and O16-O19 to O4-O7.
    bool RelocateOutputs = false;
    // The program uses an SCB element for terminal access (noted by the report).
    bool ScbUsed = false;
    // The time stamped on the documentation and the report; invalid: now.
    QDateTime StampTime;

    // Appends a line to the run log.
    void Log(const QString &text);
    // Appends the current-language text of a text id, without its kind prefix.
    void LogText(int textId);
    const QStringList &LogLines() const { return m_log; }

    bool LedsInUse() const { return m_ledsInUse; }
    // The collected screens in ascending number, then the default entry.
    const QVector<Screen> &Screens() const { return m_screens; }
    // Collected screens without the default entry.
    int CollectedCount() const { return int(m_screens.size()) - 1; }
    // Alarm/status screens, the default entry included.
    int AlarmCount() const;
    int SupervisionCount() const;
    int ToggleKeyCount() const { return m_toggleKeys; }
    const Operands &Allocated() const { return m_ops; }
    // The screens and keys of the terminal that the panel will not have, each with the
    // reason ("Tela T0003: ..."), found by the analysis.
    const QStringList &LeftOut() const { return m_leftOut; }

private:
    // The steps of GenerateLadder over the shared run state.
    class LadderWriter;

    bool usedByProgram(int type, int number);
    void progress(int value);
    void clearAnalysis();
    int readWorkBlock(const QString &path);
    void deleteWorkSet();

    // Script writers: 0 or -1.
    QString newItem(const QString &name);
    int WriteTagGroup(int kind);
    int WriteTag(int kind, int number, const QString &description, bool fromDescriptions);
    int WriteScreens();
    int WriteMessageScreen();
    int WriteScreen(int kind, int number, int id);
    int WriteField(const QString &screenName, int kind, int index, int fieldNumber, int operand, int column);
    int WriteTextList(int line);
    int WriteCommands();
    int WriteCommand(const QString &name, int code, double value, const QVector<int> &params, int directMask,
                     int hexMask);
    int WriteMacros();
    int WriteKeyboard();
    int WriteNavigation();
    // Used entries 0..125 of a message list (1 R, 2 M, 3 D).
    QVector<int> usedEntries(int list) const;
    int toggleFlagOfKey(int key) const;
    int accessLevel(int kind, int operand) const;

    TLadderDocument *m_program = nullptr;
    TOperandDescription *m_desc = nullptr;
    TMmiApi *m_mmi = nullptr;
    bool m_ledTerminal = false;
    bool m_ledsInUse = false;
    int m_toggleKeys = 0;
    QVector<Screen> m_screens;
    QStringList m_leftOut;
    Operands m_ops;
    QStringList m_log;
    LogSink m_sink;

    TAppProgram *m_project = nullptr;
    ProgressSink m_progress;
    TargetHook m_askTarget;
    QuestionHook m_ask;
    QString m_target;
    // The terminal block read from the work set, during a run.
    std::unique_ptr<MmiConfigStruct> m_workBlock;

    IniDocument *m_ini = nullptr; // during WriteScript
    int m_itemCount = 0;
    int m_tagCount = 0;
    int m_screenCount = 0;
    int m_commandCount = 0;
};
