/*
 * Writes a code file's blocks to a controller in two phases: kind 0 blocks while loader mode is
 * active, then ApplicationMode blocks once the application firmware runs again. LoadCodeFile
 * drives both phases with the mode switches between them, while LoadBlocks writes kind 0 alone and
 * switches nothing. Both end in WriteCodeBlocks, which reads the file anew and repeats
 * WriteBlocksPass as long as the base class answers RewriteFromStart. TotalBytes, UserSwitchedPort
 * and the record of lost links are base class state, so the order of calls matters.
 */
#include "comm/TCodeLoader.h"

#include "comm/DeviceModelCatalogue.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"

using namespace CodeFileError;

namespace {

constexpr int kSwitchPause = 400;
constexpr int kAnnounceLoad = 1;

} // namespace

TCodeLoader::TCodeLoader(TMplComPort *port, int environmentVersion)
    : TController(port)
    , EnvironmentVersion(environmentVersion)
{
}

// Integer division drops the last two digits: 1250 against 1199 compares 12 with 11 and gives 1,
// while 1250 against 1201 gives 0.
int TCodeLoader::CompareMajorVersion(int a, int b)
{
    if (a / 100 == b / 100)
        return 0;
    return b / 100 < a / 100 ? 1 : -1;
}

int TCodeLoader::CompareVersion(int a, int b)
{
    if (a == b)
        return 0;
    return b < a ? 1 : -1;
}

// Asks no question and wants the exact firmware type and version, unlike ConfirmHeader. The order
// of the tests decides which status a file with several mismatches gets.
int TCodeLoader::CheckHeader(const CodeFileHeader &header, const PlcIdentStruct &ident, int expectedEnvironment)
{
    if (header.format != CodeFileHeader::CurrentFormat)
        return FormatNotCompatible;
    if (header.environmentId != expectedEnvironment)
        return OtherEnvironment;
    // A zero on either side turns this test off. With EnvironmentVersion 1250 a file made with
    // 1300 is refused, but one made with 1299 passes.
    if (EnvironmentVersion != 0 && header.environmentVersion != 0
        && CompareMajorVersion(header.environmentVersion, EnvironmentVersion) == 1)
        return EnvironmentOutdated;
    if (ident.modelCode != header.deviceModel)
        return OtherModel;
    // Files of the loader type skip the type and version comparison, though the model must still
    // match.
    if (header.firmwareType != CodeFileHeader::LoaderFirmware) {
        if (ident.firmwareType != header.firmwareType)
            return FirmwareMismatch;
        if (ident.firmwareVersion != header.firmwareVersion)
            return VersionMismatch;
    }
    // The hook runs last and sees only headers that passed the tests above; leaving status at 0
    // accepts the file.
    int status = 0;
    if (OnCheckHeader)
        OnCheckHeader(header, ident, status);
    return status;
}

int TCodeLoader::ConfirmHeader(const CodeFileHeader &header, const PlcIdentStruct &ident)
{
    if (header.format != CodeFileHeader::CurrentFormat)
        return FormatNotCompatible;
    if (header.deviceModel != ident.modelCode) {
        // A yes to the question lifts only the model test; the firmware and address tests below
        // still apply.
        if (!AskOnModelMismatch)
            return OtherModel;
        if (!Ask(ModelQuestion, {DeviceModelName(ident.modelCode), FirmwareKindName(header.firmwareType),
                                 DeviceModelName(header.deviceModel)}))
            return OtherModel;
    }
    if (!IsFirmwareCompatible(ident.firmwareType, header.firmwareType))
        return FirmwareMismatch;
    // Compared only if the controller was in loader mode when ident was filled, and only for the
    // first block.
    if (ident.firmwareType == FirmwareLoader && !SkipLoadAddressCheck
        && uint32_t(header.blocks[0].loadAddress) != ident.applicationLoadAddress())
        return InvalidLoadAddress;
    int status = 0;
    if (OnConfirmHeader)
        OnConfirmHeader(header, ident, status);
    return status;
}

int TCodeLoader::ReadHeader(const QString &path, CodeFileHeader &header, qint64 &bodyLength) const
{
    return Reader.ReadCodeFileHeader(path, header, bodyLength);
}

