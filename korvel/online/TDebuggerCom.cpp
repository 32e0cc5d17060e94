#include "korvel/online/TDebuggerCom.h"

#include "comm/AwaitedPauses.h"
#include "comm/ScpStatus.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "korvel/hardware/ImagePosition.h"
#include "korvel/ladder/TOperandDescription.h"
#include "platform/MessageEvent.h"
#include "support/AddressText.h"
#include "support/ByteBuffer.h"
#include "support/Texts.h"

#include <QPointer>
#include <QTimer>

#include <cmath>
#include <optional>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

QString formatted(int id, const QString &prefix)
{
    return LoadText(id).replace(QStringLiteral("%s"), prefix);
}

} // namespace

TDebuggerCom::TDebuggerCom(const DebuggerLinks &links, QObject *parent) : QObject(parent), m_links(links)
{
    m_families = {
        Family {TypeR, 0, 1, 60, 240, m_r.data(), m_rState.data()},
        Family {TypeM, 1, 2, 35, 480, reinterpret_cast<uint8_t *>(m_m.data()), m_mState.data()},
        Family {TypeD, 2, 4, 20, 960, reinterpret_cast<uint8_t *>(m_d.data()), m_dState.data()},
        Family {TypeL, 3, 4, 20, 960, reinterpret_cast<uint8_t *>(m_l.data()), m_lState.data()},
    };
    ResetWatch();
    m_timer = new QTimer(this);
    m_timer->setInterval(m_interval);
    connect(m_timer, &QTimer::timeout, this, &TDebuggerCom::OnPollTimer);
}

TDebuggerCom::~TDebuggerCom() = default;

void TDebuggerCom::SetPollInterval(int ms)
{
    if (ms <= 0)
        return;
    m_interval = ms;
    m_timer->setInterval(ms);
}

void TDebuggerCom::EnablePolling(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
}

bool TDebuggerCom::IsPolling() const
{
    return m_timer->isActive();
}

void TDebuggerCom::SetSmallDecimals(int n)
{
    if (n > 0)
        m_smallDecimals = n - 1;
}

void TDebuggerCom::SetLargeDecimals(int n)
{
    if (n > 0)
        m_largeDecimals = n - 1;
}

int TDebuggerCom::Station() const
{
    return m_links.scp ? m_links.scp->Station() : -1;
}

bool TDebuggerCom::LinkUp() const
{
    // Asked by the poll's tick and by what the window shows: never a request waited for
    // here. A station that answers but whose controller is not identified yet is
    // identified on the worker (one request at a time, not between a command's steps) and
    // counts as up once that has answered; an identification that failed is followed by
    // one tick that takes the link as down before the next is sent.
    TVelmScpPort *scp = m_links.scp;
    if (!scp || !m_links.port)
        return false;
    // Not answering: no request; the link is forgotten until the station answers again.
    if (!Answering())
        return scp->IsLinked();
    if (scp->Linked())
        return true;
    if (m_identifying || CommandRunning())
        return false;
    if (std::exchange(m_identifyFailed, false))
        return false;
    QPointer<TDebuggerCom> self(const_cast<TDebuggerCom *>(this));
    m_identifying = scp->IsLinkedAsync([self](bool linked) {
        if (!self)
            return;
        self->m_identifying = false;
        self->m_identifyFailed = !linked;
        // The poll goes on at once, after this answer's delivery, not at the next tick.
        if (linked)
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->PollNow();
            });
    });
    return false;
}

bool TDebuggerCom::Answering() const
{
    return m_links.scp && m_links.port && m_links.port->GetStationState(m_links.scp->Station()) == TMplComPort::StationOk;
}

TDebuggerCom::Family *TDebuggerCom::FamilyOf(int type)
{
    for (Family &f : m_families)
        if (f.type == type)
            return &f;
    return nullptr;
}

const TDebuggerCom::Family *TDebuggerCom::FamilyOf(int type) const
{
    return const_cast<TDebuggerCom *>(this)->FamilyOf(type);
}

int TDebuggerCom::HighestIndex(int type) const
{
    const Family *f = FamilyOf(type);
    return f ? m_highest[size_t(f->slot)] : -1;
}

