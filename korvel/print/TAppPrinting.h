#pragma once

#include "korvel/ladder/TLadDocAcs.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/print/TPrintingProcess.h"
#include "korvel/print/TReportOptions.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ProjectEnv.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <initializer_list>
#include <memory>

class TAppProgram;
class TCtrlAccess;
class TLdViewer;
class TMmiApi;
class TPlcDb;
class TReportPage;

// The project report: title page, module configuration, operand identifiers and
// constants, cross-reference, the integrated terminal's messages and screens and the
// ladder listing with its operand legend, each as the report options choose.
//
// Lives for one preview, print or page setup. Everything it prints is read when it is
// created: the work copies of the ladder program (with its documentation) and of the
// operand descriptions, and copies of the project's descriptor facts, hardware and
// terminal block. Printing never changes the project.
class TAppPrinting : public TPrintingProcess
{
public:
    // Work copies of the open project: "KORVEL_WP" in the work folder.
    static constexpr const char *WorkBaseName = "KORVEL_WP";

    // `env`: the work folder, the controller database, the program folder (pictures) and
    // the open project's path.
    TAppPrinting(QObject *owner, const TAppProgram &program, const ProjectEnv &env);
    ~TAppPrinting() override;

    int Preview(const QString &settingsFile, const TReportOptions &options);
    int Print(const QString &settingsFile, const TReportOptions &options);
    int PageSetup(const QString &settingsFile);

    // The report generator: every section the options choose, in report order.
    void PrintPages(TReportPage &page) override;

    void PrintTitlePage();
    void PrintModuleConfiguration();
    // R 1, M 2, L 256, D 4 or X 2048.
    void PrintDescriptions(int type);
    // K 128, Y 8192, Q 512 or W 4096.
    void PrintConstants(int type);
    void PrintCrossReference();
    void PrintNvramBase();
    void PrintSpecialBlocks();
    // R 1, M 2 or D 4.
    void PrintTerminalMessages(int type);
    void PrintTerminalScreens();
    void PrintLadder();
    void PrintOperandLegend(int firstLine, int lineCount, int rowLimit, int type);
    // The operand-text hook of the ladder listing when tags are printed.
    void TagOfCell(int line, int column, QString &text) const;

    // The options of the running preview or print (tests set them directly).
    void SetOptions(const TReportOptions &options) { m_options = options; }
    // Where the title-page picture is looked for (the program folder by default).
    void SetPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    // The editor's colours the ladder listing starts from (the preferences' colours).
    void SetLadderColours(const std::array<uint32_t, PreferenceColourCount> &colours) { m_ladderColours = colours; }
    const TLadDocAcs &Ladder() const { return *m_ladder; }
    const TOperandDescription &Descriptions() const { return m_descriptions; }
    bool HasTerminal() const { return m_mmiApi != nullptr; }

    // The key and function texts of the terminal sections: the text of a key code
    // 0..54 or a function code 0..10, the number for any other code.
    QString KeyName(int code) const;
    QString FunctionName(int code) const;
    // Used entries of a terminal list from `index` on (entries with text on their first
    // line), without changing the block; NoEntry past the last.
    static constexpr int NoEntry = -1000;
    int NextUsedEntry(int list, int index) const;

private:
    // Starts a section: a new page when a section printed already.
    void startSection();
    bool option(int index) const { return m_options[size_t(index)]; }
    // The cells (line * 16 + column, program order) that hold the operand; PID blocks
    // count for their M and D operands.
    const QVector<int> *uses(int type, int number) const;
    bool isUsed(int type, int number) const { return uses(type, number) != nullptr; }
    void indexUses();
    void writeTableClosing(int lines, int usedText, int unusedText, int type);
    // The database's short text of a channel kind ("EDGT"); empty when it has none.
    QString channelTypeText(const QString &kindName);
    // Replaces the page's tab stops with left stops at these millimetres.
    void setLeftTabStops(std::initializer_list<double> stops);
    // Starts a section of one operand type's table whose every page opens with the
    // title (the text id, given the type's name) and the ruled column captions.
    void startOperandTable(int type, std::initializer_list<double> stops, int titleText, int captionsText);

    TReportOptions m_options{};
    std::array<uint32_t, PreferenceColourCount> m_ladderColours{};
    bool m_sectionPrinted = false;
    TReportPage *m_page = nullptr;
    std::unique_ptr<TLadDocAcs> m_ladder;
    TOperandDescription m_descriptions;
    QHash<qint64, QVector<int>> m_uses;
    int m_usedLines = 0;
    QString m_valueBasePath; // the work copy of the NVRAM/Flash value base

    std::unique_ptr<CtrlConfigStruct> m_ctrl;
    std::unique_ptr<MmiConfigStruct> m_mmi;
    std::unique_ptr<TMmiApi> m_mmiApi;
    std::unique_ptr<TCtrlAccess> m_ctrlAccess;
    TPlcDb *m_plcDb = nullptr;
    // The short texts of the channel kinds in the database's language, by kind name.
    QHash<QString, QString> m_channelTypes;

    // Title-page facts.
    QString m_projectName;
    QString m_controllerName;
    QString m_terminalName; // as the main window names the project's terminal
    int m_nodeAddress = 0;
    QString m_programName, m_description, m_responsible, m_company;
    int m_version = 0, m_revision = 0, m_createdWith = 0;
    double m_created = 0, m_lastChange = 0;
    // The last load's date, or that the program was never loaded.
    QString m_lastLoadText;
    QString m_pictureFolder;

    QStringList m_functionTexts; // 40001..40011
    QStringList m_keyTexts;      // 40012..40066
};
