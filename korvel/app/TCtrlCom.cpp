/*
 * Reads a controller's identification, status, program data and clock over a session and turns
 * them into display texts. Identification comes first: it fills m_ident, whose generation selects
 * the commands and record layouts of the later reads, and the status read next tells whether there
 * is a program to ask for. Identification, status and clock can be read either waiting or through
 * callbacks; both ways share the decoding, and request counters and a liveness token keep late
 * answers from touching newer state or a destroyed object. Most text functions return a reference
 * to the one m_text, so a caller must copy a text before asking for the next.
 */
#include "korvel/app/TCtrlCom.h"

#include "comm/ControllerFamily.h"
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

// Two of these ids start a run that is reached by adding an index. TxInvalidWeekday + 0..7 covers
// 40190 to 40197, the weekday table, and TxRtcNotInstalled + 0..3 covers 40185 to 40188, the clock
// states. A new id must not be put inside either run.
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
    TxProgramNotKnown = 62264,
    TxProgramBeingRead = 62287,
    TxFlashNone = 40701,
    TxFlash16 = 40702,
    TxBatteryOk = 40706,
    TxBatteryWeak = 40707,
    TxBatteryNone = 40708,
};

constexpr int kSubFunctionClock = 16;
// Sent first when the clock is read through callbacks: success leads to kClockCommand, an error to
// kServiceCommand.
constexpr int kStatusProbe = 152;
constexpr int kServiceCommand = 140;
// The later generations' clock: command 153 with 'Q', seven bytes back.
constexpr int kClockCommand = 153;

// Module count and first entry of the controller's SpecBase records.
constexpr int kModuleCountGII = 39, kModuleCountGIII = 45;

// Weekday texts: 0 "Invalid", 1..7 Sunday to Saturday; reloaded by every construction so
// that a change of language shows.
std::array<QString, 8> &WeekdayTexts()
{
    // One table serves all objects. Being local to the function, it is built at the first call, so
    // it does not depend on the initialization order of other statics.
    static std::array<QString, 8> table;
    return table;
}

// A clock as the clock texts read it: seconds, minutes, hours, weekday, day, month,
// year - 1990.
std::array<int, 7> ClockRow(const PlcClock &clock)
{
    // Only the low byte of the year is used. 1990 has the low byte 198, and 198 + 58 = 256 gives
    // 0; 2024 has 232, and 290 % 256 gives 34. FormatClock adds 1990 again, so the years 1990 to
    // 2245 survive the round trip.
    return {clock.seconds, clock.minutes, clock.hours, clock.dayOfWeek, clock.day, clock.month,
            ((clock.year & 0xFF) + 58) % 256};
}

int At(const QByteArray &b, int i)
{
    // The cast through uint8_t keeps bytes from 0x80 up positive where char is signed. An index
    // outside the record reads as 0, so callers can decode short or empty records without checking
    // their size first.
    return i >= 0 && i < b.size() ? int(uint8_t(b.at(i))) : 0;
}

// Fills the fields of a stored text by scanning it once, without handing the text to printf. With
// "%02d.%02d.%d" and the values 5, 3, 2024 the result is "05.03.2024". A field without a value
// left shows 0, and surplus values are ignored.
QString Format(int id, std::initializer_list<int> values)
{
    // The stored formats hold %d fields only; each is filled in order.
    const QString f = LoadText(id);
    QString out;
    auto v = values.begin();
    for (int i = 0; i < f.size(); ++i) {
        // A '%' that is the last character starts no field and is copied as it stands.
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
            // Padding only widens: a number longer than the field's width is kept whole.
            out += QString::number(value).rightJustified(width, zero ? QLatin1Char('0') : QLatin1Char(' '));
            i = j;
        } else {
            // Not a %d field: only the '%' is copied and i stays on it, so the characters after it
            // are scanned again as ordinary text and "%s" comes out unchanged.
            out += f.at(i);
        }
    }
    return out;
}

// Up to `max` characters from `from`, ending at the first zero and never past the record.
QString Name(const char *bytes, int size, int from, int max)
{
    QByteArray name;
    // The size is tested before the byte is read. A name that fills its whole field has no closing
    // zero and ends through `max` instead.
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
    // The reference returned is to the member, so the next text asked of this object changes what
    // an earlier caller still holds by reference.
    m_text = text;
    return m_text;
}

int TCtrlCom::Station() const
{
    // The supervisor's station wins over the environment's; -1 stands for having neither.
    return m_supervisor ? m_supervisor->Station() : (m_env ? m_env->Station : -1);
}

