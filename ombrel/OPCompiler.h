#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TCodeLoader;
class TMplComPort;
class TOPBase;

// Status codes of the panel compiler.
namespace CompilerStatus {
constexpr int ItemNotFound = 40201;     // a date/time field's tag, a screen or macro number missing
constexpr int SizeMismatch = 40360;     // the image differs from (or outgrows) its computed size
constexpr int NoBuffer = 40361;
constexpr int InvalidCommand = 40362;
constexpr int Macro63Referenced = 40364; // its action byte would read as "no action"
constexpr int FirmwareTooNew = 40403;
constexpr int FirmwareTooOld = 40402;
constexpr int OtherModel = 40407;
constexpr int UnsupportedPanel = 40425;
} // namespace CompilerStatus

// What the compiler takes from the panel it compiles for.
struct PanelIdentity {
    int generation = 0; // 2 second generation, 4 third generation
    int modelCode = 0;
    int firmwareType = 0;
    int firmwareVersion = 0;
    int idA = 0;        // identification byte A of the program-file header
    int idB = 0;        // identification value B
};

// The generation of the station (TMplComPort::Generation*): the status probe answered
// with status 6 is the first generation, else SCP 142 answered with status 6 the second,
// else the description's version word below 2000 the dual-port and otherwise the third.
int ReadPanelGeneration(TMplComPort *port, int station, int &generation);

// Compiles the open panel project into the panel program image and writes the program
// file (.EDF). Constructed over a port, it identifies the panel once; every later call
// returns a failed identification's status.
class TOPCompiler
{
public:
    static constexpr int EnvironmentId = 2;
    static constexpr int EnvironmentVersion = 1910;
    static constexpr int HeaderSize = 29;
    static constexpr qint64 MaxImageSize = 0xFFFF; // every offset in the image is 16 bits

    // `workspace`: the panel project compiled.
    TOPCompiler(TOPBase &workspace, TMplComPort *port, int station, int environmentVersion = EnvironmentVersion);
    // A compiler for a panel already known (no port): benchmarks, tests, tools.
    TOPCompiler(const PanelIdentity &identity, TOPBase &workspace);
    ~TOPCompiler();
    TOPCompiler(const TOPCompiler &) = delete;
    TOPCompiler &operator=(const TOPCompiler &) = delete;

    int Status() const { return m_status; }
    const PanelIdentity &Identity() const { return m_identity; }
    const QByteArray &SetupRecordGII() const { return m_giiSetup; }

    // The image (owned; replaced by the next build) or null with the status.
    const QByteArray *BuildImage(int &status, int &length);
    // Fills `buffer` (its size bounds the writer) in layout order; `length` the bytes written.
    int FillImage(QByteArray *buffer, int &length) const;
    // The image's exact length computed from the project.
    qint64 ImageSize() const;
    // Screen identifiers 0..S-1 and macro numbers 0..M-1 without gaps, and no reference
    // to macro 63: 0 or the refusal's code.
    int CheckNumbering() const;
    // 29 bytes, 0xFE then 0xFF; null with the status when the identification failed.
    const QByteArray *BuildEmptyImage(int &status, int &length);
    // Writes the program file: common header, 248-byte code-file header, image.
    int WriteProgramFile(const QString &path, const QByteArray &image, uint32_t loadAddress, int length) const;

    // The compile time (tests fix it).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

private:
    void identify();
    TOPBase *base() const { return m_base; }

    TMplComPort *m_port = nullptr;
    int m_station = 0;
    TOPBase *m_base = nullptr;
    std::unique_ptr<TCodeLoader> m_loader;
    QByteArray m_giiSetup;
    QByteArray m_giiiSetup;
    QByteArray m_giiiDescription;
    PanelIdentity m_identity;
    int m_status = 0;
    QDateTime m_compileTime;
    std::unique_ptr<QByteArray> m_image;
};
