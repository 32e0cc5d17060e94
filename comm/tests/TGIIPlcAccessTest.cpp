#include "comm/ControllerBases.h"
#include "comm/PortFailureText.h"
#include "comm/ScpStatus.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace accesstest;
using testdouble::ControllerDevice;

namespace {

constexpr uint32_t A = ControllerDevice::CodeStart;
constexpr uint32_t Bank0Code = A + 4096;
constexpr uint32_t Bank1Code = A + 4096 + (ControllerDevice::CodeSize - 4096) / 2;

AppFile applicationFile(const DeviceOnPty &d, int version)
{
    return accesstest::applicationFile(d.dir, d.device, version);
}

QByteArray memoryAt(DeviceOnPty &d, uint32_t at, qsizetype n)
{
    // The code area lies above the 64 KB, in far memory.
    return at >= 0x10000 ? d.device.model().farMemory().mid(int(at), n) : d.device.model().memory().mid(int(at), n);
}

} // namespace

class ApplicationLoad : public ::testing::TestWithParam<int>
{
};

// A device without a program gets bank 0 and command 128.
TEST_P(ApplicationLoad, EmptyDeviceGetsBankZero)
{
    DeviceOnPty d(GetParam());
    ASSERT_TRUE(d.open());
    const AppFile f = applicationFile(d, 7);
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    ASSERT_EQ(access.LoadApplication(kStation, f.path, 2903, 3), 0);
    EXPECT_EQ(memoryAt(d, Bank0Code, f.code0.size()), f.code0);
    EXPECT_EQ(memoryAt(d, A, f.base0.size()), f.base0);
    EXPECT_NE(memoryAt(d, Bank1Code, f.code1.size()), f.code1);
    EXPECT_EQ(d.device.commands(), (QList<int> {128}));
    EXPECT_TRUE(d.device.statusFlags() & 0x01);
}