bool TCtrlCom::Linked() const
{
    return m_supervisor && m_supervisor->IsLinked();
}

void TCtrlCom::Warn(int textId)
{
    // Without a PostMain handler the warning is dropped, not kept for later.
    if (PostMain)
        PostMain(MsgWarning, textId);
}

// Goes from the cheapest source to the dearest: the identification held, the generation the
// environment knows, then a question to the station itself. 0 means that none of them answered,
// and Identify turns that into -1.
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

// Runs the whole sequence and waits for each answer. A result of 0 does not by itself mean
// identified: without an environment or PLC access it also returns 0, so callers have to look at
// Identified as well.
int TCtrlCom::Identify()
{
    // What this one reads supersedes an identification still on its way.
    ForgetIdentification();
    m_programInfoGI = m_statusRead = m_programRead = Identified = m_basesRead = m_programReadFailed = false;
    if (!m_env || !m_session.PlcAccess())
        return 0;
    TPlcAccess *plc = m_session.PlcAccess();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    const int station = Station();
    const int generation = CurrentGeneration();
    int r = 0;
    if (generation == 1) {
        // The program information must come before the identity block, because TakeIdentification
        // decodes the setup base stored in it. m_programInfoGI stays set even if the identity read
        // then fails, which is enough for UserNvramSize.
        r = plc->ReadProgramInfo(station, m_programInfo);
        if (r == 0) {
            m_programInfoGI = true;
            IdBlockGI id;
            r = plc->ReadIdentity(station, id);
            if (r == 0) {
                TakeIdentification(id);
                Identified = true;
            }
        }
    } else if (generation >= 2 && generation <= 4) {
        if (!gii)
            return -1;
        r = gii->ReadIdentification(station);
        if (r == 0) {
            TakeIdentification(*gii, generation);
            Identified = true;
        }
    } else {
        r = -1;
    }
    if (r != 0)
        return r;

    m_firmwareType = m_ident.firmwareType;
    // Other firmware counts as identified but has no status or program read here, so this is a
    // success with m_statusRead and m_programRead still false.
    if (!IsPlcFirmwareKind(m_firmwareType))
        return 0;
    // This needs Identified set above, else it returns without reading. IsProgramLoaded below in
    // turn relies on the status it stores.
    r = ReadStatus();
    if (r != 0)
        return r;
    const uint16_t previous = TGIIPlcAccess::PreviousDirectory;
    switch (m_ident.generation) {
    case 1:
        r = plc->ReadProgramHeader(station, m_headerGI);
        m_programRead = r == 0;
        m_programReadFailed = r != 0;
        break;
    case 2:
    case 3:
    case 4: {
        // Without a program the program base is erased: only the controller's SpecBase is read.
        const bool third = m_ident.generation == 4;
        const bool program = IsProgramLoaded() != 0;
        // If there is no program, r is still 0 from the status read, so the SpecBase is read all
        // the same.
        if (program)
            r = gii->ReadProgramBase(LaterFamily(m_ident.generation), station,
                                     third ? m_programBaseGIII : m_programBaseGII, previous);
        if (r == 0)
            r = gii->ReadSpecBase(LaterFamily(m_ident.generation), station, third ? m_specBaseGIII : m_specBaseGII,
                                  previous);
        // With a program loaded, m_programRead needs both bases: a failed SpecBase read marks the
        // program as failed too. Without a program both program flags stay false, and ProgramText
        // answers from the status before it looks at them.
        m_basesRead = r == 0;
        m_programRead = m_basesRead && program;
        m_programReadFailed = program && r != 0;
        break;
    }
    default:
        break;
    }
    return r;
}

void TCtrlCom::ForgetIdentification()
{
    Identified = m_identifiedPart = false;
    m_identifyPending = false;
    // Raising the counter makes the callbacks of an identification under way stale. They return at
    // their first check, and that request's `done` is never called.
    ++m_identifyRequest;
}

