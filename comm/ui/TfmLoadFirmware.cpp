#include "comm/ui/TfmLoadFirmware.h"

#include "comm/PortFailureText.h"
#include "comm/ui/TfrLoadFirmware.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QFileInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kTitleFirmware = 22051;    // "Firmware upload [%s]"
constexpr int kChooseTitle = 22054;      // "Specify the file to be uploaded"
constexpr int kChooseFilter = 22055;     // "Firmware File (*%s)|*%s| "
constexpr int kTitleApplication = 22076; // "Application upload [%s]"
const QString kFirmwareExtension = QStringLiteral(".EFF");

QString withName(int id, const QString &path)
{
    return LoadText(id).replace(QStringLiteral("%s"), QFileInfo(path).fileName());
}

QString chooseWithDialog(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setDefaultSuffix(kFirmwareExtension.mid(1));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        return dialog.selectedFiles().front();
    return {};
}

} // namespace

std::function<QString(QWidget *, const QString &, const QString &)> TfmLoadFirmware::ChooseFile;

void TfmLoadFirmware::build(bool autoClose, int station, TMplComPort *port)
{
    setFixedSize(442, 212);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Frame = new TfrLoadFirmware(this);
    layout->addWidget(Frame);
    Frame->AutoClose = autoClose;
    Frame->Station = station;
    Frame->Port = port;
    connect(Frame, &TfrLoadFirmware::closeClicked, this, &TfmLoadFirmware::tbCloseClick);
    const int translated = TranslateComponentTree(this);
    if (translated != 0)
        ShowMessageId(translated);
}

TfmLoadFirmware::TfmLoadFirmware(QWidget *owner, bool mismatch, bool autoClose, int loadType, int station,
                                 TMplComPort *port)
    : QDialog(owner)
{
    build(autoClose, station, port);
    Frame->LoadType = loadType;
    Frame->Mismatch = mismatch;
    // F1 here and in the file choice below gives the firmware load page.
    setProperty("helpContext", FirmwareHelpContext);

    // The filter text names the extension twice: the description and the pattern.
    QString filter = LoadText(kChooseFilter).replace(QStringLiteral("%s"), kFirmwareExtension);
    filter = filter.section(QLatin1Char('|'), 0, 0);
    const QString title = LoadText(kChooseTitle);
    CodeFile = ChooseFile ? ChooseFile(this, title, filter) : chooseWithDialog(this, title, filter);
    if (CodeFile.isEmpty()) {
        platform::postMessage(this, MsgClose);
        return;
    }
    setWindowTitle(withName(kTitleFirmware, CodeFile));
    platform::postMessage(this, MsgStartFirmware, mismatch ? 0 : 1);
}

TfmLoadFirmware::TfmLoadFirmware(QWidget *owner, bool autoClose, int expectedEnvironment,
                                 const TCodeLoader::AddressList &addresses, const QString &path, int station,
                                 TMplComPort *port)
    : QDialog(owner), CodeFile(path), Addresses(addresses), ExpectedEnvironment(expectedEnvironment)
{
    build(autoClose, station, port);
    Frame->LoadType = TfrLoadFirmware::LoadTypeApplication;
    Frame->Mismatch = true;
    if (CodeFile.isEmpty()) {
        platform::postMessage(this, MsgClose);
        return;
    }
    setWindowTitle(withName(kTitleApplication, CodeFile));
    platform::postMessage(this, MsgStartApplication);
}

TfmLoadFirmware::~TfmLoadFirmware() = default;

std::unique_ptr<TfmLoadFirmware> TfmLoadFirmware::CreateForApplication(QWidget *owner, bool autoClose,
                                                                       int expectedEnvironment,
                                                                       const TCodeLoader::AddressList &addresses,
                                                                       const QString &path, int station,
                                                                       TMplComPort *port)
{
    return std::make_unique<TfmLoadFirmware>(owner, autoClose, expectedEnvironment, addresses, path, station, port);
}

