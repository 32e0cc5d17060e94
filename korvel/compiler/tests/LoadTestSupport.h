#pragma once

// Support of the load tests: a message presenter that records what it shows, a log of
// the driver's posted messages, and a controller double on a pty behind the
// environment's port and access objects.

#include "comm/ControllerSession.h"
#include "comm/TControllerAccess.h"
#include "comm/TGIIPlcAccess.h"
#include "comm/tests/ControllerAccessFixture.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/TControllerAcs.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QObject>

#include <memory>

namespace LoadTest {

class RecordingPresenter : public MessagePresenter
{
public:
    int present(const QString &, const QString &text, unsigned flags) override
    {
        texts << text;
        icons << (flags & MbFlags::IconMask);
        if (onPresent)
            onPresent();
        return answer;
    }
    QStringList texts;
    QList<unsigned> icons;
    int answer = MbAnswer::Yes;
    // Runs while each message is up (to look at the windows behind it).
    std::function<void()> onPresent;
};

// Receives posted messages.
class MessageLog : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (platform::MessageEvent::isMessage(e)) {
            const auto *m = static_cast<platform::MessageEvent *>(e);
            messages.append({m->message(), m->wParam()});
            return true;
        }
        return QObject::event(e);
    }
    QList<int> ids() const
    {
        QList<int> out;
        for (const auto &m : messages)
            out << m.first;
        return out;
    }
    // The step messages, without the progress.
    QList<int> steps() const
    {
        QList<int> out = ids();
        out.removeAll(TControllerAcs::MsgProgress);
        return out;
    }
    QList<qint64> progress() const
    {
        QList<qint64> out;
        for (const auto &m : messages)
            if (m.first == TControllerAcs::MsgProgress)
                out << m.second;
        return out;
    }
    QList<std::pair<int, qint64>> messages;
};

// The session the drivers and windows under test are handed: a Line attaches its port
// component and access objects while it lives.
inline ControllerSession &LineSession()
{
    static ControllerSession session;
    return session;
}

// A controller double of one generation on a pseudo-terminal, reached through the
// port component and access objects of LineSession(); empties the session after.
struct Line {
    accesstest::DeviceOnPty dev;
    std::unique_ptr<TGIIPlcAccess> gii;
    std::unique_ptr<TPlcAccess> plc;
    TGlobEnv *env;

    Line(TGlobEnv *e, int generation) : dev(generation), env(e)
    {
        gii = std::make_unique<TGIIPlcAccess>(dev.port.get(), 2903);
        plc = std::make_unique<TPlcAccess>(dev.port.get());
        accesstest::noWaits(*gii);
        plc->Sleep = [](int) {};
        LineSession().Attach(dev.port.get(), nullptr, plc.get(), gii.get());
        env->Station = accesstest::kStation;
    }
    ~Line()
    {
        LineSession().Release();
    }
    // The data of the service requests (140) the double took, in order.
    QList<QByteArray> service() const
    {
        QList<QByteArray> out;
        for (const auto &r : dev.requestsOf(140))
            out << r.data;
        return out;
    }
};

} // namespace LoadTest
