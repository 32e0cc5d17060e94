#include "ombrel/DeviceOperations.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceRecords.h"
#include "comm/PortFailureText.h"
#include "comm/TCodeLoader.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "ombrel/ComInterf.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPCompiler.h"
#include "ombrel/OPModel.h"
#include "ombrel/TGlobEnv.h"
#include "platform/Cp1252.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kServiceCommand = 153;
constexpr uint8_t kSecurityBlock = 96;
constexpr uint8_t kUnlock = 0x55;
constexpr int kSecurityReply = 16;
constexpr int kUnknownCommand = 6;
constexpr int kWrongCode = 91;
constexpr int kNoProject = 40370;
constexpr int kMissingFile = 40401;
constexpr int kOtherModel = 40407;
// A damaged panel program header: its blocks, its load address, its length.
constexpr int kDamagedBlocks = 59450, kDamagedAddress = 59451, kDamagedLength = 59452;
constexpr int kPasswordsDiffer = 40441;
constexpr int kLockedOut = 40004;
constexpr int kWrongPassword = 40003;
constexpr int kPasswordCaption = 40002;
constexpr int kSetupChanged = 16528;
constexpr int kCableQuestion = 40397, kCableToCom1 = 40398, kCableBack = 40399;

// Ends the progress bar when a transfer ends, on every path.
class ProgressScope
{
public:
    explicit ProgressScope(DeviceOperations &ops, DeviceUser *user) : m_user(user) { ops.CreateProgressBar(); }
    ~ProgressScope() { m_user->ProgressEnd(); }

private:
    DeviceUser *m_user;
};

} // namespace

DeviceOperations::DeviceOperations(TOPBase &workspace, ombrel::TGlobEnv *env, const ControllerSession &session,
                                   TComInterf *panel, DeviceUser *user)
    : m_base(workspace), m_env(env), m_session(session), m_panel(panel), m_user(user)
{
}

int &DeviceOperations::WrongPasswords()
{
    static int count = 0;
    return count;
}

TMplComPort *DeviceOperations::Port() const
{
    return m_session.Port();
}

int DeviceOperations::Station() const
{
    return m_env->Station;
}

template <class Loader> void DeviceOperations::prepare(Loader &loader)
{
    loader.Sleep = Sleep;
}

int DeviceOperations::CheckDeviceAccess(int operationBit, int *lineFailure)
{
    const auto failed = [&](int status) {
        if (lineFailure && PortFailureText::isLinkFailure(status))
            *lineFailure = status;
        else
            m_user->ShowStatus(status);
    };
    if (m_env->DeviceAccessCode == -1) {
        m_user->ShowStatus(kLockedOut);
        return AccessGate::Refused;
    }
    if (!Port())
        return AccessGate::CommFailure;
    uint8_t reply[kSecurityReply] = {};
    uint8_t request[5] = {kSecurityBlock};
    int n = 1;
    int r = Port()->SendCommand(Station(), kServiceCommand, false, kSecurityReply, reply, n, request);
    if (r == kUnknownCommand)
        return AccessGate::NoProtection;
    if (r != 0) {
        failed(r);
        return AccessGate::CommFailure;
    }
    if (n != kSecurityReply)
        return AccessGate::NoProtection;
    const LeReader fields(reply, sizeof reply);
    const int16_t protection = fields.i16At(7);
    const uint16_t panelCode = fields.u16At(9);
    // The panel sends its own code: the gate guards against mistakes, not against attacks.
    if (protection == 0 || (protection & operationBit) != 0)
        return AccessGate::Allowed;
    if (m_env->DeviceAccessCode == 0) {
        if (m_env->DisableProtection) {
            m_env->DeviceAccessCode = panelCode;
        } else {
            QString password;
            if (!m_user->AskPassword(kPasswordCaption, password))
                return AccessGate::Cancelled;
            if (ombrel::AccessCodeOf(password) != panelCode) {
                m_user->ShowStatus(kWrongPassword);
                // Every wrong password from the tenth on keeps the gate locked.
                if (++WrongPasswords() >= LockOutAfter)
                    m_env->DeviceAccessCode = -1;
                return AccessGate::Refused;
            }
            m_env->DeviceAccessCode = panelCode;
        }
    }
    const uint16_t code = uint16_t(m_env->DeviceAccessCode);
    uint8_t unlock[5] = {kUnlock, uint8_t(code & 0xFF), uint8_t(code >> 8), 0xFF, 0xFF};
    n = 5;
    r = Port()->SendCommand(Station(), kServiceCommand, false, kSecurityReply, reply, n, unlock);
    if (r != 0) {
        if (r == kWrongCode)
            m_env->DeviceAccessCode = 0;
        failed(r);
        return AccessGate::CommFailure;
    }
    return AccessGate::Unlocked;
}

