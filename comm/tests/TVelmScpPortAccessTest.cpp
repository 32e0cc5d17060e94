/*
 * Checks against a controller double that the supervisor provides its own access objects,
 * identifies the controller once and then answers from its cache until the station fails, and that
 * it copes with having no port.
 */
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"

#include <gtest/gtest.h>

using namespace accesstest;

TEST(TVelmScpPort, OwnsTheAccessObjectsAndIdentifiesOnce)
{
    DeviceOnPty d(4);
    ASSERT_TRUE(d.open());
    TVelmScpPort supervisor(nullptr, d.port.get());
    ASSERT_NE(supervisor.GIIPlcAccess(), nullptr);
    ASSERT_NE(supervisor.PlcAccess(), nullptr);
    EXPECT_EQ(supervisor.GIIPlcAccess()->EnvironmentVersion, 2903);
    supervisor.SetStation(kStation);

    // Station state 0: not linked, nothing sent.
    EXPECT_FALSE(supervisor.IsLinked());
    EXPECT_EQ(d.dbl.framesReceived(), 0);
    ASSERT_EQ(d.port->CheckStation(kStation), 0);
    // Drops whatever the station check sent, so the count below holds only the frames of the
    // identification.
    d.dbl.clearLog();
    EXPECT_TRUE(supervisor.IsLinked());
    const int identification = d.dbl.framesReceived();
    EXPECT_GT(identification, 0);
    EXPECT_EQ(supervisor.GIIPlcAccess()->Ident.generation, 4);
    EXPECT_TRUE(supervisor.IsLinked());
    EXPECT_EQ(d.dbl.framesReceived(), identification) << "answered from the cache";

    // A failure at the station clears the link.
    d.port->SetStationState(kStation, TMplComPort::StationFailed);
    // The failed state was set by hand, so the link must drop on the station state alone, without
    // a request having failed.
    EXPECT_FALSE(supervisor.IsLinked());
    EXPECT_FALSE(supervisor.Linked());
}

TEST(TVelmScpPort, WithoutAPortThereIsNoFirstGenerationAccess)
{
    socktest::app();
    TVelmScpPort supervisor(nullptr, nullptr);
    EXPECT_NE(supervisor.GIIPlcAccess(), nullptr);
    EXPECT_EQ(supervisor.PlcAccess(), nullptr);
    EXPECT_FALSE(supervisor.IsLinked());
}
