// bench-libs: app project ladder support
//
// Projects for a walk by hand in real windows against the controller double (generation 4,
// station 1): the third generation's KYV19X (model 902) with its processor and an I/O
// module, saved under the folder given. WALK: input I0 drives output O0 and M0 counts on
// each scan, then the end; BIG: the load benchmarks' program of `rungs` rungs of eight
// contacts (many program pages to write).
//
// usage: bench_walk_project <folder> [rungs (1202)]
#include "bench/support/BenchProject.h"
#include "bench/support/ContactRungs.h"
#include "korvel/app/TGlobEnv.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "platform/FilePaths.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [rungs]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    const int rungs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1202;
    const auto kyv = [](AppConfigStruct &d) { benchproject::kyv19xController(d, true); };
    platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
    TGlobEnv *env = GetGlobEnv();
    env->SetProgramFolder(platform::FilePaths::programDir());
    SelectLanguageFor(*env, 0x0416);
    const QString walk = benchproject::makeProject(
        *env, folder, QStringLiteral("WALK"),
        [](TLadderDocument &p) {
            LadderPicture::draw(p, 0,
                                {QStringLiteral("NOC=I0 - - - - - - - - RLY=O0"), QStringLiteral("NOC=I1 - - - - - - - - RLY=O1"),
                                 QStringLiteral("- - - - - - - - - ENP")});
        },
        kyv);
    const QString big = benchproject::makeProject(
        *env, folder, QStringLiteral("BIG4"),
        [rungs](TLadderDocument &p) { LadderPicture::draw(p, 0, benchproject::contactRungs(rungs)); }, kyv);
    std::printf("%s\n%s\n", qPrintable(walk), qPrintable(big));
    return walk.isEmpty() || big.isEmpty();
}
