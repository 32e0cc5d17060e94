/*
 * Shows the loader orders pending in a controller's setup base as five check boxes and writes the
 * edited set back. The constructor does the reading in a fixed order: generation, identity, setup
 * base. A step that fails or rules the controller out returns early, with the boxes and the send
 * button still off. BtCmdClick later edits a copy of the base read there, so it depends on that
 * sequence having run. Reading and writing must use the same bit positions.
 */
#include "devsetup/ui/TFmLoaderFunc.h"

#include "comm/PortFailureText.h"
#include "comm/TControllerAccess.h"
#include "comm/TMplComPort.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace SetupForm;

namespace {
constexpr int TxNoSupport = 19272;
constexpr int TxSent = 19978;
constexpr int TxNotOffered = 16909;
constexpr int kMinLoaderMajor = 2;
constexpr int kResetHint = 58704;
constexpr int kActiveHint = 58705;
} // namespace

TFmLoaderFunc::TFmLoaderFunc(QWidget *owner, int station, TMplComPort *port)
    : QDialog(owner)
    , m_station(station)
    , m_port(port)
{
    setObjectName(QStringLiteral("FmLoaderFunc"));
    setWindowTitle(Lang("Comandos do modo Loader||Loader-mode commands"));
    setProperty("helpContext", 41540);
    auto *top = new QVBoxLayout(this);
    // Each box starts disabled and stays so until the constructor reaches enableOrders. A hint of
    // 0 means no tooltip, as for CbClearNVR.
    const auto box = [this, top](const char *name, const char *caption, int hint) {
        auto *c = new QCheckBox(Lang(caption), this);
        c->setObjectName(QString::fromLatin1(name));
        if (hint)
            c->setToolTip(LoadText(hint));
        c->setEnabled(false);
        top->addWidget(c);
        return c;
    };
    CbIniSetup = box("CbIniSetup", "Inicializa base de setup do controlador||Reset the controller setup base", kResetHint);
    CbIniCom = box("CbIniCom", "Inicializa canais seriais com os valores default||Reset the serial channels to their defaults",
                   kResetHint);
    CbClearDb = box("CbClearDb", "Inicializa Banco de dados em Flash||Clear the flash data base", kResetHint);
    CbDelApp = box("CbDelApp", "Elimina o programa de aplicação corrente||Delete the current application program",
                   kActiveHint);
    CbClearNVR = box("CbClearNVR", "Inicializa base não volátil da aplicação corrente||Clear the application's non-volatile base", 0);
    LbState = new QLabel(this);
    LbState->setObjectName(QStringLiteral("LbState"));
    LbState->setWordWrap(true);
    top->addWidget(LbState);
    auto *buttons = new QDialogButtonBox(this);
    BtCmd = buttons->addButton(Lang("Envia comando||Send command"), QDialogButtonBox::ActionRole);
    BtCmd->setObjectName(QStringLiteral("BtCmd"));
    BtCmd->setEnabled(false);
    BtClose = buttons->addButton(Lang("&Fecha||&Close"), QDialogButtonBox::AcceptRole);
    BtClose->setObjectName(QStringLiteral("BtClose"));
    // Return closes the window by default instead of sending orders to the controller.
    BtClose->setDefault(true);
    top->addWidget(buttons);
    connect(BtCmd, &QPushButton::clicked, this, [this] { BtCmdClick(); });
    // Only the button with the accept role raises this signal; the send button has the action role
    // and leaves the window open. The result tells the caller whether the loader takes commands.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(m_noSupport ? NoCommandSupport : Accepted); });
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);

    // The reads wait for their answers with the windows free (the port component's event
    // loop, which leaves user input for later).
    TMplComPort::AwaitScope awaited(m_port);
    PlcIdentStruct ident;
    int rc = m_port ? m_port->ReadDeviceGeneration(m_station, ident) : -1;
    if (rc != 0) {
        // Without the generation no order can be offered; "&Fecha" stays usable.
        LbState->setText(PortFailureText::causeSentenceOnPort(m_port, rc, m_station));
        return;
    }
    // Stored before the test, so Generation() reports the value even when no order is offered.
    m_generation = ident.generation;
    if (m_generation != 1) {
        // Where the later generations keep their order word is not known here: offer
        // nothing rather than write a guessed place of their setup records.
        LbState->setText(LoadText(TxNotOffered));
        return;
    }
    m_access = std::make_unique<TControllerAccess>(m_port);
    IdBlockGI id;
    // The setup base is read only once the identity has been read, and rc keeps the first failure.
    rc = m_access->ReadIdentity(m_station, id);
    if (rc == 0)
        rc = m_access->ReadSetupBase(m_station, m_base);
    // A corrupted setup base does not end the sequence: the version test still runs and the orders
    // can still be offered. Another failure is shown and leaves the controls off.
    if (rc != 0 && rc != TControllerAccess::CorruptedSetup) {
        PortFailureText::showStatus(m_port, m_station, rc);
        return;
    }
    if (id.firmwareMajor() < kMinLoaderMajor) {
        // Said here; the caller announces it once more when the window closes.
        LbState->setText(LoadText(TxNoSupport));
        m_noSupport = true;
        return;
    }
    enableOrders(true);
    // The ticks show the orders already pending. These masks must match the ones BtCmdClick
    // writes, or a box would show one order and send another.
    CbIniSetup->setChecked(m_base.flags & 0x01);
    CbIniCom->setChecked(m_base.flags & 0x02);
    CbClearDb->setChecked(m_base.flags & 0x04);
    CbDelApp->setChecked(m_base.setupByte38 & 0x01);
    CbClearNVR->setChecked(m_base.setupByte38 & 0x02);
}