// The same program in a running device whose bank is 0: bank 1 is written, 129, nothing asked.
TEST_P(ApplicationLoad, UnchangedProgramGoesToTheOtherBankWithoutAQuestion)
{
    DeviceOnPty d(GetParam());
    ASSERT_TRUE(d.open());
    const AppFile f = applicationFile(d, 7);
    d.device.writeFar(A, f.base0);
    d.device.setStatusFlags(0x03);
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    int asked = 0;
    access.OnProgramChanged = [&](bool &) { ++asked; };
    ASSERT_EQ(access.LoadApplication(kStation, f.path, 2903, 3), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(memoryAt(d, Bank1Code, f.code1.size()), f.code1);
    EXPECT_EQ(memoryAt(d, A, f.base1.size()), f.base1);
    EXPECT_EQ(d.device.commands(), (QList<int> {129}));

    // The same file into a device that is not running: 128.
    d.device.setStatusFlags(0x01);
    ASSERT_EQ(access.LoadApplication(kStation, f.path, 2903, 3), 0);
    EXPECT_EQ(d.device.commands(), (QList<int> {129, 128}));
}

TEST_P(ApplicationLoad, ChangedProgramInARunningDeviceIsConfirmed)
{
    DeviceOnPty d(GetParam());
    ASSERT_TRUE(d.open());
    const AppFile f = applicationFile(d, 8);
    d.device.writeFar(A, programBase(GetParam(), 7, 0));
    d.device.setStatusFlags(0x03);
    TGIIPlcAccess access(d.port.get(), 2903);
    noWaits(access);
    access.OnProgramChanged = [](bool &proceed) { proceed = false; };
    d.dbl.clearLog();
    EXPECT_EQ(access.LoadApplication(kStation, f.path, 2903, 3), 16254);
    EXPECT_TRUE(d.requestsOf(156).isEmpty());
    EXPECT_TRUE(d.device.commands().isEmpty());
    access.OnProgramChanged = [](bool &) {};
    ASSERT_EQ(access.LoadApplication(kStation, f.path, 2903, 3), 0);
    EXPECT_EQ(memoryAt(d, A, f.base1.size()), f.base1);
    EXPECT_EQ(d.device.commands(), (QList<int> {128}));
    // A file from another environment is refused before anything is written.
    EXPECT_EQ(access.LoadApplication(kStation, f.path, 2903, 2), 16423);
}

INSTANTIATE_TEST_SUITE_P(Generations, ApplicationLoad, ::testing::Values(2, 3, 4));

TEST(TGIIPlcAccess, CommandsPollTheCommandArea)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    int pauses = 0;
    access.Sleep = [&](int ms) {
        EXPECT_EQ(ms, 200);
        ++pauses;
    };
    d.device.setStatusFlags(0x01);
    d.device.setCommandPolls(3);
    ASSERT_EQ(access.StartProgram(kStation), 0);
    EXPECT_EQ(pauses, 3) << "cleared on the third poll";
    EXPECT_TRUE(d.device.statusFlags() & 0x02);
    ASSERT_EQ(access.StepMode(kStation, true), 0);
    QByteArray status;
    ASSERT_EQ(access.ReadStatus(ControllerFamilies::Second, kStation, status, TGIIPlcAccess::PreviousDirectory), 0);
    EXPECT_TRUE(TGIIPlcAccess::InStepMode(status));
    ASSERT_EQ(access.StepMode(kStation, false), 0);
    ASSERT_EQ(access.StopProgram(kStation), 0);
    EXPECT_EQ(d.device.statusFlags() & 0x0E, 0);

    d.device.setCommandPolls(9);
    pauses = 0;
    EXPECT_EQ(access.StartProgram(kStation), 16517);
    EXPECT_EQ(pauses, 5) << "a 1000 ms limit polls five times";

    // The line dies once the command is written: the reads' failure is the outcome, not
    // a controller that took too long, and polling stops with the line.
    pauses = 0;
    access.Sleep = [&](int) {
        if (++pauses == 1)
            d.dbl.stop();
    };
    const int r = access.StartProgram(kStation);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, TGIIPlcAccess::CommandTimeout);
    EXPECT_EQ(pauses, 1);
}

// A controller that goes away while a command runs: its polls fail, and the command
// ends with the line's failure, not with the command's timeout.
TEST(TGIIPlcAccess, ACommandWhoseControllerWentAwayNamesTheLine)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    d.device.setCommandPolls(9);
    access.Sleep = [&](int) { d.dbl.stop(); };
    const int r = access.StartProgram(kStation);
    EXPECT_NE(r, 0);
    EXPECT_NE(r, TGIIPlcAccess::CommandTimeout);
    // The port that lost its line refuses further requests as not active.
    EXPECT_TRUE(r == ScpStatus::ChannelNotOpen || r == ScpStatus::ServerNotActive
                || (r >= ScpStatus::LinkErrorsFirst && r <= ScpStatus::LinkErrorsLast))
        << r;
}

