/*
 * Answers the Windows version query from a fixed record, 10.0 on platform 2, rather than by asking
 * the system. ClassifyWindowsVersion turns that record into platform 3 and version 101, which
 * GetWindowsVersion hands on.
 */
#include "comm/WindowsVersion.h"

int ReadOsVersion(OsVersionRecord &record)
{
    record.major = 10;
    record.minor = 0;
    record.build = 0;
    record.platformId = 2;
    return 0;
}

void ClassifyWindowsVersion(const OsVersionRecord &r, int &platform, int &version)
{
    // Stays in place for every pair of numbers that no branch below names, such as 5.2 or 10.0 on
    // platform 2.
    version = 101;
    switch (r.platformId) {
    case 0:
        platform = 1;
        version = 102;
        break;
    case 1:
        platform = 2;
        if (r.major == 4 && r.minor == 0)
            version = 103;
        else if (r.major == 4 && r.minor == 10)
            version = 104;
        else if (r.major == 4 && r.minor == 90)
            version = 105;
        break;
    case 2:
        platform = 3;
        if (r.major == 5 && r.minor == 1)
            version = 107;
        else if (r.major == 5 && r.minor == 0)
            version = 108;
        else if (r.major <= 4)
            version = 106;
        break;
    default:
        platform = 4;
        break;
    }
}

int GetWindowsVersion(int &platform, int &version)
{
    platform = 0;
    version = 101;
    OsVersionRecord r;
    if (ReadOsVersion(r) != 0)
        return -1;
    ClassifyWindowsVersion(r, platform, version);
    return 0;
}
