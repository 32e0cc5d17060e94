#include "LargestProject.h"
#include "OmbrelTestSupport.h"

#include "ombrel/ProjectStream.h"
#include "platform/Cp1252.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace {

class ProjectFile : public OmbrelFixture
{
protected:
    QByteArray saveSample(const QString &name)
    {
        SampleProject().build(base);
        EXPECT_EQ(base->SaveProject(path(name)), 0);
        return readBytes(path(name));
    }
    // Offset of an item record by its stored name.
    static qsizetype recordOf(const QByteArray &file, const char *name)
    {
        QByteArray field = platform::Cp1252::encode(QString::fromUtf8(name));
        field.append('\0');
        return file.indexOf(field);
    }
    void expectReset()
    {
        EXPECT_FALSE(base->IsOpen());
        EXPECT_EQ(base->Tags()->Count(), 0);
        EXPECT_EQ(base->Screens()->Count(), 0);
        EXPECT_EQ(base->Commands()->Count(), 0);
        EXPECT_TRUE(base->Project()->ProjectName().isEmpty());
    }
};

constexpr int kSaveDate = 2208 + 36 + 12;

TEST_F(ProjectFile, EmptyProjectLayoutIsPinned)
{
    ASSERT_EQ(base->SaveProject(path("vazio.opj")), 0);
    const QByteArray f = readBytes(path("vazio.opj"));
    ASSERT_EQ(f.size(), 6560);
    LeReader r(f);
    EXPECT_EQ(f.mid(0, 8), QByteArray("\n\rOMBREL"));
    EXPECT_EQ(f.mid(16, 9), QByteArray("\n\r1.9.10 "));
    EXPECT_EQ(f.mid(32, 10), QByteArray("\n\rFev/2011"));
    EXPECT_EQ(f.mid(144, 29), QByteArray("\n\rOMBREL - Arquivo de Projeto"));
    EXPECT_EQ(uint8_t(f[177]), 0x1A);
    EXPECT_EQ(r.i32At(188), 11900);
    EXPECT_EQ(r.u32At(268), TFileMannager::HeaderChecksum(f.left(272)));
    // Environment preferences: name, id, 1900-byte record.
    EXPECT_EQ(f.mid(272, 13), QByteArray("Prefer\xEAncias\0", 13));
    EXPECT_EQ(r.i32At(308 + 252), 1);      // tool bar
    EXPECT_EQ(r.i32At(308 + 256), 150);    // tree width
    EXPECT_EQ(r.i32At(308 + 284), 9);      // station 10 as index
    EXPECT_EQ(r.i32At(308 + 732), 140);    // layout slot 0
    // Project record and its seven children.
    EXPECT_EQ(f.mid(2208, 8), QByteArray("Projeto\0", 8));
    EXPECT_EQ(r.i32At(2244 + 8), 1910);
    EXPECT_EQ(r.i32At(2244 + 20), 1910);
    EXPECT_EQ(r.i32At(2732), 7);
    EXPECT_EQ(r.i32At(2736 + 36 + 272), 123456); // project preferences' sample integer
    EXPECT_EQ(f.mid(4672, 7), QByteArray("Modelo\0", 7));
    EXPECT_EQ(r.i32At(4708 + 68), 4);
    EXPECT_EQ(r.i32At(4708 + 72), 1);
    EXPECT_EQ(r.u32At(4708 + 272), 0x80000000u);
    EXPECT_EQ(f.mid(5648, 5), QByteArray("Tags\0", 5));
    EXPECT_EQ(r.i32At(5648 + 36), 0);
    EXPECT_EQ(f.mid(5688, 6), QByteArray("Telas\0", 6));
    EXPECT_EQ(f.mid(5728, 8), QByteArray("Teclado\0", 8));
    EXPECT_EQ(r.u32At(5728 + 36 + 8), 0x80000000u); // key 0 press action
    EXPECT_EQ(r.i32At(6440 + 36), 2);                // actions: commands and macros
    EXPECT_EQ(f.mid(6480, 9), QByteArray("Comandos\0", 9));
    EXPECT_EQ(f.mid(6520, 7), QByteArray("Macros\0", 7));
}

