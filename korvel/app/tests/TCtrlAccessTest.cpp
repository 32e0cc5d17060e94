/*
 * Exercises the access object that reads a controller configuration: it validates racks and slots,
 * gives modules their addresses, names channels, finds blocks, and writes the module maps and
 * tables of the controller generations. The suite setup writes a small controller database; a test
 * then sizes the racks with controller(), fills them through place() or add(), and asks an object
 * made by access(). That object works on the fixture's own record, so tests go on changing the
 * record between calls. Placed modules have address 0 until AssignModuleAddresses has run. A
 * derived fixture repeats the work with the delivered database.
 */
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TCtrlAccess.h"
#include "korvel/project/TPlcDb.h"
#include "support/ByteBuffer.h"
#include "support/TScriptFile.h"
#include "tests/GTestQt.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small controller database with the modules the configurations below place: one
// module of each first-generation kind and the bus modules of the later generations.
struct DbModule {
    int32_t code;
    const char *kind;
    int32_t id;
    // A channel's number is its position in this list, and the size of the list becomes the CHAN
    // count.
    QStringList channels;
    // The mask of unavailable channels as text, written to the file as it stands. Bit n stands for
    // channel n, so "2" is binary 10 and takes out channel 1 only.
    const char *unavailable;
};

const QList<DbModule> &dbModules()
{
    // place() looks modules up by these codes. A channel type used here also needs an entry in the
    // channel section that SetUpTestSuite writes, or place() fails on it.
    static const QList<DbModule> modules = {
        {100100000, "PROCES", 1, {}, "0"},
        {100110000, "PROCIO", 2, {"R232", "R485", "ETHN", "R242"}, "0"},
        {100200000, "DIGINP", 3, {"EDGT", "EDSN", "EDGT"}, "2"},  // channel 1 unavailable
        {100300000, "DIGOUT", 4, {"SDGT", "SDLE"}, "0"},
        {100400000, "ANAINP", 5, {"EANL", "EANL", "PT100"}, "0"},
        {100500000, "ANAOUT", 6, {"SANL", "SANL"}, "0"},
        {100600000, "PANEL", 7, {}, "0"},
        {100700000, "FASTCT", 8, {"FSCT"}, "0"},
        {100800000, "QUADCT", 9, {"FSCT", "FQCT"}, "0"},
        {100900000, "FQGEN", 10, {"FQGE", "FQGE"}, "0"},
        {101000000, "SERVCT", 11, {"SVMC"}, "0"},
        {102000000, "DIGINP", 0x1234, {"EDGT"}, "0"},
        // Second and third generation buses.
        {107300000, "PROCES", 1, {"R232", "R485"}, "0"},
        {107400000, "DIGINP", 16, {"EDGT", "EDGT"}, "0"},
        {107450000, "DIGOUT", 32, {"SDGT"}, "0"},
        {107570000, "ANAIOM", 208, {"EANL", "SANL"}, "0"},
        {107301000, "PROCES", 148, {"R232"}, "0"},
        {107721000, "DIGIOM", 96, {"EDGT", "SDGT", "FQGE"}, "0"},
        {107451000, "DIGOUT", 34, {"SDGT"}, "0"},
        {108900000, "PROCES", 19, {"EDGT"}, "0"},
        {108500000, "ANAIOM", 35, {"EANL"}, "0"},
        {108510000, "DIGIOM", 51, {"EDGT"}, "0"},
        {109900000, "PROCES", 19, {"EDGT"}, "0"},
        {999000000, "DIGINP", 99, {"EDGT"}, "0"},
    };
    return modules;
}

