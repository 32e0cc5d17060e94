#include "LadderPicture.h"

#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "tests/FullDisk.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

// The ladder files on a full file system: an error is returned, the old file keeps its
// bytes and no temporary file is left beside it.
TEST(FullDiskSave, LadderWritersKeepTheOldFile)
{
    QTemporaryDir dir;
    TLadderDocument doc;
    doc.NewDocumentation(3, 1, QString(200, QLatin1Char('d')));
    TOperandDescription descriptions;
    descriptions.SetWebSite(QStringLiteral("www.example.test"));
    TBaseLadderProg prog;
    LadderPicture::draw(prog, 0, {"NOC=R1", "RLY=O1"});

    struct Case {
        const char *target;
        std::function<int(const QString &)> save;
    };
    const Case cases[] = {
        {"P.LDF", [&](const QString &p) { return doc.WriteDocumentation(p); }},
        {"P.ODF", [&](const QString &p) { return descriptions.Save(p); }},
        {"P.LBF", [&](const QString &p) { return prog.Save(p); }},
    };
    for (const Case &c : cases) {
        const QString target = dir.filePath(QString::fromLatin1(c.target));
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content of the file");
        f.close();
        expectFullDiskSaveFails(target, c.save);
    }
}
