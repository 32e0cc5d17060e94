#pragma once

// The project a window benchmark edits, saved in the user's project folder: the
// controller the database knows as model 500 at station 1 (the double's), one I/O module,
// and the ladder `buildLadder` writes; `describe`, when given, changes the descriptor
// after that (another controller). Returns its path, empty on a failure (said on stderr).

#include "bench/support/IoModule.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "support/Texts.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <functional>

namespace benchproject {

inline QString makeProject(TGlobEnv &env, const QString &folder, const QString &name,
                           const std::function<void(TLadderDocument &)> &buildLadder,
                           const std::function<void(AppConfigStruct &)> &describe = {})
{
    QDir().mkpath(folder);
    TAppProgram maker(env, GetAppContext());
    maker.SetMessageFunction([](int) { return int(MrYes); });
    if (const int r = maker.NewProject(folder, name, QString()); r != 0) {
        std::fprintf(stderr, "new project: %d\n", r);
        return QString();
    }
    const QString path = folder + name + QStringLiteral(".PJW");
    if (const int r = maker.OpenProject(path, true); r != 0) {
        std::fprintf(stderr, "opening the new project: %d\n", r);
        return QString();
    }
    AppConfigStruct &d = maker.Descriptor();
    d.nodeAddress = 1;
    CtrlConfigStruct &c = d.ctrl;
    c.modelCode = 500;
    c.rackCount = 1;
    c.racks[0].slotCount = 1;
    c.racks[0].moduleCount = 1;
    ModuleConfigStruct &m = c.racks[0].modules[0];
    m.kind = 5002;
    fillIoChannels(m);
    if (describe)
        describe(d);
    TLadderDocument ladder;
    buildLadder(ladder);
    if (const int r = ladder.Save(maker.GetWorkFilePath(QStringLiteral("LBF"))); r != 0) {
        std::fprintf(stderr, "saving the ladder: %d\n", r);
        return QString();
    }
    if (const int r = maker.Save(); r != 0) {
        std::fprintf(stderr, "saving the project: %d\n", r);
        return QString();
    }
    maker.CloseProject();
    return path;
}

} // namespace benchproject