uint8_t TDebuggerCom::StateByte(int type, int index) const
{
    const Family *f = FamilyOf(type);
    return f && index >= 0 && index < Elements ? f->state[index] : 0;
}

// ---- watch set --------------------------------------------------------------------------

void TDebuggerCom::ResetWatch()
{
    ++m_epoch;
    m_probes.clear();
    m_probeJoined = false;
    m_blocks = {};
    m_blockCount = 0;
    m_digitalWatch = m_analogWatch = false;
    m_rState.fill(0);
    m_mState.fill(0);
    m_lState.fill(0);
    m_dState.fill(0);
    m_highest.fill(-1);
}

int TDebuggerCom::AddWatch(int type, int index)
{
    if (Family *f = FamilyOf(type)) {
        if (index < 0 || index >= Elements)
            return 0;
        int32_t &highest = m_highest[size_t(f->slot)];
        // The image still holds what was read before (or nothing): the value counts as
        // stale until the next poll reads it, also after the link has come back.
        if (index <= std::max(highest, m_readable[size_t(f->slot)])) {
            f->state[index] = Waiting;
            highest = std::max(highest, int32_t(index));
            return 0;
        }
        // Whether the controller has that operand is asked on the worker; a station
        // known to be down is not asked (the link's return rebuilds the watch set).
        if (LinkUp()) {
            m_probes.push_back({type, index});
            StartProbe();
        }
        return 0;
    }
    if (type == TypeI || type == TypeO || type == TypeInWord || type == TypeOutWord) {
        m_digitalWatch = true;
        return 0;
    }
    if (type == TypeE || type == TypeS) {
        m_analogWatch = true;
        return 0;
    }
    return InvalidType;
}

void TDebuggerCom::StartProbe()
{
    if (m_probePending || !m_links.port)
        return;
    if (CommandRunning()) {
        QPointer<TDebuggerCom> self(this);
        m_held.push_back([self] {
            if (self)
                self->StartProbe();
        });
        return;
    }
    while (!m_probes.empty()) {
        const Probe probe = m_probes.front();
        m_probes.pop_front();
        Family *f = FamilyOf(probe.type);
        int32_t &highest = m_highest[size_t(f->slot)];
        if (probe.index <= std::max(highest, m_readable[size_t(f->slot)])) {
            f->state[probe.index] = Waiting;
            highest = std::max(highest, int32_t(probe.index));
            continue;
        }
        QPointer<TDebuggerCom> self(this);
        const int epoch = m_epoch;
        const int r = m_links.port->ReadOperandsAsync(
            Station(), f->slot, probe.index, 1, [self, probe, epoch](int r, const QByteArray &) {
                if (!self)
                    return;
                self->m_probePending = false;
                if (r == 0 && epoch == self->m_epoch) {
                    self->m_probeJoined = true;
                    Family *f = self->FamilyOf(probe.type);
                    int32_t &readable = self->m_readable[size_t(f->slot)];
                    readable = std::max(readable, int32_t(probe.index));
                    f->state[probe.index] = Waiting;
                    self->m_highest[size_t(f->slot)] = std::max(self->m_highest[size_t(f->slot)], int32_t(probe.index));
                }
                if (self->CommandRunning()) {
                    self->m_held.push_back([self, epoch] {
                        if (!self)
                            return;
                        self->StartProbe();
                        if (!self->m_probePending && epoch == self->m_epoch && self->m_probeJoined) {
                            self->m_probeJoined = false;
                            self->BuildBlocks();
                        }
                    });
                    return;
                }
                self->StartProbe();
                // The set is complete: its read blocks are built again with what joined.
                if (!self->m_probePending && epoch == self->m_epoch && self->m_probeJoined) {
                    self->m_probeJoined = false;
                    self->BuildBlocks();
                }
            });
        if (r == 0) {
            m_probePending = true;
            return;
        }
    }
}

