#include "korvel/compiler/ui/LoadCommands.h"

#include "comm/AwaitedPauses.h"
#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TControllerAccess.h"
#include "comm/ProgramLoadJob.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "korvel/app/ControllerCommandPorts.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/CompileStatistics.h"
#include "korvel/compiler/ETextFailure.h"
#include "korvel/compiler/TControllerAcs.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/ui/TFmStat.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QAction>
#include <QObject>
#include <QCoreApplication>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// The firmware window of generations 2-4 (option flag off: it stays open at the end).
class FirmwareLoadWindows : public QObject, public UnavailableSetupWindows
{
public:
    explicit FirmwareLoadWindows(QWidget *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }
    int LoadFirmware(int station, TMplComPort *port, bool option) override
    {
        TfmLoadFirmware window(m_owner, false, option, 0, station, port);
        window.exec();
        return window.Status();
    }

private:
    QWidget *m_owner;
};

// Deletes the project archives (attribute bit 32) of the session's station, asking
// `confirm` for each one.
int deleteProjectArchives(const ControllerSession &session, int fallbackStation,
                          const std::function<bool(const QString &name)> &confirm)
{
    TGIIPlcAccess *access = session.GIIPlcAccess();
    if (!access)
        return -1;
    access->OnDeleteQuery = [&confirm](const QString &name, bool &veto) { veto = !confirm(name); };
    const int rc = access->DeleteFilesByAttribute(session.Station(fallbackStation), RemoteFileEntry::ProjectArchive);
    access->OnDeleteQuery = nullptr;
    return rc;
}

// A linked controller of another model than the project's is named, with both names,
// before anything is compiled for it: Yes opens the controller configuration to change
// the project's controller, and the load goes on once the project names the linked
// model (another model chosen asks again); No, or the configuration left unchanged,
// stops. Variants of one first-generation model (codes that differ in their last digit)
// take the same program.
bool projectFitsLinkedController(ShellContext &window)
{
    constexpr int kAskOtherModel = 47320;
    TAppProgram *program = window.Program();
    TCtrlCom *com = window.CtrlCom();
    if (!program || !program->IsProjectOpen() || !com || !com->Identified)
        return true;
    int linked = 0;
    if (com->ModelNumber(linked) != 0 || linked <= 0)
        return true;
    const int generation = window.Env().Generation;
    for (;;) {
        const int32_t own = program->Descriptor().ctrl.modelCode;
        if (own <= 0 || own == linked)
            return true;
        if (own / 10 == linked / 10 && generation == 1)
            return true;
        const QString linkedName = com->DeviceModelText(), ownName = program->GetControllerName();
        if (ShowMessageIdFilled(kAskOtherModel, [&](const QString &t) { return t.arg(linkedName, ownName); }) != MrYes)
            return false;
        QAction *setup = window.action(QStringLiteral("AcCtrlSetup"));
        if (!setup || !setup->isEnabled())
            return false;
        // The configuration dialog is modal: the project's controller is known when it
        // closes.
        setup->trigger();
        if (!program->IsProjectOpen() || program->Descriptor().ctrl.modelCode == own)
            return false;
    }
}

