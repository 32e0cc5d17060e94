#include "korvel/app/TCtrlCom.h"

#include "comm/ControllerSession.h"
#include "comm/DeviceModelCatalogue.h"
#include "comm/TController.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"

#include <QDate>
#include <QTime>

#include <algorithm>

namespace {

enum : int {
    TxNotAccessible = 40184,
    TxRtcNotInstalled = 40185,
    TxExecutionFail = 40189,
    TxInvalidWeekday = 40190, // "Invalid": also a clock that is no date or time
    TxAccessFail = 40199,
    TxNoProgram = 40200,
    TxNotIdentified = 40201,
    TxNoPlcFirmware = 40202,
    TxDate = 40203,
    TxTime = 40204,
    TxDateTime = 40205,
    TxInvalidCode = 40206,
    TxModelNotRecognized = 40260,
    TxFlashNone = 40701,
    TxFlash16 = 40702,
    TxBatteryOk = 40706,
    TxBatteryWeak = 40707,
    TxBatteryNone = 40708,
};

constexpr int kSubFunctionClock = 16;

// Module count and first entry of the controller's SpecBase records.
constexpr int kModuleCountGII = 39, kModuleCountGIII = 45;

// Weekday texts: 0 "Invalid", 1..7 Sunday to Saturday; reloaded by every construction so
// that a change of language shows.
std::array<QString, 8> &WeekdayTexts()
{
    static std::array<QString, 8> table;
    return table;
}

int At(const QByteArray &b, int i)
{
    return i >= 0 && i < b.size() ? int(uint8_t(b.at(i))) : 0;
}

QString Format(int id, std::initializer_list<int> values)
{
    // The stored formats hold %d fields only; each is filled in order.
    const QString f = LoadText(id);
    QString out;
    auto v = values.begin();
    for (int i = 0; i < f.size(); ++i) {
        if (f.at(i) != QLatin1Char('%') || i + 1 >= f.size()) {
            out += f.at(i);
            continue;
        }
        int j = i + 1;
        int width = 0;
        bool zero = false;
        if (f.at(j) == QLatin1Char('0')) {
            zero = true;
            ++j;
        }
        while (j < f.size() && f.at(j).isDigit())
            width = width * 10 + f.at(j++).digitValue();
        if (j < f.size() && f.at(j) == QLatin1Char('d')) {
            const int value = v != values.end() ? *v++ : 0;
            out += QString::number(value).rightJustified(width, zero ? QLatin1Char('0') : QLatin1Char(' '));
            i = j;
        } else {
            out += f.at(i);
        }
    }
    return out;
}

// Up to `max` characters from `from`, ending at the first zero and never past the record.
QString Name(const char *bytes, int size, int from, int max)
{
    QByteArray name;
    for (int i = from; i < size && i < from + max && bytes[i] != 0; ++i)
        name.append(bytes[i]);
    return QString::fromLatin1(name);
}

} // namespace

TCtrlCom::TCtrlCom(const ControllerSession &session, TGlobEnv &env)
    : m_env(&env), m_session(session), m_supervisor(session.Supervisor())
{
    auto &week = WeekdayTexts();
    for (int i = 0; i < 8; ++i)
        week[size_t(i)] = LoadText(TxInvalidWeekday + i);
}

QString TCtrlCom::NotAccessible()
{
    return LoadText(TxNotAccessible);
}

const QString &TCtrlCom::Set(const QString &text)
{
    m_text = text;
    return m_text;
}

int TCtrlCom::Station() const
{
    return m_supervisor ? m_supervisor->Station() : (m_env ? m_env->Station : -1);
}

bool TCtrlCom::Linked() const
{
    return m_supervisor && m_supervisor->IsLinked();
}

void TCtrlCom::Warn(int textId)
{
    if (PostMain)
        PostMain(MsgWarning, textId);
}