TEST(TGIIPlcAccess, BaseReadersRefuseCountsTheirRecordsCannotHold)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    QByteArray spec;
    ASSERT_EQ(access.ReadSpecBase(ControllerFamilies::Second, kStation, spec, TGIIPlcAccess::RefreshDirectory), 0);
    EXPECT_EQ(ControllerFamilies::Second.MaxOperandIndex(spec, 1), 3999);
    EXPECT_EQ(ControllerFamilies::Second.MaxOperandIndex(spec, 3), -1);
    // The third family counts a fourth class.
    QByteArray specGIII(ControllerFamilies::Third.specHead.fixedSize, '\0');
    LeWriter(specGIII).setU16(6, 100);
    EXPECT_EQ(ControllerFamilies::Third.MaxOperandIndex(specGIII, 3), 99);
    EXPECT_EQ(ControllerFamilies::Third.MaxOperandIndex(specGIII, 4), -1);
    QByteArray io;
    ASSERT_EQ(access.ReadIoMap(ControllerFamilies::Second, kStation, io, TGIIPlcAccess::PreviousDirectory), 0);
    EXPECT_EQ(LeReader(io).u16At(12), ControllerDevice::ForceTable);
    QByteArray map;
    ASSERT_EQ(access.ReadMemoryMap(ControllerFamilies::Second, kStation, map, TGIIPlcAccess::PreviousDirectory), 0);
    EXPECT_EQ(map, memoryAt(d, ControllerDevice::MemoryMap, 128));

    d.device.model().setMemory(ControllerDevice::SpecBase + 38, QByteArray(1, char(25)));
    d.dbl.clearLog();
    EXPECT_EQ(access.ReadSpecBase(ControllerFamilies::Second, kStation, spec, TGIIPlcAccess::PreviousDirectory), 16516);
    EXPECT_EQ(d.requestsOf(130).size(), 1) << "the table is not read";

    DeviceOnPty g(4);
    ASSERT_TRUE(g.open());
    TGIIPlcAccess third(g.port.get(), 0);
    QByteArray entries(400, '\0');
    entries[0] = char(65);
    EXPECT_EQ(third.ReadMemoryMap(ControllerFamilies::Third, kStation, entries, TGIIPlcAccess::RefreshDirectory), 16275);
    EXPECT_EQ(g.dbl.framesReceived(), 0);
    entries[0] = 3;
    ASSERT_EQ(third.ReadMemoryMap(ControllerFamilies::Third, kStation, entries, TGIIPlcAccess::RefreshDirectory), 0);
    EXPECT_EQ(entries.mid(3, 15), memoryAt(g, ControllerDevice::MemoryMap, 15));
    // A program base with more area entries than its record holds.
    QByteArray base = programBase(4, 1, 0);
    base[182] = 25;
    g.device.writeFar(A, base);
    QByteArray read;
    EXPECT_EQ(third.ReadProgramBase(ControllerFamilies::Third, kStation, read, TGIIPlcAccess::PreviousDirectory), 16516);
    base = programBase(4, 1, 0);
    base[10] = char(base[10] ^ 1);
    g.device.writeFar(A, base);
    EXPECT_EQ(third.ReadProgramBase(ControllerFamilies::Third, kStation, read, TGIIPlcAccess::PreviousDirectory), 16275);
}

// The program base read without waiting answers as the synchronous read at the directory
// read before: the record, a count its record cannot hold, a checksum that does not match.
TEST(TGIIPlcAccess, ProgramBaseWithoutWaitingReadsAsTheSynchronousRead)
{
    DeviceOnPty g(4);
    ASSERT_TRUE(g.open());
    TGIIPlcAccess third(g.port.get(), 0);
    ASSERT_EQ(third.ReadIdentification(kStation), 0);
    const struct {
        const char *what;
        int at;
        char set, flip;
        int status;
    } cases[] = {{"as written", 0, 0, 0, 0}, {"25 area entries", 182, 25, 0, 16516}, {"a changed byte", 10, 0, 1, 16275}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray base = programBase(4, 1, 0);
        base[c.at] = char((c.set ? c.set : base[c.at]) ^ c.flip);
        g.device.writeFar(A, base);
        QByteArray sync, async;
        EXPECT_EQ(third.ReadProgramBase(ControllerFamilies::Third, kStation, sync, TGIIPlcAccess::PreviousDirectory),
                  c.status);
        int calls = 0;
        EXPECT_EQ(g.port->Await([&](TMplComPort::AsyncDone done) {
            return third.ReadProgramBaseAsync(ControllerFamilies::Third, kStation, [&, done](int r, const QByteArray &record) {
                async = record, ++calls;
                done(r, {});
            });
        }), c.status);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(async, c.status == 0 ? sync : QByteArray());
    }
    TGIIPlcAccess unidentified(g.port.get(), 0);
    EXPECT_EQ(unidentified.ReadProgramBaseAsync(ControllerFamilies::Third, kStation, {}), -1);
}

