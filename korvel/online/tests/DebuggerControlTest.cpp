// The debugger's controller commands without a window, against controller doubles over a
// pseudo-terminal: the status copies and their flags, the step command and the value
// writes of the view and the inspect list.

#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/online/DebuggerControl.h"
#include "korvel/online/TDebuggerCom.h"
#include "support/Texts.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using T = TDebuggerCom;
using testdouble::ControllerDevice;

// Checks the step command and the value writes against a controller double, both by the result
// returned and by what the double holds or has received afterwards. Link joins the double, the
// protocol port and the pointers that the debugger's functions take, and must be opened before
// those pointers are used. The status test sets flags on the double, reads them into a local copy
// and then asks for a step. The write test sends values through the links and reads the double's
// operand memory back.
struct Link {
    accesstest::DeviceOnPty dev;
    // Declared after dev so that it is destroyed first, while the window and the port it points to
    // still exist.
    std::unique_ptr<TVelmScpPort> scp;
    DebuggerLinks links;

    explicit Link(int generation, uint8_t status) : dev(generation)
    {
        dev.device.setStatusFlags(status);
    }
    bool open()
    {
        if (!dev.open())
            return false;
        scp = std::make_unique<TVelmScpPort>(&dev.window, dev.port.get());
        scp->SetStation(accesstest::kStation);
        accesstest::noWaits(*scp->GIIPlcAccess());
        // An empty function here keeps pauses requested through Sleep from taking time in the
        // test.
        scp->PlcAccess()->Sleep = [](int) {};
        links.port = dev.port.get();
        links.scp = scp.get();
        links.plc = scp->PlcAccess();
        links.gii = scp->GIIPlcAccess();
        links.generation = dev.device.generation();
        return true;
    }
};

TEST(DebuggerControl, StatusFlagsAndStepPerGeneration)
{
    SetTextLanguage(1);
    for (int generation : {1, 2, 4}) {
        SCOPED_TRACE(generation);
        Link link(generation, 0x03);
        ASSERT_TRUE(link.open());
        DebuggerStatus status;
        ASSERT_EQ(status.Read(link.links), 0);
        EXPECT_EQ(status.Flags(generation), 0x03);
        EXPECT_EQ(status.ProgramText(generation, false), QStringLiteral("...Running"));
        if (generation == 1) {
            EXPECT_EQ(DebuggerControl::StepOneCycle(link.links), DebuggerControl::NoSupport);
            continue;
        }
        // Not in step mode: nothing is sent.
        EXPECT_EQ(DebuggerControl::StepOneCycle(link.links), DebuggerControl::StepNotActive);
        EXPECT_FALSE(link.dev.device.commands().contains(TGIIPlcAccess::CmdStep));
        // In step mode: one cycle is asked for.
        link.dev.device.setStatusFlags(0x07);
        // The status object keeps copies, so the flags just set on the device show only after
        // another Read.
        ASSERT_EQ(status.Read(link.links), 0);
        EXPECT_EQ(status.Flags(generation), 0x07);
        EXPECT_EQ(status.ProgramText(generation, false), QStringLiteral("Step mode: F8 to step one cycle"));
        EXPECT_EQ(DebuggerControl::StepOneCycle(link.links), 0);
        // Comparing the whole list shows that exactly one step went out and that the refused
        // attempt left no command behind.
        EXPECT_EQ(link.dev.device.commands(), QList<int> {TGIIPlcAccess::CmdStep});
    }
}

TEST(DebuggerControl, WritesEditedAndInspectedValues)
{
    Link link(2, 0x03);
    ASSERT_TRUE(link.open());
    testdouble::ControllerModel &model = link.dev.device.model();
    // Operand table 1 holds two bytes per operand, low byte first: index 3 is read from bytes 6
    // and 7. The cast to int16_t restores the sign, so F9 FF gives -7.
    const auto word = [&](int index) {
        const QByteArray w = model.operands(1).mid(2 * index, 2);
        return int16_t(uint8_t(w[0]) | (uint8_t(w[1]) << 8));
    };
    const auto real = [&](int index) {
        float v = 0;
        std::memcpy(&v, model.operands(2).constData() + 4 * index, 4);
        return v;
    };
    const auto longWord = [&](int index) {
        int32_t v = 0;
        std::memcpy(&v, model.operands(3).constData() + 4 * index, 4);
        return v;
    };
    using DebuggerControl::WriteEditedValue;
    // The fraction is cut toward zero, not rounded, so -7.9 is stored as -7. The 40000 that
    // follows is above the int16_t limit of 32767 and must leave that -7 in place.
    EXPECT_EQ(WriteEditedValue(link.links, T::TypeM, 3, -7.9), 0);
    EXPECT_EQ(word(3), -7);
    EXPECT_EQ(WriteEditedValue(link.links, T::TypeM, 3, 40000), InvalidEditedValue);
    EXPECT_EQ(word(3), -7);
    EXPECT_EQ(WriteEditedValue(link.links, T::TypeD, 2, 12.5), 0);
    EXPECT_EQ(real(2), 12.5f);
    EXPECT_EQ(WriteEditedValue(link.links, T::TypeL, 7, 2147483647.0), 0);
    EXPECT_EQ(longWord(7), 2147483647);
    // One above the int32_t limit. A double holds both this value and the limit exactly, so no
    // rounding blurs the boundary.
    EXPECT_EQ(WriteEditedValue(link.links, T::TypeL, 7, 2147483648.0), InvalidEditedValue);
    EXPECT_EQ(longWord(7), 2147483647);

    InspectList list;
    list.Add(T::TypeR, 4);
    list.Add(T::TypeK, 1);
    list.Add(T::TypeD, 9);
    using DebuggerControl::WriteInspectValue;
    // Writing off after each spelling clears the operand; otherwise the 255 left by one spelling
    // would hide a later one that writes nothing.
    for (const char *on : {"ON", "On", "1"}) {
        ASSERT_EQ(WriteInspectValue(link.links, list, 0, QString::fromLatin1(on)), 0);
        EXPECT_EQ(uint8_t(model.operands(0).at(4)), 255) << on;
        ASSERT_EQ(WriteInspectValue(link.links, list, 0, QStringLiteral("off")), 0);
        EXPECT_EQ(uint8_t(model.operands(0).at(4)), 0);
    }
    EXPECT_EQ(WriteInspectValue(link.links, list, 0, QStringLiteral("2")), InvalidInspectValue);
    // A constant and an empty entry take nothing and say nothing.
    const auto requests = link.dev.dbl.requests().size();
    EXPECT_EQ(WriteInspectValue(link.links, list, 1, QStringLiteral("5")), 0);
    EXPECT_EQ(WriteInspectValue(link.links, list, 3, QStringLiteral("5")), 0);
    EXPECT_EQ(WriteInspectValue(link.links, list, 60, QStringLiteral("5")), 0);
    // A result of 0 also stands for a successful write, so only the unchanged request count shows
    // that nothing was sent.
    EXPECT_EQ(link.dev.dbl.requests().size(), requests);
    // The decimal comma is accepted. -0.25 has an exact float form, so the comparison below needs
    // no tolerance.
    ASSERT_EQ(WriteInspectValue(link.links, list, 2, QStringLiteral("-0,25")), 0);
    EXPECT_EQ(real(9), -0.25f);
}

} // namespace
