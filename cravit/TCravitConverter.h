#pragma once

#include "cravit/LegacyProject.h"
#include "cravit/TAppAccess.h"
#include "korvel/project/PlcDbRecords.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TMmiApi;
class TPlcDb;

// The conversion of one Ardun project into a Korvel project: the work areas, the output
// records and lists, and every step of the run. The main window owns one and shows what
// it logs; nothing here touches a window.
//
// The run writes each of the seven files (PJW, MMI, LBF, LDF, ODF, PFC, RFB) as a
// temporary file beside its target and, only when every step succeeded, puts all seven
// in place as one project set (ProjectFileSet: a kill while they are renamed is
// completed by the next run or by Korvel's opening of the project). A failed run
// removes its temporary files, leaves the folder as it was and names the file that
// failed in the log.
class TCravitConverter
{
public:
    // Statuses of the converter.
    static constexpr int ErrInputMissing = 32021;
    static constexpr int ErrInputNotFound = 32022;
    static constexpr int ErrModel300 = 32030;
    static constexpr int ErrNoCatalogueCode = 32040;
    static constexpr int ErrScreenMarker = 32041;
    static constexpr int ErrPreferences = 30072;
    static constexpr int ErrValueBase = 30074;
    static constexpr int ErrTextFile = 30301;   // .LDF / .ODF could not be written
    static constexpr int MaxConstants = 500;
    static constexpr int LadderImageSize = 161152;
    static constexpr int LadderCells = 1152;
    static constexpr int LineSize = 80;
    static constexpr int PidRecordSize = 44;
    static constexpr const char *WebAddress = "https://korvel.example";

    struct Constant {
        uint32_t value = 0;
        bool hex = false;
    };

    // `programFolder` holds DEFAULT.PFC; `plcDb` is the controller database (not owned).
    TCravitConverter(const QString &programFolder, const TPlcDb *plcDb);
    ~TCravitConverter();

    // Receives every log line.
    std::function<void(const QString &)> Log;

    // Input and output project paths, as given (drive, folder and name are taken from
    // them; the extension is replaced by each step).
    void SetInputPath(const QString &path);
    void SetOutputPath(const QString &path);
    const QString &InputPath() const { return m_inputPath; }
    const QString &OutputPath() const { return m_outputPath; }
    QString InputName() const;
    QString OutputName() const;
    // Folder + name + "." + extension (given without the dot, as "PJT").
    QString InputFilePath(const QString &ext) const;
    QString OutputFilePath(const QString &ext) const;

    int Status = 0;
    int FailedModuleCode = 0;

    // The whole run; returns its outcome (0 or the failure status). Status is 0 after it.
    int AcConvertExecute();
    // Appends ">>> Falha: <text>" and returns the status; the file that failed, when a
    // step named one, is logged first ("Arquivo: <path> - <what was wrong>"). A status
    // without a text of its own (-1) ends with what was wrong instead.
    int LogFailure(int status);
    // The lines LogFailure logged for the last failed run (empty after a success).
    const QStringList &FailureLines() const { return m_failureLines; }
    // The file the last logged failure concerned; empty when it concerned none.
    const QString &FailedFile() const { return m_lastFailedFile; }
    // Notes the file a failure concerns (may be empty) and what was wrong with it (may be
    // empty); the first one noted since the last run started is kept.
    void NoteFailedFile(const QString &file, const QString &what = {});
    // Forgets the failure noted and not yet the run's (an input chosen again).
    void ForgetFailure() { clearFailure(); }

    // Test seam of the commit: called before each of the seven renames with its index;
    // false stops the commit there, leaving the disk as a kill at that moment would.
    std::function<bool(int)> BeforeRename;

