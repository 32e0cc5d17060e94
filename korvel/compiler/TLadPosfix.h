#pragma once

#include "korvel/compiler/TLadNode.h"

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Reduces the node graph of every logic, by series and parallel combination, to one
// postfix equation of the power flow that reaches the logic's outputs, and writes one
// record per logic into the postfix file, the source of the code generators.
//
// .PFS: common file header (type 101, "Arquivo Fonte Posfix"), the records back to
// back, ":%04d,%04d,<equation>;" (logic number from 1, first line from 0), one byte 0.
// Equation: element texts "MNE(OPR1,OPR2)" or "HLI()"; "^" pushes the value so far,
// "*" series, "+" parallel; a multi-input element follows its input equations
// (separated by "^"); each output is appended as "=" and its element text.
//
// The records are built as Windows-1252 bytes and kept in memory (PostfixData); the
// file is written whole when the program is closed, replaced atomically without a sync
// (it is made again by every compile).
//
// The optional dump POSFIX.TXT goes to the work folder.
class TLadPosfix : public TLadNode
{
public:
    static constexpr int FileType = 101;
    static constexpr const char *FileDescription = "Arquivo Fonte Posfix";
    static constexpr int MaxReduceSteps = 100000;

    // The postfix file goes into the work folder of `env`.
    explicit TLadPosfix(const ProjectEnv &env, QObject *progressWindow = nullptr);
    ~TLadPosfix() override;

    // The base operation; its status, or the file's creation status when the work
    // folder is missing.
    int OpenProgram(const QString &file = QString()) override;
    // The base operation; after a run without failure adds the end byte; writes the
    // postfix file (also after a failure, with the records built so far). The first
    // failure status.
    int CloseProgram() override;
    void NextLogic(bool &done) override;
    void SetDump(bool on) override;
    int ProcessProgram(const QString &file = QString()) override;

    QString PostfixFileName() const { return m_postfixPath; }
    // Off: the postfix is only kept in memory (PostfixData), no work file is made.
    void SetWorkFile(bool write) { m_writeFile = write; }
    // The data part of the postfix file as written (records and end byte), so the code
    // generator can take it without reading the file back.
    const QByteArray &PostfixData() const { return m_data; }
    // The record of the last logic built.
    QString Equation() const;
    // "MNE(OPR1,OPR2)" for the first row of an element, empty for any other cell.
    QString ElementText(int line, int column) const;
    // ElementText appended to `out` in Windows-1252.
    void AppendElementText(std::string &out, int line, int column) const;

protected:
    void BuildEquation();
    bool Reduce(int node);
    bool CombineParallel(int node, bool withPrepared);
    bool CombineSeries(int node, bool withPrepared);
    bool PrepareElement(int line, int column);

private:
    bool isContact(const Branch &branch) const;
    bool qualifies(const Branch &branch, bool withPrepared) const;
    const std::string &textOf(const Branch &branch) const;
    // Gives the branch `text` (a text slot when it has none); `text` is left with the
    // slot's former content.
    void setText(Branch &branch, std::string &text);
    int branchIndex(int node, int line, int column, int side) const;
    // The operand of the cell as OperandText writes it.
    void appendOperand(std::string &out, const LadderCell &cell) const;
    int writeFile();

    std::unique_ptr<QFile> m_posfixDump;
    // Equation texts and the record are kept between logics so that their buffers are
    // reused.
    std::array<std::string, MaxEquationTexts> m_texts;
    int m_textCount = 0;
    int m_outputCount = 0;
    std::string m_scratch;
    std::string m_record;
    bool m_fileOpen = false; // the file is written at close
    QByteArray m_data;
    QString m_postfixPath;
    std::vector<int> m_reducing; // nodes whose Reduce is in progress
    int m_reduceSteps = 0;
    bool m_writeFile = true;
};
