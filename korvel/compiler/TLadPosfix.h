#pragma once

#include "korvel/compiler/TLadNode.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

class TFileMannager;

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
// The optional dump POSFIX.TXT goes to the work folder.
class TLadPosfix : public TLadNode
{
public:
    static constexpr int FileType = 101;
    static constexpr const char *FileDescription = "Arquivo Fonte Posfix";
    static constexpr int MaxReduceSteps = 100000;

    explicit TLadPosfix(QObject *progressWindow = nullptr);
    ~TLadPosfix() override;

    // The base operation, then the postfix file is created; its status.
    int OpenProgram(const QString &file = QString()) override;
    // The base operation; after a run without failure writes the end byte; closes the
    // file. The first failure status.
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
    const QString &Equation() const { return m_equation; }
    // "MNE(OPR1,OPR2)" for the first row of an element, empty for any other cell.
    QString ElementText(int line, int column) const;

protected:
    void BuildEquation();
    bool Reduce(int node);
    bool CombineParallel(int node, bool withPrepared);
    bool CombineSeries(int node, bool withPrepared);
    bool PrepareElement(int line, int column);

private:
    bool isContact(const Branch &branch) const;
    bool qualifies(const Branch &branch, bool withPrepared) const;
    QString textOf(const Branch &branch) const;
    void setText(Branch &branch, const QString &text);
    int branchIndex(int node, int line, int column, int side) const;

    std::unique_ptr<QFile> m_posfixDump;
    std::array<QString, MaxEquationTexts> m_texts;
    int m_textCount = 0;
    int m_outputCount = 0;
    QString m_equation;
    std::unique_ptr<TFileMannager> m_file;
    QByteArray m_data;
    QString m_postfixPath;
    std::vector<int> m_reducing; // nodes whose Reduce is in progress
    int m_reduceSteps = 0;
    bool m_writeFile = true;
};
