#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TLadderDocument;
class TOperandDescription;
class TMmiApi;

// The core of the export of an integrated terminal to a separate operator panel: it
// finds which screens and keys the ladder program really uses and reserves the
// operands that the generated code and the panel share. It works on the objects of the
// work set handed to it (program, operand descriptions and the terminal block read
// from the work set, never the open project's) and owns none of them. Every step
// reports on the run log.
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

    MmiExport() = default;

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

private:
    bool usedByProgram(int type, int number);

    TLadderDocument *m_program = nullptr;
    TOperandDescription *m_desc = nullptr;
    TMmiApi *m_mmi = nullptr;
    bool m_ledTerminal = false;
    bool m_ledsInUse = false;
    int m_toggleKeys = 0;
    QVector<Screen> m_screens;
    Operands m_ops;
    QStringList m_log;
    LogSink m_sink;
};
