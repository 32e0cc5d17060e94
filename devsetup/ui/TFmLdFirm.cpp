/*
 * Downloads firmware, library and loader images into a controller's memory pages and switches the
 * controller between those pages. The button handlers run inside awaited() and lead to Refresh,
 * which rereads the controller and sets the labels, the page choice and part of the buttons. The
 * later steps rely on that state: the file choosers use m_ident, and the downloads take their
 * starting page from RgPagina. Images go through program, page changes through switchPage, and a
 * later step runs only while the status is still 0. m_outcome collects the result and alone
 * decides what done() returns to the caller.
 */
#include "devsetup/ui/TFmLdFirm.h"

#include "comm/PortFailureText.h"
#include "comm/TControllerAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TFlashF010.h"
#include "devsetup/FirmwareFileKinds.h"
#include "devsetup/ui/SetupFormHelpers.h"
#include "platform/MessageEvent.h"
#include "support/FilledText.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace SetupForm;
using FirmwareFileKinds::Kind;

namespace {

// The window framework's own file dialog: F1 in it opens this window's page.
constexpr QFileDialog::Options FileDialogOptions = QFileDialog::DontUseNativeDialog;

// Text ids for LoadText and ShowMessageId. Download also returns TxNoFirmware and TxAllFiles as
// its status, so a nonzero result there may be a text id instead of a communication status.
enum : int {
    TxConfirmDownload = 19260, TxNoFirmware = 19261, TxConfirmPage = 19263, TxPageRefused = 19264,
    TxActivate = 19265, TxLibraryPage = 19266, TxConfirmLoader = 19269, TxAllFiles = 19271, TxAutoFound = 19879,
    TxLoadingLibrary = 19880, TxLoadingFirmware = 19881, TxDone = 19882, TxGiveFiles = 19883, TxPressLoad = 19884,
    TxNoLink = 19885, TxChooseFirmware = 19886, TxChooseLibrary = 19887, TxChooseLoader = 19891,
    TxSpareLoader = 19893, TxLoadingLoader = 19894, TxLoaderFailed = 19895, TxLoaderDone = 19896,
    TxPressLoader = 19897, TxNoInfo = 19898,
};
// Page numbers serve three purposes with the same values: the mode for RestartInMode, the bank for
// EraseAndProgram and the item index in RgPagina. Page 1 has no constant and appears as a plain 1
// in the loader download.
constexpr int kApplicationPage = 3;
constexpr int kLibraryPage = 2;
constexpr int kLoaderPage = 0;

bool yes(int id)
{
    return ShowMessageId(id) == MrYes;
}

} // namespace

// The widgets must exist before the translation and the first Refresh, since both work on them. In
// flags, bits 0 to 3 permit a change to the page of that number, bit 8 starts the automatic
// search, bit 9 allows a download with just one of the two files, and bits 10 and 11 show the
// Advanced and Loader tabs.
TFmLdFirm::TFmLdFirm(QWidget *owner, int flags, const QString &folder, int station, TControllerAccess *access)
    : QDialog(owner)
    , m_flags(flags)
    , m_folder(folder)
    , m_station(station)
    , m_access(access)
    , m_flash(std::make_unique<TFlashF010>(access, station, flags))
{
    setObjectName(QStringLiteral("FmLdFirm"));
    setWindowTitle(Lang("Download de Firmware||Firmware download"));
    setProperty("helpContext", HelpContext);
    build();
    if (const int rc = TranslateComponentTree(this))
        ShowMessageId(rc);
    Pages->setTabVisible(Pages->indexOf(TabAdv), m_flags & (1 << 10));
    Pages->setTabVisible(Pages->indexOf(TabLoader), m_flags & (1 << 11));
    // The first Refresh fills m_ident, which the automatic search and the file choosers need to
    // pick masks and filters for the model.
    awaited([this] { Refresh(); });
    // Posted instead of called, so the search and its question come only after the constructor has
    // returned and events are being handled.
    if (m_flags & (1 << 8))
        platform::postMessage(this, MsgAutoSearch);
}

// Defined here because the unique_ptr in m_flash needs the complete TFlashF010 type to delete it.
TFmLdFirm::~TFmLdFirm() = default;

