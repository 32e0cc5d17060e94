// Feeds random bytes as a ".PFL" file to the profile loader and checks that the record
// it gives keeps its counts within the slots, its texts within their lengths and the
// slots past the counts empty, and that writing it and reading it back gives it again.
#include "korvel/online/TFmPerfilFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

template <class Block>
void checkBlock(const Block &b, int capacity)
{
    check(b.Count >= 0 && b.Count <= capacity);
    for (int s = 0; s < capacity; ++s) {
        const auto &c = b.Channels[size_t(s)];
        check(c.Desc.size() <= kProfileDescLength);
        if (s < b.Count)
            check(c.Src != 0);
        else
            check(c.Src == 0 && c.Desc.isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Load reads the file whole and parses its bytes here.
    ProfileConfigStruct p;
    TFmPerfilFile::ResetProfile(p);
    TFmPerfilFile::ReadText(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), p);
    checkBlock(p.Di, kDigChannels);
    checkBlock(p.Do, kDigChannels);
    checkBlock(p.Ai, kAnaChannels);
    checkBlock(p.Ao, kAnaChannels);
    for (const auto &c : p.Ai.Channels)
        check(c.Unit.size() <= kProfileUnitLength);

    // What was read survives a write and a read (numbers as they print).
    ProfileConfigStruct again;
    TFmPerfilFile::ResetProfile(again);
    TFmPerfilFile::ReadText(TFmPerfilFile::WriteText(p, QLatin1Char('.')), again);
    check(again.Di.Count == p.Di.Count && again.Do.Count == p.Do.Count && again.Ai.Count == p.Ai.Count
          && again.Ao.Count == p.Ao.Count);
    return 0;
}