// Two controllers of one model number (KYV170 and eKYV170, KYV171 and eKYV171) run the
// same program, and the program is built for the one connected. When the project names
// the other one, that is said before anything is compiled: which controller the code is
// for, and that the project stays as it is; No stops. The project's controller is the
// device of that model whose name the project's controller entry carries.
bool projectVariantAgreed(ShellContext &window)
{
    constexpr int kAskOtherVariant = 62286;
    TAppProgram *program = window.Program();
    TCtrlCom *com = window.CtrlCom();
    if (!program || !program->IsProjectOpen() || !program->HasController() || !com || !com->Identified)
        return true;
    // With compiling switched off in the preferences nothing is compiled for the connected
    // controller: the load says so itself, rather than a question promising a compile.
    if (const AppPreferences *prefs = window.App().Preferences; prefs && (prefs->EffectiveFlags & OptionFlags::DisableCompile))
        return true;
    int linked = 0;
    if (com->ModelNumber(linked) != 0 || linked <= 0 || program->Descriptor().ctrl.modelCode != linked)
        return true;
    int connectedCode = 0;
    TControllerAccess::GetModelCode(com->Ident(), connectedCode);
    const QString projectName = program->GetControllerName();
    for (const DeviceModelRow &row : ModelTable()) {
        if (row.number != linked || row.code == connectedCode || DeviceModelName(row.code) != projectName)
            continue;
        const QString connectedName = DeviceModelName(connectedCode);
        return ShowMessageIdFilled(kAskOtherVariant, [&](const QString &t) {
                   return t.arg(connectedName, projectName, QString::number(linked));
               }) == MrYes;
    }
    return true;
}

ShellHooks::LoadResult runLoadWindow(ShellContext &window, int mode)
{
    if (!(mode & TFmLoad::ModeFromDisk) && (!projectFitsLinkedController(window) || !projectVariantAgreed(window))) {
        ShellHooks::LoadResult stopped;
        stopped.result = TFmLoad::ResultCancel;
        return stopped;
    }
    AppContext &ctx = window.App();
    // The load window opens over the main window, which stands above the editor should
    // that still be shown (it is minimised for the load where the window manager lets it).
    QWidget *owner = window.Window();
    if (auto *editor = qobject_cast<QWidget *>(ctx.LadderEditorWindow);
        editor && editor->isVisible() && !editor->isMinimized())
        owner->raise();
    TFmLoad load(owner, mode, &ctx, window.Env(), &window.Session());
    // The window may prepare its contexts itself; the main window's hooks come first.
    auto own = load.PrepareContext;
    load.PrepareContext = [&window, own](TControllerAcs &context) {
        PrepareLoadContext(window, context);
        if (own)
            own(context);
    };
    ShellHooks::LoadResult result;
    result.result = load.exec();
    result.compiled = load.Context() && load.Context()->Compiled();
    // The editor button has put the failing position into the editor placement.
    if (result.result == TFmLoad::ResultEdit && ctx.Editor) {
        result.errorLine = ctx.Editor->CursorLine;
        result.errorColumn = ctx.Editor->CursorColumn;
    }
    // A code file for another model, refused before anything was written: Yes opened the
    // controller configuration, and the load goes on once the project names another
    // controller (compiled anew for it), as before a compile for another model.
    if (load.Context() && load.Context()->ControllerSetupAsked()) {
        TAppProgram *program = window.Program();
        QAction *setup = window.action(QStringLiteral("AcCtrlSetup"));
        if (program && setup && setup->isEnabled()) {
            const int32_t own = program->Descriptor().ctrl.modelNumber;
            setup->trigger();
            if (program->IsProjectOpen() && program->Descriptor().ctrl.modelNumber != own)
                return runLoadWindow(window, mode);
        }
    }
    return result;
}

// Follows which steps of a compile context have started: the syntax check and the
// postfix step show their own failures, the code generation does not.
class StepWatch : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        const int message = static_cast<platform::MessageEvent *>(e)->message();
        if (message == TControllerAcs::MsgSyntaxStart)
            syntaxStarted = true;
        else if (message == TControllerAcs::MsgCodeStart)
            codeStarted = true;
        return true;
    }
    bool syntaxStarted = false;
    bool codeStarted = false;
};