TEST_F(ProjectFile, BuiltProjectSavesReopensAndSavesIdentically)
{
    const QByteArray first = saveSample("a.opj");
    base->SetOpen(false);
    ASSERT_EQ(base->LoadProject(path("a.opj")), 0);
    EXPECT_TRUE(base->IsOpen());
    EXPECT_FALSE(base->IsModified());
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, path("a.opj"));
    EXPECT_EQ(base->Tags()->Count(), 2);
    EXPECT_EQ(base->Screens()->Count(), 2);
    EXPECT_EQ(base->Commands()->Count(), 34);
    EXPECT_EQ(base->Macros()->Count(), 2);
    ASSERT_EQ(base->SaveProject(path("b.opj")), 0);
    QByteArray second = readBytes(path("b.opj"));
    ASSERT_EQ(second.size(), first.size());
    EXPECT_NE(second.mid(kSaveDate, 8), QByteArray(8, '\0'));
    second.replace(kSaveDate, 8, first.mid(kSaveDate, 8));
    EXPECT_EQ(second, first);

    // The tags group lists every tag qualified by its group, in name order.
    const NameList &names = base->Tags()->Names;
    ASSERT_EQ(names.size(), 5);
    EXPECT_EQ(names[0].name, "Nenhum Tag");
    EXPECT_EQ(names[0].id, 0);
    EXPECT_EQ(names[1].name, "Local:Hora");
    EXPECT_EQ(names[4].name, "Remoto:Vazao");
}

TEST_F(ProjectFile, TruncatedFileFailsAndLeavesTheWorkspaceReset)
{
    const QByteArray full = saveSample("full.opj");
    struct Case {
        qsizetype size;
        int status;
    } cases[] = {{100, 15216}, {272, 15217}, {272 + 20, 15218}, {2736, 15217}, {full.size() / 2, 15218},
                 {full.size() - 2, 15218}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(writeBytes(path("cut.opj"), full.left(c.size)));
        const int st = base->LoadProject(path("cut.opj"));
        if (c.size == full.size() / 2)
            EXPECT_TRUE(st == 15217 || st == 15218) << st;
        else
            EXPECT_EQ(st, c.status);
        expectReset();
    }
}

TEST_F(ProjectFile, CountsAndNamesBeyondTheirLimitsAreRefusedBeforeUse)
{
    const QByteArray full = saveSample("full.opj");
    const qsizetype list = recordOf(full, "Estados");
    const qsizetype group = recordOf(full, "Remoto");
    const qsizetype tags = 5648;
    const qsizetype macro = recordOf(full, "Inicio");
    const qsizetype macros = recordOf(full, "Macros");
    ASSERT_GT(list, 0);
    ASSERT_GT(group, 0);
    ASSERT_GT(macro, 0);
    struct Case {
        const char *what;
        qsizetype at;
        int32_t value;
        int status;
    } cases[] = {
        {"129 texts", list + 36, 129, 15216},
        {"negative text count", list + 36, -1, 15216},
        {"33 macro entries", macro + 36, 33, 15216},
        {"51 tag groups", tags + 36, 51, 40204},
        {"257 tags", group + 36 + 88, 257, 40204},
        {"one macro more than stored", macros + 36, 3, 15217},
        {"macros beyond the file", macros + 36, 20, 15218},
        {"negative child count", group + 36 + 88, -5, 40204},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = full;
        LeWriter(bad).setI32(c.at, c.value);
        ASSERT_TRUE(writeBytes(path("bad.opj"), bad));
        EXPECT_EQ(base->LoadProject(path("bad.opj")), c.status);
        expectReset();
    }
    // A name that fills its 32 bytes without an end.
    QByteArray bad = full;
    bad.replace(group, 32, QByteArray(32, 'x'));
    ASSERT_TRUE(writeBytes(path("bad.opj"), bad));
    EXPECT_EQ(base->LoadProject(path("bad.opj")), 15216);
    expectReset();
}

TEST_F(ProjectFile, FileTypeZeroLoadsAsCurrentAndNewerFilesAreRefused)
{
    QByteArray f = saveSample("p.opj");
    setFileType(f, 0);
    LeWriter(f).setU32(268, 0); // a stored checksum of 0 is not verified
    ASSERT_TRUE(writeBytes(path("zero.opj"), f));
    EXPECT_EQ(base->LoadProject(path("zero.opj")), 0);
    EXPECT_TRUE(presenter.shown.isEmpty());
    EXPECT_EQ(base->Tags()->Count(), 2);

    setFileType(f, 11901);
    ASSERT_TRUE(writeBytes(path("newer.opj"), f));
    EXPECT_EQ(base->LoadProject(path("newer.opj")), 40302);
    expectReset();
    EXPECT_EQ(readBytes(path("newer.opj")), f);
}

