// Loads fuzzed script files. Inputs whose first byte is even get a valid header in
// front, so that the fuzzer works on the line records behind it.
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (size > 0 && (data[0] & 1) == 0)
        bytes = TFileMannager::BuildHeader({}, TScriptFile::Description, TScriptFile::FileType) + bytes.mid(1);
    const QString path =
        writeFuzzFile("script.scr", reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));

    TScriptFile script;
    if (script.Load(path) == 0) {
        QStringList users;
        TScriptFile::BuildUserLines(users, script.Users());
        script.Save(fuzzPath("resaved.scr"));
    }
    TIniDataBase db(path);
    if (db.LoadStatus() == 0) {
        const QStringList sections = db.Ini().ReadSections();
        if (!sections.isEmpty())
            db.Ini().ReadSectionValues(sections.first());
    }
    return 0;
}
