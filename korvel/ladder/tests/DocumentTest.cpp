/*
 * Checks the .LDF documentation kept beside a ladder program: its bytes on disk, how reading
 * normalises a text, and how entries follow line edits. Files are real ones in temporary folders,
 * and entries are compared through texts, which folds line, height and text into one string. Some
 * statuses come back although the work was done, such as 30065 from a load whose cells are in
 * place and 30307 from a deletion that had to cut a text.
 */
#include "LadderPicture.h"

#include "korvel/ladder/TLadDocAcs.h"
#include "korvel/ladder/TLadderDocument.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, so a failed open ends this helper but not
// the test that called it. The bytes are flushed when f is destroyed.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList texts(const LadderDocumentation::EntryList &entries)
{
    QStringList out;
    // The text is filled in last, so that a percent sign in it is not taken for a placeholder.
    for (const auto &e : entries)
        out << QStringLiteral("%1/%2:%3").arg(e->Line).arg(e->Height).arg(e->Text);
    return out;
}

// Encoded as Windows-1252, where ç and ã take one byte each, because the file is compared byte for
// byte.
const QByteArray kHeader = platform::Cp1252::encode(QStringLiteral(
    "# KORVEL - Ambiente de Programação dos Controladores VELM\r\n"
    "# Version: 2.9.03  Released: Mai/2010\r\n"
    "# Ladder Program Documentation File\r\n"));

} // namespace

TEST(LadderDocumentation, FileBytesAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P.LDF");
    TLadderDocument doc;
    doc.NewDocumentation(15, 2, QStringLiteral("A\r\nB"));
    doc.NewDocumentation(12, 1, QStringLiteral("Start"));
    ASSERT_EQ(doc.WriteDocumentation(path), 0);
    // Entries are written by line number, although 15 was added before 12. A \n in a text goes out
    // as \r\n, so the \r\n inside the second entry becomes \r\r\n.
    EXPECT_EQ(readBytes(path), kHeader + "\r\n@0012,1:\r\nStart\r\n@0015,2:\r\nA\r\r\nB\r\n");

    ASSERT_EQ(doc.ReadDocumentation(path), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()),
              (QStringList{QStringLiteral("12/1:Start "), QStringLiteral("15/2:A \r\nB ")}));
    EXPECT_EQ(doc.DocumentationPath(), path);

    // What was read comes back unchanged.
    ASSERT_EQ(doc.WriteDocumentation(path), 0);
    // The first read left one space at the end of a text line. The next read trims it before
    // putting one back, so from here on the texts no longer change.
    const QStringList once = texts(doc.DocumentationEntries());
    ASSERT_EQ(doc.ReadDocumentation(path), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()), once);
}

TEST(LadderDocumentation, EntryHeaders)
{
    // An accepted header is @, four digits, a comma, a height and a colon, with nothing but blanks
    // after it. A height of 0 is read as 1.
    struct Case {
        const char *text;
        int status, line, height;
    } cases[] = {
        {"@0012,1:", 0, 12, 1},  {"@0012,0:", 0, 12, 1},   {"@2999,9:  ", 0, 2999, 9},
        {"@12,1:", -1, 0, 0},    {"@0012,1:xxxxx", -1, 0, 0}, {"@-001,1:", -1, 0, 0},
        {"@0012,x:", -1, 0, 0},  {"#0012,1:", -1, 0, 0},    {"@0012;1:", -1, 0, 0},
    };
    for (const Case &c : cases) {
        int line = -7, height = -7;
        EXPECT_EQ(TLadderDocument::ParseDocumentationHeader(QString::fromLatin1(c.text), line, height), c.status)
            << c.text;
        if (c.status == 0) {
            EXPECT_EQ(line, c.line);
            EXPECT_EQ(height, c.height);
        }
    }
}

