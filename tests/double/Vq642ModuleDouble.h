#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QUdpSocket;

namespace testdouble {

// Ethernet modules of the VQ642 kind on loopback UDP: one socket answers the search
// for every module it holds and serves each module's blocks G, "1", "2", "3" by MAC
// (read, write, restore defaults, store, restart). Lives on the thread that creates
// it. Faults are injected per command letter: silence, a wrong echo, a cut reply,
// module status "3", a stray datagram from another port ahead of the reply, or the reply
// sent again in place of the next request's answer, which is lost (as a module answers
// once more a request repeated after its first answer came late).
class Vq642ModuleDouble : public QObject
{
public:
    enum class Fault { None, Silence, WrongEcho, CutReply, Status3, Stray, Twice };

    struct Module
    {
        std::array<uint8_t, 6> mac{};
        uint32_t ip = 0;  // first octet in the high byte
        uint16_t port = 65530;
        int16_t firmware = 1035;
        QString model;
        QByteArray blockG = QByteArray(80, '\0');
        std::array<QByteArray, 3> channels{QByteArray(22, '\0'), QByteArray(22, '\0'), QByteArray(22, '\0')};
        QByteArray defaultsG = QByteArray(80, '\0');
        int stores = 0;
        int restarts = 0;
        int restores = 0;
    };

    Vq642ModuleDouble();
    ~Vq642ModuleDouble() override;

    bool start();
    uint16_t port() const;

    // A module with a filled block G and channels; returns its index.
    int addModule(const QString &macText, const QString &ipText, const QString &owner);
    Module &module(int i) { return m_modules[size_t(i)]; }
    int moduleCount() const { return int(m_modules.size()); }

    // Applies `fault` to the next `times` requests whose letter is `command` (and, when
    // `block` is given, whose block is `block`); `times` -1: until cleared.
    void injectFault(Fault fault, char command, char block = 0, int times = 1);
    void clearFaults() { m_faults.clear(); }
    // Extra datagrams sent to whoever searches, ahead of the replies.
    void addSearchNoise(const QByteArray &datagram) { m_noise.push_back(datagram); }

    // The request texts received (letter, block, address, count), oldest first.
    const std::vector<QByteArray> &requests() const { return m_requests; }

private:
    struct FaultRule
    {
        Fault fault;
        char command;
        char block;
        int times;
    };
    void readPending();
    void handle(const QByteArray &d, const QHostAddress &from, quint16 port);
    Fault takeFault(char command, char block);
    void reply(QByteArray answer, Fault fault, const QHostAddress &to, quint16 port);

    QUdpSocket *m_socket = nullptr;
    QUdpSocket *m_stray = nullptr;
    std::vector<Module> m_modules;
    std::vector<FaultRule> m_faults;
    std::vector<QByteArray> m_noise;
    std::vector<QByteArray> m_requests;
    // The reply sent again when the next request arrives (Fault::Twice).
    QByteArray m_again;
    QHostAddress m_againTo;
    quint16 m_againPort = 0;
};

} // namespace testdouble
