/*
 * Turns each caller operation into a package that travels from the pool to the worker and back. An
 * operation takes a package, fills its block, text or settings, posts it through PostRequest,
 * reads the answer out of the same package and hands it to FinishPackage. Two slot arrays of equal
 * size track ownership, a null entry being an empty slot, and they need no lock because one thread
 * uses them. The flags posted, done and abandoned are shared with the worker and are touched here
 * only under the package's handOver lock. A worker and a zero start error must be set before a
 * request can go out.
 */
#include "comm/TScpThreadLayer.h"

#include "comm/EScp.h"
#include "comm/ScpStatus.h"
#include "comm/TScpDataPack.h"
#include "comm/TScpThread.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int WinInvalidThreadId = 1444;

// Link states reported by synchronous modem requests: 1 after a successful hang-up, check or
// reset, 4 after a successful dial, 7 after a failure of any of them.
constexpr int LinkReady = 1;
constexpr int LinkConnected = 4;
constexpr int LinkFailure = 7;
} // namespace

TScpThreadLayer::TScpThreadLayer(QObject *mainWindow)
    : m_mainWindow(mainWindow)
{
    SetPoolSize(DefaultPoolSize);
}

TScpThreadLayer::~TScpThreadLayer()
{
    SetPoolSize(0);
}

void TScpThreadLayer::LinkStateEvent(int)
{
}

int TScpThreadLayer::MaxDataFrameLen() const
{
    return m_worker ? m_worker->MaxDataFrameLen() : ScpCommSettings::Defaults().MAX_DATA_FRAME_LEN;
}

bool TScpThreadLayer::ServerMode() const
{
    return m_worker && m_worker->ServerMode();
}

// ---- pool -------------------------------------------------------------------------

void TScpThreadLayer::SetPoolSize(int n)
{
    // Deleting a null slot is harmless, so packages that are out on loan need no test here.
    for (TScpDataPack *p : m_free)
        delete p;
    for (TScpDataPack *p : m_busy) {
        if (!p)
            continue;
        QMutexLocker lock(&p->handOver);
        // Set under the lock together with the test of done, so the worker's completion falls
        // either wholly before or wholly after this decision. Package pointers obtained earlier
        // must not be used once the pool has been resized.
        p->abandoned = true;
        const bool workerHasIt = p->posted && !p->done;
        lock.unlock();
        // A package still in a running worker's hands is left to it (never signalled,
        // since it is abandoned) rather than freed under it.
        if (!workerHasIt)
            delete p;
    }
    m_free.clear();
    m_busy.clear();
    m_poolSize = std::max(0, n);
    for (int i = 0; i < m_poolSize; ++i)
        m_free.push_back(new TScpDataPack);
    m_busy.assign(size_t(m_poolSize), nullptr);
}

// Returns timed-out packages to the free list once the worker has marked them done. It runs at the
// start of each TakePackage, so a late completion needs no notification of its own.
void TScpThreadLayer::ReclaimAbandoned()
{
    for (TScpDataPack *&slot : m_busy) {
        if (!slot)
            continue;
        TScpDataPack *p = slot;
        QMutexLocker lock(&p->handOver);
        if (!(p->abandoned && p->done))
            continue;
        lock.unlock();
        auto freeSlot = std::find(m_free.begin(), m_free.end(), nullptr);
        if (freeSlot == m_free.end())
            return;
        *freeSlot = p;
        slot = nullptr;
    }
}

// Moves a package from a free slot to a busy one and clears what its last use left. Throws EScp
// when none is free, which also happens while all packages are held by unfinished or abandoned
// requests.
TScpDataPack *TScpThreadLayer::TakePackage()
{
    ReclaimAbandoned();
    auto it = std::find_if(m_free.begin(), m_free.end(), [](TScpDataPack *p) { return p != nullptr; });
    if (it == m_free.end())
        throw EScp(ScpStatus::NoPackage);
    TScpDataPack *p = *it;
    auto busy = std::find(m_busy.begin(), m_busy.end(), nullptr);
    if (busy == m_busy.end())
        throw EScp(ScpStatus::ListFull);
    *it = nullptr;
    p->Clear();
    *busy = p;
    return p;
}

