#pragma once

#include "korvel/online/ProfileConfig.h"

#include <QWidget>

#include <cstdint>

class TMplComPort;

// Messages a supervision panel posts to the main window when it closes; the main window
// frees it.
namespace ProfilePanelMsg {
constexpr int CloseDi = 51343, CloseAi = 51344, CloseDo = 51345, CloseAo = 51346;
} // namespace ProfilePanelMsg

// What every supervision panel does with its window: on deactivation it keeps its
// position in its block of the profile (marking the profile modified when it moved),
// and on closing it does the same and asks the main window to free it.
class TProfilePanel : public QWidget
{
    Q_OBJECT
public:
    // Stores the window's position in the block when it moved (outside creation).
    virtual void FormDeactivate();

protected:
    // The window is named `name` with the component tag `tag`, in the font family at 13
    // pixels; station and port are the controller the panel reads.
    struct Form {
        const char *name;
        int tag;
        Qt::WindowFlags flags;
        const char *fontFamily;
        int closeMessage;
    };
    TProfilePanel(QWidget *owner, const Form &form, ProfileConfigStruct &profile, int32_t &left, int32_t &top,
                  int station, TMplComPort *port);

    // How many of the block's first `count` channels read an operand.
    template <typename Block>
    static int usedChannels(const Block &block, int count)
    {
        int used = 0;
        for (int s = 0; s < count; ++s)
            used += block.Channels[size_t(s)].Src != 0;
        return used;
    }
    // A panel with no channel in use asks to be closed at once and ends its creation:
    // true when it did.
    bool closeWhenEmpty(int used);

    bool event(QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    ProfileConfigStruct &m_profile;
    int m_station;
    TMplComPort *m_port;
    int m_closeMessage;
    bool m_creating = true;

private:
    int32_t &m_left;
    int32_t &m_top;
};
