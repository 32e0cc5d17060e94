// bench-libs: comm support
//
// Another program on the controller's line for a walk by hand: it links to station 1
// through the communication settings file given (a TCP channel or a serial port), opens
// the controller's file handles on one file (created first) and holds them until its
// standard input closes, then closes them.
//
// usage: bench_walk_holder <settings.PSF> [handles (5)] [file (DADOS.DAT)]
#include "comm/TController.h"
#include "comm/TMplComPort.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <settings.PSF> [handles] [file]\n", argv[0]);
        return 2;
    }
    const QString settings = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("DADOS.DAT");
    TMplComPort port(nullptr, settings);
    if (const int r = port.Open(settings); r != 0) {
        std::fprintf(stderr, "the port did not open: %d\n", r);
        return 1;
    }
    TController holder(&port);
    QList<int> held;
    for (int i = 0; i < count; ++i) {
        int h = 0;
        const int r = holder.OpenRemoteFile(1, h, file, i == 0 ? 1 : 2, 0);
        std::printf("open %d: status %d handle %d\n", i + 1, r, h);
        if (r == 0)
            held << h;
    }
    std::printf("holding %lld handles; close standard input to free them\n", static_cast<long long>(held.size()));
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    for (const int h : held)
        std::printf("close %d: status %d\n", h, holder.CloseRemoteFile(1, h));
    port.Close();
    return 0;
}