void TScpThreadLayer::ReleasePackage(TScpDataPack *pack)
{
    auto it = pack ? std::find(m_busy.begin(), m_busy.end(), pack) : m_busy.end();
    if (it == m_busy.end())
        throw EScp(ScpStatus::NoPackage);
    {
        // A package whose wait timed out may still be in the worker's hands: it stays
        // busy until the worker is done, and TakePackage reclaims it then.
        QMutexLocker lock(&pack->handOver);
        if (pack->abandoned && !pack->done)
            return;
    }
    auto freeSlot = std::find(m_free.begin(), m_free.end(), nullptr);
    if (freeSlot == m_free.end())
        throw EScp(ScpStatus::ListFull);
    *it = nullptr;
    *freeSlot = pack;
}

bool TScpThreadLayer::IsBusy(const TScpDataPack *pack) const
{
    return pack && std::find(m_busy.begin(), m_busy.end(), pack) != m_busy.end();
}

// Unlike ReleasePackage, tolerates a package that is no longer busy: PostRequest has already
// released it when posting failed, and a second release would throw.
void TScpThreadLayer::FinishPackage(TScpDataPack *pack)
{
    if (!IsBusy(pack))
        return;
    {
        QMutexLocker lock(&pack->handOver);
        if (pack->abandoned)
            return; // taken back by the pool once the worker is done with it
    }
    ReleasePackage(pack);
}

int TScpThreadLayer::FreeCount() const
{
    return int(std::count_if(m_free.begin(), m_free.end(), [](TScpDataPack *p) { return p != nullptr; }));
}

int TScpThreadLayer::BusyCount() const
{
    return int(std::count_if(m_busy.begin(), m_busy.end(), [](TScpDataPack *p) { return p != nullptr; }));
}

// ---- posting ----------------------------------------------------------------------

int TScpThreadLayer::SyncWaitMs() const
{
    if (!m_worker)
        return 4 * m_extraWait;
    // With a response time-out of 1000 ms, 3 retries and an extra wait of 4000 ms the result is 3
    // * 1000 + 4000 = 7000 ms; server mode adds M_SERVER_TMO. If the timings add up to 0, four
    // times the extra wait is used, here 16000 ms.
    const ScpLinkTimings t = m_worker->LinkTimings();
    int wait = t.pcpsScpRespTmo * t.pcpsScpComRetry;
    if (m_worker->ServerMode())
        wait += t.M_SERVER_TMO;
    return wait != 0 ? wait + m_extraWait : 4 * m_extraWait;
}

int TScpThreadLayer::PostRequest(int requestCode, TScpDataPack *pack, bool async)
{
    // The start error is -1 until the owner sets it, so requests are refused before that. These
    // early returns leave the package busy, and the caller has to release it.
    if (m_startError != 0)
        return m_startError;
    if (!m_worker)
        return -1;
    if (!pack)
        return ScpStatus::NullPackage;
    ScpRequestBlock &b = pack->block;
    b.blockLength = ScpRequestBlock::Size;
    b.sequence = ++m_sequence;
    b.requestCode = requestCode;
    b.async = async ? 1 : 0;
    b.result = ScpStatus::NotProcessed;
    b.abandoned = 0;
    // A package whose caller named its own receiver keeps it.
    if (!pack->completionTarget)
        pack->completionTarget = m_completionTarget;
    b.completionThreadId = pack->completionTarget ? 1 : 0;
    b.timings = m_worker->LinkTimings();
    {
        // The flags must be reset before Post: the worker may finish the request before Post
        // returns, and a later reset would wipe out its done mark.
        QMutexLocker lock(&pack->handOver);
        pack->posted = true;
        pack->done = false;
        pack->abandoned = false;
    }
    if (!m_worker->Post(pack)) {
        {
            QMutexLocker lock(&pack->handOver);
            pack->posted = false;
        }
        ReleasePackage(pack);
        // 1444 is 5A4h, so the caller gets 800005A4h. The package is already back in the pool at
        // this point.
        return int(0x80000000u | WinInvalidThreadId);
    }
    if (async)
        return 0;
    // The wait can expire just as the worker completes. Done is therefore checked again under the
    // lock, and a request that made it in time still returns its real result.
    if (!pack->event.Wait(SyncWaitMs())) {
        QMutexLocker lock(&pack->handOver);
        if (!pack->done) {
            // The worker may still run it: the package stays out of the pool until
            // the worker is done.
            pack->abandoned = true;
            return ScpStatus::ThreadTimeout;
        }
    }
    return b.result;
}