int TCtrlCom::CurrentGeneration()
{
    if (Identified && m_ident.generation > 0)
        return m_ident.generation;
    if (m_env && m_env->Generation > 0)
        return m_env->Generation;
    PlcIdentStruct probe;
    if (m_env && m_session.Port() && m_session.Port()->ReadDeviceGeneration(Station(), probe) == 0)
        return probe.generation;
    return 0;
}

int TCtrlCom::Identify()
{
    m_programInfoGI = m_statusRead = m_programRead = Identified = m_basesRead = false;
    if (!m_env || !m_session.PlcAccess())
        return 0;
    TPlcAccess *plc = m_session.PlcAccess();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    const int station = Station();
    const int generation = CurrentGeneration();
    int r = 0;
    if (generation == 1) {
        r = plc->ReadProgramInfo(station, m_programInfo);
        if (r == 0) {
            m_programInfoGI = true;
            IdBlockGI id;
            r = plc->ReadIdentity(station, id);
            if (r == 0) {
                SetupBaseGI setup;
                setup.fromBytes(QByteArray(m_programInfo.setupBase.data(), ProgramInfoGI::SetupBaseSize));
                m_ident = PlcIdentStruct{};
                m_ident.generation = 1;
                TControllerAccess::FillIdentification(setup, id, m_ident);
                m_ident.generation = 1;
                Identified = true;
            }
        }
    } else if (generation >= 2 && generation <= 4) {
        if (!gii)
            return -1;
        r = gii->ReadIdentification(station);
        if (r == 0) {
            m_ident = gii->Ident;
            if (generation == 2)
                m_setupGII = gii->GIISetupRecord;
            else if (generation == 3)
                m_setupDuo = gii->DuoSetupRecord;
            else
                m_setupGIII = gii->GIIISetupRecord;
            if (m_ident.generation != 4 && m_warningsPending && (m_ident.setupFlags & 1))
                Warn(WarnSetupInvalid);
            Identified = true;
        }
    } else {
        r = -1;
    }
    if (r != 0)
        return r;

    m_firmwareType = m_ident.firmwareType;
    if (!IsPlcFirmwareKind(m_firmwareType))
        return 0;
    r = ReadStatus();
    if (r != 0)
        return r;
    const uint16_t previous = TGIIPlcAccess::PreviousDirectory;
    switch (m_ident.generation) {
    case 1:
        r = plc->ReadProgramHeader(station, m_headerGI);
        m_programRead = r == 0;
        break;
    case 2:
    case 3:
    case 4: {
        // Without a program the program base is erased: only the controller's SpecBase is read.
        const bool third = m_ident.generation == 4;
        const bool program = IsProgramLoaded() != 0;
        if (program)
            r = gii->ReadProgramBase(LaterFamily(m_ident.generation), station,
                                     third ? m_programBaseGIII : m_programBaseGII, previous);
        if (r == 0)
            r = gii->ReadSpecBase(LaterFamily(m_ident.generation), station, third ? m_specBaseGIII : m_specBaseGII,
                                  previous);
        m_basesRead = r == 0;
        m_programRead = m_basesRead && program;
        break;
    }
    default:
        break;
    }
    return r;
}

int TCtrlCom::ReadStatus()
{
    m_statusRead = false;
    if (!m_env || !m_session.PlcAccess() || !Identified || m_ident.firmwareType == LoaderFirmware || !Linked())
        return 0;
    const int station = Station();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    int r = 0;
    switch (m_ident.generation) {
    case 1: {
        StatusGI status;
        r = m_session.PlcAccess()->ReadStatus(station, status);
        if (r == 0) {
            const QByteArray b = status.toBytes();
            for (int i = 0; i < 4; ++i)
                m_status[size_t(i)] = uint8_t(At(b, i));
        }
        break;
    }
    case 2:
    case 3:
    case 4: {
        if (!gii)
            return -1;
        const bool third = m_ident.generation == 4;
        QByteArray &copy = third ? m_statusGIII : m_statusGII;
        r = gii->ReadStatus(LaterFamily(m_ident.generation), station, copy, TGIIPlcAccess::PreviousDirectory);
        if (r != 0)
            break;
        for (int i = 0; i < 4; ++i)
            m_status[size_t(i)] = uint8_t(At(copy, i));
        if (m_warningsPending) {
            const uint8_t b3 = m_status[3];
            if (!third && (b3 & 0xC0))
                Warn(WarnBatteryWeak);
            if (third && (b3 & 0x40))
                Warn(WarnBatteryMissing);
            if (third && (b3 & 0x80))
                Warn(WarnBatteryWeak);
        }
        break;
    }
    default:
        return NotPlcFirmware;
    }
    if (r == 0) {
        m_statusRead = true;
        m_warningsPending = false;
    }
    return r;
}