int TDebuggerCom::BuildBlocks()
{
    m_blocks = {};
    m_blockCount = 0;
    for (int type : {int(TypeR), int(TypeM), int(TypeL), int(TypeD)}) {
        Family *f = FamilyOf(type);
        int32_t &highest = m_highest[size_t(f->slot)];
        highest = 0;
        for (int i = 0; i < Elements; ++i) {
            if (!f->state[i])
                continue;
            highest = i;
            if (m_blockCount >= MaxBlocks)
                return TooManyBlocks;
            Block &b = m_blocks[size_t(m_blockCount)];
            if (b.type == 0) {
                b = {type, uint16_t(i), 1};
                continue;
            }
            const int span = i - b.first + 1;
            const int gap = i - (b.first + b.count - 1);
            if (span <= f->maxSpan && gap <= f->maxGap) {
                b.count = uint16_t(span);
                continue;
            }
            ++m_blockCount;
            if (m_blockCount >= MaxBlocks)
                return TooManyBlocks;
            m_blocks[size_t(m_blockCount)] = {type, uint16_t(i), 1};
        }
        if (m_blockCount < MaxBlocks && m_blocks[size_t(m_blockCount)].type != 0)
            ++m_blockCount;
    }
    return 0;
}

// ---- polling ----------------------------------------------------------------------------

int TDebuggerCom::Poll()
{
    if (!m_timer->isActive() || !m_links.port)
        return 0;
    const bool up = LinkUp();
    // The station answers and its controller is being identified: a later tick tells.
    if (m_identifying)
        return 0;
    const int state = m_links.port->GetStationState(Station());
    const bool changed = state != m_lastLinkState;
    m_lastLinkState = state;
    if (changed && up) {
        platform::postMessage(m_links.mainWindow, MsgLinkBack, 0, 0);
        m_timer->setInterval(m_interval);
        return 0;
    }
    if (!up) {
        // The values read before the drop turn stale in the cycle that sees it, so that
        // none of them is shown as live during the slow poll that follows.
        MarkStale();
        if (changed) {
            LinkLost();
            return 0;
        }
        // The check waits on the port's worker, not here; one at a time.
        if (!m_checkPending) {
            QPointer<TDebuggerCom> self(this);
            m_checkPending = m_links.port->CheckStationAsync(Station(), [self](int) {
                if (self)
                    self->m_checkPending = false;
            }) == 0;
        }
        return 0;
    }
    // The reads of the previous cycle are still on the line: they tell.
    if (m_cyclePending)
        return 0;
    // No program there (or not known yet whether one is): its operands and images are
    // nowhere to be read; the status reads tell when one comes.
    if (m_programAbsent || m_presenceAwaited)
        return 0;
    auto steps = std::make_shared<std::vector<PollStep>>();
    TMplComPort *p = m_links.port;
    const int station = Station();
    for (int k = 0; k < m_blockCount; ++k) {
        const Block b = m_blocks[size_t(k)];
        Family *f = FamilyOf(b.type);
        if (!f) {
            steps->push_back({[](auto) { return int(InvalidType); }, {}, {}});
            break;
        }
        const int slot = f->slot;
        steps->push_back({[p, station, slot, b](auto done) { return p->ReadOperandsAsync(station, slot, b.first, b.count, done); },
                          [this, b](const QByteArray &bytes) {
                              Family *f = FamilyOf(b.type);
                              const qsizetype room = qsizetype(Elements - b.first) * f->size;
                              std::memcpy(f->image + size_t(b.first) * size_t(f->size), bytes.constData(),
                                          size_t(std::min(bytes.size(), room)));
                              uint8_t *state = f->state + b.first;
                              if (state[0] == 0) {
                                  std::memset(state, 255, b.count);
                              } else {
                                  for (int i = 0; i < b.count; ++i)
                                      if (state[i] == Waiting)
                                          state[i] = 255;
                              }
                          },
                          {}});
    }
    // The images' places come from the bases: without them nothing of the images is read.
    if (m_digitalWatch && m_basesRead)
        AddDigitalSteps(*steps);
    if (m_analogWatch && m_basesRead)
        AddAnalogSteps(*steps);
    m_cyclePending = true;
    RunStep(steps, 0, m_epoch);
    return 0;
}

void TDebuggerCom::LinkLost()
{
    m_lastLinkState = TMplComPort::StationFailed;
    ControllerChanged();
    m_timer->setInterval(SlowPollMs);
}