// Does the work of Identify as a chain of callbacks: link, generation, identification, status,
// then the program header or the bases. Every callback first checks that its request is still
// current, and each end of the chain, good or bad, goes through `finish`.
bool TCtrlCom::IdentifyAsync(std::function<void(int)> done)
{
    m_programInfoGI = m_statusRead = m_programRead = Identified = m_basesRead = m_identifiedPart = false;
    m_programReadFailed = false;
    TMplComPort *port = m_session.Port();
    TPlcAccess *plc = m_session.PlcAccess();
    if (!m_env || !plc || !port || !m_supervisor)
        return false;
    const quint64 request = ++m_identifyRequest;
    // This object may go before the answers (the port is freed and made anew).
    const std::weak_ptr<bool> alive = m_alive;
    // The liveness test has to stand first: the counter is a member, and the short circuit keeps a
    // callback from reading it in a destroyed object. If request 5 is overtaken by request 6, the
    // answers to 5 find 5 != 6 and change nothing.
    const auto current = [this, alive, request] { return !alive.expired() && request == m_identifyRequest; };
    const auto finish = [this, current, done](int r) {
        if (!current())
            return;
        // A failure after the identification was taken, say in the status read, still leaves the
        // controller Identified; `done` receives the error code.
        m_identifyPending = false;
        // Identified once the whole identification has answered, as the one that waits.
        Identified = m_identifiedPart;
        if (done)
            done(r);
    };
    const int station = Station();
    // The bases of a later generation, after its status: the program base only when the
    // controller has a program (else it is erased), then the controller's SpecBase.
    const auto readBases = [this, current, finish, station](int generation) {
        TGIIPlcAccess *gii = m_session.GIIPlcAccess();
        const bool third = generation == 4;
        const bool program = IsProgramLoaded() != 0;
        const ControllerFamily *family = &LaterFamily(generation);
        // Kept as its own step because it has two callers: directly when there is no program, and
        // from the program base's callback when there is one. The two reads therefore never
        // overlap.
        const auto spec = [this, current, finish, gii, station, third, program, family] {
            const int r = gii->ReadSpecBaseAsync(*family, station, [this, current, finish, third, program](int r, const QByteArray &record) {
                if (!current())
                    return;
                if (r == 0)
                    (third ? m_specBaseGIII : m_specBaseGII) = record;
                m_basesRead = r == 0;
                m_programRead = m_basesRead && program;
                m_programReadFailed = program && r != 0;
                finish(r);
            });
            // A nonzero return means that the request was not posted, so its callback cannot be
            // counted on to end the chain. The same holds for the other posted reads in this
            // function.
            if (r != 0)
                finish(r);
        };
        if (!program) {
            spec();
            return;
        }
        const int r = gii->ReadProgramBaseAsync(*family, station, [this, current, finish, third, spec](int r, const QByteArray &record) {
            if (!current())
                return;
            if (r != 0) {
                finish(r);
                return;
            }
            (third ? m_programBaseGIII : m_programBaseGII) = record;
            spec();
        });
        if (r != 0)
            finish(r);
    };
    // Identified: the status, then the program's information.
    const auto afterIdentified = [this, current, finish, readBases, port, station] {
        m_firmwareType = m_ident.firmwareType;
        if (!IsPlcFirmwareKind(m_firmwareType)) {
            finish(0);
            return;
        }
        const int generation = m_ident.generation;
        // Identified is still false at this point; ReadStatusAsync goes ahead because it accepts
        // m_identifiedPart in its place.
        const bool posted = ReadStatusAsync([this, current, finish, readBases, port, station, generation](int r) {
            if (!current())
                return;
            if (r != 0) {
                finish(r);
                return;
            }
            if (generation != 1) {
                readBases(generation);
                return;
            }
            // Ends with NoProgram but with neither m_programRead nor m_programReadFailed set:
            // there was nothing to read, and the controller still becomes Identified.
            if (IsProgramLoaded() == 0) {
                finish(TPlcAccess::NoProgram);
                return;
            }
            // The header lies at the start of the code, whose address came with the program
            // information read earlier in this chain. It is fetched as raw memory and decoded
            // here.
            const int posted = port->ReadMemoryAsync(station, m_programInfo.codeStart, ProgramHeaderGI::WireSize,
                                                     [this, current, finish](int r, const QByteArray &wire) {
                                                         if (!current())
                                                             return;
                                                         if (r == 0)
                                                             m_headerGI = ProgramHeaderGI::DecodeWire(wire);
                                                         m_programRead = r == 0;
                                                         m_programReadFailed = r != 0;
                                                         finish(r);
                                                     });
            if (posted != 0)
                finish(posted);
        });
        if (!posted)
            finish(StatusUnavailable);
    };
    const auto identify = [this, current, finish, afterIdentified, plc, station](int generation) {
        if (generation == 1) {
            const int r = plc->ReadProgramInfoAsync(station, [this, current, finish, afterIdentified, plc, station](int r, const ProgramInfoGI &info) {
                if (!current())
                    return;
                if (r != 0) {
                    finish(r);
                    return;
                }
                // Stored before the identity block is asked for, since TakeIdentification takes
                // the setup base from m_programInfo.
                m_programInfo = info;
                m_programInfoGI = true;
                const int posted = plc->ReadIdBlockAsync(station, [this, current, finish, afterIdentified](int r, const IdBlockGI &id) {
                    if (!current())
                        return;
                    if (r != 0) {
                        finish(r);
                        return;
                    }
                    TakeIdentification(id);
                    m_identifiedPart = true;
                    afterIdentified();
                });
                if (posted != 0)
                    finish(posted);
            });
            if (r != 0)
                finish(r);
            return;
        }
        TGIIPlcAccess *gii = m_session.GIIPlcAccess();
        // A station that reports generation 0 or one above 4 ends here with -1.
        if (generation < 2 || generation > 4 || !gii) {
            finish(-1);
            return;
        }
        const int r = gii->ReadIdentificationAsync(station, [this, current, finish, afterIdentified, gii, generation](int r) {
            if (!current())
                return;
            if (r != 0) {
                finish(r);
                return;
            }
            TakeIdentification(*gii, generation);
            m_identifiedPart = true;
            afterIdentified();
        });
        if (r != 0)
            finish(r);
    };
    // The link first, as the main window asks IsLinked before identifying; then the
    // generation the environment knows, else the station's answer.
    const bool posted = m_supervisor->IsLinkedAsync([this, current, finish, identify, port, station](bool linked) {
        if (!current())
            return;
        if (!linked) {
            finish(-1);
            return;
        }
        if (m_env->Generation > 0) {
            identify(m_env->Generation);
            return;
        }
        const int r = port->ReadDeviceGenerationAsync(station, [current, finish, identify](int r, int generation) {
            if (!current())
                return;
            if (r != 0)
                finish(r);
            else
                identify(generation);
        });
        if (r != 0)
            finish(r);
    });
    if (!posted)
        return false;
    // Set once the link check is posted; `finish` or ForgetIdentification clears it.
    m_identifyPending = true;
    return true;
}

