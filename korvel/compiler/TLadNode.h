#pragma once

#include "korvel/compiler/ELadderNode.h"
#include "korvel/ladder/TBaseLadderProg.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFile;
class QObject;
class ProjectEnv;

// Cuts the ladder program into logics (rungs) and turns each logic into a graph of
// electrical nodes: the power rail, the reference (right) rail and the junctions
// between them, each listing the element rows whose input or output touches it. The
// graph is validated (every element connected, no short circuit, outputs in parallel);
// TLadPosfix reduces it to a postfix equation. Failures raise ELadderNode.
//
// A run: OpenProgram, NextLogic until done, CloseProgram (ProcessProgram does all
// three). The optional dump NODE.TXT goes to the work folder.
class TLadNode : public TBaseLadderProg
{
public:
    static constexpr int MaxNodes = 30;
    static constexpr int MaxBranches = 50;
    static constexpr int MaxEquationTexts = 50;
    static constexpr int SideInput = 0;
    static constexpr int SideOutput = 1;

    // An element row touching a node: its input (side 0) or its output (side 1).
    struct Branch {
        int32_t Line = -1;
        int32_t Column = -1;
        uint8_t Side = 0;
        uint8_t Prepared = 0; // the element's own input equation is in its text
        uint8_t Ready = 0;    // its text describes the path from the power line
        uint8_t Spare = 0;
        int Text = -1;        // index of its equation text (TLadPosfix), -1 none
    };

    struct Node {
        int32_t Id = -1; // -1: free slot; else the slot index
        int32_t BranchCount = 0;
        std::array<Branch, MaxBranches> Branches;
    };

    // Tracing state of one element: its rows with an input are cleared until traced.
    struct TNodeElements {
        int32_t Line = 0;
        int32_t Column = 0;
        uint8_t Traced = 0;
        std::array<uint8_t, 6> RowDone{};
    };

    // `env` gives the file header texts and the work folder (the dump files).
    explicit TLadNode(const ProjectEnv &env, QObject *progressWindow = nullptr);
    ~TLadNode() override;

    // 0, the status of loading `file` when one is given, or 30203 without a file when
    // the grid holds no program.
    virtual int OpenProgram(const QString &file = QString());
    // Closes the dump files; 0.
    virtual int CloseProgram();
    // Builds and validates the graph of the next logic; done when there is none.
    virtual void NextLogic(bool &done);
    virtual void SetDump(bool on);
    // OpenProgram, NextLogic until done, CloseProgram (also when an exception leaves
    // the loop, which then passes on). The first failure status.
    virtual int ProcessProgram(const QString &file = QString());
    // ProcessProgram on the program `loaded` read from its file (the syntax check), as if
    // this object had read that file: the images are exchanged, no file is read. `loaded`
    // is this object itself when the image was taken before.
    int ProcessLoadedProgram(TLdProgAcs &loaded);

    // Graph operations.
    Node *FindNode(int id);
    const Node *FindNode(int id) const;
    int FindNodeOfBranch(int line, int column, int side) const;
    // Raises 31001 when no node holds the branch.
    Branch &FindBranch(int line, int column, int side);
    // Raises 31209 for a node that is not in the list.
    void CountBranches(int id, int &inputs, int &outputs) const;
    void RemoveBranch(int id, int index);
    // Raises 31209 for a node that is not in the list.
    void RemoveNode(int id);
    int MergeNodes(int x, int y);
    void AddBranch(int id, int line, int column, int side);

    int LogicNumber() const { return m_logicNumber; }
    int LogicFirstLine() const { return m_firstLine; }
    int LogicLastLine() const { return m_lastLine; }
    int PowerNode() const { return m_powerNode; }
    int ReferenceNode() const { return m_referenceNode; }
    const std::vector<int> &NodeList() const { return m_nodeList; }
    bool IsDumpOn() const { return m_nodeDump != nullptr; }
    // The folder of the dump files: the work folder of the environment.
    QString DumpFolder() const;

    // Deepest nesting of link tracing accepted in one logic (31415 beyond it).
    static constexpr int MaxTraceDepth = 6000;

protected:
    enum Direction { Down, Up, Right, Left };

    [[noreturn]] void raise(int textId, int line = -1, int column = -1) const;
    void resetNodes();
    // Marks a node slot free and empty.
    static void freeSlot(Node &n)
    {
        n.Id = -1;
        n.BranchCount = 0;
    }
    void BuildLogicGraph(bool &done);
    void TraceFromOutput(int line);
    int NewNode(int line, int column, int side, bool withBranch);
    // 1 added, 2 merged, 0 nothing (the branch is already in the node).
    int AddOrMerge(int &node, int line, int column, int side);
    void Trace(int &node, int line, int column, Direction direction, int depth);
    void ValidateGraph();
    // The end of the program is compiled only as part of a logic: an end element that
    // the graph of the logic spanning it does not hold (a cell without its node bits),
    // or that no logic spans, would leave the compiled program without its end. Both
    // are refused at its cell.
    void locateEnd();
    void checkEnd();
    // The end element lies in the logic being built and is not yet compiled; its input is
    // reached from the power node through the graph's elements.
    bool endInLogic() const;
    bool endPowered() const;
    void DumpGraph();
    TNodeElements &elementItem(int line, int column);
    // Creates `name` in the dump folder and writes its header: `headerFormat` with the
    // product name, version and release date for its three "%s". Null without a dump
    // folder or when the file cannot be created.
    std::unique_ptr<QFile> openDump(const QString &name, const char *headerFormat) const;
    // Writes text to an open dump file (Windows-1252).
    static void writeDump(QFile &file, const QString &text);

    int m_firstLine = -1;
    int m_lastLine = -1;
    int m_endLine = -1;     // cell of the program's end element, -1 when it has none
    int m_endColumn = -1;
    bool m_endReached = false;
    int m_logicNumber = -1;
    int m_nextLine = 0;
    std::unique_ptr<QFile> m_nodeDump; // set while the dump is on
    bool m_aborted = false; // an exception left the ProcessProgram loop
    bool m_imageLoaded = false; // the image was read from a file by another object
    QPointer<QObject> m_progressWindow;
    std::array<Node, MaxNodes> m_nodes;
    std::vector<int> m_nodeList;
    int m_powerNode = -1;
    int m_referenceNode = -1;
    std::vector<TNodeElements> m_elements;
    const ProjectEnv *m_env;

private:
    // Node variables of the traces in progress: a merge points them at the node that
    // stays, so no trace carries on with a freed node.
    struct HolderGuard;
    std::vector<int *> m_holders;
    std::array<uint32_t, MaxNodes> m_incarnation{};
    uint32_t m_nextIncarnation = 0;

    // The keys of the cells traced in the current logic: open addressing over slots that
    // count as empty unless stamped with the current generation, so that clearing it for
    // the next logic is one increment.
    class TracedCells
    {
    public:
        void clear();
        // True when the key was not in the set.
        bool insert(uint64_t key);

    private:
        void grow();

        std::vector<uint64_t> m_keys;
        std::vector<uint32_t> m_stamps;
        uint32_t m_generation = 1;
        size_t m_count = 0;
    };
    TracedCells m_traced;
};
