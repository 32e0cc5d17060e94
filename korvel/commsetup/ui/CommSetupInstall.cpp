/*
 * Runs the communication and device setup dialogs for the main window. One object, a QObject child
 * of that window, is registered with the shell for each entry of its table. Its dialog methods
 * build a window on the stack, run it modally and turn the outcome into a result number, copying
 * edited values back through the caller's references where there are any. Modem state reports come
 * in through a shell hook and are passed to the modem dialog while it is open. The installer
 * without arguments only registers a callback that does the installation later with the default
 * port directory.
 */
#include "korvel/commsetup/ui/CommSetupInstall.h"

#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/ui/TfmLoadFirmware.h"
#include "devsetup/SerialPortDirectory.h"
#include "comm/TControllerAccess.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmCtrlComCfg.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmLdFirm.h"
#include "devsetup/ui/TFmLoaderFunc.h"
#include "devsetup/ui/TFmModemDial.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmRtcAcs.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "devsetup/ui/TfmDeviceComCfg.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"
#include "devsetup/ui/TfmGIIIDeviceEthCfg.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "korvel/app/ControllerCommandPorts.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/ShellContext.h"

#include <QAction>
#include <QPointer>

#include <memory>

namespace {

constexpr int kOk = 1;
constexpr int kCancelled = 2;

// Anything but Accepted, closing the window included, counts as cancelled. Dialogs with result
// codes of their own call exec() themselves, since this would flatten their codes.
int modalResult(QDialog &dialog)
{
    return dialog.exec() == QDialog::Accepted ? kOk : kCancelled;
}

// The windows this installer builds, each opened modally on the main window with
// exactly what its action passes.
class SetupWindowSet : public QObject, public UnavailableSetupWindows
{
public:
    // The fallback points at a member of this object. m_livePorts is declared before m_ports, so
    // it is already constructed when its address is taken, and it lives as long as the set.
    SetupWindowSet(QWidget *owner, SerialPortDirectory *ports)
        : QObject(owner)
        , m_owner(owner)
        , m_ports(ports ? ports : &m_livePorts)
    {
    }

    int ScpCfg(ScpCommSettings &record, int &ownError) override
    {
        TFmScpCfg window(m_owner, record, m_ports);
        const int result = modalResult(window);
        // Copied out on every outcome, cancel included, because the window is gone once the method
        // returns.
        ownError = window.OwnError();
        // Confirmed as they stand, the settings still reopen the port.
        return window.ConfirmedUnchanged() ? kOk : result;
    }
    int PrgPcSta(int &station) override
    {
        TFmPrgPcSta window(m_owner, station);
        const int result = modalResult(window);
        // A cancelled dialog leaves the caller's station number as it was.
        if (result == kOk)
            station = window.Station();
        return result;
    }
    int ModemDial(ModemDialRecord &record, int station, TMplComPort *port) override
    {
        TFmModemDial window(m_owner, record.phone, station, port);
        // exec() runs a nested event loop, and state reports delivered during it need the window.
        // The pointer is set just around that loop and cleared before the stack object is
        // destroyed.
        m_modemWindow = &window;
        const int result = modalResult(window);
        m_modemWindow = nullptr;
        // Tested apart from the result: a changed number goes back to the record even when the
        // dialog ends as cancelled. The flag is ORed in, so the other flags of the record survive.
        if (window.PhoneChanged()) {
            record.phone = window.Phone();
            record.flags |= ModemDialRecord::PhoneChanged;
        }
        return result;
    }
    // A modem state the worker reported, shown by the modem window while it is open.
    void ModemStateChanged(int state)
    {
        // A report that arrives with no modem dialog open is dropped.
        if (m_modemWindow)
            m_modemWindow->ShowModemState(state);
    }
    int CtrlComCfg(int, int station, int, TPlcAccess *access) override
    {
        TFmCtrlComCfg window(m_owner, station, access);
        return modalResult(window);
    }
    int DeviceComCfg(bool developer, QByteArray &record) override
    {
        TfmDeviceComCfg window(m_owner, developer, record);
        return modalResult(window);
    }
    int DuoDeviceComCfg(int type, const QByteArray &description, QByteArray &setup) override
    {
        TfmDuoDeviceComCfg window(m_owner, type, description, setup);
        return modalResult(window);
    }
    int GIIIDeviceComCfg(int type, const QByteArray &description, QByteArray &setup) override
    {
        TfmGIIIDeviceComCfg window(m_owner, type, description, setup);
        return modalResult(window);
    }
    int LdFirm(int flags, QString &folder, int station, TPlcAccess *access) override
    {
        TFmLdFirm window(m_owner, flags, folder, station, access);
        // Only Rejected is translated; any other code passes through unchanged, and Accepted
        // already equals kOk (1). The folder goes back whatever the result.
        const int result = window.exec();
        folder = window.Folder();
        return result == QDialog::Rejected ? kCancelled : result;
    }
    int DeviceEthCfg() override
    {
        TfmDeviceEthCfg window(m_owner);
        return modalResult(window);
    }
    int GIIIDeviceEthCfg() override
    {
        TfmGIIIDeviceEthCfg window(m_owner);
        return modalResult(window);
    }
    int FindS(TGIIPlcAccess *access, const std::function<bool()> &beforeSearch, int &found) override
    {
        TFmFindS window(m_owner, access);
        window.BeforeSearch = beforeSearch;
        const int result = modalResult(window);
        // A positive station is handed over however the window was closed; with zero or less, the
        // caller's value stays.
        if (window.Station() > 0)
            found = window.Station();
        return result;
    }
    int LoaderFunc(int station, TMplComPort *port) override
    {
        TFmLoaderFunc window(m_owner, station, port);
        const int result = window.exec();
        // NoCommandSupport is tested first, because the Accepted test would otherwise turn it into
        // kCancelled and the caller could not tell the two apart.
        return result == TFmLoaderFunc::NoCommandSupport ? result : result == QDialog::Accepted ? kOk : kCancelled;
    }
    int RtcAcs(int station, TMplComPort *port) override
    {
        TFmRtcAcs window(m_owner, station, port);
        return modalResult(window);
    }
    int ComTest(int station, TMplComPort *port, const std::function<bool()> &beforeExchange) override
    {
        TFmComTest window(m_owner, station, port);
        window.BeforeExchange = beforeExchange;
        return modalResult(window);
    }
    int LoadFirmware(int station, TMplComPort *port, bool option) override
    {
        TfmLoadFirmware window(m_owner, false, option, 0, station, port);
        // The value of exec() is ignored: the caller gets the window's status, not the
        // kOk/kCancelled pair.
        window.exec();
        return window.Status();
    }