// Returns 0 without reading when the controller is not identified, runs the loader firmware or is
// not linked. m_statusRead, not the result, tells whether there is a status to use.
int TCtrlCom::ReadStatus()
{
    m_statusRead = false;
    if (!m_env || !m_session.PlcAccess() || !Identified || m_ident.firmwareType == LoaderFirmware || !Linked())
        return 0;
    const int station = Station();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    int r = 0;
    QByteArray bytes;
    switch (m_ident.generation) {
    case 1: {
        StatusGI status;
        r = m_session.PlcAccess()->ReadStatus(station, status);
        // The first generation's status is turned back into bytes so that TakeStatus can treat all
        // generations alike.
        bytes = status.toBytes();
        break;
    }
    case 2:
    case 3:
    case 4:
        if (!gii)
            return -1;
        r = gii->ReadStatus(LaterFamily(m_ident.generation), station, bytes, TGIIPlcAccess::PreviousDirectory);
        break;
    default:
        return NotPlcFirmware;
    }
    return TakeStatus(m_ident.generation, r, bytes);
}

int TCtrlCom::TakeStatus(int generation, int r, const QByteArray &bytes)
{
    m_statusRead = false;
    // The generation is the one the read was made for. If m_ident has changed since, the bytes may
    // follow another layout and are left out: the result can then be 0 while m_statusRead stays
    // false.
    if (r != 0 || generation != m_ident.generation)
        return r;
    if (generation >= 2 && generation <= 4) {
        const bool third = generation == 4;
        (third ? m_statusGIII : m_statusGII) = bytes;
    }
    // These four bytes feed the query functions below: byte 0 holds program loaded (0x01) and
    // running (0x02), byte 1 data flash (0x01) and develop mode (0x10), byte 2 the failure codes
    // and byte 3 the battery bits. Bytes absent from a short answer become 0.
    for (int i = 0; i < 4; ++i)
        m_status[size_t(i)] = uint8_t(At(bytes, i));
    // The battery bits depend on the generation. On 2 and 3 either of 0x40 and 0x80 warns of a
    // weak battery; on 4, 0x40 means missing and 0x80 weak, so 0xC0 posts both warnings.
    if (generation >= 2 && m_warningsPending) {
        const bool third = generation == 4;
        const uint8_t b3 = m_status[3];
        if (!third && (b3 & 0xC0))
            Warn(WarnBatteryWeak);
        if (third && (b3 & 0x40))
            Warn(WarnBatteryMissing);
        if (third && (b3 & 0x80))
            Warn(WarnBatteryWeak);
    }
    m_statusRead = true;
    // Only the first status taken may warn, otherwise each periodic read would repeat the message.
    // A failed read returns earlier and leaves the warnings pending.
    m_warningsPending = false;
    return 0;
}

