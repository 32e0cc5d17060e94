/*
 * Lists the controllers found on the network and lets the user make one signal or edit its setup.
 * The constructor opens the network access and posts an event that runs the first search, whose
 * results fill the grid once it returns. Selecting a row sets m_selectedRow, and DeviceCommand
 * takes the target MAC from that row. Editing runs as a chain of identify, read, setup window and
 * write, which stops at the first failure or when the window is cancelled.
 */
#include "devsetup/ui/TfmGIIIDeviceEthCfg.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/DeviceRecords.h"
#include "devsetup/NetworkSearchSettings.h"
#include "devsetup/ui/DeviceSearchForm.h"
#include "devsetup/ui/EventLoopWaiter.h"
#include "devsetup/ui/TfmLaterDeviceComCfg.h"
#include "support/AddressText.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kTxtCaption = 17040, kTxtSocketFailed = 16296, kTxtNotFound = 16285, kTxtRestartNeeded = 16274;
constexpr int kCmdSignal = 152, kCmdIdentify = 142, kCmdReadSetup = 158, kCmdWriteSetup = 157;
constexpr int kShortWaitMs = 500, kWriteWaitMs = 1000;
constexpr int kEthernetTab = 2;
constexpr int kGIIIIdentVersion = 2000;
// Has to differ from 0 and from the -1 that DeviceCommand returns without a usable MAC, since
// acViewSetupExecute shows no message for this value alone.
constexpr int kCancelled = -2; // the setup window was closed without OK

// Pairs of text id and width. Code below depends on the order: the MAC is in column 3, where
// selectedMac reads it, and AddDeviceRow supplies its texts in the same sequence.
constexpr SetupForm::GridColumn kColumns[6] = {
    {16283, 75}, {16279, 85}, {16272, 60}, {16282, 130}, {16271, 110}, {16277, 200}};
constexpr int kPanelWidths[5] = {100, 100, 120, 120, 50};

} // namespace

TfmGIIIDeviceEthCfg::TfmGIIIDeviceEthCfg(QWidget *owner)
    : QDialog(owner)
    , m_access(this)
{
    setObjectName(QStringLiteral("fmGIIIDeviceEthCfg"));
    setWindowTitle(LoadText(kTxtCaption));
    setProperty("helpContext", 16130);
    const NetworkSearchSettings &net = CurrentNetworkSearchSettings();
    m_access.SetTarget(net.broadcast, net.devicePort);
    m_access.SetWaiter(EventLoopWaiter(&m_access, &TDeviceNetAccess::datagramArrived));

    // The column widths add up to 75 + 85 + 60 + 130 + 110 + 200 = 660, so the pages are asked for
    // 680.
    int width = 0;
    for (const SetupForm::GridColumn &c : kColumns)
        width += c.width;
    // Row 0 of the grid is its heading; devices are listed from row 1, so the table's
    // own header stands for row 0 and table row r shows grid row r + 1.
    const SetupForm::SearchPages search = SetupForm::AddSearchPages(this, "pcSearch", kColumns, width + 20);
    pcSearch = search.pages;
    tbSearch = search.search;
    sgDev = search.grid;
    sgDev->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sgDev, &QTableWidget::cellClicked, this, [this](int row, int) { sgDevSelectCell(row); });
    pcSearch->addTab(tbSearch, LoadText(60563));

    acBuzzerDevice = new QAction(LoadText(60584), this);
    acBuzzerDevice->setObjectName(QStringLiteral("acBuzzerDevice"));
    acViewSetup = new QAction(LoadText(60585), this);
    acViewSetup->setObjectName(QStringLiteral("acViewSetup"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(acBuzzerDevice);
    PopupMenu1->addAction(acViewSetup);
    connect(acBuzzerDevice, &QAction::triggered, this, &TfmGIIIDeviceEthCfg::acBuzzerDeviceExecute);
    connect(acViewSetup, &QAction::triggered, this, &TfmGIIIDeviceEthCfg::acViewSetupExecute);
    connect(sgDev, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The row under the pointer is selected first, so the menu acts on the device that was
        // clicked. Below the last row rowAt gives -1, and the earlier selection stays in force.
        const int row = sgDev->rowAt(at.y());
        if (row >= 0)
            sgDevSelectCell(row);
        // Sets the enabled state of the two actions and so has to come before the menu opens.
        PopupMenu1Popup();
        PopupMenu1->popup(sgDev->viewport()->mapToGlobal(at));
    });

    auto *buttons = new QDialogButtonBox(this);
    btSearch = buttons->addButton(LoadText(60586), QDialogButtonBox::ActionRole);
    btSearch->setObjectName(QStringLiteral("btSearch"));
    btOk = buttons->addButton(LoadText(60583), QDialogButtonBox::AcceptRole);
    btOk->setObjectName(QStringLiteral("btOk"));
    for (QPushButton *b : {btSearch, btOk})
        b->setAutoDefault(false);
    connect(btSearch, &QPushButton::clicked, this, &TfmGIIIDeviceEthCfg::btSearchClick);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    layout()->addWidget(buttons);

    const SetupForm::SearchStatus status = SetupForm::AddSearchStatus(this, panels, kPanelWidths, "pBar");
    StatusBar1 = status.bar;
    pBar = status.progress;

    if (const int rc = TranslateComponentTree(this); rc != 0)
        ShowMessageId(rc);
    // The result is not tested here; btSearchClick asks IsOpen and shows the message when there is
    // no socket.
    m_access.Open();
    // Posted so that the search starts from the event loop, after the constructor has finished.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(MsgStartSearch)));
}