int TfmLoadFirmware::RunForApplication(TMplComPort *port, int station, const QString &path, int expectedEnvironment,
                                       const TCodeLoader::AddressList &addresses,
                                       const std::function<void(int)> &onPercent, const QString &name,
                                       QWidget *owner)
{
    // The window closes by itself after a good load: the compile run goes on.
    std::unique_ptr<TfmLoadFirmware> window =
        CreateForApplication(owner, true, expectedEnvironment, addresses, path, station, port);
    window->Frame->OnPercent = onPercent;
    window->SetApplicationName(name);
    if (!owner) {
        window->exec();
        return window->Status();
    }
    // A window of the modal owner, not modal itself: both take input while the blocks
    // are written, the other windows none (the owner's modality keeps it from them).
    QEventLoop loop;
    connect(window.get(), &QDialog::finished, &loop, &QEventLoop::quit);
    window->show();
    if (window->isVisible())
        loop.exec();
    return window->Status();
}

TfmLoadFirmware::BlockLoaderFunction TfmLoadFirmware::BlockLoader(std::function<TMplComPort *()> port,
                                                                   std::function<void(int)> onPercent,
                                                                   std::function<QString(const QString &)> name,
                                                                   QWidget *owner)
{
    return [port = std::move(port), onPercent = std::move(onPercent), name = std::move(name),
            owner = QPointer<QWidget>(owner)](int station, const QString &path, int expectedEnvironment,
                                              const TCodeLoader::AddressList &addresses) {
        return RunForApplication(port ? port() : nullptr, station, path, expectedEnvironment, addresses, onPercent,
                                 name ? name(path) : QString(), owner.data());
    };
}

void TfmLoadFirmware::SetApplicationName(const QString &name)
{
    if (!name.isEmpty() && Frame->LoadType == TfrLoadFirmware::LoadTypeApplication)
        setWindowTitle(LoadText(kTitleApplication).replace(QStringLiteral("%s"), name));
}

void TfmLoadFirmware::tbCloseClick()
{
    // During a load Close cancels it, at once, and the window closes once it has stopped.
    if (m_loading) {
        m_closeAsked = true;
        cancelLoad();
        return;
    }
    platform::postMessage(this, MsgClose);
}

void TfmLoadFirmware::reject()
{
    // The load runs inside this window's handler: it cannot go away under it. Escape and
    // the title bar's close cancel it as Cancel does, and the window closes once it has
    // stopped.
    if (m_loading) {
        m_closeAsked = true;
        cancelLoad();
        return;
    }
    QDialog::reject();
}

void TfmLoadFirmware::cancelLoad()
{
    // Cancel pressed: the wait under way ends at once and the load stops with 20010.
    if (!Frame->tbCancel->isChecked())
        Frame->tbCancel->setChecked(true);
}

void TfmLoadFirmware::run(const std::function<int()> &load)
{
    m_loading = true;
    const int status = load();
    m_loading = false;
    m_status = status;
    Frame->Finish(status);
    if (status == 0) {
        if (Frame->AutoClose || m_closeAsked)
            platform::postMessage(this, MsgClose);
        return;
    }
    // An application load gives its status back to the compile run, which reports it.
    if (Frame->LoadType != TfrLoadFirmware::LoadTypeApplication)
        PortFailureText::showStatus(Frame->Port, Frame->Station, status);
    done(QDialog::Rejected);
}

bool TfmLoadFirmware::event(QEvent *event)
{
    if (platform::MessageEvent::isMessage(event)) {
        const auto *m = static_cast<platform::MessageEvent *>(event);
        switch (m->message()) {
        case MsgStartFirmware: {
            const bool confirm = m->wParam() != 0;
            run([this, confirm] { return Frame->LoadFirmware(CodeFile, confirm); });
            return true;
        }
        case MsgStartApplication:
            run([this] { return Frame->LoadApplication(CodeFile, ExpectedEnvironment, Addresses); });
            return true;
        case MsgClose:
            done(m_status == 0 ? QDialog::Accepted : QDialog::Rejected);
            return true;
        default:
            break;
        }
    }
    return QDialog::event(event);
}