// Holds one configuration record, new for each test, and a database shared by the suite. A
// module's index in its rack is the order in which it was placed, which need not be its slot.
class CtrlAccess : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // GoogleTest runs this once for each suite, the derived fixture's included. Both suites
        // use the same two static pointers, so the teardown of one has to free them before the
        // other sets them.
        dir = new QTemporaryDir;
        const QString path = dir->filePath(QStringLiteral("KORVELDB0416.hsf"));
        TScriptFile s;
        s << QStringLiteral("[MODULOS]");
        int n = 1;
        for (const DbModule &m : dbModules()) {
            // All keys of one module share its number: the third module writes 003_CODE, 003_TYPE
            // and so on up to 003_TCH02 for its third channel.
            const QString p = QString::asprintf("%03d_", n++);
            s << p + QStringLiteral("CODE=%1").arg(m.code) << p + QStringLiteral("TYPE=") + QLatin1String(m.kind)
              << p + QStringLiteral("NAME=M%1").arg(m.code) << p + QStringLiteral("ID_CODE=%1").arg(m.id)
              << p + QStringLiteral("CHAN=%1").arg(m.channels.size())
              << p + QStringLiteral("UNAVAIL=") + QLatin1String(m.unavailable);
            for (int c = 0; c < m.channels.size(); ++c)
                s << p + QString::asprintf("TCH%02d=", c) + m.channels[c];
        }
        s << QStringLiteral("[CANAIS]");
        // The entries belong to a new section, so the numbers start again at 001.
        n = 1;
        for (const char *kind : {"EDGT", "EDSN", "SDGT", "SDLE", "EANL", "SANL", "FQGE", "FSCT", "FQCT", "SVMC",
                                 "R232", "R485", "R242", "ETHN", "PT100"}) {
            const QString p = QString::asprintf("%03d_", n++);
            s << p + QStringLiteral("TP=") + QLatin1String(kind) << p + QStringLiteral("NA=Canal ") + QLatin1String(kind);
        }
        // The file has to be on disk before TPlcDb is given its path.
        ASSERT_EQ(s.Save(path), 0);
        db = new TPlcDb(path);
        ASSERT_EQ(db->Status(), 0);
    }
    static void TearDownTestSuite()
    {
        // The database goes before the directory that holds its file, the reverse of the order in
        // which they were made.
        delete db;
        delete dir;
    }

    void SetUp() override
    {
        cfg = std::make_unique<CtrlConfigStruct>();
        // A borrowed pointer to the suite's database. The derived fixture points it at another one
        // after this has run.
        plcDb = db;
    }

    void controller(int model, int maxSlots, std::initializer_list<int> rackSlots)
    {
        // Sets the model and the rack sizes but leaves modules already placed, so a test that
        // switches models has to set moduleCount to 0 in the racks it refills.
        cfg->modelCode = model;
        cfg->maxSlots = maxSlots;
        cfg->maxRacks = int(rackSlots.size());
        cfg->rackCount = int(rackSlots.size());
        int r = 0;
        for (int n : rackSlots)
            cfg->racks[size_t(r++)].slotCount = n;
    }

    // Places a module as the hardware window does: its record filled from the database.
    void place(int rack, int slot, int32_t code)
    {
        // The module goes to the end of the rack's list whatever its slot. Module and channel
        // kinds are texts in the database and numbers in the record, so both are converted. A
        // failed assertion leaves only this helper, not the test that called it.
        ModuleSpecStruct spec;
        ASSERT_EQ(plcDb->ReadModuleSpec(code, spec), 0) << code;
        RackConfigStruct &r = cfg->racks[size_t(rack)];
        ModuleConfigStruct &m = r.modules[size_t(r.moduleCount++)];
        m.code = code;
        ASSERT_EQ(TPlcDb::ModuleKindCode(spec.Kind, m.kind), 0);
        m.status = spec.Status;
        m.slot = slot;
        m.setModuleName(spec.Name);
        m.channelCount = spec.ChannelCount;
        // A record used again after moduleCount was set back may still hold the address of an
        // earlier module.
        m.address = 0;
        for (int c = 0; c < spec.ChannelCount; ++c) {
            ChannelSpecStruct ch;
            ASSERT_EQ(plcDb->ReadChannelSpec(spec.ChannelKinds[size_t(c)], ch), 0);
            ASSERT_EQ(TPlcDb::ChannelKindCode(spec.ChannelKinds[size_t(c)], m.channels[size_t(c)].kind), 0);
            m.channels[size_t(c)].setText(ch.ShortText);
            // Takes bit c of the mask: a mask of 2 gives 0, 1 and 0 for channels 0, 1 and 2.
            m.channels[size_t(c)].unavailable = int32_t((spec.UnavailableMask >> c) & 1);
        }
    }

    // A bare module record of a kind, for the rule tests.
    void add(int rack, int slot, int kind)
    {
        // Needs no database entry. Only kind and slot are set, and code and channels keep what
        // they held, which is enough for tests that look at kinds and slots.
        RackConfigStruct &r = cfg->racks[size_t(rack)];
        ModuleConfigStruct &m = r.modules[size_t(r.moduleCount++)];
        m.kind = kind;
        m.slot = slot;
    }

    // The object is given pointers, so it sees later changes to the record and to mmi. Once cfg
    // holds a new record, a new object is needed.
    TCtrlAccess access() { return TCtrlAccess(cfg.get(), &mmi, plcDb); }
    int address(int rack, int module) const { return cfg->racks[size_t(rack)].modules[size_t(module)].address; }
    // The addresses of the placed modules, rack by rack.
    void expectAddresses(const std::vector<std::vector<int>> &want) const
    {
        // The inner loop follows the modules placed, not the expected list, so each of them needs
        // a value: a list that is too short makes at() throw.
        for (int r = 0; r < int(want.size()); ++r)
            for (int m = 0; m < cfg->racks[size_t(r)].moduleCount; ++m)
                EXPECT_EQ(address(r, m), want[size_t(r)].at(size_t(m))) << r << "/" << m;
    }

    static QTemporaryDir *dir;
    static TPlcDb *db;
    TPlcDb *plcDb = nullptr;
    std::unique_ptr<CtrlConfigStruct> cfg;
    MmiConfigStruct mmi;
};

QTemporaryDir *CtrlAccess::dir = nullptr;
TPlcDb *CtrlAccess::db = nullptr;

// Bytes of the module map: {offset, value}.
using MapBytes = std::vector<std::pair<int, int>>;

void expectMap(const QByteArray &header, const MapBytes &expected)
{
    // The map is the 96 bytes at header offsets 20 to 115. Expected bytes are given by header
    // offset, so {22, 10} lands at index 2, and a byte that is not listed must be 0.
    QByteArray want(96, '\0');
    for (auto [at, v] : expected)
        want[at - 20] = char(v);
    EXPECT_EQ(header.mid(20, 96), want);
}

} // namespace

TEST_F(CtrlAccess, SimpleQueries)
{
    cfg->textCount = 33;
    auto a = access();
    EXPECT_EQ(a.TextCount(), 33);
    EXPECT_EQ(a.HmiScreenCount(), 0);
    mmi.modelId = 3;
    mmi.screenCount = 60;
    EXPECT_EQ(a.HmiScreenCount(), 60);
    // A null MMI record counts as having no screens, even though the fixture's own record now has
    // 60.
    EXPECT_EQ(TCtrlAccess(cfg.get(), nullptr, db).HmiScreenCount(), 0);
}