bool TCtrlCom::ReadStatusAsync(std::function<void(int)> done)
{
    // Only what is known already: a station not answering, or answering but not yet
    // identified again, is left to the supervisor's check and identification.
    TMplComPort *port = m_session.Port();
    const bool linked = m_supervisor && m_supervisor->Linked() && port
                        && port->GetStationState(Station()) == TMplComPort::StationOk;
    if (!m_env || !m_session.PlcAccess() || !(Identified || m_identifiedPart) || m_ident.firmwareType == LoaderFirmware
        || !linked) {
        m_statusRead = false;
        return false;
    }
    const int station = Station();
    const int generation = m_ident.generation;
    // This object may go before the answer (the port is freed and made anew).
    const std::weak_ptr<bool> alive = m_alive;
    const quint64 request = ++m_statusRequest;
    auto answer = [this, alive, generation, done, request](int r, const QByteArray &bytes) {
        if (alive.expired())
            return;
        // A read asked for after this one is on its way: its answer is the status shown,
        // this older one was read before it and is not taken.
        if (request != m_statusRequest) {
            // The caller is told that its read has ended even though the status was not taken; an
            // identification waiting on this answer would otherwise never finish.
            if (done)
                done(r);
            return;
        }
        m_statusPending = false;
        r = TakeStatus(generation, r, bytes);
        if (done)
            done(r);
    };
    int r = 0;
    switch (generation) {
    case 1:
        r = m_session.PlcAccess()->ReadStatusAsync(
            station, [answer](int r, const StatusGI &status) { answer(r, status.toBytes()); });
        break;
    case 2:
    case 3:
    case 4: {
        TGIIPlcAccess *gii = m_session.GIIPlcAccess();
        r = gii ? gii->ReadStatusAsync(LaterFamily(generation), station, answer) : -1;
        break;
    }
    default:
        r = NotPlcFirmware;
        break;
    }
    // The counter was raised before posting and may have to go back. If read 7 is on its way and
    // number 8 could not be sent, returning to 7 lets the answer to 7 match again.
    if (r != 0) {
        m_statusRead = false;
        // Nothing was sent: an earlier read still on its way is the one to take.
        if (m_statusPending)
            --m_statusRequest;
        return false;
    }
    m_statusPending = true;
    return true;
}

int TCtrlCom::ReadProgramInfo()
{
    // However it ends, the read that was awaited is over.
    struct Ended {
        // Held by reference so that the destructor clears the member itself on every return path,
        // including the early ones below.
        bool &pending;
        ~Ended() { pending = false; }
    } ended{m_programPending};
    // The early returns below leave both flags false, which ProgramText shows as not identified
    // yet, not as an access failure.
    m_programRead = m_programReadFailed = false;
    if (!m_env || !m_session.PlcAccess() || !Linked())
        return 0;
    if (!IsPlcFirmwareKind(m_ident.firmwareType))
        return NotPlcFirmware;
    const int station = Station();
    TGIIPlcAccess *gii = m_session.GIIPlcAccess();
    const uint16_t address = Identified ? TGIIPlcAccess::PreviousDirectory : TGIIPlcAccess::RefreshDirectory;
    // Starting from -1 makes an unknown generation count as a failed read.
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
    m_programReadFailed = r != 0;
    return r;
}

// Returns -1 while the bases are not read, 0 for an index with no module, and otherwise the first
// byte of the module's entry.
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
    // For a 60-byte base of generation 2 or 3 there is room for (60 - 40) / 3 = 6 entries, so a
    // reported count of 9 is cut to 6. Entry n = 2 then starts at 39 + 1 + 2 * 3 = 46; on
    // generation 4 it starts at 45 + 1 + 2 * 4 = 54.
    const int count = std::min(At(spec, countAt), room);
    if (n < 0 || n >= count)
        return 0;
    return At(spec, countAt + 1 + n * entry);
}

