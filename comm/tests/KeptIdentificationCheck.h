#pragma once

// Marks the directory and identification of a shared access object, runs `step` (a
// window that reads over the object), checks the marks are still there, and puts the
// object's own values back.

#include "comm/TGIIPlcAccess.h"

#include <gtest/gtest.h>

#include <functional>

inline void expectIdentificationKept(TGIIPlcAccess &gii, const std::function<void()> &step)
{
    const QByteArray directory = gii.Directory;
    const PlcIdentStruct ident = gii.Ident;
    gii.Directory.fill(char(0xA5));
    gii.Ident.serialNumber = -7;
    step();
    EXPECT_EQ(gii.Directory, QByteArray(directory.size(), char(0xA5)));
    EXPECT_EQ(gii.Ident.serialNumber, -7);
    gii.Directory = directory;
    gii.Ident = ident;
}
