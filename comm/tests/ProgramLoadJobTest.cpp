// The program load job of the communication library against a first-generation
// controller double on a pty: the frames of the load in their order, taken all at once
// or step by step, and a cancel between steps.

#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/ProgramLoadJob.h"
#include "comm/TControllerAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;

namespace {

constexpr int kWriteMemory = 131;
constexpr int kService = 140;
constexpr uint16_t kForceTable = 0x3000;

struct ProgramLoadGI : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(d.open());
        plc = std::make_unique<TPlcAccess>(d.port.get());
        plc->Sleep = [](int) {};
        session.Attach(d.port.get(), nullptr, plc.get(), nullptr);
        d.device.setStatusFlags(0x03); // a program, running
        code = programCode();
        path = dir.filePath(QStringLiteral("APP.BLC"));
        writeCodeFile();
        d.dbl.clearLog();
    }
    void TearDown() override { session.Release(); }

    // A program whose header names a force table of two input and one output entries.
    static QByteArray programCode()
    {
        ProgramHeaderGI header;
        header.format = ProgramHeaderGI::Format;
        header.name = {'L', 'A', 'D', 'D', 'E', 'R', '0', '1'};
        header.ioImage[2] = {kForceTable, 2, 0};
        header.ioImage[3] = {0x3100, 1, 0};
        QByteArray out = header.EncodeWire();
        for (int i = 0; i < 300; ++i)
            out.append(char(i * 7));
        return out;
    }
    // A code file of the layout before the descriptor copy, for the double's model and
    // firmware, loaded at the code-area start.
    void writeCodeFile()
    {
        ProgramInfoGI info;
        ASSERT_EQ(plc->ReadProgramInfo(kStation, info), 0);
        const QByteArray device = info.toBytes();
        QByteArray header(ProgramLoadJob::ProgramHeaderSize, '\0');
        header.replace(8, 2, device.mid(8, 2));
        header.replace(22, 2, device.mid(22, 2));
        LeWriter(header).setU16(10, ControllerDevice::CodeStartGI);
        FileHeaderTexts texts;
        texts.version = QStringLiteral("1.3.00");
        TFileMannager file(texts);
        ASSERT_EQ(file.CreateFile(path, QStringLiteral("test"), true, TCodeGeneration::KorvelFileType), 0);
        file.Write(header);
        file.Write(code);
        ASSERT_EQ(file.Close(), 0);
    }
    ProgramLoadJob::Request request(uint32_t options = 0) const
    {
        ProgramLoadJob::Request r;
        r.generation = 1;
        r.station = kStation;
        r.path = path;
        r.options = options;
        return r;
    }
    ProgramLoadJob::Hooks hooks()
    {
        ProgramLoadJob::Hooks h;
        h.FirmwareType = [](int &type) {
            type = 1;
            return 0;
        };
        h.Ask = [this](int id) {
            asked << id;
            return int(MrYes);
        };
        h.Progress = [this](int percent) { progress << percent; };
        return h;
    }
    // The load's frames in order: service sub-functions by number, "piece" for each run
    // of code pieces (service 49), "force" for the force-table write.
    QStringList frames() const
    {
        QStringList out;
        for (const testdouble::ScpRequest &r : d.dbl.requests()) {
            QString token;
            if (r.command == kService && !r.data.isEmpty()) {
                const int sub = uint8_t(r.data.at(0));
                if (sub == 49)
                    token = QStringLiteral("piece");
                else if (QList<int>{128, 129, 130, 132, 141, 142}.contains(sub))
                    token = QString::number(sub);
            } else if (r.command == kWriteMemory && LeReader(r.data).u16At(0) == kForceTable) {
                token = QStringLiteral("force");
            }
            if (!token.isEmpty() && (out.isEmpty() || out.back() != token || token != QLatin1String("piece")))
                out << token;
        }
        return out;
    }
    int pieces() const
    {
        int n = 0;
        for (const testdouble::ScpRequest &r : d.dbl.requests())
            n += r.command == kService && !r.data.isEmpty() && uint8_t(r.data.at(0)) == 49;
        return n;
    }

    DeviceOnPty d{1};
    std::unique_ptr<TPlcAccess> plc;
    ControllerSession session;
    QTemporaryDir dir;
    QString path;
    QByteArray code;
    QList<int> asked, progress;
};

