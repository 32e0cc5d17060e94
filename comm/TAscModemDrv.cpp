/*
 * Runs a Hayes modem over the serial line of TAscDrv. ModemCommand cleans a text, sends it and
 * collects the answer through ReadModemResponse. Dial, HangUp and SetAnswerMode chain such
 * commands and turn the outcome into a state for OnModemState. In answer mode a timer polls the
 * line for rings and connections. The port must be open with modem support on, and one pending
 * mark keeps a second command from starting inside the first.
 */
#include "comm/TAscModemDrv.h"

#include "comm/EScp.h"
#include "comm/ScpStatus.h"
#include "platform/Cp1252.h"

#include <QTimer>

namespace {


// Clears the pending mark however a modem command ends.
struct PendingGuard {
    bool &flag;
    // Sets the mark without testing it, so the caller must first refuse when it is already set; a
    // nested guard would clear the outer command's mark.
    explicit PendingGuard(bool &f) : flag(f) { flag = true; }
    ~PendingGuard() { flag = false; }
};

} // namespace

TAscModemDrv::TAscModemDrv(QObject *parent) : TAscDrv(parent)
{
    // -1 stands for no channel. A zero-filled map would send each station to channel 0.
    m_stationMap.fill(-1);
    m_settings.stations.fill(-1);
}

TAscModemDrv::~TAscModemDrv()
{
    FreeChannels();
    // Inside the destructor this call resolves to this class's ClosePort, which hangs up a
    // connected modem and may still call OnModemState.
    if (!EthernetMode() && IsOpen()) {
        try {
            ClosePort();
        } catch (const EScp &) {
        }
    }
}

QString TAscModemDrv::CleanModemText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // "12\r\n34" becomes "1234", so a text cannot end its command early and start a second one.
    // Codes from 0x80 upward are kept.
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            out.append(c);
    return out;
}

void TAscModemDrv::SetModemState(int state)
{
    if (EthernetMode())
        return;
    // Stored before the callback, so a handler that asks GetModemState sees the new state.
    m_modemState = state;
    if (OnModemState)
        OnModemState(this, state);
}

// Reads one line byte by byte and turns it into a code: 0 for OK, otherwise a time-out, a read
// error or a modem code. On an error `line` holds what came so far.
int TAscModemDrv::ReadModemResponse(const QString &command, QByteArray &line, int timeoutMs)
{
    if (EthernetMode())
        return ScpStatus::NoModemSupport;
    line.clear();
    try {
        SetTimeouts(timeoutMs, -1);
        const QByteArray echo = platform::Cp1252::encode(command);
        qsizetype echoPos = 0;
        bool inEcho = true;
        for (;;) {
            uint8_t c = 0;
            int n = 1;
            const int r = Read(&c, n);
            if (r != 0 || n != 1)
                return r != 0 ? r : ScpStatus::Timeout;
            // Skips the echo of the command only while it matches from its first byte. After
            // "ATZ\r" an answer "0\r" leaves "0"; with echo off the '0' differs from 'A' and
            // already counts as answer. An empty command has no echo to skip.
            if (inEcho && echoPos < echo.size() && char(c) == echo.at(echoPos)) {
                ++echoPos;
                continue;
            }
            inEcho = false;
            // A CR ends only a line that has content, so the CR LF in front of "\r\nOK\r\n" does
            // not pass for an empty answer.
            if (c == '\r' && !line.isEmpty())
                break;
            if (c != '\r' && c != '\n')
                line.append(char(c));
        }
    } catch (const EScp &e) {
        return e.Ident();
    }
    int code;
    // Numeric result codes count up from ModemOk: "0" gives ModemOk, "1" gives ModemOk + 1, and a
    // number above 9, such as "12", gives ModemConnect. The uchar cast keeps bytes from 0x80
    // upward out of this branch where char is signed.
    if (!line.isEmpty() && uchar(line.at(0)) <= '9') {
        bool ok = false;
        const int number = line.toInt(&ok);
        const int value = ok ? number : -1;
        code = value > 9 ? ModemConnect : ModemOk + value;
    } else {
        // Of the word answers only an exact "OK" succeeds, so connections and rings are recognised
        // from numeric codes alone.
        code = line == "OK" ? ModemOk : ModemError;
    }
    return code == ModemOk ? 0 : code;
}

