#pragma once

#include "korvel/project/AppContext.h"
#include "korvel/online/TDebuggerCom.h"
#include "platform/MessageEvent.h"

#include <QList>
#include <QObject>

#include <utility>

// Stands in for the main window of a debugger window under test: passes the engine's
// messages (51287, 51292) on to the debugger window, frees it when it asks to be closed
// (51255/1) and records every message it receives.
class DebuggerMainStandIn : public QObject
{
public:
    QList<std::pair<int, qint64>> messages;
    bool event(QEvent *e) override
    {
        if (!platform::MessageEvent::isMessage(e))
            return QObject::event(e);
        auto *m = static_cast<platform::MessageEvent *>(e);
        messages.append({m->message(), m->wParam()});
        if (m->message() == TDebuggerCom::MsgPollResult || m->message() == TDebuggerCom::MsgLinkBack)
            platform::postMessage(GetAppContext().DebuggerWindow, m->message(), m->wParam(), m->lParam());
        else if (m->message() == 51255 && m->wParam() == 1)
            FreeDebuggerWindow();
        return true;
    }
    int count(int message, qint64 wParam) const
    {
        int n = 0;
        for (const auto &m : messages)
            n += m.first == message && m.second == wParam;
        return n;
    }
};
