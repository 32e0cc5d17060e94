/*
 * Folds the node graph of each logic into one postfix text and collects the resulting records in
 * memory until the program is closed. NextLogic lets the base class build the graph, then
 * BuildEquation gives the output branches their element texts and calls Reduce until nothing
 * changes. A step joins two branches or prepares an element, and the surviving branch carries the
 * joined text while the graph shrinks. The steps share the nodes, the text slots and one scratch
 * buffer, so indices and references into them go stale after a step. OpenProgram must come before
 * the first logic, and CloseProgram adds the end byte and writes the file.
 */
#include "korvel/compiler/TLadPosfix.h"

#include "korvel/project/ProjectEnv.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/TFileMannager.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int ErrNoInputElement = 31004;
constexpr int ErrEquationOverflow = 31007;
constexpr int ErrNodeNotFound = 31209;
constexpr int ErrInvalidEquationCell = 31218;
constexpr int ErrNotOptimizable = 31220;
constexpr int ErrNotConnectedToPower = 31225;

// Elements with these two codes can be combined as soon as they have a text. Any other element
// must first pass through PrepareElement, which puts its input equations in front of its own text.
constexpr int CodeNOC = 2;
constexpr int CodeNCC = 3;
constexpr int LastColumn = TLdProgAcs::Columns - 1;

// Appends a Latin-1 text in Windows-1252, as encoding its QString would.
void appendLatin1(std::string &out, const char *text)
{
    for (const char *p = text; *p; ++p) {
        // Plain char may be signed, so the byte is made unsigned before the test; a negative value
        // would otherwise pass as ASCII and skip the conversion.
        const auto byte = static_cast<unsigned char>(*p);
        out += byte < 0x80 ? *p : char(platform::Cp1252::fromUnicode(char16_t(byte)));
    }
}

// Appends `value` as printf's "%0<width>d" writes it (the sign counts in the width).
void appendDecimal(std::string &out, int value, int width)
{
    char text[24];
    char *end = text + sizeof text;
    char *p = end;
    // Negating in unsigned arithmetic keeps the smallest int defined, where -value would overflow.
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    const int digits = int(end - p);
    // The sign uses up one place of the width: -5 with width 4 has one digit, gets two zeros and
    // becomes "-005". The bound on p keeps one character of the buffer free for the sign.
    for (int pad = digits + (value < 0 ? 1 : 0); pad < width && p > text + 1; ++pad)
        *--p = '0';
    if (value < 0)
        *--p = '-';
    out.append(p, size_t(end - p));
}

// Removes a node from the in-progress list when a Reduce returns.
struct ReduceGuard {
    // Pushes on entry and pops in the destructor, so the list stays right on every return path and
    // also when a step raises. Guards must end in reverse order of creation, which nested Reduce
    // calls ensure.
    ReduceGuard(std::vector<int> &list, int node) : m_list(list) { list.push_back(node); }
    ~ReduceGuard() { m_list.pop_back(); }
    // A copy would pop the list a second time and drop a node whose reduction is still running.
    ReduceGuard(const ReduceGuard &) = delete;
    ReduceGuard &operator=(const ReduceGuard &) = delete;
    std::vector<int> &m_list;
};

} // namespace

// The path uses m_env, which the base constructor sets before this member is initialised. WorkDir
// is joined to the name without a separator, so it has to bring its own.
TLadPosfix::TLadPosfix(const ProjectEnv &env, QObject *progressWindow)
    : TLadNode(env, progressWindow),
      m_postfixPath(QString::asprintf("%s%s.%s", qUtf8Printable(m_env->WorkDir), "KORVEL_WP", "PFS"))
{
}

// m_fileOpen is still set only when no CloseProgram followed the open. The end byte is not added
// here, and the write status is dropped because a destructor cannot return it.
TLadPosfix::~TLadPosfix()
{
    // A run left without CloseProgram still leaves its records in the file.
    if (m_fileOpen)
        writeFile();
}

int TLadPosfix::OpenProgram(const QString &file)
{
    const int status = TLadNode::OpenProgram(file);
    if (status != 0)
        return status;
    // The records of an earlier run are dropped only once the base class has opened the program.
    m_data.clear();
    m_fileOpen = false;
    if (!m_writeFile)
        return 0;
    // The file is written at close; a missing work folder is reported here, where the
    // file used to be created.
    if (!QFileInfo(QFileInfo(m_postfixPath).absolutePath()).isDir())
        return FileError::DefaultBase + FileError::CreateFailed;
    // Only an estimate to save reallocations; the array still grows when the records need more.
    m_data.reserve(qsizetype(UsedLineCount()) * 24 + 1);
    m_fileOpen = true;
    return 0;
}