int TCtrlCom::ReadProgramInfo()
{
    m_programRead = false;
    if (!m_env || !m_session.PlcAccess() || !Linked())
        return 0;
    if (!IsPlcFirmwareKind(m_ident.firmwareType))
        return NotPlcFirmware;
    const int station = Station();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    const uint16_t address = Identified ? TGIIPlcAccess::PreviousDirectory : TGIIPlcAccess::RefreshDirectory;
    int r = -1;
    switch (m_ident.generation) {
    case 1:
        r = m_session.PlcAccess()->ReadProgramHeader(station, m_headerGI);
        break;
    case 2:
    case 3:
        r = gii ? gii->ReadProgramBase(ControllerFamilies::Second, station, m_programBaseGII, address) : -1;
        break;
    case 4:
        r = gii ? gii->ReadProgramBase(ControllerFamilies::Third, station, m_programBaseGIII, address) : -1;
        break;
    default:
        break;
    }
    m_programRead = r == 0;
    return r;
}

int TCtrlCom::ModuleIdAt(int n) const
{
    if (!m_basesRead || m_ident.generation < 2 || m_ident.generation > 4)
        return -1;
    const bool third = m_ident.generation == 4;
    const QByteArray &spec = third ? m_specBaseGIII : m_specBaseGII;
    const int countAt = third ? kModuleCountGIII : kModuleCountGII;
    const int entry = third ? 4 : 3;
    // The count as the controller reports it, but never more entries than the base holds.
    const int room = std::max(0, int(spec.size()) - (countAt + 1)) / entry;
    const int count = std::min(At(spec, countAt), room);
    if (n < 0 || n >= count)
        return 0;
    return At(spec, countAt + 1 + n * entry);
}

int TCtrlCom::GetClockState(int &state) const
{
    if (!Identified)
        return StatusUnavailable;
    if (m_ident.generation == 4) {
        const uint8_t b3 = m_status[3];
        state = (b3 & 0x40) ? 1 : (b3 & 0x80) ? 2 : 3;
    } else {
        state = m_ident.clockState;
    }
    return 0;
}

const QString &TCtrlCom::ProgramText(int kind)
{
    m_text.clear();
    if (!m_env || !m_session.PlcAccess())
        return m_text;
    if (!m_statusRead) {
        int type = 0;
        if (FirmwareType(type) != 0)
            return Set(NotAccessible());
        return Set(LoadText(IsPlcFirmwareKind(type) ? TxNotIdentified : TxNoPlcFirmware));
    }
    if (IsProgramLoaded() == 0)
        return Set(LoadText(TxNoProgram));
    if (!m_programRead)
        ReadProgramInfo();
    if (!m_programRead)
        return Set(LoadText(TxAccessFail));
    const int g = m_ident.generation;
    if (kind == 0) {
        if (g == 1)
            return Set(Name(m_headerGI.name.data(), int(m_headerGI.name.size()), 0, 8));
        const QByteArray &base = g == 4 ? m_programBaseGIII : m_programBaseGII;
        return Set(Name(base.constData(), int(base.size()), 5, 16));
    }
    if (kind == 1) {
        if (g == 1)
            return Set(Format(TxDate, {m_headerGI.day, m_headerGI.month, m_headerGI.year + 1990}));
        if (g == 4)
            return Set(QStringLiteral("n.d."));
        const QByteArray &b = m_programBaseGII;
        return Set(Format(TxDate, {At(b, 21), At(b, 22), At(b, 23) | (At(b, 24) << 8)}));
    }
    return m_text;
}

