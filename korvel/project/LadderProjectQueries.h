#pragma once

#include <QString>

#include <memory>
#include <vector>

class TAppProgram;
class TCtrlAccess;
class TLadderDocument;
class TLdProgAcs;

// Answers the ladder windows need from the project and its hardware configuration.
namespace LadderProjectQueries {

// The type's highest operand number: the table's, else for X the texts of the program
// setup less one, for I/O types the highest channel index of their kind; -1 for none.
int HighestNumber(int type, const TCtrlAccess *hardware);

struct Range {
    int first = 0;
    int count = 0;
    bool contains(int n) const { return count > 0 && n >= first && n < first + count; }
};
// The retentive (NVRAM) area of R, M, D, X or L; empty for other types.
Range RetentiveRange(int type, const TAppProgram *project);
// The memory area of an operand as the viewer marks it: 1 NVRAM (inside the retentive
// area of its type), 2 volatile; 0 for types other than R, M, D, X and L.
int MemoryArea(int type, int number, const TAppProgram *project);

// The numbers of a type used by the program's cells (and PID records for M and D), as
// a table indexed by number (0..32767).
std::vector<bool> UsedNumbers(const TLdProgAcs &program, int type);

// Loads the project's ladder work file of extension `ext` (LBF the edited program, LBG
// the compiled one) with the project's password and id into `program`, and gives the
// project's hardware configuration; without a project the status is the file-access one.
int LoadProjectLadder(TAppProgram *project, const QString &ext, TLadderDocument &program,
                      std::unique_ptr<TCtrlAccess> &hardware);

} // namespace LadderProjectQueries
