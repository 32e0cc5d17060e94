#include "TLadNodeFixture.h"

#include "korvel/compiler/TLadNode.h"

#include <QFile>

using FrontendTest::nodeErrorOf;
using FrontendTest::WorkFolderTest;
using LadderPicture::draw;

namespace {

class LadNode : public WorkFolderTest
{
protected:
    // The graph of the first logic of the drawing.
    std::unique_ptr<TLadNode> firstLogic(const QStringList &rows)
    {
        auto node = std::make_unique<TLadNode>(*env);
        draw(*node, 0, rows);
        EXPECT_EQ(node->OpenProgram(), 0);
        bool done = true;
        node->NextLogic(done);
        EXPECT_FALSE(done);
        return node;
    }

    // The text id raised while building the logics of the drawing, with its cell.
    int errorOf(const QStringList &rows, int *line = nullptr, int *column = nullptr)
    {
        TLadNode node(*env);
        draw(node, 0, rows);
        return nodeErrorOf([&] { node.ProcessProgram(); }, line, column);
    }

    // "L,C,INP L,C,OUT" of the branches of a node.
    static QString branches(const TLadNode &graph, int id)
    {
        QStringList out;
        const TLadNode::Node *n = graph.FindNode(id);
        for (int b = 0; n && b < n->BranchCount; ++b) {
            const TLadNode::Branch &br = n->Branches[size_t(b)];
            out << QStringLiteral("%1,%2,%3").arg(br.Line).arg(br.Column).arg(br.Side ? "OUT" : "INP");
        }
        return out.join(QLatin1Char(' '));
    }
};

// Rows of a logic with `lines` parallel lines of two contacts in series, all joined at
// the right edge of column 1 and driving one coil: lines + 3 nodes.
QStringList parallelSeries(int lines)
{
    QStringList rows;
    for (int i = 0; i < lines; ++i) {
        const QString joint = i + 1 < lines ? QStringLiteral("|") : QString();
        rows << QStringLiteral("NOC=R%1 NOC=R%2%3").arg(2 * i).arg(2 * i + 1).arg(joint)
                    + (i == 0 ? QStringLiteral(" - - - - - - - RLY=R900") : QString());
    }
    return rows;
}

} // namespace

TEST_F(LadNode, ContactToCoilGivesThreeNodes)
{
    auto g = firstLogic({"NOC=R1 - - - - - - - - RLY=O3"});
    EXPECT_EQ(g->LogicNumber(), 1);
    EXPECT_EQ(g->LogicFirstLine(), 0);
    ASSERT_EQ(g->NodeList().size(), 3u);
    EXPECT_EQ(branches(*g, g->PowerNode()), "0,0,INP");
    EXPECT_EQ(branches(*g, g->ReferenceNode()), "0,9,OUT");
    EXPECT_EQ(branches(*g, g->NodeList()[2]), "0,9,INP 0,0,OUT");
    bool done = false;
    g->NextLogic(done);
    EXPECT_TRUE(done);
}

TEST_F(LadNode, LogicsAreCutAtTheirOutputs)
{
    TLadNode node(*env);
    draw(node, 0, {"NOC=R1 - - - - - - - - RLY=R10", ".", "NOC=R2 - - - - - - - - RLY=R11", "NOC=R3 - -"});
    ASSERT_EQ(node.OpenProgram(), 0);
    bool done = false;
    node.NextLogic(done);
    EXPECT_EQ(node.LogicNumber(), 1);
    node.NextLogic(done);
    ASSERT_FALSE(done);
    EXPECT_EQ(node.LogicNumber(), 2);
    EXPECT_EQ(node.LogicFirstLine(), 2);
    // Line 3 has nothing in the last column: no further logic, not examined.
    node.NextLogic(done);
    EXPECT_TRUE(done);

    TLadNode noOutput(*env);
    draw(noOutput, 0, {"NOC=R1 - - -", "NOC=R2"});
    ASSERT_EQ(noOutput.OpenProgram(), 0);
    noOutput.NextLogic(done);
    EXPECT_TRUE(done);

    TLadNode empty(*env);
    EXPECT_EQ(empty.ProcessProgram(), 30203);
}

TEST_F(LadNode, ParallelCoilsShareTheirInputNode)
{
    auto g = firstLogic({"NOC=R1 - - - - - - - -| RLY=O0", ". . . . . . . . - RLY=O1"});
    ASSERT_EQ(g->NodeList().size(), 3u);
    EXPECT_EQ(branches(*g, g->ReferenceNode()), "0,9,OUT 1,9,OUT");
    EXPECT_EQ(branches(*g, g->NodeList()[2]), "0,9,INP 1,9,INP 0,0,OUT");
    EXPECT_EQ(g->LogicLastLine(), 1);
}