int TScpThreadLayer::PostCommand(int station, int command, bool async, int replySize, uint8_t *reply, int &count,
                                 const uint8_t *request)
{
    // Checked before a package is taken, so this return has nothing to release.
    if (count < 0 || count > ScpRequestBlock::DataSize || (count > 0 && !request))
        return ScpStatus::FieldOverflow;
    TScpDataPack *pack = TakePackage();
    ScpRequestBlock &b = pack->block;
    b.station = station;
    b.command = command;
    b.replyBufferSize = replySize;
    b.dataLength = count;
    if (async) {
        // Kept apart from the data, which also carries the reply, so that HandleAsyncReply can
        // tell a read handler what was asked. A request starting 0A 01 05 gives first index 10 + 1
        // * 256 = 266 and count 5.
        b.firstIndex = count >= 2 ? int(LeReader(request, count).u16At(0)) : 0;
        b.operandCount = count > 2 ? request[2] : 0;
    }
    if (count > 0)
        std::memcpy(b.data.data(), request, size_t(count));
    int r = PostRequest(ScpRqTransaction, pack, async);
    if (!async && r == 0) {
        // dataLength now holds the reply length. An empty reply needs no buffer, and count keeps
        // the request length unless the whole call succeeds.
        const int n = b.dataLength;
        if (n != 0) {
            if (!reply)
                r = ScpStatus::NullPackage;
            else if (n < 0 || n > replySize || n > ScpRequestBlock::DataSize)
                r = ScpStatus::ReplyBuffer;
            else
                std::memcpy(reply, b.data.data(), size_t(n));
        }
        if (r == 0)
            count = n;
    }
    // An asynchronous request that was posted stays busy until TakeCompleted gets it back.
    if (!async || r != 0)
        FinishPackage(pack);
    return r;
}

bool TScpThreadLayer::TakeCompleted(TScpDataPack *pack, ScpRequestBlock &block)
{
    // A completion that does not belong to this pool (a stale one) is ignored.
    if (!IsBusy(pack))
        return false;
    // Copied before the release, because the next TakePackage may clear and reuse the package,
    // even from within the completion handler.
    block = pack->block;
    ReleasePackage(pack);
    return true;
}

int TScpThreadLayer::HandleAsyncReply(TScpDataPack *pack)
{
    ScpRequestBlock b;
    if (!TakeCompleted(pack, b))
        return -1;
    const ReadHandler *read = nullptr;
    // Commands 144 to 146 go only to their own read handler; when that is not set the result is -1
    // and OnReply is not tried.
    switch (b.command) {
    case 144: read = &OnReadR; break;
    case 145: read = &OnReadM; break;
    case 146: read = &OnReadD; break;
    default: break;
    }
    int result = -1;
    if (read) {
        if (*read)
            result = (*read)(b, b.firstIndex, b.operandCount);
    } else if (OnReply) {
        result = OnReply(b);
    }
    return result;
}

// ---- operations -------------------------------------------------------------------

int TScpThreadLayer::OpenPort(const QString &settingsFile)
{
    TScpDataPack *pack = TakePackage();
    pack->text = settingsFile;
    const int r = PostRequest(ScpRqOpen, pack, false);
    if (r == 0) {
        // The timings that came back with the open become the ones later requests carry and
        // SyncWaitMs computes with.
        m_worker->SetLinkTimings(pack->block.timings);
        m_statistics = pack->statistics;
    }
    FinishPackage(pack);
    return r;
}

int TScpThreadLayer::ClosePort()
{
    TScpDataPack *pack = TakePackage();
    const int r = PostRequest(ScpRqClose, pack, false);
    // Set whatever the result, and directly, so neither LinkStateEvent nor OnLinkState is called.
    m_linkState = 0;
    FinishPackage(pack);
    return r;
}

int TScpThreadLayer::ReadCommSettings(const QString &fileName, ScpCommSettings &record)
{
    record = ScpCommSettings{};
    TScpDataPack *pack = TakePackage();
    pack->text = fileName;
    const int r = PostRequest(ScpRqReadSettings, pack, false);
    // After a timed-out wait the worker may still be writing the record.
    if (r != ScpStatus::ThreadTimeout)
        record = pack->settings;
    if (r == 0)
        m_worker->SetLinkTimings(record.Timings());
    FinishPackage(pack);
    return r;
}

