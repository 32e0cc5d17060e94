/*
 * Imports a text script into a workspace and checks the items, references and environment values
 * that result, along with the statuses of scripts that must be refused. Tests take the fixture's
 * lines, change single keys through withKey, which returns an edited copy, and pass them to
 * import, which writes the file and loads it into the shared workspace. Item ids equal the numbers
 * in the script's ITEM_ section names, so the expected ids follow from the fixture.
 */
#include "OmbrelTestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QStringList fixtureLines()
{
    // Text mode turns CR LF into LF; a leftover CR would keep withKey from finding a section
    // header, since it compares whole lines.
    QFile f(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/terminal_export_script.ini"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
}

// The fixture with `key=value` set in `section` (replaced, added, or removed for an
// empty value).
QStringList withKey(QStringList lines, const QString &section, const QString &key, const QString &value)
{
    const qsizetype start = lines.indexOf(QLatin1Char('[') + section + QLatin1Char(']'));
    EXPECT_GE(start, 0);
    qsizetype i = start + 1;
    // The search ends at the next header, so an equal key in a later section stays untouched.
    for (; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
        // The equals sign belongs to the match, so "P1" doesn't hit a "P1H=" line.
        if (lines[i].startsWith(key + QLatin1Char('='))) {
            if (value.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = key + QLatin1Char('=') + value;
            return lines;
        }
    }
    // A missing key goes directly below the header, so keys added one after another end up in
    // reverse order. Removing a key that isn't there changes nothing.
    if (!value.isEmpty())
        lines.insert(start + 1, key + QLatin1Char('=') + value);
    return lines;
}

class ScriptImport : public OmbrelFixture
{
protected:
    // Each call overwrites the same script file. The import derives the project path from its
    // name, which gives MMICV_WP.OPJ.
    int import(const QStringList &lines)
    {
        EXPECT_EQ(writeScript(path("MMICV_WP.OSF"), lines), 0);
        return base->ImportScript(path("MMICV_WP.OSF"));
    }
};

TEST_F(ScriptImport, TerminalExportScriptImportsWithItsItemsAndReferences)
{
    // The import raises the seed before using it, so 7 gives program number 8 below.
    ombrel::GetGlobEnv()->ProgramSeed = 7;
    ASSERT_EQ(import(fixtureLines()), 0);
    EXPECT_TRUE(base->IsOpen());
    EXPECT_TRUE(base->IsModified());
    EXPECT_EQ(ombrel::GetGlobEnv()->ProjectPath, path("MMICV_WP.OPJ"));

    TOPProject *p = base->Project();
    EXPECT_EQ(p->ProjectName(), "PRENSA01");
    EXPECT_EQ(p->Responsible(), QString::fromUtf8("Conversão automática"));
    EXPECT_EQ(p->ProgramNumber(), 8);
    TOPModel *m = base->Model();
    EXPECT_EQ(m->Code(), 50);
    EXPECT_EQ(m->Lines(), 2);
    EXPECT_EQ(m->Columns(), 16);
    EXPECT_EQ(m->Description(), "Display 2x16 - 24 teclas");
    EXPECT_EQ(m->Password(2), 1234);
    EXPECT_EQ(m->Logout(2), 0);
    EXPECT_EQ(m->InitialAction(), ActionRef::Command(36));

    // Groups are kept in name order; ids are the section numbers.
    ASSERT_EQ(base->Tags()->Count(), 3);
    EXPECT_EQ(base->Tags()->ItemAt(0)->Name, "TAGS_R"); // imported in script order
    TOPTag *current = base->Tags()->FindTag(13);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->Name, "TAG_M0100");
    EXPECT_EQ(current->Variable(), 100);
    EXPECT_EQ(current->Protocol(), 4);
    EXPECT_EQ(base->Tags()->FindTag(11)->Description(), QString::fromUtf8("Pressão"));

    ASSERT_EQ(base->Screens()->Count(), 5);
    auto *supervision = dynamic_cast<TOPScreen *>(base->Screens()->FindById(21));
    ASSERT_TRUE(supervision);
    EXPECT_EQ(supervision->Identifier(), 1);
    // The text is one run of 32 characters for the 2x16 display: "Val.:" starts at offset 16, the
    // first column of the second line.
    EXPECT_EQ(supervision->Text(), QByteArray("Ciclos          Val.:           "));
    auto *message = dynamic_cast<TOPScreen *>(base->Screens()->FindById(23));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->ActionAt(TOPScreen::OpenAction), ActionRef::Command(37));
    auto *field = dynamic_cast<TOPField *>(supervision->ItemAt(0));
    EXPECT_EQ(field->Get(TOPField::TagOffset), 16);
    EXPECT_EQ(field->Get(TOPField::AutoEditOffset), 1);
    EXPECT_EQ(field->Get(TOPField::ChangeActionOffset), ActionRef::NoCommand);

    auto *line0 = dynamic_cast<TOPTextList *>(base->TextLists()->FindById(31));
    ASSERT_TRUE(line0);
    EXPECT_EQ(line0->EntryCount(), 2);
    EXPECT_EQ(line0->Text(0), "Alarme alta     ");
    EXPECT_EQ(line0->DefaultText(), "Erro");

    EXPECT_EQ(base->Keyboard()->Level(0), 3);
    EXPECT_EQ(base->Keyboard()->PressAction(1), ActionRef::Command(42));
    EXPECT_EQ(base->Keyboard()->ReleaseAction(1), ActionRef::NoCommand);

    ASSERT_EQ(base->Commands()->Count(), 10);
    auto *timer = dynamic_cast<TOPCommand *>(base->Commands()->FindById(36));
    EXPECT_EQ(timer->Code(), 64);
    // Parameter 2 holds the id of the script's only macro, section 46; ActionIndex turns that id
    // into the action number 0xC0.
    EXPECT_EQ(timer->Param(2), 46);
    EXPECT_EQ(base->ActionIndex(timer->Param(2)), 0xC0);
    EXPECT_EQ(dynamic_cast<TOPCommand *>(base->Commands()->FindById(42))->Value(), 1.0);

    // Every reference of the script resolves.
    EXPECT_EQ(base->CheckReference(ItemType::Command, m->InitialAction()), 1);
    EXPECT_EQ(base->CheckReference(ItemType::Screen, 21), 1);
    EXPECT_EQ(base->CheckReference(ItemType::Tag, 16), 1);
    EXPECT_EQ(base->CheckReference(ItemType::Macro, 46), 1);
    CheckReport report;
    base->CheckProject(report);
    EXPECT_EQ(report.errors, 0) << report.lines.join('\n').toStdString();

    // The imported project saves and reopens with the same items.
    ASSERT_EQ(base->SaveProject(ombrel::GetGlobEnv()->ProjectPath), 0);
    ASSERT_EQ(base->LoadProject(path("MMICV_WP.OPJ")), 0);
    EXPECT_EQ(base->Tags()->FindTag(13)->Name, "TAG_M0100");
    EXPECT_EQ(base->Macros()->Count(), 1);
}