// One call loads the file: stop, preparation, erase, the code in pieces of 128 bytes,
// the force table, 128 and the restart; the double then holds the code. Taken step by
// step the job sends the same frames.
TEST_F(ProgramLoadGI, FramesInTheirOrder)
{
    const QStringList expected = {"130", "141", "142", "132", "piece", "force", "128", "129"};
    for (const bool stepwise : {false, true}) {
        SCOPED_TRACE(stepwise);
        d.device.setStatusFlags(0x03);
        d.dbl.clearLog();
        progress.clear();
        asked.clear();
        ProgramLoadJob job(session, request(ProgramLoadJob::OptionAskBeforeStop | ProgramLoadJob::OptionAskBeforeStart),
                           hooks());
        int steps = 0;
        if (stepwise) {
            while (job.Next())
                ++steps;
        } else {
            job.Run();
        }
        ASSERT_EQ(job.Result(), 0);
        EXPECT_TRUE(job.Finished());
        EXPECT_EQ(frames(), expected);
        EXPECT_EQ(pieces(), (code.size() + 127) / 128);
        if (stepwise) {
            EXPECT_GT(steps, pieces()) << "one step per piece";
        }
        EXPECT_EQ(asked, (QList<int>{ProgramLoadJob::AskStop, ProgramLoadJob::AskStart}));
        EXPECT_EQ(progress.back(), 100);
        EXPECT_EQ(d.device.flashPage(3).mid(ControllerDevice::CodeStartGI, code.size()), code);
    }
}

// Cancel between steps: the load ends before the next step with Canceled and names
// that step; what was sent stays sent and nothing follows (no restart).
TEST_F(ProgramLoadGI, CancelEndsBeforeTheNextStep)
{
    ProgramLoadJob job(session, request(), hooks());
    while (job.NextStep() != ProgramLoadJob::Step::Pieces)
        ASSERT_TRUE(job.Next());
    ASSERT_TRUE(job.Next()); // the first piece
    job.Cancel();
    EXPECT_FALSE(job.Next());
    EXPECT_EQ(job.Result(), ProgramLoadJob::Canceled);
    EXPECT_EQ(job.CanceledBefore(), ProgramLoadJob::Step::Pieces);
    EXPECT_EQ(frames(), (QStringList{"130", "141", "142", "132", "piece"}));
    EXPECT_EQ(pieces(), 1);
    EXPECT_FALSE(job.Next()) << "a finished job takes no step";

    // Cancelled before it starts, nothing is sent.
    d.dbl.clearLog();
    ProgramLoadJob early(session, request(), hooks());
    early.Cancel();
    EXPECT_EQ(early.Run(), ProgramLoadJob::Canceled);
    EXPECT_EQ(early.CanceledBefore(), ProgramLoadJob::Step::Firmware);
    EXPECT_TRUE(d.dbl.requests().isEmpty());
}

// A generation without a load, and a session without a port, end at once.
TEST(ProgramLoadJob, NothingToLoadThrough)
{
    ControllerSession none;
    ProgramLoadJob::Request r;
    r.generation = 7;
    ProgramLoadJob unknown(none, r);
    EXPECT_TRUE(unknown.Finished());
    EXPECT_EQ(unknown.Run(), ProgramLoadJob::ErrNotRecognized);
    r.generation = 1;
    ProgramLoadJob::Hooks h;
    h.FirmwareType = [](int &type) {
        type = 1;
        return 0;
    };
    ProgramLoadJob noPort(none, r, h);
    EXPECT_EQ(noPort.Run(), -1);
}

} // namespace

// The family rows keep each generation's code buffer and firmware rule.
TEST(ProgramLoadJob, EachFamilyKeepsItsCodeBufferAndFirmwareRule)
{
    const struct {
        int generation;
        int buffer;
    } rows[] = {{0, 0}, {1, 32768}, {2, 65536}, {3, 65536}, {4, 131072}, {5, 0}};
    for (const auto &row : rows) {
        EXPECT_EQ(ProgramLoadJob::CodeBufferSize(row.generation), row.buffer) << row.generation;
        for (int type = 0; type < 256; ++type) {
            const bool fits = row.generation == 1   ? type == 1
                              : row.generation == 4 ? IsGIIIFirmwareKind(type)
                                                    : IsGIIFirmwareKind(type);
            EXPECT_EQ(ProgramLoadJob::FirmwareFits(row.generation, type), fits) << row.generation << " " << type;
        }
    }
}
