#pragma once

// Korvel's windows in a benchmark: the program folder the build's, the user's data in
// `dataRoot`, Portuguese texts; and the main window started and shown until it has made
// its project. Call after the QApplication is made.

#include "bench/support/ProcessUntil.h"
#include "korvel/KorvelWindows.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "platform/FilePaths.h"
#include "support/Texts.h"

#include <QApplication>
#include <QString>

#include <cstdio>

namespace benchwindows {

inline TGlobEnv *prepareKorvel(const QString &dataRoot)
{
    QApplication::setApplicationName(QStringLiteral("Korvel"));
    InstallKorvelWindows();
    platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
    platform::FilePaths::setDataRootOverride(dataRoot);
    TGlobEnv *env = GetGlobEnv();
    env->SetProgramFolder(platform::FilePaths::programDir());
    SelectLanguageFor(*env, 0x0416);
    return env;
}

// The main window, shown, once it has created its project (from its first posted
// message); null after a failure, said on stderr.
inline TFmKorvelMain *startMainWindow()
{
    auto *mainWindow = new TFmKorvelMain;
    if (const int r = mainWindow->FormCreate(); r != 0) {
        std::fprintf(stderr, "the main window did not start: %d\n", r);
        return nullptr;
    }
    mainWindow->show();
    if (!processUntil([&] { return mainWindow->Program() != nullptr; }, 30000)) {
        std::fprintf(stderr, "the main window did not create its project\n");
        return nullptr;
    }
    return mainWindow;
}

} // namespace benchwindows
