/*
 * Checks how project descriptors of versions 100 and 110 to 127 are converted into the current
 * record. Builder functions write raw bodies at fixed byte offsets, convert() passes them to a new
 * converter, and the tests compare the resulting fields or the status code. A body enters the
 * chain at its own version and passes through the later steps too, so a test of an old version
 * also sees their marks, such as project id 41. The id counter, the work files and the list of
 * shown messages outlive a conversion, so a test that converts several times restores what it
 * depends on. The last tests go through the project's own ReadDescriptor and through one converter
 * used repeatedly.
 */
#include "TAppProgramTestSupport.h"

#include "korvel/project/MigrateDescriptor.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "platform/Cp1252.h"

#include <climits>
#include <cstring>

namespace {

// Builders of descriptor bodies, written field by field from the documented layouts.
void setText(QByteArray &b, int at, const char *text)
{
    // Encoding to Cp1252 first gives one byte per character, so "Fábrica" takes 7 bytes, not the 8
    // of UTF-8. No terminating zero is written: the text ends where the zero-filled body goes on,
    // and it must fit its field.
    const QByteArray t = platform::Cp1252::encode(QString::fromUtf8(text));
    std::memcpy(b.data() + at, t.constData(), size_t(t.size()));
}

// Layout of versions 111 to 128.
QByteArray currentBody(int model = 900)
{
    // The fields set here are nonzero so that a step which clears or replaces one leaves a visible
    // change, such as PID scan time 500 becoming 200. Both writer versions are 2500, below the
    // 2512 at which the FIFO records are moved.
    QByteArray b(186576, '\0');
    LeWriter w(b);
    w.setI32(0, 3);            // version
    w.setI32(4, 2);            // revision
    w.setI32(8, 2500);         // created with
    LeWriter(b).setF64(16, 40000.0);    // created
    w.setI32(40, 2500);        // saved with
    setText(b, 44, "PRENSA");
    w.setI32(460, 5);          // node
    w.setI32(492, model);      // model code
    w.setI32(185764, -1);      // analog scan
    w.setI32(186172, 77);      // project id
    setText(b, 186176, "abc");   // project password
    setText(b, 186188, "xyz");   // application password
    w.setI32(186200, 0x0F0F);  // permission mask
    w.setI32(186216, 500);     // PID scan time
    w.setI32(186220, 3);       // program-setup word
    // This byte becomes setupData[344]: the setup data starts at 186224, right behind the
    // program-setup word. The step from 111 clears it, while a version 127 body keeps its 9.
    b[186568] = 9;
    return b;
}

// A body of version 100 or 110: the first 492 bytes both share, then the module count.
QByteArray oldBody(int size, int model, int moduleCount)
{
    QByteArray b(size, '\0');
    LeWriter w(b);
    setText(b, 2, "PRENSA");
    setText(b, 34, "Linha de prensas");
    setText(b, 290, "Joana");
    setText(b, 354, "Fábrica");
    w.setI16(418, 3);
    w.setI16(420, 2);
    LeWriter(b).setF64(424, 40001.0);   // last load
    LeWriter(b).setF64(432, 1.0);       // last change
    LeWriter(b).setF64(440, 40000.0);   // created
    w.setI32(448, 2100);
    w.setI32(452, 2100);
    w.setI32(456, 7);
    // Thirteen consecutive words run from 0x11 at offset 460 to 0x1D at 484. As each value
    // differs, checking the first and the last of them shows whether the whole run landed in
    // place.
    for (int i = 0; i < 13; ++i)
        w.setU16(460 + 2 * i, uint16_t(0x11 + i));
    w.setI32(488, model);
    w.setI32(496, moduleCount);
    return b;
}

// A version 100 record as built here carries no kind, name or channels. The values the tests
// expect for those must come from the controller database, found by the module code.
struct V100Module {
    int32_t code;
    int32_t slot;
    int32_t address;
};

// The count written to the body normally equals the list's size, but a test can claim another one,
// such as 25 with no records behind it. INT_MIN marks "not given" because 0 and negative counts
// are themselves values to test.
QByteArray v100Body(int model, const std::vector<V100Module> &modules, int count = INT_MIN)
{
    QByteArray b = oldBody(44832, model, count == INT_MIN ? int(modules.size()) : count);
    LeWriter w(b);
    for (size_t i = 0; i < modules.size(); ++i) {
        // Room for 24 records of 1840 bytes: 500 + 24 * 1840 = 44660, exactly where the timer
        // resolution follows. A longer list would overwrite it.
        const int at = 500 + 1840 * int(i);
        w.setI32(at, modules[i].code);
        w.setI32(at + 12, modules[i].slot);
        w.setI32(at + 84, modules[i].address);
    }
    w.setI32(44660, 2);    // timer resolution
    w.setI32(44664, 1);    // analog scan
    return b;
}

// Unlike version 100, this version stores each module's kind, name and channels in the body, so
// the conversion can copy them from there.
struct V110Module {
    int32_t code;
    int32_t kind;
    int32_t slot;
    int32_t channels;
    int32_t address;
};

QByteArray v110Body(int model, const std::vector<V110Module> &modules, int count = INT_MIN)
{
    QByteArray b = oldBody(32352, model, count == INT_MIN ? int(modules.size()) : count);
    LeWriter w(b);
    w.setI32(500, 1);      // timer resolution
    w.setI32(504, 0);      // analog scan
    for (size_t i = 0; i < modules.size(); ++i) {
        // Records are 1320 bytes long and the body has room for 24 of them, ending at 508 + 24 *
        // 1320 = 32188 of its 32352 bytes.
        const int at = 508 + 1320 * int(i);
        w.setI32(at, modules[i].code);
        w.setI32(at + 4, modules[i].kind);
        w.setI32(at + 8, 1);
        w.setI32(at + 12, modules[i].slot);
        setText(b, at + 16, "MOD");
        w.setI32(at + 80, modules[i].channels);
        w.setI32(at + 84, modules[i].address);
        // Each channel record takes 36 bytes, with its kind first and its unavailable flag last.
        // The extra one ends at 88 + 36 * 33 = 1276, still inside the module's 1320 bytes, so it
        // cannot disturb the next module.
        for (int c = 0; c < 33; ++c) {   // one record more than the 32 carried
            w.setI32(at + 88 + 36 * c, 4001 + c);
            w.setI32(at + 88 + 36 * c + 32, c & 1);
        }
    }
    return b;
}

class MigrateDescriptorTest : public ProjectFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the steps below use the environment and the work
        // folder it prepares.
        ProjectFixture::SetUp();
        installPlcDb();
        seed = 41;
        // The work ladder program that the 113 -> 114 step loads.
        ASSERT_EQ(TBaseLadderProg(env->FileHeaderTexts).Save(work(QStringLiteral("LBF"))), 0);
    }

    // Each call builds a new context, but the counter pointer and the message callback lead back
    // to this fixture. A converter made from it must therefore not outlive the test.
    MigrationContext context()
    {
        MigrationContext ctx;
        ctx.workDir = program->GetWorkDir();
        ctx.docTemplate = programFile(QStringLiteral("DOCBASE0416.TXT"));
        ctx.programSeed = &seed;
        ctx.plcDb = plcDb.get();
        ctx.headerTexts = env->FileHeaderTexts;
        // Messages are recorded by id instead of being displayed, so tests can check which ones
        // came and in what order.
        ctx.showMessage = [this](int id) {
            shown.push_back(id);
            return 0;
        };
        return ctx;
    }

    // Converts a body; on success gives the result.
    int convert(int version, const QByteArray &body, std::unique_ptr<AppConfigStruct> *out = nullptr)
    {
        // A new converter for each call keeps buffers from carrying over between conversions. The
        // counter, the work files and the recorded messages still do.
        MigrateDescriptor m(context());
        const int st = m.Convert(version, body);
        // On failure the caller's pointer keeps what it held before, so a test must check the
        // status before it reads the result.
        if (st == 0 && out)
            *out = std::make_unique<AppConfigStruct>(m.Result());
        return st;
    }

    // The converter changes this through the context's pointer, so the tests read from it whether
    // a conversion took a project id.
    int32_t seed = 41;
};

} // namespace

