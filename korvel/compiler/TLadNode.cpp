/*
 * Turns a ladder program into node graphs, one logic at a time, where a node is a set of element
 * inputs and outputs joined by links. ProcessProgram opens the image, finds the end element and
 * calls NextLogic until no further logic turns up. For each logic BuildLogicGraph empties the
 * shared node tables, finds the next cell in the last column, traces from it back towards the
 * power rail, and then validates the result. Tracing creates and merges nodes as it goes, so node
 * ids held by callers have to follow each merge. Faults leave as ELadderNode exceptions carrying a
 * text id, the cell and the logic.
 */
#include "korvel/compiler/TLadNode.h"

#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderStatus.h"
#include "platform/Cp1252.h"

#include <QFile>

#include <algorithm>

namespace {

constexpr int ErrInvalidCell = 30600;
constexpr int ErrNodeOverflow = 31000;
constexpr int ErrInvalidNode = 31001;
constexpr int ErrNoOutputElement = 31003;
constexpr int ErrNoInputElement = 31004;
constexpr int ErrPowerToOutput = 31005;
constexpr int ErrReferenceToInput = 31006;
constexpr int ErrNotConnected = 31010;
constexpr int ErrSplitLogic = 31012;
constexpr int ErrOutputConfiguration = 31013;
constexpr int ErrShortCircuitLines = 31014;
constexpr int ErrTooManyBranches = 31204;
constexpr int ErrShortCircuitElement = 31208;
constexpr int ErrNodeNotFound = 31209;
constexpr int ErrOutputsNotParallel = 31210;
constexpr int ErrInvalidParameter = 31211;
constexpr int ErrLogicProcessing = 31415;
constexpr int ErrEndNotConnected = 60310;
// Unlike the constants above, this is an element code compared with ElementCode, not a text id for
// raise.
constexpr int EndOfProgram = 40;

// A cell in this column is what marks a logic: BuildLogicGraph looks for it and starts the trace
// there.
constexpr int LastColumn = TLdProgAcs::Columns - 1;

} // namespace

// Registers a node variable of a trace for the time of the trace.
struct TLadNode::HolderGuard {
    // MergeNodes rewrites the registered variable when its node is absorbed. Without that, a
    // caller up the recursion would keep the id of a freed slot, which NewNode may already have
    // given to another node. The destructor pops the last entry, so guards must end in reverse
    // order of creation, as scoped locals do.
    HolderGuard(TLadNode *owner, int *holder) : m_owner(owner) { owner->m_holders.push_back(holder); }
    ~HolderGuard() { m_owner->m_holders.pop_back(); }
    HolderGuard(const HolderGuard &) = delete;
    HolderGuard &operator=(const HolderGuard &) = delete;
    TLadNode *m_owner;
};

// Only the address of env is kept, so it must outlive this object.
TLadNode::TLadNode(const ProjectEnv &env, QObject *progressWindow)
    : TBaseLadderProg(env.FileHeaderTexts), m_progressWindow(progressWindow), m_env(&env)
{
    resetNodes();
}

TLadNode::~TLadNode() = default;

QString TLadNode::DumpFolder() const
{
    return m_env->WorkDir;
}

// Adds the current logic number and first line to the fault. It throws on each call, which is why
// callers need no return after it.
void TLadNode::raise(int textId, int line, int column) const
{
    throw ELadderNode(textId, line, column, m_logicNumber, m_firstLine);
}

void TLadNode::resetNodes()
{
    // Only the slot header is reset: branches past BranchCount are never read, and
    // clearing all of them for every logic costs more than the rest of the graph work.
    for (Node &n : m_nodes)
        freeSlot(n);
    m_nodeList.clear();
    m_elements.clear();
    m_holders.clear();
    m_traced.clear();
    // FindNode rejects negative ids, so -1 stands for a rail that has not been created.
    m_powerNode = m_referenceNode = -1;
}