int collectStatistics(ShellContext &window, std::function<void()> &openWindow)
{
    auto figures = std::make_shared<CompileStatistics>();
    StepWatch steps;
    int rc = 0;
    bool thrown = false;
    {
        // The generation read and the controller's records the compile reads wait for
        // their answers with the windows free.
        TMplComPort *port = window.Session().Port();
        const TMplComPort::AwaitScope awaited(port);
        TGIIPlcAccess *gii = window.Session().GIIPlcAccess();
        TPlcAccess *plc = window.Session().PlcAccess();
        const AwaitedPauses pauses(port, {gii ? &gii->Sleep : nullptr, plc ? &plc->Sleep : nullptr},
                                   window.Session().Supervisor());
        TControllerAcs context(&window.App(), &steps, -1, window.Env(), &window.Session());
        PrepareLoadContext(window, context);
        // The compilers' exceptions come through the statistics run unreported.
        try {
            rc = context.CollectStatistics(*figures);
        } catch (const ETextFailure &e) {
            rc = e.TextId();
            thrown = true;
        }
    }
    QCoreApplication::sendPostedEvents(&steps);
    if (rc != 0)
        return !thrown && steps.syntaxStarted && !steps.codeStarted ? ShellHooks::StatusShown : rc;
    openWindow = [&window, figures] {
        TFmStat statistics(window.Window(), figures.get(), &window.Env(), &window.Session());
        statistics.exec();
    };
    return 0;
}

} // namespace

void PrepareLoadContext(ShellContext &window, TControllerAcs &context)
{
    // A load the user already agreed to over a running controller does not ask again
    // whether it may stop or restart it.
    context.hooks.Ask = [&window](int id) {
        if (window.Hooks().RunningLoadConfirmed && (id == ProgramLoadJob::AskStop || id == ProgramLoadJob::AskRestart))
            return int(MrYes);
        return ShowMessageId(id);
    };
    // Without the main window's controller object the context reads the identification.
    if (window.CtrlCom()) {
        context.hooks.FirmwareType = [&window](int &type) {
            const TCtrlCom *com = window.CtrlCom();
            return com ? com->FirmwareType(type) : TCtrlCom::NotUpdated;
        };
    }
    context.hooks.BeforeTransfer = [&window] {
        const std::function<int()> transfer = std::exchange(window.Hooks().BeforeTransfer, nullptr);
        return transfer ? transfer() : 0;
    };
    context.hooks.FlushEditor = [&window] {
        const AppContext &ctx = window.App();
        if (ctx.Program && ctx.LadderEditorWindow)
            ctx.Program->SaveEditor(); // a failed save does not stop the compilation
    };
}

void InstallLoadCommands(ShellContext &window)
{
    ShellHooks::ControllerLoadHooks &hooks = window.Hooks().ControllerLoad;
    // The gate's own result, for the re-lock that follows it.
    auto gate = std::make_shared<int>(0);
    hooks.Gate = [&window, gate](int bit) {
        *gate = window.CheckControllerAccess(bit);
        return *gate > 0 ? 0 : *gate < 0 ? *gate : -1;
    };
    hooks.Relock = [&window, gate](int) {
        window.RelockController(*gate);
        *gate = 0;
    };
    hooks.DeleteArchives = [&window](const std::function<bool(const QString &name)> &confirm) {
        return deleteProjectArchives(window.Session(), window.Env().Station, confirm);
    };
    hooks.LoadWindow = [&window](int mode) { return runLoadWindow(window, mode); };
    hooks.FitsController = [&window] { return projectFitsLinkedController(window); };
    window.Hooks().CollectStatistics = [&window](std::function<void()> &openWindow) {
        return collectStatistics(window, openWindow);
    };
    for (const char *name : {"AcLoad", "AcDiskLoad", "AcStatistics"})
        window.MakeAvailable(name);
    // Sending the project ends in the file explorer's send: offered once that is there.
    if (window.Hooks().ControllerLoad.SendProject)
        window.MakeAvailable("acSendPrjToCtrl");
    window.SetCommSetupWindows(new FirmwareLoadWindows(window.Window()), {CommSetupEntry::LoadFirmware});
    window.MakeAvailable("AcFirmware");
}

void InstallLoadCommands()
{
    MainWindowExtensions::Register([](ShellContext &shell) { InstallLoadCommands(shell); });
}