void TDebuggerCom::MarkStale()
{
    m_ioFresh = false;
    for (int k = 0; k < m_blockCount; ++k) {
        const Block &b = m_blocks[size_t(k)];
        Family *f = FamilyOf(b.type);
        if (f && f->state[b.first] == 255)
            std::memset(f->state + b.first, 0, b.count);
    }
}

void TDebuggerCom::RunStep(std::shared_ptr<std::vector<PollStep>> steps, size_t k, int epoch)
{
    // The cycle's values land together when its last read has answered (or the reads
    // before a failure, as far as they went), so that a view never shows half a cycle. A
    // cycle the controller did not answer leaves every value unknown rather than the
    // last picture shown as live.
    const auto finish = [this, steps, epoch](int r, size_t answered) {
        if (TMplComPort::StationUnreachable(r)) {
            MarkStale();
            // The next tick tells the station's return, however soon it answers again.
            if (m_lastLinkState != TMplComPort::StationFailed)
                LinkLost();
        } else {
            if (epoch == m_epoch)
                for (size_t i = 0; i < answered; ++i)
                    if ((*steps)[i].apply)
                        (*steps)[i].apply((*steps)[i].reply);
            if (r == 0)
                m_ioFresh = true;
        }
        FinishCycle(r);
    };
    if (k >= steps->size())
        return finish(0, k);
    QPointer<TDebuggerCom> self(this);
    const int r = (*steps)[k].post([self, steps, k, epoch, finish](int r, const QByteArray &bytes) {
        if (!self)
            return;
        if (r != 0)
            return finish(r, k);
        (*steps)[k].reply = bytes;
        // The next read waits for a running command: it goes out after the command's steps.
        if (self->CommandRunning()) {
            self->m_held.push_back([self, steps, k, epoch] {
                if (self)
                    self->RunStep(steps, k + 1, epoch);
            });
            return;
        }
        self->RunStep(steps, k + 1, epoch);
    });
    if (r != 0)
        finish(r, k);
}

void TDebuggerCom::FinishCycle(int r)
{
    m_cyclePending = false;
    m_lastPollResult = r;
    platform::postMessage(m_links.mainWindow, MsgPollResult, r, 0);
    if (m_pollAgain) {
        m_pollAgain = false;
        // After this answer's delivery has ended, not inside it.
        QPointer<TDebuggerCom> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->PollNow();
        });
    }
}

void TDebuggerCom::OnPollTimer()
{
    // A tick that falls inside a command comes when it ends, once.
    if (CommandRunning()) {
        if (!m_pollHeld) {
            m_pollHeld = true;
            QPointer<TDebuggerCom> self(this);
            m_held.push_back([self] {
                if (!self)
                    return;
                self->m_pollHeld = false;
                if (self->IsPolling())
                    self->OnPollTimer();
            });
        }
        return;
    }
    const bool running = m_cyclePending;
    const int r = Poll();
    // A cycle that started posts its result when its last read answers.
    if (running || !m_cyclePending)
        platform::postMessage(m_links.mainWindow, MsgPollResult, r, 0);
}

void TDebuggerCom::PollNow()
{
    if (!IsPolling())
        return;
    if (m_cyclePending) {
        m_pollAgain = true;
        return;
    }
    OnPollTimer();
}

TDebuggerCom::PollStep TDebuggerCom::MemoryStep(uint16_t at, int bytes, std::function<void(const QByteArray &)> apply)
{
    TMplComPort *p = m_links.port;
    const int station = Station();
    return {[p, station, at, bytes](auto done) { return p->ReadMemoryAsync(station, at, bytes, done); }, std::move(apply), {}};
}

