#pragma once

#include "korvel/project/AppContext.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/app/TGlobEnv.h"
#include "platform/FilePaths.h"
#include "support/TScriptFile.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A controller `model` of one rack whose only module is the processor `processor`.
inline void setOneProcessor(CtrlConfigStruct &c, int32_t model, int32_t processor)
{
    c.modelCode = model;
    c.modelNumber = model;
    c.rackCount = 1;
    c.racks[0].moduleCount = 1;
    c.racks[0].modules[0].code = processor;
    c.racks[0].modules[0].kind = 5001;
}

// Writes INI lines as a script file.
inline int writeScript(const QString &path, const QStringList &lines)
{
    TScriptFile script;
    script.append(lines);
    return script.Save(path);
}

// Reads the INI lines of a script file.
inline QStringList readScript(const QString &path)
{
    TScriptFile script;
    EXPECT_EQ(script.Load(path), 0);
    return script;
}

// A fresh environment with the program folder and the data folder in temporary folders.
class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid());
        ASSERT_TRUE(data.isValid());
        platform::FilePaths::setProgramDirOverride(program.path());
        platform::FilePaths::setDataRootOverride(data.path());
        freshProcessState();
    }
    // What a new start of the program holds in memory: a fresh environment, default
    // preferences and no debugger.
    void freshProcessState()
    {
        FreeGlobEnv();
        GetAppPreferences() = AppPreferences();
        GetProjectPreferences() = ProjectPreferences();
        GetDebuggerList().clear();
        env = GetGlobEnv();
        env->LanguageId = TGlobEnv::LanguagePortuguese;
        GetAppContext().Env = env;
    }
    void TearDown() override
    {
        GetAppContext().Env = nullptr;
        FreeGlobEnv();
        platform::FilePaths::setProgramDirOverride(QString());
        platform::FilePaths::setDataRootOverride(QString());
    }

    QString programFile(const QString &name) const { return program.filePath(name); }
    // Copies the delivered settings files and controller databases of both languages
    // from the build into the program folder (what Korvel's start reads).
    void copyDeliveredData()
    {
        for (const char *name : {"KORVEL0416.hsf", "KORVELDB0416.hsf", "KORVEL0409.hsf", "KORVELDB0409.hsf"}) {
            const QString from = QStringLiteral(KORVEL_BINARY_DIR "/bin/") + QString::fromLatin1(name);
            ASSERT_TRUE(QFile::copy(from, programFile(QString::fromLatin1(name)))) << name;
        }
    }
    QString dataFile(const QString &name) const { return data.filePath(name); }

    QTemporaryDir program;
    QTemporaryDir data;
    TGlobEnv *env = nullptr;
};
