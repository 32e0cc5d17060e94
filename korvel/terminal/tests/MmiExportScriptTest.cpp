// The panel project script of the terminal export, on a terminal built in code: the
// shared fixture that the panel editor's import test reads is exactly what the writer
// produces; texts reach the panel editor unchanged; the unsupported cases end the step.

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/MmiExport.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPProject.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPScreens.h"
#include "ombrel/OPTags.h"
#include "ombrel/OPTextLists.h"
#include "ombrel/TGlobEnv.h"
#include "support/IniDocument.h"
#include "support/TIniDataBase.h"
#include "support/TScriptFile.h"
#include "platform/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using namespace OperandTypeBit;
constexpr int Eve = 29, Enp = 40;

// Fills one password level. The text must fit the record's password array, since nothing here
// checks its length. An empty braced list for the bounds gives six zeros, not six times -1, so
// setPassword(level, "", {}) leaves an empty password with bounds of 0.
void setPassword(MmiPasswordRecord &level, const char *text, std::array<int32_t, 6> bounds)
{
    // The copy below leaves out the text's terminator, so the zeros written first are what ends a
    // shorter text and wipes a longer one from an earlier call.
    level.password.fill(0);
    std::memcpy(level.password.data(), text, std::strlen(text));
    level.ranges.fill(-1);
    std::copy(bounds.begin(), bounds.end(), level.ranges.begin());
}

// The work objects of a run, a project that names the program folder (the build's, with
// the delivered template) and the descriptor.
struct ScriptWork {
    // Members are destroyed in reverse order, and this one relies on that: mmi keeps a raw pointer
    // to block, and ex is handed raw pointers to project, program, desc and mmi. Keep each object
    // declared before the ones that point to it, and the folder first, so that it is removed last.
    QTemporaryDir dir;
    ProjectEnv env;
    std::unique_ptr<TAppProgram> project;
    TLadderDocument program;
    TOperandDescription desc;
    std::unique_ptr<MmiConfigStruct> block = std::make_unique<MmiConfigStruct>();
    std::unique_ptr<TMmiApi> mmi;
    MmiExport ex;
    // Ladder line for the next selected() call. It has to stay below 90, which the LED test uses,
    // and 100, where the constructor puts Enp.
    int nextLine = 0;

    ScriptWork()
    {
        // Both folders are set before the project is built from env.
        env.WorkDir = dir.filePath(QStringLiteral("work/"));
        env.InstallDir = QStringLiteral(KORVEL_BINARY_DIR "/bin/");
        project = std::make_unique<TAppProgram>(env, GetAppContext());
        project->Descriptor().setNameText(QStringLiteral("PRENSA01"));
        mmi = std::make_unique<TMmiApi>(block.get());
        block->modelId = 2;
        block->displayLines = 2;
        block->displayColumns = 16;
        block->screenCount = 126;
        setPassword(block->supervisor, "", {});
        setPassword(block->operatorLevel, "", {});
        // A constructor cannot hold an ASSERT, which returns from its function, so a failure here
        // is recorded and the test goes on.
        EXPECT_EQ(program.PlaceInstruction(100, 0, Enp), 0);
        ex.SetProject(project.get());
        ex.SetWork(&program, &desc, mmi.get());
    }
    void screen(int number, const QString &line0, const QString &line1)
    {
        mmi->InitEntry(TMmiApi::ListScreens, number, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line0, 0);
        mmi->SetEntryLine(TMmiApi::ListScreens, number, line1, 1);
    }
    // Puts a T operand with the screen's number into the program, on a fresh line at column 9. The
    // ASSERT leaves this method only, not the test that called it.
    void selected(int number) { ASSERT_EQ(program.SetOperands1(Eve, nextLine++, 9, false, {T, number}), 0); }
    // A field on the entry's first place.
    void field(int list, int index, int dataType, int operand, int column, int line, int length, int flags = 0)
    {
        // A second call for the same entry replaces the first field, flags included. The
        // unsupported cases use this: calling it again for screen 3 with type 5 overwrites the
        // type 2 field and drops the 0x8000 flag.
        MmiEntryRecord &e = mmi->Entry(list, index);
        e.fieldCount = 1;
        MmiFieldRecord &f = e.fields[0];
        f.dataType = dataType;
        f.operand = int16_t(operand);
        f.column = uint8_t(column);
        f.line = uint8_t(line);
        f.length = uint8_t(length);
        f.flags = uint16_t(flags);
    }
    void message(int list, int index, const QString &text)
    {
        // The index is passed twice, as the entry and as the operand it belongs to, where screen()
        // passes 0.
        mmi->InitEntry(list, index, index);
        mmi->SetEntryLine(list, index, text, 0);
    }
    void key(int index, int function, int operand)
    {
        // The count only grows: with four keys set, key(3, ...) keeps it at 4 and key(4, ...)
        // raises it to 5.
        block->functionKeyCount = std::max(block->functionKeyCount, index + 1);
        mmi->FunctionKey(index).function = function;
        mmi->FunctionKey(index).operand = int16_t(operand);
    }
    QString path() const { return dir.filePath(QStringLiteral("MMICV_WP.OSF")); }
    // Runs the export steps in their order. The first two are expected to succeed even in the
    // unsupported cases, so a result of -1 comes from WriteScript.
    int write()
    {
        EXPECT_EQ(ex.AllocateLeds(), 0);
        EXPECT_EQ(ex.AnalyseScreens(), 0);
        return ex.WriteScript(path());
    }
    IniDocument written() const
    {
        // Loads the file again from disk, so the tests check what was saved and not what the
        // writer holds in memory.
        TIniDataBase db(path());
        EXPECT_EQ(db.LoadStatus(), 0);
        return db.Ini();
    }
};