void TDebuggerCom::AddDigitalSteps(std::vector<PollStep> &steps)
{
    if (Gen1()) {
        const int words = HeaderWord(308) + HeaderWord(314);
        if (words == 0)
            return;
        if (words > DigitalWordsGI) {
            steps.push_back({[](auto) { return int(DigitalOverflow); }, {}, {}});
            return;
        }
        steps.push_back(MemoryStep(HeaderWord(306), words * 2, [this](const QByteArray &bytes) {
            const LeReader in(bytes);
            for (int w = 0; w < int(bytes.size() / 2) && w < DigitalWordsGI; ++w)
                m_digitalGI[size_t(w)] = in.u16At(2 * w);
        }));
        return;
    }
    // Point counts beyond the local images are read only as far as the images reach.
    const auto bytesFor = [](int points) { return std::min((points + 7) / 8, int(DigitalImageBytes)); };
    const auto into = [](std::array<uint8_t, DigitalImageBytes> &image) {
        return [&image](const QByteArray &bytes) {
            std::memcpy(image.data(), bytes.constData(), size_t(std::min(bytes.size(), qsizetype(image.size()))));
        };
    };
    if (IoWord(0) != 0)
        steps.push_back(MemoryStep(uint16_t(IoWord(2) + IoWord(1)), bytesFor(IoWord(0)), into(m_inputs)));
    if (IoWord(3) != 0)
        steps.push_back(MemoryStep(uint16_t(IoWord(5) + IoWord(4)), bytesFor(IoWord(3)), into(m_outputs)));
}

void TDebuggerCom::AddAnalogSteps(std::vector<PollStep> &steps)
{
    if (Gen1()) {
        const int words = HeaderWord(230) * 8 + HeaderWord(236) * 4;
        if (words == 0)
            return;
        if (words > AnalogWordsGI) {
            steps.push_back({[](auto) { return int(InspectFull); }, {}, {}});
            return;
        }
        const uint16_t at = HeaderWord(230) != 0 ? HeaderWord(228) : HeaderWord(234);
        steps.push_back(MemoryStep(at, words * 2, [this](const QByteArray &bytes) {
            const LeReader in(bytes);
            for (int w = 0; w < int(bytes.size() / 2) && w < AnalogWordsGI; ++w)
                m_analogGI[size_t(w)] = in.u16At(2 * w);
        }));
        return;
    }
    const int in = SpecWord(14), out = SpecWord(20);
    if (in > AnalogImageWords || out > AnalogImageWords) {
        steps.push_back({[](auto) { return -1; }, {}, {}});
        return;
    }
    const auto into = [](std::array<int16_t, AnalogImageWords> &image) {
        return [&image](const QByteArray &bytes) {
            const LeReader in(bytes);
            for (int w = 0; w < int(bytes.size() / 2) && w < AnalogImageWords; ++w)
                image[size_t(w)] = in.i16At(2 * w);
        };
    };
    if (in != 0)
        steps.push_back(MemoryStep(SpecWord(18), in * 2, into(m_analogIn)));
    if (out != 0)
        steps.push_back(MemoryStep(SpecWord(24), out * 2, into(m_analogOut)));
}

// ---- values -----------------------------------------------------------------------------

int TDebuggerCom::BitValue(int type, int index, int &out) const
{
    out = 0;
    if (type == TypeR) {
        if (index < 0 || index > m_highest[0] || index >= Elements)
            return InvalidContact;
        out = m_r[size_t(index)];
        if (m_rState[size_t(index)] == 0)
            return InvalidContact;
        if (out != 0)
            out = 255;
        return 0;
    }
    if (type != TypeI && type != TypeO)
        return InvalidType;
    if (index < 0)
        return InvalidIo;
    bool set = false;
    if (Gen1()) {
        const int limit = (type == TypeI ? HeaderWord(308) : HeaderWord(314)) * 16;
        const int word = index / 16 + (type == TypeO ? HeaderWord(308) : 0);
        if (index >= limit || word >= DigitalWordsGI)
            return InvalidIo;
        set = m_digitalGI[size_t(word)] & (1u << (index % 16));
    } else {
        if (index / 8 >= DigitalImageBytes)
            return InvalidIo;
        const auto &image = type == TypeI ? m_inputs : m_outputs;
        set = image[size_t(index / 8)] & (1u << (index % 8));
    }
    out = set ? 255 : 0;
    return 0;
}

bool TDebuggerCom::IsFresh(int type, int index) const
{
    // A controller without the program holds none of its values.
    if (m_programAbsent || m_presenceAwaited)
        return false;
    if (const Family *f = FamilyOf(type))
        return index >= 0 && index < Elements && f->state[index] == 255;
    return m_ioFresh && m_basesRead && !m_imagesAwaitRun;
}

