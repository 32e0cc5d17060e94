#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class ControllerSession;
struct CodeFileHeader;
class TOPBase;
class TComInterf;
class TController;
class TMplComPort;
struct PlcIdentStruct;
namespace ombrel {
class TGlobEnv;
}

// What the device operations need from the window that runs them: messages, questions,
// the password prompt, the progress bar, the status memo and the setup windows.
class DeviceUser
{
public:
    virtual ~DeviceUser() = default;
    // Shows a status code (its text's kind decides the box).
    virtual void ShowStatus(int status) = 0;
    // A yes/no question of the string table; true for Yes.
    virtual bool Ask(int textId) = 0;
    // The device password prompt; false when cancelled.
    virtual bool AskPassword(int captionId, QString &password) = 0;
    // The project's consistency check before a compile: 0 or its code.
    virtual int CheckProject() = 0;
    virtual void AppendStatusLine(const QString &line) = 0;
    virtual void ProgressStart() = 0;
    virtual void ProgressSet(double percent) = 0;
    virtual void ProgressEnd() = 0;
    // Lets the window repaint while a transfer runs.
    virtual void ProcessEvents() = 0;
    // The action states are refreshed (message 51302).
    virtual void RefreshActions() = 0;
    // The serial setup windows; true when the record was changed and is to be written.
    virtual bool EditGIISetup(QByteArray &record) = 0;
    virtual bool EditDuoSetup(const QByteArray &description, QByteArray &setup) = 0;
};

// Access-gate results.
namespace AccessGate {
constexpr int Refused = -3, CommFailure = -2, Cancelled = -1, NoProtection = 1, Allowed = 2, Unlocked = 3;
// Operation bits.
constexpr int Firmware = 2, CommSetup = 8, DeleteProgram = 256, CompileAndLoad = 512;
} // namespace AccessGate

// The device operations behind the main window's panel actions: the access gate with
// its re-lock, compile, program load, password comparison, delete, firmware load, serial
// setup and reinitialisation, and the code loader's hooks. Runs on the user-interface
// thread; every wait is a request to the port component or the injectable sleeper.
class DeviceOperations
{
public:
    static constexpr int EnvironmentVersion = 1910;
    static constexpr int EnvironmentId = 2;
    static constexpr int LockOutAfter = 10;
    static constexpr uint16_t RelockCode = 0xFFFF;

    // `workspace`: the panel project compiled, loaded and compared with the panel;
    // `session` and `panel`: the link the operations use (the window's, which outlives
    // them); no port or no panel makes the operations report the missing link.
    DeviceOperations(TOPBase &workspace, ombrel::TGlobEnv *env, const ControllerSession &session,
                     TComInterf *panel, DeviceUser *user);

    TMplComPort *Port() const;
    TComInterf *Interface() const { return m_panel; }
    int Station() const;

    // `lineFailure`, when given, takes a failure of the line instead of showing it (the
    // caller tells it as its own failure).
    int CheckDeviceAccess(int operationBit, int *lineFailure = nullptr);
    void RelockDevice(int gateResult, uint16_t code = RelockCode);
    int CompileProject();
    // `gateRefused` is set when the access gate did not let the load run.
    int LoadProgramFile(const QString &path, bool &gateRefused);
    // How far the last program load got, for what a failed one left in the panel:
    // nothing sent; the panel told a load begins, no write of the program sent (it keeps
    // its program); a write of the program sent (its program may be incomplete); or
    // every block written without the panel's confirmation of the end.
    enum class LoadStage { NothingSent, Announced, Started, Written };
    LoadStage LastLoadStage = LoadStage::NothingSent;
    // What of the last program load left the PC: the frames that left from the load's
    // first request (the access gate's) on, line checks and retries included, but no try
    // that could not go out; and the program's bytes the panel had confirmed (the most a
    // pass reached) of all it was to get.
    int LastLoadFramesSent = 0;
    qint64 LastLoadBytesConfirmed = 0, LastLoadBytesTotal = 0;
    // Nothing of a load sent yet (a new load's record starts so).
    void ClearLastLoad();
    int CheckPanelPasswords();
    int DeleteProgram();
    int LoadFirmwareFile(const QString &path);
    void EditSerialSetup(int station, TController *controller);
    int ReinitProgram();

    // Code-loader hooks.
    void PanelModelHook(const CodeFileHeader &header, const PlcIdentStruct &ident, int &status);
    // 0 when a program file's header describes a panel program at `programAddress`,
    // else the status that names what is damaged.
    static int CheckProgramHeader(const CodeFileHeader &header, uint32_t programAddress);
    // Returns false: the hook never cancels.
    bool LoadProgress(int bytes, int totalBytes);
    void CablePrompt(int event, bool &continueFlag);
    void CreateProgressBar();

    // The program file of the open project.
    QString ProgramFilePath() const;
    // Set while the chosen-file load runs: the model comparison is skipped.
    bool LoadingProgramFile = false;
    // Waits of the loaders' mode switches and retries; unset waits on the thread.
    std::function<void(int ms)> Sleep;
    // The process-wide count of wrong passwords.
    static int &WrongPasswords();
    double ProgressTotal() const { return m_progressTotal; }

private:
    template <class Loader> void prepare(Loader &loader);

    TOPBase &m_base;
    ombrel::TGlobEnv *m_env;
    const ControllerSession &m_session;
    TComInterf *m_panel;
    DeviceUser *m_user;
    double m_progressTotal = 0;
};

// Re-locks the panel when the guarded scope ends, whatever path ends it.
class RelockGuard
{
public:
    RelockGuard(DeviceOperations &ops, int gateResult) : m_ops(ops), m_result(gateResult) {}
    ~RelockGuard() { m_ops.RelockDevice(m_result); }
    RelockGuard(const RelockGuard &) = delete;
    RelockGuard &operator=(const RelockGuard &) = delete;

private:
    DeviceOperations &m_ops;
    int m_result;
};
