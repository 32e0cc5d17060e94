/*
 * Checks the two directions of ladder text, to disk bytes and back to lines, with one case table
 * run through both the raw append and the QString conversion.
 */
#include "korvel/ladder/LadderTextFile.h"

#include <gtest/gtest.h>

TEST(LadderTextFile, DiskFormEndsEveryLineWithCrLf)
{
    struct Case {
        QByteArray text;
        QByteArray disk;
    };
    // The last case gives its lengths, 4 bytes in and 5 out, because a plain literal would end at
    // the NUL.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\n", "\r\n"},
        {"a\nb", "a\r\nb"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"a\r\nb", "a\r\r\nb"}, // a CR already in the text stays
        {QByteArray("a\0\nb", 4), QByteArray("a\0\r\nb", 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Starting from "head" shows that the append keeps earlier bytes.
        QByteArray out("head");
        LadderTextFile::appendDiskForm(out, c.text.constData(), c.text.size());
        EXPECT_EQ(out, "head" + c.disk);
        EXPECT_EQ(LadderTextFile::toDiskForm(QString::fromLatin1(c.text)), c.disk);
    }
    // Windows-1252 on disk.
    EXPECT_EQ(LadderTextFile::toDiskForm(QStringLiteral("Ação\n€")), QByteArray("A\xE7\xE3o\r\n\x80"));
}

TEST(LadderTextFile, LinesAreReadWhateverTheirEnds)
{
    // Both CRs before the LF go with it, so no empty line follows "c".
    EXPECT_EQ(LadderTextFile::splitLines("a\r\nb\nc\r\r\nd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(LadderTextFile::splitLines("a\n\nb\n"), QStringList({"a", "", "b"}));
    EXPECT_EQ(LadderTextFile::splitLines(""), QStringList());
}
