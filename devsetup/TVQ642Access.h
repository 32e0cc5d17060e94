#pragma once

#include "devsetup/DatagramLink.h"
#include "devsetup/Vq642Base.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <vector>

// Client of the VQ642 module protocol: finds modules by a broadcast search and reads,
// writes and restores their setup. Every request is sent to the target address and
// port (255.255.255.255:65530 unless set); a module's replies are taken only from the
// address and port its search reply came from. The owner receives 1044 (module found,
// wParam entry), 1045 (search tick, wParam 1) and 1046 (reply, wParam length). Waits
// go through the waiter its window hands over (`SetWaiter`), which looks again on
// every `replyArrived`; the owner keeps its buttons disabled meanwhile.
class TVQ642Access : public QObject
{
    Q_OBJECT
public:
    static constexpr int MsgFound = 1044;
    static constexpr int MsgSearchTick = 1045;
    static constexpr int MsgReply = 1046;
    static constexpr int MaxEntries = 32;
    static constexpr uint16_t DefaultPort = 65530;
    // Bound on the link thread's report that the socket opened (ready or failed).
    static constexpr int OpenReportMs = 5000;

    explicit TVQ642Access(QObject *owner);
    ~TVQ642Access() override;

    void SetWaiter(ReplyWaiter waiter) { m_wait = std::move(waiter); }
    void SetTarget(const QHostAddress &address, uint16_t port);
    QHostAddress TargetAddress() const { return m_target; }
    uint16_t TargetPort() const { return m_targetPort; }
    void SetSearchTime(int ms) { m_searchMs = ms; }

    bool Search();
    int FoundCount() const { return int(m_found.size()); }
    void SetCurrentEntry(int index) { m_current = index; }
    int CurrentEntry() const { return m_current; }
    QString FoundIpText() const;
    QString FoundMacText() const;
    QString FoundModelName() const;
    int FoundPort() const;
    int FoundFirmwareVersion() const;

    bool OpenLink();
    void CloseLink();
    // Sends `message` (up to 3 times unless `singleSend`) until a reply of at most
    // `capacity` bytes arrives from the expected module. 0 or -1.
    int Exchange(const QByteArray &message, bool singleSend, int timeoutMs, int capacity, QByteArray &reply);

    int ReadBlock(const QString &mac, char block, uint8_t *data, int count, int firstAddress);
    int WriteBlock(const QString &mac, char block, const QByteArray &data, int firstAddress);
    int ReadSetup(const QString &mac, Vq642Setup &setup);
    int WriteSetup(const QString &mac, const Vq642Setup &setup);
    int RestoreDefaults(const QString &mac);

signals:
    void replyArrived();

private:
    struct Entry
    {
        Vq642Found found;
        QHostAddress sender;
        quint16 senderPort = 0;
    };
    const Entry *current() const;
    void onReceived(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);
    void selectModule(const QString &mac);
    int Command(const QString &mac, char command, bool checked);
    void expectReply(const Vq642Expect &expect);
    bool answersEarlierRequest(const QByteArray &datagram) const;
    bool waitFor(const std::function<bool()> &done, int timeoutMs);

    QPointer<QObject> m_owner;
    ReplyWaiter m_wait;
    QThread m_thread;
    DatagramLink *m_link = nullptr;
    QHostAddress m_target{QHostAddress::Broadcast};
    uint16_t m_targetPort = DefaultPort;
    int m_searchMs = 2000;
    bool m_searching = false;
    bool m_opened = false;
    bool m_openReported = false;
    std::vector<Entry> m_found;
    int m_current = 0;
    // The module a request is meant for; null accepts any sender.
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    QByteArray m_reply;
    bool m_hasReply = false;
    // The request now waited for, and the last ones before it (a module answers a request
    // repeated after a late reply once more, maybe after the next request was sent).
    Vq642Expect m_expect;
    bool m_expecting = false;
    std::vector<Vq642Expect> m_earlier;
};
