#pragma once

// Fixture of the second- and third-generation code-generation tests: a project of a
// model of these generations over the recorded bases of RecordedBases.h.

#include "CodeGenFixture.h"
#include "RecordedBases.h"

#include "korvel/compiler/TCodeGenGII.h"

#include <memory>

namespace LaterGenTest {

// `count` timer rungs (I2 and I3 into TMR M{firstWord + n},K0, output R{firstCoil +
// step x n}): each adds the same bytes of start-up code, which move the scan start.
inline QStringList timerRungs(int count, int firstWord, int firstCoil, int step = 1)
{
    QStringList rows;
    for (int n = 0; n < count; ++n)
        rows << QStringLiteral("NOC=I2 TMR=M%1 - - - - - - - RLY=R%2").arg(firstWord + n).arg(firstCoil + step * n)
             << QStringLiteral("NOC=I3 :=K0");
    return rows;
}

// A project of a later-generation model with a processor and one expansion module.
class LaterProjectTest : public CodeGenTest::ProjectTest
{
protected:
    void useModel(int model, std::initializer_list<int32_t> moduleCodes)
    {
        CtrlConfigStruct &c = project->Descriptor().ctrl;
        c = CtrlConfigStruct();
        c.modelCode = model;
        c.rackCount = 1;
        c.racks[0].moduleCount = int32_t(moduleCodes.size());
        int slot = 0;
        for (int32_t code : moduleCodes) {
            ModuleConfigStruct &m = c.racks[0].modules[size_t(slot)];
            m.code = code;
            m.slot = slot++;
        }
        project->Descriptor().permissionMask = 0xFFFF;
    }
    void useGII() { useModel(900, {108900000, 108500000}); }
    void useGIII() { useModel(902, {108900000, 108500000}); }
    void setW(int number, const QString &text)
    {
        descriptions.SetConstant(4096, number, text, 0, 0);
    }
    // The code-image driver of `model` (900: second generation, 902: third) over the
    // work files, and its allocator in `map`.
    std::unique_ptr<TCodeGenLater> laterCodeGen(int model, ControllerBasesSource &bases, TBaseMemoryAllocGII *&map)
    {
        if (model == 900) {
            auto g = std::make_unique<TCodeGenGII>(work("PFS"), work("LBF"), *project, bases);
            map = g->Allocator();
            return g;
        }
        auto g = std::make_unique<TCodeGenGIII>(work("PFS"), work("LBF"), *project, bases);
        map = g->Allocator();
        return g;
    }
};

} // namespace LaterGenTest
