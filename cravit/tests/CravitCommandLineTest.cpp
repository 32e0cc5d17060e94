// The real cravit program started from a command line where no window can be seen: on a
// machine without any display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, as a
// server or a script over ssh has it), with a display named that does not answer, and on
// the offscreen platform. Each run has a home and a runtime folder of its own, so that
// neither its settings nor its single-instance channel meet another program's. The
// display that does not answer is the test's own: a socket in its own folder that
// refuses every connection, never a display number another X server may hold.
#include "cravit/tests/ConverterTestSupport.h"
#include "tests/GuiTestApp.h"
#include "tests/StartedProgram.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("cravit_tests"));

enum class Screen { None, Unreachable, Offscreen };

const char *screenName(Screen s)
{
    return s == Screen::None ? "no display" : s == Screen::Unreachable ? "a display that does not answer" : "offscreen";
}

class CravitCommandLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && input.isValid() && output.isValid());
        ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_NO_FATAL_FAILURE(makeSilentDisplay());
    }
    void TearDown() override
    {
        if (silentDisplay >= 0)
            ::close(silentDisplay);
    }

    // An X display named by the path of a socket in the test's own folder (the form of
    // DISPLAY that names a socket), bound and never listening: every connection to it is
    // refused, as a display that does not answer, and no other program can hold it.
    void makeSilentDisplay()
    {
        silentDisplayName = home.filePath(QStringLiteral("X0"));
        const QByteArray path = QFile::encodeName(silentDisplayName);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path) << path.constData();
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        silentDisplay = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(silentDisplay, 0) << std::strerror(errno);
        ASSERT_EQ(::bind(silentDisplay, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0)
            << path.constData() << ": " << std::strerror(errno);
    }

    struct Run {
        int exitCode = -1;
        QString standardError;
    };

    // Runs the program with `arguments` and waits for its end (a generous bound: only a
    // program waiting for an answer nobody gives reaches it).
    Run run(const QStringList &arguments, Screen screen)
    {
        QProcessEnvironment env = StartedProgram::environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                                 "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        if (screen == Screen::Unreachable)
            env.insert(QStringLiteral("DISPLAY"), silentDisplayName);
        else if (screen == Screen::Offscreen)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        Run result;
        StartedProgram program;
        if (!program.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), arguments, env, 30000)) {
            ADD_FAILURE() << "cravit did not start";
            return result;
        }
        QProcess &cravit = program.process();
        QByteArray error;
        const bool ended = WaitFor([&] {
            error += cravit.readAllStandardError();
            return cravit.state() == QProcess::NotRunning;
        }, 90000);
        error += cravit.readAllStandardError();
        result.standardError = QString::fromUtf8(error);
        if (!ended) {
            ADD_FAILURE() << "cravit did not end: " << error.constData();
            return result;
        }
        EXPECT_EQ(cravit.exitStatus(), QProcess::NormalExit) << error.constData();
        result.exitCode = cravit.exitCode();
        return result;
    }
    QString pjt(const char *name = "Velho") const { return input.filePath(QLatin1String(name) + QStringLiteral(".PJT")); }
    QString pjw() const { return output.filePath(QStringLiteral("Novo.PJW")); }
    QStringList outputFiles() const { return QDir(output.path()).entryList(QDir::Files | QDir::Hidden); }
    void clearOutput() const
    {
        for (const QString &name : outputFiles())
            QFile::remove(output.filePath(name));
    }

    QTemporaryDir home, input, output;
    QString silentDisplayName;
    int silentDisplay = -1;
};