int TLadPosfix::CloseProgram()
{
    int status = TLadNode::CloseProgram();
    // The end byte marks a complete run, so it is held back after a failed close or an exception.
    // The last condition matches the one in NextLogic: records are collected when the file is open
    // or when work is in memory only.
    if (status == 0 && !m_aborted && (m_fileOpen || !m_writeFile))
        m_data.append('\0');
    if (m_fileOpen) {
        const int written = writeFile();
        // A failed write is reported only if the base class closed without one, so the first
        // failure is the one returned.
        if (status == 0)
            status = written;
        m_fileOpen = false;
    }
    return status;
}

int TLadPosfix::writeFile()
{
    const QByteArray header = TFileMannager::BuildHeader(m_env->FileHeaderTexts, QString::fromLatin1(FileDescription),
                                                         FileType);
    // An empty header means it could not be built; nothing is written then, and a file already at
    // the path is left alone.
    if (header.isEmpty())
        return FileError::DefaultBase + FileError::BadDescription;
    QByteArray bytes;
    bytes.reserve(header.size() + m_data.size());
    bytes.append(header);
    bytes.append(m_data);
    if (!platform::FilePaths::replaceDerived(m_postfixPath, bytes))
        return FileError::DefaultBase + FileError::WriteFailed;
    return 0;
}

int TLadPosfix::ProcessProgram(const QString &file)
{
    return TLadNode::ProcessProgram(file);
}

void TLadPosfix::SetDump(bool on)
{
    // Switching on twice keeps the dump already open instead of starting it again. If openDump
    // returns null, NextLogic finds no dump and skips its output.
    if (on && !m_posfixDump)
        m_posfixDump = openDump(QStringLiteral("POSFIX.TXT"),
                                "# %s - V%s - Released: %s\n# Program Ladder Equation File\n\n");
    else if (!on)
        m_posfixDump.reset();
    TLadNode::SetDump(on);
}

QString TLadPosfix::Equation() const
{
    return platform::Cp1252::decode(m_record.data(), qsizetype(m_record.size()));
}

void TLadPosfix::NextLogic(bool &done)
{
    // Cleared before the base call so that Equation() is empty, not the previous logic's record,
    // when the program is done or building the graph raises.
    m_record.clear();
    TLadNode::NextLogic(done);
    if (done)
        return;
    BuildEquation();
    // Reached only after BuildEquation succeeded, so a logic that raises leaves no partial record
    // in m_data.
    if (m_fileOpen || !m_writeFile)
        m_data.append(m_record.data(), qsizetype(m_record.size()));
    if (m_posfixDump) {
        writeDump(*m_posfixDump,
                  QString::asprintf("| --- Logica: %02d ----------------------------------------\n", m_logicNumber)
                      + QStringLiteral("| ") + Equation() + QStringLiteral("\n\n"));
    }
}

QString TLadPosfix::ElementText(int line, int column) const
{
    std::string text;
    AppendElementText(text, line, column);
    return platform::Cp1252::decode(text.data(), qsizetype(text.size()));
}

void TLadPosfix::AppendElementText(std::string &out, int line, int column) const
{
    // Only the first row of an element yields text. Cells without an element, lower rows and codes
    // up to HorizontalLink append nothing, so a caller may pass any position.
    const LadderCell *cell = CellAt(line, column);
    if (!cell || ElementRow(*cell) != 0 || ElementCode(*cell) <= LadderCode::HorizontalLink)
        return;
    appendLatin1(out, FindInstruction(ElementCode(*cell)).mnemonic);
    out += '(';
    const int height = ElementHeight(*cell);
    for (int r = 0; r < height; ++r) {
        const LadderCell *row = CellAt(line + r, column);
        // A row of type 0 has no operand and is passed over without ending the list.
        if (!row || OperandType(*row) == 0)
            continue;
        if (r != 0)
            out += ',';
        appendOperand(out, *row);
    }
    out += ')';
}