int TScpThreadLayer::WriteCommSettings(const QString &fileName, const ScpCommSettings &record)
{
    TScpDataPack *pack = TakePackage();
    pack->settings = record;
    pack->text = fileName;
    const int r = PostRequest(ScpRqWriteSettings, pack, false);
    FinishPackage(pack);
    return r;
}

int TScpThreadLayer::RunModemRequest(int code, const QString &phone, bool async, int extraWait, int okState)
{
    if (ServerMode())
        return -1;
    const int saved = m_extraWait;
    // SyncWaitMs reads m_extraWait, so the longer modem wait is swapped in for this one request
    // and restored on every path, including when TakePackage throws.
    m_extraWait = extraWait;
    TScpDataPack *pack = nullptr;
    int r;
    try {
        pack = TakePackage();
        pack->text = phone;
        r = PostRequest(code, pack, async);
    } catch (...) {
        m_extraWait = saved;
        throw;
    }
    m_extraWait = saved;
    // Only a synchronous request changes the link state here; a posted asynchronous one leaves
    // both the state and the package to its completion.
    if (!async) {
        SetLinkState(r == 0 ? okState : LinkFailure);
        FinishPackage(pack);
    } else if (r != 0) {
        FinishPackage(pack);
    }
    return r;
}

ScpLinkTimings TScpThreadLayer::WorkerTimings() const
{
    return m_worker ? m_worker->LinkTimings() : ScpLinkTimings{};
}

int TScpThreadLayer::DialModem(const QString &phone, bool async)
{
    // With a connect time-out of 60000, a fast response of 2000 and a base wait of 4000 the extra
    // wait is 66000 ms, to which SyncWaitMs adds response time-out times retries.
    const ScpLinkTimings t = WorkerTimings();
    return RunModemRequest(ScpRqDial, phone, async, t.pcpsModemConnectTmo + t.pcpsModemFastResponse + m_baseWait,
                           LinkConnected);
}

int TScpThreadLayer::HangUpModem(bool async)
{
    const ScpLinkTimings t = WorkerTimings();
    return RunModemRequest(ScpRqHangUp, {}, async, t.pcpsModemDiscTmo + t.pcpsShortModemTmo + m_baseWait, LinkReady);
}

int TScpThreadLayer::CheckModem(bool async)
{
    const ScpLinkTimings t = WorkerTimings();
    return RunModemRequest(ScpRqCheckModem, {}, async, t.pcpsModemFastResponse + m_baseWait, LinkReady);
}

int TScpThreadLayer::ResetModem(bool async)
{
    const ScpLinkTimings t = WorkerTimings();
    return RunModemRequest(ScpRqResetModem, {}, async, t.pcpsModemFastResponse + m_baseWait, LinkReady);
}

bool TScpThreadLayer::IsModemLink()
{
    if (ServerMode())
        return false;
    TScpDataPack *pack = TakePackage();
    const int r = PostRequest(ScpRqReadModemState, pack, false);
    // A failed or timed-out query counts as no modem.
    const bool modem = r == 0 && pack->block.intParam != 0;
    FinishPackage(pack);
    return modem;
}

int TScpThreadLayer::GetRespTmo() const
{
    return WorkerTimings().pcpsScpRespTmo;
}

void TScpThreadLayer::SetRespTmo(int ms)
{
    if (m_worker) {
        ScpLinkTimings t = m_worker->LinkTimings();
        t.pcpsScpRespTmo = ms;
        m_worker->SetLinkTimings(t);
    }
    // The time-out enters the wait twice: 1000 ms with 3 retries and a base of 4000 gives 3 * 1000
    // + 5000 = 8000 ms. A later SetBaseWait drops this share again.
    m_extraWait = ms + m_baseWait;
}

int TScpThreadLayer::GetComRetry() const
{
    return WorkerTimings().pcpsScpComRetry;
}

void TScpThreadLayer::SetComRetry(int retries)
{
    if (!m_worker)
        return;
    ScpLinkTimings t = m_worker->LinkTimings();
    t.pcpsScpComRetry = retries;
    m_worker->SetLinkTimings(t);
}

void TScpThreadLayer::SetLinkState(int linkState)
{
    // Stored first, so that both notifications already see the new value through LinkState.
    m_linkState = linkState;
    LinkStateEvent(linkState);
    if (OnLinkState)
        OnLinkState(this, linkState);
}