// Creates the three tabs and connects the buttons. Handlers that talk to the controller are
// wrapped in awaited(), and a new one needs the same wrapping to keep the window repainting while
// it waits.
void TFmLdFirm::build()
{
    auto *top = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    top->addWidget(Pages);
    const auto button = [](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QPushButton(text, parent);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    TabFirm = new QWidget(Pages);
    TabFirm->setObjectName(QStringLiteral("TabFirm"));
    Pages->addTab(TabFirm, QStringLiteral("Firmware"));
    auto *files = new QGroupBox(Lang(" Arquivos de Download || Download files "), TabFirm);
    Ed_MCF = Edit(files, "Ed_MCF");
    Ed_MCL = Edit(files, "Ed_MCL");
    Ed_MCF->setReadOnly(true);
    Ed_MCL->setReadOnly(true);
    BtAplic = button(files, "BtAplic", QStringLiteral("..."));
    BtLib = button(files, "BtLib", QStringLiteral("..."));
    {
        auto *g = new QGridLayout(files);
        g->addWidget(new QLabel(Lang("Aplicação:||Application:"), files), 0, 0);
        g->addWidget(Ed_MCF, 0, 1);
        g->addWidget(BtAplic, 0, 2);
        g->addWidget(new QLabel(Lang("Biblioteca:||Library:"), files), 1, 0);
        g->addWidget(Ed_MCL, 1, 1);
        g->addWidget(BtLib, 1, 2);
    }
    auto *ctrl = new QGroupBox(Lang(" Controlador || Controller "), TabFirm);
    EdCtName = Edit(ctrl, "EdCtName");
    EdId = Edit(ctrl, "EdId");
    EdVer = Edit(ctrl, "EdVer");
    for (QLineEdit *e : {EdCtName, EdId, EdVer})
        e->setReadOnly(true);
    {
        auto *f = new QFormLayout(ctrl);
        f->addRow(Lang("Modelo:||Model:"), EdCtName);
        f->addRow(QStringLiteral("Firmware:"), EdId);
        f->addRow(Lang("Versão:||Version:"), EdVer);
    }
    LbMsg = new QLabel(TabFirm);
    LbMsg->setObjectName(QStringLiteral("LbMsg"));
    PBar = new QProgressBar(TabFirm);
    PBar->setObjectName(QStringLiteral("PBar"));
    BtActFirm = button(TabFirm, "BtActFirm", Lang("&Ativa Programa||&Activate program"));
    BtLoadF = button(TabFirm, "BtLoadF", Lang("&Inicia Download||&Start download"));
    // Both stay disabled until Refresh has identified the controller; the download also needs
    // enough files, and activation needs a page other than the application's.
    BtActFirm->setEnabled(false);
    BtLoadF->setEnabled(false);
    {
        auto *g = new QGridLayout(TabFirm);
        g->addWidget(files, 0, 0, 1, 2);
        g->addWidget(ctrl, 1, 0, 1, 2);
        g->addWidget(LbMsg, 2, 0, 1, 2);
        g->addWidget(PBar, 3, 0, 1, 2);
        g->addWidget(BtActFirm, 4, 0);
        g->addWidget(BtLoadF, 4, 1);
    }
    TabAdv = new QWidget(Pages);
    TabAdv->setObjectName(QStringLiteral("TabAdv"));
    Pages->addTab(TabAdv, Lang("Avançado||Advanced"));
    // The order of the items is fixed by the page numbers, because the item index is passed on as
    // the page: Loader 0, Flash DB 1, Library 2, Application 3.
    RgPagina = Radio(TabAdv, "RgPagina", Lang(" Página de Memória || Memory page "),
                     {QStringLiteral("Loader"), QStringLiteral("Flash DB"), Lang("Biblioteca||Library"), Lang("Aplicação||Application")});
    BtNewPage = button(TabAdv, "BtNewPage", Lang("Altera &página de memória||Change memory &page"));
    BtCpRefresh = button(TabAdv, "BtCpRefresh", Lang("&Atualiza status da página||&Refresh page status"));
    {
        auto *g = new QGridLayout(TabAdv);
        g->addWidget(RgPagina, 0, 0, 3, 1);
        g->addWidget(BtNewPage, 0, 1);
        g->addWidget(BtCpRefresh, 1, 1);
    }
    TabLoader = new QWidget(Pages);
    TabLoader->setObjectName(QStringLiteral("TabLoader"));
    Pages->addTab(TabLoader, QStringLiteral("Loader"));
    LbLoMsg = new QLabel(TabLoader);
    LbLoMsg->setObjectName(QStringLiteral("LbLoMsg"));
    PbLoader = new QProgressBar(TabLoader);
    PbLoader->setObjectName(QStringLiteral("PbLoader"));
    BtNewLoader = button(TabLoader, "BtNewLoader", QStringLiteral("Download Loader"));
    {
        auto *v = new QVBoxLayout(TabLoader);
        v->addWidget(LbLoMsg);
        v->addWidget(PbLoader);
        v->addWidget(BtNewLoader);
        v->addStretch();
    }
    auto *buttons = new QDialogButtonBox(this);
    BtCpOk = buttons->addButton(Lang("&Fecha||&Close"), QDialogButtonBox::AcceptRole);
    BtCpOk->setObjectName(QStringLiteral("BtCpOk"));
    BtCpOk->setDefault(true);
    top->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(BtAplic, &QPushButton::clicked, this, [this] { awaited([this] { BtAplicClick(); }); });
    connect(BtLib, &QPushButton::clicked, this, [this] { awaited([this] { BtLibClick(); }); });
    connect(BtLoadF, &QPushButton::clicked, this, [this] { awaited([this] { BtLoadFClick(); }); });
    connect(BtActFirm, &QPushButton::clicked, this, [this] { awaited([this] { BtActFirmClick(); }); });
    connect(BtNewPage, &QPushButton::clicked, this, [this] { awaited([this] { BtNewPageClick(); }); });
    connect(BtCpRefresh, &QPushButton::clicked, this, [this] { awaited([this] { BtCpRefreshClick(); }); });
    connect(BtNewLoader, &QPushButton::clicked, this, [this] { awaited([this] { BtNewLoaderClick(); }); });
    // Compares the widget and not the index, so the order of the tabs can change. Opening the
    // Loader tab rereads the controller before its button can be used.
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        if (Pages->widget(index) == TabLoader)
            awaited([this] { TabLoaderShow(); });
    });
    resize(456, 263);
}