bool TDebuggerCom::StateKnown() const
{
    // The state the last status read gave holds while the link does; lost, it is
    // unknown until a status read of the controller that answers then.
    return m_stateRead && !m_presenceAwaited && LinkUp();
}

int TDebuggerCom::Decimals(double x) const
{
    return (x > -10 && x < 10) ? m_smallDecimals : m_largeDecimals;
}

QString TDebuggerCom::FloatText(const QString &prefix, double x, int mode) const
{
    // The C library's rounding, as the texts have always shown it.
    char text[400];
    if (mode == 3)
        std::snprintf(text, sizeof text, "%f", x);
    else
        std::snprintf(text, sizeof text, "%.*f", int(Decimals(x)), x);
    return prefix + QString::fromLatin1(text);
}

int TDebuggerCom::AnalogWord(int type, int index, bool &found) const
{
    found = false;
    if (index < 0)
        return 0;
    if (Gen1()) {
        const int w = type == TypeE ? index : HeaderWord(230) * 8 + index;
        if (w >= AnalogWordsGI)
            return 0;
        found = true;
        return int16_t(m_analogGI[size_t(w)]);
    }
    int offset = -1;
    const int kind = type == TypeE ? 4002 : 4003;
    const int model = m_links.modelNumber;
    if (GenIII()) {
        const QByteArray list = m_programBase.mid(302);
        if (model == 720)
            offset = R4NG3OperandOffset(list, kind, index);
        else if (model == 902)
            offset = KYV19XOperandOffset(list, kind, index);
        else
            offset = index;
    } else {
        const QByteArray list = m_programBase.mid(397);
        if (model == 950)
            offset = YOKT990OperandOffset(list, kind, index);
        else if (model == 700 || model == 720)
            offset = R4NOperandOffset(list, kind, index);
        else
            offset = KYV170OperandOffset(list, kind, index);
    }
    if (offset < 0 || offset >= AnalogImageWords)
        return 0;
    found = true;
    return (type == TypeE ? m_analogIn : m_analogOut)[size_t(offset)];
}

QString TDebuggerCom::ValueText(int type, int index, int mode)
{
    const QString stale = QStringLiteral("?");
    const QString invalid = LoadText(40289);
    if (const Family *f = FamilyOf(type)) {
        if (index < 0 || index >= Elements || index > m_highest[size_t(f->slot)])
            return invalid;
        const QString prefix = IsFresh(type, index) ? QString() : stale;
        switch (type) {
        case TypeR: {
            const uint8_t v = m_r[size_t(index)];
            return formatted(v == 255 ? 40285 : v == 0 ? 40286 : 40287, prefix);
        }
        case TypeM:
            if (mode == 1)
                return prefix + QString::asprintf("%04Xh", unsigned(uint16_t(m_m[size_t(index)])));
            return prefix + QString::number(m_m[size_t(index)]);
        case TypeL:
            if (mode == 1)
                return prefix + QString::asprintf("%08Xh", unsigned(m_l[size_t(index)]));
            return prefix + QString::number(m_l[size_t(index)]);
        default: {
            const double x = m_d[size_t(index)];
            if (!std::isfinite(x))
                return LoadText(40288);
            return FloatText(prefix, x, mode);
        }
        }
    }
    // The images of the inputs and outputs: known while the last cycle read them and
    // the link holds.
    const bool up = IsFresh(type, index) && LinkUp();
    switch (type) {
    case TypeI:
    case TypeO: {
        int v = 0;
        if (BitValue(type, index, v) != 0)
            return invalid;
        return formatted(v == 255 ? 40285 : v == 0 ? 40286 : 40287, up ? QString() : stale);
    }
    case TypeE:
    case TypeS: {
        bool found = false;
        const int v = AnalogWord(type, index, found);
        const QString prefix = (found && up) ? QString() : stale;
        if (mode == 1)
            return prefix + QString::asprintf("%04Xh", unsigned(uint16_t(v)));
        return prefix + QString::number(v);
    }
    case TypeK:
    case TypeQ:
    case TypeY:
    case TypeW: {
        QString tag;
        int flags = 0;
        int32_t value = 0;
        if (!m_links.operands || m_links.operands->GetConstant(type, index, tag, flags, value) != 0)
            return invalid;
        if (type == TypeW)
            return QString::asprintf("W%04d", index);
        if (type == TypeK)
            return (flags & OperandDescEntry::HexMark) || mode == 1 ? QString::asprintf("%04Xh", unsigned(uint16_t(value)))
                                            : QString::number(value);
        if (type == TypeQ) {
            float q = 0;
            std::memcpy(&q, &value, 4);
            return FloatText(QString(), q, 0);
        }
        if ((flags & OperandDescEntry::HexMark) || mode == 1)
            return QString::asprintf("%08Xh", unsigned(value));
        if (flags & OperandDescEntry::AddressMark)
            return IpToText(uint32_t(value)).left(80);
        return QString::number(value);
    }
    case TypeX: return QString::asprintf("X%04d", index);
    case TypeInWord:
    case TypeOutWord: {
        if (index < 0)
            return invalid;
        const int w = index / 16;
        unsigned v = 0;
        if (Gen1()) {
            const int at = w + (type == TypeOutWord ? HeaderWord(218) : 0);
            if (at >= DigitalWordsGI)
                return invalid;
            v = m_digitalGI[size_t(at)];
        } else {
            if (2 * w + 1 >= DigitalImageBytes)
                return invalid;
            const auto &image = type == TypeInWord ? m_inputs : m_outputs;
            v = LeReader(image.data(), qsizetype(image.size())).u16At(2 * w);
        }
        return (up ? QString() : stale) + QString::asprintf("%04Xh", v);
    }
    default: return invalid;
    }
}