// Version 127 is the last one that is converted, so this is the shortest chain. The fields checked
// after the two resets must pass through untouched, and the unchanged counter shows that no id was
// taken.
TEST_F(MigrateDescriptorTest, Version127ResetsPidScanAndSetupWord)
{
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(127, currentBody(), &d), 0);
    EXPECT_EQ(d->pidScanMs, 200);
    EXPECT_EQ(d->setupWord, 0);
    // Everything else comes through.
    EXPECT_EQ(d->nameText(), QStringLiteral("PRENSA"));
    EXPECT_EQ(d->projectId, 77);
    EXPECT_EQ(d->permissionMask, 0x0F0F);
    EXPECT_EQ(d->nodeAddress, 5);
    EXPECT_EQ(d->ctrl.modelNumber, 0);   // set by the read of a version-128 file only
    EXPECT_EQ(d->setupData[344], 9);
    EXPECT_EQ(seed, 41);
}

// The password and permission step lies behind the one that hands out ids, so the body's own id 77
// survives while the mask goes from 0x0F0F to 0xFFFF.
TEST_F(MigrateDescriptorTest, Version118ClearsPasswordsAndTakesModelNumber)
{
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(118, currentBody(900), &d), 0);
    EXPECT_FALSE(d->hasProjectPassword());
    // Compares all twelve bytes, since clearing just the first would already make the text empty
    // but leave the rest of the password in the record.
    EXPECT_EQ(d->projectPassword, (std::array<char, 12>{}));
    EXPECT_EQ(d->appPassword, (std::array<char, 12>{}));
    EXPECT_EQ(d->permissionMask, 0xFFFF);
    EXPECT_EQ(d->ctrl.modelNumber, 900);
    EXPECT_EQ(d->projectId, 77);
}

