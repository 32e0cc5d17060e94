#include "korvel/ladder/IdleRungs.h"

#include "korvel/ladder/TLdProgAcs.h"

#include <algorithm>
#include <numeric>
#include <tuple>

namespace {

// Union-find over junctions and elements.
class Groups
{
public:
    explicit Groups(int size) : m_parent(size_t(size)) { std::iota(m_parent.begin(), m_parent.end(), 0); }
    int find(int x)
    {
        while (m_parent[size_t(x)] != x) {
            m_parent[size_t(x)] = m_parent[size_t(m_parent[size_t(x)])];
            x = m_parent[size_t(x)];
        }
        return x;
    }
    void join(int a, int b) { m_parent[size_t(find(a))] = find(b); }

private:
    std::vector<int> m_parent;
};

bool isCoil(int code)
{
    // RLY, EFS and EFR: driven by their rung at every scan.
    return code == 4 || code == 22 || code == 23;
}

bool isCondition(int code)
{
    // NOC, NCC and the comparisons (EQU .. TST): they only pass their rung on.
    return code == 2 || code == 3 || (code >= 5 && code <= 11);
}

} // namespace

std::vector<IdleRung> FindIdleRungs(const TLdProgAcs &program)
{
    using P = TLdProgAcs;
    constexpr int Columns = P::Columns;
    constexpr int Last = Columns - 1;
    const int lines = program.UsedLineCount();
    std::vector<IdleRung> found;
    if (lines <= 0)
        return found;

    // Junction (l, c) is the right edge of cell (l, c); the left rail is no junction.
    // `groups` joins what is drawn together (links, vertical links, elements) apart from
    // the rails, so that each rung is one group; `wired` joins only what links join,
    // with the left rail, so that a junction wired to the rail is seen.
    const auto junction = [](int line, int column) { return line * Columns + column; };
    const int junctions = lines * Columns;
    struct Element {
        int line, column, node;
    };
    std::vector<Element> elements;
    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < Columns; ++c) {
            const LadderCell &cell = *program.CellAt(l, c);
            if (P::ElementCode(cell) > LadderCode::HorizontalLink && P::ElementRow(cell) == 0)
                elements.push_back({l, c, junctions + int(elements.size())});
        }
    Groups groups(junctions + int(elements.size()));
    const int rail = junctions;
    Groups wired(junctions + 1);

    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < Columns; ++c) {
            const LadderCell &cell = *program.CellAt(l, c);
            if (P::ElementCode(cell) == LadderCode::HorizontalLink) {
                if (c > 0)
                    groups.join(junction(l, c - 1), junction(l, c));
                wired.join(c > 0 ? junction(l, c - 1) : rail, junction(l, c));
            }
            if (P::HasLinkDown(cell) && l + 1 < lines) {
                groups.join(junction(l, c), junction(l + 1, c));
                wired.join(junction(l, c), junction(l + 1, c));
            }
            if (P::HasLinkUp(cell) && l > 0) {
                groups.join(junction(l, c), junction(l - 1, c));
                wired.join(junction(l, c), junction(l - 1, c));
            }
        }
    for (const Element &e : elements) {
        const int height = P::ElementHeight(*program.CellAt(e.line, e.column));
        for (int r = 0; r < height && e.line + r < lines; ++r) {
            const LadderCell &row = *program.CellAt(e.line + r, e.column);
            if (P::HasInput(row) && e.column > 0)
                groups.join(e.node, junction(e.line + r, e.column - 1));
            if (P::HasOutput(row))
                groups.join(e.node, junction(e.line + r, e.column));
        }
    }

    // Per group: whether an element ends it in the last column, the cell where it ends
    // and the lines it spans.
    // A rung is finished by an element in the last column, or by links to the right
    // rail from a rung that holds an element doing work of its own (a move, a timer,
    // arithmetic), which the editor never places in the last column.
    struct Group {
        bool hasElement = false, finished = false, works = false, reachesRail = false;
        int line = -1, column = -1, first = -1, last = -1;
    };
    std::vector<Group> byRoot(size_t(junctions + int(elements.size())));
    const auto note = [&](int root, int line, int column, int lastLine) {
        Group &g = byRoot[size_t(root)];
        if (column > g.column || (column == g.column && line < g.line)) {
            g.line = line;
            g.column = column;
        }
        g.first = g.first < 0 ? line : std::min(g.first, line);
        g.last = std::max(g.last, lastLine);
    };
    for (const Element &e : elements) {
        const int root = groups.find(e.node);
        Group &g = byRoot[size_t(root)];
        g.hasElement = true;
        if (e.column == Last)
            g.finished = true;
        if (!isCondition(P::ElementCode(*program.CellAt(e.line, e.column))))
            g.works = true;
        const int height = P::ElementHeight(*program.CellAt(e.line, e.column));
        note(root, e.line, e.column, std::min(e.line + height, lines) - 1);
    }
    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < Columns; ++c)
            if (P::ElementCode(*program.CellAt(l, c)) == LadderCode::HorizontalLink) {
                const int root = groups.find(junction(l, c));
                note(root, l, c, l);
                if (c == Last)
                    byRoot[size_t(root)].reachesRail = true;
            }
    for (const Group &g : byRoot)
        if (g.hasElement && !g.finished && !(g.works && g.reachesRail))
            found.push_back({IdleRung::NoCoil, g.line, g.column, g.first, g.last});

    for (const Element &e : elements) {
        const LadderCell &cell = *program.CellAt(e.line, e.column);
        if (e.column == Last && isCoil(P::ElementCode(cell)) && P::HasInput(cell)
            && wired.find(junction(e.line, Last - 1)) == wired.find(rail))
            found.push_back({IdleRung::CoilOnRail, e.line, e.column, e.line, e.line});
    }
    std::sort(found.begin(), found.end(), [](const IdleRung &a, const IdleRung &b) {
        return std::tie(a.line, a.column, a.kind) < std::tie(b.line, b.column, b.kind);
    });
    return found;
}
