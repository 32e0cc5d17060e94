// Parses fuzzed INI text and reads it back.
#include "support/IniDocument.h"
#include "platform/Cp1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Decoding as Cp1252 works byte by byte, so input that is not valid UTF-8 still reaches the
    // parser as text.
    const QString text = platform::Cp1252::decode(reinterpret_cast<const char *>(data), qsizetype(size));
    IniDocument ini;
    ini.setLines(text.split(QLatin1Char('\n')));
    const QStringList sections = ini.ReadSections();
    for (const QString &s : sections) {
        // Names come from the parsed document itself, so the typed reads meet arbitrary value text
        // under keys that were listed.
        for (const QString &k : ini.ReadSection(s)) {
            ini.ReadInteger(s, k);
            ini.ReadBool(s, k);
            ini.ReadFloat(s, k);
        }
    }
    // The list was taken before the edits; with a single section, first and last are the same one,
    // and the section just written to is erased.
    if (!sections.isEmpty()) {
        ini.WriteString(sections.first(), QStringLiteral("k"), QStringLiteral("v"));
        ini.DeleteKey(sections.first(), QStringLiteral("k"));
        ini.EraseSection(sections.last());
    }
    IniDocument again;
    again.setLines(ini.lines());
    return 0;
}
