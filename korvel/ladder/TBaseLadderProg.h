#pragma once

#include "korvel/ladder/TLdProgAcs.h"

#include <QPointer>

#include <initializer_list>

class QObject;

// The editable ladder program: the operations that change the grid while keeping
// elements, horizontal links and vertical links consistent, the selected block of
// lines, the modified flag and the .LBF writer.
//
// The modified flag is announced by posting message 51262 (wParam 2 when set,
// 80000002h when cleared) to the receiver given with SetNotifyReceiver; without a
// receiver nothing is posted.
class TBaseLadderProg : public TLdProgAcs
{
public:
    explicit TBaseLadderProg(const FileHeaderTexts &headerTexts = {});
    ~TBaseLadderProg() override;

    // Inserts an empty line. `ownLineToo` only matters to the documented
    // program (entries of the line itself move too).
    virtual int InsertLine(int line, bool ownLineToo = false);
    // Deletes a line; `dropOwnEntry` only matters to the documented program.
    virtual int DeleteLine(int line, bool dropOwnEntry = false);
    // Lays (lay true) or clears a run of horizontal links from (line, column)
    // in `direction` (+1 right, -1 left).
    virtual int FillHorizontalLink(int line, int column, int direction, bool lay);
    // Saves to the program's own file when modified; `saved` tells whether it did.
    virtual int SaveIfModified(bool &saved);
    // Writes the .LBF file (type 106, the used lines).
    virtual int Save(const QString &path);
    // Deletes the element at the cell with all its lines, repairing the links around it.
    virtual int DeleteElement(int line, int column);
    // Gives the element's lines another code; 0, 30604 for a code that is no element,
    // 30626 for a cell outside the grid.
    virtual int ReplaceElementCode(int line, int column, int code);
    // False when an element continues into the line from above.
    virtual bool CanInsertLine(int line) const;
    // Places the element at the cell, inserting lines for its height when needed.
    virtual int PlaceInstruction(int line, int column, int code);
    // Places and connects the element's inputs and outputs with links.
    virtual int PlaceInstructionConnected(int line, int column, int code);
    // Lays or removes the vertical link from the cell down to the next line; 0.
    virtual int ToggleVerticalLink(int line, int column);
    // Move the element, with the elements between it and the next link, one column right
    // or left into that link; `moved` tells whether anything moved.
    virtual int ShiftRight(int line, int column, bool &moved);
    virtual int ShiftLeft(int line, int column, bool &moved);
    // Renumbers the operand in the cells and in the PID records; 0 or 30203 (no image).
    // The modified flag is left to the caller.
    virtual int RenumberOperand(int oldType, int oldNumber, int newNumber, int newType);
    // Place the element and give its first lines their operands.
    virtual int SetOperands1(int code, int line, int column, bool connected, LadderOperand operand);
    virtual int SetOperands2(int code, int line, int column, bool connected, LadderOperand first,
                             LadderOperand second);
    virtual int SetOperands3(int code, int line, int column, bool connected, LadderOperand first,
                             LadderOperand second, LadderOperand third);

    void SetModified(bool flag);
    bool IsModified() const { return m_modified; }
    int BlockLineCount() const;
    void CopyLine(int to, int from);
    void ClearLine(int line);
    int MoveElementRight(int line, int column, bool &moved);
    int MoveElementLeft(int line, int column, bool &moved);
    static int CheckPidParameters(const TPidRecord *record);

    // The receiver of the modified message (the main window); not owned.
    void SetNotifyReceiver(QObject *receiver);
    QObject *NotifyReceiver() const { return m_receiver; }

    // The selected block of lines, read and written directly by the viewer.
    int BlockFirstLine = 0;
    int BlockLastLine = -1;

protected:
    // Places the element (connected or not), then gives its first lines the operands.
    int placeWithOperands(int code, int line, int column, bool connected,
                          std::initializer_list<LadderOperand> operands);
    void postModified(qint64 bit, bool set);

    bool m_modified = false;
    QPointer<QObject> m_receiver;
};
