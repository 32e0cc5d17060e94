/*
 * Pins down the project descriptor record and the helpers stored or used with it. The record tests
 * set fields, serialize with toBytes and look at literal byte offsets, so a layout change fails
 * here even when reading and writing still agree with each other. Further tests cover refused and
 * shortened bodies, reset defaults, day counts, the rules that sort controller models, and the
 * wrapping of project ids. The tests share no objects, but the time zone test changes the process
 * environment and has to restore it before it ends.
 */
#include "RecordTestSupport.h"

#include "korvel/project/AppConfigStruct.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <memory>

// Every field lands at its documented body offset.
TEST(AppConfigStruct, FieldOffsets)
{
    // The fields reach past byte 186,000, so the record lives on the heap instead of the test's
    // stack.
    auto d = std::make_unique<AppConfigStruct>();
    d->version = 3;
    d->revision = 7;
    d->createdWith = -1;
    d->created = 40000.5;
    d->lastLoad = 40001.25;
    d->lastChange = 40002.75;
    d->savedWith = 2903;
    d->setNameText(QStringLiteral("PRENSA"));
    d->setDescriptionText(QStringLiteral("Descrição"));
    d->setResponsibleText(QStringLiteral("Joana"));
    d->setCompanyText(QStringLiteral("Fábrica"));
    d->nodeAddress = 17;
    // These thirteen 16-bit fields get consecutive values in body order, so one formula can check
    // them all and two swapped neighbours would show.
    d->nvCountR = 0x101; d->nvCountM = 0x102; d->nvCountD = 0x103; d->nvCountX = 0x104;
    d->flCountR = 0x105; d->flCountM = 0x106; d->flCountD = 0x107; d->flWord4 = 0x108;
    d->nvOffR = 0x109; d->nvOffM = 0x10A; d->nvOffD = 0x10B; d->nvOffX = 0x10C;
    d->allocWord488 = 0x10D;
    d->ctrl.modelCode = 700;
    d->ctrl.racks[0].modules[0].code = 107300000;
    d->ctrl.timerResolution = 2;
    d->ctrl.analogScan = -1;
    d->ctrl.modelNumber = 7001;
    d->reserved = 0x55;
    d->projectId = 0x1234;
    d->projectPassword[0] = 'P';
    // Last byte of the field: found at 186199, it puts the start of appPassword at 186188, twelve
    // bytes after projectPassword, and its end right before permissionMask at 186200.
    d->appPassword[11] = 'Z';
    d->permissionMask = 0xFFFF;
    d->nvOffL = 0x201;
    d->nvCountL = 0x202;
    d->flCountL = 0x203;
    d->pidScanMs = 200;
    d->setupWord = 9;
    d->setupData[0] = 'S';
    d->setupFlag = 1;
    d->codeCurrent = 1;

    const QByteArray b = d->toBytes();
    ASSERT_EQ(b.size(), AppConfigStruct::Size);
    const LeReader r(b);
    EXPECT_EQ(r.i32At(0), 3);
    EXPECT_EQ(r.i32At(4), 7);
    EXPECT_EQ(r.i32At(8), -1);
    // The third integer ends at byte 12, but the doubles start at 16: four padding bytes keep them
    // on an 8-byte boundary.
    EXPECT_EQ(LeReader(b, 16).f64(), 40000.5);
    EXPECT_EQ(LeReader(b, 24).f64(), 40001.25);
    EXPECT_EQ(LeReader(b, 32).f64(), 40002.75);
    EXPECT_EQ(r.i32At(40), 2903);
    EXPECT_EQ(b.mid(44, 7), QByteArray("PRENSA\0", 7));
    // Accented letters take one byte each in the file, so nine characters and the terminator make
    // ten bytes; UTF-8 would need twelve.
    EXPECT_EQ(b.mid(76, 10), QByteArray("Descri\xE7\xE3o\0", 10));
    EXPECT_EQ(b.mid(332, 5), QByteArray("Joana"));
    // The literal is split because a hex escape takes every hex digit that follows, and the b of
    // "brica" is one.
    EXPECT_EQ(b.mid(396, 7), QByteArray("F\xE1" "brica"));
    EXPECT_EQ(r.i32At(460), 17);
    // The last step, i = 12, reads offset 488 and expects 0x10D, the value given to allocWord488.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(r.u16At(464 + 2 * i), 0x101 + i) << i;
    EXPECT_EQ(r.i32At(492), 700);
    EXPECT_EQ(r.i32At(528), 107300000);
    EXPECT_EQ(r.i32At(185760), 2);
    EXPECT_EQ(r.i32At(185764), -1);
    EXPECT_EQ(r.i32At(185772), 7001);
    EXPECT_EQ(r.i32At(186168), 0x55);
    EXPECT_EQ(r.i32At(186172), 0x1234);
    EXPECT_EQ(b.at(186176), 'P');
    EXPECT_EQ(b.at(186199), 'Z');
    EXPECT_EQ(r.i32At(186200), 0xFFFF);
    EXPECT_EQ(r.u32At(186204), 0x201u);
    EXPECT_EQ(r.u32At(186208), 0x202u);
    EXPECT_EQ(r.u32At(186212), 0x203u);
    EXPECT_EQ(r.i32At(186216), 200);
    EXPECT_EQ(r.i32At(186220), 9);
    EXPECT_EQ(b.at(186224), 'S');
    EXPECT_EQ(b.at(186572), 1);
    EXPECT_EQ(b.at(186573), 1);
}

