/*
 * Gives the program tests their environment: byte-level file helpers, a builder for descriptor
 * files of chosen versions, the text of a small controller database, and a fixture around one
 * program object. The fixture builds on the application fixture, records the messages the program
 * sends and the message ids it shows, and answers those with a preset value. A test that needs the
 * controller database installs it itself, since SetUp leaves it out.
 */
#pragma once

#include "AppTestSupport.h"
#include "TMmiApiMessageRecorder.h"

#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "support/ByteBuffer.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

inline QByteArray readBytes(const QString &path)
{
    // A file that cannot be opened gives the same empty array as an empty file, so callers check
    // the size or content.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    // A short write counts as failure. The file is closed when f goes out of scope, so it can be
    // read as soon as this returns.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A descriptor file of any version: the common header with the version as its type,
// then the body as given.
inline QByteArray pjwFile(int version, const QByteArray &body)
{
    // The body's length is not checked, which lets tests build truncated files. The header texts
    // come from the global environment, so that has to be set up first.
    return TFileMannager::BuildHeader(GetGlobEnv()->FileHeaderTexts, QStringLiteral("Arquivo Descritor de Projeto"),
                                      version)
           + body;
}

// The controller database the conversions of versions 100 and 110 look things up in.
inline const QStringList &migrationDbLines()
{
    // The keys of one entry share a three-digit number that starts again at 001 in each section.
    // UNAVAIL is a bit mask of channels: 4 is bit 2 and so marks channel 2, the one listed as
    // TCH02.
    static const QStringList lines = {
        QStringLiteral("[CTRLSPEC]"),
        QStringLiteral("001_CT_CODE=200"),
        QStringLiteral("001_CT_NAME=QOT16"),
        QStringLiteral("002_CT_CODE=900"),
        QStringLiteral("002_CT_NAME=KYV170"),
        QStringLiteral("[RACKSPEC]"),
        QStringLiteral("001_RK_CODE=200"),
        QStringLiteral("001_RK_PROD_STAT=1"),
        QStringLiteral("002_RK_CODE=201"),
        QStringLiteral("002_RK_PROD_STAT=2"),
        QStringLiteral("003_RK_CODE=202"),
        QStringLiteral("004_RK_CODE=500"),
        QStringLiteral("005_RK_CODE=501"),
        QStringLiteral("006_RK_CODE=600"),
        QStringLiteral("007_RK_CODE=300"),
        QStringLiteral("[MODULOS]"),
        QStringLiteral("001_CODE=102209000"),
        QStringLiteral("001_TYPE=PROCES"),
        QStringLiteral("001_NAME=CPU16"),
        QStringLiteral("001_CHAN=0"),
        QStringLiteral("001_STAT=1"),
        QStringLiteral("002_CODE=103310000"),
        QStringLiteral("002_TYPE=DIGINP"),
        QStringLiteral("002_NAME=ENT8"),
        QStringLiteral("002_CHAN=3"),
        QStringLiteral("002_UNAVAIL=4"),
        QStringLiteral("002_TCH00=EDGT"),
        QStringLiteral("002_TCH01=EDGT"),
        QStringLiteral("002_TCH02=SDGT"),
        QStringLiteral("003_CODE=105510000"),
        QStringLiteral("003_TYPE=DIGOUT"),
        QStringLiteral("003_NAME=SAI8"),
        QStringLiteral("003_CHAN=1"),
        QStringLiteral("003_UNAVAIL=0"),
        QStringLiteral("003_TCH00=SDGT"),
        QStringLiteral("[CANAIS]"),
        QStringLiteral("001_TP=EDGT"),
        QStringLiteral("001_NA=Entrada digital"),
        QStringLiteral("002_TP=SDGT"),
        QStringLiteral("002_NA=Saida digital"),
    };
    return lines;
}

// An environment with a settings file, the documentation template and a project id
// counter, and a project object whose messages are recorded.
class ProjectFixture : public AppFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because env and dataFile() are used from here on.
        AppFixture::SetUp();
        recorder = std::make_unique<MessageRecorder>();
        // This state is global and outlives a test, so it is put back to its defaults both here
        // and in TearDown.
        GetMainWindowState() = MainWindowState();
        env->SettingsFile = dataFile(QStringLiteral("KORVEL0416.hsf"));
        ASSERT_EQ(writeScript(env->SettingsFile, {QStringLiteral("[APPLICATION_SESSION]"),
                                                  QStringLiteral("OPEN_LAST=1")}),
                  0);
        ASSERT_TRUE(writeBytes(programFile(QStringLiteral("DOCBASE0416.TXT")), "Documentacao base\r\n"));
        env->ProgramSeed = 41;
        GetAppPreferences().DefaultResponsible = QStringLiteral("Joana");
        GetAppPreferences().DefaultCompany = QStringLiteral("Fábrica");
        projects = dataFile(QStringLiteral("projects"));
        QDir().mkpath(projects);
        projects += QLatin1Char('/');
        // The settings file, template and preferences are in place before the program is made, and
        // the recorder exists before the program is given its plain pointer.
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        program->SetNotifyReceiver(recorder.get());
        // Each id is noted and answered at once, so no test waits for a user. A test may change
        // answer at any time, because the function reads it on every call.
        program->SetMessageFunction([this](int id) {
            shown.push_back(id);
            return answer;
        });
        // Drops what was sent during the setup, so a test starts with an empty record.
        recorder->Drain();
    }
    void TearDown() override
    {
        // The program goes before the database and the environment it works with. env gets a null
        // pointer because it would otherwise keep the address of the freed database.
        program.reset();
        plcDb.reset();
        env->PlcDb = nullptr;
        GetMainWindowState() = MainWindowState();
        AppFixture::TearDown();
    }

    // Installs the controller database of the conversions.
    void installPlcDb()
    {
        const QString path = programFile(QStringLiteral("KORVELDB0416.hsf"));
        ASSERT_EQ(writeScript(path, migrationDbLines()), 0);
        plcDb = std::make_unique<TPlcDb>(path);
        ASSERT_EQ(plcDb->Status(), 0);
        // env only borrows the database; plcDb owns it and has to stay alive while env points to
        // it.
        env->PlcDb = plcDb.get();
    }

    QString work(const QString &ext) const { return program->GetWorkFilePath(ext); }

    // The 51262 masks received since the last call.
    std::vector<qint64> partMasks()
    {
        // Draining takes out messages of other kinds too, and these are lost. Tests also call this
        // just to empty the record.
        std::vector<qint64> out;
        for (const auto &m : recorder->Drain())
            if (m.first == TAppProgram::MsgProjectParts)
                out.push_back(m.second);
        return out;
    }

    std::unique_ptr<MessageRecorder> recorder;
    std::unique_ptr<TAppProgram> program;
    std::unique_ptr<TPlcDb> plcDb;
    std::vector<int> shown;
    int answer = MrOk;
    // Ends with a slash, so tests append a bare file name.
    QString projects;
};