TEST(TGIIPlcAccess, ForceTablesCarryTheirCheckWord)
{
    DeviceOnPty d(3);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    QByteArray io;
    ASSERT_EQ(access.ReadIoMap(ControllerFamilies::Second, kStation, io, TGIIPlcAccess::RefreshDirectory), 0);
    QByteArray table;
    TGIIPlcAccess::ClearForceTable(io, table);
    ASSERT_EQ(table.size(), 8) << "32 points: four words";
    EXPECT_EQ(table, QByteArray::fromHex("ff00ff00ff00ff00"));
    table[0] = 0x0F;
    ASSERT_EQ(access.WriteForceTable(kStation, io, table), 0);
    EXPECT_EQ(memoryAt(d, ControllerDevice::ForceTable, 8), table);
    const uint16_t check = BaseChecksum(table, 0, 8);
    QByteArray word(2, '\0');
    word[0] = char(check & 0xFF);
    word[1] = char(check >> 8);
    EXPECT_EQ(memoryAt(d, ControllerDevice::ForceTable + 8, 2), word) << "the check word follows, low byte first";
    QByteArray back;
    ASSERT_EQ(access.ReadForceTable(kStation, io, back), 0);
    EXPECT_EQ(back, table);
}

TEST(TGIIPlcAccess, TextOperandsLieBelowTheTopAndAreChecked)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    ASSERT_EQ(access.WriteTextOperand(kStation, 1, 50, "HELLO"), 0);
    const QByteArray m = d.device.model().operands(1);
    EXPECT_EQ(m.mid(2950 * 2, 6), QByteArray("\x05HELLO", 6)) << "operand 1 of 50 bytes from M2950";
    EXPECT_EQ(m.mid(2950 * 2 + 6, 44), QByteArray(44, '\0'));
    QByteArray text;
    ASSERT_EQ(access.ReadTextOperand(kStation, 1, 50, text), 0);
    EXPECT_EQ(text.left(6), QByteArray("\x05HELLO", 6));
    ASSERT_EQ(access.WriteTextOperand(kStation, 0, 50, "Z"), 0);
    EXPECT_EQ(d.device.model().operands(1).mid(2975 * 2, 2), QByteArray("\x01Z", 2));

    d.dbl.clearLog();
    struct Case {
        int index, size;
        QByteArray text;
    };
    for (const Case &c : {Case {-1, 50, "A"}, Case {0, 51, "A"}, Case {0, 0, ""}, Case {0, 256, "A"},
                          Case {200, 50, "A"}, Case {0, 4, "ABC"}}) {
        EXPECT_EQ(access.WriteTextOperand(kStation, c.index, c.size, c.text), 16082) << c.index << " " << c.size;
        EXPECT_EQ(access.ReadTextOperand(kStation, c.index, c.size == 4 ? 1 : c.size, text), 16082);
    }
    EXPECT_EQ(d.dbl.framesReceived(), 0);
    // A stored length the operand cannot hold.
    QByteArray bad = d.device.model().operands(1);
    bad[2950 * 2] = char(49);
    d.device.model().setOperands(1, bad);
    EXPECT_EQ(access.ReadTextOperand(kStation, 1, 50, text), 16082);
}

