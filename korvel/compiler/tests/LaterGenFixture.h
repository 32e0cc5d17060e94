#pragma once

// Fixture of the second- and third-generation code-generation tests: a project of a
// model of these generations over the recorded bases of RecordedBases.h.

#include "CodeGenFixture.h"
#include "RecordedBases.h"

namespace LaterGenTest {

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
};

} // namespace LaterGenTest