void TLadPosfix::appendOperand(std::string &out, const LadderCell &cell) const
{
    const char letter[2] = {OperandLetter(OperandType(cell)).toLatin1(), 0};
    appendLatin1(out, letter);
    // An operand not yet defined keeps its letter and shows " ?" in place of the number.
    if (!IsOperandDefined(cell)) {
        out += " ?";
    } else if (HexDisplay) {
        static constexpr char digits[] = "0123456789ABCDEF";
        const unsigned value = cell.word[3];
        // Shifts of 12, 8, 4 and 0 give exactly four digits, high digit first: 0x01AF is written
        // as "01AF".
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(value >> shift) & 0xF];
    } else {
        appendDecimal(out, OperandNumber(cell), 4);
    }
}

// ---------------------------------------------------------------------------
// Branch helpers

bool TLadPosfix::isContact(const Branch &branch) const
{
    const LadderCell *cell = CellAt(branch.Line, branch.Column);
    if (!cell)
        return false;
    const int code = ElementCode(*cell);
    return code == CodeNOC || code == CodeNCC;
}

bool TLadPosfix::qualifies(const Branch &branch, bool withPrepared) const
{
    // The first combining pass calls this with withPrepared false and sees contacts alone; the
    // second also admits elements whose inputs are already in their text.
    return isContact(branch) || (withPrepared && branch.Prepared);
}

const std::string &TLadPosfix::textOf(const Branch &branch) const
{
    // A branch without a valid slot reads as empty text. The static string keeps the returned
    // reference valid; a reference to a real slot shows other content once setText swaps that
    // slot.
    static const std::string none;
    return branch.Text >= 0 && branch.Text < MaxEquationTexts ? m_texts[size_t(branch.Text)] : none;
}

void TLadPosfix::setText(Branch &branch, std::string &text)
{
    if (branch.Text < 0 || branch.Text >= MaxEquationTexts) {
        // Slots are handed out in order and not given back while a logic is reduced, even when
        // their branch disappears. The count starts again at 0 in BuildEquation.
        if (m_textCount >= MaxEquationTexts)
            raise(ErrEquationOverflow);
        branch.Text = m_textCount++;
    }
    // Swapping moves the text without copying and leaves the old buffer with the caller, normally
    // m_scratch, for the next step.
    m_texts[size_t(branch.Text)].swap(text);
}

int TLadPosfix::branchIndex(int node, int line, int column, int side) const
{
    const Node *n = FindNode(node);
    if (!n)
        return -1;
    for (int b = 0; b < n->BranchCount; ++b) {
        const Branch &br = n->Branches[size_t(b)];
        if (br.Line == line && br.Column == column && br.Side == side)
            return b;
    }
    return -1;
}

// ---------------------------------------------------------------------------
// Equation of one logic

void TLadPosfix::BuildEquation()
{
    // clear() empties the strings but normally keeps their buffers, which the next logic then
    // fills again.
    for (std::string &t : m_texts)
        t.clear();
    m_textCount = 0;
    m_reducing.clear();
    m_reduceSteps = 0;

    // Texts of the output-side branches; contacts on the power line are complete.
    for (int id : m_nodeList) {
        Node &n = m_nodes[size_t(id)];
        for (int b = 0; b < n.BranchCount; ++b) {
            if (m_textCount >= MaxEquationTexts)
                raise(ErrEquationOverflow);
            Branch &br = n.Branches[size_t(b)];
            if (br.Side == SideOutput) {
                br.Text = m_textCount++;
                AppendElementText(m_texts[size_t(br.Text)], br.Line, br.Column);
            }
            // The power node holds the contact's input, while the text and flags used later belong
            // to its output branch, wherever that lies. Other elements become Ready in
            // PrepareElement.
            if (id == m_powerNode && isContact(br))
                FindBranch(br.Line, br.Column, SideOutput).Ready = 1;
        }
    }

    const Node &reference = m_nodes[size_t(m_referenceNode)];
    // The flow ends where the outputs begin. With outputs in the last column that is the node at
    // their input; otherwise it is the reference node itself. Outputs are in parallel, so they
    // share that input node and it does not matter which one sets it last.
    int start = m_referenceNode;
    for (int b = 0; b < reference.BranchCount; ++b) {
        const Branch &br = reference.Branches[size_t(b)];
        if (br.Column == LastColumn) {
            start = FindNodeOfBranch(br.Line, br.Column, SideInput);
            if (start < 0)
                raise(ErrNodeNotFound, br.Line, br.Column);
        } else {
            start = m_referenceNode;
        }
    }

    const std::string *flow = nullptr;
    if (start != m_powerNode) {
        // Each call makes at most one change to the graph and starts again from this node; false
        // means no further step was found. The step limit ends a reduction that runs too long.
        while (Reduce(start)) {
            if (++m_reduceSteps > MaxReduceSteps)
                raise(ErrNotOptimizable);
        }
        // A fully reduced graph keeps the power and reference nodes, plus the start node when it
        // is a different one. More nodes mean the circuit cannot be written as series and parallel
        // groups.
        const size_t expected = start == m_referenceNode ? 2 : 3;
        if (m_nodeList.size() != expected || !FindNode(start))
            raise(ErrNotOptimizable);
        const Node &s = m_nodes[size_t(start)];
        for (int b = 0; b < s.BranchCount; ++b)
            if (s.Branches[size_t(b)].Side == SideOutput)
                flow = &textOf(s.Branches[size_t(b)]);
    }

    // ":%04d,%04d," with the logic number and its first line, the flow, the outputs.
    m_record.clear();
    m_record += ':';
    appendDecimal(m_record, m_logicNumber, 4);
    m_record += ',';
    appendDecimal(m_record, m_firstLine, 4);
    m_record += ',';
    if (flow)
        m_record += *flow;
    m_outputCount = 0;
    const Node &ref = m_nodes[size_t(m_referenceNode)];
    // Without an element in the last column the record ends after the flow. Otherwise the outputs
    // follow in the branch order of the reference node.
    const bool outputs = std::any_of(ref.Branches.begin(), ref.Branches.begin() + ref.BranchCount,
                                     [](const Branch &br) { return br.Column == LastColumn; });
    if (outputs) {
        for (int b = 0; b < ref.BranchCount; ++b) {
            const Branch &br = ref.Branches[size_t(b)];
            m_record += '=';
            AppendElementText(m_record, br.Line, br.Column);
            ++m_outputCount;
        }
    }
    m_record += ';';
}