// The text operands without waiting: the same words and checks as the waited calls, the
// answer as an event, a record with a length past its room given back with 16082.
TEST(TGIIPlcAccess, TextOperandsWithoutWaitingAnswerLikeTheWaitedOnes)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess access(d.port.get(), 0);
    TMplComPort &port = *d.port;
    const auto write = [&](int index, const QByteArray &text) {
        return port.Await([&](TMplComPort::AsyncDone done) {
            return access.WriteTextOperandAsync(kStation, index, 50, text, std::move(done));
        });
    };
    ASSERT_EQ(write(1, "HELLO"), 0);
    EXPECT_EQ(d.device.model().operands(1).mid(2950 * 2, 50), QByteArray("\x05HELLO", 6) + QByteArray(44, '\0'));
    QByteArray text;
    const auto read = [&](int index) {
        return port.Await([&](TMplComPort::AsyncDone done) { return access.ReadTextOperandAsync(kStation, index, 50, done); },
                          &text);
    };
    ASSERT_EQ(read(1), 0);
    QByteArray waited;
    ASSERT_EQ(access.ReadTextOperand(kStation, 1, 50, waited), 0);
    EXPECT_EQ(text, waited);

    d.dbl.clearLog();
    EXPECT_EQ(write(200, "A"), 16082);
    EXPECT_EQ(write(0, QByteArray(49, 'x')), 16082);
    EXPECT_EQ(read(-1), 16082);
    EXPECT_EQ(d.dbl.framesReceived(), 0) << "refused before anything is sent";
    QByteArray bad = d.device.model().operands(1);
    bad[2950 * 2] = char(49);
    d.device.model().setOperands(1, bad);
    EXPECT_EQ(read(1), 16082);
    EXPECT_EQ(uint8_t(text.at(0)), 49) << "the record comes back as read";
    EXPECT_EQ(port.PendingRequests(), 0);
}

TEST(TGIIPlcAccess, KillProgramErasesTheProgramBase)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    d.device.writeFar(A, programBase(2, 3, 0));
    d.device.setStatusFlags(0x03);
    TGIIPlcAccess access(d.port.get(), 0);
    noWaits(access);
    ASSERT_EQ(access.KillProgram(kStation), 0);
    EXPECT_EQ(memoryAt(d, A, ProgramBaseSizeGII(2)), QByteArray(ProgramBaseSizeGII(2), char(0xFF)));
    EXPECT_EQ(d.device.commands(), (QList<int> {128}));
    EXPECT_EQ(d.device.statusFlags() & 0x03, 0);
}

// A refreshing read inside the scope leaves the object's identification, the records it
// read and the directory as they were, for every generation's records; the read itself
// sees the device it identified, and a null object keeps nothing.
TEST(TGIIPlcAccess, KeptIdentificationPutsTheRefreshedStateBack)
{
    for (int generation : {1, 2, 3, 4}) {
        SCOPED_TRACE(generation);
        DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        TGIIPlcAccess access(d.port.get(), 2903);
        noWaits(access);
        // What another user identified earlier: marks no refresh can produce.
        access.Ident.generation = 9;
        access.Ident.serialNumber = 4242;
        for (QByteArray *b : {&access.Directory, &access.GIISetupRecord, &access.DuoSetupRecord,
                              &access.DuoDescriptionRecord, &access.GIIISetupRecord, &access.GIIIDescriptionRecord,
                              &access.GIIdBytes})
            b->fill(char(0xA5));
        access.GISetupRecord.station = 77;
        const PlcIdentStruct ident = access.Ident;
        const QByteArray directory = access.Directory, setup = access.GIISetupRecord, duo = access.DuoSetupRecord,
                         duoDesc = access.DuoDescriptionRecord, giii = access.GIIISetupRecord,
                         giiiDesc = access.GIIIDescriptionRecord, id = access.GIIdBytes;
        const SetupBaseGI gi = access.GISetupRecord;
        {
            TGIIPlcAccess::KeptIdentification keep(&access);
            TGIIPlcAccess::KeptIdentification none(nullptr);
            if (generation == 1) {
                ASSERT_EQ(access.ReadIdentification(kStation), 0);
            } else {
                QByteArray status;
                ASSERT_EQ(access.ReadStatus(LaterFamily(generation), kStation, status, TGIIPlcAccess::RefreshDirectory),
                          0);
                EXPECT_NE(access.Directory, directory);
            }
            EXPECT_EQ(access.Ident.generation, generation);
        }
        EXPECT_EQ(access.Ident, ident);
        EXPECT_EQ(access.Directory, directory);
        EXPECT_EQ(access.GIISetupRecord, setup);
        EXPECT_EQ(access.DuoSetupRecord, duo);
        EXPECT_EQ(access.DuoDescriptionRecord, duoDesc);
        EXPECT_EQ(access.GIIISetupRecord, giii);
        EXPECT_EQ(access.GIIIDescriptionRecord, giiiDesc);
        EXPECT_EQ(access.GIIdBytes, id);
        EXPECT_EQ(access.GISetupRecord, gi);
    }
}