const QString &TCtrlCom::ClientIdText()
{
    if (!Identified)
        return Set(NotAccessible());
    return Set(QString::asprintf("CN-%05d", m_ident.clientId & 0xFFFF));
}

const QString &TCtrlCom::SerialNumberText()
{
    if (!Identified)
        return Set(NotAccessible());
    int model = 0;
    ModelNumber(model);
    return Set(QString::asprintf("SN-%02d.%04d", model / 100, m_ident.serialNumber));
}

const QString &TCtrlCom::FirmwareTypeText()
{
    if (!Identified)
        return Set(NotAccessible());
    return Set(FirmwareKindName(m_ident.firmwareType));
}

const QString &TCtrlCom::ClockStateText()
{
    if (!Identified)
        return Set(NotAccessible());
    int state = 0;
    const int f = GetClockState(state);
    if (f != 0)
        return Set(Format(TxExecutionFail, {f}));
    if (state >= 0 && state <= 3)
        return Set(LoadText(TxRtcNotInstalled + state));
    return Set(Format(TxExecutionFail, {state}));
}

void TCtrlCom::DataFlashText(QString &text) const
{
    if (!m_statusRead)
        text = NotAccessible();
    else
        text = LoadText(m_ident.generation > 1 && (m_status[1] & 0x01) ? TxFlash16 : TxFlashNone);
}

void TCtrlCom::BatteryText(QString &text) const
{
    if (!m_statusRead) {
        text = NotAccessible();
        return;
    }
    const uint8_t b3 = m_status[3];
    int id = TxBatteryOk;
    if (m_ident.generation == 1)
        id = TxBatteryNone;
    else if (m_ident.generation == 4)
        id = (b3 & 0x40) ? TxBatteryNone : (b3 & 0x80) ? TxBatteryWeak : TxBatteryOk;
    else
        id = (b3 & 0x80) ? TxBatteryWeak : TxBatteryOk;
    text = LoadText(id);
}

const QString &TCtrlCom::ClockText(int station, int kind)
{
    m_text = QStringLiteral("?");
    if (!m_env || !m_session.PlcAccess() || !m_session.Port())
        return m_text;
    std::array<int, 7> c{}; // seconds, minutes, hours, weekday, day, month, year - 1990
    int r = m_session.Port()->PingStation(station);
    if (r != 0) {
        // A first-generation controller does not know the ping: the service command reads it.
        uint8_t reply[256] = {};
        int length = 0;
        r = m_session.Port()->SendServiceCommand(station, kSubFunctionClock, false, length, reply, nullptr);
        for (int i = 0; i < 7; ++i)
            c[size_t(i)] = reply[i];
    } else if (m_session.GIIPlcAccess()) {
        PlcClock clock;
        r = m_session.GIIPlcAccess()->ReadClock(station, clock);
        c = {clock.seconds, clock.minutes, clock.hours, clock.dayOfWeek, clock.day, clock.month,
             ((clock.year & 0xFF) + 58) % 256};
    } else {
        r = -1;
    }
    if (r == 4)
        return Set(LoadText(TxRtcNotInstalled));
    if (r != 0)
        return Set(NotAccessible());
    if (c[3] < 1 || c[3] > 7)
        c[3] = 0;
    // A reply that is no calendar date or time of day reads as invalid, never as a
    // made-up date.
    const bool dateValid = QDate(c[6] + 1990, c[5], c[4]).isValid();
    const bool timeValid = QTime::isValid(c[2], c[1], c[0]);
    switch (kind) {
    case 0:
        return Set(dateValid ? Format(TxDate, {c[4], c[5], c[6] + 1990}) : LoadText(TxInvalidWeekday));
    case 1:
        return Set(timeValid ? Format(TxTime, {c[2], c[1], c[0]}) : LoadText(TxInvalidWeekday));
    case 2:
        return Set(dateValid && timeValid ? Format(TxDateTime, {c[4], c[5], c[6] + 1990, c[2], c[1], c[0]})
                                          : LoadText(TxInvalidWeekday));
    case 3:
        return Set(WeekdayTexts()[size_t(c[3])]);
    default:
        return Set(LoadText(TxInvalidCode));
    }
}

