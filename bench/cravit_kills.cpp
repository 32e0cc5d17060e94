// bench-libs: cravit app project ladder support
//
// The real cravit program converting a small legacy project (the converter tests' sample)
// in AutoMode, killed (SIGKILL) at a random point of the run, again and again into one
// output folder; then one conversion left to finish, then Korvel's opening of the converted
// project (which completes or removes an interrupted save of its set). A third of the kills
// fall anywhere in a run, a third while it writes the output folder, a third the moment
// a save temporary shows there. After each of the
// three, every file of the output folder that is not one of the project's own files is a
// leftover: the converter's hidden save temporaries (".<name>.cravit.<EXT>.KVSAVE-xxxxxx"),
// other save temporaries ("*.KVSAVE-*") and anything else, counted with their bytes.
//
// usage: bench_cravit_kills [--kills N] [--seed S] [--cravit PROGRAM]
//        (defaults: 150 kills, a seed from the clock, the build's bin/cravit)
// Ends non-zero when a leftover stays after the opening, or a run could not be made.
#include "cravit/TCravitConverter.h"
#include "cravit/tests/ArdunFixture.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TPlcDb.h"
#include "platform/FilePaths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

#include <sys/stat.h>

namespace {

struct Leftovers {
    std::map<QString, qint64> hidden; // the converter's own save temporaries
    std::map<QString, qint64> saves;  // other save temporaries
    std::map<QString, qint64> other;
    int count() const { return int(hidden.size() + saves.size() + other.size()); }
};

Leftovers leftoversIn(const QString &folder, const QString &name)
{
    static const QRegularExpression hiddenShape(QStringLiteral("^\\..*\\.cravit\\..*\\.KVSAVE-.*$"));
    QStringList own;
    for (const QString &ext : TCravitConverter::OutputExtensions())
        own << name + QLatin1Char('.') + ext;
    Leftovers l;
    const QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (own.contains(f.fileName()))
            continue;
        auto &into = hiddenShape.match(f.fileName()).hasMatch()         ? l.hidden
                     : f.fileName().contains(QLatin1String(".KVSAVE-")) ? l.saves
                                                                        : l.other;
        into[f.fileName()] = f.size();
    }
    return l;
}