TEST_F(LadNode, LinkFromTheRailMergesIntoThePowerNode)
{
    auto g = firstLogic({"- - - - - - - - - RLY=O0"});
    ASSERT_EQ(g->NodeList().size(), 2u);
    EXPECT_EQ(branches(*g, g->PowerNode()), "0,9,INP");
}

TEST_F(LadNode, NodeAndBranchLimits)
{
    // 27 lines: 30 nodes; 28 lines need a 31st.
    EXPECT_EQ(errorOf(parallelSeries(27)), 0);
    EXPECT_EQ(errorOf(parallelSeries(28)), 31000);

    // 49 contacts in parallel and the coil: 50 branches in one node; one more fails.
    auto parallel = [](int n) {
        QStringList rows;
        for (int i = 0; i < n; ++i)
            rows << QStringLiteral("NOC=R%1%2").arg(i).arg(i + 1 < n ? "|" : "")
                        + (i == 0 ? QStringLiteral(" - - - - - - - - RLY=R900") : QString());
        return rows;
    };
    EXPECT_EQ(errorOf(parallel(49)), 0);
    EXPECT_EQ(errorOf(parallel(50)), 31204);
}

TEST_F(LadNode, ValidationErrors)
{
    struct Case {
        const char *name;
        QStringList rows;
        int status, line, column;
    };
    const std::vector<Case> cases = {
        {"rails shorted by links", {"- - - - - - - - - -"}, 31014, -1, 0},
        {"a line left open where a contact was", {"- - - . - - - - - -"}, 0, -1, -1},
        {"element left unconnected", {"TMR=M1 - - - - - - - - RLY=R1", ":=M2 . . . . NOC=R5"}, 31010, 1, 5},
        {"undefined operand", {"NOC - - - - - - - - RLY=R1"}, 31211, 0, 0},
        {"junction without output", {". NOC=R1 - - - - - - - RLY=R1"}, 31003, -1, -1},
        {"element shorted by a link", {"NOC=R5 -| NOC=R1| - - - - - - RLY=R2", ". - -"}, 31208, 0, 2},
        {"outputs not on one node", {"NOC=R1 - - - - - - -| NOC=R3 RLY=R10", ". . . . . . . . - RLY=R11"}, 31210, 1,
         9},
        {"outputs elsewhere than the last column",
         {"NOC=R1 - - - - - - - -| -", "NOC=R2 - - - - - - - -"}, 31012, 1, 0},
        {"outputs in and outside the last column",
         {"NOC=R1 - - - - - - -| NOC=R3 -", ". . . . . . . - - RLY=R9"}, 31013, 0, 8},
        {"logic running into the end of the grid", {"NOC=R1| - - - - - - - - RLY=R1"}, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int line = -2, column = -2;
        EXPECT_EQ(errorOf(c.rows, &line, &column), c.status);
        if (c.status != 0 && c.line != -1) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(column, c.column);
        }
    }
}

TEST_F(LadNode, ErrorCarriesTheLogic)
{
    TLadNode node(*env);
    draw(node, 0, {"NOC=R1 - - - - - - - - RLY=R1", "NOC - - - - - - - - RLY=R2"});
    try {
        node.ProcessProgram();
        FAIL() << "no error";
    } catch (const ELadderNode &e) {
        EXPECT_EQ(e.TextId(), 31211);
        EXPECT_EQ(e.Logic(), 2);
        EXPECT_EQ(e.LogicLine(), 1);
        EXPECT_EQ(e.Line(), 1);
    }
}

