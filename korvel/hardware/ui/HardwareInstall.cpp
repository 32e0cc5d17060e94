/*
 * Adds the hardware commands to the main window: three project dialogs and a menu of the connected
 * controller's modules. A callback registered once sets them up for the window it is given. The
 * slots keep only a pointer to the shell and fetch program, session and environment when
 * triggered, so they follow later changes, and the shell must outlive them. The module menu has a
 * fixed set of entries, refilled whenever it opens; the tag stored in an entry then tells the
 * click which module to open. Results go back to the main window as posted messages.
 */
#include "korvel/hardware/ui/HardwareInstall.h"

#include "comm/TGIIPlcAccess.h"
#include "korvel/app/ControllerFailure.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "comm/ControllerSession.h"
#include "korvel/app/ui/ShellContext.h"
#include "korvel/hardware/HardwareModulesMenu.h"
#include "korvel/hardware/ModuleCatalogues.h"
#include "korvel/hardware/TIOModuleAccess.h"
#include "korvel/hardware/ui/ModuleMenu.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include "support/ui/THtmlHelp.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace {

// The message the main window receives from here, with code 1 after a project dialog changed
// something and code 6 after a module window was used.
constexpr int MsgStatus = 51257;

// Runs `open` for the action when the project is open and its password passes; a
// dialog that changed the project makes the main window refresh (51257, code 1).
template <class Open>
void connectProjectDialog(ShellContext &window, const char *name, Open open, bool refresh)
{
    // The action is looked up by name and a missing one is skipped silently, so AddActions has to
    // run before this.
    QAction *a = window.action(QString::fromLatin1(name));
    if (!a)
        return;
    ShellContext *main = &window;
    QObject::connect(a, &QAction::triggered, main->Window(), [main, open, refresh] {
        TAppProgram *program = main->Program();
        // The order matters: the password is asked for only when a project is really open.
        if (!program || !program->IsProjectOpen() || !main->CheckProjectPassword())
            return;
        // open comes first because it runs the dialog; refresh decides only whether the accepted
        // result is announced.
        if (open(main, program) && refresh)
            platform::postMessage(main->Window(), MsgStatus, 1);
    });
}

// F1 (and a help button) open the main window's help at the dialog's topic.
void bindHelp(QDialog &dialog, ShellContext *main, int context, QPushButton *button = nullptr)
{
    // Help is looked up at each request, since it may be absent.
    auto show = [main, context] {
        if (main->Help())
            main->Help()->ShowContext(0, context);
    };
    // The shortcut belongs to the dialog, so it works only there and is deleted with it.
    QObject::connect(new QShortcut(QKeySequence::HelpContents, &dialog), &QShortcut::activated, &dialog, show);
    if (button)
        QObject::connect(button, &QPushButton::clicked, &dialog, show);
}