// The id is the counter's value before it advances: 41 is given and 42 is left. The body's own 77
// is replaced.
TEST_F(MigrateDescriptorTest, Version114TakesTheIdCounter)
{
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(114, currentBody(), &d), 0);
    EXPECT_EQ(d->projectId, 41);
    EXPECT_EQ(seed, 42);
    // The counter stays within the 16 bits of a controller's id.
    seed = 65535;
    ASSERT_EQ(convert(114, currentBody(), &d), 0);
    EXPECT_EQ(d->projectId, 65535);
    // After 65535 the counter starts again at 1, so 0 is not handed out.
    EXPECT_EQ(seed, 1);
}

// Whether the four 26-byte FIFO records are moved depends on the program versions stored in the
// body, not on the descriptor version alone. One writer field at 2512 is enough, and with both at
// 2511 nothing moves.
TEST_F(MigrateDescriptorTest, Version124FifoRepairDependsOnTheWriter)
{
    QByteArray body = currentBody();
    LeWriter w(body);
    w.setI32(185776, 3);            // number of FIFOs
    w.setI32(185780, 0x01020304);   // word
    body[185784] = 1;               // data-collector support
    for (int n = 0; n < 4; ++n)
        for (int k = 0; k < 26; ++k)
            body[185785 + 26 * n + k] = char(n * 26 + k + 1);

    // Written by 2512: the records move one byte up.
    w.setI32(40, 2512);
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(124, body, &d), 0);
    const QByteArray out = d->toBytes();
    // The 9 bytes in front of the records, count, word and support flag, stay in place. The
    // inserted zero comes at 185785, and record 0 then starts at 185786. The pattern runs from 1
    // to 104 without repeats, so any other shift would show.
    EXPECT_EQ(out.mid(185776, 9), body.mid(185776, 9));
    EXPECT_EQ(out.at(185785), 0);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(out.mid(185786 + 26 * n, 26), body.mid(185785 + 26 * n, 26)) << n;

    // Created with 2512 counts the same.
    w.setI32(40, 2400);
    w.setI32(8, 2512);
    ASSERT_EQ(convert(124, body, &d), 0);
    EXPECT_EQ(d->toBytes().mid(185786, 26), body.mid(185785, 26));

    // Both 2511 or less: read without change.
    w.setI32(8, 2511);
    w.setI32(40, 2511);
    ASSERT_EQ(convert(124, body, &d), 0);
    // 116 bytes cover the 9 leading ones, the 104 of the records and 3 behind them, so a shift by
    // one byte could not go unnoticed.
    EXPECT_EQ(d->toBytes().mid(185776, 116), body.mid(185776, 116));
}

TEST_F(MigrateDescriptorTest, EarlySingleSteps)
{
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(111, currentBody(), &d), 0);
    EXPECT_EQ(d->setupData[344], 0);   // body offset 186568

    // 112 -> 113 gives the project the documentation template.
    QFile::remove(work(QStringLiteral("TXT")));
    // The work text was removed just before, so the one found afterwards can only have been
    // written by this conversion.
    ASSERT_EQ(convert(112, currentBody(), &d), 0);
    EXPECT_EQ(readBytes(work(QStringLiteral("TXT"))), QByteArray("Documentacao base\r\n"));
    // A missing template is no failure.
    QFile::remove(programFile(QStringLiteral("DOCBASE0416.TXT")));
    EXPECT_EQ(convert(112, currentBody(), &d), 0);
}

