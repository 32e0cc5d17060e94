#include "korvel/compiler/ControllerSources.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/compiler/tests/LaterGenFixture.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;

namespace {

struct Bases {
    int status = 0;
    int generation = 0;
    QByteArray ident, directory, statusBase, spec, memoryMap, io;
};

// Every read of a source in the driver's order; the first failure ends the reading.
Bases readAll(ControllerBasesSource &source, int layout)
{
    Bases b;
    b.status = source.ReadDeviceGeneration(b.generation);
    if (b.status == 0)
        b.status = source.ReadIdentification(b.ident);
    if (b.status == 0)
        b.status = source.ReadBaseDirectory(layout, b.directory);
    if (b.status == 0)
        b.status = source.ReadStatus(layout, b.statusBase);
    if (b.status == 0)
        b.status = source.ReadSpecBase(layout, b.spec);
    if (b.status == 0)
        b.status = source.ReadMemoryMap(layout, b.memoryMap);
    if (b.status == 0)
        b.status = source.ReadIoMap(layout, b.io);
    return b;
}

class ControllerSources : public LaterGenTest::LaterProjectTest
{
};

} // namespace

// The bases read from a device have the shape of the recorded ones the driver tests use,
// and the driver reads them without a failure.
TEST_F(ControllerSources, LaterGenerationBasesMatchTheRecordedShapes)
{
    for (const int generation : {2, 4}) {
        SCOPED_TRACE(generation);
        DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        ASSERT_EQ(d.port->CheckStation(kStation), 0);
        TGIIPlcAccess access(d.port.get(), TCodeGenLater::EnvironmentVersion);
        PlcBasesSource source(access, kStation);
        LaterGenTest::RecordedBases recorded = generation == 2 ? LaterGenTest::basesGII() : LaterGenTest::basesGIII();

        const Bases real = readAll(source, generation);
        const Bases expected = readAll(recorded, generation);
        ASSERT_EQ(real.status, 0);
        EXPECT_EQ(real.generation, generation);
        for (const auto &[got, want] : {std::pair{real.ident, expected.ident}, {real.directory, expected.directory},
                                        {real.statusBase, expected.statusBase}, {real.spec, expected.spec},
                                        {real.memoryMap, expected.memoryMap}, {real.io, expected.io}})
            EXPECT_EQ(got.size(), want.size());

        // The contents are the device's: its model, its directory and the area count of its
        // device description base.
        EXPECT_EQ(int32_t(LeReader(real.ident).u32At(16)), d.device.modelCode());
        EXPECT_EQ(LeReader(real.directory).u16At(1), ControllerDevice::StatusBase);
        EXPECT_EQ(uint8_t(real.spec.at(generation == 2 ? 39 : 45)), 2);
        if (generation == 4) {
            EXPECT_EQ(uint8_t(real.memoryMap.at(0)), PlcBasesSource::RoutineEntriesGIII);
        }

        useModel(generation == 2 ? 900 : 902, {108900000});
        if (generation == 2) {
            TCodeGenGII gen(work("PFS"), work("LBF"), *project, source);
            EXPECT_EQ(gen.ReadStatus(), 0);
        } else {
            TCodeGenGIII gen(work("PFS"), work("LBF"), *project, source);
            EXPECT_EQ(gen.ReadStatus(), 0);
        }
    }
}

// The syntax check reads the base directory first: a fresh access object identifies the
// device for it.
TEST_F(ControllerSources, DirectoryReadFirstIdentifiesTheDevice)
{
    for (const int generation : {2, 4}) {
        SCOPED_TRACE(generation);
        DeviceOnPty d(generation);
        ASSERT_TRUE(d.open());
        TGIIPlcAccess access(d.port.get(), TCodeGenLater::EnvironmentVersion);
        PlcBasesSource source(access, kStation);
        QByteArray directory;
        ASSERT_EQ(source.ReadBaseDirectory(generation, directory), 0);
        EXPECT_EQ(LeReader(directory).u16At(1), ControllerDevice::StatusBase);
    }
}

TEST_F(ControllerSources, AnotherGenerationsLayoutFails)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    ASSERT_EQ(d.port->CheckStation(kStation), 0);
    TGIIPlcAccess access(d.port.get(), TCodeGenLater::EnvironmentVersion);
    PlcBasesSource source(access, kStation);
    // A third-generation device has no second-generation base directory: the driver of
    // the second generation refuses it at its generation test already.
    EXPECT_EQ(readAll(source, 2).status, -1);
    useGII();
    TCodeGenGII gen(work("PFS"), work("LBF"), *project, source);
    EXPECT_EQ(gen.ReadStatus(), -1);

    // Without a port nothing is read.
    TGIIPlcAccess none(nullptr, TCodeGenLater::EnvironmentVersion);
    PlcBasesSource unlinked(none, kStation);
    int generation = 0;
    EXPECT_NE(unlinked.ReadDeviceGeneration(generation), 0);
}

TEST(ControllerRecordsGI, FirstGenerationRecordsMatchTheRecordedShapes)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    ASSERT_EQ(d.port->CheckStation(kStation), 0);
    TPlcAccess plc(d.port.get());
    TGIIPlcAccess access(d.port.get(), TCodeGenLater::EnvironmentVersion);
    const ControllerRecordsGI real = ReadControllerRecordsGI(plc, access, kStation);
    const ControllerRecordsGI recorded = CodeGenTest::controllerRecords();
    ASSERT_EQ(real.status, 0);
    EXPECT_EQ(real.statusRecord.size(), recorded.statusRecord.size());
    EXPECT_EQ(real.codeGenInfo.size(), recorded.codeGenInfo.size());
    EXPECT_EQ(real.identification.size(), recorded.identification.size());
    EXPECT_EQ(LeReader(real.identification).i32At(0), 1);
    EXPECT_EQ(int32_t(LeReader(real.identification).u32At(16)), d.device.modelCode());
}
