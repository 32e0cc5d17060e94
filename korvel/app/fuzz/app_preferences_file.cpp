// Reads arbitrary bytes as a project preferences file; a record that reads writes back
// the same bytes (the reference slot aside).
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/ProjectEnv.h"
#include "support/fuzz/FuzzTemp.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ProjectPreferences p;
    if (p.fromBytes(bytes)) {
        QByteArray expected = bytes.left(ProjectPreferences::Size);
        expected.replace(ProjectPreferences::DebuggerOffset + 228, 4, QByteArray(4, '\0'));
        if (p.toBytes() != expected)
            std::abort();
    }

    AppPreferences prefs;
    ProjectPreferences project;
    DebuggerListRecord list;
    ReadPreferencesBytes(bytes, GetProjectEnv()->FileHeaderTexts, prefs, project, list);
    if (project.toBytes().size() != ProjectPreferences::Size || list.Data.size() != DebuggerListRecord::Size)
        std::abort();
    return 0;
}