int TCtrlCom::GetClockState(int &state) const
{
    if (!Identified)
        return StatusUnavailable;
    // Generation 4 takes the clock state from the battery bits of the status, with 0x40 ahead of
    // 0x80, and so never yields 0. The others use the value from the identification.
    // ClockStateText adds the state to a text id, so the numbers must keep their order.
    if (m_ident.generation == 4) {
        const uint8_t b3 = m_status[3];
        state = (b3 & 0x40) ? 1 : (b3 & 0x80) ? 2 : 3;
    } else {
        state = m_ident.clockState;
    }
    return 0;
}

// The checks run from the least known state to the most: program being read again, no status, no
// program, program data not read, running program unknown. Only after them is kind 0 answered with
// the name and kind 1 with the date; any other kind gives an empty text.
const QString &TCtrlCom::ProgramText(int kind, bool readMissing)
{
    m_text.clear();
    if (!m_env || !m_session.PlcAccess())
        return m_text;
    // After a load the controller's program is read again: until then it is neither the
    // one it held nor unknown.
    if (m_programPending && Identified)
        return Set(LoadText(TxProgramBeingRead));
    // A missing status has three texts: not accessible when there is no identification, not
    // identified when PLC firmware is known but its status is not, and no PLC firmware for
    // everything else.
    if (!m_statusRead) {
        int type = 0;
        if (FirmwareType(type) != 0)
            return Set(NotAccessible());
        return Set(LoadText(IsPlcFirmwareKind(type) ? TxNotIdentified : TxNoPlcFirmware));
    }
    if (IsProgramLoaded() == 0)
        return Set(LoadText(TxNoProgram));
    // This is the one place here that may wait on the link. Callers that must not block pass
    // readMissing as false and get the text for the present state.
    if (!m_programRead && readMissing)
        ReadProgramInfo();
    // A program whose name has not been read yet (its read is on its way after a load) is
    // not identified yet; only a read that failed is an access failure.
    if (!m_programRead)
        return Set(LoadText(m_programReadFailed ? TxAccessFail : TxNotIdentified));
    const int g = m_ident.generation;
    // A later generation's base may name a program the controller was never told to take
    // (a load that ended unconfirmed): what runs is then not known.
    if (g != 1 && (kind == 0 || kind == 1)) {
        const TGIIPlcAccess *gii = m_session.GIIPlcAccess();
        const QByteArray &base = g == 4 ? m_programBaseGIII : m_programBaseGII;
        if (gii && !gii->BaseNamesRunningProgram(Station(), base))
            return Set(LoadText(TxProgramNotKnown));
    }
    if (kind == 0) {
        if (g == 1)
            return Set(Name(m_headerGI.name.data(), int(m_headerGI.name.size()), 0, 8));
        const QByteArray &base = g == 4 ? m_programBaseGIII : m_programBaseGII;
        // The name takes bytes 5 to 20; on generations 2 and 3 the date follows directly at byte
        // 21.
        return Set(Name(base.constData(), int(base.size()), 5, 16));
    }
    if (kind == 1) {
        if (g == 1)
            return Set(Format(TxDate, {m_headerGI.day, m_headerGI.month, m_headerGI.year + 1990}));
        if (g == 4)
            return Set(QStringLiteral("n.d."));
        // Day and month are bytes 21 and 22, and the year is two bytes, low one first: 0xE8, 0x07
        // gives 2024. It is a full year, unlike the first generation's, which counts from 1990.
        const QByteArray &b = m_programBaseGII;
        return Set(Format(TxDate, {At(b, 21), At(b, 22), At(b, 23) | (At(b, 24) << 8)}));
    }
    return m_text;
}

const QString &TCtrlCom::ClientIdText()
{
    if (!Identified)
        return Set(NotAccessible());
    // The mask keeps the number between 0 and 65535, which always fits the five digits; 42 becomes
    // "CN-00042".
    return Set(QString::asprintf("CN-%05d", m_ident.clientId & 0xFFFF));
}

const QString &TCtrlCom::SerialNumberText()
{
    if (!Identified)
        return Set(NotAccessible());
    int model = 0;
    ModelNumber(model);
    // Model number 1234 with serial number 57 gives "SN-12.0057". ModelNumber leaves 0 when there
    // is no environment or PLC access, and the prefix is then "00".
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
    // The range check guards the sum: the id after the fourth state text is already
    // TxExecutionFail, so a state of 4 or more would show an unrelated text.
    if (state >= 0 && state <= 3)
        return Set(LoadText(TxRtcNotInstalled + state));
    return Set(Format(TxExecutionFail, {state}));
}

