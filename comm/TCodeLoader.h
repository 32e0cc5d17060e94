#pragma once

#include "comm/TCodeGeneration.h"
#include "comm/TController.h"

#include <functional>
#include <vector>

// Loads code files (firmware, loader and application blocks) into a device: checks the
// file's header against the identified device, switches the device to loader mode and
// back where the blocks need it, and writes the blocks. A file is checked whole (block
// count, lengths, addresses, types against the data it holds) before anything of it is
// sent.
class TCodeLoader : public TController
{
public:
    // (header, identification, status): a non-zero status refuses the file.
    using HeaderHook = std::function<void(const CodeFileHeader &, const PlcIdentStruct &, int &status)>;
    // (block index, the block's data, length): may change the length that is written.
    using BlockHook = std::function<void(int index, const uint8_t *data, int &length)>;
    // One entry per descriptor: -1 its own load address, -2 skip the block, else the address.
    using AddressList = std::vector<int32_t>;

    static constexpr int FirmwareNotActive = 16418; // "Application firmware is not active"
    static constexpr int LoaderNotActive = 16421;   // "Loader mode is not active"
    static constexpr int ModelQuestion = 16429;

    TCodeLoader(TMplComPort *port, int environmentVersion);

    virtual int CheckHeader(const CodeFileHeader &header, const PlcIdentStruct &ident, int expectedEnvironment);
    virtual int ConfirmHeader(const CodeFileHeader &header, const PlcIdentStruct &ident);

    int ReadHeader(const QString &path, CodeFileHeader &header, qint64 &bodyLength) const;
    int PrepareLoad(int station, const QString &path, PlcIdentStruct &ident, CodeFileHeader &header,
                    qint64 &bodyLength);
    int CheckCodeFile(int station, const QString &path, int expectedEnvironment);
    int LoadBlocks(int station, const QString &path, int expectedEnvironment, const AddressList *addresses);
    int LoadCodeFile(int station, const QString &path, bool confirm);
    // Writes the blocks of one kind (0 or CodeBlockDescriptor::ApplicationMode).
    int WriteCodeBlocks(int station, const QString &path, int kind, const AddressList *addresses);

    // 0 when a / 100 equals b / 100, 1 when b's hundreds are lower, -1 otherwise.
    static int CompareMajorVersion(int a, int b);
    // 0 when equal, 1 when b is lower, -1 otherwise.
    static int CompareVersion(int a, int b);

    bool SkipLoadAddressCheck = false;
    bool AskOnModelMismatch = false;
    bool RequireLoaderMode = false;
    bool RequireApplicationMode = false;
    HeaderHook OnConfirmHeader;
    HeaderHook OnCheckHeader;
    BlockHook OnBlock;
    TCodeGeneration Reader;
    int EnvironmentVersion = 0;

private:
    // Identifies the controller, reads the file's header and checks it against both.
    int IdentifyAndCheckHeader(int station, const QString &path, int expectedEnvironment, CodeFileHeader &header,
                               qint64 &bodyLength);
    static bool HasBlocksOfKind(const CodeFileHeader &header, int kind);
    // One pass over the blocks of `kind`; RewriteFromStart when a lost link ended it.
    int WriteBlocksPass(int station, const CodeFileHeader &header, const QByteArray &body, int kind,
                        const AddressList *addresses);
};