TEST_F(CtrlAccess, SlotLookups)
{
    controller(200, 28, {14, 14});
    place(0, 0, 100100000);
    place(0, 3, 100200000);
    place(1, 2, 100300000);
    auto a = access();
    ModuleConfigStruct m;
    EXPECT_EQ(a.GetModuleAtSlot(0, 3, &m), 0);
    EXPECT_EQ(m.code, 100200000);
    EXPECT_EQ(a.GetModuleAtSlot(0, 2, &m), 30731);
    // With maxSlots 28 the slots are 0 to 27, and a slot outside them gives 30730. A rack out of
    // range answers like an empty slot, with 30731.
    EXPECT_EQ(a.GetModuleAtSlot(0, 28, &m), 30730);
    EXPECT_EQ(a.GetModuleAtSlot(0, -1, &m), 30730);
    EXPECT_EQ(a.GetModuleAtSlot(8, 0, &m), 30731);
    EXPECT_EQ(a.GetModuleAtSlot(-1, 0, &m), 30731);

    int r = -1, i = -1;
    // Absolute slots run on across the racks: 14 slots in rack 0 plus slot 2 of rack 1 make 16.
    // The index returned is the place in the rack's list, 0, not the slot.
    EXPECT_EQ(a.FindModuleBySlotNumber(16, &r, &i), 0);  // rack 1 slot 2
    EXPECT_EQ(r, 1);
    EXPECT_EQ(i, 0);
    // Slot 4 exists but is empty, while 28 lies just past the 14 + 14 slots of both racks; the two
    // have different statuses.
    EXPECT_EQ(a.FindModuleBySlotNumber(4, &r, &i), 30701);
    EXPECT_EQ(a.FindModuleBySlotNumber(28, &r, &i), 30730);
}

TEST_F(CtrlAccess, ValidationRules)
{
    struct Case {
        const char *what;
        int model, maxSlots;
        // Empty racks are listed as well, because the number of racks alone is enough to break the
        // limits of some models.
        std::vector<std::vector<std::pair<int, int>>> racks;  // per rack: {slot, kind}
        // The slot limit itself is already out of range: slot 28 fails with maxSlots 28, and slot
        // 1 with maxSlots 1. Model 201 passes here although the address assignment and the map
        // refuse it.
        int expected;
    } cases[] = {
        {"no modules, no controller", 0, 0, {{}}, 30711},
        {"processor not in slot 0", 200, 28, {{{1, 5001}}}, 30712},
        {"first module not a processor", 200, 28, {{{0, 5003}}}, 30712},
        {"no controller", 0, 28, {{{0, 5001}}}, 30710},
        {"200 valid", 200, 28, {{{0, 5001}, {1, 5003}}, {{0, 5003}}}, 0},
        {"200 slot at the limit", 200, 28, {{{0, 5001}, {28, 5003}}}, 30730},
        {"200 processor first in rack 1", 200, 28, {{{0, 5001}}, {{0, 5002}}}, 30702},
        {"201 accepted by validation", 201, 28, {{{0, 5002}}}, 0},
        {"251 processor io", 251, 12, {{{0, 5002}, {3, 5004}}}, 0},
        {"500 two racks", 500, 2, {{{0, 5002}}, {}}, 30748},
        {"500 slot 2", 500, 2, {{{0, 5002}, {2, 5003}}}, 30730},
        {"500 second processor", 501, 2, {{{0, 5002}, {1, 5001}}}, 30702},
        {"500 valid", 500, 2, {{{0, 5002}, {1, 5005}}}, 0},
        {"600 processor first in rack 1", 600, 20, {{{0, 5001}}, {{0, 5001}}}, 30702},
        {"600 slot", 600, 20, {{{0, 5001}}, {{0, 5003}, {20, 5003}}}, 30730},
        {"700 seven racks", 700, 24, {{{0, 5001}}, {}, {}, {}, {}, {}, {}}, 30748},
        {"700 slot 24", 700, 24, {{{0, 5001}, {24, 5003}}}, 30730},
        {"700 processor io in slot 0", 700, 24, {{{0, 5002}}}, 30702},
        {"700 processor in rack 1 slot 3", 700, 24, {{{0, 5001}}, {{0, 5001}, {3, 5001}}}, 30702},
        {"720 valid with interface in rack 1", 720, 24, {{{0, 5001}, {23, 5003}}, {{0, 5001}}}, 0},
        {"902 two racks", 902, 2, {{{0, 5001}}, {}}, 30748},
        {"902 slot 2", 902, 2, {{{0, 5001}, {2, 5003}}}, 30730},
        {"900 slot 2", 900, 2, {{{0, 5001}, {2, 5003}}}, 30730},
        {"910 second processor", 910, 2, {{{0, 5001}, {1, 5001}}}, 30702},
        {"950 slot 1", 950, 1, {{{0, 5001}, {1, 5003}}}, 30730},
        {"950 valid", 950, 1, {{{0, 5001}}}, 0},
        {"300 not recognised", 300, 28, {{{0, 5001}}}, 30709},
        {"920 not recognised", 920, 2, {{{0, 5001}}}, 30709},
    };
    // Each case starts from a new record, so no module or count carries over. access() is called
    // again for each one because an older object would point to the record just freed.
    for (const Case &c : cases) {
        cfg = std::make_unique<CtrlConfigStruct>();
        cfg->modelCode = c.model;
        cfg->maxSlots = c.maxSlots;
        cfg->rackCount = int(c.racks.size());
        for (size_t r = 0; r < c.racks.size(); ++r)
            for (auto [slot, kind] : c.racks[r])
                add(int(r), slot, kind);
        EXPECT_EQ(access().Validate(), c.expected) << c.what;
    }
}

// For model 200 the module sum is tested rack by rack before the rack's slots: 30
// modules against 28 slots fail on the third rack, and a bad slot in rack 1 wins.
TEST_F(CtrlAccess, ValidationModuleSumPerRack)
{
    controller(200, 28, {14, 14, 14});
    for (int s = 0; s < 14; ++s)
        add(0, s, s == 0 ? 5001 : 5003);
    for (int s = 0; s < 14; ++s)
        add(1, s, 5003);
    add(2, 0, 5003);
    add(2, 1, 5003);
    EXPECT_EQ(access().Validate(), 30747);
    // After rack 1 the sum is 14 + 14 = 28 and still within the limit, so the slots of that rack
    // are tested before rack 2 brings the sum to 30.
    cfg->racks[1].modules[3].slot = 40;
    EXPECT_EQ(access().Validate(), 30730);
}