TEST_F(ProjectFile, SaveNeedsAPathAndMissingFilesAreReported)
{
    EXPECT_EQ(base->SaveProject(QString()), 40300);
    EXPECT_EQ(base->LoadProject(path("none.opj")), 15202);
    EXPECT_EQ(base->ImportScript(path("none.osf")), 15202);
}

// A kill during a save leaves the save file's marked temporary beside the project: the
// next open removes the ones of this project's files and keeps the others, among them the
// user's own copies whose names only look like temporaries.
TEST_F(ProjectFile, OpenRemovesOnlyTheProjectsStaleSaveTemporaries)
{
    ASSERT_EQ(base->NewProject(path("PAINEL.OPJ")), 0);
    base->Close();
    const QStringList stale{"PAINEL.OPJ.KVSAVE-x1Y2z3", "painel.edf.KVSAVE-QWERTY"};
    const QStringList kept{"OUTRO.OPJ.KVSAVE-x1Y2z3", "PAINEL.OPJ.backup", "PAINEL.OPJ.before", "PAINEL.OPJ.copy01",
                           "PAINEL.txt.v2copy",       "PAINEL.EDF.old001", "painel.doc.notes1", "PAINEL.OPJ.x1Y2z3"};
    for (const QString &name : stale + kept)
        ASSERT_TRUE(writeBytes(path(name), "part"));
    ASSERT_EQ(base->LoadProject(path("PAINEL.OPJ")), 0);
    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(path(name))) << qPrintable(name);
    for (const QString &name : kept)
        EXPECT_EQ(readBytes(path(name)), QByteArray("part")) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(path("PAINEL.OPJ")));
}

// A project kept through a link, or a chain of two, is saved into the file at the end:
// the links stay links, the file takes the new project, and an open after a cut save
// removes the temporaries left beside that file.
TEST_F(ProjectFile, SaveThroughLinksUpdatesTheLinkedFileInPlace)
{
    QDir(dir.path()).mkdir(QStringLiteral("real"));
    SampleProject().build(base);
    for (const bool chain : {false, true}) {
        SCOPED_TRACE(chain ? "chain of two" : "one link");
        const QString real = path(chain ? "real/REAL2.OPJ" : "real/REAL1.OPJ");
        const QString link = path(chain ? "PAINEL2.OPJ" : "PAINEL1.OPJ");
        ASSERT_TRUE(writeBytes(real, "old"));
        if (chain) {
            ASSERT_EQ(::symlink("real/REAL2.OPJ", QFile::encodeName(path("LINK.OPJ")).constData()), 0);
            ASSERT_TRUE(QFile::link(path("LINK.OPJ"), link));
        } else {
            ASSERT_TRUE(QFile::link(real, link));
        }
        ASSERT_EQ(base->SaveProject(link), 0);
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(!chain || QFileInfo(path("LINK.OPJ")).isSymLink());
        const QByteArray saved = readBytes(real);
        EXPECT_EQ(saved.left(8), QByteArray("\n\rOMBREL"));
        EXPECT_EQ(QDir(path("real")).entryList(QDir::Files).filter(QStringLiteral("KVSAVE")), QStringList());

        ASSERT_TRUE(writeBytes(real + QStringLiteral(".KVSAVE-cut123"), "part"));
        base->SetOpen(false);
        ASSERT_EQ(base->LoadProject(link), 0);
        EXPECT_FALSE(QFileInfo::exists(real + QStringLiteral(".KVSAVE-cut123")));
        EXPECT_EQ(base->Tags()->Count(), 2);
    }
}

// A save streams its records to the file a chunk at a time: a project of many chunks
// gives the file the same bytes behind its header as the records gathered whole, and a
// second save of it the same file.
TEST_F(ProjectFile, ALargeProjectIsSavedChunkByChunkAsItsRecords)
{
    SampleProject().build(base);
    for (int s = 0; s < 40; ++s) {
        auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->NewNamedItem(QString::asprintf("Grande%02d", s)));
        ASSERT_NE(screen, nullptr);
        screen->SetText(QByteArray(80, char('a' + s % 26)));
        for (int f = 0; f < 32; ++f) {
            auto *field = dynamic_cast<TOPField *>(screen->NewNamedItem(QString::asprintf("F%02d", f)));
            ASSERT_NE(field, nullptr);
            field->Set(TOPField::TypeOffset, f % 5);
        }
    }
    QByteArray records;
    ASSERT_EQ(base->SerializeProject(records), 0);
    ASSERT_GT(records.size(), 256 * 1024); // more than one chunk
    ASSERT_EQ(base->SaveProject(path("grande.opj")), 0);
    const QByteArray file = readBytes(path("grande.opj"));
    ASSERT_EQ(file.size(), TFileMannager::HeaderSize + records.size());
    // Apart from the save's date in the project record.
    QByteArray saved = file.mid(TFileMannager::HeaderSize);
    const qsizetype date = kSaveDate - TFileMannager::HeaderSize;
    saved.replace(date, 8, records.mid(date, 8));
    EXPECT_TRUE(saved == records);
    ASSERT_EQ(base->SaveProject(path("grande2.opj")), 0);
    QByteArray again = readBytes(path("grande2.opj"));
    again.replace(kSaveDate, 8, file.mid(kSaveDate, 8));
    EXPECT_TRUE(again == file);
}