void DeviceOperations::RelockDevice(int gateResult, uint16_t code)
{
    if (gateResult != AccessGate::Unlocked || !Port())
        return;
    uint8_t request[5] = {kUnlock, 0, 0, uint8_t(code & 0xFF), uint8_t(code >> 8)};
    uint8_t reply[kSecurityReply] = {};
    int n = 5;
    const int r = Port()->SendCommand(Station(), kServiceCommand, false, kSecurityReply, reply, n, request);
    if (r != 0)
        m_user->ShowStatus(r);
}

QString DeviceOperations::ProgramFilePath() const
{
    const QFileInfo info(m_env->ProjectPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".EDF"));
}

int DeviceOperations::CompileProject()
{
    if (m_env->ProjectPath.isEmpty())
        return kNoProject;
    int status = m_user->CheckProject();
    if (status != 0)
        return status;
    TOPCompiler compiler(m_base, Port(), Station(), EnvironmentVersion);
    const QString path = ProgramFilePath();
    int length = 0;
    const QByteArray *image = compiler.BuildImage(status, length);
    if (status == 0 && image) {
        const uint32_t address = Interface() ? Interface()->ProgramAddress() : 0;
        status = compiler.WriteProgramFile(path, *image, address, length);
    }
    if (status == 0) {
        m_user->AppendStatusLine(QString());
        m_user->AppendStatusLine(QString::asprintf(LoadText(55540).toUtf8().constData(), QDir::toNativeSeparators(path).toUtf8().constData()));
        m_user->AppendStatusLine(QString::asprintf(LoadText(55541).toUtf8().constData(), length));
    }
    return status;
}

int DeviceOperations::CheckProgramHeader(const CodeFileHeader &header, uint32_t programAddress)
{
    // A panel program file holds the whole image in one flash block loaded at the
    // panel's program address (as the compiler writes it). A header that says otherwise
    // is damaged: followed, it would write the image somewhere else, or nothing at all,
    // and leave the panel's program as it was.
    const CodeBlockDescriptor &b = header.blocks[0];
    if (header.blockCount != 1 || b.typeFlags != CodeBlockDescriptor::FlashBlock)
        return kDamagedBlocks;
    if (uint32_t(b.loadAddress) != programAddress)
        return kDamagedAddress;
    if (b.length <= 0 || b.length > TOPCompiler::MaxImageSize)
        return kDamagedLength;
    return 0;
}

void DeviceOperations::PanelModelHook(const CodeFileHeader &header, const PlcIdentStruct &, int &status)
{
    if (TComInterf *panel = Interface()) {
        status = CheckProgramHeader(header, panel->ProgramAddress());
        if (status != 0)
            return;
    }
    TController controller(Port());
    controller.Sleep = Sleep;
    PlcIdentStruct ident;
    status = controller.Identify(Station(), ident);
    if (status != 0)
        return;
    if (!LoadingProgramFile && m_base.Model()->Code() != ident.modelCode)
        status = kOtherModel;
}

void DeviceOperations::CreateProgressBar()
{
    m_progressTotal = 0;
    m_user->ProgressStart();
}