void TCtrlCom::DataFlashText(QString &text) const
{
    // The first generation shows no data flash whatever its status byte says; the later ones go by
    // bit 0 of byte 1.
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

// Waits for the controller on each call. "?" is left only when there is no session to ask; once a
// read was tried, its result decides the text.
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
        // This result replaces the failed ping's, so a first-generation clock is judged by its own
        // read. The seven reply bytes already stand in the order that ClockRow produces for the
        // later generations.
        r = m_session.Port()->SendServiceCommand(station, kSubFunctionClock, false, length, reply, nullptr);
        for (int i = 0; i < 7; ++i)
            c[size_t(i)] = reply[i];
    } else if (m_session.GIIPlcAccess()) {
        PlcClock clock;
        r = m_session.GIIPlcAccess()->ReadClock(station, clock);
        c = ClockRow(clock);
    } else {
        r = -1;
    }
    return FormatClock(r, c, kind);
}

// Only one clock read runs at a time: while one is pending, a further call returns false and its
// `done` is not called.
bool TCtrlCom::ReadClockAsync(int station, std::function<void()> done)
{
    TMplComPort *port = m_session.Port();
    if (!m_env || !m_session.PlcAccess() || !port || m_clockPending)
        return false;
    const std::weak_ptr<bool> alive = m_alive;
    // The clock's bytes as ClockText reads them, kept with the read's status.
    auto keep = [this, alive, done](int r, const std::array<int, 7> &c) {
        if (alive.expired())
            return;
        m_clockPending = false;
        // A failed read overwrites the clock kept before it, so KeptClockText then shows the
        // failure and not an old time.
        m_clockStatus = r;
        m_clock = c;
        if (done)
            done();
    };
    const int r = port->RequestAsync(station, kStatusProbe, {}, 0, [port, station, keep](int r, const QByteArray &) {
        int posted = 0;
        if (r != 0) {
            // The first generation: the service command (no reply room, as ClockText asks).
            posted = port->RequestAsync(station, kServiceCommand, QByteArray(1, char(kSubFunctionClock)), 0,
                                        [keep](int r, const QByteArray &reply) {
                                            std::array<int, 7> c {};
                                            // Bytes that a short reply lacks stay 0. A day or
                                            // month of 0 is no calendar date, so FormatClock shows
                                            // such a date as invalid.
                                            for (int i = 0; i < 7 && i < reply.size(); ++i)
                                                c[size_t(i)] = uint8_t(reply[i]);
                                            keep(r, c);
                                        });
        } else {
            posted = port->RequestAsync(station, kClockCommand, QByteArray(1, 'Q'), 7, [keep](int r, const QByteArray &reply) {
                keep(r, ClockRow(PlcClock::fromReply(reply)));
            });
        }
        // The follow-up could not be posted, so its callback will not clear m_clockPending;
        // calling `keep` here does, and lets the next read start.
        if (posted != 0)
            keep(posted, {});
    });
    m_clockPending = r == 0;
    return r == 0;
}

const QString &TCtrlCom::KeptClockText(int kind)
{
    if (m_clockStatus == NoClockRead)
        return Set(QStringLiteral("?"));
    return FormatClock(m_clockStatus, m_clock, kind);
}

// Shared by the waiting and the kept clock so that both read alike. The row is passed by value
// because the weekday is corrected in it.
const QString &TCtrlCom::FormatClock(int r, std::array<int, 7> c, int kind)
{
    // Status 4 is told apart from the other errors: it reports that there is no clock, while the
    // rest read as not accessible.
    if (r == 4)
        return Set(LoadText(TxRtcNotInstalled));
    if (r != 0)
        return Set(NotAccessible());
    // Also keeps the index within the eight weekday texts: a weekday of 9 becomes 0, the "Invalid"
    // entry.
    if (c[3] < 1 || c[3] > 7)
        c[3] = 0;
    // A reply that is no calendar date or time of day reads as invalid, never as a
    // made-up date.
    const bool dateValid = QDate(c[6] + 1990, c[5], c[4]).isValid();
    // Date and time are judged separately. 30 February at 12:00:00 still gives a valid time for
    // kind 1, while kinds 0 and 2 read as invalid.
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
    // An unknown kind keeps size 0 and shows "0 bytes".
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
    // Only the first generation has this program information. A size of 100 gives 86; one below 14
    // gives a negative number, with true still returned.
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
    // A missing device database ends in the same text as a model code it does not list.
    const TDeviceFamilySpec *family = m_env->PlcDb ? m_env->PlcDb->FindFamily(m_ident.modelCode) : nullptr;
    return Set(family ? family->Name : LoadText(TxModelNotRecognized));
}

