/*
 * Exercises the rules that stand between entered text or list choices and the stored project and
 * preference values. The tests call the rule functions directly with literal input; the template
 * test also touches the disk, inside a temporary folder of its own. The checks on entered data
 * return 0 for acceptance and a message number otherwise, while the list mappings return -1 for a
 * value the list lacks. The last test changes the process-wide text language and has to put it
 * back.
 */
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/PreferenceRules.h"
#include "korvel/app/ProjectDataRules.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/ProjectPreferences.h"
#include "comm/ControllerBases.h"
#include "support/Texts.h"
#include "tests/CoreTestApp.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(ProjectDataRules, ValidationOrderAndStoredValues)
{
    // Version 1 passes while 0, -3 and abc give 30405; revision 0 passes while -1 and an empty
    // text give 30406. When both numbers are wrong, the later revision check decides the result.
    struct Case {
        const char *name, *version, *revision;
        int expected;
    } cases[] = {
        {"A", "1", "0", 0},
        {"A", "0", "0", 30405},   {"A", "abc", "0", 30405}, {"A", "-3", "0", 30405},
        {"A", "1", "-1", 30406},  {"A", "1", "", 30406},
        {"A", "0", "x", 30406},   // the revision message replaces the version's
        {"   ", "1", "0", 30409}, {"", "0", "0", 30405}, // the name is tested only after both numbers
    };
    for (const Case &c : cases) {
        // The braces fill the input by position: name, description, two more texts, version,
        // revision. The three in the middle stay empty, which shows that they are not required.
        const ProjectDataInput in{QString::fromLatin1(c.name), {}, {}, {}, QString::fromLatin1(c.version),
                                  QString::fromLatin1(c.revision)};
        EXPECT_EQ(ProjectDataRules::Validate(in), c.expected) << c.name << "/" << c.version << "/" << c.revision;
    }

    AppConfigStruct d;
    // Spaces around the name are trimmed, those around the description are kept, and both numbers
    // are converted from text.
    ProjectDataRules::Store({QStringLiteral(" AB "), QStringLiteral(" desc "), QStringLiteral("resp"),
                             QStringLiteral("firma"), QStringLiteral("12"), QStringLiteral("7")},
                            d);
    EXPECT_EQ(d.nameText(), QStringLiteral("AB"));
    EXPECT_EQ(d.descriptionText(), QStringLiteral(" desc "));
    EXPECT_EQ(d.version, 12);
    EXPECT_EQ(d.revision, 7);
    // The way back turns the numbers into text again, so 12 returns as "12".
    const ProjectDataInput back = ProjectDataRules::FromDescriptor(d);
    EXPECT_EQ(back.company, QStringLiteral("firma"));
    EXPECT_EQ(back.version, QStringLiteral("12"));
}