// A workspace keeps to the environment it was built with: its preferences' defaults come
// from it, the program numbers it draws and the project it opens are recorded there, and
// closing clears them there; the program's environment is left as it was.
TEST_F(ScriptImport, AWorkspaceKeepsToTheEnvironmentItWasBuiltWith)
{
    ombrel::TGlobEnv own;
    own.Station = 5;
    own.DefaultProjectFolder = QStringLiteral("/srv/projetos");
    own.ProgramSeed = 99;
    TOPBase workspace(&own);
    // The address is the station counted from zero: station 5 gives 4.
    EXPECT_EQ(workspace.Preferences()->DeviceAddress(), 4);
    EXPECT_EQ(workspace.Preferences()->ProjectFolder(), own.DefaultProjectFolder);
    EXPECT_EQ(workspace.ProjPref()->ProjectFolder(), own.DefaultProjectFolder);

    ASSERT_EQ(writeScript(path("PROPRIO.OSF"), fixtureLines()), 0);
    // Import and NewProject each draw a number from own.ProgramSeed: 99 becomes 100 here and 101
    // for the new project.
    ASSERT_EQ(workspace.ImportScript(path("PROPRIO.OSF")), 0);
    EXPECT_EQ(workspace.Project()->ProgramNumber(), 100);
    EXPECT_EQ(own.ProjectPath, path("PROPRIO.OPJ"));
    ASSERT_EQ(workspace.NewProject(path("novo.opj")), 0);
    EXPECT_EQ(workspace.Project()->ProgramNumber(), 101);
    EXPECT_EQ(own.ProgramSeed, 101);
    EXPECT_EQ(own.ProjectPath, path("novo.opj"));
    // Set to a nonzero value so that the check after Close can tell it was cleared.
    own.DeviceAccessCode = 1234;
    workspace.Close();
    EXPECT_TRUE(own.ProjectPath.isEmpty());
    EXPECT_EQ(own.DeviceAccessCode, 0);

    const ombrel::TGlobEnv *program = ombrel::GetGlobEnv();
    // Still 0 after two draws, so neither went to the program's environment.
    EXPECT_EQ(program->ProgramSeed, 0);
    EXPECT_TRUE(program->ProjectPath.isEmpty());
    EXPECT_EQ(base->Preferences()->DeviceAddress(), 9); // the fixture's station 10
}

// Folder names an imported script gives (the tags and actions folders here) belong to
// that project: after Close a new project has the default names again.
TEST_F(ScriptImport, FolderNamesOfAScriptEndWithItsProject)
{
    // Taken before the import, while the folders still have their default names. The script's
    // commands folder name is left as the fixture gives it.
    const QString tags = base->Tags()->Name, actions = base->Actions()->Name, commands = base->Commands()->Name;
    QStringList lines = withKey(fixtureLines(), "ITEM_0004", "NAME", "ETIQUETAS");
    lines = withKey(lines, "ITEM_0033", "NAME", "ACIONAMENTOS");
    ASSERT_EQ(import(lines), 0);
    // Confirms that the import really renamed the folders; otherwise the comparisons after Close
    // would prove nothing.
    ASSERT_EQ(base->Tags()->Name, "ETIQUETAS");
    ASSERT_EQ(base->Actions()->Name, "ACIONAMENTOS");
    base->Close();
    ASSERT_EQ(base->NewProject(path("NOVO.OPJ")), 0);
    EXPECT_EQ(base->Tags()->Name, tags);
    EXPECT_EQ(base->Actions()->Name, actions);
    EXPECT_EQ(base->Commands()->Name, commands);
}