bool TfmGIIIDeviceEthCfg::event(QEvent *e)
{
    if (int(e->type()) == MsgStartSearch) {
        btSearchClick();
        return true;
    }
    return QDialog::event(e);
}

// Locks the grid and both buttons for the length of a search, and starts the progress bar again
// from 0 on a scale of 100.
void TfmGIIIDeviceEthCfg::setSearching(bool on)
{
    sgDev->setEnabled(!on);
    btSearch->setEnabled(!on);
    btOk->setEnabled(!on);
    if (on) {
        pBar->setRange(0, 100);
        pBar->setValue(0);
        pBar->show();
    } else {
        pBar->hide();
    }
}

void TfmGIIIDeviceEthCfg::btSearchClick()
{
    if (!m_access.IsOpen()) {
        ShowMessageId(kTxtSocketFailed);
        return;
    }
    setSearching(true);
    for (QLabel *p : panels)
        p->clear();
    sgDev->clearContents();
    sgDev->setRowCount(1);
    // The rows have just been cleared, so an old index would point at no device or, after the
    // search, at a different one.
    m_selectedRow = -1;
    // The callback moves the bar by 5 at a time while the search runs. The devices come back
    // together at the end, and entry i goes to row i.
    const std::vector<DeviceNetSearch::FoundDevice> found = m_access.Search([this] { StepProgress(5); });
    for (size_t i = 0; i < found.size(); ++i)
        AddDeviceRow(int(i), found[i]);
    // The controls are released before the message, so the window is already usable when the user
    // closes it.
    setSearching(false);
    if (found.empty())
        ShowMessageId(kTxtNotFound);
}

void TfmGIIIDeviceEthCfg::StepProgress(int step)
{
    SetupForm::StepProgress(pBar, step);
}

void TfmGIIIDeviceEthCfg::AddDeviceRow(int index, const DeviceNetSearch::FoundDevice &device)
{
    SetupForm::SetDeviceRow(sgDev, index,
                            {DeviceModelName(device.modelCode), FirmwareKindName(device.firmwareKind),
                             FormatFirmwareVersionText(device.firmwareVersion), MacToText(device.mac.data()),
                             device.kind == 4 ? IpToText(device.ip) : QStringLiteral("--"), device.name});
}

void TfmGIIIDeviceEthCfg::sgDevSelectCell(int row)
{
    // Column 3 holds the MAC. When the row is turned down, the earlier selection and its panels
    // stay as they are.
    if (!SetupForm::SelectDeviceRow(sgDev, row, 3))
        return;
    m_selectedRow = row;
    const auto cell = [this, row](int c) { return sgDev->item(row, c) ? sgDev->item(row, c)->text() : QString(); };
    panels[0]->setText(cell(0));
    panels[1]->setText(cell(1));
    panels[2]->setText(QStringLiteral("Firmware V-") + cell(2));
    panels[3]->setText(cell(3));
    panels[4]->setText(cell(4));
}