TEST(ProjectDataRules, TemplateListSkipsReadOnlyHiddenAndOtherFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The two files expected in the list differ in letter case, so the extension has to match in
    // either case.
    for (const char *name : {"BASICO.PJW", "outro.pjw", "LIDO.PJW", ".OCULTO.PJW", "NOTAS.TXT"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(dir.filePath(QStringLiteral("LIDO.PJW")), QFileDevice::ReadOwner);
    // The link points to a file that is itself listed, so its absence from the result can come
    // only from its being a link.
    QFile::link(dir.filePath(QStringLiteral("BASICO.PJW")), dir.filePath(QStringLiteral("ELO.PJW")));
    const QStringList files = ProjectDataRules::TemplateFiles(dir.path());
    // The comparison covers the order and the full paths, not just which names were found.
    EXPECT_EQ(files, QStringList({dir.filePath(QStringLiteral("BASICO.PJW")), dir.filePath(QStringLiteral("outro.pjw"))}));
    EXPECT_TRUE(ProjectDataRules::TemplateFiles(QString()).isEmpty());
}

TEST(PreferenceRules, DebuggerListsMapStoredValues)
{
    // A stored 0 means no choice yet and selects the default entry: index 3, the same one that
    // 2000 ms has.
    EXPECT_EQ(PreferenceRules::RefreshIndex(0), 3); // 2000 ms
    EXPECT_EQ(PreferenceRules::RefreshIndex(500), 0);
    EXPECT_EQ(PreferenceRules::RefreshIndex(4000), 7);
    EXPECT_EQ(PreferenceRules::RefreshIndex(750), -1);
    // The number formats are stored as index plus one, which leaves 0 free for the default: 7
    // gives index 6, and 8 is past the end of the list.
    EXPECT_EQ(PreferenceRules::LowFloatIndex(0), 3);
    EXPECT_EQ(PreferenceRules::LowFloatIndex(7), 6);
    EXPECT_EQ(PreferenceRules::LowFloatIndex(8), -1);
    EXPECT_EQ(PreferenceRules::HighFloatIndex(0), 1);
    EXPECT_EQ(PreferenceRules::HighFloatIndex(7), -1);

    DebuggerPlacement p;
    // A value outside the list is set first, so that any write for the unselected list would show.
    p.RefreshMs = 750;
    PreferenceRules::StoreDebuggerOptions(-1, 2, 0, p);
    EXPECT_EQ(p.RefreshMs, 750); // a list without selection keeps its value
    EXPECT_EQ(p.SmallRealFormat, 3);
    EXPECT_EQ(p.LargeRealFormat, 1);
    // Storing the default's index makes it explicit: 0 selects index 3, and index 3 is stored as
    // 2000.
    PreferenceRules::StoreDebuggerOptions(PreferenceRules::RefreshIndex(0), -1, -1, p);
    EXPECT_EQ(p.RefreshMs, 2000);
}

TEST(PreferenceRules, FolderLimitsRefuseInsteadOfCutting)
{
    // Both limits are tested at the last accepted length and the first refused one: 63 and 64,
    // then 511 and 512.
    EXPECT_EQ(PreferenceRules::CheckTemplateFolder(QString(63, QLatin1Char('t'))), 0);
    EXPECT_EQ(PreferenceRules::CheckTemplateFolder(QString(64, QLatin1Char('t'))), 30107);
    EXPECT_EQ(PreferenceRules::CheckProjectsFolder(QString(511, QLatin1Char('p'))), 0);
    EXPECT_EQ(PreferenceRules::CheckProjectsFolder(QString(512, QLatin1Char('p'))), 30108);
}

TEST(PreferenceRules, CompileBoxesExcludeEachOther)
{
    using namespace OptionFlags;
    // The second argument names the box that wins. The opposite flag is dropped, and the unrelated
    // AskRun passes through.
    EXPECT_EQ(PreferenceRules::ExclusiveCompileFlags(DateIgnore | DisableCompile | AskRun, DateIgnore), DateIgnore | AskRun);
    EXPECT_EQ(PreferenceRules::ExclusiveCompileFlags(DateIgnore | DisableCompile, DisableCompile), DisableCompile);
    // DateIgnore is not set in the flags here, so it has nothing to exclude and DisableCompile
    // stays.
    EXPECT_EQ(PreferenceRules::ExclusiveCompileFlags(DisableCompile, DateIgnore), DisableCompile);
}

TEST(PreferenceRules, DeveloperCodeIsCheckedAgainstItsHash)
{
    const QString stored = PreferenceRules::DefaultDeveloperCodeHash();
    // The stored text must not reveal the code it stands for.
    EXPECT_FALSE(stored.contains(QStringLiteral("QM7TRV")));
    EXPECT_TRUE(PreferenceRules::CheckDeveloperCode(QStringLiteral("QM7TRV"), stored));
    // The whole text is raised to upper case and then its scheme mark is lowered again: the letter
    // case of the rest does not matter.
    EXPECT_TRUE(PreferenceRules::CheckDeveloperCode(QStringLiteral("QM7TRV"), stored.toUpper().replace(QStringLiteral("SHA256"), QStringLiteral("sha256"))));
    // These differ by letter case, a missing last character, an extra one, and no text at all.
    for (const char *wrong : {"qm7trv", "QM7TR", "QM7TRVX", ""})
        EXPECT_FALSE(PreferenceRules::CheckDeveloperCode(QString::fromLatin1(wrong), stored)) << wrong;
    // A site's own code replaces the delivered one.
    const QString site = PreferenceRules::DeveloperCodeHash(QStringLiteral("outro"), QByteArrayLiteral("sal"));
    EXPECT_TRUE(PreferenceRules::CheckDeveloperCode(QStringLiteral("outro"), site));
    EXPECT_FALSE(PreferenceRules::CheckDeveloperCode(QStringLiteral("QM7TRV"), site));
    // A stored value that is the plain code itself is refused, because it has to be in the hash
    // form.
    EXPECT_FALSE(PreferenceRules::CheckDeveloperCode(QStringLiteral("QM7TRV"), QStringLiteral("QM7TRV")));
}

TEST(PreferenceRules, FifoBaseListing)
{
    // Starting from zeros, only the fields set below can appear as non-zero in the listing.
    QByteArray record(FifoBase::RecordSize, '\0');
    record[FifoBase::Revision] = 3;
    record[FifoBase::InUse] = 2;
    record[FifoBase::Configured] = 1;
    record[FifoBase::pageCount(1)] = 10;
    record[FifoBase::nameIndex(1)] = char(0x1A);
    record[FifoBase::fieldsInUse(1)] = 2;
    record[FifoBase::field(1, 4)] = char(0x11);
    record[FifoBase::field(1, 4) + 1] = char(0x22);
    record[FifoBase::field(1, 4) + 2] = 5;
    QByteArray wire;
    ASSERT_EQ(EncodeFifoBase(record, wire), 0);

    QStringList lines = PreferenceRules::FifoBaseListing(0, wire);
    // Three lines come first, then four blocks of six: a Fifo line and five field lines. Fifo 1
    // therefore starts at 3 + 6 = 9, and its field 4 is at 9 + 5 = 14. Blocks and fields beyond
    // the used counts are listed too.
    ASSERT_EQ(lines.size(), 3 + 4 * 6);
    EXPECT_EQ(lines[0], QStringLiteral("Base de configuração das FIFOs"));
    EXPECT_EQ(lines[2], QStringLiteral("Revision: 3, UsedFifos: 2"));
    EXPECT_EQ(lines[9], QStringLiteral("Fifo 1: Pages: 10, FNameInx: 1Ah, UsedFields: 2"));
    EXPECT_EQ(lines[14], QStringLiteral("Field 4: Basic: 11h, Derived: 22h, Qnty: 5"));

    // A wrong checksum says so and still lists what was decoded.
    QByteArray bad = wire;
    bad[0] = char(bad[0] ^ 0x55);
    lines = PreferenceRules::FifoBaseListing(0, bad);
    // The warning takes index 2 and moves the rest down by one.
    ASSERT_EQ(lines.size(), 4 + 4 * 6);
    EXPECT_EQ(lines[2], QStringLiteral("Base da Fifo inválida..."));
    EXPECT_EQ(lines[3], QStringLiteral("Revision: 3, UsedFifos: 2"));

    // A read failure or a short block ends the listing with its text.
    EXPECT_EQ(PreferenceRules::FifoBaseListing(-1, {}).size(), 3);
    // The block is cut to 50 bytes, and one line of explanation follows the two heading lines.
    EXPECT_EQ(PreferenceRules::FifoBaseListing(0, wire.left(50)).size(), 3);

    // The line's failure in the user's language, without the table's kind prefix.
    EnsureApplication("app_tests");
    const int language = TextLanguage();
    SetTextLanguage(1);
    lines = PreferenceRules::FifoBaseListing(19105, {});
    // The language is restored before the assertions, since a failed ASSERT leaves the test at
    // once and later tests would run in the wrong language.
    SetTextLanguage(language);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2], QStringLiteral("Frame reception timeout"));
}

} // namespace