// Counts beyond the records' room are refused by the validation and never walked.
TEST_F(CtrlAccess, CorruptCountsAreRefusedAndClamped)
{
    controller(700, 24, {24});
    place(0, 0, 107300000);
    place(0, 1, 107400000);
    // The module has two real channels. The false count must not carry a walk past the module's
    // channel records.
    cfg->racks[0].modules[1].channelCount = 5000;
    // The rack and module counts are broken one at a time and mended in between, so each status
    // belongs to one of them. The last rack count, 1000, stays for the lookups below.
    cfg->rackCount = 9;
    EXPECT_EQ(access().Validate(), 30748);
    cfg->rackCount = 1;
    cfg->racks[0].moduleCount = 17;
    EXPECT_EQ(access().Validate(), 30747);
    cfg->racks[0].moduleCount = 2;
    cfg->rackCount = 1000;

    auto a = access();
    // index goes in as the channel asked for, 0, and comes back as the number of usable channels,
    // 2. highest is the number of the last one, 1.
    int highest = 0, index = 0;
    EXPECT_TRUE(a.CountChannels(4001, &highest, &index));
    EXPECT_EQ(highest, 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(a.ChannelOperandName(0, 1, 1), QStringLiteral("I0001"));
    EXPECT_EQ(a.ChannelOperandName(0, 1, 37), QString());
    EXPECT_EQ(a.ChannelOperandName(0, 2, 0), QString());
    EXPECT_EQ(a.ChannelOperandName(8, 0, 0), QString());
    EXPECT_EQ(a.CheckBlockHardware(TCtrlAccess::BlockFQG, 0), 30822);
    QByteArray base;
    // The 39 bytes just reach offset 38, where the number of positions is kept, so the status
    // comes from the rack count and not from a short record.
    EXPECT_EQ(a.BuildModuleTableGII(base, QByteArray(39, '\x10')), 30748);
}

// Slot counts near the int32 limit: absolute slots are summed wide, so the lookups
// answer with the slot error instead of wrapping around.
TEST_F(CtrlAccess, HugeSlotCountsDoNotWrap)
{
    // Rack 1 starts at absolute slot INT32_MAX - 3, so its slot 5 is INT32_MAX + 2, more than 32
    // bits can hold. Wrapped around, the sum would be negative and slip under the upper limit.
    controller(200, INT32_MAX, {INT32_MAX - 3, 14});
    add(0, 0, 5001);
    add(1, 5, 5003);
    EXPECT_EQ(access().AssignModuleAddresses(), 30730);
    int r = -1, m = -1;
    // This is slot 2 of rack 1: it lies within the rack but is empty, so the answer is not found
    // instead of out of range.
    EXPECT_EQ(access().FindModuleBySlotNumber(INT32_MAX - 1, &r, &m), 30701);

    controller(700, 24, {INT32_MAX, 10});
    cfg->racks[0].moduleCount = cfg->racks[1].moduleCount = 0;
    place(0, 0, 107300000);
    place(1, 3, 107400000);
    QByteArray spec(40, '\0');
    spec[38] = 8;
    QByteArray base;
    ASSERT_EQ(access().BuildModuleTableGII(base, spec), 0);
    // Byte 265 is the slot byte of the second entry, 260 + 3 + 2. The slot INT32_MAX + 3 is
    // 0x80000002, and its low byte 2 is what the table keeps.
    EXPECT_EQ(uint8_t(base[265]), uint8_t(int64_t(INT32_MAX) + 3));
}

// Operand names and counts over a first-generation configuration: serial ports share
// the COM numbering, analog and PT100 inputs share E, fast and quadrature counters T.
TEST_F(CtrlAccess, ChannelNamesAndCounts)
{
    controller(200, 28, {14});
    place(0, 0, 100110000);  // R232, R485, ETHN, R242
    place(0, 1, 100400000);  // EANL, EANL, PT100
    place(0, 2, 100800000);  // FSCT, FQCT
    place(0, 3, 100200000);  // EDGT, EDSN (unavailable), EDGT
    place(0, 4, 100700000);  // FSCT
    auto a = access();
    // Numbers run on from module to module: slot 2 takes T0000 and T0001, so slot 4 gets T0002. An
    // unavailable channel has no name but still uses up its number, which is why I0002 follows
    // I0000. The R242 port gets no name.
    const QStringList expected[] = {
        {"COM0", "COM1", "COM2", ""}, {"E0000", "E0001", "E0002"}, {"T0000", "T0001"}, {"I0000", "", "I0002"}, {"T0002"},
    };
    for (int m = 0; m < 5; ++m)
        for (int c = 0; c < expected[m].size(); ++c)
            EXPECT_EQ(a.ChannelOperandName(0, m, c), expected[m][c]) << m << "/" << c;

    // The result is the highest number, not the count: three channels give 2, and -1 means there
    // are none.
    EXPECT_EQ(a.LastChannelIndex(4003), 2);
    EXPECT_EQ(a.LastChannelIndex(4016), 2);
    EXPECT_EQ(a.LastChannelIndex(4001), 2);
    EXPECT_EQ(a.LastChannelIndex(4004), -1);
    int highest = 0, index = 1;
    EXPECT_FALSE(a.CountChannels(4001, &highest, &index));  // index 1 is unavailable
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(a.IsIoOperandPresent(8, 0));
    EXPECT_FALSE(a.IsIoOperandPresent(8, 1));
    EXPECT_TRUE(a.IsIoOperandPresent(8, 2));
    EXPECT_FALSE(a.IsIoOperandPresent(8, 3));
    EXPECT_TRUE(a.IsIoOperandPresent(32, 2));
    EXPECT_FALSE(a.IsIoOperandPresent(16, 0));
    EXPECT_FALSE(a.IsIoOperandPresent(1, 0));
}

TEST_F(CtrlAccess, BlockLocation)
{
    controller(200, 28, {14, 14});
    place(0, 0, 100100000);
    place(0, 1, 100200000);
    place(0, 2, 100900000);  // FQGE, FQGE
    place(1, 5, 100900000);  // FQGE, FQGE
    // Has to run before BlockModuleAddress is asked, since place() leaves each address at 0.
    ASSERT_EQ(access().AssignModuleAddresses(), 0);
    auto a = access();

    // Block numbers count the channels of one block kind over all racks. Each generator has two,
    // so block 2 is channel 0 of the second generator: ordinal 1, first module of rack 1, absolute
    // slot 14 + 5 = 19.
    struct Case {
        int number, rack, module, ordinal, channel, slot;
    } cases[] = {{0, 0, 2, 0, 0, 2}, {1, 0, 2, 0, 1, 2}, {2, 1, 0, 1, 0, 19}, {3, 1, 0, 1, 1, 19}};
    for (const Case &c : cases) {
        int ch = -1, ord = -1, mod = -1, rack = -1;
        ASSERT_EQ(a.LocateBlockChannel(TCtrlAccess::BlockFQG, c.number, &ch, &ord, &mod, &rack), 0) << c.number;
        EXPECT_EQ(rack, c.rack);
        EXPECT_EQ(mod, c.module);
        EXPECT_EQ(ord, c.ordinal);
        EXPECT_EQ(ch, c.channel);
        int v = -1;
        EXPECT_EQ(a.BlockModuleSlot(TCtrlAccess::BlockFQG, c.number, &v), 0);
        EXPECT_EQ(v, c.slot);
        // This index counts only modules that have such channels. For block 0 it is 0, while the
        // module's index in the rack is 2.
        EXPECT_EQ(a.BlockModuleIndex(TCtrlAccess::BlockFQG, c.number, &v), 0);
        EXPECT_EQ(v, c.ordinal);
        EXPECT_EQ(a.BlockChannelIndex(TCtrlAccess::BlockFQG, c.number, &v), 0);
        EXPECT_EQ(v, c.channel);
        EXPECT_EQ(a.BlockModuleAddress(TCtrlAccess::BlockFQG, c.number, &v), 0);
        EXPECT_EQ(v, address(c.rack, c.module));
    }
    // v starts at 7 to show that a failed question sets the result to 0.
    int v = 7;
    EXPECT_EQ(a.BlockModuleAddress(TCtrlAccess::BlockFQG, 4, &v), 30822);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a.CheckBlockHardware(TCtrlAccess::BlockSVC, 0), 30822);
    // 2 is not a block kind this check accepts, which has its own status, apart from an accepted
    // kind without hardware.
    EXPECT_EQ(a.CheckBlockHardware(2, 0), 30821);
    EXPECT_EQ(a.CheckBlockHardware(TCtrlAccess::BlockFCT, 0), 30822);
}