int TAscModemDrv::ShortModemTmo() const
{
    // The lower limit also keeps ModemCommand from dividing by zero.
    return m_settings.pcpsShortModemTmo > 0 ? m_settings.pcpsShortModemTmo : 1;
}

void TAscModemDrv::DiscardModemInput(int quietMs)
{
    SetTimeouts(quietMs, -1);
    for (;;) {
        uint8_t c;
        int n = 1;
        if (Read(&c, n) != 0 || n == 0)
            break;
    }
    ClearErrors();
}

int TAscModemDrv::ModemCommand(const QString &text, int timeoutMs)
{
    if (EthernetMode())
        return ScpStatus::NoModemSupport;
    if (m_commandPending)
        return ScpStatus::ModemPending;
    PendingGuard pending(m_commandPending);
    const int shortTmo = ShortModemTmo();
    // The CR is added after the cleaning, which would strip it. An empty text therefore sends a
    // bare CR, as HangUp does.
    const QString line = CleanModemText(text) + QLatin1Char('\r');
    try {
        // Whatever the modem said before belongs to no command.
        DiscardModemInput(shortTmo);
        const QByteArray bytes = platform::Cp1252::encode(line);
        int count = int(bytes.size());
        const int w = Write(reinterpret_cast<const uint8_t *>(bytes.constData()), count);
        if (w != 0)
            return w;
    } catch (const EScp &e) {
        return e.Ident();
    }
    // Splits the wait into short reads: 5000 ms with a short time-out of 200 gives 25 tries, and
    // 100 ms gives 0, raised to 1.
    int tries = timeoutMs / shortTmo;
    if (tries < 1)
        tries = 1;
    QByteArray answer;
    int result;
    do {
        // Gets the line as sent, CR included, so that its echo can be matched. Only a time-out is
        // tried again; another result ends the wait.
        result = ReadModemResponse(line, answer, shortTmo);
    } while (result == ScpStatus::Timeout && --tries > 0);
    return result;
}

int TAscModemDrv::CheckOrReset(int selector)
{
    if (!IsOpen())
        return ScpStatus::ChannelNotOpen;
    if (!Modem() || EthernetMode())
        return ScpStatus::NoModemSupport;
    if (selector != 0 && selector != 1)
        return ScpStatus::InvalidParameters;
    return ModemCommand(selector == 0 ? m_settings.pcpsModemCheckString : m_settings.pcpsModemResetString,
                        m_settings.pcpsModemFastResponse);
}

int TAscModemDrv::Check()
{
    const int r = CheckOrReset(0);
    SetModemState(r == 0 ? MsReady : MsFailure);
    return r;
}

int TAscModemDrv::Reset()
{
    const int r = CheckOrReset(1);
    SetModemState(r == 0 ? MsReady : MsFailure);
    return r;
}

int TAscModemDrv::Dial(const QString &phone)
{
    int r = CheckOrReset(1);
    const QString number = CleanModemText(phone);
    // The raw first character counts too: "\r123" is refused although it cleans to "123". An
    // earlier error is kept, as r must still be 0.
    if (r == 0 && (phone.isEmpty() || phone.at(0) == QLatin1Char('\r') || number.isEmpty()))
        r = ScpStatus::NoPhone;
    if (r == 0) {
        SetModemState(MsDialling);
        r = ModemCommand(m_settings.pcpsModemInitString, m_settings.pcpsModemFastResponse);
    }
    if (r == 0) {
        r = ModemCommand(m_settings.pcpsModemDialString + QLatin1Char(' ') + number, m_settings.pcpsModemConnectTmo);
        // Only CONNECT connects; a plain OK to a dial is no connection either.
        if (r == ModemConnect)
            r = 0;
        else if (r == 0)
            r = ModemOk;
    }
    SetModemState(r == 0 ? MsConnected : MsFailure);
    return r;
}