// Takes the message posted by the constructor and passes other events on to QDialog, which still
// needs them for its normal work.
bool TFmLdFirm::event(QEvent *e)
{
    if (platform::MessageEvent::isMessage(e) && static_cast<platform::MessageEvent *>(e)->message() == MsgAutoSearch) {
        awaited([this] { AutoSearch(); });
        return true;
    }
    return QDialog::event(e);
}

// Without an access object there is no port to ask for details, so a null port is passed along
// with the status.
void TFmLdFirm::showFailure(int status)
{
    PortFailureText::showStatus(m_access ? m_access->Port() : nullptr, m_station, status);
}

// Decides whether the download button may be enabled. With only the library chosen, flags 0x200
// (bit 9) give true, while flags 0 give false because both files are then required. With no file
// at all the answer is false whatever the flags.
bool TFmLdFirm::filesGiven() const
{
    if (m_firmware.isEmpty() && m_library.isEmpty())
        return false;
    return (m_flags & (1 << 9)) || (!m_firmware.isEmpty() && !m_library.isEmpty());
}

// Rereads identity and setup base and brings the window in line with them. Returns 0 when the
// controller was identified, even with a corrupted setup, otherwise the failing status, or -1
// without an access object.
int TFmLdFirm::Refresh()
{
    int rc = m_access ? m_access->ReadIdentity(m_station, m_id) : -1;
    if (rc == 0)
        rc = m_access->ReadSetupBase(m_station, m_setup);
    // A corrupted setup still counts as identified, so a controller in that state can be given new
    // firmware.
    m_identified = rc == 0 || rc == TControllerAccess::CorruptedSetup;
    if (!m_identified) {
        for (QLineEdit *e : {EdCtName, EdId, EdVer})
            e->setText(QStringLiteral("?"));
        LbMsg->setText(LoadText(TxNoLink));
    } else {
        TControllerAccess::FillIdentification(m_setup, m_id, m_ident);
        QString name, type, version;
        m_access->GetModelName(m_ident, name);
        TControllerAccess::GetFirmwareTypeName(m_ident, type);
        TControllerAccess::FormatFirmwareVersion(m_ident, version);
        EdCtName->setText(name);
        EdId->setText(type);
        EdVer->setText(QStringLiteral("V") + version);
        // The low three bits of byte 5 hold the current page: 0x0B & 7 is 3, the application. This
        // replaces a choice the user made in RgPagina but has not applied.
        SetChoice(RgPagina, m_id.bytes[5] & 7);
        const bool ready = filesGiven();
        LbMsg->setText(LoadText(ready ? TxPressLoad : TxGiveFiles));
        BtLoadF->setEnabled(ready);
    }
    // The page bits are looked at only after a successful identification, as m_id is not current
    // otherwise. Activation is pointless when the application page already runs.
    BtActFirm->setEnabled(m_identified && (m_id.bytes[5] & 7) != kApplicationPage);
    RgPagina->setEnabled(m_identified);
    BtNewPage->setEnabled(m_identified);
    return m_identified ? 0 : rc;
}

