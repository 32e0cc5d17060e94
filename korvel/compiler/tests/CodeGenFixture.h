#pragma once

// Fixtures of the code-generation tests: an open first-generation project in a
// temporary work folder, its ladder drawn as a picture, the postfix of that ladder, and
// the records a connected controller would report.

#include "TLadNodeFixture.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/EParser.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TSintaxCheck.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/ByteBuffer.h"

#include <functional>
#include <memory>

namespace CodeGenTest {

// Memory of the controller the tests compile for.
constexpr uint16_t CodeStart = 0x8000;
constexpr uint16_t CodeSize = 0x7FF0;
constexpr uint16_t RamStart = 0x2000;
constexpr uint16_t RamSize = 0x1800;
constexpr uint16_t NvStart = 0x6000;
constexpr uint16_t NvSize = 0x0800;

// Address of library routine `id` in the routine table of the fixture.
inline uint16_t RoutineAddress(int id)
{
    return uint16_t(0x0100 + 4 * id);
}

inline ControllerRecordsGI controllerRecords(int deviceModel = 4, bool clock = true, int major = 2, int minor = 0)
{
    ControllerRecordsGI c;
    c.statusRecord = QByteArray(14, '\0');
    c.statusRecord[0] = char(clock ? 0x81 : 0x01);
    ProgramInfoGI &info = c.programInfo;
    info.firmwareMajor = uint8_t(major);
    info.firmwareMinor = uint8_t(minor);
    info.codeStart = CodeStart;
    info.codeSize = CodeSize;
    info.ramStart = RamStart;
    info.ramSize = RamSize;
    info.nvStart = NvStart;
    info.nvSize = NvSize;
    LeWriter w(c.codeGenInfo);
    for (int id = 0; id < 64; ++id)
        w.u16(RoutineAddress(id));
    c.identification = QByteArray(128, '\0');
    LeWriter(c.identification).setU32(16, uint32_t(deviceModel));
    return c;
}

// The text id an exception of the compiler carries (0 when `f` raises none).
inline int errorOf(const std::function<void()> &f, int *line = nullptr)
{
    try {
        f();
    } catch (const EBaseCodeGen &e) {
        if (line)
            *line = e.Line();
        return e.TextId();
    } catch (const ECodeGen &e) {
        return e.TextId();
    } catch (const EAsm180 &e) {
        return e.TextId();
    } catch (const EParser &e) {
        return e.TextId();
    }
    return 0;
}

// An open project of model 500 (16 I, 16 O, 2 E, 2 S) in a temporary work folder.
class ProjectTest : public FrontendTest::WorkFolderTest
{
protected:
    void SetUp() override
    {
        WorkFolderTest::SetUp();
        project = std::make_unique<TAppProgram>(*env, GetAppContext());
        project->New(QString());
        const auto d = FrontendTest::descriptorWithIo();
        project->Descriptor().ctrl = d->ctrl;
        descriptions.Clear();
    }

    QString work(const char *ext) const { return env->WorkDir + QStringLiteral("KORVEL_WP.") + QLatin1String(ext); }

    // Draws the ladder, saves it with the operand descriptions as the work files and
    // writes its postfix; false when the front end refuses it (the syntax check only
    // when `check` is set).
    bool prepare(const QStringList &rows, bool check = false)
    {
        TBaseLadderProg ladder;
        LadderPicture::draw(ladder, 0, rows);
        for (int i = 0; i < 32; ++i)
            *ladder.PidRecord(i) = pid[i];
        if (ladder.Save(work("LBF")) != 0 || descriptions.Save(work("ODF")) != 0)
            return false;
        if (check) {
            SintaxCheckOptions options;
            options.Descriptor = &project->Descriptor();
            options.Terminal = &project->Mmi();
            TSintaxCheck syntax(*env, options);
            int line = -1, column = -1;
            refusal = syntax.Check(line, column);
            refusalLine = line;
            if (refusal != 0)
                return false;
        }
        TLadPosfix posfix(*env);
        LadderPicture::draw(posfix, 0, rows);
        try {
            refusal = posfix.ProcessProgram();
        } catch (const ELadderNode &e) {
            refusal = e.TextId();
            refusalLine = e.Line();
        }
        return refusal == 0;
    }

    void setK(int number, int value) { descriptions.SetConstant(128, number, QString::number(value), 0, value); }

    std::unique_ptr<TCodeGen> codeGen(const ControllerRecordsGI &c = controllerRecords())
    {
        return std::make_unique<TCodeGen>(work("PFS"), work("LBF"), *project, c);
    }

    std::unique_ptr<TAppProgram> project;
    int refusal = 0; // why the front end refused the last program, and where
    int refusalLine = -1;
    TOperandDescription descriptions;
    TPidRecord pid[32];
};

} // namespace CodeGenTest
