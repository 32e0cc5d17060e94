#pragma once

// Fixtures of the compiler front-end tests: the work folder, a ladder drawn as a
// picture (the ladder model's own picture helper), a controller configuration with
// I/O channels and the operand descriptions.

#include "korvel/ladder/tests/LadderPicture.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/compiler/ELadderNode.h"
#include "korvel/ladder/TOperandDescription.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace FrontendTest {

// Model 500 with one processor module carrying 16 digital inputs, 16 digital outputs,
// 2 analog inputs, 2 analog outputs and one counter channel (FCT block 0).
inline std::unique_ptr<AppConfigStruct> descriptorWithIo()
{
    auto d = std::make_unique<AppConfigStruct>();
    CtrlConfigStruct &c = d->ctrl;
    c.modelCode = 500;
    c.rackCount = 1;
    c.racks[0].moduleCount = 1;
    ModuleConfigStruct &m = c.racks[0].modules[0];
    m.kind = 5002;
    m.slot = 0;
    int n = 0;
    for (int kind : {4001, 4002, 4003, 4004}) {
        const int count = kind <= 4002 ? 16 : 2;
        for (int i = 0; i < count; ++i)
            m.channels[size_t(n++)].kind = kind;
    }
    m.channels[size_t(n++)].kind = 4007;
    m.channelCount = n;
    return d;
}

// The text id of the ELadderNode `f` raises (0 when none), with its cell.
inline int nodeErrorOf(const std::function<void()> &f, int *line = nullptr, int *column = nullptr)
{
    try {
        f();
    } catch (const ELadderNode &e) {
        if (line)
            *line = e.Line();
        if (column)
            *column = e.Column();
        return e.TextId();
    }
    return 0;
}

// A work folder in a temporary directory, set into the environment.
class WorkFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        env = GetGlobEnv();
        savedWorkDir = env->WorkDir;
        savedGeneration = env->Generation;
        env->WorkDir = QDir::toNativeSeparators(dir.path()) + QDir::separator();
        env->Generation = 1;
    }
    void TearDown() override
    {
        env->WorkDir = savedWorkDir;
        env->Generation = savedGeneration;
    }
    QString workFile(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TGlobEnv *env = nullptr;
    QString savedWorkDir;
    int savedGeneration = 0;
};

} // namespace FrontendTest