TEST(LadderDocumentation, ReadsTolerantly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("T.LDF");
    const QByteArray longLine(300, 'x');
    // @12,1: lacks its four digits, so at the top it is skipped with the comment, and inside an
    // entry it is plain text. The second @0003 header adds to the first entry, whose height 2
    // stays. An empty line leaves a text of one space.
    writeBytes(path, "# comment\n@12,1:\n\n@0003,2:\r\nfirst   \t\r\r\n@12,1: not a header\n" + longLine
                         + "\n@0004,1:\n\n@0003,1:\nagain");
    TLadderDocument doc;
    ASSERT_EQ(doc.ReadDocumentation(path), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()),
              (QStringList{QStringLiteral("3/2:first \r\n@12,1: not a header \r\n") + QString(300, QLatin1Char('x'))
                               + QStringLiteral(" \r\nagain "),
                           QStringLiteral("4/1: ")}));

    // A text longer than an entry holds is cut.
    writeBytes(path, "@0001,1:\n" + QByteArray(1500, 'a') + "\n" + QByteArray(1500, 'b') + "\n");
    ASSERT_EQ(doc.ReadDocumentation(path), 0);
    ASSERT_EQ(doc.DocumentationEntries().size(), 1u);
    const QString text = doc.DocumentationText(1);
    // 1500 a's, a space and \r\n make 1503, which leaves room for 540 of the b's.
    EXPECT_EQ(text.size(), 2043);
    EXPECT_TRUE(text.startsWith(QString(1500, QLatin1Char('a')) + QStringLiteral(" \r\nbbb")));

    // The written bytes are the file's bytes and read back to the same entries.
    ASSERT_EQ(doc.WriteDocumentation(path), 0);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), doc.DocumentationBytes());
    TLadderDocument again;
    ASSERT_EQ(again.ReadDocumentationBytes(doc.DocumentationBytes()), 0);
    EXPECT_EQ(texts(again.DocumentationEntries()), texts(doc.DocumentationEntries()));

    EXPECT_EQ(doc.ReadDocumentation(dir.filePath("NONE.LDF")), 30065);
}

TEST(LadderDocumentation, LoadFindsTheDocumentationBesideTheProgram)
{
    QTemporaryDir dir;
    TLadderDocument prog;
    LadderPicture::draw(prog, 0, {"NOC=R1"});
    const QString lbf = dir.filePath("P.lbf");
    ASSERT_EQ(prog.Save(lbf), 0);

    TLadderDocument doc;
    EXPECT_EQ(doc.LoadFromFile(lbf), 30065); // no documentation yet: the cells are loaded
    EXPECT_EQ(doc.UsedLineCount(), 1);

    // The lower-case name must be found for P.lbf even where file names are case-sensitive.
    writeBytes(dir.filePath("p.ldf"), "@0000,1:\nRung\n");
    ASSERT_EQ(doc.LoadFromFile(lbf), 0);
    EXPECT_EQ(doc.DocumentationText(0), QStringLiteral("Rung "));

    TLadDocAcs listing;
    ASSERT_EQ(listing.LoadFromFile(lbf), 0);
    EXPECT_TRUE(listing.HasDocumentation(0));
    EXPECT_EQ(listing.UsedLineCount(), 1);

    // Only the file's own suffix is replaced.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.v2"));
    // The dot belongs to the folder and PROG has no suffix; cutting at the last dot of the whole
    // path would leave the folder's name without its v2.
    const QString bare = dir.filePath("folder.v2/PROG");
    ASSERT_EQ(prog.Save(bare), 0);
    EXPECT_EQ(doc.LoadFromFile(bare), 30064);
    EXPECT_EQ(doc.UsedLineCount(), 1);
    // The entry read by the load before must not survive this one.
    EXPECT_FALSE(doc.HasDocumentation(0));
}

TEST(LadderDocumentation, LineInsertionAndDeletionCarryEntries)
{
    TLadderDocument doc;
    for (int line = 0; line < 30; ++line)
        LadderPicture::draw(doc, line, {"NOC"});
    doc.SetDocumentation(10, QStringLiteral("ten"));
    doc.SetDocumentation(11, QStringLiteral("eleven"));
    doc.SetDocumentation(20, QStringLiteral("twenty"));
    doc.SetDocumentationModified(false);

    ASSERT_EQ(doc.InsertLine(10, false), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()), (QStringList{"10/1:ten", "12/1:eleven", "21/1:twenty"}));
    EXPECT_TRUE(doc.IsDocumentationModified());
    ASSERT_EQ(doc.InsertLine(10, true), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()), (QStringList{"11/1:ten", "13/1:eleven", "22/1:twenty"}));
    // A refused insertion moves nothing.
    LadderPicture::draw(doc, 40, {"ADD", ":", ":"});
    EXPECT_EQ(doc.InsertLine(41, true), 30617);
    EXPECT_EQ(texts(doc.DocumentationEntries()), (QStringList{"11/1:ten", "13/1:eleven", "22/1:twenty"}));

    // The documentation of a deleted line passes to the line that takes its place.
    ASSERT_EQ(doc.DeleteLine(11, false), 0);
    ASSERT_EQ(doc.DeleteLine(11, false), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()), (QStringList{"11/1:ten\r\neleven", "20/1:twenty"}));
    // With true the line's own entry is dropped instead of being passed on.
    ASSERT_EQ(doc.DeleteLine(11, true), 0);
    EXPECT_EQ(texts(doc.DocumentationEntries()), (QStringList{"19/1:twenty"}));
}