// Any body, padding and reserved bytes included, reads and writes back unchanged; a
// body of the wrong size leaves the record as it was.
TEST(AppConfigStruct, ArbitraryBodyRoundTrips)
{
    const QByteArray body = randomBytes(AppConfigStruct::Size, 7);
    auto d = std::make_unique<AppConfigStruct>();
    ASSERT_TRUE(d->fromBytes(body));
    EXPECT_EQ(d->toBytes(), body);

    const QByteArray before = d->toBytes();
    // One byte too few and one too many are both tried, since the size must match exactly and a
    // refusal may not leave a half-filled record.
    EXPECT_FALSE(d->fromBytes(body.left(AppConfigStruct::Size - 1)));
    EXPECT_FALSE(d->fromBytes(body + QByteArray(1, 'x')));
    EXPECT_EQ(d->toBytes(), before);
}

TEST(AppConfigStruct, ResetValues)
{
    auto d = std::make_unique<AppConfigStruct>();
    // Starting from random content matters: on a fresh record, a field that reset leaves out could
    // already be zero and go unnoticed.
    d->fromBytes(randomBytes(AppConfigStruct::Size, 3));
    d->reset();
    QByteArray b = d->toBytes();
    const LeReader r(b);
    EXPECT_EQ(r.i32At(185764), -1);
    EXPECT_EQ(r.i32At(186200), 0xFFFF);
    EXPECT_EQ(r.i32At(186216), 200);
    // Clearing the three non-zero defaults lets one comparison prove that the rest of the body is
    // zero. A new non-zero default has to be added here too.
    LeWriter w(b);
    w.setI32(185764, 0);
    w.setI32(186200, 0);
    w.setI32(186216, 0);
    EXPECT_EQ(b, QByteArray(AppConfigStruct::Size, '\0'));
    // A stored node address of 0 reads as 255; other values, such as 12 below, come back as they
    // are.
    EXPECT_EQ(d->effectiveNodeAddress(), 255);
    d->nodeAddress = 12;
    EXPECT_EQ(d->effectiveNodeAddress(), 12);
}

TEST(AppConfigStruct, TextFieldsAreCutToTheirWidth)
{
    auto d = std::make_unique<AppConfigStruct>();
    d->setNameText(QString(40, QLatin1Char('A')));
    EXPECT_EQ(d->nameText(), QString(31, QLatin1Char('A')));
    EXPECT_EQ(d->name[31], 0);
    // A short text after a long one must clear the rest of the 32 bytes, or the old letters would
    // end up in the file behind the terminator.
    d->setNameText(QStringLiteral("B"));
    EXPECT_EQ(d->toBytes().mid(44, 32), QByteArray("B") + QByteArray(31, '\0'));
}