const QString &TCtrlCom::MemorySizeText(int kind)
{
    if (!Identified)
        return Set(NotAccessible());
    int size = 0;
    switch (kind) {
    case 0: size = m_ident.flashSize; break;
    case 1: size = m_ident.fourthMemorySize; break;
    case 2: size = m_ident.ramSize; break;
    case 3: size = m_ident.nvramSize; break;
    default: break;
    }
    return Set(QStringLiteral("%1 bytes").arg(size));
}

bool TCtrlCom::UserNvramSize(int &n) const
{
    if (!m_programInfoGI) {
        n = 0;
        return false;
    }
    n = int(m_programInfo.nvSize) - 14;
    return true;
}

const QString &TCtrlCom::FirmwareVersionText()
{
    if (!Identified)
        return Set(NotAccessible());
    int major = 0, minor = 0, build = 0;
    if (SplitFirmwareVersion(major, minor, build) != 0)
        return Set(QStringLiteral("F-???"));
    return Set(QString::asprintf("F-%d.%d.%02d", major, minor, build));
}

const QString &TCtrlCom::DeviceModelText()
{
    if (!Identified || !m_env || !m_session.PlcAccess())
        return Set(QStringLiteral("????"));
    const TDeviceFamilySpec *family = m_env->PlcDb ? m_env->PlcDb->FindFamily(m_ident.modelCode) : nullptr;
    return Set(family ? family->Name : LoadText(TxModelNotRecognized));
}

int TCtrlCom::SplitFirmwareVersion(int &major, int &minor, int &build) const
{
    if (!Identified)
        return NotUpdated;
    const int v = m_ident.firmwareVersion;
    major = v / 1000;
    minor = (v % 1000) / 100;
    build = v % 100;
    return 0;
}

int TCtrlCom::FirmwareType(int &type) const
{
    if (!Identified)
        return NotUpdated;
    type = m_ident.firmwareType;
    return 0;
}

int TCtrlCom::ModelNumber(int &n) const
{
    n = 0;
    if (!Identified)
        return NotUpdated;
    if (!m_env || !m_session.PlcAccess())
        return 0;
    int code = 0;
    TControllerAccess::GetModelCode(m_ident, code);
    n = ModelNumberOfCode(code);
    return 0;
}

int TCtrlCom::IsProgramLoaded() const
{
    return m_statusRead && (m_status[0] & 0x01) ? -1 : 0;
}

int TCtrlCom::IsRunning() const
{
    return m_statusRead && (m_status[0] & 0x02) ? -1 : 0;
}

int TCtrlCom::FailureCodes() const
{
    return m_statusRead && m_ident.generation >= 2 ? m_status[2] : 0;
}

int TCtrlCom::IsDevelopMode() const
{
    return m_statusRead && (m_status[1] & 0x10) ? -1 : 0;
}

QStringList ControllerDetailTexts(TCtrlCom &com, int station)
{
    QStringList rows;
    rows << com.ProgramText(1) << com.ClientIdText() << com.SerialNumberText() << com.FirmwareTypeText()
         << com.FirmwareVersionText() << com.ClockStateText() << com.ClockText(station, 0)
         << com.ClockText(station, 1) << com.ClockText(station, 3) << com.MemorySizeText(2)
         << com.MemorySizeText(3) << com.MemorySizeText(0);
    QString text;
    com.DataFlashText(text);
    rows << text;
    com.BatteryText(text);
    rows << text;
    return rows;
}