// Model 200 with two racks: group 0 is rack 0 from 72, groups 1 and 2 the two halves of
// rack 1 from 136 and 200; the panel sits at 120 without moving the running address.
TEST_F(CtrlAccess, Family200MapAndAddresses)
{
    // Addresses go up in steps of 8 and are grouped by kind before slot: the two inputs get 72 and
    // 80 although an output sits between them, and that output follows at 88.
    controller(200, 28, {14, 14});
    place(0, 0, 100100000);  // processor
    place(0, 1, 100200000);  // DI       -> 72
    place(0, 2, 100300000);  // DO       -> 88
    place(0, 3, 100200000);  // DI       -> 80
    place(0, 4, 100600000);  // panel    -> 120
    place(0, 5, 100400000);  // AI       -> 96
    place(0, 6, 100800000);  // counter  -> 104 (running was 104, the panel did not move it)
    place(1, 0, 100200000);  // DI       -> 136
    place(1, 2, 100900000);  // FQG      -> 144
    place(1, 8, 100300000);  // DO       -> 200
    auto a = access();
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.AssignModuleAddresses(), 0);
    expectAddresses({{0, 72, 88, 80, 120, 96, 104}, {136, 144, 200}});

    // With the filler 0xEE a write outside the map shows up; bytes 19 and 116 are its neighbours
    // on either side.
    QByteArray header(492, '\xEE');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    // A kind has pairs of bytes, module count and first address, one pair for each group: the
    // inputs have 2 from 72 in bytes 26 and 27, then 1 from 136 in bytes 28 and 29. Byte 22 is the
    // number of modules, 7 + 3 = 10.
    expectMap(header, {{20, 1}, {22, 10}, {26, 2}, {27, 72}, {32, 1}, {33, 88}, {38, 1}, {39, 96},
                       {50, 1}, {51, 120}, {74, 1}, {75, 104}, {28, 1}, {29, 136}, {94, 1}, {95, 144},
                       {36, 1}, {37, 200}});
    EXPECT_EQ(uint8_t(header[19]), 0xEE);
    EXPECT_EQ(uint8_t(header[116]), 0xEE);
    ASSERT_EQ(a.FillHeaderFlagsGI(header), 0);
    EXPECT_EQ(LeReader(header).u16At(212), 1);
    // The filler is still there, so without such a panel the field is left alone and not set to 0.
    EXPECT_EQ(LeReader(header).u16At(242), 0xEEEE);  // no panel in slot 7
}

// A panel reached when the running address is itself 120 takes it and moves it on.
TEST_F(CtrlAccess, Family200PanelAtRunningAddress)
{
    controller(202, 14, {14});
    place(0, 0, 100100000);
    for (int s = 1; s <= 6; ++s)
        place(0, s, 100200000);  // 72 .. 112
    place(0, 7, 100600000);      // 120, running -> 128
    place(0, 8, 100800000);      // 128
    auto a = access();
    ASSERT_EQ(a.AssignModuleAddresses(), 0);
    EXPECT_EQ(address(0, 6), 112);
    EXPECT_EQ(address(0, 7), 120);
    EXPECT_EQ(address(0, 8), 128);
    QByteArray header(492, '\0');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    expectMap(header, {{20, 1}, {22, 9}, {26, 6}, {27, 72}, {50, 1}, {51, 120}, {74, 1}, {75, 128}});
    ASSERT_EQ(a.FillHeaderFlagsGI(header), 0);
    EXPECT_EQ(LeReader(header).u16At(242), 1);  // panel in slot 7 of rack 0
}