// Makes one step at or behind the node and returns true at once, because any change can invalidate
// what the callers hold. Cheap contact combinations come first, then the nodes further back, then
// preparing elements, and combinations with prepared elements last.
bool TLadPosfix::Reduce(int node)
{
    if (node == m_powerNode || !FindNode(node))
        return false;
    // A node met again while its own reduction runs (a loop in the graph) gives no
    // progress, so the walk cannot recurse without end.
    if (std::find(m_reducing.begin(), m_reducing.end(), node) != m_reducing.end())
        return false;
    ReduceGuard guard(m_reducing, node);

    if (CombineParallel(node, false) || CombineSeries(node, false))
        return true;

    // Runs `step` on a copy of each output branch of the node not yet prepared (the
    // graph may change under it) until one makes progress.
    auto anyUnpreparedOutput = [this, node](auto step) {
        for (int b = 0;; ++b) {
            // The node is fetched anew on each turn and the branch passed as a copy, so a step
            // that recurses does not work on stale data.
            const Node *n = FindNode(node);
            if (!n || b >= n->BranchCount)
                return false;
            const Branch br = n->Branches[size_t(b)];
            if (br.Side == SideOutput && !br.Prepared && step(br))
                return true;
        }
    };

    // The element inputs behind the node first, then the elements themselves.
    const bool reducedInput = anyUnpreparedOutput([this](const Branch &br) {
        // Goes through the input rows from the last to the first. A contact is not marked
        // Prepared, so the walk passes through contacts too and reaches the elements behind them.
        for (int i = ElementInputCount(br.Line, br.Column) - 1; i >= 0; --i) {
            const int c = FindNodeOfBranch(br.Line + i, br.Column, SideInput);
            if (c < 0)
                raise(ErrNodeNotFound, br.Line + i, br.Column);
            if (Reduce(c))
                return true;
        }
        return false;
    });
    if (reducedInput)
        return true;
    if (anyUnpreparedOutput([this](const Branch &br) { return PrepareElement(br.Line, br.Column); }))
        return true;

    // Reached only when nothing simpler is left, here or behind the node.
    return CombineParallel(node, true) || CombineSeries(node, true);
}

