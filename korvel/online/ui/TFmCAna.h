#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ui/TProfilePanel.h"

#include <array>

class QLabel;
class QLineEdit;
class QTimer;
class TMplComPort;
class TTrafficLight;

// The analog output panel: one row per used channel of the profile's Ao block with the
// present value in presentation units; a typed value is scaled back to the channel's
// read range and written when the row's light is clicked, and read back a second later.
class TFmCAna : public TProfilePanel
{
    Q_OBJECT
public:
    TFmCAna(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port);

    void RefreshView() override;
    void EditChanged(int slot);
    void TransferChannel(int slot);
    void SigTimerTimer();

    QLineEdit *Edit(int slot) const { return m_edit[size_t(slot)]; }
    TTrafficLight *Light(int slot) const { return m_light[size_t(slot)]; }
    QLabel *DescBox(int slot) const { return m_desc[size_t(slot)]; }
    QTimer *SigTimer;
    bool CommaFlag() const { return m_comma; }

private:
    void setEditColours(int slot, bool pending);

    AnaOutPanelStruct &m_block;
    bool m_comma = false;
    std::array<QLineEdit *, kAnaChannels> m_edit{};
    std::array<TTrafficLight *, kAnaChannels> m_light{};
    std::array<QLabel *, kAnaChannels> m_desc{};
};