// A conversion named with -I and -O needs no window: it converts where there is no
// screen at all, and a failed one ends with its failure on the standard error.
TEST_F(CravitCommandLine, AConversionNamedOnTheCommandLineRunsWithoutAScreen)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    ArdunProject model300 = sampleProject();
    model300.setWord(Legacy::Hdr::Family, 1);
    ASSERT_TRUE(model300.writeTo(input.path(), QStringLiteral("Modelo300")));
    for (const Screen screen : {Screen::None, Screen::Unreachable}) {
        SCOPED_TRACE(screenName(screen));
        clearOutput();
        const Run converted = run({QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw()}, screen);
        EXPECT_EQ(converted.exitCode, 0) << converted.standardError.toStdString();
        EXPECT_EQ(outputFiles().size(), 7);
        // Nothing but what the program says itself: no word of the window systems tried.
        EXPECT_TRUE(converted.standardError.isEmpty()) << converted.standardError.toStdString();

        clearOutput();
        const Run refused = run({QStringLiteral("-I"), pjt("Modelo300"), QStringLiteral("-O"), pjw()}, screen);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.standardError.contains(
            QStringLiteral(">>> Falha: Controlador não suportado para conversão de projeto")))
            << refused.standardError.toStdString();
        EXPECT_TRUE(outputFiles().isEmpty());
    }
}

// A start naming only its input asks for the output's name in a window: where no window
// can be seen nobody answers, so the run ends at once saying that -O names the output,
// with the exit status of a run that wrote nothing.
TEST_F(CravitCommandLine, WithoutAScreenTheOutputIsNamedWithO)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    const QStringList inputFiles = QDir(input.path()).entryList(QDir::Files | QDir::Hidden);
    for (const Screen screen : {Screen::None, Screen::Offscreen}) {
        SCOPED_TRACE(screenName(screen));
        const Run asked = run({QStringLiteral("-I"), pjt()}, screen);
        EXPECT_EQ(asked.exitCode, 1);
        EXPECT_TRUE(asked.standardError.contains(
            QStringLiteral(">>> Falha: não há tela onde perguntar o nome do projeto a ser gerado: dê-o na linha de "
                           "comando com -O <projeto KORVEL .PJW>")))
            << asked.standardError.toStdString();
        EXPECT_EQ(QDir(input.path()).entryList(QDir::Files | QDir::Hidden), inputFiles);
    }
}

// The window alone needs a screen: a start that names no project says in one line that
// there is none and how to convert without one.
TEST_F(CravitCommandLine, TheWindowWithoutAScreenIsRefusedInOneLine)
{
    for (const Screen screen : {Screen::None, Screen::Unreachable}) {
        SCOPED_TRACE(screenName(screen));
        const Run window = run({}, screen);
        EXPECT_EQ(window.exitCode, 1);
        const QStringList lines = window.standardError.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 1) << window.standardError.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cravit: Não há tela onde mostrar a janela do CRAVIT")))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("cravit -I <projeto ARDUN .PJT> -O <projeto KORVEL .PJW>")));
    }
}

// A platform chosen that shows no window (offscreen, minimal): a start that names no
// project ends at once with exit 1 and the one line that says how to convert without one,
// naming the platform, where it waited for ever on a window nobody could see.
TEST_F(CravitCommandLine, TheWindowOnAPlatformThatShowsNoneIsRefusedInOneLine)
{
    for (const char *platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        QProcessEnvironment env = StartedProgram::environment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(platform));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
        StartedProgram program;
        ASSERT_TRUE(program.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), {}, env, 30000));
        QProcess &cravit = program.process();
        ASSERT_TRUE(WaitFor([&] { return cravit.state() == QProcess::NotRunning; }, 90000))
            << "cravit did not end";
        EXPECT_EQ(cravit.exitCode(), 1);
        const QString error = QString::fromUtf8(cravit.readAllStandardError());
        const QStringList lines = error.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 1) << error.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("cravit: Não há tela onde mostrar a janela do CRAVIT "
                                                       "(QT_QPA_PLATFORM=%1 não mostra janelas)")
                                            .arg(QLatin1String(platform))))
            << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("cravit -I <projeto ARDUN .PJT> -O <projeto KORVEL .PJW>")));
    }
}