// The terminal of the shared fixture: a remote 2 x 16 terminal with an alarm screen and a
// supervision screen selected by the program, messages of R1, M7 and D3, four keys and
// both password levels.
void fixtureTerminal(ScriptWork &w)
{
    w.screen(-1, QStringLiteral("Normal"), QStringLiteral("Operando"));
    w.screen(1, QStringLiteral("Alarme alta"), QStringLiteral("Verifique"));
    // No selected() call follows for screen 2, so the program never activates it.
    w.screen(2, QStringLiteral("Nunca ativada"), QString());
    w.screen(3, QStringLiteral("Ciclos"), QStringLiteral("Val.:"));
    // Screen 3 has a field and screen 1 has none. After the import, screen 3 comes back as a panel
    // screen and screen 1 as entries of two text lists.
    w.field(TMmiApi::ListScreens, 3, 2, 5, 6, 1, 5, 0x8000);
    w.selected(3);
    w.selected(1);
    w.message(TMmiApi::ListR, 1, QStringLiteral("Bomba principal"));
    w.field(TMmiApi::ListR, 1, 1, 1, 5, 1, 3);
    w.message(TMmiApi::ListM, 7, QStringLiteral("Velocidade"));
    w.field(TMmiApi::ListM, 7, 2, 7, 5, 1, 5, 0x8000);
    w.message(TMmiApi::ListD, 3, QStringLiteral("Pressao"));
    w.field(TMmiApi::ListD, 3, 3, 3, 5, 1, 8);
    w.block->messageFormat = 2;
    w.block->identifierFormat = 7;
    w.key(0, 1, 1); // opens the message of R1
    w.key(1, 4, 2); // turns R2 on
    w.key(2, 6, 9); // toggles R9
    w.key(3, 5, 4); // turns R4 off
    setPassword(w.block->supervisor, "1234", {0, 10, 0, 10, -1, -1});
    setPassword(w.block->operatorLevel, "77", {0, 0, -1, -1, 0, 5});
    // R1, M7 and D3 have messages, R2 is the operand of key 1 and M5 that of screen 3's field. R9
    // and R4, used by keys 2 and 3, stay without a description.
    for (const auto &[type, number, text] : {std::tuple{R, 1, "Bomba principal"}, std::tuple{R, 2, "Alarme geral"},
                                             std::tuple{M, 5, "Ciclos"}, std::tuple{M, 7, "Velocidade"},
                                             std::tuple{D, 3, "Pressão"}})
        EXPECT_EQ(w.desc.SetDescription(type, number, QString::fromUtf8(text), QString()), 0);
    // The LED test finds its mask memory under this number, as TAG_M0100.
    w.ex.StartM = 100;
    w.ex.StartR = 50;
}