// The first non-zero status skips the remaining steps, so the output arguments are complete only
// when 0 is returned.
int TCodeLoader::PrepareLoad(int station, const QString &path, PlcIdentStruct &ident, CodeFileHeader &header,
                             qint64 &bodyLength)
{
    StepRun ping{StepPing};
    int r = BeginStep(ping);
    if (r == 0)
        r = Attempt(ping, [&] {
            if (!Port())
                return -1;
            // A failed ping is repeated at once inside the same attempt, so the retry step counts
            // a failure only after two pings in a row have failed.
            const int first = Port()->PingStation(station);
            return first == 0 ? 0 : Port()->PingStation(station);
        });
    if (r == 0)
        r = Identify(station, ident);
    // The file's own step: a file that fails its checks is not the controller's failure.
    StepRun file{StepCheckFile};
    if (r == 0)
        r = BeginStep(file);
    if (r == 0)
        r = Reader.ReadCodeFileHeader(path, header, bodyLength);
    return r;
}

int TCodeLoader::IdentifyAndCheckHeader(int station, const QString &path, int expectedEnvironment,
                                        CodeFileHeader &header, qint64 &bodyLength)
{
    PlcIdentStruct ident;
    int r = Identify(station, ident);
    if (r != 0)
        return r;
    StepRun file{StepCheckFile};
    r = BeginStep(file);
    if (r == 0)
        r = Reader.ReadCodeFileHeader(path, header, bodyLength);
    if (r == 0)
        r = CheckHeader(header, ident, expectedEnvironment);
    return r;
}

int TCodeLoader::CheckCodeFile(int station, const QString &path, int expectedEnvironment)
{
    CodeFileHeader header;
    qint64 bodyLength = 0;
    int r = IdentifyAndCheckHeader(station, path, expectedEnvironment, header, bodyLength);
    if (r == 0)
        r = header.CheckBlocks(bodyLength);
    return r;
}

int TCodeLoader::LoadBlocks(int station, const QString &path, int expectedEnvironment, const AddressList *addresses)
{
    CodeFileHeader header;
    qint64 bodyLength = 0;
    int r = IdentifyAndCheckHeader(station, path, expectedEnvironment, header, bodyLength);
    if (r == 0)
        r = WriteCodeBlocks(station, path, 0, addresses);
    return r;
}

// The block count comes from the file; the second bound keeps a larger count from indexing past
// MaxBlocks descriptors.
bool TCodeLoader::HasBlocksOfKind(const CodeFileHeader &header, int kind)
{
    for (int i = 0; i < header.blockCount && i < CodeFileHeader::MaxBlocks; ++i)
        if (header.blocks[size_t(i)].kind() == kind)
            return true;
    return false;
}

int TCodeLoader::LoadCodeFile(int station, const QString &path, bool confirm)
{
    // Cleared here too because a controller already in loader mode skips EnterLoaderMode, and a
    // true left from an earlier load would still steer EnterApplicationMode.
    UserSwitchedPort = false;
    PlcIdentStruct ident;
    CodeFileHeader header;
    qint64 bodyLength = 0;
    int r = PrepareLoad(station, path, ident, header, bodyLength);
    // The whole file is checked before the device is switched or written.
    if (r == 0)
        r = header.CheckBlocks(bodyLength);
    if (r == 0 && confirm)
        r = ConfirmHeader(header, ident);
    if (r != 0)
        return r;

    if (HasBlocksOfKind(header, 0)) {
        // With RequireLoaderMode set, the caller must have switched the controller beforehand; the
        // load is refused rather than switching it here.
        if (ident.firmwareType != FirmwareLoader) {
            if (RequireLoaderMode)
                return LoaderNotActive;
            r = EnterLoaderMode(station);
            if (r != 0)
                return r;
        }
        // These flags were read before any switch. Flags 0x08 lead to the announcement, 0x18 skip
        // it.
        if ((ident.setupFlags & 0x10) == 0) {
            StepRun notify{StepNotifyLoad};
            r = BeginStep(notify);
            if (r == 0)
                r = Attempt(notify, [&] { return SendLoaderCode(station, kAnnounceLoad); });
            if (r != 0)
                return r;
        }
        Pause(kSwitchPause);
        ProcessMessages();
        r = WriteCodeBlocks(station, path, 0, nullptr);
        if (r == 0) {
            Pause(kSwitchPause);
            r = EnterApplicationMode(station);
        }
        if (r == 0 && UserSwitchedPort && OnUserAction) {
            bool flag = true;
            OnUserAction(1, flag);
        }
        if (r != 0)
            return r;
    }

    if (HasBlocksOfKind(header, CodeBlockDescriptor::ApplicationMode)) {
        Pause(kSwitchPause);
        // Identified again because the first phase may have restarted the controller, which makes
        // the earlier mode in ident stale.
        r = Identify(station, ident);
        if (r != 0)
            return r;
        if (ident.firmwareType == FirmwareLoader) {
            if (RequireApplicationMode)
                return FirmwareNotActive;
            r = EnterApplicationMode(station);
            Pause(kSwitchPause);
            ProcessMessages();
            if (r != 0)
                return r;
        }
        r = WriteCodeBlocks(station, path, CodeBlockDescriptor::ApplicationMode, nullptr);
    }
    return r;
}