void TfmGIIIDeviceEthCfg::PopupMenu1Popup()
{
    // The heading row cannot be chosen; the view item needs a device row.
    acViewSetup->setEnabled(m_selectedRow >= 0);
    acBuzzerDevice->setEnabled(m_selectedRow >= 0);
}

// False means that no row is selected, the cell has no item or its text does not convert to six
// bytes. The caller must not use mac in that case.
bool TfmGIIIDeviceEthCfg::selectedMac(std::array<uint8_t, 6> &mac) const
{
    const QTableWidgetItem *item = m_selectedRow >= 0 ? sgDev->item(m_selectedRow, 3) : nullptr;
    return item && TextToMacBytes(item->text(), mac.data()) == 0;
}

// Looks up the address from the selected row at each call. Without a usable one it returns -1 and
// sends nothing; otherwise the result is that of m_access, with 0 for success.
int TfmGIIIDeviceEthCfg::DeviceCommand(int command, const QByteArray &data, int expected, QByteArray &reply,
                                       int timeoutMs)
{
    std::array<uint8_t, 6> mac{};
    if (!selectedMac(mac))
        return -1;
    return m_access.DeviceCommand(command, data, mac, expected, reply, timeoutMs);
}

void TfmGIIIDeviceEthCfg::acBuzzerDeviceExecute()
{
    if (m_selectedRow < 0)
        return;
    QByteArray reply;
    if (const int rc = DeviceCommand(kCmdSignal, QByteArray(1, 'B'), 0, reply, kShortWaitMs); rc != 0)
        ShowMessageId(rc);
}

void TfmGIIIDeviceEthCfg::acViewSetupExecute()
{
    if (m_selectedRow < 0)
        return;
    btSearch->setEnabled(false);
    btOk->setEnabled(false);
    // The bar's range of 150 matches the three steps of 50 below, made after identifying, after
    // reading and after writing.
    pBar->setRange(0, 150);
    pBar->setValue(0);
    pBar->show();
    // Kept in a lambda so that an early return from a step still reaches the code after it, which
    // enables the buttons and hides the bar.
    const auto run = [this]() -> int {
        QByteArray ident;
        if (const int rc = DeviceCommand(kCmdIdentify, {}, DeviceDesc::Size, ident, kShortWaitMs); rc != 0)
            return rc;
        StepProgress(50);
        // The version is the first 16-bit little-endian number of the identification and decides
        // the record format: 1999 takes the converting branch, 2000 the direct one.
        const int version = LeReader(ident).i16();
        QByteArray wire;
        if (const int rc = DeviceCommand(kCmdReadSetup, {}, SetupBase::Size, wire, kShortWaitMs); rc != 0)
            return rc;
        StepProgress(50);
        QByteArray toWrite;
        if (version < kGIIIIdentVersion) {
            // Older devices use a different layout on the wire. Identification and setup are
            // converted for the window, and the edited record is converted back before writing.
            QByteArray description, record;
            if (const int rc = DeviceIdentFromWire(ident, description); rc != 0)
                return rc;
            if (const int rc = SetupBaseFromWire(wire, record); rc != 0)
                return rc;
            TfmDuoDeviceComCfg window(this, kEthernetTab, description, record);
            if (window.exec() != QDialog::Accepted)
                return kCancelled;
            if (const int rc = SetupBaseToWire(record, toWrite); rc != 0)
                return rc;
        } else {
            // From version 2000 on the window edits the bytes as they were read, and they go back
            // without conversion.
            QByteArray record = wire.left(SetupBase::Size);
            TfmGIIIDeviceComCfg window(this, kEthernetTab, ident, record);
            if (window.exec() != QDialog::Accepted)
                return kCancelled;
            toWrite = record;
        }
        QByteArray none;
        // Reached only after the window was accepted, so cancelling leaves the device unwritten.
        // Writing is given 1000 ms, twice the wait of the reads.
        if (const int rc = DeviceCommand(kCmdWriteSetup, toWrite, 0, none, kWriteWaitMs); rc != 0)
            return rc;
        StepProgress(50);
        return 0;
    };
    // Zero means the setup was written, and the user is told that a restart is needed. A cancelled
    // window ends silently, and other codes are shown as messages.
    const int rc = run();
    if (rc == 0)
        ShowMessageId(kTxtRestartNeeded);
    else if (rc != kCancelled)
        ShowMessageId(rc);
    btSearch->setEnabled(true);
    btOk->setEnabled(true);
    pBar->hide();
}
