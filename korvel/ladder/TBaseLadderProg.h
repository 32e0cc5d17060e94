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

    // Slot 4: inserts an empty line. `ownLineToo` only matters to the documented
    // program (entries of the line itself move too).
    virtual int InsertLine(int line, bool ownLineToo = false);
    // Slot 5: deletes a line; `dropOwnEntry` only matters to the documented program.
    virtual int DeleteLine(int line, bool dropOwnEntry = false);
    // Slot 6: lays (lay true) or clears a run of horizontal links from (line, column)
    // in `direction` (+1 right, -1 left).
    virtual int FillHorizontalLink(int line, int column, int direction, bool lay);
    // Slot 7.
    virtual int SaveIfModified(bool &saved);
    // Slot 8: writes the .LBF file (type 106, the used lines).
    virtual int Save(const QString &path);
    // Slot 9.
    virtual int DeleteElement(int line, int column);
    // Slot 10: 0 or 30604.
    virtual int ReplaceElementCode(int line, int column, int code);
    // Slot 11: false when an element continues into the line from above.
    virtual bool CanInsertLine(int line) const;
    // Slot 12.
    virtual int PlaceInstruction(int line, int column, int code);
    // Slot 13: places and connects the element's inputs and outputs with links.
    virtual int PlaceInstructionConnected(int line, int column, int code);
    // Slot 14: 0.
    virtual int ToggleVerticalLink(int line, int column);
    // Slot 15 and 16.
    virtual int ShiftRight(int line, int column, bool &moved);
    virtual int ShiftLeft(int line, int column, bool &moved);
    // Slot 17: 0 or 30203; the modified flag is left to the caller.
    virtual int RenumberOperand(int oldType, int oldNumber, int newNumber, int newType);
    // Slots 18-20: place the element and give its first lines their operands.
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