// Two branches are parallel when both outputs lie in this node and both inputs lie in one other
// node, or even in this same one. The branch with the longer text survives with the joined text,
// and both ends of the other are removed.
bool TLadPosfix::CombineParallel(int node, bool withPrepared)
{
    Node *n = FindNode(node);
    if (!n)
        return false;
    int inputs = 0;
    int outputs = 0;
    CountBranches(node, inputs, outputs);
    if (outputs < 2)
        return false;

    for (int i = 0; i < n->BranchCount; ++i) {
        const Branch &bi = n->Branches[size_t(i)];
        if (bi.Side != SideOutput || !qualifies(bi, withPrepared))
            continue;
        const int c = FindNodeOfBranch(bi.Line, bi.Column, SideInput);
        if (c < 0)
            raise(ErrNodeNotFound, bi.Line, bi.Column);
        for (int j = i + 1; j < n->BranchCount; ++j) {
            const Branch &bj = n->Branches[size_t(j)];
            if (bj.Side != SideOutput || !qualifies(bj, withPrepared))
                continue;
            if (FindNodeOfBranch(bj.Line, bj.Column, SideInput) != c)
                continue;
            // The longer text goes first, and on equal length the earlier branch. "A" with "B^C*"
            // becomes "B^C*^A+", which holds one pushed value at a time; the other order,
            // "A^B^C*+", would hold two.
            const int longer = textOf(bj).size() > textOf(bi).size() ? j : i;
            const int shorter = longer == i ? j : i;
            Branch &l = n->Branches[size_t(longer)];
            // A copy, because removing the branch below changes the array it sits in while its
            // line and column are still needed.
            const Branch s = n->Branches[size_t(shorter)];
            m_scratch.assign(textOf(l));
            m_scratch += '^';
            m_scratch += textOf(s);
            m_scratch += '+';
            setText(l, m_scratch);
            // Both branches start at the power node, so the joined text now covers the whole path.
            if (c == m_powerNode)
                l.Ready = 1;
            const int sInput = branchIndex(c, s.Line, s.Column, SideInput);
            if (c == node) {
                // Both sides in one node: take the output first so the index stays valid.
                RemoveBranch(node, shorter);
                const int again = branchIndex(c, s.Line, s.Column, SideInput);
                if (again >= 0)
                    RemoveBranch(c, again);
            } else {
                RemoveBranch(node, shorter);
                if (sInput >= 0)
                    RemoveBranch(c, sInput);
            }
            return true;
        }
    }
    return false;
}

// Joins an output branch B of this node with the single branch A that feeds it through node c. B
// survives with both texts and takes over A's input place in node d.
bool TLadPosfix::CombineSeries(int node, bool withPrepared)
{
    Node *n = FindNode(node);
    if (!n)
        return false;
    for (int b = 0; b < n->BranchCount; ++b) {
        Branch &bb = n->Branches[size_t(b)];
        if (bb.Side != SideOutput || !qualifies(bb, withPrepared))
            continue;
        const int c = FindNodeOfBranch(bb.Line, bb.Column, SideInput);
        if (c < 0)
            raise(ErrNodeNotFound, bb.Line, bb.Column);
        // A branch that starts in this same node is a loop, and one that starts at the power node
        // has nothing in front of it to join.
        if (c == node || c == m_powerNode)
            continue;
        int inputs = 0;
        int outputs = 0;
        CountBranches(c, inputs, outputs);
        // With more than one branch on either side, c is a real junction; removing it would cut
        // off the other paths.
        if (inputs != 1 || outputs != 1)
            continue;
        const Node &cn = m_nodes[size_t(c)];
        int a = -1;
        for (int k = 0; k < cn.BranchCount; ++k)
            if (cn.Branches[size_t(k)].Side == SideOutput)
                a = k;
        if (a < 0)
            raise(ErrNoInputElement);
        const Branch aBranch = cn.Branches[size_t(a)];
        if (!qualifies(aBranch, withPrepared))
            continue;
        // In the second pass the simpler steps behind this node are used up, so A's text must
        // already reach the power node. If it does not, the element is reported at its cell.
        if (withPrepared && !aBranch.Ready)
            raise(ErrNotConnectedToPower, aBranch.Line, aBranch.Column);
        const int d = FindNodeOfBranch(aBranch.Line, aBranch.Column, SideInput);
        if (d < 0)
            raise(ErrNodeNotFound, aBranch.Line, aBranch.Column);
        if (d == c)
            continue;

        const std::string &tb = textOf(bb);
        const std::string &ta = textOf(aBranch);
        // As in the parallel case the longer text leads: B with "X" and A with "Y^Z+" give
        // "Y^Z+^X*".
        const bool aFirst = tb.size() < ta.size();
        m_scratch.assign(aFirst ? ta : tb);
        m_scratch += '^';
        m_scratch += aFirst ? tb : ta;
        m_scratch += '*';
        setText(bb, m_scratch);
        // JoinSeries: A's input becomes B's input, the node between them disappears.
        const int aInput = branchIndex(d, aBranch.Line, aBranch.Column, SideInput);
        Branch &moved = m_nodes[size_t(d)].Branches[size_t(aInput)];
        moved.Line = bb.Line;
        moved.Column = bb.Column;
        const bool bPrepared = bb.Prepared;
        const int bLine = bb.Line;
        const int bColumn = bb.Column;
        // Removes A's output and B's old input together with the node. B's input was written into
        // d just before, so the graph holds it once again and not twice.
        RemoveNode(c);
        const int at = branchIndex(node, bLine, bColumn, SideOutput);
        if (at < 0)
            raise(ErrNodeNotFound, bLine, bColumn);
        Branch &joined = m_nodes[size_t(node)].Branches[size_t(at)];
        if (d == m_powerNode)
            joined.Ready = 1;
        if (withPrepared)
            joined.Prepared = (aBranch.Prepared && bPrepared) ? 1 : 0;
        return true;
    }
    return false;
}