// The state pictures of the menu items: fault, unusable, empty, normal, no viewable base.
QIcon menuImage(int index)
{
    // 32 pixels at ratio 2 give a drawing area of 16 by 16, which all coordinates below refer to.
    QPixmap pix(32, 32);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    if (index == HardwareModulesMenu::ImageEmpty)
        return QIcon(pix);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // Green stays for the normal state and for an index not handled below.
    QColor c(0x2e, 0x7d, 0x32);
    if (index == HardwareModulesMenu::ImageFault)
        c = QColor(0xc6, 0x28, 0x28);
    else if (index == HardwareModulesMenu::ImageUnusable)
        c = QColor(0x75, 0x75, 0x75);
    else if (index == HardwareModulesMenu::ImageNoBase)
        c = QColor(0x15, 0x65, 0xc0);
    p.setPen(QPen(c.darker(140), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
    p.fillRect(QRectF(4, 2, 8, 4), c);
    // Fault and unusable share the cross and differ only in colour, red against grey.
    if (index == HardwareModulesMenu::ImageUnusable || index == HardwareModulesMenu::ImageFault) {
        p.setPen(QPen(c, 1.5));
        p.drawLine(QPointF(5, 8), QPointF(11, 13));
        p.drawLine(QPointF(11, 8), QPointF(5, 13));
    }
    return QIcon(pix);
}

// Puts one computed item onto its menu action. A default item serves to reset the action.
void setItem(QAction *a, const HardwareModulesMenu::Item &item)
{
    a->setText(item.caption);
    a->setIcon(menuImage(item.image));
    // An icon can't be asked which picture it shows, so the index is kept beside it.
    a->setProperty("imageIndex", item.image);
    a->setEnabled(item.enabled);
    // A grey module says why (in the footer and its tool tip).
    a->setStatusTip(!item.enabled && item.reasonId ? LoadText(item.reasonId).replace(QLatin1Char('\n'), QLatin1Char(' ')) : QString());
    a->setVisible(item.visible);
    // Slot0Click reads this tag back to know which module to open.
    a->setData(item.tag);
}

// The hardware-modules menu of the connected controller, filled each time it opens.
void MnHdwAjtClick(ShellContext *main, QMenu *menu)
{
    // Entries are recognised by their object name, so other actions in the menu are left alone.
    // Their order in the menu is the index into the filled items.
    QList<QAction *> items;
    for (QAction *a : menu->actions())
        if (a->objectName().startsWith(QLatin1String("Slot")))
            items << a;
    // Resetting comes before the checks, so that an early return can't leave the modules of a
    // previous controller on show.
    for (QAction *a : items)
        setItem(a, HardwareModulesMenu::Item());
    TCtrlCom *com = main->CtrlCom();
    if (!com || main->CheckControllerAccess(64) <= 0)
        return;
    TGlobEnv *env = &main->Env();
    HardwareModulesMenu::Controller c;
    // Only 0 counts as halted; any other result is treated as not halted.
    c.halted = com->IsRunning() == 0;
    com->FirmwareType(c.firmwareType);
    com->ModelNumber(c.model);
    c.moduleIdAt = [com](int n) { return com->ModuleIdAt(n); };
    TMplComPort *port = main->Session().Port();
    const int station = main->Session().Station(env->Station);
    TGIIPlcAccess *gii = main->Session().GIIPlcAccess();
    c.readSlotTable = [port, station](QByteArray &table) {
        TIOModuleAccess access(port, station);
        return access.ReadConfigRegisters(0, 0, table, R4NSlotTableSize());
    };
    c.readModuleList = [gii, station](QByteArray &list) {
        if (!gii)
            return -1;
        QByteArray spec;
        const int r = gii->ReadSpecBase(ControllerFamilies::Third, station, spec, TGIIPlcAccess::PreviousDirectory);
        // The list is what follows the fixed-size head, and a spec no longer than the head gives
        // an empty one. On a failed read the list is left untouched and the code returned.
        if (r == 0)
            list = spec.mid(ControllerFamilies::Third.specHead.fixedSize);
        return r;
    };
    const HardwareModulesMenu::Items filled = HardwareModulesMenu::Fill(c);
    // Bounded by both counts, so a difference between menu and item table can't index past either.
    for (int i = 0; i < items.size() && i < HardwareModulesMenu::ItemCount; ++i)
        setItem(items[i], filled[size_t(i)]);
}

// An item of the menu: the module's window, with the link counted busy meanwhile.
void Slot0Click(ShellContext *main, QAction *item)
{
    TGlobEnv *env = &main->Env();
    ++main->State().BusyCount;
    ModuleMenu::Link link;
    link.owner = main->Window();
    link.port = main->Session().Port();
    link.gii = main->Session().GIIPlcAccess();
    link.station = main->Session().Station(env->Station);
    TAppProgram *program = main->Program();
    // Without an open project the module window gets no configuration to work on.
    link.hardware = program && program->IsProjectOpen() ? program->GetControllerConfig() : nullptr;
    const int r = ModuleMenu::Open(link, env->Generation, item->data().toInt());
    // Released before a failure is shown, so the link is no longer counted busy while that message
    // is up. Every path has to pass here, or the count would stay raised.
    --main->State().BusyCount;
    if (r != 0)
        ControllerFailure::Show(link.port, link.station, r);
    platform::postMessage(main->Window(), MsgStatus, 6);
}

void installModulesMenu(ShellContext &window)
{
    QMenu *menu = window.menu(QStringLiteral("MnHdwAjt"));
    if (!menu)
        return;
    ShellContext *main = &window;
    // The actions are created once and only refilled later, so each click connection is made a
    // single time.
    for (int i = 0; i < HardwareModulesMenu::ItemCount; ++i) {
        auto *a = menu->addAction(QString());
        a->setObjectName(QStringLiteral("Slot%1").arg(i));
        setItem(a, HardwareModulesMenu::Item());
        QObject::connect(a, &QAction::triggered, main->Window(), [main, a] { Slot0Click(main, a); });
    }
    QObject::connect(menu, &QMenu::aboutToShow, main->Window(), [main, menu] { MnHdwAjtClick(main, menu); });
}

QString pictureFolder(const TGlobEnv *env)
{
    // The parts are joined as they are, so ProgramFolder() has to end with a separator.
    return env->ProgramFolder() + WithSeparator(env->ImagesDir);
}

// The project's hardware dialogs in the main window's Project menu.
constexpr MainWindowActionRow HardwareActions[] = {
    {"AcCtrlSetup", "MNProj", "&Configuração do equipamento...||&Equipment configuration...", 41210, "", true},
    {"AcAppSetup", "MNProj", "Configuração do &programa...||Pro&gram setup...", 41220, "", true},
    {"acSecurity", "MNProj", "Se&gurança...||Securit&y...", 41245, "", true},
};

} // namespace

void InstallHardwareConfiguration()
{
    MainWindowExtensions::Register([](ShellContext &window) {
        installModulesMenu(window);
        window.AddActions(HardwareActions);
        connectProjectDialog(
            window, "AcCtrlSetup",
            [](ShellContext *main, TAppProgram *program) {
                TGlobEnv *env = &main->Env();
                // Without the equipment database no dialog opens, and the false keeps the main
                // window from refreshing.
                if (!env->PlcDb)
                    return false;
                TFmEqpCfg dialog(main->Window(), program, env->PlcDb, pictureFolder(env));
                bindHelp(dialog, main, TFmEqpCfg::HelpContext);
                dialog.FormShow();
                return dialog.exec() == QDialog::Accepted;
            },
            true);
        connectProjectDialog(
            window, "AcAppSetup",
            [](ShellContext *main, TAppProgram *program) {
                TFmAppSet dialog(main->Window(), program);
                bindHelp(dialog, main, TFmAppSet::HelpContext, dialog.BtHelp);
                return dialog.exec() == QDialog::Accepted;
            },
            true);
        connectProjectDialog(
            window, "acSecurity",
            [](ShellContext *main, TAppProgram *program) {
                TGlobEnv *env = &main->Env();
                // The dialog writes the new protection state and mask directly into the
                // environment. The false below means that its OK sends the main window no refresh
                // message from here.
                TfmSecurity dialog(main->Window(), program, env->ProjectLocked, env->PermissionMask);
                bindHelp(dialog, main, TfmSecurity::HelpContext);
                return dialog.exec() == QDialog::Accepted;
            },
            false);
    });
}