int TAscModemDrv::HangUp()
{
    if (!IsOpen())
        return ScpStatus::ChannelNotOpen;
    if (!Modem() || EthernetMode())
        return ScpStatus::NoModemSupport;
    // Tested before the line is touched, because dropping DTR or discarding input would disturb
    // the command in progress.
    if (m_commandPending)
        return ScpStatus::ModemPending;
    SetModemState(MsHangingUp);
    const int shortTmo = ShortModemTmo();
    int r = 0;
    bool silent = false;
    try {
        DiscardModemInput(shortTmo);
        SetDTR(false);
        silent = WaitSilence(shortTmo) == 0;
        SetDTR(true);
    } catch (const EScp &e) {
        r = e.Ident();
    }
    if (r == 0) {
        // The answer to this bare CR is ignored; the result rests on the commands after it.
        if (silent)
            ModemCommand(QString(), 1000);
        r = ModemCommand(m_settings.pcpsModemExitString, m_settings.pcpsModemDiscTmo);
        // The hang-up string follows only a confirmed exit string. If the exit string gets no
        // answer, the check command decides whether the modem still responds.
        if (r == 0)
            r = ModemCommand(m_settings.pcpsModemHangupString, m_settings.pcpsModemFastResponse);
        else if (r == ScpStatus::Timeout)
            r = CheckOrReset(0);
    }
    SetModemState(r == 0 ? MsReady : MsFailure);
    return r;
}

void TAscModemDrv::SetAnswerMode(bool on)
{
    if (m_answerMode == on || !IsOpen() || !Modem())
        return;
    int r = 0;
    if (on) {
        r = CheckOrReset(1);
        // The timer starts only after both commands succeed. After a failure the mode stays off,
        // so the call can be repeated.
        if (r == 0)
            r = ModemCommand(m_settings.pcpsModemInitString, m_settings.pcpsModemFastResponse);
        if (r == 0) {
            if (m_pollTimer)
                m_pollTimer->start();
            SetModemState(MsWaitingCall);
        }
    } else {
        if (m_pollTimer)
            m_pollTimer->stop();
        SetModemState(MsReady);
    }
    if (r == 0)
        m_answerMode = on;
}

int TAscModemDrv::PollModem(bool &connected)
{
    connected = false;
    QByteArray line;
    const int r = ReadModemResponse(QString(), line, 100);
    // Silence is the normal case between calls and leaves the state alone.
    if (r == ScpStatus::Timeout)
        return 0;
    if (r == ModemConnect) {
        SetModemState(MsConnected);
        connected = true;
        return 0;
    }
    if (r == ModemRing) {
        // A modem that connects within the command's own wait is connected, not
        // left answering.
        if (ModemCommand(m_settings.pcpsModemAnswerString, m_settings.pcpsModemFastResponse) == ModemConnect) {
            SetModemState(MsConnected);
            connected = true;
        } else {
            SetModemState(MsAnswering);
        }
        return 0;
    }
    if (r == ModemNoCarrier) {
        SetModemState(MsWaitingCall);
        return 0;
    }
    SetModemState(MsFailure);
    return r;
}

void TAscModemDrv::AnswerTimerTick()
{
    bool connected = false;
    PollModem(connected);
    // Polling on would consume the bytes of the connected line. The answer mode itself stays on
    // until SetAnswerMode(false) or ClosePort.
    if ((m_modemState == MsConnected || m_modemState == MsFailure) && m_pollTimer)
        m_pollTimer->stop();
}

bool TAscModemDrv::AnswerTimerActive() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

void TAscModemDrv::OpenPort()
{
    TAscDrv::OpenPort();
    if (!Modem())
        return;
    if (!m_pollTimer) {
        m_pollTimer = new QTimer(this);
        m_pollTimer->setInterval(1000);
        connect(m_pollTimer, &QTimer::timeout, this, &TAscModemDrv::AnswerTimerTick);
    }
    m_pollTimer->stop();
    SetModemState(MsReady);
    // The result of Dial is dropped: a failed call leaves the port open and shows only as
    // MsFailure.
    if (m_settings.pcpsAutoConnect && !m_settings.pcpsPhone.isEmpty())
        Dial(m_settings.pcpsPhone);
}

void TAscModemDrv::ClosePort()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    m_answerMode = false;
    // Must come before the base class closes the port, since HangUp needs it open.
    if (IsOpen() && m_modemState == MsConnected)
        HangUp();
    m_commandPending = false;
    // Set directly, so closing does not report MsNone through OnModemState.
    m_modemState = MsNone;
    TAscDrv::ClosePort();
}