// Picks the application file with filters for the identified model. ChooseFile, when set, stands
// in for the dialog. A cancelled choice gives an empty path and keeps the earlier file.
void TFmLdFirm::BtAplicClick()
{
    const auto choice = FirmwareFileKinds::ForModel(FirmwareFileKinds::Firmware, m_ident.modelCode, m_ident.firmwareType);
    const QString path = ChooseFile ? ChooseFile(LoadText(TxChooseFirmware), choice.filters, m_folder)
                                    : QFileDialog::getOpenFileName(this, LoadText(TxChooseFirmware), m_folder,
                                                                   choice.filters.join(QStringLiteral(";;")), nullptr,
                                                                   FileDialogOptions);
    if (!path.isEmpty()) {
        m_firmware = path;
        // The folder is shared with the library and loader choosers, so the next dialog opens
        // where this file was found.
        m_folder = QFileInfo(path).absolutePath();
        Ed_MCF->setText(QFileInfo(path).fileName());
    }
    // Checks the files again, so the download button becomes available as soon as enough are
    // chosen.
    Refresh();
}

// Works like BtAplicClick, but for the library file and its own filters.
void TFmLdFirm::BtLibClick()
{
    const auto choice = FirmwareFileKinds::ForModel(FirmwareFileKinds::Library, m_ident.modelCode, m_ident.firmwareType);
    const QString path = ChooseFile ? ChooseFile(LoadText(TxChooseLibrary), choice.filters, m_folder)
                                    : QFileDialog::getOpenFileName(this, LoadText(TxChooseLibrary), m_folder,
                                                                   choice.filters.join(QStringLiteral(";;")), nullptr,
                                                                   FileDialogOptions);
    if (!path.isEmpty()) {
        m_library = path;
        m_folder = QFileInfo(path).absolutePath();
        Ed_MCL->setText(QFileInfo(path).fileName());
    }
    Refresh();
}

// Looks in m_folder for files that suit the model and offers to download them at once. It ends
// silently when ForModel gives a result other than 2 or when neither file is found.
void TFmLdFirm::AutoSearch()
{
    const auto firmware = FirmwareFileKinds::ForModel(FirmwareFileKinds::Firmware, m_ident.modelCode, m_ident.firmwareType);
    if (firmware.result != 2)
        return;
    const QString f = FirmwareFileKinds::SingleMatch(m_folder, firmware.mask);
    const auto library = FirmwareFileKinds::ForModel(FirmwareFileKinds::Library, m_ident.modelCode, m_ident.firmwareType);
    const QString l = FirmwareFileKinds::SingleMatch(m_folder, library.mask);
    if (f.isEmpty() && l.isEmpty())
        return;
    // Both paths are replaced together, so a file that was not found clears an earlier choice. The
    // names then shown in the edits also fill the places in the question.
    m_firmware = f;
    m_library = l;
    Ed_MCF->setText(QFileInfo(f).fileName());
    Ed_MCL->setText(QFileInfo(l).fileName());
    const QStringList names{Ed_MCF->text(), Ed_MCL->text()};
    const bool go =
        ShowMessageIdFilled(TxAutoFound, [&](const QString &t) { return FillTextPlaces(t, names); }) == MrYes;
    // Needed before Download, which takes the starting page from RgPagina. If the user declined,
    // the files stay chosen and can be loaded with the button.
    Refresh();
    if (go && Download(true) == 0)
        done(QDialog::Accepted);
}

void TFmLdFirm::awaited(const std::function<void()> &command)
{
    // The requests of the command wait for their answers in the port component's event
    // loop, which leaves user input for later: the windows repaint and answer the window
    // manager while the controller takes its time or does not answer.
    TMplComPort::AwaitScope awaitedRequests(m_access ? m_access->Port() : nullptr);
    command();
}

// Restarts the controller in the given page, or returns -1 without an access object. RgPagina is
// left alone, so callers update it themselves or call Refresh.
int TFmLdFirm::switchPage(int page)
{
    return m_access ? m_access->RestartInMode(m_station, page) : -1;
}

