// Build tool: writes the project preferences file that every converted project starts
// from (DEFAULT.PFC beside the converter), with Korvel's default preferences and the
// converter's file header.
#include "cravit/TAppAccess.h"
#include "korvel/project/PreferencesFile.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <DEFAULT.PFC>\n", argv[0]);
        return 2;
    }
    AppPreferences prefs;
    ProjectPreferences project;
    const DebuggerListRecord list;
    const int status = WritePreferencesFile(QString::fromLocal8Bit(argv[1]), CravitHeaderTexts(), prefs, project, list);
    if (status != 0) {
        std::fprintf(stderr, "DEFAULT.PFC: status %d\n", status);
        return 1;
    }
    return 0;
}