// Restarts logic numbering and the line scan. With an empty file name the image already in memory
// is used; it must have used lines, unless ProcessLoadedProgram handed it over, in which case an
// empty one is accepted too.
int TLadNode::OpenProgram(const QString &file)
{
    m_logicNumber = 0;
    m_nextLine = 0;
    m_aborted = false;
    if (!file.isEmpty())
        return LoadFromFile(file);
    if (m_imageLoaded)
        return 0;
    return UsedLineCount() == 0 ? LadderStatus::NoLadderImage : 0;
}

// Closing also switches the dump off, so SetDump has to be called again before a further run that
// should be dumped.
int TLadNode::CloseProgram()
{
    SetDump(false);
    return 0;
}

// The dump follows the build, so a logic that fails validation throws before it is written.
void TLadNode::NextLogic(bool &done)
{
    BuildLogicGraph(done);
    if (!done)
        DumpGraph();
}

// A failed open is returned as a status, while faults in the ladder are thrown. The open status
// takes precedence over the one from closing.
int TLadNode::ProcessProgram(const QString &file)
{
    const int status = OpenProgram(file);
    if (status == 0) {
        try {
            // Has to run before the first logic, because BuildLogicGraph compares the end position
            // with the lines of each logic.
            locateEnd();
            bool done = false;
            while (!done)
                NextLogic(done);
            // An end element no logic spans is never compiled.
            if (m_endLine >= 0 && !m_endReached)
                throw ELadderNode(ErrEndNotConnected, m_endLine, m_endColumn, -1, -1);
        } catch (...) {
            // The dump is closed before the exception goes on, so what was written for earlier
            // logics is kept in a closed file.
            m_aborted = true;
            CloseProgram();
            throw;
        }
    }
    const int closed = CloseProgram();
    return status != 0 ? status : closed;
}

// The image is exchanged through SwapImage and not swapped back here, so the caller must not
// expect its object to hold the same program afterwards.
int TLadNode::ProcessLoadedProgram(TLdProgAcs &loaded)
{
    if (&loaded != this)
        SwapImage(loaded);
    m_imageLoaded = true;
    // Clears the flag when ProcessProgram throws as well; otherwise a later OpenProgram without a
    // file would accept an empty image.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_imageLoaded};
    return ProcessProgram();
}

void TLadNode::writeDump(QFile &file, const QString &text)
{
    file.write(platform::Cp1252::encode(text));
}