// A load whose order to take the new program was never confirmed leaves a program base
// that may name the bank the controller does not run. The next load must never write the
// bank that runs: it finds out from the controller's command area whether the order was
// processed, or has the controller stopped first at the user's word, or writes nothing.
namespace {

struct UnconfirmedCase {
    const char *name;
    int generation;
    int frozenVersion;  // the program of the load that freezes (7 = the running one)
    LoadFreeze::At freeze;
    bool stopFirst;     // the user's answer to the question, when asked
    bool asked;         // the next load must ask
    bool restarted;     // the next load is made by a new access object (Korvel started again)
};

const UnconfirmedCase kUnconfirmed[] = {
    {"order never sent, refused", 4, 8, LoadFreeze::AfterBase, false, true, false},
    {"order never sent, stopped first", 4, 8, LoadFreeze::AfterBase, true, true, false},
    {"order never sent, second generation", 2, 8, LoadFreeze::AfterBase, false, true, false},
    {"order reached the controller", 4, 8, LoadFreeze::AfterOrder, false, false, false},
    {"same program reloaded, order never sent", 4, 7, LoadFreeze::AfterBase, false, true, false},
    {"order never sent, Korvel started again", 4, 8, LoadFreeze::AfterBase, false, true, true},
    {"order never sent, started again, stopped first", 2, 8, LoadFreeze::AfterBase, true, true, true},
    {"order reached the controller, Korvel started again", 4, 8, LoadFreeze::AfterOrder, false, false, true},
};

} // namespace