// Servo-motor and step-motor control are removed in two places, the module list of the rack and
// the work ladder program. The body has a servo module between two ordinary ones, and the ladder
// has a step-motor instruction beside an ordinary one, to show that the neighbours stay.
TEST_F(MigrateDescriptorTest, Version113RemovesMotorControlModulesAndInstructions)
{
    QByteArray body = currentBody(200);
    LeWriter w(body);
    // The controller part starts at 492 with the model code, and its racks 20 bytes later. A rack
    // has 16 bytes of header and then modules of 1440 bytes each, so the three modules here start
    // at 528, 1968 and 3408.
    const int rack0 = 492 + 20;
    w.setI32(492 + 16, 1);           // racks in use
    w.setI32(rack0 + 8, 8);          // slots
    w.setI32(rack0 + 12, 3);         // module records
    const int mod0 = rack0 + 16;
    w.setI32(mod0, 102209000);
    w.setI32(mod0 + 4, 5001);
    w.setI32(mod0 + 1440, 106610000);
    w.setI32(mod0 + 1440 + 4, 5012);     // servo-motor control
    w.setI32(mod0 + 1440 + 12, 1);
    w.setI32(mod0 + 2 * 1440, 103310000);
    w.setI32(mod0 + 2 * 1440 + 4, 5003);

    // A step-motor instruction (element 56) in the work ladder program.
    {
        TBaseLadderProg prog(env->FileHeaderTexts);
        prog.CellAt(4, 3)->word[0] = 56;
        prog.CellAt(0, 0)->word[0] = 2;
        ASSERT_EQ(prog.Save(work(QStringLiteral("LBF"))), 0);
    }
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(113, body, &d), 0);
    // Each kind of removal is announced once, the servo module with 30831 and the step-motor
    // instruction with 30832.
    EXPECT_EQ(shown, (std::vector<int>{30831, 30832}));
    const RackConfigStruct &rack = d->ctrl.racks[0];
    EXPECT_EQ(rack.modules[0].code, 102209000);
    // The removed module leaves an empty record. The list is not closed up, so the third module is
    // still at index 2.
    EXPECT_EQ(rack.modules[1].code, 0);
    EXPECT_EQ(rack.modules[1].kind, 0);
    EXPECT_EQ(rack.modules[2].code, 103310000);
    EXPECT_EQ(d->projectId, 41);   // the chain went on through 114 -> 115

    TBaseLadderProg prog(env->FileHeaderTexts);
    ASSERT_EQ(prog.LoadFromFile(work(QStringLiteral("LBF"))), 0);
    int line = 0, column = -1;
    // A nonzero status means that the search found no element 56 anymore. The cell with element 2
    // must still be there.
    EXPECT_NE(prog.FindElement(line, column, 56), 0);
    EXPECT_EQ(prog.CellAt(0, 0)->word[0], 2);

    // Without a work ladder program the step fails and nothing is converted.
    QFile::remove(work(QStringLiteral("LBF")));
    seed = 41;
    // The step fails before the chain reaches the one that takes an id, so the counter is still
    // 41.
    EXPECT_EQ(convert(113, body, &d), 15202);
    EXPECT_EQ(seed, 41);
}

// With no motor module and no motor instruction the work file must stay identical to the last
// byte, its header included, and no message may appear.
TEST_F(MigrateDescriptorTest, Version113WithoutMotorsLeavesTheLadderProgram)
{
    const QByteArray before = readBytes(work(QStringLiteral("LBF")));
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(113, currentBody(900), &d), 0);
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(readBytes(work(QStringLiteral("LBF"))), before);
}

// One object rewrites each work ladder program from the file alone, whatever program it
// loaded before: the body it writes is the one a new object writes.
TEST_F(MigrateDescriptorTest, OneObjectRewritesEachWorkLadderAsANewObject)
{
    const QString lbf = work(QStringLiteral("LBF"));
    {
        // A longer program with PID settings and a servo instruction.
        TBaseLadderProg prog(env->FileHeaderTexts);
        prog.CellAt(300, 5)->word[0] = 55;
        prog.CellAt(301, 0)->word[0] = 2;
        prog.PidRecord(3)->SP = 7;
        ASSERT_EQ(prog.Save(lbf), 0);
    }
    // Conversion removes the instruction from the file, so the short program is written anew
    // before each run. Otherwise the new object would read a file that was already converted, and
    // the comparison would prove nothing.
    const auto shortProgram = [&] {
        TBaseLadderProg prog(env->FileHeaderTexts);
        prog.CellAt(2, 1)->word[0] = 56;
        prog.CellAt(0, 0)->word[0] = 2;
        return prog.Save(lbf);
    };
    MigrateDescriptor m(context());
    ASSERT_EQ(m.Convert(113, currentBody(900)), 0);
    ASSERT_EQ(shortProgram(), 0);
    ASSERT_EQ(m.Convert(113, currentBody(900)), 0);
    const QByteArray kept = readBytes(lbf).mid(TFileMannager::HeaderSize);
    ASSERT_EQ(shortProgram(), 0);
    ASSERT_EQ(convert(113, currentBody(900)), 0);
    EXPECT_EQ(readBytes(lbf).mid(TFileMannager::HeaderSize), kept);
    // One message for each conversion: the servo instruction 55 gives 30831, and the two runs on
    // the short program give 30832 each.
    EXPECT_EQ(shown, (std::vector<int>{30831, 30832, 30832}));
}

