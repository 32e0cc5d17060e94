// Imports fuzzed project scripts (their INI text) into the workspace and checks,
// saves and reads back what was imported.
#include "ombrel/OPBase.h"
#include "ombrel/fuzz/FuzzWorkspace.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "support/IniDocument.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TOPBase *base = fuzzWorkspace();
    base->Close();
    IniDocument ini;
    ini.setLines(QString::fromLatin1(fuzzBytes(data, size)).split(QLatin1Char('\n')));
    int section = 0;
    int st = base->Preferences()->Import(ini, section);
    if (st == 0)
        st = base->Project()->Import(ini, section);
    if (st == 0)
        exerciseWorkspace(base);
    base->Close();
    return 0;
}
