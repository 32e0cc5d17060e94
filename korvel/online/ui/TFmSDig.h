#pragma once

#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ui/TProfilePanel.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class TMplComPort;
class TTrafficLight;

// A digital panel: one row per used channel of its block (value box, light, descriptor),
// the read table, the window position kept in the block. The input and output panels
// differ in their form (kInputs, kOutputs): window, first position, texts, and whether a
// click on a light inverts that channel in the controller.
class TDigPanelBase : public TProfilePanel
{
    Q_OBJECT
public:
    // Slots without channel have no controls.
    QLabel *ValueBox(int slot) const { return m_value[size_t(slot)]; }
    TTrafficLight *Light(int slot) const { return m_light[size_t(slot)]; }
    QLabel *DescBox(int slot) const { return m_desc[size_t(slot)]; }
    int UsedCount() const { return m_used; }
    // The line under the rows that says, with the station and its port or channel, that
    // the controller does not answer; hidden while it does.
    QLabel *LineBox() const { return m_line; }
    // Each channel's state: its value box and light show on, off or, when its entry was
    // not read, unknown.
    void RefreshView() override;

protected:
    // Texts of a panel: an id of the string table, or the text itself.
    struct Text {
        int id;
        const char *text;
    };
    struct DigForm {
        Form form;
        int defaultLeft, defaultTop;
        bool clickable;
        // Value box and light while the state is unknown; the value box's hint once it
        // is known; the light's on, off and first hints.
        Text unknown, known, on, off, idle;
    };
    static const DigForm kInputs, kOutputs;
    static QString textOf(const Text &t);

    TDigPanelBase(QWidget *owner, const DigForm &form, ProfileConfigStruct &profile, DigPanelStruct &block,
                  int station, TMplComPort *port);
    // Builds rows and table; false when the block has no channel (the panel asks to be
    // closed at once).
    bool buildRows();
    // Reads the panel's operands and inverts the slot's channel (a contact between 0 and
    // 255, an M word's bit), then shows them; a refused write shows its code.
    void ToggleChannel(int slot);
    // Shows `text` on the line under the rows (the window grows to it), or hides it.
    void sayLine(const QString &text);

    const DigForm &m_form;
    DigPanelStruct &m_block;
    int m_used = 0;
    int m_bottom = 0;
    std::array<QLabel *, kDigChannels> m_value{};
    std::array<TTrafficLight *, kDigChannels> m_light{};
    std::array<QLabel *, kDigChannels> m_desc{};
    QLabel *m_line = nullptr;
    int m_heightWithoutLine = 0;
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

    QCheckBox *CbEnable;
    QComboBox *CbInterval;
    QTimer *TmAquis;
};

// The digital output panel: reads its channels when it opens and when a light is
// clicked; a click inverts that channel in the controller.
class TFmCDig : public TDigPanelBase
{
    Q_OBJECT
public:
    TFmCDig(QWidget *owner, ProfileConfigStruct &profile, int station, TMplComPort *port);

    using TDigPanelBase::ToggleChannel;
};