// A conversion named whole on the command line has no window to bring to the front: a
// start naming no project beside it (here the conversion is held still in the middle of
// its run) is not handed to it and lost with exit 0; it goes on as a first start does,
// here ending with the line that there is no screen.
TEST_F(CravitCommandLine, AStartNamingNoProjectBesideACommandLineConversionIsNotLost)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    QProcessEnvironment env = StartedProgram::environment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("pt_BR.UTF-8"));
    // The conversion is stopped once its first file is being written (past its start);
    // a run that ends before it is seen writing is tried again.
    bool held = false;
    for (int attempt = 0; attempt < 10 && !held; ++attempt) {
        clearOutput();
        StartedProgram conversion;
        ASSERT_TRUE(conversion.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"),
                                     {QStringLiteral("-I"), pjt(), QStringLiteral("-O"), pjw()}, env, 30000));
        QProcess &running = conversion.process();
        const qint64 pid = running.processId();
        QElapsedTimer bound;
        bound.start();
        while (!running.waitForFinished(1) && bound.elapsed() < 90000) {
            if (!outputFiles().isEmpty()) {
                held = ::kill(pid_t(pid), SIGSTOP) == 0;
                break;
            }
        }
        if (!held)
            continue;
        StartedProgram manual;
        ASSERT_TRUE(manual.start(QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit"), {}, env, 30000));
        QProcess &second = manual.process();
        const bool ended = WaitFor([&] { return second.state() == QProcess::NotRunning; }, 90000);
        ::kill(pid_t(pid), SIGCONT);
        ASSERT_TRUE(ended);
        const QString error = QString::fromUtf8(second.readAllStandardError());
        EXPECT_EQ(second.exitCode(), 1) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("cravit: Não há tela onde mostrar a janela do CRAVIT")))
            << error.toStdString();
        // The conversion goes on to its end.
        ASSERT_TRUE(WaitFor([&] { return running.state() == QProcess::NotRunning; }, 90000));
        EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().constData();
        EXPECT_EQ(outputFiles().size(), 7);
    }
    EXPECT_TRUE(held) << "the conversion was never seen writing";
}

// An output name with characters the project file cannot hold is refused naming them,
// and nothing is written; an unknown module in a rack slot names the file, the slot and
// the code on the standard error.
TEST_F(CravitCommandLine, RefusalsNameWhatTheyRefuse)
{
    ASSERT_TRUE(sampleProject().writeTo(input.path(), QStringLiteral("Velho")));
    const Run named = run({QStringLiteral("-I"), pjt(), QStringLiteral("-O"),
                           output.filePath(QStringLiteral("Projeto日本.PJW"))},
                          Screen::None);
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_TRUE(named.standardError.contains(QStringLiteral(
        ">>> Falha: Nome do projeto de saída com caracteres que não existem no código de caracteres dos arquivos do "
        "projeto (Windows-1252): 日本")))
        << named.standardError.toStdString();
    EXPECT_TRUE(outputFiles().isEmpty());

    ArdunProject p = sampleProject();
    p.setSlot(5, 0x60);
    ASSERT_TRUE(p.writeTo(input.path(), QStringLiteral("Modulo")));
    const Run module = run({QStringLiteral("-I"), pjt("Modulo"), QStringLiteral("-O"), pjw()}, Screen::None);
    EXPECT_EQ(module.exitCode, 1);
    EXPECT_TRUE(module.standardError.contains(
        QStringLiteral("%1 - posição 5 do bastidor: módulo de código 96 (Módulo inválido, Cod (ARDUN): 96)")
            .arg(QDir::toNativeSeparators(pjt("Modulo")))))
        << module.standardError.toStdString();
    EXPECT_TRUE(module.standardError.contains(QStringLiteral(">>> Falha: Módulo do controlador sem base de conversão")));
    EXPECT_TRUE(outputFiles().isEmpty());
}

} // namespace
