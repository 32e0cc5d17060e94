#pragma once

// The bases a connected second- or third-generation controller reports, recorded as
// bytes, and a source that hands them to the code-image drivers (tests and benchmarks).

#include "comm/DeviceModelCatalogue.h"
#include "korvel/compiler/TCodeGenGII.h"
#include "support/ByteBuffer.h"

#include <algorithm>
#include <initializer_list>

namespace LaterGenTest {


// Code area of 256 KB at 10000h: banks at 11000h and 30800h.
constexpr uint32_t CodeArea = 0x10000;
constexpr uint32_t CodeAreaSize = 0x40000;
constexpr uint16_t RBase = 0x8000, MBase = 0x8400, DBase = 0xA400, LBase = 0xB400;
constexpr uint16_t DataStart = 0xC000, DataSize = 0x0800;
constexpr uint16_t InImage = 0xD000, OutImage = 0xD100, AinImage = 0xD200, AoutImage = 0xD300;
constexpr uint16_t JumpTable = 0x0400;
constexpr int MCount = 4096, XCount = 64;

// Second-generation specification record with a module list of catalogue ids.
inline QByteArray specGII(std::initializer_list<int> modules = {19, 35})
{
    QByteArray s(112, '\0');
    LeWriter w(s);
    w.setU16(0, 1024);
    w.setU16(2, MCount);
    w.setU16(4, 1024);
    w.setU16(6, XCount);
    w.setU16(8, RBase);
    w.setU16(10, MBase);
    w.setU16(12, DBase);
    w.setU32(16, CodeAreaSize);
    w.setU32(20, CodeArea);
    w.setU16(24, 0x1000);
    w.setU32(26, 0x80000);
    w.setU16(30, DataSize);
    w.setU16(32, DataStart);
    w.setU8(38, 24);
    w.setU8(39, uint8_t(modules.size()));
    int i = 0;
    for (int id : modules) {
        w.setU8(40 + 3 * i, uint8_t(id));
        w.setU8(42 + 3 * i, uint8_t(i));
        ++i;
    }
    return s;
}

// Third-generation specification record with a controller module list.
inline QByteArray specGIII(std::initializer_list<int> modules = {19, 35})
{
    QByteArray s(142, '\0');
    LeWriter w(s);
    const uint16_t counts[5] = {1024, MCount, 1024, 512, XCount};
    for (int c = 0; c < 5; ++c)
        w.setU16(2 * c, counts[c]);
    w.setU16(10, RBase);
    w.setU16(12, MBase);
    w.setU16(14, DBase);
    w.setU16(16, LBase);
    w.setU32(20, CodeAreaSize);
    w.setU32(24, CodeArea);
    w.setU16(28, 0x1000);
    w.setU32(30, 0x80000);
    w.setU16(34, DataSize);
    w.setU16(36, DataStart);
    w.setU16(39, JumpTable);
    w.setU8(44, 24);
    w.setU8(45, uint8_t(modules.size()));
    int i = 0;
    for (int id : modules) {
        w.setU8(46 + 4 * i, uint8_t(id));
        w.setU8(47 + 4 * i, uint8_t(i));
        ++i;
    }
    return s;
}

inline QByteArray ioMap(uint16_t inputs = 16, uint16_t outputs = 16)
{
    QByteArray m(26, '\0');
    LeWriter w(m);
    w.setU16(0, inputs);
    w.setU16(2, inputs);
    w.setU16(4, InImage);
    w.setU16(6, outputs);
    w.setU16(8, outputs);
    w.setU16(10, OutImage);
    w.setU16(14, 8);
    w.setU16(18, AinImage);
    w.setU16(20, 2);
    w.setU16(24, AoutImage);
    return m;
}

// The 64 routine addresses of the second generation: routine id at 100h + 4 x id.
inline QByteArray memoryMapGII()
{
    QByteArray map;
    LeWriter w(map);
    for (int id = 0; id < 64; ++id)
        w.u16(uint16_t(0x0100 + 4 * id));
    return map;
}

// Routine directory: the count byte, then `count` entries from byte 3, all present
// unless listed in `missing`.
inline QByteArray directoryGIII(int count = 30, std::initializer_list<int> missing = {})
{
    QByteArray d(3 + 5 * count, '\0');
    d[0] = char(count);
    for (int id = 0; id < count; ++id)
        if (std::find(missing.begin(), missing.end(), id) == missing.end())
            LeWriter(d).setU16(3 + 5 * id + 3, uint16_t(0x1000 + id));
    return d;
}

inline QByteArray identification(int model, int firmware)
{
    QByteArray id(128, '\0');
    LeWriter w(id);
    w.setU32(16, uint32_t(ModelCodeOfNumber(model)));
    w.setU32(44, 7);
    w.setU32(48, 9);
    w.setU32(52, uint32_t(firmware));
    return id;
}

// Recorded bases of one controller; `failAt` makes the read of that step (0..6) fail.
class RecordedBases : public ControllerBasesSource
{
public:
    int generation = 2;
    QByteArray ident, spec, memoryMap, io = ioMap();
    int failAt = -1;
    int failure = 19003;

    int ReadDeviceGeneration(int &g) override { g = generation; return step(0); }
    int ReadIdentification(QByteArray &r) override { r = ident; return step(1); }
    int ReadBaseDirectory(int, QByteArray &r) override { r = QByteArray(11, '\0'); return step(2); }
    int ReadStatus(int g, QByteArray &r) override { r = QByteArray(g == 4 ? 19 : 16, '\0'); return step(3); }
    int ReadSpecBase(int, QByteArray &r) override { r = spec; return step(4); }
    int ReadMemoryMap(int, QByteArray &r) override { r = memoryMap; return step(5); }
    int ReadIoMap(int, QByteArray &r) override { r = io; return step(6); }

private:
    int step(int n) const { return n == failAt ? failure : 0; }
};

inline RecordedBases basesGII(int model = 900, int firmware = 0, std::initializer_list<int> modules = {19, 35})
{
    RecordedBases b;
    b.generation = 2;
    b.ident = identification(model, firmware);
    b.spec = specGII(modules);
    b.memoryMap = memoryMapGII();
    return b;
}

inline RecordedBases basesGIII(int model = 902, int firmware = 1000)
{
    RecordedBases b;
    b.generation = 4;
    b.ident = identification(model, firmware);
    b.spec = specGIII();
    b.memoryMap = directoryGIII();
    return b;
}

} // namespace LaterGenTest
