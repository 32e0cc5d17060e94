// The wording of a failed controller request: only the line's failures are worded as a
// station that did not answer.

#include "korvel/app/ControllerFailure.h"

#include "comm/ScpStatus.h"
#include "comm/TMplComPort.h"
#include "support/Texts.h"
#include "tests/CoreTestApp.h"
#include "tests/GTestQt.h"

#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Statuses of the program's own that lie inside the socket codes' range are never the
// line's: a window's refusal of its typed values, a controller base it cannot take. A
// socket failure of that range still is.
TEST(ControllerFailure, TheProgramsOwnStatusesInTheSocketRangeAreNotTheLines)
{
    EnsureApplication("app_tests");
    SetTextLanguage(0x0416);
    QTemporaryDir dir;
    QObject owner;
    TMplComPort port(&owner, dir.filePath(QStringLiteral("missing.psf")));
    for (int own : {16525, ScpStatus::InvalidBaseCrc, ScpStatus::InvalidSpecBase, ScpStatus::InvalidBaseVersion})
        EXPECT_TRUE(ControllerFailure::LinkText(&port, 1, own).isEmpty()) << own;
    EXPECT_FALSE(ControllerFailure::LinkText(&port, 1, ScpStatus::Refused).isEmpty());
}
