#pragma once

#include "cravit/CravitShell.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QPlainTextEdit;
class THtmlHelp;
class QStatusBar;
class TCravitConverter;
class TPlcDb;
class TTrafficLight;

// Cravit's main window: the command line, the input and output projects, the conversion
// log and light, the actions and menus, and the hand-back of the result to the program
// named by -W. The conversion itself is TCravitConverter's.
class TFmMain : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int MsgClose = 51223;
    static constexpr int MsgAskOutput = 51224;
    static constexpr int MsgConvert = 51225;
    static constexpr int MsgHandBack = 51326;
    static constexpr const char *Version = "1.22";
    // The release month, in the session's language (text 58757).
    static constexpr int ReleaseText = 58757;
    static constexpr const char *MakerEmail = "suporte@korvel.example";

    // `arguments` without the program name.
    explicit TFmMain(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFmMain() override;

    // Reads the settings and starts up; returns the settings status (non-zero: the
    // program ends, nothing was started).
    int FormCreate();

    int AskInputProject();
    int AskOutputProject();
    // The environment variable in which the program that starts a run names the project
    // it has open, if any.
    static constexpr const char *OpenProjectVariable = "KORVEL_OPEN_PROJECT";
    void UpdateConvertAction();
    void AcConvertExecute();
    int LogFailure(int status);

    TCravitConverter &Converter() { return *m_converter; }
    const CravitCommandLine &CommandLine() const { return m_commandLine; }
    bool AutoMode() const { return m_commandLine.autoMode(); }
    bool AskMode() const { return m_commandLine.askMode(); }
    bool InputExists() const { return m_inputExists; }
    int SettingsStatus() const { return m_settingsStatus; }
    // What the close hands back: the converted project's path after a successful run,
    // else empty.
    const QString &HandBackPath() const { return m_handBack; }
    // The program's exit status: 0, or 1 when the start-up failed or the last run did,
    // so that a script that started the converter can tell.
    int ExitCode() const { return m_settingsStatus != 0 || m_lastOutcome != 0 ? 1 : 0; }

    // The lock a run holds on its output project (`outputProject`: its path with any
    // extension), in the user's runtime folder.
    static QString RunLockPath(const QString &outputProject);

    // Whether a window shown now could be seen by anyone: false on the platforms that
    // draw into no screen (offscreen, minimal), where a command-line run that failed
    // without asking the user anything (AutoMode, or AskMode refused before its output
    // was asked for) ends once its log is written instead of waiting for a user who will
    // never come.
    std::function<bool()> WindowCanBeSeen;

    // Sends the hand-back to the caller's channel; MessageChannel::send by default.
    std::function<bool(const QString &channel, int message, const QByteArray &payload)> SendToCaller;

    QAction *AcOpen = nullptr;
    QAction *AcSave = nullptr;
    QAction *AcHelp = nullptr;
    QAction *AcSaveAs = nullptr;
    QAction *AcPrint = nullptr;
    QAction *AcNew = nullptr;
    QAction *AcConvert = nullptr;
    QAction *AcSelOFile = nullptr;
    QAction *MNPrintSetup = nullptr;
    QAction *MNEnd = nullptr;
    QAction *MNAbout = nullptr;
    QAction *MNwwwVELM = nullptr;
    QAction *MNEmailVELM = nullptr;
    QLabel *StIName = nullptr;
    QLabel *StOName = nullptr;
    QPlainTextEdit *Me = nullptr;
    QStatusBar *SbFooter = nullptr;
    QLabel *Panels[4] = {};
    TTrafficLight *ImConnect = nullptr;

signals:
    // The window was closed and its result handed back.
    void closed();

protected:
    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // Whether an existing output project may be replaced: the answer to the question.
    int askReplace(const QString &path);
    // The converter's help topic.
    static constexpr int HelpContext = 42000;
    THtmlHelp *m_help = nullptr;
    void buildWindow();
    void startup();
    void log(const QString &line);
    // Shows a message (with its kind prefix) in a box, or on the standard error where no
    // window can be seen in a command-line run.
    void tell(const QString &message);
    // 0 when `path` names an input project that can be read; else the converter notes
    // the file and why, and the status is returned: `missing` for a file that does not
    // exist, else 32021.
    int checkInput(const QString &path, int missing);
    void setInput(const QString &path);
    void setOutput(const QString &path);
    void openAddress(const QString &address, int failureText);
    void setLight(int state);
    void placeLight();
    void showAbout();

    CravitCommandLine m_commandLine;
    CravitSettings m_settings;
    int m_settingsStatus = -1;
    bool m_inputExists = false;
    bool m_closed = false;
    int m_lastOutcome = 0;
    QString m_handBack;
    QString m_programFolder;
    QString m_settingsFile; // the settings read at the start and written back at the end
    std::unique_ptr<TPlcDb> m_plcDb;
    std::unique_ptr<TCravitConverter> m_converter;
};
