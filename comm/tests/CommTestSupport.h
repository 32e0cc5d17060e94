#pragma once

#include "comm/ScpCommSettings.h"
#include "comm/SerialDeviceMap.h"
#include "comm/TScpLinkLayer.h"
#include "tests/double/ControllerDouble.h"

#include <QByteArray>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

// Settings with short time-outs so that failing exchanges stay fast in tests.
ScpCommSettings fastSettings();

QByteArray hexBytes(const char *hex);

// The frame layer with a record of the read time-outs it gave the driver.
class SpyLinkLayer : public TScpLinkLayer
{
public:
    void SetTimeouts(int readConstant, int writeConstant) override
    {
        if (readConstant >= 0)
            readTimeouts.push_back(readConstant);
        TScpLinkLayer::SetTimeouts(readConstant, writeConstant);
    }
    // How often the read time-out `ms` was set.
    int timeoutsOf(int ms) const { return int(std::count(readTimeouts.begin(), readTimeouts.end(), ms)); }
    std::vector<int> readTimeouts;
};

// A frame layer on COM1, which maps to the slave end of a pseudo-terminal whose
// master end the controller double serves.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the layer with the fixture's settings (after tests changed them).
    void open();
    int exec(int station, int command, const QByteArray &request, QByteArray *reply = nullptr, int replySize = 250);
    uint32_t stat(int index) const { return link.Statistics()[index]; }

    testdouble::ControllerDouble dbl;
    SpyLinkLayer link;
    ScpCommSettings settings;
};