    // Work areas and steps, in the order of the run. A step that reads an Ardun file
    // reads it beside the input path; its overload takes the file as read (see
    // LegacyFileData), so that the same step runs over bytes held in memory.
    void ClearWorkAreas();
    int ReadProject(const QString &path);
    int ReadProject(const LegacyFileData &pjt);
    int BuildDescriptor();
    void ClearModules();
    int AddModule(int32_t catalogueCode, int position, int slotByte, int recordIndex);
    static int CatalogueCode(int legacyCode, int32_t &catalogue);
    int WriteDescriptor(const QString &path);
    int ConvertTerminal();
    int ConvertMessageEntry(int list, const QByteArray &record, TMmiApi &api);
    int ConvertScreen(const QByteArray &text, int index, TMmiApi &api);
    int ConvertScreenLine(QByteArray &line, int index, TMmiApi &api, int lineNumber);
    int WriteTerminal(const QString &path);
    int ConvertLadder(int &lineCount);
    int ConvertLadder(int &lineCount, const LegacyFileData &lad);
    int WriteLadder(const QString &path, int lineCount);
    int ConvertDocumentation();
    int ConvertDocumentation(const LegacyFileData &ldd);
    int WriteDocumentation(const QString &path);
    // The description files, in the order they are read: .RSI, .MSI, .DSI and .BSI. A
    // file that cannot be read is logged and noted (Notes) and the step goes on.
    using DescriptionFiles = std::array<LegacyFileData, 4>;
    static const QStringList &DescriptionExtensions();
    int ConvertDescriptions();
    int ConvertDescriptions(const DescriptionFiles &files);
    // How many records a description file (".RSI", "BSI", ...) can describe: one per
    // operand of its type that the project's controller model has (the ladder's table
    // before the descriptor is built), or 16 per rack slot from slot 1 to 21.
    int DescriptionRecords(const QString &which) const;
    int ReadDescriptionFile(const QString &path, const QString &which);
    int ReadDescriptions(const LegacyFileData &file, const QString &which);
    void CollectSlotKinds();
    int WriteDescriptions(const QString &path);
    int CopyDefaultPreferences(const QString &path);
    int WritePreferences(const QString &path);
    int PrepareValueBase();
    int WriteValueBase(const QString &path);

    LegacyProject &Project() { return m_project; }
    TAppAccess &Access() { return *m_access; }
    const QByteArray &LadderImage() const { return m_ladder; }
    const std::vector<Constant> &ConstantTable() const { return m_constants; }
    const std::vector<int> &QOperandList() const { return m_qOperands; }
    const QStringList &DocumentationLines() const { return m_documentation; }
    const QStringList &DescriptionLines() const { return m_descriptions; }
    // What the last run could not take as it stood although it succeeded (a documentation
    // or description file missing or unreadable and what the project lacks for it, texts
    // cut or changed, channel descriptions no module takes), as logged; empty when
    // nothing. A run with notes ends "com ressalvas".
    const QStringList &Notes() const { return m_notes; }

    // The seven extensions of a project, in the order the run writes them.
    static const QStringList &OutputExtensions();
    // The temporary file a step writes in place of the target with that extension.
    QString StagingPath(const QString &ext) const;

private:
    void log(const QString &line) const;
    // Logs what the run could not take as it stood and keeps it among its notes.
    void note(const QString &line);
    // Notes a terminal text (its control bytes blanked) that is longer than the display's
    // lines, naming the record `place` and what is not converted.
    void noteCutText(const QString &place, QByteArray text);
    // The input file with that extension as the log names it.
    QString shownInput(const QString &ext) const;
    void noteFailure(const QString &file, const QString &what = {}) { NoteFailedFile(file, what); }
    // The same, with the reason the failure line gives in place of the status's text.
    void noteFailure(const QString &file, const QString &what, const QString &reason)
    {
        if (!m_failureNoted)
            m_failureReason = reason;
        NoteFailedFile(file, what);
    }
    void clearFailure()
    {
        m_failureNoted = false;
        m_failureLogged = false;
        m_failedFile.clear();
        m_failureWhat.clear();
        m_failureReason.clear();
    }
    int commitOutputs();
    void removeStaging() const;
    QString outputBase() const;
    int readProject(const LegacyFileData &pjt, const QString &file);

    bool m_failureNoted = false;
    bool m_failureLogged = false;        // the noted failure's lines stand in the log
    QString m_failedFile, m_failureWhat; // noted, not yet logged
    QString m_failureReason;             // the failure line's reason, when not the status's text
    QString m_lastFailedFile;
    QStringList m_failureLines;

    QString m_programFolder;
    const TPlcDb *m_plcDb;
    QString m_inputPath, m_outputPath;
    LegacyProject m_project;
    std::unique_ptr<TAppAccess> m_access;
    QByteArray m_ladder;
    std::vector<Constant> m_constants;
    std::vector<int> m_qOperands;
    QStringList m_documentation;
    QStringList m_descriptions;
    QStringList m_notes;
    std::array<std::vector<int>, 4> m_slots;    // I, O, E, S slots
    std::array<QStringList, 4> m_slotLines;     // I, O, E, S description lines
    std::array<int, 4> m_slotNumbers{};         // running I, O, E, S numbers
    // The controller database opens and parses its whole file on every read: a run reads
    // each module and channel kind once (a module's channels are mostly of one kind).
    std::map<int32_t, ModuleSpecStruct> m_moduleSpecs;
    std::map<QString, ChannelSpecStruct> m_channelSpecs;
};