// Reads and checks the file itself, so it depends on no header held by the caller. Nothing is sent
// until the header, body and blocks have passed.
int TCodeLoader::WriteCodeBlocks(int station, const QString &path, int kind, const AddressList *addresses)
{
    CodeFileHeader header;
    qint64 bodyLength = 0;
    int r = Reader.ReadCodeFileHeader(path, header, bodyLength);
    if (r != 0)
        return r;
    const QByteArray body = Reader.ReadCodeFileBody(path, bodyLength, r);
    if (r != 0)
        return r;
    r = header.CheckBlocks(bodyLength, addresses);
    if (r != 0)
        return r;

    // Uses the same filter as WriteBlocksPass, so the total matches what will be sent: blocks of
    // 1000 and 500 bytes with the second marked -2 give 1000.
    TotalBytes = 0;
    for (int i = 0; i < header.blockCount; ++i) {
        const CodeBlockDescriptor &b = header.blocks[size_t(i)];
        if (b.kind() == kind && AddressEntry(addresses, i) != -2)
            TotalBytes += uint32_t(b.length);
    }
    // A pass that met a lost link is not resumed where it stopped: the controller may have
    // restarted meanwhile and lost the pages written before, so the blocks are written
    // again from the first page, the progress taken back to where it began.
    for (int pass = 1;; ++pass) {
        BeginWritePass();
        r = WriteBlocksPass(station, header, body, kind, addresses);
        if (r != RewriteFromStart)
            break;
        // If 4096 bytes were reported before the link was lost, -4096 is reported now, so the next
        // pass does not count them twice.
        if (PassBytes() != 0)
            Progress(station, int(-PassBytes()), int(TotalBytes));
        // RewriteFromStart is an internal marker; after the last permitted pass the caller gets
        // the link's own failure instead.
        if (pass >= MaxWritePasses) {
            r = LastLinkFailure();
            break;
        }
        StepRun rewrite{StepRewriteFromStart};
        r = BeginStep(rewrite);
        if (r != 0)
            break;
    }
    // A write the link stopped names what stopped it, not the failures that followed.
    r = StoppingLinkFailure(r);
    // Has to come after StoppingLinkFailure, because it clears the first failure which that call
    // looks up.
    EndRewriteWatch();
    return r;
}

int TCodeLoader::WriteBlocksPass(int station, const CodeFileHeader &header, const QByteArray &body, int kind,
                                 const AddressList *addresses)
{
    int r = 0;
    qint64 offset = 0;
    for (int i = 0; i < header.blockCount && r == 0; ++i) {
        const CodeBlockDescriptor &b = header.blocks[size_t(i)];
        const int32_t entry = AddressEntry(addresses, i);
        if (entry != -2 && b.kind() == kind) {
            const uint32_t address = uint32_t(entry == -1 ? b.loadAddress : entry);
            const uint8_t *data = reinterpret_cast<const uint8_t *>(body.constData()) + offset;
            int length = b.length;
            if (OnBlock)
                OnBlock(i, data, length);
            // The hook may shorten a block; it never reaches past the file's data.
            length = int(std::clamp<qint64>(length, 0, body.size() - offset));
            if (b.type() == CodeBlockDescriptor::FlashBlock)
                r = WriteFlashBlock(station, data, address, length);
            else if (b.type() == CodeBlockDescriptor::MemoryBlock)
                r = WriteMemoryBlock(station, data, address, length);
            else
                r = InvalidBlockType;
        }
        // Advances by the descriptor's length even when the block was skipped or shortened: with
        // lengths 100 and 50, the second block's data starts at 100 in either case.
        offset += b.length;
    }
    return r;
}