TEST_F(MigrateDescriptorTest, Version110BuildsTheRack)
{
    // The second module claims 40 channels, more than the record can carry, to test the bound on
    // the count.
    const QByteArray body = v110Body(200, {{102209000, 5001, 0, 0, 0}, {103310000, 5003, 1, 40, 0x88}});
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(110, body, &d), 0);
    EXPECT_EQ(d->nameText(), QStringLiteral("PRENSA"));
    EXPECT_EQ(d->descriptionText(), QStringLiteral("Linha de prensas"));
    EXPECT_EQ(d->companyText(), QStringLiteral("Fábrica"));
    EXPECT_EQ(d->version, 3);
    EXPECT_EQ(d->revision, 2);
    EXPECT_EQ(d->created, 40000.0);
    EXPECT_EQ(d->lastLoad, 40001.0);
    // The body holds 1.0 here, but the conversion stamps its own time, so only nearness to the
    // present can be checked. The saving version is stamped anew as well, while the creating
    // version stays 2100.
    EXPECT_NEAR(d->lastChange, AppConfigStruct::now(), 0.01);
    EXPECT_EQ(d->createdWith, 2100);
    EXPECT_EQ(d->savedWith, 2903);
    EXPECT_EQ(d->nodeAddress, 7);
    EXPECT_EQ(d->nvCountR, 0x11);
    EXPECT_EQ(d->allocWord488, 0x11 + 12);

    const CtrlConfigStruct &c = d->ctrl;
    EXPECT_EQ(c.modelCode, 200);
    // The body contains neither the production status nor the rack and slot limits, so these show
    // that the model was looked up.
    EXPECT_EQ(c.prodStatus, 1);
    EXPECT_EQ(c.maxRacks, 2);
    EXPECT_EQ(c.maxSlots, 22);
    EXPECT_EQ(c.rackCount, 1);
    EXPECT_EQ(c.timerResolution, 1);
    EXPECT_EQ(c.analogScan, 0);
    EXPECT_EQ(c.modelNumber, 200);
    EXPECT_EQ(c.racks[0].code, 200);
    EXPECT_EQ(c.racks[0].slotCount, 8);
    EXPECT_EQ(c.racks[0].moduleCount, 2);
    const ModuleConfigStruct &m = c.racks[0].modules[1];
    EXPECT_EQ(m.code, 103310000);
    EXPECT_EQ(m.kind, 5003);
    EXPECT_EQ(m.status, 1);
    EXPECT_EQ(m.slot, 1);
    EXPECT_EQ(m.moduleName(), QStringLiteral("MOD"));
    EXPECT_EQ(m.address, 0x88);
    // 32 channel records are carried, and the count is bounded by them.
    EXPECT_EQ(m.channelCount, 32);
    EXPECT_EQ(m.channels[31].kind, 4001 + 31);
    EXPECT_EQ(m.channels[31].unavailable, 1);
    // The 33rd record in the body has kind 4033. A zero here shows that it was dropped and not
    // copied behind the 32 carried.
    EXPECT_EQ(m.channels[32].kind, 0);
    // The later steps ran.
    EXPECT_EQ(d->projectId, 41);
    EXPECT_EQ(d->permissionMask, 0xFFFF);
    EXPECT_EQ(d->pidScanMs, 200);
}

// For model 600 the first two modules share rack 0 and each further one gets a rack of its own.
// Four modules thus give 3 racks, and addresses 12 and 13 end up in racks 1 and 2, as 11 + r.
TEST_F(MigrateDescriptorTest, Version110Model600GivesEveryModuleARack)
{
    std::vector<V110Module> mods;
    for (int i = 0; i < 4; ++i)
        mods.push_back({103310000, 5003, i < 2 ? i : 0, 1, 10 + i});
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(110, v110Body(600, mods), &d), 0);
    const CtrlConfigStruct &c = d->ctrl;
    // The body says 0 for the analog scan, so the -1 is set for this model and not carried over.
    EXPECT_EQ(c.analogScan, -1);
    EXPECT_EQ(c.maxSlots, 5);
    EXPECT_EQ(c.rackCount, 3);
    EXPECT_EQ(c.racks[0].slotCount, 2);
    EXPECT_EQ(c.racks[0].moduleCount, 2);
    EXPECT_EQ(c.racks[0].modules[1].address, 11);
    for (int r = 1; r <= 2; ++r) {
        EXPECT_EQ(c.racks[size_t(r)].code, 600);
        EXPECT_EQ(c.racks[size_t(r)].slotCount, 1);
        EXPECT_EQ(c.racks[size_t(r)].moduleCount, 1);
        EXPECT_EQ(c.racks[size_t(r)].modules[0].address, 11 + r) << r;   // the last module too
    }

    // One module: rack 0 holds it alone.
    ASSERT_EQ(convert(110, v110Body(600, {{102209000, 5001, 0, 0, 1}}), &d), 0);
    EXPECT_EQ(d->ctrl.rackCount, 1);
    EXPECT_EQ(d->ctrl.racks[0].moduleCount, 1);

    // More modules than racks: refused.
    mods.resize(10, {103310000, 5003, 0, 1, 0});
    // Ten modules would need rack 0 for two of them and 8 more racks, 9 in all.
    EXPECT_EQ(convert(110, v110Body(600, mods), &d), MigrateDescriptor::ErrRackCount);
}