// Defined here because the header only forward-declares TControllerAccess, and the unique_ptr
// needs the complete type to delete it.
TFmLoaderFunc::~TFmLoaderFunc() = default;

void TFmLoaderFunc::enableOrders(bool on)
{
    for (QCheckBox *c : {CbIniSetup, CbIniCom, CbClearDb, CbDelApp, CbClearNVR})
        c->setEnabled(on);
    BtCmd->setEnabled(on);
}

void TFmLoaderFunc::BtCmdClick()
{
    // There is no access object when the generation could not be read or is not 1.
    if (!m_access)
        return;
    // The orders go back in the layout they were read in: byte 28 bits 0-2, byte 38 bits 0-1.
    SetupBaseGI base = m_base;
    // Only the three order bits are replaced. With flags 0x5A and just the first and third boxes
    // ticked, the mask leaves 0x58 and the result is 0x5D: the old bit 1 order is withdrawn and
    // the upper bits are kept.
    base.flags = uint8_t((base.flags & ~0x07) | (CbIniSetup->isChecked() ? 1 : 0) | (CbIniCom->isChecked() ? 2 : 0)
                         | (CbClearDb->isChecked() ? 4 : 0));
    base.setupByte38 = uint8_t((base.setupByte38 & ~0x03) | (CbDelApp->isChecked() ? 1 : 0)
                               | (CbClearNVR->isChecked() ? 2 : 0));
    BtCmd->setEnabled(false);
    BtClose->setEnabled(false);
    // Events run during the write, so the window may be destroyed before the call returns. The
    // guard is tested before a member is touched again.
    const QPointer<TFmLoaderFunc> self(this);
    int rc = -1;
    {
        // The write waits for its answer with the windows free, the buttons off.
        TMplComPort::AwaitScope awaited(m_port);
        rc = m_access->WriteSetupBase(m_station, base);
    }
    if (!self)
        return;
    // m_base follows the controller only after a successful write; a failed one leaves the last
    // known base for the next attempt.
    if (rc == 0)
        m_base = base;
    QCoreApplication::processEvents();
    if (!self)
        return;
    if (Wait) {
        Wait(2000);
    } else {
        // The local loop keeps painting and timers going for two seconds while clicks and keys are
        // held back.
        QEventLoop loop;
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (rc == 0)
        ShowMessageId(TxSent);
    else
        PortFailureText::showStatus(m_port, m_station, rc);
    BtCmd->setEnabled(true);
    BtClose->setEnabled(true);
}