// Waits without blocking the window: a local event loop runs until the timer ends it, and user
// input is held back until afterwards. Wait, when set, replaces the delay.
void TFmLdFirm::pause(int ms)
{
    if (Wait) {
        Wait(ms);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// Loads an image file and writes it to the given bank at the address the file supplies, with
// progress on the given bar. A file that fails to load returns its status before anything is
// erased. Callers must first have moved the controller to a page from which that bank can be
// written.
int TFmLdFirm::program(const QString &path, int bank, QProgressBar *bar)
{
    QByteArray image;
    int length = 0;
    uint32_t address = 0;
    int rc = m_flash->LoadImageFile(path, image, length, address);
    if (rc != 0)
        return rc;
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty image gets 0 to 1.
    bar->setRange(0, std::max(1, length));
    bar->setValue(0);
    m_flash->OnProgress = [bar](int done, int) {
        bar->setValue(done);
        QCoreApplication::processEvents();
    };
    rc = m_flash->EraseAndProgram(reinterpret_cast<const uint8_t *>(image.constData()), address, bank, length);
    // The callback holds a pointer to this call's bar, so it is removed once the programming ends.
    m_flash->OnProgress = nullptr;
    return rc;
}

void TFmLdFirm::BtLoadFClick()
{
    if (!yes(TxConfirmDownload))
        return;
    Download(true);
}

// Runs the whole download: save the setup base if the application was running, go to the loader,
// write library then firmware, return to the application, restore the base. The file checks repeat
// those of filesGiven because AutoSearch comes here without passing the button.
int TFmLdFirm::Download(bool)
{
    if (m_firmware.isEmpty() && m_library.isEmpty()) {
        ShowMessageId(TxNoFirmware);
        return TxNoFirmware;
    }
    if (!(m_flags & (1 << 9)) && (m_firmware.isEmpty() || m_library.isEmpty())) {
        ShowMessageId(TxAllFiles);
        return TxAllFiles;
    }
    // Kept from before the switch to the loader, because it decides later whether to return to the
    // application without asking and whether to restore the setup base.
    const int startPage = RgPagina->itemIndex();
    // program() handles pending events while it reports progress, so these two are disabled to
    // keep a click from starting another download or closing the window midway. Refresh enables
    // the first again, the end of this method the second.
    BtLoadF->setEnabled(false);
    BtCpOk->setEnabled(false);
    SetupBaseGI saved;
    // Only a controller that was running its application has its base saved, and this must happen
    // before the restart in the loader page.
    if (startPage == kApplicationPage) {
        const int rc = m_access ? m_access->ReadSetupBase(m_station, saved) : -1;
        if (rc != 0 && rc != TControllerAccess::CorruptedSetup) {
            // Without the base it would restore, the download does not start: say why.
            showFailure(rc);
            BtCpOk->setEnabled(true);
            Refresh();
            return rc;
        }
    }
    int rc = switchPage(kLoaderPage);
    if (rc == 0) {
        // From here on the controller has left its starting page, so closing reports Abort until a
        // step sets the outcome to 1.
        m_outcome = -1;
        RgPagina->setItemIndex(kLoaderPage);
        if (!m_library.isEmpty()) {
            LbMsg->setText(LoadText(TxLoadingLibrary));
            rc = program(m_library, kLibraryPage, PBar);
        }
        if (rc == 0 && !m_firmware.isEmpty()) {
            LbMsg->setText(LoadText(TxLoadingFirmware));
            rc = program(m_firmware, kApplicationPage, PBar);
        }
        // Starting from the application page, the return is automatic; from another page the user
        // is asked. After a failed write neither happens, so the controller is not sent to an
        // incompletely written application.
        if (rc == 0 && (startPage == kApplicationPage || yes(TxActivate))) {
            rc = switchPage(kApplicationPage);
            if (rc == 0)
                RgPagina->setItemIndex(kApplicationPage);
        }
    }
    // Gives the restarted controller a second before Refresh addresses it again.
    pause(1000);
    const int refresh = Refresh();
    // A failed download step takes precedence over a failed Refresh, so the message names the
    // earlier cause.
    if (rc != 0) {
        showFailure(rc);
    } else if (startPage != kApplicationPage || refresh != 0) {
        if (refresh != 0)
            ShowMessageId(refresh);
    } else {
        // The saved base goes back except for setupByte21, which keeps the value Refresh left in
        // m_setup after the download.
        SetupBaseGI restored = saved;
        restored.setupByte21 = m_setup.setupByte21;
        rc = m_access->WriteSetupBase(m_station, restored);
        if (rc == 0) {
            m_outcome = 1;
            // Set after Refresh, which writes its own prompt to the same label.
            LbMsg->setText(LoadText(TxDone));
        } else {
            showFailure(rc);
        }
    }
    BtCpOk->setEnabled(true);
    return rc;
}

// Starts the application page after a confirmation. The final Refresh reads the page back, so the
// button is disabled once the controller reports page 3.
void TFmLdFirm::BtActFirmClick()
{
    if (!yes(TxConfirmPage))
        return;
    const int rc = switchPage(kApplicationPage);
    m_outcome = rc == 0 ? 1 : -1;
    if (rc != 0)
        showFailure(rc);
    Refresh();
}

void TFmLdFirm::BtNewPageClick()
{
    const int page = RgPagina->itemIndex();
    // The index is -1 when no page is chosen, and it must be ruled out before the shift. With
    // flags 0x4, page 2 passes (1 << 2 is 4) while page 3 is refused (1 << 3 is 8).
    if (page < 0 || !(m_flags & (1 << page))) {
        ShowMessageId(TxPageRefused);
        return;
    }
    // The library page takes two confirmations, its own and the general one below.
    if (page == kLibraryPage && !yes(TxLibraryPage))
        return;
    if (!yes(TxConfirmPage))
        return;
    const int rc = switchPage(page);
    m_outcome = rc == 0 ? 1 : -1;
    if (rc != 0)
        showFailure(rc);
    Refresh();
}

void TFmLdFirm::BtCpRefreshClick()
{
    Refresh();
}

// The loader download depends on this Refresh for the model's file filter and for the starting
// page, so its button is enabled only when the controller was identified.
void TFmLdFirm::TabLoaderShow()
{
    const bool ok = Refresh() == 0;
    LbLoMsg->setText(LoadText(ok ? TxPressLoader : TxNoInfo));
    BtNewLoader->setEnabled(ok);
}

// Replaces the loader through a spare copy: the file is written to bank 1, the controller restarts
// there, and only then is page 0 rewritten and started. Page 0 is therefore never the running page
// while it is written, and a failure in the first half comes before any write to it.
void TFmLdFirm::BtNewLoaderClick()
{
    const auto choice = FirmwareFileKinds::ForModel(FirmwareFileKinds::Loader, m_ident.modelCode, m_ident.firmwareType);
    const QString path = ChooseFile ? ChooseFile(LoadText(TxChooseLoader), choice.filters, m_folder)
                                    : QFileDialog::getOpenFileName(this, LoadText(TxChooseLoader), m_folder,
                                                                   choice.filters.join(QStringLiteral(";;")), nullptr,
                                                                   FileDialogOptions);
    if (path.isEmpty() || !yes(TxConfirmLoader))
        return;
    // The loader file stays apart from the firmware file a later download would use.
    m_loader = path;
    BtNewLoader->setEnabled(false);
    const int startPage = RgPagina->itemIndex();
    // No restart is needed when the controller is already in the loader page.
    int rc = startPage == kLoaderPage ? 0 : switchPage(kLoaderPage);
    if (rc == 0) {
        LbLoMsg->setText(LoadText(TxSpareLoader));
        rc = program(m_loader, 1, PbLoader);
    }
    if (rc == 0)
        rc = switchPage(1);
    if (rc == 0) {
        LbLoMsg->setText(LoadText(TxLoadingLoader));
        rc = program(m_loader, kLoaderPage, PbLoader);
    }
    if (rc == 0)
        rc = switchPage(kLoaderPage);
    // Asked only if the application was running at the start; otherwise the controller stays in
    // the new loader.
    if (rc == 0 && startPage == kApplicationPage && yes(TxActivate))
        rc = switchPage(kApplicationPage);
    if (rc != 0) {
        showFailure(rc);
        LbLoMsg->setText(LoadText(TxLoaderFailed));
    } else {
        LbLoMsg->setText(LoadText(TxLoaderDone));
    }
    BtNewLoader->setEnabled(true);
}

// QDialog's accept() and reject() both end here, so how the window is closed makes no difference
// to the result. AutoSearch also passes through here, and its Accepted is likewise replaced by the
// outcome.
void TFmLdFirm::done(int result)
{
    // The outcome decides the modal result: -1 Abort, 0 Cancel, 1 OK.
    Q_UNUSED(result);
    QDialog::done(m_outcome == 1 ? QDialog::Accepted : m_outcome == -1 ? 3 : QDialog::Rejected);
}
