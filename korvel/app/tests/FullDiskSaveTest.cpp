#include "AppTestSupport.h"

#include "korvel/project/PreferencesFile.h"
#include "korvel/app/SettingsFile.h"
#include "korvel/project/TDbRamFlash.h"
#include "tests/FullDisk.h"

#include <QFile>

#include <functional>

namespace {

class FullDiskSave : public AppFixture
{
};

} // namespace

// The value base, the preferences and the settings on a full file system: an error is
// returned, the old file keeps its bytes and no temporary file is left beside it.
TEST_F(FullDiskSave, AppWritersKeepTheOldFile)
{
    const QString settingsFile = dataFile(QStringLiteral("KORVEL0416.hsf"));
    ASSERT_EQ(writeScript(settingsFile, {QStringLiteral("[MAIN_SESSION]"), QStringLiteral("[APPLICATION_SESSION]")}), 0);
    TDbRamFlash base;
    ASSERT_EQ(base.SetValue(1, 10, false, 5), 0);
    MainWindowSettings window;

    struct Case {
        QString target;
        std::function<int(const QString &)> save;
    };
    const Case cases[] = {
        {dataFile(QStringLiteral("P.RFB")), [&](const QString &p) { return base.Save(p); }},
        {dataFile(QStringLiteral("P.PFC")), [](const QString &p) {
             return WritePreferencesFile(p, GetProjectEnv()->FileHeaderTexts, GetAppPreferences(),
                                         GetProjectPreferences(), GetDebuggerList());
         }},
        {settingsFile, [&](const QString &p) { return WriteSettingsFile(p, *GetGlobEnv(), GetAppPreferences(), window); }},
    };
    for (const Case &c : cases) {
        if (c.target != settingsFile) {
            QFile f(c.target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old content of the file");
        }
        expectFullDiskSaveFails(c.target, c.save);
    }
}