// The largest project, every list at its limit and names given out of order, opens and
// saves again byte for byte but the save's date; its tag names come back in name order.
TEST_F(ProjectFile, TheLargestProjectOpensAndSavesByteForByte)
{
    BuildLargestProject(base, true);
    // Texts of the code page's upper half, and a tag of each type.
    for (int t = 0; t < 3; ++t) {
        auto *tag = dynamic_cast<TOPTag *>(base->Tags()->GetList(t)->ItemAt(t));
        ASSERT_NE(tag, nullptr);
        tag->SetTagType(1 + t);
        tag->SetDescription(QStringLiteral("variável nº %1 – ação").arg(t));
    }
    ASSERT_EQ(base->SaveProject(path("grande.opj")), 0);
    const QByteArray first = readBytes(path("grande.opj"));
    ASSERT_GT(first.size(), 6 * 1000 * 1000);

    ASSERT_EQ(base->LoadProject(path("grande.opj")), 0);
    EXPECT_EQ(base->Tags()->Count(), TOPTags::MaxGroups);
    EXPECT_EQ(base->Screens()->Count(), TOPScreens::MaxScreens);
    const NameList &names = base->Tags()->Names;
    ASSERT_EQ(names.size(), 1 + TOPTags::MaxGroups * TOPTagGroup::MaxTags);
    EXPECT_EQ(names[1].name, "G00:T000");
    EXPECT_EQ(names.last().name, "G49:T255");
    ASSERT_EQ(base->SaveProject(path("grande2.opj")), 0);
    QByteArray second = readBytes(path("grande2.opj"));
    ASSERT_EQ(second.size(), first.size());
    second.replace(kSaveDate, 8, first.mid(kSaveDate, 8));
    EXPECT_TRUE(second == first);
}

// The writer hands its sink every byte in order, in chunks of at least the chunk size
// but the last; after a failure of the sink it hands nothing more and reports it.
TEST_F(ProjectFile, TheSavesWriterHandsChunksAndStopsAtTheFirstFailure)
{
    QByteArray buffer, handed;
    int calls = 0;
    ProjectWriter writer(buffer, [&](const QByteArray &b) { ++calls; handed += b; return 0; }, 10);
    QByteArray expected;
    for (int n : {3, 7, 1, 25, 0, 9, 4}) {
        const QByteArray part(n, char('a' + n));
        writer.write(part.constData(), part.size());
        expected += part;
    }
    writer.writeI32(0x01020304);
    expected += QByteArray("\x04\x03\x02\x01", 4);
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(handed, expected);
    EXPECT_EQ(calls, 4);

    buffer.clear();
    calls = 0;
    ProjectWriter failing(buffer, [&](const QByteArray &) { return ++calls == 2 ? 15220 : 0; }, 4);
    for (int i = 0; i < 5; ++i)
        failing.write("abcd", 4);
    EXPECT_EQ(failing.finish(), 15220);
    EXPECT_EQ(calls, 2);
}

TEST_F(ProjectFile, NewProjectTakesTheNextProgramNumberAndOpens)
{
    ombrel::GetGlobEnv()->ProgramSeed = 41;
    ASSERT_EQ(base->NewProject(path("novo.opj")), 0);
    EXPECT_TRUE(base->IsOpen());
    EXPECT_EQ(base->Project()->ProgramNumber(), 42);
    EXPECT_EQ(ombrel::GetGlobEnv()->ProgramSeed, 42);
    EXPECT_EQ(base->Project()->VersionText(1910), "1.9.10");
    base->Close();
    EXPECT_FALSE(base->IsOpen());
    EXPECT_TRUE(ombrel::GetGlobEnv()->ProjectPath.isEmpty());
}

} // namespace