int TCtrlCom::SplitFirmwareVersion(int &major, int &minor, int &build) const
{
    if (!Identified)
        return NotUpdated;
    // The version is one decimal number: 5203 splits into 5, 2 and 3, which FirmwareVersionText
    // shows as "F-5.2.03".
    const int v = m_ident.firmwareVersion;
    major = v / 1000;
    minor = (v % 1000) / 100;
    build = v % 100;
    return 0;
}

int TCtrlCom::FirmwareType(int &type) const
{
    // On this path `type` is left as it was, so callers have to check the result before using it.
    if (!Identified)
        return NotUpdated;
    type = m_ident.firmwareType;
    return 0;
}

int TCtrlCom::ModelNumber(int &n) const
{
    // Cleared first, so that a caller ignoring the result, as SerialNumberText does, still gets a
    // defined number.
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
    // Yes is -1 and no is 0, here and in IsRunning and IsDevelopMode, so compare with 0 and not
    // with 1. An unread status also gives 0: "no program" cannot be told from "not known" by this
    // value alone.
    return m_statusRead && (m_status[0] & 0x01) ? -1 : 0;
}

int TCtrlCom::IsRunning() const
{
    return m_statusRead && (m_status[0] & 0x02) ? -1 : 0;
}

int TCtrlCom::FailureCodes() const
{
    // The first generation reports 0 here whatever its third status byte holds.
    return m_statusRead && m_ident.generation >= 2 ? m_status[2] : 0;
}

int TCtrlCom::IsDevelopMode() const
{
    return m_statusRead && (m_status[1] & 0x10) ? -1 : 0;
}

// Builds the fourteen rows in a fixed order that the receiver has to know, as no row carries a
// label. With keptClock set, nothing here starts a read: the clock comes from the kept one and a
// missing program is not fetched.
QStringList ControllerDetailTexts(TCtrlCom &com, int station, bool keptClock)
{
    // The lambda returns a copy, not a reference to m_text. Without keptClock each of the three
    // clock rows makes its own read, so they can come from slightly different moments.
    const auto clock = [&](int kind) { return keptClock ? com.KeptClockText(kind) : com.ClockText(station, kind); };
    QStringList rows;
    // Many of these calls return the same m_text, so each row must be appended before the next is
    // asked for. C++17 guarantees this by evaluating the left side of << before the right.
    rows << com.ProgramText(1, !keptClock) << com.ClientIdText() << com.SerialNumberText() << com.FirmwareTypeText()
         << com.FirmwareVersionText() << com.ClockStateText() << clock(0) << clock(1) << clock(3)
         << com.MemorySizeText(2)
         << com.MemorySizeText(3) << com.MemorySizeText(0);
    QString text;
    com.DataFlashText(text);
    rows << text;
    com.BatteryText(text);
    rows << text;
    return rows;
}

void TCtrlCom::TakeIdentification(const TGIIPlcAccess &gii, int generation)
{
    // Must follow a successful ReadIdentification, which leaves its results in the access object;
    // the copies make this object independent of later reads there.
    m_ident = gii.Ident;
    if (generation == 2)
        m_setupGII = gii.GIISetupRecord;
    else if (generation == 3)
        m_setupDuo = gii.DuoSetupRecord;
    else
        m_setupGIII = gii.GIIISetupRecord;
    // The identification is taken before the first status, so the warnings are still pending then.
    // TakeStatus ends them, and later identifications no longer repeat this one.
    if (m_ident.generation != 4 && m_warningsPending && (m_ident.setupFlags & 1))
        Warn(WarnSetupInvalid);
}

void TCtrlCom::TakeIdentification(const IdBlockGI &id)
{
    SetupBaseGI setup;
    setup.fromBytes(QByteArray(m_programInfo.setupBase.data(), ProgramInfoGI::SetupBaseSize));
    // Starts from a fresh structure so that nothing of a controller identified earlier remains in
    // fields that are not filled below.
    m_ident = PlcIdentStruct {};
    m_ident.generation = 1;
    TControllerAccess::FillIdentification(setup, id, m_ident);
    // Set again after the call so that the generation is 1 whatever FillIdentification stored; the
    // first assignment makes it 1 while the call runs.
    m_ident.generation = 1;
}