TEST(ApplicationLoadUnconfirmed, TheBankThatRunsIsNeverWrittenWhileItRuns)
{
    for (const UnconfirmedCase &c : kUnconfirmed) {
        SCOPED_TRACE(c.name);
        DeviceOnPty d(c.generation);
        ASSERT_TRUE(d.open()) << (d.port ? d.port->LastError() : -1);
        // P1 runs from bank 0.
        const AppFile p1 = applicationFile(d, 7), p3 = applicationFile(d, 9);
        const AppFile frozenFile = c.frozenVersion == 7 ? p1 : applicationFile(d, c.frozenVersion);
        d.device.writeFar(Bank0Code, p1.code0);
        d.device.writeFar(A, p1.base0);
        d.device.setStatusFlags(0x03);

        // The line freezes right after the program base's page is programmed, or right
        // after the order's write is answered: nothing after it arrives.
        LoadFreeze freeze(d.device, d.dbl, c.freeze);
        QTemporaryDir userData;
        const QString kept = userData.filePath("UnconfirmedLoads.txt");
        auto firstAccess = std::make_unique<TGIIPlcAccess>(d.port.get(), 2903);
        firstAccess->KeepUnconfirmedLoadsIn(kept);
        noWaits(*firstAccess);
        firstAccess->OnProgramChanged = [](bool &) {};
        const int first = firstAccess->LoadApplication(kStation, frozenFile.path, 2903, 3);
        EXPECT_TRUE(PortFailureText::isLinkFailure(first)) << first;
        ASSERT_TRUE(freeze.frozen());
        // What the frozen load wrote: the other bank and the base naming it.
        EXPECT_EQ(memoryAt(d, Bank1Code, frozenFile.code1.size()), frozenFile.code1);
        EXPECT_EQ(memoryAt(d, A, frozenFile.base1.size()), frozenFile.base1);

        // The line comes back, to the same program or to one started again, which knows
        // only what the first one kept.
        freeze.thaw();
        std::unique_ptr<TGIIPlcAccess> secondAccess;
        if (c.restarted) {
            firstAccess.reset();
            secondAccess = std::make_unique<TGIIPlcAccess>(d.port.get(), 2903);
            secondAccess->KeepUnconfirmedLoadsIn(kept);
            noWaits(*secondAccess);
            secondAccess->OnProgramChanged = [](bool &) {};
        }
        TGIIPlcAccess &access = c.restarted ? *secondAccess : *firstAccess;
        ASSERT_TRUE(socktest::waitUntil([&] { return access.ReadIdentification(kStation) == 0; }, 60000));
        const QByteArray bankThatRuns =
            memoryAt(d, c.freeze == LoadFreeze::AfterOrder ? Bank1Code : Bank0Code, p1.code0.size());
        d.dbl.clearLog();
        const QList<int> commandsBefore = d.device.commands();
        int asked = 0;
        access.OnBankUnknown = [&](bool &stop) {
            ++asked;
            stop = c.stopFirst;
        };
        const int second = access.LoadApplication(kStation, p3.path, 2903, 3);
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        const QList<int> commands = d.device.commands().mid(commandsBefore.size());
        if (c.asked && !c.stopFirst) {
            EXPECT_EQ(second, TGIIPlcAccess::RunningBankUnknown);
            // Nothing written: no page, no command.
            EXPECT_TRUE(d.requestsOf(156).isEmpty());
            EXPECT_TRUE(d.requestsOf(154).isEmpty());
            EXPECT_TRUE(d.requestsOf(131).isEmpty());
            EXPECT_EQ(memoryAt(d, Bank0Code, bankThatRuns.size()), bankThatRuns);
            EXPECT_TRUE(d.device.statusFlags() & 0x02);
            continue;
        }
        ASSERT_EQ(second, 0);
        if (c.stopFirst) {
            // Stopped before any page went out, then the new program taken and started.
            EXPECT_EQ(commands, (QList<int>{TGIIPlcAccess::CmdStop, TGIIPlcAccess::CmdReloadProgram,
                                            TGIIPlcAccess::CmdStart}));
            const QList<testdouble::ScpRequest> log = d.dbl.requests();
            qsizetype stopAt = -1, firstPage = -1;
            for (qsizetype i = 0; i < log.size(); ++i) {
                if (stopAt < 0 && log[i].command == 131 && log[i].data.contains(char(TGIIPlcAccess::CmdStop)))
                    stopAt = i;
                if (firstPage < 0 && log[i].command == 156)
                    firstPage = i;
            }
            EXPECT_GE(stopAt, 0);
            EXPECT_GT(firstPage, stopAt);
            EXPECT_TRUE(d.device.statusFlags() & 0x02);
        } else {
            // The order was processed: the frozen load's program runs from bank 1, and
            // the new one went to bank 0.
            EXPECT_EQ(memoryAt(d, Bank1Code, bankThatRuns.size()), bankThatRuns);
            EXPECT_EQ(memoryAt(d, Bank0Code, p3.code0.size()), p3.code0);
            EXPECT_EQ(commands.last(), TGIIPlcAccess::CmdReloadProgram);
        }
        // Confirmed, the load leaves nothing for a later start to doubt.
        TGIIPlcAccess later(d.port.get(), 2903);
        later.KeepUnconfirmedLoadsIn(kept);
        ASSERT_EQ(later.ReadIdentification(kStation), 0);
        QByteArray base;
        ASSERT_EQ(later.ReadProgramBase(LaterFamily(c.generation), kStation, base, TGIIPlcAccess::PreviousDirectory), 0);
        EXPECT_TRUE(later.BaseNamesRunningProgram(kStation, base));
    }
}