TEST_F(CtrlAccess, ModulesWithoutClassFailTheMap)
{
    controller(200, 28, {14});
    place(0, 0, 100100000);
    place(0, 1, 100200000);
    place(0, 2, 100700000);  // fast counter module: no first-generation class
    QByteArray header(492, '\0');
    EXPECT_EQ(access().BuildIoMapGI(header), 30733);
    EXPECT_EQ(access().AssignModuleAddresses(), 30733);
    EXPECT_EQ(address(0, 1), 72);  // assigned before the failing module was met

    // A processor with I/O (kind 5002) has no class either.
    controller(251, 12, {4});
    // controller() keeps the modules placed before, so the list is emptied here and place() starts
    // again at index 0.
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 100110000);
    EXPECT_EQ(access().BuildIoMapGI(header), 30733);
}

// Model 251 with three racks of four slots: two groups, from 72 and from 128.
TEST_F(CtrlAccess, Model251MapAndAddresses)
{
    // Racks go in pairs. Racks 0 and 1 share the first group, so the input in rack 1 is the second
    // of its kind there and gets 80, while rack 2 opens the second group at 128. The panel has no
    // fixed address here and takes the next free one, 104.
    controller(251, 12, {4, 4, 4});
    place(0, 0, 100100000);  // processor
    place(0, 1, 100300000);  // DO      -> 88
    place(0, 2, 100200000);  // DI      -> 72
    place(0, 3, 100600000);  // panel   -> 104
    place(1, 0, 100200000);  // DI      -> 80
    place(1, 1, 100500000);  // AO      -> 96
    place(2, 0, 100200000);  // DI      -> 128
    place(2, 1, 100300000);  // DO      -> 136
    auto a = access();
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.AssignModuleAddresses(), 0);
    expectAddresses({{0, 88, 72, 104}, {80, 96}, {128, 136}});
    QByteArray header(492, '\0');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    expectMap(header, {{20, 1}, {22, 8}, {26, 2}, {27, 72}, {32, 1}, {33, 88}, {44, 1}, {45, 96},
                       {50, 1}, {51, 104}, {28, 1}, {29, 128}, {34, 1}, {35, 136}});

    // Seven racks would need a fourth group, which the map has no room for.
    cfg->rackCount = 7;
    EXPECT_EQ(access().BuildIoMapGI(header), 30748);
    EXPECT_EQ(access().AssignModuleAddresses(), 30748);
}

TEST_F(CtrlAccess, FixedMapsOf500And600)
{
    // The address bytes of these maps are 255 instead of running addresses. For model 500 byte 22
    // is one more than the modules placed: 2 for a single module, and 3 after the second.
    controller(500, 2, {2});
    place(0, 0, 100110000);
    auto a = access();
    QByteArray header(492, '\0');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    expectMap(header, {{20, 1}, {22, 2}, {26, 1}, {27, 255}, {32, 1}, {33, 255}, {74, 1}, {75, 255}});

    place(0, 1, 102000000);  // identification code 0x1234
    // The second module adds entries of its own. Byte 23 takes the low byte of its identification
    // code, 0x34 out of 0x1234.
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    expectMap(header, {{20, 1}, {22, 3}, {23, 0x34}, {26, 1}, {27, 255}, {32, 2}, {33, 255}, {38, 1}, {39, 255},
                       {44, 1}, {45, 255}, {74, 1}, {75, 255}, {92, 1}, {93, 255}});
    ASSERT_EQ(a.FillHeaderFlagsGI(header), 0);
    EXPECT_EQ(LeReader(header).u16At(212), 1);

    // The map of model 500 needs the module's database entry, so an unknown code makes it fail.
    cfg->racks[0].modules[1].code = 555000000;  // not in the database
    EXPECT_EQ(a.BuildIoMapGI(header), 30521);

    controller(600, 20, {20});
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 100100000);
    place(0, 1, 100200000);
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    // The two counts of 5 do not come from the modules placed, since there is one input module and
    // no output module.
    expectMap(header, {{20, 1}, {22, 2}, {26, 5}, {27, 255}, {32, 5}, {33, 255}});
}

TEST_F(CtrlAccess, ModelsWithoutFirstGenerationRules)
{
    // Model 0 means no controller, 30710. For 700, 720 and 902 the assignment and the map succeed
    // and leave the map zero, but the header flags are still refused like those of an unknown
    // model.
    struct Case {
        int model, assign, map, flags;
    } cases[] = {{0, 30710, 30710, 30710}, {201, 30709, 30709, 30709}, {300, 30709, 30709, 30709},
                 {700, 0, 0, 30709}, {720, 0, 0, 30709}, {902, 0, 0, 30709}, {920, 30709, 30709, 30709}};
    for (const Case &c : cases) {
        cfg->modelCode = c.model;
        // The filler 0x55 makes the clearing visible, also for the models where the call fails.
        QByteArray header(492, '\x55');
        EXPECT_EQ(access().AssignModuleAddresses(), c.assign) << c.model;
        EXPECT_EQ(access().BuildIoMapGI(header), c.map) << c.model;
        EXPECT_EQ(header.mid(20, 96), QByteArray(96, '\0')) << c.model;  // the map is zeroed first
        EXPECT_EQ(access().FillHeaderFlagsGI(header), c.flags) << c.model;
    }
}