TEST(AppConfigStruct, DayCounts)
{
    EXPECT_EQ(AppConfigStruct::toDayCount(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Days count from 30 December 1899 and the time is the fraction: 1 January 1900 is two days
    // later and noon adds a half, giving 2.5.
    EXPECT_EQ(AppConfigStruct::toDayCount(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    EXPECT_EQ(AppConfigStruct::fromDayCount(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
    const double now = AppConfigStruct::now();
    // The clock is read twice, so the results may differ by up to one second, 1/86400 of a day.
    EXPECT_NEAR(now, AppConfigStruct::toDayCount(QDateTime::currentDateTime()), 1.0 / 86400);
    // Values a corrupt file may hold give no date.
    for (double bad : {1e300, -1e300, 1e17, std::nan("")})
        EXPECT_FALSE(AppConfigStruct::fromDayCount(bad).isValid()) << bad;
}

// A day count is the local wall-clock date and time: neither summer time nor the zone's
// historical offsets may shift it.
TEST(AppConfigStruct, DayCountsIgnoreZoneOffsets)
{
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    for (const char *zone : {"Europe/Berlin", "America/Sao_Paulo", "UTC"}) {
        qputenv("TZ", zone);
        // Makes the C library take up the changed TZ; without it the loop could keep testing the
        // previous zone.
        tzset();
        const QDateTime summer(QDate(2024, 7, 1), QTime(12, 0));
        // EXPECT and not ASSERT: a fatal failure would return at once, skip the restore below and
        // leave later tests in a foreign zone.
        EXPECT_EQ(AppConfigStruct::toDayCount(summer), 45474.5) << zone;
        EXPECT_EQ(AppConfigStruct::fromDayCount(45474.5), summer) << zone;
        EXPECT_EQ(AppConfigStruct::toDayCount(QDateTime(QDate(2024, 1, 1), QTime(6, 0))), 45292.25) << zone;
    }
    // A variable that was unset must be removed again, because an empty TZ is not the same as
    // none.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
}

TEST(ControllerModels, GenerationClasses)
{
    using namespace ControllerModels;
    for (int code : {0, 200, 201, 202, 251, 300, 500, 501, 600, 1000})
        EXPECT_TRUE(IsFirstGenerationModel(code)) << code;
    for (int code : {700, 720, 900, 902, 910, 920, 921, 950})
        EXPECT_FALSE(IsFirstGenerationModel(code)) << code;
    // 902 is in neither this class nor the first generation; it counts as G3 below.
    for (int code : {900, 910, 920, 921, 950})
        EXPECT_TRUE(IsGIIModel(code)) << code;
    for (int code : {0, 200, 700, 720, 902})
        EXPECT_FALSE(IsGIIModel(code)) << code;

    // For 700 and 720 the model alone does not decide: the second code does, and each model
    // accepts a different one.
    EXPECT_TRUE(IsGIIFctModel(700, 107300000));
    EXPECT_FALSE(IsGIIFctModel(700, 107300001));
    EXPECT_FALSE(IsGIIFctModel(720, 107300000));
    EXPECT_TRUE(IsG3Model(902, 0));
    EXPECT_TRUE(IsG3Model(720, 107200000));
    EXPECT_FALSE(IsG3Model(720, 107300000));
    EXPECT_FALSE(IsG3Model(700, 107200000));
}

TEST(ControllerModels, TerminalTypesPerModel)
{
    struct Case {
        int model;
        std::vector<int> accepted;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {200, {0, 1, 2, 4, 5, 6, 7}},
        {202, {0, 2, 4, 5, 6, 7}},
        {251, {0, 2, 4, 5, 6, 7}},
        {300, {0, 2, 4, 5, 6, 7}},
        {600, {0, 2, 4, 5, 6, 7}},
        {500, {0, 2, 3, 4, 5, 6, 7}},
        {501, {0, 2, 3, 4, 5, 6, 7}},
        {700, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {950, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {920, {0}},
        {921, {0}},
        {201, {0}},
    };
    for (const Case &c : cases) {
        // Runs through all nine types, so wrongly accepted ones fail as well as wrongly refused
        // ones.
        for (int type = 0; type <= 8; ++type) {
            const bool expected = std::find(c.accepted.begin(), c.accepted.end(), type) != c.accepted.end();
            EXPECT_EQ(ControllerModels::IsMmiTypeSupported(c.model, type), expected)
                << "model " << c.model << " type " << type;
        }
    }
}

TEST(ControllerModels, IdentificationTable)
{
    using namespace ControllerModels;
    EXPECT_EQ(IdentTable().size(), 17u);
    // The table closes with an end row of model 1000, which is also the answer for an unknown
    // device code such as 3, whereas 255 gives 0.
    EXPECT_EQ(IdentTable().back().modelCode, 1000);
    EXPECT_EQ(ModelForDeviceModel(17), 900);
    EXPECT_EQ(ModelForDeviceModel(19), 900);
    EXPECT_EQ(ModelForDeviceModel(1), 200);   // the first of the rows with device code 1
    EXPECT_EQ(ModelForDeviceModel(33), 720);
    EXPECT_EQ(ModelForDeviceModel(255), 0);
    EXPECT_EQ(ModelForDeviceModel(3), 1000);
    EXPECT_EQ(ModelForDeviceModel(0), 1000);   // the end row's device code is never matched
    // Fatal on purpose, as the next line dereferences the row.
    ASSERT_NE(FindIdentRow(700), nullptr);
    EXPECT_EQ(FindIdentRow(700)->minFirmware, 2000);
    EXPECT_EQ(FindIdentRow(251)->analogScan, 1);
    EXPECT_EQ(FindIdentRow(1000), nullptr);
}

// Ids stay within the 16 bits a controller keeps.
TEST(ProjectIds, WrapWithinSixteenBits)
{
    EXPECT_EQ(ProjectIds::FromSeed(1), 1);
    EXPECT_EQ(ProjectIds::FromSeed(65535), 65535);
    // Ids run from 1 to 65535 and skip 0: 65536 wraps to 1, and going down, 0 gives 65535.
    EXPECT_EQ(ProjectIds::FromSeed(65536), 1);
    EXPECT_EQ(ProjectIds::FromSeed(0), 65535);
    EXPECT_EQ(ProjectIds::FromSeed(-1), 65534);
    // Next advances the caller's counter before deriving the id, so 41 yields 42 and a seed of
    // 65535 yields 1.
    int32_t seed = 41;
    EXPECT_EQ(ProjectIds::Next(seed), 42);
    EXPECT_EQ(seed, 42);
    seed = 65535;
    EXPECT_EQ(ProjectIds::Next(seed), 1);
    // The largest 32-bit seed cannot simply be incremented, so only the id's range is required
    // here.
    seed = 0x7FFFFFFF;
    const int32_t id = ProjectIds::Next(seed);
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 65535);
}

// A body cut short reads field by field up to the cut, before, inside and behind the
// controller block.
TEST(AppConfigStruct, BodyCutShortKeepsTheWholeFieldsBeforeTheCut)
{
    const QByteArray body = randomBytes(AppConfigStruct::Size, 10);
    const int firstChannel = AppConfigStruct::OffCtrlConfig + CtrlConfigStruct::RacksOffset + 16
                             + ModuleConfigStruct::ChannelsOffset;
    // `cut` is the number of bytes supplied, `whole` the end of the last field that fits
    // completely. Ten bytes into the name, for example, the name does not count and the whole part
    // ends at OffName.
    struct Case {
        int cut, whole;
    } cases[] = {{AppConfigStruct::OffName + 10, AppConfigStruct::OffName},
                 {AppConfigStruct::OffCtrlConfig, AppConfigStruct::OffCtrlConfig},
                 {firstChannel + 2, firstChannel},
                 {AppConfigStruct::OffReserved, AppConfigStruct::OffReserved},
                 {AppConfigStruct::OffProjectId + 2, AppConfigStruct::OffProjectId},
                 {AppConfigStruct::Size - 1, AppConfigStruct::OffCodeCurrent + 1}};
    for (const Case &c : cases)
        EXPECT_TRUE(readsCutShort<AppConfigStruct>(body, c.cut, c.whole));
}