// The end of the program compiles only as part of a logic's graph. One whose cell lacks
// its node bits (as a conversion that left them out wrote it) is not in the graph of the
// logic that spans it, and one outside every logic is in none: both would leave the
// program without its end and are refused at its cell; a drawn end passes.
TEST_F(LadNode, AnEndOfProgramLeftOutOfTheGraphIsRefused)
{
    constexpr uint16_t nodeBits = LadderCellBits::Input | LadderCellBits::Output;
    struct Case {
        const char *name;
        QStringList rows;
        int endLine, endColumn; // the end element, stripped of its node bits; -1 none
        int status, logic;
    };
    const std::vector<Case> cases = {
        {"drawn", {"NOC=R1 - - - - - - - - RLY=R1", "- - - - - - - - - ENP"}, -1, -1, 0, 0},
        {"without node bits in its logic", {"NOC=R1 - - - - - - - - RLY=R1", "- - - - - - - - - ENP"}, 1, 9, 60310, 2},
        {"after the last logic", {"NOC=R1 - - - - - - - - RLY=R1", ". . . ENP"}, 1, 3, 60310, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLadNode node(*env);
        draw(node, 0, c.rows);
        if (c.endLine >= 0)
            node.CellAt(c.endLine, c.endColumn)->word[0] &= uint16_t(~nodeBits);
        try {
            EXPECT_EQ(node.ProcessProgram(), 0);
            EXPECT_EQ(c.status, 0);
        } catch (const ELadderNode &e) {
            EXPECT_EQ(e.TextId(), c.status);
            EXPECT_EQ(e.Line(), c.endLine);
            EXPECT_EQ(e.Column(), c.endColumn);
            EXPECT_EQ(e.Logic(), c.logic);
        }
    }
}

// An end of program drawn with its node bits that the power rail does not reach is
// refused with the end's own text at its cell, as one without node bits is; a coil cut
// from the rail, or an element left open in the logic of a reached end, keeps its own
// text.
TEST_F(LadNode, AnEndOfProgramCutFromTheRailNamesTheEnd)
{
    const struct {
        const char *name;
        QStringList rows;
        int status, line, column;
    } cases[] = {
        {"end after links from nothing", {"NOC=R1 - - - - - - - - RLY=R1", ". . . . . - - - - ENP"}, 60310, 1, 9},
        {"end after a contact left open", {"NOC=R1 - - - - - - - - RLY=R1", "NOC=R2 - - - - . . . . ENP"}, 60310, 1, 9},
        {"end alone", {"NOC=R1 - - - - - - - - RLY=R1", ". . . . . . . . . ENP"}, 60310, 1, 9},
        {"coil after links from nothing",
         {"NOC=R1 - - - - - - - - RLY=R1", ". . . . . - - - - RLY=R2", "- - - - - - - - - ENP"}, 31003, 1, 9},
        {"open element before a reached end",
         {"NOC=R1 - - - - - - - - RLY=R1", "NOC=R2 MOV=M1 . . . . . . . .", ". :=M2", "- - - - - - - - - ENP"}, 31010, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TLadNode node(*env);
        draw(node, 0, c.rows);
        try {
            node.ProcessProgram();
            ADD_FAILURE() << "compiled";
        } catch (const ELadderNode &e) {
            EXPECT_EQ(e.TextId(), c.status);
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.column);
        }
    }
}

// A vertical link at the bottom of the grid leads out of it: refused, never read.
TEST_F(LadNode, TraceOutOfTheGrid)
{
    TLadNode node(*env);
    draw(node, 2999, {"NOC=R1 - - - - - - - - RLY=R1"});
    node.CellAt(2999, 3)->word[0] |= LadderCellBits::LinkDown;
    int line = 0;
    EXPECT_EQ(nodeErrorOf([&] { node.ProcessProgram(); }, &line), 30600);
    EXPECT_EQ(line, 3000);
}

TEST_F(LadNode, DumpGoesToTheWorkFolder)
{
    env->FileHeaderTexts.productName = QStringLiteral("KORVEL");
    env->FileHeaderTexts.version = QStringLiteral("2.9.03");
    env->FileHeaderTexts.releaseDate = QStringLiteral("Mai/2010");
    TLadNode node(*env);
    draw(node, 0, {"NOC=R1 - - - - - - - - RLY=O3"});
    node.SetDump(true);
    EXPECT_TRUE(node.IsDumpOn());
    EXPECT_EQ(node.ProcessProgram(), 0);
    EXPECT_FALSE(node.IsDumpOn());
    QFile f(workFile("NODE.TXT"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()),
              "# KORVEL - V2.9.03 - Release: Mai/2010\n# Ladder Programa Node File\n\n"
              "\n-------------------------------------------\n"
              "Logica: 01,   Total de Nos: 03\n"
              "-------------------------------------------\n"
              "Id do No: 00, Total de Ramos: 01\n"
              "Ramo: 00, Ele: NOC[R0001], Lin: 00, Col: 00, Type: INP\n"
              "-------------------------------------------\n"
              "Id do No: 01, Total de Ramos: 01\n"
              "Ramo: 00, Ele: RLY[O0003], Lin: 00, Col: 09, Type: OUT\n"
              "-------------------------------------------\n"
              "Id do No: 02, Total de Ramos: 02\n"
              "Ramo: 00, Ele: RLY[O0003], Lin: 00, Col: 09, Type: INP\n"
              "Ramo: 01, Ele: NOC[R0001], Lin: 00, Col: 00, Type: OUT\n");

    // Without a work folder nothing is dumped.
    env->WorkDir.clear();
    TLadNode other(*env);
    other.SetDump(true);
    EXPECT_FALSE(other.IsDumpOn());
}