// Second generation (R4N, model 700): 3-byte entries {id, 0, absolute slot}, every byte
// of an entry written.
TEST_F(CtrlAccess, ModuleTableGII)
{
    controller(700, 24, {10, 10});
    place(0, 0, 107300000);
    place(0, 1, 107400000);
    place(0, 2, 107570000);
    place(1, 0, 107450000);
    // This code is not in the test database, so the 0xD0 expected below has to come from the code
    // itself. place() would fail on it, which is why the code is changed afterwards.
    cfg->racks[0].modules[2].code = 107570123;  // the last three digits do not take part
    QByteArray spec(40, '\0');
    // Byte 38 of this record holds the number of positions. It reappears in byte 258 of the table,
    // and a rack with more modules than that is refused.
    spec[38] = 8;
    QByteArray base(280, '\xFF');
    auto a = access();
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    EXPECT_EQ(uint8_t(base[258]), 8);
    EXPECT_EQ(uint8_t(base[259]), 4);
    // The length is given because the text contains zero bytes, which would otherwise end it. The
    // last entry is slot 0 of rack 1, absolute slot 10, hence 0x0A.
    EXPECT_EQ(base.mid(260, 12), QByteArray("\x90\x00\x00\x10\x00\x01\xD0\x00\x02\x20\x00\x0A", 12));
    // Four entries of 3 bytes from 260 end at 271, so byte 272 must keep its filler.
    EXPECT_EQ(uint8_t(base[272]), 0xFF);

    spec[38] = 2;  // rack 0 holds 3 modules
    EXPECT_EQ(a.BuildModuleTableGII(base, spec), 30755);
    EXPECT_EQ(a.BuildModuleTableGII(base, QByteArray()), 30755);  // a short record has no positions
    spec[38] = 8;
    // The module is in the database but does not belong to this bus, so being known there is not
    // enough.
    cfg->racks[1].modules[0].code = 999000000;
    EXPECT_EQ(a.BuildModuleTableGII(base, spec), 30756);
    cfg->rackCount = 7;
    EXPECT_EQ(a.BuildModuleTableGII(base, spec), 30748);
    EXPECT_EQ(a.BuildModuleTableGIII(base, spec), 30709);

    // KYV170 expansion bus (model 900) and YOKT990 (model 950): byte 2 stays 0.
    controller(900, 2, {2});
    // Both racks are emptied because controller() leaves the modules of the model before.
    cfg->racks[0].moduleCount = cfg->racks[1].moduleCount = 0;
    place(0, 0, 108900000);
    place(0, 1, 108500000);
    base = QByteArray(266, '\xFF');
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    EXPECT_EQ(base.mid(258, 8), QByteArray("\x08\x02\x13\x00\x00\x23\x00\x00", 8));
    cfg->modelCode = 950;
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 109900000);
    // An empty array will do, as the builder makes it long enough itself.
    base.clear();
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    EXPECT_EQ(base.mid(258, 5), QByteArray("\x08\x01\x13\x00\x00", 5));
    cfg->modelCode = 0;
    EXPECT_EQ(a.BuildModuleTableGII(base, spec), 30710);
}

// Third generation (R4N_G3, model 720; KYV19X, model 902): 2-byte entries {id, slot}.
TEST_F(CtrlAccess, ModuleTableGIII)
{
    controller(720, 24, {6, 6});
    place(0, 0, 107301000);
    place(0, 1, 107721000);
    place(1, 0, 107451000);
    QByteArray spec(46, '\0');
    // This table takes its number of positions from byte 44, where the second generation uses byte
    // 38.
    spec[44] = 2;
    QByteArray base(189, '\xFF');
    auto a = access();
    ASSERT_EQ(a.BuildModuleTableGIII(base, spec), 0);
    // Byte 182 is the number of modules and the pairs start at 183. Rack 0 has 6 slots, so slot 0
    // of rack 1 is written as 6.
    EXPECT_EQ(base.mid(182, 7), QByteArray("\x03\x94\x00\x60\x01\x22\x06", 7));
    spec[44] = 1;
    EXPECT_EQ(a.BuildModuleTableGIII(base, spec), 30755);
    EXPECT_EQ(a.BuildModuleTableGII(base, spec), 30709);

    controller(902, 2, {2});
    cfg->racks[0].moduleCount = cfg->racks[1].moduleCount = 0;
    place(0, 0, 107301000);  // not a KYV19X module
    spec[44] = 2;
    EXPECT_EQ(a.BuildModuleTableGIII(base, spec), 30756);
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 108510000);
    ASSERT_EQ(a.BuildModuleTableGIII(base, spec), 0);
    EXPECT_EQ(base.mid(182, 3), QByteArray("\x01\x33\x00", 3));
}

namespace {

// Configurations built from the controller database delivered with the program.
class CtrlAccessDelivered : public CtrlAccess
{
protected:
    void SetUp() override
    {
        // The base has to run first, because it sets plcDb to the suite's small database and would
        // undo the assignment below.
        CtrlAccess::SetUp();
        // Static, so the file is opened once, by the first test that gets here, and the database
        // outlives the single fixtures that borrow it.
        static TPlcDb delivered(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0416.hsf"));
        // Without a usable delivered database the tests are skipped, not failed. Skipping in SetUp
        // also keeps the test body from running.
        if (delivered.Status() != 0)
            GTEST_SKIP() << "delivered database not built";
        plcDb = &delivered;
    }
};

} // namespace

// Model 200 with an expansion rack: the first generation's map and addresses.
TEST_F(CtrlAccessDelivered, Model200)
{
    // Rack 1 has 14 slots, split into halves of 7 for groups 1 and 2, so its slot 7 is the first
    // of group 2 and gets 200.
    controller(200, 22, {8, 14});
    place(0, 0, 102209000);  // processor
    place(0, 1, 102213000);  // 16 digital inputs   -> 72
    place(0, 2, 102217000);  // 16 digital outputs  -> 88
    place(0, 3, 102230000);  // 8 analog inputs     -> 96
    place(0, 4, 102240000);  // panel               -> 120
    place(0, 5, 102285000);  // quadrature counter  -> 104
    place(0, 6, 102285100);  // frequency generator -> 112
    place(0, 7, 102213000);  // 16 digital inputs   -> 80
    place(1, 0, 102217000);  // group 1             -> 136
    place(1, 7, 102283000);  // servo, group 2      -> 200
    auto a = access();
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.AssignModuleAddresses(), 0);
    expectAddresses({{0, 72, 88, 96, 120, 104, 112, 80}, {136, 200}});
    QByteArray header(492, '\0');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    expectMap(header, {{20, 1}, {22, 10}, {26, 2}, {27, 72}, {32, 1}, {33, 88}, {38, 1}, {39, 96}, {50, 1},
                       {51, 120}, {74, 1}, {75, 104}, {92, 1}, {93, 112}, {34, 1}, {35, 136}, {66, 1}, {67, 200}});
    ASSERT_EQ(a.FillHeaderFlagsGI(header), 0);
    // Slot 7 of rack 0 holds an input module and no panel, so the field keeps the 0 the header was
    // made with.
    EXPECT_EQ(LeReader(header).u16At(242), 0);