void print(const char *when, const Leftovers &l)
{
    const auto bytes = [](const std::map<QString, qint64> &m) {
        qint64 sum = 0;
        for (const auto &[name, size] : m)
            sum += size;
        return sum;
    };
    std::printf("%-34s leftovers %3d: hidden save temporaries %3d (%lld bytes), other save temporaries %3d "
                "(%lld bytes), other files %3d\n",
                when, l.count(), int(l.hidden.size()), static_cast<long long>(bytes(l.hidden)), int(l.saves.size()),
                static_cast<long long>(bytes(l.saves)), int(l.other.size()));
    for (const auto *m : {&l.saves, &l.other})
        for (const auto &[name, size] : *m)
            std::printf("    %s (%lld bytes)\n", qPrintable(name), static_cast<long long>(size));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int kills = 150;
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    QString cravit = QStringLiteral(KORVEL_BINARY_DIR "/bin/cravit");
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--kills") && i + 1 < argc)
            kills = std::max(0, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = quint32(std::strtoul(argv[++i], nullptr, 10));
        else if (!std::strcmp(argv[i], "--cravit") && i + 1 < argc)
            cravit = QString::fromLocal8Bit(argv[++i]);
    }
    const QString bin = QStringLiteral(KORVEL_BINARY_DIR "/bin/");
    QTemporaryDir work;
    const QString input = work.filePath(QStringLiteral("entrada"));
    const QString output = work.filePath(QStringLiteral("saida"));
    QDir().mkpath(input);
    QDir().mkpath(output);
    if (!sampleProject().writeTo(input, QStringLiteral("Velho"))) {
        std::fprintf(stderr, "the legacy project could not be written\n");
        return 1;
    }
    const QString target = QDir(output).filePath(QStringLiteral("NOVO.PJW"));

    // The program runs with a home and a runtime folder of its own: its settings and its
    // single-instance channel are never another run's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("KORVEL_DATA_ROOT"));
    QDir().mkpath(work.filePath(QStringLiteral("home")));
    QDir().mkpath(work.filePath(QStringLiteral("run")));
    ::chmod(QFile::encodeName(work.filePath(QStringLiteral("run"))).constData(), 0700);
    const QStringList arguments{QStringLiteral("-I"), QDir(input).filePath(QStringLiteral("Velho.PJT")),
                                QStringLiteral("-O"), target};

    // One whole run: the span the kills are spread over, and within it the stretch in which
    // the converter writes the output folder (from its first new file there to its end).
    const auto wholeRun = [&](qint64 &ms, qint64 &writing) {
        const QStringList before = QDir(output).entryList(QDir::Files | QDir::Hidden);
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(cravit, arguments);
        writing = -1;
        while (!p.waitForFinished(1) && t.elapsed() < 120000) {
            if (writing < 0 && QDir(output).entryList(QDir::Files | QDir::Hidden) != before)
                writing = t.elapsed();
        }
        if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "cravit did not convert: %s\n", p.readAllStandardError().constData());
            return false;
        }
        ms = t.elapsed();
        if (writing < 0)
            writing = ms;
        return true;
    };
    qint64 span = 0, writing = 0;
    if (!wholeRun(span, writing))
        return 1;
    std::printf("cravit %s: a whole conversion of the sample project takes %lld ms, writing from %lld ms on; "
                "%d kills (a third anywhere in the run, a third while it writes, a third as a save temporary shows), "
                "seed %u\n",
                qPrintable(cravit), static_cast<long long>(span), static_cast<long long>(writing), kills, seed);

    QRandomGenerator random(seed);
    int hit = 0, finished = 0;
    for (int k = 0; k < kills; ++k) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(cravit, arguments);
        if (!p.waitForStarted(30000)) {
            std::fprintf(stderr, "cravit did not start\n");
            return 1;
        }
        if (k % 3 == 2) {
            // The moment a save temporary shows in the output folder (the n-th distinct
            // one of the run, n at random): a kill in the middle of a file's save.
            const int nth = int(random.bounded(14u));
            QSet<QString> seen;
            QElapsedTimer t;
            t.start();
            while (!p.waitForFinished(0) && int(seen.size()) <= nth && t.elapsed() < 60000) {
                for (const QString &name : QDir(output).entryList(QDir::Files | QDir::Hidden))
                    if (name.contains(QLatin1String(".KVSAVE-")))
                        seen.insert(name);
            }
        } else {
            // A point of the run: anywhere up to a little past a whole run's span, or while
            // it writes (a little before the first file shows, to its end).
            const qint64 from = k % 3 == 0 ? 0 : std::max<qint64>(0, writing - 20);
            const qint64 to = k % 3 == 0 ? span * 6 / 5 : span + 10;
            QThread::usleep(quint64(from * 1000) + random.bounded(quint32((to - from) * 1000 + 1)));
        }
        // (waitForFinished is false for a process already seen to end.)
        const pid_t pid = pid_t(p.processId());
        if (p.state() == QProcess::NotRunning || p.waitForFinished(0) || pid <= 0) {
            ++finished;
        } else {
            ::kill(pid, SIGKILL);
            ++hit;
        }
        p.waitForFinished(30000);
    }
    std::printf("%d runs killed, %d ended before their kill\n", hit, finished);
    print("after the kills", leftoversIn(output, QStringLiteral("NOVO")));

    qint64 ms = 0, unused = 0;
    if (!wholeRun(ms, unused))
        return 1;
    print("after the next conversion", leftoversIn(output, QStringLiteral("NOVO")));

    // Korvel's opening of the converted project, as the project tests open it.
    platform::FilePaths::setProgramDirOverride(bin);
    platform::FilePaths::setDataRootOverride(work.filePath(QStringLiteral("korvel")));
    TGlobEnv *globEnv = GetGlobEnv();
    globEnv->LanguageId = TGlobEnv::LanguagePortuguese;
    GetAppContext().Env = globEnv;
    TPlcDb plcDb(bin + QStringLiteral("KORVELDB0416.hsf"));
    globEnv->PlcDb = &plcDb;
    globEnv->SettingsFile = work.filePath(QStringLiteral("KORVEL0416.hsf"));
    QFile::copy(bin + QStringLiteral("KORVEL0416.hsf"), globEnv->SettingsFile);
    int opened = -1;
    {
        TAppProgram program(*globEnv, GetAppContext());
        program.SetMessageFunction([](int) { return 0; });
        opened = program.OpenProject(target, true);
        program.CloseProject();
    }
    globEnv->PlcDb = nullptr;
    GetAppContext().Env = nullptr;
    const Leftovers last = leftoversIn(output, QStringLiteral("NOVO"));
    print(opened == 0 ? "after Korvel opened the project" : "after Korvel's open (refused)", last);
    if (opened != 0)
        std::printf("Korvel's open refused the converted project: %d\n", opened);
    return opened == 0 && last.count() == 0 ? 0 : 2;
}