    // A new dialog override also needs its entry here, since the installer registers the set only
    // for the entries listed.
    static constexpr CommSetupEntry Entries[] = {
        CommSetupEntry::ScpCfg, CommSetupEntry::PrgPcSta,     CommSetupEntry::ModemDial,   CommSetupEntry::CtrlComCfg,
        CommSetupEntry::DeviceComCfg, CommSetupEntry::DuoDeviceComCfg, CommSetupEntry::GIIIDeviceComCfg,
        CommSetupEntry::DeviceEthCfg, CommSetupEntry::GIIIDeviceEthCfg, CommSetupEntry::FindS,  CommSetupEntry::LdFirm, CommSetupEntry::LoaderFunc, CommSetupEntry::RtcAcs,       CommSetupEntry::ComTest,     CommSetupEntry::LoadFirmware};
    // Passed to the shell exactly as spelled, with both "Ac" and "ac" prefixes, so keep the case
    // when editing.
    static constexpr const char *Actions[] = {"AcCfgCom", "AcComCtr", "AcDial",     "AcFindId",
                                              "AcCfgTme", "AcComTest", "AcFirmware", "AcLoaderCmd",
                                              "acDevEthCfg", "acSearchDevice"};

private:
    QWidget *m_owner;
    LiveSerialPortDirectory m_livePorts;
    SerialPortDirectory *m_ports;
    // Null except while ModemDial is running its window.
    QPointer<TFmModemDial> m_modemWindow;
};

} // namespace

void InstallCommSetupWindows(ShellContext &shell, SerialPortDirectory *ports)
{
    // Not deleted here: the main window is the QObject parent and destroys the set with itself.
    auto *set = new SetupWindowSet(shell.Window(), ports);
    for (const CommSetupEntry e : SetupWindowSet::Entries)
        shell.SetCommSetupWindows(set, {e});
    for (const char *name : SetupWindowSet::Actions)
        shell.MakeAvailable(name);
    shell.Hooks().FirstGenFirmwareWindow = true;
    // The hook captures a bare pointer, so it may be called only while the window that owns the
    // set exists.
    shell.Hooks().ModemStateHook = [set](int state) { set->ModemStateChanged(state); };
}

void InstallCommSetupWindows()
{
    MainWindowExtensions::Register([](ShellContext &shell) { InstallCommSetupWindows(shell); });
}