// The number of the first item of that name, -1 without one.
int itemOf(const IniDocument &ini, const QString &name)
{
    // The search ends at the first number without a NAME, so it relies on items numbered from 0
    // without gaps. Of two items with the same name the lower number is returned.
    for (int i = 0;; ++i) {
        const QString n = ini.ReadString(QString::asprintf("ITEM_%04d", i), QStringLiteral("NAME"));
        if (n.isEmpty())
            return -1;
        if (n == name)
            return i;
    }
}

// One string for the whole document makes the comparison cover the order of the lines too, and
// lets the test framework print a line-by-line difference.
std::string iniText(const IniDocument &ini)
{
    return ini.lines().join(QLatin1Char('\n')).toStdString();
}

IniDocument fixtureIni()
{
    // Text mode turns CR LF into LF, so the fixture's line ends do not depend on how it was
    // checked out.
    QFile f(QStringLiteral(KORVEL_SOURCE_DIR "/tests/fixtures/terminal_export_script.ini"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    IniDocument ini;
    ini.setLines(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')));
    return ini;
}

} // namespace

TEST(MmiExportScript, TheSharedFixtureIsWhatTheWriterProduces)
{
    ScriptWork w;
    fixtureTerminal(w);
    QList<int> steps;
    // The sink has to be in place before write(), which reports the steps.
    w.ex.SetProgressSink([&](int p) { steps << p; });
    ASSERT_EQ(w.write(), 0) << w.ex.LogLines().join('\n').toStdString();
    EXPECT_EQ(steps, (QList<int>{30, 45, 60, 70, 85, 95}));
    EXPECT_EQ(iniText(w.written()), iniText(fixtureIni()));
    EXPECT_EQ(w.ex.ScriptTags(), 9);
    EXPECT_EQ(w.ex.ScriptScreens(), 5);
    EXPECT_EQ(w.ex.ScriptCommands(), 10);
}

TEST(MmiExportScript, TextsReachThePanelEditorUnchanged)
{
    ScriptWork w;
    fixtureTerminal(w);
    // Quotes, semicolon and equals sign could be taken for INI syntax. The euro sign, like the Œ
    // below, exists in Windows-1252 but not in Latin-1, so a Latin-1 conversion on the way would
    // lose it.
    const QString description = QString::fromUtf8("Válvula \"A\"; pressão=alta ç€");
    // This line has 15 characters and the next 14, so both fit the 16 columns and pad() adds one
    // and two blanks.
    const QString line0 = QString::fromUtf8("\"Ação\"; x=1 'ú'");
    const QString line1 = QString::fromUtf8("Œuvre=é; ñ ß ÿ");
    ASSERT_EQ(w.desc.SetDescription(R, 1, description, QString()), 0);
    w.screen(1, line0, line1);
    // The two lines are swapped against screen 1, so a mix-up of screens or lines shows.
    w.screen(3, line1, line0);
    w.message(TMmiApi::ListR, 1, line0);
    // The field is set again because message() has just initialised the entry anew.
    w.field(TMmiApi::ListR, 1, 1, 1, 5, 1, 3);
    w.project->Descriptor().setResponsibleText(QString::fromUtf8("José d'Ávila; \"chefe\""));
    ASSERT_EQ(w.write(), 0);

    ombrel::FreeGlobEnv();
    auto workspace = std::make_unique<TOPBase>();
    TOPBase *panel = workspace.get();
    ASSERT_EQ(panel->ImportScript(w.path()), 0);
    auto pad = [](const QString &s) { return s.leftJustified(16, QLatin1Char(' ')); };
    EXPECT_EQ(panel->Tags()->FindTag(6)->Description(), description);
    EXPECT_EQ(panel->Project()->Responsible(), QString::fromUtf8("José d'Ávila; \"chefe\""));
    auto *supervision = dynamic_cast<TOPScreen *>(panel->Screens()->FindById(21));
    ASSERT_TRUE(supervision);
    // The panel screen holds both display lines back to back without a separator: 2 x 16
    // characters, 32 bytes in Windows-1252.
    EXPECT_EQ(supervision->Text(), platform::Cp1252::encode(pad(line1) + pad(line0)));
    auto *message = dynamic_cast<TOPScreen *>(panel->Screens()->FindById(23));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Text(), platform::Cp1252::encode(pad(line0) + QStringLiteral("Val.:           ")));
    // Each display line has its own list, and entry 0 of both belongs to screen 1.
    auto *list0 = dynamic_cast<TOPTextList *>(panel->TextLists()->FindById(31));
    auto *list1 = dynamic_cast<TOPTextList *>(panel->TextLists()->FindById(32));
    ASSERT_TRUE(list0 && list1);
    EXPECT_EQ(list0->Text(0), pad(line0));
    EXPECT_EQ(list1->Text(0), pad(line1));
    // The workspace goes before the global environment. Left to the end of the scope, it would be
    // destroyed after it.
    workspace.reset();
    ombrel::FreeGlobEnv();
}

TEST(MmiExportScript, LedTerminalAddsTheLedMaskTagCommandAndMacroEntry)
{
    ScriptWork w;
    fixtureTerminal(w);
    w.block->modelId = 3;
    w.ex.SetLedTerminal(true);
    ASSERT_EQ(w.program.SetOperands1(2, 90, 0, false, {O, 4}), 0);
    ASSERT_EQ(w.write(), 0);
    const IniDocument ini = w.written();
    EXPECT_EQ(ini.ReadInteger("ITEM_0003", "EQP_ID"), 17);
    // Local tags, the LED mask memory last in group M.
    EXPECT_EQ(ini.ReadInteger("ITEM_0006", "TYPE"), 32);
    EXPECT_EQ(ini.ReadString("ITEM_0015", "NAME"), QStringLiteral("TAG_M0100"));
    EXPECT_EQ(ini.ReadString("ITEM_0015", "DESC"), QString::fromUtf8("Máscara dos Leds"));
    EXPECT_EQ(ini.ReadInteger("ITEM_0015", "TYPE"), 33);
    EXPECT_EQ(ini.ReadString("ITEM_0036", "NAME"), QStringLiteral("REF_LEDS"));
    // Comparing the whole key list also fails on an extra key or a changed order.
    EXPECT_EQ(ini.ReadSection("ITEM_0036"), (QStringList{"NAME", "CMD", "DVAL", "P0", "P1", "P1H"}));
    EXPECT_EQ(ini.ReadInteger("ITEM_0036", "CMD"), 87);
    // The command points to its tag by item number, here ITEM_0015, the mask memory checked above.
    // P1 is 65535, all 16 bits set.
    EXPECT_EQ(ini.ReadInteger("ITEM_0036", "P0"), 15);
    EXPECT_EQ(ini.ReadInteger("ITEM_0036", "P1"), 65535);
    const QString macro = QString::asprintf("ITEM_%04d", itemOf(ini, QStringLiteral("ATU_INFO")));
    EXPECT_EQ(ini.ReadString(macro, "NAME"), QStringLiteral("ATU_INFO"));
    EXPECT_EQ(ini.ReadInteger(macro, "TOTAL"), 2);
    // The macro's entry C01 is the item number of REF_LEDS, ITEM_0036.
    EXPECT_EQ(ini.ReadInteger(macro, "C01"), 36);
}

TEST(MmiExportScript, KeysPasswordsAndMessageChains)
{
    ScriptWork w;
    fixtureTerminal(w);
    // Two keys on R2, a key that opens the message of R124, followed by R125 only.
    w.key(3, 4, 2);
    w.key(4, 1, 124);
    w.message(TMmiApi::ListR, 124, QStringLiteral("Sem campo"));
    // Cleared explicitly, so that R124 has no field whatever message() left in the entry.
    w.mmi->Entry(TMmiApi::ListR, 124).fieldCount = 0;
    w.message(TMmiApi::ListR, 125, QStringLiteral("Ultima"));
    w.field(TMmiApi::ListR, 125, 1, 125, 0, 1, 1);
    // A password that is not a number is written as 0, while the empty one of the operator level
    // leaves its key out of the section.
    setPassword(w.block->supervisor, "abc", {0, 10, 0, 10, -1, -1});
    setPassword(w.block->operatorLevel, "", {});
    ASSERT_EQ(w.write(), 0);
    const IniDocument ini = w.written();
    EXPECT_EQ(ini.ReadString("ITEM_0003", "SUP_PW"), QStringLiteral("0"));
    EXPECT_FALSE(ini.ValueExists("ITEM_0003", "OPE_PW"));

    auto item = [&](const QString &name) { return itemOf(ini, name); };
    auto section = [](int i) { return QString::asprintf("ITEM_%04d", i); };
    // Both keys run the first of the two equal commands.
    const int on = item(QStringLiteral("LIGA_R_0002"));
    // Keys 1 and 3 both turn R2 on and key 2 toggles R9 between them, so the second equal command
    // lies two items after the first.
    EXPECT_EQ(ini.ReadString(section(on + 2), "NAME"), QStringLiteral("LIGA_R_0002"));
    const int keyboard = item(QStringLiteral("Teclado"));
    // Keys refer to an item by its negated number: were LIGA_R_0002 item 40, both keys would hold
    // -40.
    EXPECT_EQ(ini.ReadInteger(section(keyboard), "KEY01_DOWN"), -on);
    EXPECT_EQ(ini.ReadInteger(section(keyboard), "KEY03_DOWN"), -on);
    // A message without a field is a screen without a field item.
    const int r124 = item(QStringLiteral("TELA_R_0124"));
    EXPECT_EQ(ini.ReadInteger(section(r124), "COUNT"), 0);
    EXPECT_EQ(ini.ReadString(section(r124 + 1), "NAME"), QStringLiteral("TELA_R_0125"));
    // The chain from R124: back to the message screen, forward to R125, which ends it.
    const int alarm = item(QStringLiteral("ABRE_ALM"));
    EXPECT_EQ(ini.ReadInteger(section(r124), "PREV_MAC"), -alarm);
    EXPECT_EQ(ini.ReadInteger(section(r124), "NEXT_MAC"), -item(QStringLiteral("ABRE_R_0125")));
    EXPECT_EQ(ini.ReadInteger(section(r124 + 1), "PREV_MAC"), -item(QStringLiteral("ABRE_R_0124")));
    EXPECT_FALSE(ini.ValueExists(section(r124 + 1), "NEXT_MAC"));
    // The key of R1 walks R1 alone: R2 has no message.
    const int r1 = item(QStringLiteral("TELA_R_0001"));
    EXPECT_EQ(ini.ReadInteger(section(r1), "NEXT_MAC"), -alarm);
}

TEST(MmiExportScript, UnsupportedItemsEndTheStepWithALineNamingThem)
{
    struct Case {
        const char *what;
        // Applied after the fixture is complete, so each case differs from a working terminal in
        // one item.
        std::function<void(ScriptWork &)> setup;
        const char *line;
    };
    const Case cases[] = {
        {"key function 8", [](ScriptWork &w) { w.key(2, 8, 0); },
         "... Tecla 2: função 8 não suportada pela conversão. Processo de conversão cancelado."},
        {"indirect supervision field", [](ScriptWork &w) { w.field(TMmiApi::ListScreens, 3, 5, 5, 6, 1, 5); },
         "... Tela 003: campo com acesso indireto (tipo 5) não suportado pela conversão. Processo de conversão cancelado."},
        {"message field of no operand type", [](ScriptWork &w) { w.field(TMmiApi::ListM, 7, 0, 7, 5, 1, 5); },
         "... TELA_M_0007: campo de tipo 0 não suportado pela conversão. Processo de conversão cancelado."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case brings its own folder, log and terminal, so no case sees the
        // change of the one before.
        ScriptWork w;
        fixtureTerminal(w);
        c.setup(w);
        EXPECT_EQ(w.write(), -1);
        // The line that names the item must be the last one logged, with nothing after it.
        EXPECT_EQ(w.ex.LogLines().last().toStdString(), c.line);
        // Nothing was saved: the file is the template.
        EXPECT_FALSE(w.written().SectionExists(QStringLiteral("ITEM_0004")));
    }
}