bool DeviceOperations::LoadProgress(int bytes, int totalBytes)
{
    m_progressTotal += bytes;
    // A rewrite takes the progress back; the bytes the panel had confirmed stay told.
    LastLoadBytesConfirmed = std::max<qint64>(LastLoadBytesConfirmed, m_progressTotal);
    LastLoadBytesTotal = totalBytes;
    // A total of 0 (nothing to send) shows no progress rather than dividing by it.
    const double percent = totalBytes > 0 ? m_progressTotal * 100.0 / totalBytes : 0.0;
    m_user->ProgressSet(percent);
    m_user->ProcessEvents();
    return false;
}

void DeviceOperations::CablePrompt(int event, bool &continueFlag)
{
    switch (event) {
    case -1: continueFlag = m_user->Ask(kCableQuestion); break;
    case 0: m_user->ShowStatus(kCableToCom1); break;
    case 1: m_user->ShowStatus(kCableBack); break;
    default: break;
    }
}

void DeviceOperations::ClearLastLoad()
{
    LastLoadStage = LoadStage::NothingSent;
    LastLoadFramesSent = 0;
    LastLoadBytesConfirmed = LastLoadBytesTotal = 0;
}

int DeviceOperations::LoadProgramFile(const QString &path, bool &gateRefused)
{
    gateRefused = false;
    ClearLastLoad();
    const auto framesLeft = [this] { return Port() ? int(Port()->FramesLeft()) : 0; };
    const int framesAtStart = framesLeft();
    int lineFailure = 0;
    const int gate = CheckDeviceAccess(AccessGate::CompileAndLoad, &lineFailure);
    if (gate <= 0) {
        m_user->RefreshActions();
        // The line stopped the load at the gate: that is the load's failure, told with
        // what left (the panel was not told of a load).
        if (lineFailure != 0) {
            LastLoadFramesSent = framesLeft() - framesAtStart;
            return lineFailure;
        }
        gateRefused = true;
        return 0;
    }
    int status = 0;
    {
        RelockGuard relock(*this, gate);
        TComInterf *panel = Interface();
        if (!QFileInfo::exists(path)) {
            status = kMissingFile;
        } else if (!panel) {
            status = PanelStatus::NotInitialised;
        } else {
            TCodeLoader loader(Port(), EnvironmentVersion);
            prepare(loader);
            loader.OnCheckHeader = [this](const CodeFileHeader &h, const PlcIdentStruct &i, int &s) {
                PanelModelHook(h, i, s);
            };
            // The file is checked whole before the panel is told a load begins: a panel
            // told "before load" waits for the "after load" that a refused file never sends.
            status = loader.CheckCodeFile(Station(), path, EnvironmentId);
            const int framesBeforeAnnounce = framesLeft();
            if (status == 0) {
                // The command may reach the panel even when its answer is lost.
                LastLoadStage = LoadStage::Announced;
                status = panel->SendPanelCode(Station(), TComInterf::BeforeLoad, false);
            }
            // The frames that had left when the first block was about to be written: a
            // frame after them may have carried part of the program.
            int framesBeforeWrites = -1;
            if (status == 0) {
                {
                    ProgressScope progress(*this, m_user);
                    loader.OnProgress = [this](int, int done, int total) { return LoadProgress(done, total); };
                    loader.OnBlock = [&](int, const uint8_t *, int &) {
                        if (framesBeforeWrites < 0)
                            framesBeforeWrites = framesLeft();
                        LastLoadBytesTotal = loader.TotalBytes;
                    };
                    status = loader.LoadBlocks(Station(), path, EnvironmentId, nullptr);
                }
                if (status == 0) {
                    LastLoadStage = LoadStage::Written;
                    status = panel->SendPanelCode(Station(), TComInterf::AfterLoad, false);
                }
            }
            const int framesAfter = framesLeft();
            LastLoadFramesSent = framesAfter - framesAtStart;
            if (LastLoadStage == LoadStage::Announced && framesBeforeWrites >= 0 && framesAfter > framesBeforeWrites)
                LastLoadStage = LoadStage::Started;
            // The "before load" order did not leave the PC: the panel has not been told of it.
            if (LastLoadStage == LoadStage::Announced && framesAfter == framesBeforeAnnounce)
                LastLoadStage = LoadStage::NothingSent;
        }
    }
    m_user->RefreshActions();
    return status;
}

