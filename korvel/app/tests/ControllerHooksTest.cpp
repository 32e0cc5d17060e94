/*
 * Checks the hooks that let a project read the connected controller, using real access objects
 * that talk to a simulated device over a pseudo terminal. The reader takes its access objects from
 * the session, which gets them directly or through a supervisor port. The project then reaches the
 * same reader once the hooks are attached.
 */
#include "comm/ControllerSession.h"
#include "korvel/app/ControllerHooks.h"

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/tests/TAppProgramTestSupport.h"
#include "support/ByteBuffer.h"

#include <gtest/gtest.h>

using namespace accesstest;
using testdouble::ControllerDevice;

TEST(ControllerHooks, ReadsTheProgramOfEachGenerationFamily)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TGIIPlcAccess gii(d.port.get(), 2903);
    TGlobEnv env;
    env.Station = kStation;
    ControllerSession session;
    const auto reader = MakeControllerProgramReader(env, session);
    TAppProgram::ControllerProgramInfo info;
    // The reader is made before anything is attached and works later without being rebuilt, so it
    // looks the access object up in the session at each call.
    EXPECT_EQ(reader(4, info), -1) << "no access object yet";
    session.Attach(d.port.get(), nullptr, nullptr, &gii);
    ASSERT_EQ(reader(4, info), 0);
    // A controller without a program is a successful read with the flag cleared, not an error.
    EXPECT_FALSE(info.hasApplication);

    QByteArray base(231, '\0');
    LeWriter w(base);
    w.setU16(3, 0x2345);
    base.replace(5, 8, "MYPROJ01");
    // The checksum is written last because it covers the id and name set above; changing a field
    // afterwards would leave it wrong.
    w.setU16(0, SetupBaseChecksum(base, 2, 229));
    d.device.writeFar(ControllerDevice::CodeStart, base);
    d.device.setStatusFlags(0x01);
    ASSERT_EQ(reader(4, info), 0);
    EXPECT_TRUE(info.hasApplication);
    EXPECT_EQ(info.programName, QStringLiteral("MYPROJ01"));
    EXPECT_EQ(info.programId, 0x2345);

    int32_t model = 0;
    ASSERT_EQ(IdentifyConnectedControllerModel(gii, kStation, model), 0);
    int32_t expected = 0;
    TAppProgram::IdentifyControllerModel(gii.Ident.toBytes(), expected);
    // Compared with a direct identification of the same bytes, so the test fixes no model number.
    EXPECT_EQ(model, expected);
}

TEST(ControllerHooks, FirstGenerationNameComesFromTheProgramHeader)
{
    DeviceOnPty d(1);
    ASSERT_TRUE(d.open());
    TPlcAccess plc(d.port.get());
    TGlobEnv env;
    env.Station = kStation;
    ControllerSession session;
    // Only the first generation's access object is attached, so the name has to come through it.
    session.Attach(d.port.get(), nullptr, &plc);
    ProgramHeaderGI header;
    header.name = {'L', 'A', 'D', 'D', 'E', 'R', '0', '1'};
    d.device.model().setMemory(ControllerDevice::CodeStartGI, header.EncodeWire());
    d.device.setStatusFlags(0x01);
    TAppProgram::ControllerProgramInfo info;
    ASSERT_EQ(MakeControllerProgramReader(env, session)(1, info), 0);
    EXPECT_TRUE(info.hasApplication);
    EXPECT_EQ(info.programName, QStringLiteral("LADDER01"));
}

class ControllerHooksProject : public ProjectFixture
{
};

TEST_F(ControllerHooksProject, SessionSupervisorAndAccessObjectsReachTheProject)
{
    DeviceOnPty d(2);
    ASSERT_TRUE(d.open());
    TVelmScpPort supervisor(nullptr, d.port.get());
    ControllerSession session;
    session.Attach(d.port.get(), &supervisor);
    // No access objects are passed to Attach here; the session must hand out those of the
    // supervisor.
    EXPECT_EQ(session.GIIPlcAccess(), supervisor.GIIPlcAccess());
    EXPECT_EQ(session.PlcAccess(), supervisor.PlcAccess());
    AttachControllerHooks(*env, *program, &session);
    program->SetNodeAddress(kStation);
    // The station set on the project has to arrive at the supervisor, which shows that the hook is
    // connected.
    EXPECT_EQ(supervisor.Station(), kStation);
    env->Generation = 2;
    EXPECT_EQ(program->CheckControllerProgram(), 30652) << "the double's controller has no program";
    // Attaching with a null session removes the reader, so the check ends with -1 and no longer
    // with the "no program" result.
    AttachControllerHooks(*env, *program, nullptr);
    EXPECT_EQ(program->CheckControllerProgram(), -1) << "no reader without the supervisor";
}
