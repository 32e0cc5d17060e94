// Builds a ladder of valid cells in random places from the input and runs it through
// the syntax check, the node graph and the postfix builder, then reads the postfix
// back, all in memory (the check takes the built image in place of the work file, the
// postfix builder keeps its data without a work file; there are no descriptions).
// Every run must end in a documented error or in a postfix that the parser reads to its
// end; the raw input is also fed to the parser as postfix data.
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/compiler/ELadderNode.h"
#include "korvel/compiler/EParser.h"
#include "korvel/compiler/TLadPosfix.h"
#include "korvel/compiler/TPfxParser.h"
#include "korvel/compiler/TSintaxCheck.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <set>

namespace {

const std::set<int> &graphErrors()
{
    static const std::set<int> ids = {30600, 31000, 31001, 31003, 31004, 31005, 31006, 31007, 31010, 31012, 31013,
                                      31014, 31204, 31208, 31209, 31210, 31211, 31218, 31220, 31225, 31415, 60310};
    return ids;
}

// Places element `index` of the instruction table with its top at (line, column), as
// placement does, choosing each line's operand among its allowed types.
void place(TLdProgAcs &prog, int line, int column, int index, int operand, int flags)
{
    const LadInstruction &ins = LadderTables::Instructions[index];
    for (int r = 0; r < ins.height; ++r) {
        LadderCell *cell = prog.CellAt(line + r, column);
        if (!cell)
            break;
        const uint16_t keep = cell->word[0] & LadderCellBits::LinkUp;
        *cell = LadderCell{};
        cell->word[0] = uint16_t(keep | ins.code | ins.rows[r].bits);
        cell->word[1] = uint16_t(r * 16 + ins.height - 1);
        const int allowed = ins.rows[r].allowedTypes;
        int type = 0;
        if (allowed) {
            int bits[16];
            int n = 0;
            for (int b = 0; b < 14; ++b)
                if (allowed & (1 << b))
                    bits[n++] = 1 << b;
            type = bits[(operand + r) % n];
        }
        cell->word[2] = uint16_t(type);
        cell->word[3] = uint16_t((operand + 3 * r) % 40);
    }
    LadderCell *cell = prog.CellAt(line, column);
    if ((flags & 1) && column < TLdProgAcs::Columns - 1 && line + 1 < TLdProgAcs::Lines) {
        cell->word[0] |= LadderCellBits::LinkDown;
        prog.CellAt(line + 1, column)->word[0] |= LadderCellBits::LinkUp;
    }
}

void build(TLdProgAcs &prog, const std::uint8_t *data, std::size_t size)
{
    for (std::size_t i = 1; i + 5 <= size; i += 5) {
        const int line = data[i] == 255 ? 2990 + data[i + 1] % 10 : data[i] % 24;
        const int column = data[i + 1] % TLdProgAcs::Columns;
        int index = data[i + 2] % LadderTables::InstructionCount;
        // Links are the commonest cell of a real ladder.
        if (data[i + 4] & 6)
            index = 1;
        place(prog, line, column, index, data[i + 3], data[i + 4]);
    }
}

void trap()
{
    __builtin_trap();
}

// The syntax check of a program already in memory: its "work file" is the given image.
class MemoryCheck : public TSintaxCheck
{
public:
    MemoryCheck(const ProjectEnv &env, const SintaxCheckOptions &options, const TLdProgAcs &source)
        : TSintaxCheck(env, options), m_source(source)
    {
    }
    int LoadFromFile(const QString &, const std::optional<QByteArray> &, int) override
    {
        CopyImageFrom(m_source);
        return 0;
    }

private:
    const TLdProgAcs &m_source;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // In the work folder the description file's name is a folder: the check finds it
    // at once (no folder listing for its name) and reads no descriptions from it (no
    // read buffer either). Nothing else is looked for there: the image is built here.
    static QTemporaryDir dir;
    static const QString workDir = [] {
        QDir(dir.path()).mkpath(QStringLiteral("KORVEL_WP.ODF"));
        return QDir::toNativeSeparators(dir.path());
    }();
    ProjectEnv *env = GetProjectEnv();
    env->WorkDir = workDir + QDir::separator();
    env->Generation = size > 0 ? 1 + data[0] % 4 : 1;

    // The raw input as postfix data.
    try {
        TPfxParser raw(nullptr, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        int value = 0;
        for (int i = 0; i < 100000 && raw.NextToken(value) != TPfxParser::KindEndOfText; ++i) {
        }
    } catch (const EParser &e) {
        if (e.TextId() != 31103)
            trap();
    }

    // One postfix builder and one check for the whole run (their 240 KB images are made
    // once): the builder's image is cleared and holds this input's program, the check
    // reads the same image.
    static TLadPosfix posfix(*env);
    posfix.SetWorkFile(false);
    posfix.ClearImage();
    build(posfix, data, size);
    static AppConfigStruct descriptor = [] {
        AppConfigStruct d;
        d.ctrl.modelCode = 500;
        d.ctrl.rackCount = 1;
        d.ctrl.racks[0].moduleCount = 1;
        d.ctrl.racks[0].modules[0].kind = 5002;
        return d;
    }();
    static MmiConfigStruct terminal = [] {
        MmiConfigStruct t;
        t.reset();
        return t;
    }();
    static const SintaxCheckOptions options = [] {
        SintaxCheckOptions o;
        o.Descriptor = &descriptor;
        o.Terminal = &terminal;
        return o;
    }();
    static MemoryCheck check(*env, options, posfix);
    int line = 0;
    int column = 0;
    const int syntax = check.Check(line, column);

    int status = -1;
    try {
        status = posfix.ProcessProgram();
    } catch (const ELadderNode &e) {
        if (!graphErrors().count(e.TextId()))
            trap();
        return 0;
    }
    if (status != 0)
        return 0;
    try {
        TPfxParser parser(nullptr, posfix.PostfixData());
        int value = 0;
        while (parser.NextToken(value) != TPfxParser::KindEndOfText) {
        }
    } catch (const EParser &) {
        // Only a program the syntax check refused may carry texts the parser refuses
        // (undefined operands are written as "M ?").
        if (syntax == 0)
            trap();
    }
    return 0;
}
