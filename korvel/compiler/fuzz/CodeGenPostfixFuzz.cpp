// Feeds arbitrary postfix data through the first-generation code generation of a small
// fixed project, all in memory (the ladder and descriptions made once, the input handed
// over as the postfix data). Every run must end in a documented error or in an image
// inside the 32,768-byte buffer.
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/EBaseCodeGen.h"
#include "korvel/compiler/ECodeGen.h"
#include "korvel/compiler/EParser.h"
#include "korvel/compiler/TCodeGen.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/ByteBuffer.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

namespace {

// Errors the generators, the assembler and the parser document for bad postfix data.
bool documented(int id)
{
    static const std::set<int> ids = {
        // parser
        31103, 31104,
        // assembler and emitter
        31301, 31302, 31303, 31304, 31305, 31306, 31307, 31308, 31309, 31310, 31312, 31313, 31314, 31315, 31317,
        31400, 31401, 31402, 31403,
        // generators
        30629, 30630, 30718, 30721, 30801, 30821, 30822, 31211, 31221, 31223, 31406, 31408, 31409, 31410, 31412,
        31413, 31415, 31416, 31417, 31418, 31419, 31423};
    return ids.count(id) != 0;
}

// The operand descriptions the generators read: K0..K15 and one Q.
std::unique_ptr<TOperandDescription> descriptions()
{
    auto d = std::make_unique<TOperandDescription>();
    for (int k = 0; k < 16; ++k)
        d->SetConstant(128, k, QString::number(k), 0, k);
    d->SetConstant(512, 1, QStringLiteral("1.0"), 0, 0x3F800000);
    return d;
}

struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<TAppProgram> project;
    ControllerRecordsGI controller;
    TBaseLadderProg ladder;

    Fixture()
    {
        ProjectEnv *env = GetProjectEnv();
        env->WorkDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
        env->Generation = 1;
        project = std::make_unique<TAppProgram>(*env, GetAppContext());
        project->New(QString());
        CtrlConfigStruct &c = project->Descriptor().ctrl;
        c.modelCode = 500;
        c.rackCount = 1;
        c.racks[0].moduleCount = 1;
        ModuleConfigStruct &m = c.racks[0].modules[0];
        m.kind = 5002;
        int n = 0;
        for (int kind : {4001, 4002, 4003, 4004})
            for (int i = 0; i < (kind <= 4002 ? 16 : 2); ++i)
                m.channels[size_t(n++)].kind = kind;
        m.channelCount = n;

        // A ladder that gives every area a place: the generators use the areas of
        // whatever the postfix names.
        LadderCell &cell = *ladder.CellAt(0, 9);
        cell.word[0] = 4;
        cell.word[2] = 1;
        cell.word[3] = 200;

        ProgramInfoGI &info = controller.programInfo;
        info.firmwareMajor = 2;
        info.codeStart = 0x8000;
        info.codeSize = 0x7FF0;
        info.ramStart = 0x2000;
        info.ramSize = 0x1800;
        info.nvStart = 0x6000;
        info.nvSize = 0x800;
        controller.statusRecord = QByteArray(14, char(0x81));
        LeWriter w(controller.codeGenInfo);
        for (int id = 0; id < 64; ++id)
            w.u16(uint16_t(id == 45 ? 0 : 0x0100 + 4 * id));
        controller.identification = QByteArray(128, '\0');
        LeWriter(controller.identification).setU32(16, 4);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Fixture f;
    // The postfix file's data part: the input and the end byte.
    QByteArray postfix(reinterpret_cast<const char *>(data), qsizetype(size));
    postfix.append('\0');
    TCodeGen gen(postfix, f.ladder, descriptions(), *f.project, f.controller);
    int id = 0;
    try {
        gen.GenerateProgram(QString(), nullptr, false);
    } catch (const ECodeGen &e) {
        id = e.TextId();
    } catch (const EBaseCodeGen &e) {
        id = e.TextId();
    } catch (const EAsm180 &e) {
        id = e.TextId();
    }
    if (id != 0 && !documented(id))
        __builtin_trap();
    if (id == 0 && (gen.ImageLength() < 488 || gen.ImageLength() > TCodeGen::ImageSize))
        __builtin_trap();
    return 0;
}
