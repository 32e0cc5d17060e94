#pragma once

// The Windows version query the serial driver and the port settings window use to
// tell the platform family. This system runs where the serial driver toggles RTS by
// itself, as on the NT family, and answers as such.

struct OsVersionRecord {
    int major = 0;
    int minor = 0;
    int build = 0;
    int platformId = 0; // 0 Win32s, 1 Windows 9x, 2 NT family
};

// Fills the record; 0, or -1 when the query fails.
int ReadOsVersion(OsVersionRecord &record);

// Platform (1 Win32s, 2 Windows 9x, 3 NT family, 4 other) and version code (101
// unknown or later, 102 Win32s, 103 95, 104 98, 105 Me, 106 NT 4 or older, 107 XP,
// 108 2000) of a version record.
void ClassifyWindowsVersion(const OsVersionRecord &record, int &platform, int &version);

// The same for this system; 0, or -1 when the version cannot be read (platform 0,
// version 101).
int GetWindowsVersion(int &platform, int &version);
