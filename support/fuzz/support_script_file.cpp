// Loads fuzzed script files; half the inputs get a valid header in front, so that the
// fuzzer works on the line records behind it.
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file = fuzzInputWithHeader(data, size, 1, [] {
        return TFileMannager::BuildHeader({}, TScriptFile::Description, TScriptFile::FileType);
    });

    TScriptFile script;
    if (script.LoadFromBytes(file) == 0) {
        QStringList users;
        TScriptFile::BuildUserLines(users, script.Users());
        QByteArray again;
        script.ToBytes(again);
    }
    TIniDataBase db{QString()};
    if (db.LoadFromBytes(file) == 0) {
        const QStringList sections = db.Ini().ReadSections();
        if (!sections.isEmpty())
            db.Ini().ReadSectionValues(sections.first());
    }
    return 0;
}