TEST(LadderDocumentation, MergeKeepsWhatFits)
{
    TLadderDocument doc;
    for (int line = 0; line < 20; ++line)
        LadderPicture::draw(doc, line, {"NOC"});
    doc.SetDocumentation(10, QString(2030, QLatin1Char('a')));
    doc.SetDocumentation(11, QStringLiteral("abcdefghijklmnop"));
    // 2030 characters and the \r\n that joins the texts make 2032, so 11 of the 2043 are left,
    // enough for a to k. The status reports the cut.
    EXPECT_EQ(doc.DeleteLine(10), 30307);
    ASSERT_EQ(doc.DocumentationEntries().size(), 1u);
    EXPECT_TRUE(doc.DocumentationText(10).endsWith(QStringLiteral("a\r\nabcdefghijk")));
    EXPECT_EQ(doc.DocumentationText(10).size(), 2043);

    // A full text takes nothing more, and still leaves one entry for the line.
    doc.SetDocumentation(10, QString(2100, QLatin1Char('c')));
    EXPECT_EQ(doc.DocumentationText(10).size(), 2043);
    doc.SetDocumentation(11, QStringLiteral("lost"));
    EXPECT_EQ(doc.DeleteLine(10), 30307);
    ASSERT_EQ(doc.DocumentationEntries().size(), 1u);
    EXPECT_EQ(doc.DocumentationText(10), QString(2043, QLatin1Char('c')));
}

TEST(LadderDocumentation, HeightAndFlag)
{
    testApp();
    MessageRecorder window;
    TLadderDocument doc;
    doc.SetNotifyReceiver(&window);
    doc.NewDocumentation(3, 9, QStringLiteral("x"));
    doc.NewDocumentation(4, 1, QStringLiteral("y"));
    doc.GrowDocumentation(3);
    doc.ShrinkDocumentation(4);
    doc.GrowDocumentation(5);
    EXPECT_FALSE(doc.IsDocumentationModified());
    EXPECT_TRUE(window.drain().empty());
    doc.ShrinkDocumentation(3);
    EXPECT_EQ(doc.FindDocumentation(3)->Height, 8);
    doc.SetDocumentationModified(false);
    // Setting the flag and clearing it are both announced: 1, then the same value with bit 31 set.
    EXPECT_EQ(window.drain(), (std::vector<qint64>{1, 0x80000001LL}));
    // Lines run from 0 to 2999, so 3000 is the first one refused.
    EXPECT_EQ(doc.SetDocumentation(3000, QStringLiteral("z")), 30306);
}

TEST(LadderDocumentation, SaveIfModified)
{
    QTemporaryDir dir;
    TLadderDocument prog;
    const QString lbf = dir.filePath("W.LBF");
    ASSERT_EQ(prog.Save(lbf), 0);
    EXPECT_EQ(prog.LoadFromFile(lbf), 30065);

    // The documentation was never read: it is written beside the program.
    prog.SetDocumentation(0, QStringLiteral("Partida"));
    bool saved = false;
    EXPECT_EQ(prog.SaveIfModified(saved), 0);
    EXPECT_TRUE(saved);
    EXPECT_FALSE(prog.IsDocumentationModified());
    EXPECT_TRUE(readBytes(dir.filePath("W.LDF")).endsWith("\r\n@0000,1:\r\nPartida\r\n"));

    // A failed write is reported and keeps the flag.
    prog.SetDocumentationPath(dir.filePath("missing/W.LDF"));
    prog.SetDocumentation(0, QStringLiteral("Outra"));
    EXPECT_EQ(prog.SaveIfModified(saved), 30301);
    EXPECT_TRUE(prog.IsDocumentationModified());
    EXPECT_EQ(prog.WriteDocumentationHeader(dir.filePath("missing/X.LDF")), 30301);
    EXPECT_EQ(prog.WriteDocumentationHeader(dir.filePath("H.LDF")), 0);
    // The header alone ends without the blank line that parts it from the entries in a full file.
    EXPECT_EQ(readBytes(dir.filePath("H.LDF")), kHeader);
}