TEST_F(MigrateDescriptorTest, Version110RefusesWhatCannotBeMapped)
{
    std::unique_ptr<AppConfigStruct> d;
    // More modules than one rack holds.
    std::vector<V110Module> mods(17, {103310000, 5003, 0, 1, 0});
    EXPECT_EQ(convert(110, v110Body(200, mods), &d), MigrateDescriptor::ErrTooManyModules);
    EXPECT_EQ(convert(110, v110Body(500, mods), &d), MigrateDescriptor::ErrTooManyModules);
    // A count beyond the buffer's 24 records, or negative.
    EXPECT_EQ(convert(110, v110Body(200, {}, 25), &d), MigrateDescriptor::ErrTooManyModules);
    EXPECT_EQ(convert(110, v110Body(200, {}, -3), &d), MigrateDescriptor::ErrTooManyModules);
    // No rack entry for the model.
    EXPECT_EQ(convert(110, v110Body(251, {}), &d), -1);
    // A model without racks to build converts with none.
    ASSERT_EQ(convert(110, v110Body(300, {{102209000, 5001, 0, 0, 0}}), &d), 0);
    // The body does hold one module, but it goes into no rack and this is not treated as an error.
    EXPECT_EQ(d->ctrl.rackCount, 0);
}

// The old model 201 is a single list that becomes model 200 with two racks. Slots 0 to 7 belong to
// rack 0 with its 8 slots, and higher ones go to rack 1 counted from its start, so slot 9 becomes
// slot 1 there. Old catalogue codes are replaced on the way, such as 7310001 by 103310000.
TEST_F(MigrateDescriptorTest, Version100Model201IsSplitIntoTwoRacks)
{
    const QByteArray body = v100Body(201, {{102209000, 0, 1}, {7310001, 3, 2}, {9510001, 9, 0x88}});
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(100, body, &d), 0);
    const CtrlConfigStruct &c = d->ctrl;
    EXPECT_EQ(c.modelCode, 200);
    EXPECT_EQ(c.modelNumber, 200);
    EXPECT_EQ(c.prodStatus, 2);   // of the rack entry 201
    EXPECT_EQ(c.rackCount, 2);
    EXPECT_EQ(c.timerResolution, 2);
    EXPECT_EQ(c.analogScan, 1);
    EXPECT_EQ(c.racks[0].code, 200);
    EXPECT_EQ(c.racks[0].slotCount, 8);
    EXPECT_EQ(c.racks[0].moduleCount, 2);
    EXPECT_EQ(c.racks[1].code, 201);
    EXPECT_EQ(c.racks[1].slotCount, 14);
    EXPECT_EQ(c.racks[1].moduleCount, 1);

    const ModuleConfigStruct &cpu = c.racks[0].modules[0];
    EXPECT_EQ(cpu.code, 102209000);
    EXPECT_EQ(cpu.kind, 5001);
    EXPECT_EQ(cpu.status, 1);
    EXPECT_EQ(cpu.moduleName(), QStringLiteral("CPU16"));
    const ModuleConfigStruct &in = c.racks[0].modules[1];
    EXPECT_EQ(in.code, 103310000);
    EXPECT_EQ(in.kind, 5003);
    EXPECT_EQ(in.slot, 3);
    EXPECT_EQ(in.address, 2);
    // ASSERT stops the test here if the count is wrong, before single channels are read. The
    // channels come from the database, as the body has none.
    ASSERT_EQ(in.channelCount, 3);
    EXPECT_EQ(in.channels[0].kind, 4001);
    EXPECT_EQ(in.channels[2].kind, 4002);
    EXPECT_EQ(in.channels[0].text(), QStringLiteral("Entrada digital"));
    EXPECT_EQ(in.channels[1].unavailable, 0);
    EXPECT_EQ(in.channels[2].unavailable, 1);   // bit 2 of the mask
    const ModuleConfigStruct &out = c.racks[1].modules[0];
    EXPECT_EQ(out.code, 105510000);
    EXPECT_EQ(out.slot, 1);
    EXPECT_EQ(out.address, 0x88);

    EXPECT_EQ(d->nameText(), QStringLiteral("PRENSA"));
    EXPECT_EQ(d->responsibleText(), QStringLiteral("Joana"));
    EXPECT_EQ(d->version, 3);
    EXPECT_EQ(d->created, 40000.0);
    EXPECT_EQ(d->createdWith, 2100);
    EXPECT_EQ(d->savedWith, 2903);
    EXPECT_EQ(d->projectId, 41);
    EXPECT_EQ(readBytes(work(QStringLiteral("TXT"))), QByteArray("Documentacao base\r\n"));
}