TEST_F(ScriptImport, ItemsThatDoNotFitTheirRecordsFailTheImport)
{
    const QStringList lines = fixtureLines();
    struct Case {
        const char *what;
        QStringList script;
        int status;
    } cases[] = {
        {"project without COUNT", withKey(lines, "ITEM_0001", "COUNT", {}), -1},
        {"section without NAME", withKey(lines, "ITEM_0013", "NAME", {}), -1},
        {"model without EQP_ID", withKey(lines, "ITEM_0003", "EQP_ID", {}), -1},
        {"tag without TYPE", withKey(lines, "ITEM_0006", "TYPE", {}), -1},
        {"screen without ID", withKey(lines, "ITEM_0021", "ID", {}), -1},
        {"129 texts", withKey(lines, "ITEM_0031", "TOTAL", "129"), -1},
        {"33 macro entries", withKey(lines, "ITEM_0046", "TOTAL", "33"), -1},
        {"ninth command parameter",
         withKey(withKey(withKey(withKey(lines, "ITEM_0036", "P8", "1"), "ITEM_0036", "P7", "1"), "ITEM_0036", "P6", "1"),
                 "ITEM_0036", "P5", "1"),
         -1},
        {"65 text lists", withKey(lines, "ITEM_0030", "COUNT", "65"), 40204},
    };
    // All cases share one workspace, so each also starts from what the failed import before it
    // left. Tags come early in the script, so a failure as late as section 46 must also drop the
    // groups already read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(import(c.script), c.status);
        EXPECT_FALSE(base->IsOpen());
        EXPECT_EQ(base->Tags()->Count(), 0);
    }
}

TEST_F(ScriptImport, ValuesAreCutToTheirFieldsAndDuplicatesStillUseTheirSections)
{
    // The name is cut to eight characters, giving PROJECT1.
    QStringList lines = withKey(fixtureLines(), "ITEM_0001", "PJ_NAME", "PROJECT123");
    // The enclosing quotes aren't part of the text, and of the 400 characters 320 are kept,
    // although the display shows only 32.
    lines = withKey(lines, "ITEM_0021", "DATA", "'" + QString(400, 'x') + "'");
    lines = withKey(lines, "ITEM_0007", "NAME", "TAG_R0001");
    // A lone quote opens a text that never closes, and it reads as empty.
    lines = withKey(lines, "ITEM_0032", "TX_001", "'");
    // 74565 is 0x12345; the parameter keeps the low 16 bits, 0x2345. P1H=1 adds the hex flag to
    // the direct one.
    lines = withKey(lines, "ITEM_0036", "P1", "74565");
    lines = withKey(lines, "ITEM_0036", "P1H", "1");
    // A negative parameter is read as a command reference by its absolute value, so -5 becomes
    // Command(5).
    lines = withKey(lines, "ITEM_0037", "P0", "-5");
    ASSERT_EQ(import(lines), 0);
    EXPECT_EQ(base->Project()->ProjectName(), "PROJECT1");
    auto *screen = dynamic_cast<TOPScreen *>(base->Screens()->FindById(21));
    EXPECT_EQ(screen->Text(), QByteArray(320, 'x'));
    // The second TAG_R0001 is left out, but the sections after it keep their numbers.
    EXPECT_EQ(base->Tags()->FindTag(7), nullptr);
    EXPECT_EQ(base->Tags()->FindTag(13)->Name, "TAG_M0100");
    auto *line1 = dynamic_cast<TOPTextList *>(base->TextLists()->FindById(32));
    EXPECT_EQ(line1->Text(0), QString());
    auto *timer = dynamic_cast<TOPCommand *>(base->Commands()->FindById(36));
    EXPECT_EQ(timer->Param(1), 0x2345);
    EXPECT_EQ(timer->Flags(1), TOPCommand::DirectFlag | TOPCommand::HexFlag);
    auto *off = dynamic_cast<TOPCommand *>(base->Commands()->FindById(37));
    EXPECT_EQ(off->Param(0), ActionRef::Command(5));
}

TEST_F(ScriptImport, FilesOfAnotherTypeAreRefusedBeforeAnyItem)
{
    // The workspace is filled first, so the zero tag count at the end shows that a refused file
    // also clears what was there before.
    SampleProject().build(base);
    ASSERT_EQ(base->SaveProject(path("p.opj")), 0);
    EXPECT_EQ(base->ImportScript(path("p.opj")), 15207);
    EXPECT_FALSE(base->IsOpen());
    EXPECT_EQ(base->Tags()->Count(), 0);
}

} // namespace
