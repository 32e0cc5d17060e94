#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ProfileReadTable.h"
#include "korvel/online/ui/TProfilePanel.h"

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class TMplComPort;
class TTrafficLight;

// What the digital panels share: one row per used channel of their block (value box,
// light, descriptor), the read table, the window position kept in the block.
class TDigPanelBase : public TProfilePanel
{
    Q_OBJECT
public:
    // `name`, `tag`, `closeMessage`: the window's name, component tag and close message.
    TDigPanelBase(QWidget *owner, const char *name, int tag, int closeMessage, ProfileConfigStruct &profile,
                  DigPanelStruct &block, int station, TMplComPort *port);

    // Slots without channel have no controls.
    QLabel *ValueBox(int slot) const { return m_value[size_t(slot)]; }
    TTrafficLight *Light(int slot) const { return m_light[size_t(slot)]; }
    QLabel *DescBox(int slot) const { return m_desc[size_t(slot)]; }
    const ProfileReadTable &Table() const { return m_table; }
    int UsedCount() const { return m_used; }
    // Reads every entry once; the status of the last read.
    int ReadAll();

protected:
    // Builds rows and table; false when the block has no channel (the panel asks to be
    // closed at once).
    bool buildRows(int defaultLeft, int defaultTop, bool clickable);
    int entryOf(int slot) const;
    // Calls show(light, value box, state) for every channel with controls and a table
    // entry; state is the channel's state (1 on, 2 off) when its entry was read, else -1.
    void forEachChannel(const std::function<void(TTrafficLight *, QLabel *, int)> &show);

    DigPanelStruct &m_block;
    int m_used = 0;
    int m_bottom = 0;
    ProfileReadTable m_table{kDigChannels};
    std::array<QLabel *, kDigChannels> m_value{};
    std::array<TTrafficLight *, kDigChannels> m_light{};
    std::array<QLabel *, kDigChannels> m_desc{};
    std::array<int, kDigChannels> m_entry{};
};

// The digital input panel: reads its channels periodically while acquisition is on.
class TFmSDig : public TDigPanelBase
{
    Q_OBJECT
public:
    TFmSDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port);

    void CbEnableClick();
    void CbIntervalClick();
    void TmAquisTimer();
    void RefreshView();

    QCheckBox *CbEnable;
    QComboBox *CbInterval;
    QTimer *TmAquis;

private:
    bool m_busy = false;
};

// The digital output panel: reads its channels when it opens and when a light is
// clicked; a click inverts that channel in the controller.
class TFmCDig : public TDigPanelBase
{
    Q_OBJECT
public:
    TFmCDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port);

    void ToggleChannel(int slot);
    void RefreshView();
};