    EXPECT_EQ(a.ChannelOperandName(0, 1, 15), QStringLiteral("I0015"));
    // Numbering goes on after the 16 inputs of slot 1. In the same way the outputs in rack 1
    // follow those of slot 2 and end at O0031.
    EXPECT_EQ(a.ChannelOperandName(0, 7, 0), QStringLiteral("I0016"));
    EXPECT_EQ(a.ChannelOperandName(1, 0, 15), QStringLiteral("O0031"));
    EXPECT_EQ(a.ChannelOperandName(0, 3, 7), QStringLiteral("E0007"));
    EXPECT_EQ(a.LastChannelIndex(4001), 31);
    int v = -1;
    EXPECT_EQ(a.BlockModuleAddress(TCtrlAccess::BlockFQG, 0, &v), 0);
    EXPECT_EQ(v, 112);
    EXPECT_EQ(a.BlockModuleAddress(TCtrlAccess::BlockFCT, 0, &v), 0);
    EXPECT_EQ(v, 104);
    EXPECT_EQ(a.BlockModuleSlot(TCtrlAccess::BlockSVC, 0, &v), 0);
    // An absolute slot: the 8 slots of rack 0 plus slot 7 of rack 1.
    EXPECT_EQ(v, 15);
    EXPECT_EQ(a.CheckBlockHardware(TCtrlAccess::BlockSMC, 0), 30822);
}

TEST_F(CtrlAccessDelivered, Models500And600)
{
    controller(500, 2, {2});
    place(0, 0, 105510000);  // processor with 8 inputs, 8 outputs and a counter
    place(0, 1, 105530000);  // hybrid module, identification code 1
    auto a = access();
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.AssignModuleAddresses(), 0);
    QByteArray header(492, '\0');
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    // Two modules give 3 here too, one more than were placed, and byte 23 is the second module's
    // identification code.
    EXPECT_EQ(uint8_t(header[22]), 3);
    EXPECT_EQ(uint8_t(header[23]), 1);
    // Channels 0 to 15 of the processor are its 8 inputs and 8 outputs, so 16 is the counter. The
    // inputs of the second module go on from there at I0008.
    EXPECT_EQ(a.ChannelOperandName(0, 0, 16), QStringLiteral("T0000"));
    EXPECT_EQ(a.ChannelOperandName(0, 1, 21), QStringLiteral("T0000"));  // FQGE numbers apart from FQCT
    EXPECT_EQ(a.ChannelOperandName(0, 1, 0), QStringLiteral("I0008"));

    controller(600, 5, {2});
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 106610000);
    place(0, 1, 106620000);
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildIoMapGI(header), 0);
    // The same bytes as for the small database's modules, which shows again that this map is
    // fixed.
    expectMap(header, {{20, 1}, {22, 2}, {26, 5}, {27, 255}, {32, 5}, {33, 255}});
}

TEST_F(CtrlAccessDelivered, SecondAndThirdGeneration)
{
    QByteArray spec(46, '\0');
    // One record serves both kinds of table: the second generation reads byte 38 and the third
    // byte 44.
    spec[38] = 4;
    spec[44] = 4;
    QByteArray base;

    controller(700, 24, {4, 4});
    place(0, 0, 107300000);
    place(0, 1, 107400000);
    place(0, 3, 107570000);
    place(1, 2, 107450000);
    auto a = access();
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    // The table holds slots and not list indexes: the third module sits in slot 3, and slot 2 of
    // rack 1 becomes 4 + 2 = 6.
    EXPECT_EQ(base.mid(258, 14), QByteArray("\x04\x04\x90\x00\x00\x10\x00\x01\xD0\x00\x03\x20\x00\x06", 14));
    EXPECT_EQ(a.ChannelOperandName(0, 0, 1), QStringLiteral("COM1"));

    controller(900, 2, {2});
    cfg->racks[0].moduleCount = cfg->racks[1].moduleCount = 0;
    place(0, 0, 108900000);
    place(0, 1, 108500000);
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    EXPECT_EQ(base.mid(258, 8), QByteArray("\x04\x02\x13\x00\x00\x23\x00\x00", 8));

    controller(950, 1, {1});
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 109900000);
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildModuleTableGII(base, spec), 0);
    EXPECT_EQ(base.mid(259, 4), QByteArray("\x01\x13\x00\x00", 4));

    controller(720, 24, {4, 4});
    // Rack 1 was emptied for model 900 and has not been filled since, so only rack 0 needs it
    // here.
    cfg->racks[0].moduleCount = 0;
    place(0, 0, 107301000);
    place(0, 1, 107721000);
    place(1, 0, 107451000);
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildModuleTableGIII(base, spec), 0);
    EXPECT_EQ(base.mid(182, 7), QByteArray("\x03\x94\x00\x60\x01\x22\x04", 7));

    controller(902, 2, {2});
    cfg->racks[0].moduleCount = cfg->racks[1].moduleCount = 0;
    place(0, 0, 108900000);
    place(0, 1, 108510000);
    ASSERT_EQ(a.Validate(), 0);
    ASSERT_EQ(a.BuildModuleTableGIII(base, spec), 0);
    // The second module's slot 1 is written here, whereas the table of model 900 leaves its slot
    // byte at 0.
    EXPECT_EQ(base.mid(182, 5), QByteArray("\x02\x13\x00\x33\x01", 5));
}