// Models 500 and 501 drop the second record of the old list; the whole rest moves down.
TEST_F(MigrateDescriptorTest, Version100Model500DropsTheSecondRecord)
{
    const QByteArray body = v100Body(500, {{102209000, 0, 1}, {7310001, 1, 2}, {9510001, 2, 3},
                                           {7310001, 3, 4}, {9510001, 4, 5}});
    std::unique_ptr<AppConfigStruct> d;
    ASSERT_EQ(convert(100, body, &d), 0);
    const RackConfigStruct &rack = d->ctrl.racks[0];
    EXPECT_EQ(d->ctrl.rackCount, 1);
    EXPECT_EQ(d->ctrl.maxSlots, 2);
    EXPECT_EQ(d->ctrl.analogScan, -1);
    EXPECT_EQ(rack.slotCount, 2);
    ASSERT_EQ(rack.moduleCount, 4);
    // The addresses 1 to 5 number the old records, so the missing 2 tells which one was dropped
    // and that the others kept their order.
    const int addresses[] = {1, 3, 4, 5};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rack.modules[size_t(i)].address, addresses[i]) << i;
    // The record that moves up to index 1 also takes slot 1 instead of its own 2. The one after it
    // keeps its slot 3.
    EXPECT_EQ(rack.modules[1].slot, 1);
    EXPECT_EQ(rack.modules[2].slot, 3);
    EXPECT_EQ(rack.modules[1].code, 105510000);

    // A list of one record keeps it.
    ASSERT_EQ(convert(100, v100Body(501, {{102209000, 0, 1}}), &d), 0);
    EXPECT_EQ(d->ctrl.racks[0].moduleCount, 1);
    EXPECT_EQ(d->ctrl.racks[0].modules[0].code, 102209000);
}

TEST_F(MigrateDescriptorTest, Version100LegacyCatalogueCodeMigrates)
{
    std::unique_ptr<AppConfigStruct> d;
    // The first code is an older form of the CPU's. It must be translated to 102209000 before the
    // lookup, or neither the module nor its name would be found.
    ASSERT_EQ(convert(100, v100Body(200, {{1209001, 0, 1}, {7310001, 3, 2}}), &d), 0);
    const RackConfigStruct &rack = d->ctrl.racks[0];
    ASSERT_EQ(rack.moduleCount, 2);
    EXPECT_EQ(rack.modules[0].code, 102209000);
    EXPECT_EQ(rack.modules[0].moduleName(), QStringLiteral("CPU16"));
}

// Each cause has its own status: an unknown model, a module code that cannot be translated, a
// valid code missing from the database, too many records, and no database at all.
TEST_F(MigrateDescriptorTest, Version100Failures)
{
    std::unique_ptr<AppConfigStruct> d;
    EXPECT_EQ(convert(100, v100Body(700, {})), 30709);
    EXPECT_EQ(convert(100, v100Body(200, {{12345, 0, 0}})), 30114);
    EXPECT_EQ(convert(100, v100Body(200, {{102213000, 0, 0}})), 30521);   // not in the database
    EXPECT_EQ(convert(100, v100Body(200, {}, 25)), MigrateDescriptor::ErrTooManyModules);
    // Without a controller database nothing can be looked up.
    MigrationContext ctx = context();
    // convert() makes its own context with the database in it, so this case changes a copy and
    // builds the converter directly.
    ctx.plcDb = nullptr;
    EXPECT_EQ(MigrateDescriptor(ctx).Convert(100, v100Body(200, {{102209000, 0, 0}})), 30520);
}

