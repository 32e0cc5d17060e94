#include "korvel/hardware/ui/HardwareInstall.h"

#include "korvel/app/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "platform/MessageEvent.h"

#include "support/ui/THtmlHelp.h"

#include <QAction>
#include <QPushButton>
#include <QShortcut>

namespace {

constexpr int MsgStatus = 51257;

// Runs `open` for the action when the project is open and its password passes; a
// dialog that changed the project makes the main window refresh (51257, code 1).
template <class Open>
void connectProjectDialog(TFmKorvelMain &window, const char *name, Open open, bool refresh)
{
    QAction *a = window.action(QString::fromLatin1(name));
    if (!a)
        return;
    // The table row marks the action as not built; with its dialog installed it is.
    a->setProperty("available", true);
    a->setToolTip(QString());
    a->setStatusTip(QString());
    TFmKorvelMain *main = &window;
    QObject::connect(a, &QAction::triggered, main, [main, open, refresh] {
        TAppProgram *program = main->Program();
        if (!program || !program->IsProjectOpen() || !main->CheckProjectPassword())
            return;
        if (open(main, program) && refresh)
            platform::postMessage(main, MsgStatus, 1);
    });
}

// F1 (and a help button) open the main window's help at the dialog's topic.
void bindHelp(QDialog &dialog, TFmKorvelMain *main, int context, QPushButton *button = nullptr)
{
    auto show = [main, context] {
        if (main->Help())
            main->Help()->ShowContext(0, context);
    };
    QObject::connect(new QShortcut(QKeySequence::HelpContents, &dialog), &QShortcut::activated, &dialog, show);
    if (button)
        QObject::connect(button, &QPushButton::clicked, &dialog, show);
}

QString pictureFolder(const TGlobEnv *env)
{
    return env->ProgramFolder() + WithSeparator(env->ImagesDir);
}

} // namespace

void InstallHardwareConfiguration()
{
    MainWindowExtensions::Register([](TFmKorvelMain &window) {
        connectProjectDialog(
            window, "AcCtrlSetup",
            [](TFmKorvelMain *main, TAppProgram *program) {
                TGlobEnv *env = GetGlobEnv();
                if (!env->PlcDb)
                    return false;
                TFmEqpCfg dialog(main, program, env->PlcDb, pictureFolder(env));
                bindHelp(dialog, main, TFmEqpCfg::HelpContext);
                dialog.FormShow();
                return dialog.exec() == QDialog::Accepted;
            },
            true);
        connectProjectDialog(
            window, "AcAppSetup",
            [](TFmKorvelMain *main, TAppProgram *program) {
                TFmAppSet dialog(main, program);
                bindHelp(dialog, main, TFmAppSet::HelpContext, dialog.BtHelp);
                return dialog.exec() == QDialog::Accepted;
            },
            true);
        connectProjectDialog(
            window, "acSecurity",
            [](TFmKorvelMain *main, TAppProgram *program) {
                TGlobEnv *env = GetGlobEnv();
                TfmSecurity dialog(main, program, env->ProjectLocked, env->PermissionMask);
                bindHelp(dialog, main, TfmSecurity::HelpContext);
                return dialog.exec() == QDialog::Accepted;
            },
            false);
    });
}