// What an unconfirmed load left holds only for the controller it was made with: another
// controller at the station (another serial number) is not doubted.
TEST(ApplicationLoadUnconfirmed, AKeptRecordHoldsOnlyForItsController)
{
    QTemporaryDir userData;
    const QString kept = userData.filePath("UnconfirmedLoads.txt");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1 4:19:1234 0 0011\ngarbage line\n");
    }
    TGIIPlcAccess access(nullptr, 2903);
    access.KeepUnconfirmedLoadsIn(kept);
    access.Ident.generation = 4;
    access.Ident.modelCode = 19;
    access.Ident.serialNumber = 1234;
    EXPECT_FALSE(access.BaseNamesRunningProgram(1, QByteArray("\x00\x12", 2)));
    EXPECT_TRUE(access.BaseNamesRunningProgram(1, QByteArray("\x00\x11", 2)));
    EXPECT_TRUE(access.BaseNamesRunningProgram(2, QByteArray("\x00\x12", 2)));
    access.Ident.serialNumber = 1235;
    EXPECT_TRUE(access.BaseNamesRunningProgram(1, QByteArray("\x00\x12", 2)));
}

// An identification that fails while a load runs (a poll on a line that froze) empties
// the access object's identity: the load's record must still be made, found and forgotten
// under the controller the load began with. Filed under an empty identity, the next load
// would write the bank that runs without a word; left unforgotten, the controller's
// program would stay "not known" after a load it confirmed.
TEST(ApplicationLoadUnconfirmed, AnIdentificationLostDuringALoadLeavesItsRecordOnItsController)
{
    for (const bool lostInFrozenLoad : {true, false}) {
        SCOPED_TRACE(lostInFrozenLoad ? "lost in the frozen load" : "lost in the confirming load");
        DeviceOnPty d(4);
        ASSERT_TRUE(d.open());
        const AppFile p1 = applicationFile(d, 7), p2 = applicationFile(d, 8), p3 = applicationFile(d, 9);
        d.device.writeFar(Bank0Code, p1.code0);
        d.device.writeFar(A, p1.base0);
        d.device.setStatusFlags(0x03);
        QTemporaryDir userData;
        const QString kept = userData.filePath("UnconfirmedLoads.txt");
        TGIIPlcAccess access(d.port.get(), 2903);
        access.KeepUnconfirmedLoadsIn(kept);
        noWaits(access);
        const auto loseIdentity = [&](bool lose) {
            if (lose)
                access.Ident = PlcIdentStruct{};
        };

        LoadFreeze freeze(d.device, d.dbl, LoadFreeze::AfterBase);
        access.OnProgramChanged = [&](bool &) { loseIdentity(lostInFrozenLoad); };
        EXPECT_NE(access.LoadApplication(kStation, p2.path, 2903, 3), 0);
        ASSERT_TRUE(freeze.frozen());
        freeze.thaw();
        ASSERT_TRUE(socktest::waitUntil([&] { return access.ReadIdentification(kStation) == 0; }, 60000));
        QByteArray base;
        ASSERT_EQ(access.ReadProgramBase(LaterFamily(4), kStation, base, TGIIPlcAccess::PreviousDirectory), 0);
        EXPECT_FALSE(access.BaseNamesRunningProgram(kStation, base)) << "the base written was never taken";

        // Stopped first, loaded and confirmed: the record goes.
        int asked = 0;
        access.OnBankUnknown = [&](bool &stop) {
            ++asked;
            stop = true;
            loseIdentity(!lostInFrozenLoad);
        };
        access.OnProgramChanged = nullptr;
        ASSERT_EQ(access.LoadApplication(kStation, p3.path, 2903, 3), 0);
        EXPECT_EQ(asked, 1) << "the load must ask before it writes";
        TGIIPlcAccess later(d.port.get(), 2903);
        later.KeepUnconfirmedLoadsIn(kept);
        ASSERT_EQ(later.ReadIdentification(kStation), 0);
        ASSERT_EQ(later.ReadProgramBase(LaterFamily(4), kStation, base, TGIIPlcAccess::PreviousDirectory), 0);
        EXPECT_TRUE(later.BaseNamesRunningProgram(kStation, base));
    }
}