TEST_F(MigrateDescriptorTest, VersionsWithoutConversion)
{
    // Version 128 is the current one and so needs no conversion. It gets the same 30105 as
    // versions that never had one, and the version decides this, whatever the body's size.
    for (int version : {0, 99, 101, 105, 109, 128, 129})
        EXPECT_EQ(convert(version, currentBody()), 30105) << version;
    EXPECT_EQ(MigrateDescriptor::BodySize(100), 44832);
    EXPECT_EQ(MigrateDescriptor::BodySize(110), 32352);
    EXPECT_EQ(MigrateDescriptor::BodySize(111), 186576);
    EXPECT_EQ(MigrateDescriptor::BodySize(127), 186576);
    // A body of the wrong size is refused.
    EXPECT_NE(convert(127, currentBody().left(1000)), 0);
}

// Through the project: the file is read, converted, put in place and announced.
TEST_F(MigrateDescriptorTest, ReadDescriptorConvertsOlderFiles)
{
    const QString path = projects + QStringLiteral("OLD.PJW");
    ASSERT_TRUE(writeBytes(path, pjwFile(127, currentBody(902))));
    // Called once just to discard what was announced so far, so that the check below sees the
    // announcement of this read alone.
    partMasks();
    ASSERT_EQ(program->ReadDescriptor(path), 0);
    EXPECT_EQ(shown, (std::vector<int>{30110}));
    EXPECT_EQ(partMasks(), (std::vector<qint64>{8}));
    EXPECT_EQ(program->Descriptor().nameText(), QStringLiteral("PRENSA"));
    EXPECT_EQ(program->Descriptor().pidScanMs, 200);
    EXPECT_TRUE(program->IsG3Model());

    // A failed conversion leaves the descriptor as it was.
    const QByteArray before = program->Descriptor().toBytes();
    shown.clear();
    ASSERT_TRUE(writeBytes(path, pjwFile(100, v100Body(700, {}))));
    EXPECT_EQ(program->ReadDescriptor(path), 30709);
    ASSERT_TRUE(writeBytes(path, pjwFile(105, currentBody())));
    EXPECT_EQ(program->ReadDescriptor(path), 30105);
    ASSERT_TRUE(writeBytes(path, pjwFile(110, v110Body(200, {}).left(20000))));
    // The body is cut to 20000 of its 32352 bytes, which gives a status of its own. No failure
    // shows the 30110 message either.
    EXPECT_EQ(program->ReadDescriptor(path), 15218);
    EXPECT_EQ(program->Descriptor().toBytes(), before);
    EXPECT_TRUE(shown.empty());
}

// One object converts body after body over the same buffers: each result is the one a
// new object gives, and a failed conversion keeps the last result.
TEST_F(MigrateDescriptorTest, OneObjectConvertsManyBodies)
{
    MigrateDescriptor m(context());
    EXPECT_EQ(m.Result().toBytes(), QByteArray(AppConfigStruct::Size, '\0'));   // nothing converted yet

    auto sameAsNewObject = [&](int version, const QByteArray &body) {
        // The counter is set back before both runs, because a conversion from 114 or earlier takes
        // an id. Without this the new object would get 42 where the reused one got 41, and the
        // results would differ.
        seed = 41;
        if (m.Convert(version, body) != 0)
            return testing::AssertionFailure() << "conversion failed";
        auto again = std::make_unique<AppConfigStruct>(m.Result());
        seed = 41;
        std::unique_ptr<AppConfigStruct> fresh;
        if (convert(version, body, &fresh) != 0)
            return testing::AssertionFailure() << "conversion by a new object failed";
        // Each conversion stamps its own time, so this field is made equal before the bytes are
        // compared. Working on a copy leaves the converter's own result as it was.
        again->lastChange = fresh->lastChange = 0;   // the time of the conversion
        return again->toBytes() == fresh->toBytes() ? testing::AssertionSuccess()
                                                    : testing::AssertionFailure() << "results differ";
    };
    EXPECT_TRUE(sameAsNewObject(127, currentBody(900)));
    const QByteArray kept = m.Result().toBytes();
    EXPECT_EQ(m.Convert(110, v110Body(200, {}, 25)), MigrateDescriptor::ErrTooManyModules);
    EXPECT_EQ(m.Result().toBytes(), kept);

    // Version 110 starts from an empty record, whatever the buffers held before.
    EXPECT_TRUE(sameAsNewObject(110, v110Body(200, {{102209000, 5001, 0, 0, 0}})));
    QByteArray other = currentBody(700);
    // Five bytes go over "PRENSA" without a terminating zero, so the name reads "OUTRAA". It only
    // has to differ, so that the check at the end can tell whether the next conversion replaced
    // it.
    setText(other, 44, "OUTRA");
    EXPECT_TRUE(sameAsNewObject(118, other));
    EXPECT_TRUE(sameAsNewObject(113, currentBody(900)));
    EXPECT_EQ(m.Result().nameText(), QStringLiteral("PRENSA"));
}
