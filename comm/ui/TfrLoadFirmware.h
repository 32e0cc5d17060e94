#pragma once

#include "comm/TCodeLoader.h"

#include <QFrame>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QToolBar;
class QToolButton;
class TMplComPort;
class TStatusBar;

// The body of the firmware and program load window: a log of the load's steps, a
// progress bar with percentage and byte count, and buttons to cancel, pause and close.
// It runs one load through a code loader of its own and answers the loader's retry,
// progress and user-action hooks.
class TfrLoadFirmware : public QFrame
{
    Q_OBJECT
public:
    static constexpr int LoadTypeFirmware = 0, LoadTypeApplication = 2;
    static constexpr int FailureQuestion = 59050;   // after ten failed attempts of one step
    static constexpr int TextSuccess = 22057, TextFailure = 22058;
    static constexpr int AskSwitchPort = 22059, TellChangeCable = 22060, TellRestoreCable = 22061;

    explicit TfrLoadFirmware(QWidget *parent = nullptr);

    // Writes a firmware file with the switches to loader mode and back; `confirm` runs
    // the header confirmation.
    int LoadFirmware(const QString &path, bool confirm);
    // Writes the blocks of an application file that the address list selects.
    int LoadApplication(const QString &path, int expectedEnvironment, const TCodeLoader::AddressList &addresses);
    // Ends the log with the result and leaves only the close button enabled.
    void Finish(int status);

    // Hooks of the loader.
    void RetryHook(int step, int &counter, bool &cancel, int status);
    bool ProgressHook(int station, int bytes, int total);
    void UserActionHook(int code, bool &flag);

    // The question after ten failed attempts of `step` with `status`: the step, the station
    // and its port, and the cause; `again` once a retry the user asked for failed as well.
    QString FailureText(int step, int status, bool again) const;

    // The log's lines, the last one included when it is empty.
    QStringList LogLines() const;
    bool Paused() const { return m_paused; }

    // Sets up each loader before its load (tests make its waits pass at once).
    static std::function<void(TCodeLoader &, TfrLoadFirmware &)> PrepareLoader;

    QPlainTextEdit *Memo1;
    TStatusBar *sbFooter;
    QToolBar *ToolBar1;
    QToolButton *tbCancel;
    QToolButton *tbPause;
    QToolButton *tbClose;
    QProgressBar *ProgressBar;

    TMplComPort *Port = nullptr;
    int Station = 0;
    qint64 ByteCount = 0;
    int LoadType = LoadTypeFirmware;
    bool Mismatch = false;
    bool AutoClose = false;
    // Called with each new percentage of the progress (the compile window follows it).
    std::function<void(int percent)> OnPercent;

signals:
    // tbClose was clicked.
    void closeClicked();
    // The load halts at a retry-hook call until tbPause is released or tbCancel pressed.
    void pauseStarted();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Runs `load` over `loader` with its requests and pauses waiting in an event loop.
    int awaited(TCodeLoader &loader, const std::function<int()> &load);
    void addLine(const QString &text);
    void appendToLastLine(const QString &text);
    bool hasLines() const;
    void waitWhilePaused();
    void prepare(TCodeLoader &loader, bool userActions);
    void startButtons();
    void layoutFooter();

    bool m_paused = false;
    // The user has already answered the failure question of this load with Yes.
    bool m_retryAsked = false;
};
