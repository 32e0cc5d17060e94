#pragma once

#include "korvel/online/ProfileConfig.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// Resets, reads and writes a supervision profile. The ".PFL" file is an INI text in
// Windows-1252 with CR LF lines: two header lines, then the sections GLOBAL_SESSION (no
// keys), DI_CFG_SESSION, DO_CFG_SESSION, AI_CFG_SESSION and AO_CFG_SESSION. Channel keys
// carry a decimal suffix; the writer numbers the used channels 0, 1, 2, ... and the
// reader looks at the suffixes 0..23 (digital) or 0..15 (analog) and moves the channels
// it finds to the front in suffix order. Stateless.
class TFmPerfilFile
{
public:
    static constexpr int FileNotFound = 30028;
    static constexpr int TooLarge = 40722;
    static constexpr int FormatVersion = 2903;
    // Largest file read: a profile takes a few kilobytes.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // Every field zero, then the chart defaults (period item 3, 100 minutes a screen)
    // and in every analog slot the ranges 0..4095 and 0..100 with the unit "?".
    static void ResetProfile(ProfileConfigStruct &profile);
    // 0, or 30028 when the file does not exist, 40722 when it is larger than MaxFileSize
    // (the record is then untouched).
    static int Load(const QString &fileName, ProfileConfigStruct &profile);
    // Replaces the file through a temporary (a failed save keeps the old file): 0, -1
    // when it cannot be written, 30028 when it is not there afterwards.
    // `systemError`, when given, takes the system's error number of a failed write.
    static int Save(const QString &fileName, ProfileConfigStruct &profile, int *systemError = nullptr);

    // The record read from a file's bytes (absent or unreadable keys take their
    // defaults), and the bytes of a record with `decimalPoint` in the range values.
    static void ReadText(const QByteArray &bytes, ProfileConfigStruct &profile);
    static QByteArray WriteText(const ProfileConfigStruct &profile, QChar decimalPoint);
    // A range value as written: the shortest form of up to 15 significant digits.
    static QString FormatNumber(double value, QChar decimalPoint);
};