// ---- commands ---------------------------------------------------------------------------

int TDebuggerCom::RunCommand(const std::function<int()> &command)
{
    // The window may go while a step waits: a shared engine stays until the command has
    // ended; any other is not touched once freed.
    const std::shared_ptr<TDebuggerCom> keep = weak_from_this().lock();
    QPointer<TDebuggerCom> self(this);
    TMplComPort::AwaitScope awaited(m_links.port);
    // The access object's pauses (a command area polled for its answer) wait the same
    // way. The access object is the supervisor's: it is left alone once the session went.
    TGIIPlcAccess *gii = m_links.scp ? m_links.gii : nullptr;
    std::optional<AwaitedPauses> pauses;
    pauses.emplace(m_links.port, std::initializer_list<AwaitedPauses::Pause *> {gii ? &gii->Sleep : nullptr},
                   m_links.scp);
    if (++m_commands == 1)
        emit CommandStateChanged(true);
    const int r = command();
    pauses.reset();
    if (!self)
        return r;
    if (--m_commands == 0) {
        emit CommandStateChanged(false);
        // Held work may start another command: each runs when the one before has ended.
        std::vector<std::function<void()>> held;
        held.swap(m_held);
        for (size_t i = 0; i < held.size(); ++i) {
            if (!self)
                return r;
            if (self->CommandRunning()) {
                self->m_held.insert(self->m_held.begin(), held.begin() + qsizetype(i), held.end());
                break;
            }
            held[i]();
        }
    }
    return r;
}

void TDebuggerCom::WhenIdle(std::function<void()> task)
{
    if (CommandRunning())
        m_held.push_back(std::move(task));
    else
        task();
}

int TDebuggerCom::ToggleContact(int index)
{
    // A station that does not answer is not asked; one whose controller is not identified
    // yet is identified as the command's first step, waited for as its other steps are.
    TVelmScpPort *scp = m_links.scp;
    if (!LinkUp() && !Answering())
        return NotConnected;
    if (index < 0 || index >= Elements)
        return InvalidContact;
    return RunCommand([this, scp, index] {
        if (!scp->IsLinked())
            return int(NotConnected);
        m_lastWriteSent = false;
        uint8_t value = 0;
        int r = m_links.port->ReadROperands(Station(), index, false, &value, 1);
        if (r != 0)
            return r;
        value = value == 0 ? 255 : 0;
        m_r[size_t(index)] = value;
        m_lastWriteSent = true;
        return m_links.port->WriteROperands(Station(), index, false, &value, 1);
    });
}