// Returns null when there is no folder or the file can't be opened. The dump is optional, so
// processing then goes on without it. headerFormat must take exactly three %s: product name,
// version and release date.
std::unique_ptr<QFile> TLadNode::openDump(const QString &name, const char *headerFormat) const
{
    const QString folder = DumpFolder();
    if (folder.isEmpty())
        return nullptr;
    // The two parts are joined without a separator, so a folder has to end with one.
    auto file = std::make_unique<QFile>(folder + name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return nullptr;
    const FileHeaderTexts &t = m_env->FileHeaderTexts;
    writeDump(*file, QString::asprintf(headerFormat, qUtf8Printable(t.productName), qUtf8Printable(t.version),
                                       qUtf8Printable(t.releaseDate)));
    return file;
}

// Switching on twice keeps the open file, since opening again would truncate it. Switching off
// destroys the QFile, which closes it.
void TLadNode::SetDump(bool on)
{
    if (on && !m_nodeDump)
        m_nodeDump = openDump(QStringLiteral("NODE.TXT"), "# %s - V%s - Release: %s\n# Ladder Programa Node File\n\n");
    else if (!on)
        m_nodeDump.reset();
}

// ---------------------------------------------------------------------------
// Graph operations

TLadNode::Node *TLadNode::FindNode(int id)
{
    // A slot in use stores its own index as Id, so one comparison rejects free slots.
    if (id < 0 || id >= MaxNodes || m_nodes[size_t(id)].Id != id)
        return nullptr;
    return &m_nodes[size_t(id)];
}

const TLadNode::Node *TLadNode::FindNode(int id) const
{
    return const_cast<TLadNode *>(this)->FindNode(id);
}

// A cell row and a side name one terminal. The search is linear over the live nodes and gives -1
// when the terminal is on none of them.
int TLadNode::FindNodeOfBranch(int line, int column, int side) const
{
    for (int id : m_nodeList) {
        const Node &n = m_nodes[size_t(id)];
        for (int b = 0; b < n.BranchCount; ++b) {
            const Branch &br = n.Branches[size_t(b)];
            if (br.Line == line && br.Column == column && br.Side == side)
                return id;
        }
    }
    return -1;
}

TLadNode::Branch &TLadNode::FindBranch(int line, int column, int side)
{
    const int id = FindNodeOfBranch(line, column, side);
    if (id < 0)
        raise(ErrInvalidNode, line, column);
    Node &n = m_nodes[size_t(id)];
    for (int b = 0; b < n.BranchCount; ++b) {
        Branch &br = n.Branches[size_t(b)];
        if (br.Line == line && br.Column == column && br.Side == side)
            return br;
    }
    raise(ErrInvalidNode, line, column);
}

void TLadNode::CountBranches(int id, int &inputs, int &outputs) const
{
    const Node *n = FindNode(id);
    if (!n)
        raise(ErrNodeNotFound);
    inputs = outputs = 0;
    for (int b = 0; b < n->BranchCount; ++b)
        (n->Branches[size_t(b)].Side == SideInput ? inputs : outputs)++;
}

// Later branches move down one place, so order is kept but indexes after the removed one change. A
// node losing its last branch is removed with it; an unknown node or index is ignored.
void TLadNode::RemoveBranch(int id, int index)
{
    Node *n = FindNode(id);
    if (!n || index < 0 || index >= n->BranchCount)
        return;
    for (int b = index; b + 1 < n->BranchCount; ++b)
        n->Branches[size_t(b)] = n->Branches[size_t(b + 1)];
    n->Branches[size_t(n->BranchCount - 1)] = Branch{};
    --n->BranchCount;
    if (n->BranchCount == 0)
        RemoveNode(id);
}

// Frees the slot but leaves rail ids and registered holders alone; a caller that still needs them
// must redirect them, as MergeNodes does.
void TLadNode::RemoveNode(int id)
{
    const auto it = std::find(m_nodeList.begin(), m_nodeList.end(), id);
    if (it == m_nodeList.end() || !FindNode(id))
        raise(ErrNodeNotFound);
    m_nodeList.erase(it);
    freeSlot(m_nodes[size_t(id)]);
}

// Adding a terminal the node already has changes nothing. Other nodes are not searched; AddOrMerge
// does that first to keep a terminal from landing on two nodes.
void TLadNode::AddBranch(int id, int line, int column, int side)
{
    Node *n = FindNode(id);
    if (!n)
        raise(ErrNodeNotFound, line, column);
    for (int b = 0; b < n->BranchCount; ++b) {
        const Branch &br = n->Branches[size_t(b)];
        if (br.Line == line && br.Column == column && br.Side == side)
            return;
    }
    if (n->BranchCount >= MaxBranches)
        raise(ErrTooManyBranches, line, column);
    Branch &br = n->Branches[size_t(n->BranchCount++)];
    // The slot may still hold a branch from an earlier logic, because resetNodes doesn't clear
    // branches.
    br = Branch{};
    br.Line = line;
    br.Column = column;
    br.Side = uint8_t(side);
}

// Moves the branches of one node to the other and returns the survivor. Ids held in m_holders and
// the two rail members are redirected; any other copy of the absorbed id is stale afterwards.
int TLadNode::MergeNodes(int x, int y)
{
    if (x == y)
        return x;
    // A rail in y survives an ordinary node in x; otherwise x survives. If both are rails, y is
    // kept and both rail members end up with the same id.
    const bool yIsRail = y == m_powerNode || y == m_referenceNode;
    const int keep = yIsRail ? y : x;
    const int other = yIsRail ? x : y;
    const Node *from = FindNode(other);
    if (!FindNode(keep) || !from)
        raise(ErrNodeNotFound);
    // Adding to `keep` leaves `other` as it is, so its branches are read in place.
    for (int b = 0; b < from->BranchCount; ++b) {
        const Branch &br = from->Branches[size_t(b)];
        AddBranch(keep, br.Line, br.Column, br.Side);
    }
    RemoveNode(other);
    for (int *holder : m_holders)
        if (*holder == other)
            *holder = keep;
    if (m_powerNode == other)
        m_powerNode = keep;
    // The first Trace call gets m_referenceNode itself as its node, so this assignment also
    // updates the node being traced.
    if (m_referenceNode == other)
        m_referenceNode = keep;
    return keep;
}

// Takes the lowest free slot, so ids of merged nodes are used again within one logic. The rails
// are made without a branch and collect theirs during the trace.
int TLadNode::NewNode(int line, int column, int side, bool withBranch)
{
    for (int i = 0; i < MaxNodes; ++i) {
        Node &n = m_nodes[size_t(i)];
        if (n.Id != -1)
            continue;
        n.Id = i;
        n.BranchCount = 0;
        m_nodeList.push_back(i);
        // Trace keys visited cells by this number instead of the id. With the id, a node in a
        // reused slot would seem to have walked the cells of its predecessor.
        m_incarnation[size_t(i)] = ++m_nextIncarnation;
        if (withBranch)
            AddBranch(i, line, column, side);
        return i;
    }
    raise(ErrNodeOverflow, line, column);
}

// Returns 1 when the terminal was new and was added, 0 when nothing changed, and 2 when it sat on
// another node and the two were merged. After a merge the caller's variable is right only if it is
// registered or is a rail member.
int TLadNode::AddOrMerge(int &node, int line, int column, int side)
{
    const int holder = FindNodeOfBranch(line, column, side);
    if (holder < 0) {
        AddBranch(node, line, column, side);
        return 1;
    }
    if (holder == node || !FindNode(node))
        return 0;
    MergeNodes(holder, node);
    return 2;
}

// ---------------------------------------------------------------------------
// Building the graph of one logic

void TLadNode::BuildLogicGraph(bool &done)
{
    done = false;
    resetNodes();
    m_firstLine = m_lastLine = -1;

    int first = -1;
    int outputLine = -1;
    for (int line = std::max(m_nextLine, 0); line < Lines; ++line) {
        if (first < 0) {
            for (int c = 0; c < Columns; ++c)
                if (ElementCode(*CellAt(line, c)) != LadderCode::Free) {
                    first = line;
                    break;
                }
        }
        if (first >= 0 && ElementCode(*CellAt(line, LastColumn)) != LadderCode::Free) {
            outputLine = line;
            break;
        }
    }
    if (outputLine < 0) {
        done = true;
        return;
    }
    m_firstLine = first;
    // Starts at the first line and is pushed down by Trace as it meets cells further below.
    m_lastLine = first;
    ++m_logicNumber;
    TraceFromOutput(outputLine);
    try {
        ValidateGraph();
    } catch (const ELadderNode &e) {
        // A connection fault in the logic of an end of program that the power rail does
        // not reach is that end's fault: named as such, at its cell.
        const int id = e.TextId();
        if ((id == ErrNotConnected || id == ErrNoOutputElement || id == ErrNoInputElement) && endInLogic()
            && !endPowered())
            raise(ErrEndNotConnected, m_endLine, m_endColumn);
        throw;
    }
    checkEnd();
    m_nextLine = std::max(m_lastLine, outputLine) + 1;
}

// Finds or creates the progress record of an element. Rows without an input, and rows beyond its
// height, start as done, so just the real inputs stay open. Later calls can add records, so Trace
// looks the record up again instead of keeping the reference across recursion.
TLadNode::TNodeElements &TLadNode::elementItem(int line, int column)
{
    for (TNodeElements &item : m_elements)
        if (item.Line == line && item.Column == column)
            return item;
    TNodeElements item;
    item.Line = line;
    item.Column = column;
    const LadderCell &cell = *CellAt(line, column);
    const int top = line - ElementRow(cell);
    const int height = ElementHeight(cell);
    for (int r = 0; r < int(item.RowDone.size()); ++r) {
        const LadderCell *row = r < height ? CellAt(top + r, column) : nullptr;
        item.RowDone[size_t(r)] = (row && HasInput(*row)) ? 0 : 1;
    }
    m_elements.push_back(item);
    return m_elements.back();
}

void TLadNode::TraceFromOutput(int line)
{
    // Both rails must exist before the trace, which adds terminals to them and merges nodes into
    // them.
    m_powerNode = NewNode(-1, -1, SideInput, false);
    m_referenceNode = NewNode(-1, -1, SideInput, false);
    Trace(m_referenceNode, line, LastColumn, Left, 0);

    // Records with each row done are dropped. One that remains belongs to an element entered but
    // not fully traced, and the logic is refused.
    std::erase_if(m_elements, [](const TNodeElements &item) {
        return item.Traced && std::all_of(item.RowDone.begin(), item.RowDone.end(), [](uint8_t f) { return f != 0; });
    });
    if (!m_elements.empty())
        raise(ErrLogicProcessing, line, LastColumn);
}

// Walks the links from one cell and collects on node the terminals they join. On reaching an
// element's output it goes through the element and starts a new node for each input. direction is
// the way the walk is moving, and node may name another node on return because of merges.
void TLadNode::Trace(int &node, int line, int column, Direction direction, int depth)
{
    if (depth > MaxTraceDepth)
        raise(ErrLogicProcessing, line, column);
    const LadderCell *cell = CellAt(line, column);
    if (!cell)
        raise(ErrInvalidCell, line, column);
    // A cell traced again in the same direction for the same node adds nothing new;
    // skipping it keeps meshes of links from being walked over and over.
    const uint64_t key = (uint64_t(m_incarnation[size_t(node)]) << 32)
                         | uint64_t(((line * Columns + column) * 4) + direction);
    if (!m_traced.insert(key))
        return;

    const int code = ElementCode(*cell);
    m_lastLine = std::max(m_lastLine, line - ElementRow(*cell) + ElementHeight(*cell) - 1);
    const bool isLink = code == LadderCode::HorizontalLink;
    const bool isElement = code > LadderCode::HorizontalLink;
    const bool isOutput = isElement && HasOutput(*cell);

    switch (direction) {
    case Down:
    case Up:
        // Vertical links run along the right edge of a cell, so from here the walk also enters the
        // next column moving right.
        if (column < LastColumn)
            Trace(node, line, column + 1, Right, depth + 1);
        if (isLink && column > 0)
            Trace(node, line, column - 1, Left, depth + 1);
        if (direction == Down && HasLinkDown(*cell))
            Trace(node, line + 1, column, Down, depth + 1);
        if (direction == Up && HasLinkUp(*cell))
            Trace(node, line - 1, column, Up, depth + 1);
        break;
    case Right:
        // An element met from its input side before the last column adds nothing here. Its input
        // is attached when the walk enters it through its output.
        if (isLink && column < LastColumn)
            Trace(node, line, column + 1, Right, depth + 1);
        // Another output element in parallel: its input goes on this node and its output on the
        // reference rail, without going through it.
        if (column == LastColumn && isElement) {
            TNodeElements &item = elementItem(line, column);
            item.Traced = 1;
            item.RowDone[0] = 1;
            AddOrMerge(node, line, column, SideInput);
            AddOrMerge(m_referenceNode, line, column, SideOutput);
        }
        return;
    case Left:
        if (HasLinkUp(*cell))
            Trace(node, line - 1, column, Up, depth + 1);
        if (HasLinkDown(*cell))
            Trace(node, line + 1, column, Down, depth + 1);
        if (isLink && column > 0)
            Trace(node, line, column - 1, Left, depth + 1);
        break;
    }

    if (isOutput) {
        // The record is created before the terminal is attached, so an element that gets no
        // further shows up in TraceFromOutput as unfinished.
        elementItem(line, column);
        // Anything but 1 means the output was on a node before and the inputs behind it have been
        // dealt with, so going on would only repeat them.
        if (AddOrMerge(node, line, column, SideOutput) != 1)
            return;
        elementItem(line, column).Traced = 1;
        const int inputs = ElementInputCount(line, column);
        for (int i = 0; i < inputs; ++i) {
            // Row flags are kept for the first six inputs; further ones are still traced.
            if (i < 6)
                elementItem(line, column).RowDone[size_t(i)] = 1;
            // An input in column 0 touches the left edge, which is the power rail, so it needs no
            // node of its own.
            if (column == 0) {
                AddBranch(m_powerNode, line + i, 0, SideInput);
            } else {
                int input = NewNode(line + i, column, SideInput, true);
                // The trace below may merge this new node into an older one or into the rail.
                HolderGuard guard(this, &input);
                Trace(input, line + i, column - 1, Left, depth + 1);
            }
        }
    } else if (isLink && column == 0 && node != m_powerNode) {
        // A link in column 0 reaches the power rail, so all that the node has collected belongs to
        // it.
        MergeNodes(m_powerNode, node);
    }
}

// Emptying is done by moving to a new generation, which makes the old stamps invalid without
// touching the table. When the counter wraps to 0, the stamps are wiped, as old ones could match
// again.
void TLadNode::TracedCells::clear()
{
    m_count = 0;
    if (++m_generation == 0) {
        std::fill(m_stamps.begin(), m_stamps.end(), 0u);
        m_generation = 1;
    }
}

// Returns false when the key is already in the set. The table uses linear probing and stays at
// most half full, so the search always meets a free slot: 256 slots hold 128 keys, and a further
// insert gives 129 * 2 = 258 and grows it first.
bool TLadNode::TracedCells::insert(uint64_t key)
{
    if ((m_count + 1) * 2 > m_keys.size())
        grow();
    // Works as a modulus because the size is a power of two, 256 doubled as needed.
    const size_t mask = m_keys.size() - 1;
    // The upper half of the product is used because its lower 32 bits don't depend on the
    // incarnation in the upper half of the key.
    size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (m_stamps[slot] == m_generation) {
        if (m_keys[slot] == key)
            return false;
        slot = (slot + 1) & mask;
    }
    m_stamps[slot] = m_generation;
    m_keys[slot] = key;
    ++m_count;
    return true;
}

// Carries over keys of the current generation only. They fill at most a quarter of the doubled
// table, so inserting them again can't cause another grow.
void TLadNode::TracedCells::grow()
{
    std::vector<uint64_t> live;
    live.reserve(m_count);
    for (size_t i = 0; i < m_keys.size(); ++i)
        if (m_stamps[i] == m_generation)
            live.push_back(m_keys[i]);
    const size_t size = std::max<size_t>(256, m_keys.size() * 2);
    m_keys.assign(size, 0);
    m_stamps.assign(size, 0);
    m_generation = 1;
    m_count = 0;
    for (uint64_t key : live)
        insert(key);
}

// ---------------------------------------------------------------------------
// Validation and dump

void TLadNode::ValidateGraph()
{
    // The trace starts with two rails, so a single node means they were merged: links join power
    // to reference with no element between.
    if (m_nodeList.size() == 1) {
        const Node &n = m_nodes[size_t(m_nodeList.front())];
        raise(ErrShortCircuitLines, n.BranchCount > 0 ? n.Branches[0].Line : -1, 0);
    }

    // The height of an element near the bottom can put m_lastLine beyond the grid.
    const int last = std::min(m_lastLine, Lines - 1);
    for (int line = std::max(m_firstLine, 0); line <= last; ++line) {
        for (int c = 0; c < Columns; ++c) {
            const LadderCell &cell = *CellAt(line, c);
            // Free cells, links and lower rows of an element are skipped, so each element is
            // checked once, from its top row.
            if (ElementCode(cell) <= LadderCode::HorizontalLink || ElementRow(cell) != 0)
                continue;
            const int height = ElementHeight(cell);
            for (int r = 0; r < height && line + r < Lines; ++r) {
                const LadderCell &row = *CellAt(line + r, c);
                // Any terminal that the trace did not put on a node makes the element unconnected.
                // This runs before the node checks, so it is the fault reported first.
                if ((HasInput(row) && FindNodeOfBranch(line + r, c, SideInput) < 0)
                    || (HasOutput(row) && FindNodeOfBranch(line + r, c, SideOutput) < 0))
                    raise(ErrNotConnected, line, c);
            }
        }
    }

    for (int id : m_nodeList) {
        const Node &n = m_nodes[size_t(id)];
        int inputs = 0;
        int outputs = 0;
        for (int b = 0; b < n.BranchCount; ++b) {
            const Branch &br = n.Branches[size_t(b)];
            (br.Side == SideInput ? inputs : outputs)++;
            const LadderCell *cell = CellAt(br.Line, br.Column);
            // The operand is checked on the top row only, and an operand type of 0 skips the
            // check.
            if (cell && ElementRow(*cell) == 0 && OperandType(*cell) != 0 && !IsOperandDefined(*cell))
                raise(ErrInvalidParameter, br.Line, br.Column);
        }
        // A node fault is named at the first branch of the node that shows it: the
        // element that should not touch it, or one that touches it alone.
        const auto raiseAtBranch = [&](int textId, int side) {
            for (int b = 0; b < n.BranchCount; ++b) {
                const Branch &br = n.Branches[size_t(b)];
                if (side < 0 || br.Side == side)
                    raise(textId, br.Line, br.Column);
            }
            raise(textId);
        };
        // The power rail may feed inputs only, the reference rail may take outputs only, and any
        // other node needs both. An inner node with two outputs and no input raises
        // ErrNoInputElement.
        if (id == m_powerNode) {
            if (outputs > 0)
                raiseAtBranch(ErrPowerToOutput, SideOutput);
        } else if (id == m_referenceNode) {
            if (inputs > 0)
                raiseAtBranch(ErrReferenceToInput, SideInput);
        } else {
            if (outputs == 0)
                raiseAtBranch(ErrNoOutputElement, -1);
            if (inputs == 0)
                raiseAtBranch(ErrNoInputElement, -1);
        }
        // The same cell with both sides on one node means links bypass the element, for example a
        // contact with a link drawn around it.
        for (int a = 0; a < n.BranchCount; ++a)
            for (int b = a + 1; b < n.BranchCount; ++b) {
                const Branch &x = n.Branches[size_t(a)];
                const Branch &y = n.Branches[size_t(b)];
                if (x.Line == y.Line && x.Column == y.Column && x.Side != y.Side)
                    raise(ErrShortCircuitElement, x.Line, x.Column);
            }
        // Several outputs on the reference rail must all be in the last column and share one input
        // node. None there gives ErrSplitLogic, a mixture gives ErrOutputConfiguration.
        if (id == m_referenceNode && n.BranchCount > 1) {
            bool inLast = false;
            bool elsewhere = false;
            for (int b = 0; b < n.BranchCount; ++b)
                (n.Branches[size_t(b)].Column == LastColumn ? inLast : elsewhere) = true;
            const Branch &first = n.Branches[0];
            if (!inLast)
                raise(ErrSplitLogic, first.Line, first.Column);
            if (elsewhere)
                raise(ErrOutputConfiguration, first.Line, first.Column);
            const int input = FindNodeOfBranch(first.Line, first.Column, SideInput);
            if (input < 0)
                raise(ErrNodeNotFound, first.Line, first.Column);
            for (int b = 1; b < n.BranchCount; ++b) {
                const Branch &br = n.Branches[size_t(b)];
                const int other = FindNodeOfBranch(br.Line, br.Column, SideInput);
                if (other < 0)
                    raise(ErrNodeNotFound, br.Line, br.Column);
                // Two outputs fed from the same node pass; if a contact sits before one of them
                // only, their input nodes differ.
                if (other != input)
                    raise(ErrOutputsNotParallel, br.Line, br.Column);
            }
        }
    }
}

// Records the top cell of the first end element and ignores later ones. The line stays -1 when
// there is none.
void TLadNode::locateEnd()
{
    m_endLine = m_endColumn = -1;
    m_endReached = false;
    const int lines = UsedLineCount();
    for (int line = 0; line < lines; ++line)
        for (int c = 0; c < Columns; ++c) {
            const LadderCell &cell = *CellAt(line, c);
            if (ElementCode(cell) == EndOfProgram && ElementRow(cell) == 0) {
                m_endLine = line;
                m_endColumn = c;
                return;
            }
        }
}

bool TLadNode::endInLogic() const
{
    return m_endLine >= 0 && m_endLine >= m_firstLine && m_endLine <= m_lastLine && !m_endReached;
}

// Tells whether power can get to the input of the end element at all, ignoring the state of
// contacts. An end that was not traced has no input node and counts as not powered.
bool TLadNode::endPowered() const
{
    const int target = FindNodeOfBranch(m_endLine, m_endColumn, SideInput);
    if (target < 0)
        return false;
    // From the power node through the elements: an element whose input is on a reached
    // node reaches the nodes of its outputs.
    std::vector<int> reached{m_powerNode};
    // The vector is both queue and visited set: new nodes are appended while the loop runs, so it
    // goes by index, and the search before push_back keeps feedback loops from running forever.
    for (size_t i = 0; i < reached.size(); ++i) {
        if (reached[i] == target)
            return true;
        const Node &n = m_nodes[size_t(reached[i])];
        for (int b = 0; b < n.BranchCount; ++b) {
            const Branch &br = n.Branches[size_t(b)];
            const LadderCell *cell = CellAt(br.Line, br.Column);
            if (br.Side != SideInput || !cell)
                continue;
            const int top = br.Line - ElementRow(*cell);
            for (int r = 0; r < ElementHeight(*cell); ++r) {
                const int out = FindNodeOfBranch(top + r, br.Column, SideOutput);
                if (out >= 0 && std::find(reached.begin(), reached.end(), out) == reached.end())
                    reached.push_back(out);
            }
        }
    }
    return false;
}

// With no end element the line is -1, below any first line, so the first test returns.
void TLadNode::checkEnd()
{
    if (m_endLine < m_firstLine || m_endLine > m_lastLine || m_endReached)
        return;
    // Traced, the end element's output is a branch of the graph (the reference node's).
    if (FindNodeOfBranch(m_endLine, m_endColumn, SideOutput) < 0)
        raise(ErrEndNotConnected, m_endLine, m_endColumn);
    // Keeps ProcessProgram from reporting the end as not connected once the scan is over.
    m_endReached = true;
}

void TLadNode::DumpGraph()
{
    if (!m_nodeDump)
        return;
    QString out = QStringLiteral("\n-------------------------------------------\n");
    out += QString::asprintf("Logica: %02d,   Total de Nos: %02d\n", m_logicNumber, int(m_nodeList.size()));
    for (int id : m_nodeList) {
        const Node &n = m_nodes[size_t(id)];
        out += QStringLiteral("-------------------------------------------\n");
        out += QString::asprintf("Id do No: %02d, Total de Ramos: %02d\n", n.Id, n.BranchCount);
        for (int b = 0; b < n.BranchCount; ++b) {
            const Branch &br = n.Branches[size_t(b)];
            const LadderCell *cell = CellAt(br.Line, br.Column);
            QString mnemonic = cell ? InstructionMnemonic(ElementCode(*cell)) : QString();
            if (mnemonic.isEmpty())
                mnemonic = QStringLiteral("???");
            QString operand;
            if (cell)
                OperandText(*cell, operand);
            out += QString::asprintf("Ramo: %02d, Ele: %s[%s], Lin: %02d, Col: %02d, Type: %s\n", b,
                                     qUtf8Printable(mnemonic), qUtf8Printable(operand), br.Line, br.Column,
                                     br.Side == SideInput ? "INP" : "OUT");
        }
    }
    writeDump(*m_nodeDump, out);
}
