#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// The pieces of the converter's shell that need no window: the command line, the
// settings file and the layout of the status bar.

// What the command line names. Options count up to the first argument that is not
// "-I", "-O" or "-W" (any case); a missing value reads as empty, a repeated option
// overwrites the earlier one. Paths keep their case.
struct CravitCommandLine {
    QString input;
    QString output;
    QString caller;   // the channel of the program to hand the result back to; empty: none

    bool autoMode() const { return !input.isEmpty() && !output.isEmpty(); }
    bool askMode() const { return !input.isEmpty() && output.isEmpty(); }

    // `arguments` without the program name.
    static CravitCommandLine Parse(const QStringList &arguments);
};

// CRAVIT.INI, section MAIN_SESSION.
struct CravitSettings {
    static constexpr const char *FileName = "CRAVIT.INI";
    static constexpr int ErrMissing = 17002;
    static constexpr int ErrAccess = 17003;
    static constexpr int ErrNotText = 17016;

    QRect bounds{50, 50, 500, 300};
    int station = 1;
    QString ptxFile;       // the program folder followed by the file name
    int ddeSupport = 0;
    QString ddeServer;

    // 0, or 17002 when the file does not exist (nothing read).
    int Read(const QString &path, const QString &programFolder);
    // Whether the file can be read as settings: 0; 17002 when it does not exist, 17003
    // when it cannot be opened, 17016 when it is not text (a zero byte: random or
    // binary bytes in its place). Missing or cut lines are no damage: they take defaults.
    static int Check(const QString &path);
    // 0, or -1 when the file cannot be written.
    int Write(const QString &path) const;
};

// The status bar's four panel widths for a window width.
struct FooterPanels {
    int widths[4] = {0, 0, 0, 13};
};
FooterPanels FormResize(int windowWidth);

// The file type of the program (.LBF, found without case) of the output project
// `outputProject` (its path with any extension) when a conversion cannot put its
// program in place of it: one of another kind, such as Korvel's own programs (type 106)
// once the project was saved there. 0 when nothing stands in the way: no program, one
// of the converter's type (103), or one of no type.
int ForeignLadderType(const QString &outputProject);
