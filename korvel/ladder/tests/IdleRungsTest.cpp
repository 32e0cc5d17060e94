#include "korvel/ladder/IdleRungs.h"
#include "korvel/ladder/tests/LadderPicture.h"

#include <gtest/gtest.h>

namespace {

struct Found {
    IdleRung::Kind kind;
    int line, column;
    friend bool operator==(const Found &, const Found &) = default;
};

std::vector<Found> idleRungsOf(const QStringList &rows)
{
    TBaseLadderProg program;
    LadderPicture::draw(program, 0, rows);
    std::vector<Found> out;
    for (const IdleRung &r : FindIdleRungs(program))
        out.push_back({r.kind, r.line, r.column});
    return out;
}

} // namespace

// Rungs that end in no coil are named at the cell where their logic ends, coils wired to
// the left rail by links alone at the coil; whole rungs, branches and the end of the
// program drawn from the rail are not.
TEST(IdleRungs, RungsWithoutCoilAndCoilsOnTheRail)
{
    using K = IdleRung::Kind;
    struct Case {
        const char *name;
        QStringList rows;
        std::vector<Found> expected;
    };
    const std::vector<Case> cases = {
        {"series rung", {"NOC=R1 NOC=R2 - - - - - - - RLY=O3"}, {}},
        {"parallel branch", {"NOC=R1| - - - - - - - - RLY=O0", "NOC=R2"}, {}},
        {"end of program from the rail", {"- - - - - - - - - ENP"}, {}},
        {"element rung ending in a coil", {"NCC=I2 ADD=M1 - - - - - - - RLY=R5", ". :=K3", ". :=M4"}, {}},
        {"contact with a dangling vertical link", {"- - - - - - - - - ENP", "NOC=R4|", ". NOC=R5"},
         {{K::NoCoil, 2, 1}}},
        {"move linked to the right rail", {"NOC=I2 MOV=K0 - - - - - - - -", ". :=M10"}, {}},
        {"move without a coil", {"NOC=I2 MOV=K0", ". :=M10"}, {{K::NoCoil, 0, 1}}},
        {"contacts linked to the right rail", {"NOC=R1 NCC=R2 - - - - - - - -"}, {{K::NoCoil, 0, 9}}},
        {"rung cut before its coil", {"NOC=R1 - - - . - - - - RLY=O1"}, {{K::NoCoil, 0, 3}}},
        {"coil on the rail", {"- - - - - - - - - RLY=O0"}, {{K::CoilOnRail, 0, 9}}},
        {"contact bypassed by links", {"NOC=R1| - - - - - - - - RLY=O0", "-"}, {{K::CoilOnRail, 0, 9}}},
        {"set coil on the rail", {"- - - - - - - - - EFS=R2"}, {{K::CoilOnRail, 0, 9}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idleRungsOf(c.rows), c.expected) << c.name;
}
