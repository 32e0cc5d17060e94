#pragma once

#include "korvel/app/NvramValueCells.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QGroupBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class TAppProgram;
class TDbRamFlash;
class TGIIPlcAccess;
class TMplComPort;
class TOperandDescription;
class TPlcAccess;

// The initial values of the retained operands (NVRAM) or of the Flash value base: the
// project's base on the left, the controller's values on the right, edited, copied from
// one side to the other, cleared and sent.
class TFmEdNVR : public QDialog
{
    Q_OBJECT
public:
    enum Mode { Nvram = 0, Flash = 1 };
    struct Link {
        TMplComPort *port = nullptr;
        TPlcAccess *plc = nullptr;
        TGIIPlcAccess *gii = nullptr;
        int station = 0;
        int generation = 0;
    };

    TFmEdNVR(QWidget *owner, int mode, TAppProgram *program, const Link &link);
    ~TFmEdNVR() override;

    void SelectMode(int mode);
    void SelectList(int list);
    // Reads the controller pane; 0 or the status (shown).
    int ReadController();
    // Sends the controller pane; 0, the status shown, or 1 when the user declined.
    int SendController();
    bool AllocationsEqual() const { return m_equal; }
    bool ControllerAnswered() const { return m_ctrlAnswered; }
    // The status of the opening status read (0 when the controller answered).
    int OpenStatus() const { return m_openStatus; }
    int Mode() const { return m_mode; }
    int List() const { return m_list; }
    TDbRamFlash *Base() const { return m_base.get(); }
    QAction *action(const QString &name) const;

    void done(int result) override;

    QGroupBox *GbDsk;
    QGroupBox *GbCtr;
    QTableWidget *SgDsk;
    QTableWidget *SgCtr;
    // Why a pane has no rows (hidden when it has some).
    QLabel *LbDsk;
    QLabel *LbCtr;

private:
    void buildActions();
    void display();
    void fillProject();
    void projectEdited(QTableWidgetItem *item);
    void controllerEdited(QTableWidgetItem *item);
    // Puts back the project cell's accepted text and tells the user why the typed one was
    // refused.
    void refuseEdit(QTableWidgetItem *item, int refusal);
    // Names, in one box, the values the file holds out of their operand's range.
    void nameOutOfRange();
    void dskClear();
    void dskSync();
    void ctrClear();
    void ctrSync();
    // Puts the values `fill` sets into the controller pane and sends them; when the send
    // fails, the pane gets back what it showed before, what the controller was last read
    // to hold, not values it never took.
    void fillAndSend(const std::function<void()> &fill);
    int key() const { return m_mode * 3 + m_list; }
    int projectRows() const;
    int controllerRows() const;
    int projectFirst() const;
    int controllerFirst() const;
    int flashAddress(const NvramValueCells::Allocation &a) const;

    int m_mode = Nvram;
    int m_list = NvramValueCells::R;
    TAppProgram *m_program;
    Link m_link;
    int m_openStatus = 0;
    bool m_ctrlAnswered = false;
    bool m_ctrlAllocation = false;
    bool m_equal = false;
    bool m_flashReadable = true;
    bool m_filling = false;
    NvramValueCells::Allocation m_project;
    NvramValueCells::Allocation m_controller;
    std::unique_ptr<TDbRamFlash> m_base;
    std::unique_ptr<TOperandDescription> m_descriptions;
    QByteArray m_buffer;
    // What a command that waits for the controller holds: the tool bars, panes and buttons.
    QList<QWidget *> m_commandControls;
};