int DeviceOperations::CheckPanelPasswords()
{
    TComInterf *panel = Interface();
    if (!m_base.IsOpen() || !panel)
        return 0;
    int version = 0;
    QByteArray block;
    if (panel->Identify(Station(), version) != 0 || panel->GetPasswords(block) != 0)
        return 0;
    for (int level = 0; level < 4; ++level) {
        const QString text = platform::Cp1252::decodeZ(block.constData() + 5 * level, 5);
        bool ok = false;
        int value = text.toInt(&ok);
        if (!ok)
            value = 0;
        if (value != m_base.Model()->Password(level)) {
            m_user->ShowStatus(kPasswordsDiffer);
            break;
        }
    }
    return 0;
}

int DeviceOperations::DeleteProgram()
{
    TComInterf *panel = Interface();
    if (!panel)
        return PanelStatus::NotInitialised;
    int status = panel->SendPanelCode(Station(), TComInterf::BeforeLoad, false);
    if (status == 0) {
        TOPCompiler compiler(m_base, Port(), Station(), EnvironmentVersion);
        int length = 0;
        const QByteArray *empty = compiler.BuildEmptyImage(status, length);
        // The empty program goes through a file of its own in a private folder, removed
        // with the folder: nothing beside the program is overwritten or left behind.
        QTemporaryDir folder;
        if (status == 0 && !folder.isValid())
            status = 15205;
        const QString file = folder.filePath(QStringLiteral("DUMMY.EDF"));
        if (status == 0 && empty)
            status = compiler.WriteProgramFile(file, *empty, panel->ProgramAddress(), length);
        if (status == 0) {
            ProgressScope progress(*this, m_user);
            TCodeLoader loader(Port(), EnvironmentVersion);
            prepare(loader);
            loader.OnProgress = [this](int, int done, int total) { return LoadProgress(done, total); };
            status = loader.LoadBlocks(Station(), file, EnvironmentId, nullptr);
        }
        QFile::remove(file);
    }
    m_user->RefreshActions();
    return status;
}

int DeviceOperations::LoadFirmwareFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return kMissingFile;
    int status = 0;
    {
        ProgressScope progress(*this, m_user);
        TCodeLoader loader(Port(), EnvironmentVersion);
        prepare(loader);
        // The panel restarts into loader mode on the action's own request (16421 first).
        loader.RequireLoaderMode = true;
        loader.OnProgress = [this](int, int done, int total) { return LoadProgress(done, total); };
        loader.OnUserAction = [this](int event, bool &flag) { CablePrompt(event, flag); };
        status = loader.LoadCodeFile(Station(), path, true);
    }
    m_user->RefreshActions();
    return status;
}

void DeviceOperations::EditSerialSetup(int station, TController *controller)
{
    int generation = 0;
    int status = ReadPanelGeneration(Port(), station, generation);
    // Only a setup written takes effect after a reset: a window left with Cancela sent
    // nothing and says nothing.
    bool written = false;
    if (status == 0 && (generation == TMplComPort::GenerationGI || generation == TMplComPort::GenerationGII)) {
        QByteArray record(GIISetup::RecordSize, '\0');
        status = controller->ReadGIISetup(station, record);
        if (status == 0 && m_user->EditGIISetup(record)) {
            status = controller->WriteGIISetup(station, record);
            written = true;
        }
    } else if (status == 0 && generation == TMplComPort::GenerationDuo) {
        QByteArray setup(SetupBase::Size, '\0');
        QByteArray description(DeviceDesc::Size, '\0');
        status = controller->ReadDuoSetup(station, setup);
        if (status == 0)
            status = controller->ReadDuoDescription(station, description);
        if (status == 0 && m_user->EditDuoSetup(description, setup)) {
            status = controller->WriteDuoSetup(station, setup);
            written = true;
        }
    }
    if (status != 0)
        m_user->ShowStatus(status);
    else if (written)
        m_user->ShowStatus(kSetupChanged);
}

int DeviceOperations::ReinitProgram()
{
    TComInterf *panel = Interface();
    return panel ? panel->SendPanelCode(Station(), TComInterf::Reinitialise, false) : PanelStatus::NotInitialised;
}
