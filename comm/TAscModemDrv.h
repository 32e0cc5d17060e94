#pragma once

#include "comm/ScpChannel.h"
#include "comm/ScpCommSettings.h"
#include "comm/ScpStatus.h"
#include "comm/TAscDrv.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// The serial driver with the communication settings and a Hayes modem: it reads,
// validates, writes and applies the settings file, builds the Ethernet channels and
// the station-to-channel map, and runs the modem (AT commands, dial, hang-up, answer
// mode) with a state reported through OnModemState.
class TAscModemDrv : public TAscDrv
{
    Q_OBJECT
public:
    // Modem states.
    enum ModemState {
        MsNone = 0, MsReady = 1, MsHangingUp = 2, MsDialling = 3, MsConnected = 4,
        MsWaitingCall = 5, MsAnswering = 6, MsFailure = 7,
    };
    // Modem information codes (text ids).
    static constexpr int ModemOk = ScpStatus::ModemOk;
    static constexpr int ModemConnect = ScpStatus::ModemConnect;
    static constexpr int ModemRing = ScpStatus::ModemRing;
    static constexpr int ModemNoCarrier = ScpStatus::ModemNoCarrier;
    static constexpr int ModemError = ScpStatus::ModemError;
    static constexpr int ModemConnect1200 = ScpStatus::ModemConnect1200;
    static constexpr int ModemUnknown = ScpStatus::ModemUnknown;

    explicit TAscModemDrv(QObject *parent = nullptr);
    ~TAscModemDrv() override;

    // Settings file.
    int ReadSettings(const QString &fileName, ScpCommSettings &record);
    int WriteSettings(const QString &fileName, const ScpCommSettings &record);
    static int ValidateSettings(const ScpCommSettings &record);
    // Copies the record (none: keeps the loaded one) and sets the line properties.
    void ApplySettings(const ScpCommSettings *record);
    bool SettingsLoaded() const { return m_settingsLoaded; }
    bool Configured() const { return m_configured; }
    const ScpCommSettings &Settings() const { return m_settings; }
    ScpCommSettings &Settings() { return m_settings; }

    // Ethernet channels, built by the factory the owner gives (none builds no
    // channel, so stations mapped to one cannot open).
    void SetChannelFactory(ScpChannel::Factory factory) { m_channelFactory = std::move(factory); }
    int OpenChannels();
    int CloseChannels();
    int ChannelCount() const { return int(m_channels.size()); }
    ScpChannel *Channel(int index) const;
    // The channel that serves a station, none when the map has none.
    ScpChannel *ChannelForStation(int station) const;
    int ChannelIndexForStation(int station) const;

    // Modem.
    std::function<void(TAscModemDrv *sender, int state)> OnModemState;
    int GetModemState() const { return m_modemState; }
    void SetModemState(int state);
    int ModemCommand(const QString &text, int timeoutMs);
    int ReadModemResponse(const QString &command, QByteArray &line, int timeoutMs);
    int CheckOrReset(int selector);
    int Check();
    int Reset();
    int Dial(const QString &phone);
    int HangUp();
    void SetAnswerMode(bool on);
    bool AnswerMode() const { return m_answerMode; }
    int PollModem(bool &connected);
    void AnswerTimerTick();
    bool AnswerTimerActive() const;

    void OpenPort() override;
    void ClosePort() override;

    // Removes CR, LF and other control characters from a text bound for an AT command.
    static QString CleanModemText(const QString &text);

private:
    // The modem's short time-out, at least 1 ms.
    int ShortModemTmo() const;
    // Reads and drops what the modem sent until it stays quiet for `quietMs`.
    void DiscardModemInput(int quietMs);
    int ReadStationTable(const class IniDocument &ini, std::array<int32_t, ScpCommSettings::Stations> &table);
    void AddChannel(const ScpChannelSettings &settings, int index, bool inUse);
    void MapStations(const std::array<int32_t, ScpCommSettings::Stations> &table);
    void FreeChannels();

    ScpCommSettings m_settings;
    bool m_settingsLoaded = false;
    bool m_configured = false;
    ScpChannel::Factory m_channelFactory;
    std::vector<std::unique_ptr<ScpChannel>> m_channels;
    std::array<int, ScpCommSettings::Stations> m_stationMap {};

    int m_modemState = MsNone;
    bool m_commandPending = false;
    bool m_answerMode = false;
    QTimer *m_pollTimer = nullptr;
};
