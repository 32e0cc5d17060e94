#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ProfileReadTable.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class TMplComPort;
class TTrafficLight;

// Messages a supervision panel posts to the main window when it closes; the main window
// frees it.
namespace ProfilePanelMsg {
constexpr int CloseDi = 51343, CloseAi = 51344, CloseDo = 51345, CloseAo = 51346;
} // namespace ProfilePanelMsg

// What every supervision panel does: it reads the operands of its block's used channels
// through one read table and shows them; on deactivation it keeps its position in its
// block (marking the profile modified when it moved), and on closing it does the same and
// asks the main window to free it.
class TProfilePanel : public QWidget
{
    Q_OBJECT
public:
    // Stores the window's position in the block when it moved (outside creation).
    virtual void FormDeactivate();
    // Shows what the last read gave.
    virtual void RefreshView() = 0;
    const ProfileReadTable &Table() const { return m_table; }
    // The panel's read of its table is outstanding on the port's worker.
    bool Reading() const { return m_reading; }
    // How many of the block's channels read an operand.
    template <typename Block>
    static int usedChannels(const Block &block)
    {
        int used = 0;
        for (int s = 0; s < ProfileChannelCount(block); ++s)
            used += block.Channels[size_t(s)].Src != 0;
        return used;
    }

    // The window is named `name` with the component tag `tag`, in the font family at 13
    // pixels; its read table holds at most `channels` operands.
    struct Form {
        const char *name;
        int tag;
        Qt::WindowFlags flags;
        const char *fontFamily;
        int closeMessage;
        int channels;
    };
    // Where a panel of channel rows puts a row's value box, light and descriptor: rows are
    // the font's height plus `pad` high, 2 apart from the top 5; the light sits `lightDrop`
    // below the row's top, the descriptor `descInset` inside it at both edges.
    struct RowForm {
        int pad;
        int valueLeft, valueWidth;
        int lightLeft, lightDrop;
        int descLeft, descWidth, descInset;
    };

protected:
    TProfilePanel(QWidget *owner, const Form &form, ProfileConfigStruct &profile, int32_t &left, int32_t &top,
                  int station, TMplComPort *port);

    // The operand a channel reads: a digital channel a contact (R) or an M word, an analog
    // one an M or a D word.
    static int operandOf(const DigChannelStruct &c) { return c.Src - 1; }
    template <typename Channel>
    static int operandOf(const Channel &c)
    {
        return c.Src;
    }
    // Calls row(slot, channel) for every used channel in slot order, then enters its
    // operand in the read table.
    template <typename Block, typename Row>
    void addChannels(const Block &block, Row &&row)
    {
        for (int s = 0; s < ProfileChannelCount(block); ++s) {
            const auto &c = block.Channels[size_t(s)];
            if (c.Src == 0)
                continue;
            row(s, c);
            m_entry[size_t(s)] = m_table.Add(operandOf(c), c.Id);
        }
    }
    // The table entry of a slot, -1 without.
    int entryOf(int slot) const;
    // Calls show(slot, entry) for every channel in the read table, in slot order.
    template <typename Show>
    void forEachEntry(Show &&show)
    {
        for (int s = 0; s < int(m_entry.size()); ++s) {
            if (m_entry[size_t(s)] >= 0)
                show(s, m_table.Entry(m_entry[size_t(s)]));
        }
    }
    // An analog entry's value in the channel's presentation range.
    template <typename Channel>
    static float presentedValue(const ReadRequest &entry, const Channel &c)
    {
        const float raw = entry.Type == ProfileOperand::D ? entry.D : float(entry.M);
        return ProfileScale(raw, float(c.IrMin), float(c.IrMax), float(c.UeMin), float(c.UeMax));
    }
    // Posts one read of the table; its answer shows in the view. One asked while the
    // panel's read is outstanding follows that one's answer.
    void readAndShow();
    // An acquisition tick: posts the read as readAndShow. A tick that finds the read
    // before still outstanding posts nothing and shows every channel as not answered.
    void acquire();
    // For a user command: reads the table in full, waiting in a local event loop (the
    // window repaints, user input waits), into the table. The status of the last entry;
    // the caller checks that the panel is still there before going on.
    int awaitReadAll();
    // Waits, as awaitReadAll, for one request `post` posts (with the port's done).
    int awaitRequest(const std::function<int(ProfileReadTable::Done)> &post);
    // Disables the panel's command controls (lights, value boxes) while a user command
    // waits for the controller, and enables them again.
    void holdCommands(bool hold);

    // A panel with no channel in use asks to be closed at once and ends its creation:
    // true when it did.
    bool closeWhenEmpty(int used);
    // Moves the window to the block's position, first given `left`/`top` where the block
    // has none, then closes it as closeWhenEmpty when no channel is in use: false then.
    template <typename Block>
    bool openAt(Block &block, int left, int top)
    {
        if (block.Left <= 0)
            block.Left = left;
        if (block.Top <= 0)
            block.Top = top;
        move(block.Left, block.Top);
        return !closeWhenEmpty(usedChannels(block));
    }
    // Keeps `at` as the window's position in the block: true when it moved.
    bool storePosition(const QPoint &at);
    // Writes `value` into `field` when they differ: true when it did.
    template <typename Field, typename Value>
    static bool store(Field &field, const Value &value)
    {
        if (field == value)
            return false;
        field = Field(value);
        return true;
    }

    // Row `r` of a panel of channel rows placed by `form`; the row's bottom.
    int placeRow(const RowForm &form, int r, QWidget *value, TTrafficLight *light, QWidget *desc) const;
    // The light of a channel row: grey, with its hint and the slot (or -1) as its tag; a
    // clickable light shows the pointing hand.
    TTrafficLight *rowLight(int tag, const QString &hint, bool clickable);
    // Lime text on black in a sunken box.
    QLabel *blackBox(const QString &text, Qt::Alignment align);

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    ProfileConfigStruct &m_profile;
    int m_station;
    TMplComPort *m_port;
    int m_closeMessage;
    bool m_creating = true;
    ProfileReadTable m_table;

private:
    int32_t &m_left;
    int32_t &m_top;
    void postRead();
    void tableRead(int status, const QList<ReadRequest> &entries);

    std::vector<int> m_entry;
    bool m_reading = false;
    bool m_again = false;
    // What is shown was lost with the station: read again once it answers.
    bool m_lost = false;
    QPointer<QWidget> m_focus;
};