// Puts the input equations of an element that is not a contact in front of its own text. Returns
// false, with the graph untouched, for a contact or while an input row is not yet reduced to one
// Ready branch; Reduce then tries other steps.
bool TLadPosfix::PrepareElement(int line, int column)
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell || ElementRow(*cell) != 0)
        raise(ErrInvalidEquationCell, line, column);
    const int code = ElementCode(*cell);
    if (code == CodeNOC || code == CodeNCC)
        return false;
    const int outNode = FindNodeOfBranch(line, column, SideOutput);
    if (outNode < 0)
        raise(ErrNodeNotFound, line, column);
    const int inputs = ElementInputCount(line, column);

    // Every input row is checked before anything is joined, so a preparation that
    // cannot complete leaves the graph as it was.
    struct Row {
        int node;
        Branch a;
    };
    std::vector<Row> rows;
    for (int i = 0; i < inputs; ++i) {
        const int c = FindNodeOfBranch(line + i, column, SideInput);
        if (c < 0)
            raise(ErrNodeNotFound, line + i, column);
        Row row{c, Branch{}};
        if (c != m_powerNode) {
            int in = 0;
            int out = 0;
            CountBranches(c, in, out);
            // The row needs a node of its own with just the feeding output and this input, since
            // that node is removed when the row is joined.
            if (in != 1 || out != 1)
                return false;
            const Node &cn = m_nodes[size_t(c)];
            int a = -1;
            for (int k = 0; k < std::min(2, cn.BranchCount); ++k)
                if (cn.Branches[size_t(k)].Side == SideOutput)
                    a = k;
            if (a < 0 || !cn.Branches[size_t(a)].Ready)
                return false;
            row.a = cn.Branches[size_t(a)];
            if (FindNodeOfBranch(row.a.Line, row.a.Column, SideInput) < 0)
                return false;
            for (const Row &earlier : rows)
                if (earlier.node == c)
                    return false;
        }
        rows.push_back(row);
    }

    std::string &input = m_scratch;
    input.clear();
    for (int i = 0; i < inputs; ++i) {
        const Row &row = rows[size_t(i)];
        const bool last = i == inputs - 1;
        if (row.node != m_powerNode) {
            input += textOf(row.a);
            // The separator stands between rows and not before the element itself. With row 0 on
            // the power node, row 1 fed by "A" and own text "E", the result is "HLI()^AE".
            if (!last)
                input += '^';
            const int d = FindNodeOfBranch(row.a.Line, row.a.Column, SideInput);
            const int at = branchIndex(d, row.a.Line, row.a.Column, SideInput);
            if (at < 0)
                raise(ErrNodeNotFound, row.a.Line, row.a.Column);
            Branch &moved = m_nodes[size_t(d)].Branches[size_t(at)];
            // The feeding branch's input becomes the element's, under its first-row cell whichever
            // row it fed, as the combining steps look a prepared element up by that cell.
            moved.Line = line;
            moved.Column = column;
            if (FindNode(row.node))
                RemoveNode(row.node);
        } else if (inputs > 1) {
            input += "HLI()";
            if (!last)
                input += '^';
        }
    }
    // Looked up after the joins, since nodes were removed in between.
    const int holder = FindNodeOfBranch(line, column, SideOutput);
    if (holder < 0)
        raise(ErrNodeNotFound, line, column);
    Branch &out = m_nodes[size_t(holder)].Branches[size_t(branchIndex(holder, line, column, SideOutput))];
    input += textOf(out);
    setText(out, input);
    // From here the combining steps accept the element like a contact, and Reduce no longer walks
    // into its inputs.
    out.Prepared = 1;
    out.Ready = 1;
    return true;
}
