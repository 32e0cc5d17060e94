#include "OmbrelWindowSupport.h"

#include "ombrel/OPActions.h"
#include "ombrel/OPScreens.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/TfmPassw.h"
#include "tests/HelpPageControls.h"
#include "support/TPropEditorField.h"
#include "support/UserLanguage.h"
#include "tests/LanguageCheck.h"

#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

// The panel editor speaks the user's language throughout: its main window and menus,
// the tree of a new project, a question box with Qt's own buttons and Qt's file dialog.

namespace {

using language_check::Language;

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmOmbrelMain::SetChannelName(QStringLiteral("ombrel-lang-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

const auto *const g_gui = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("ombrel_tests"));

class OmbrelLanguageTest : public OmbrelWindowFixture, public ::testing::WithParamInterface<Language>
{
protected:
    OmbrelLanguageTest() { languageId = GetParam().text == 0 ? 1046 : 1033; }
    void TearDown() override
    {
        OmbrelWindowFixture::TearDown();
        ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), 1046);
        InstallQtTranslations(0);
    }
    QString report(const QStringList &found) const { return found.join(QLatin1Char('\n')); }
    // Opens the window with a new project of the first panel model (the project's lists
    // follow the model).
    void openWithModel(const QString &name)
    {
        open();
        const QString file = path(name);
        chooseFile(file);
        trigger("AcNew");
        ASSERT_TRUE(QFileInfo::exists(file));
        select(ItemType::Model);
        choose(0, 1);
    }
};

} // namespace

TEST_P(OmbrelLanguageTest, MainWindowMenusAndProjectTreeSpeakOneLanguage)
{
    const Language lang = GetParam();
    open();
    ASSERT_EQ(TextLanguage(), lang.text);
    QStringList found = language_check::foreignTexts(window.get(), lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    shot(window.get(), QStringLiteral("ombrel_language_main_%1").arg(QLatin1String(lang.name)));

    // A new project fills the tree with the names of its folders.
    const QString file = path(QStringLiteral("Painel.OPJ"));
    chooseFile(file);
    trigger("AcNew");
    ASSERT_TRUE(QFileInfo::exists(file));
    for (const QString &caption : treeCaptions())
        EXPECT_FALSE(lang.foreign(caption)) << "tree: " << caption.toStdString();
    found = language_check::foreignTexts(window.get(), lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    for (QAction *menu : window->menuBar()->actions()) {
        QMenu *m = menu->menu();
        ASSERT_NE(m, nullptr);
        found = language_check::foreignMenuTexts(m, lang);
        EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    }
    shot(window.get(), QStringLiteral("ombrel_language_project_%1").arg(QLatin1String(lang.name)));
}

TEST_P(OmbrelLanguageTest, QuestionBoxAndFileDialogSpeakOneLanguage)
{
    const Language lang = GetParam();
    open();
    ASSERT_TRUE(InstallQtTranslations(lang.text)) << "Qt's translations are missing (tools/setup.sh installs them)";

    // "The project already exists and will be replaced. Continue?"
    QMessageBox box(QMessageBox::Question, QStringLiteral("OMBREL"), LoadText(40304), QMessageBox::Yes | QMessageBox::No);
    box.show();
    settle();
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Sim") : QStringLiteral("Yes"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')),
              lang.text == 0 ? QStringLiteral("Não") : QStringLiteral("No"));
    QStringList found = language_check::foreignTexts(&box, lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    shot(&box, QStringLiteral("ombrel_language_yes_no_%1").arg(QLatin1String(lang.name)));

    // The window's own open dialog: its title, filters and Qt's labels and buttons.
    bool seen = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        seen = true;
        found = language_check::foreignTexts(d, lang);
        shot(d, QStringLiteral("ombrel_language_file_dialog_%1").arg(QLatin1String(lang.name)));
        d->reject();
    });
    trigger("AcOpen");
    ASSERT_TRUE(WaitFor([&] { return seen; }));
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
}

// The password window of a project, as Programa > Gerencia de Senhas shows it before the
// panel's passwords are read: every label and button in the program's language.
TEST_P(OmbrelLanguageTest, PasswordWindowSpeaksOneLanguage)
{
    const Language lang = GetParam();
    open();
    const QString file = path(QStringLiteral("Senhas.OPJ"));
    chooseFile(file);
    trigger("AcNew");
    ASSERT_TRUE(QFileInfo::exists(file));
    TfmPassw w(window.get(), nullptr, ombrel::GetGlobEnv(), *window->Workspace());
    w.show();
    const QStringList found = language_check::foreignTexts(&w, lang);
    EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    shot(&w, QStringLiteral("ombrel_language_passwords_%1").arg(QLatin1String(lang.name)));
}

// The password window's page names only what the window shows, in the window's language.
TEST_P(OmbrelLanguageTest, ThePasswordWindowsPageNamesOnlyWhatItShows)
{
    open();
    const QString file = path(QStringLiteral("Senhas.OPJ"));
    chooseFile(file);
    trigger("AcNew");
    ASSERT_TRUE(QFileInfo::exists(file));
    TfmPassw w(window.get(), nullptr, ombrel::GetGlobEnv(), *window->Workspace());
    w.show();
    helpcheck::CheckedPages pages{35540};
    pages.oneLanguagePerRun();
    EXPECT_EQ(pages.missing(35540, {&w}), "") << "named by the page and not shown by the window";
}

// The display's page names only what the display window shows (its context menu), in the
// window's language.
TEST_P(OmbrelLanguageTest, TheDisplaysPageNamesOnlyWhatItShows)
{
    open();
    ASSERT_NO_FATAL_FAILURE(newProjectFor(path(QStringLiteral("Visor.OPJ"))));
    select(ItemType::Screens);
    trigger("acAddScreen");
    auto *screen = static_cast<TOPScreen *>(window->Workspace()->Screens()->ItemAt(0));
    ASSERT_NE(screen, nullptr);
    select(ItemType::Screen, screen->Name);
    TfmDisplay *display = window->DisplayWindow();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(WaitFor([&] { return display->isVisible(); }));
    helpcheck::CheckedPages pages{35490};
    pages.oneLanguagePerRun();
    EXPECT_EQ(pages.missing(35490, {display}), "") << "named by the page and not shown by the window";
}

// The page of each item's editor names only what the main window shows with that editor
// open, and the pages of the project's file windows only what those windows show, in the
// window's language.
TEST_P(OmbrelLanguageTest, TheEditorsAndFileWindowsPagesNameOnlyWhatTheyShow)
{
    helpcheck::CheckedPages pages{35350, 35360, 35380, 35390, 35400, 35410, 35420, 35430, 35440, 35450, 35460, 35470,
                                  35480, 35010, 35060};
    pages.oneLanguagePerRun();
    open();
    const QString file = path(QStringLiteral("Paginas.OPJ"));
    // New asks where the project goes in the window of saving as.
    bool asked = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        asked = true;
        EXPECT_EQ(pages.missing(35060, {d}), "") << "named by the page and not shown by the file window";
        d->selectFile(file);
        static_cast<QDialog *>(d)->accept();
    });
    trigger("AcNew");
    ASSERT_TRUE(asked);
    ASSERT_TRUE(QFileInfo::exists(file));
    select(ItemType::Model);
    choose(0, 1);
    // One item of each kind that a new project lacks.
    for (const auto &[parent, add] : {std::pair {ItemType::Tags, "acAddTagGroup"}, std::pair {ItemType::TagGroup, "acAddTag"},
                                      std::pair {ItemType::Screens, "acAddScreen"}, std::pair {ItemType::Screen, "acAddField"},
                                      std::pair {ItemType::TextLists, "acAddTList"}, std::pair {ItemType::Macros, "acAddMacro"},
                                      std::pair {ItemType::Commands, "acAddCommand"}}) {
        select(parent);
        trigger(add);
    }
    for (int type : {ItemType::Preferences, ItemType::Project, ItemType::ProjPref, ItemType::Model, ItemType::Keyboard,
                     ItemType::TextList, ItemType::Command, ItemType::Macro, ItemType::TagGroup, ItemType::Tag,
                     ItemType::Screen, ItemType::Field}) {
        SCOPED_TRACE(type);
        if (!select(type))
            continue;
        ASSERT_NE(editor(), nullptr);
        const int page = editor()->property("helpContext").toInt();
        EXPECT_EQ(pages.missing(page, {window.get()}), "") << "named by page " << page << " and not shown by the window";
    }
    // The tree's own page, with the tree in use.
    select(ItemType::Project);
    window->Tree()->setFocus();
    EXPECT_EQ(pages.missing(35480, {window.get()}), "") << "named by the page and not shown by the window";

    bool opened = false;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        opened = true;
        EXPECT_EQ(pages.missing(35010, {d}), "") << "named by the page and not shown by the file window";
        d->reject();
    });
    trigger("AcOpen");
    EXPECT_TRUE(opened);
}

// A command's rows in the project's editor, for the functions whose parameters are
// chosen from a list (screen list, back light, beep, LED, access level) or take a value:
// their captions and list entries in the program's language.
TEST_P(OmbrelLanguageTest, CommandRowsSpeakOneLanguage)
{
    const Language lang = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithModel(QStringLiteral("Comandos.OPJ")));
    select(ItemType::Commands);
    trigger("acAddCommand");
    select(ItemType::Command);
    TOPEditor *e = editor();
    ASSERT_NE(e, nullptr);
    auto *command = dynamic_cast<TOPCommand *>(e->Item());
    ASSERT_NE(command, nullptr);
    for (const int code : {19, 32, 80, 82, 86, 99}) {
        SCOPED_TRACE(code);
        command->SetDefaults();
        command->SetCode(code);
        e->ShowItem(command);
        QStringList found;
        // After the name and the function (the functions keep the panel's own names).
        for (int row = 2; row < e->FieldCount(); ++row) {
            const TPropEditorField *f = e->Field(row);
            if (lang.foreign(f->CaptionText()))
                found << QStringLiteral("caption: ") + f->CaptionText();
            for (int i = 0; i < f->ListCount(); ++i)
                if (lang.foreign(f->ListEntry(i)))
                    found << QStringLiteral("entry: ") + f->ListEntry(i);
        }
        EXPECT_TRUE(found.isEmpty()) << report(found).toStdString();
    }
}

// A new field's type row, and the list it offers, in the program's language.
TEST_P(OmbrelLanguageTest, FieldTypeRowSpeaksOneLanguage)
{
    const Language lang = GetParam();
    ASSERT_NO_FATAL_FAILURE(openWithModel(QStringLiteral("Campos.OPJ")));
    select(ItemType::Screens);
    trigger("acAddScreen");
    select(ItemType::Screen);
    trigger("acAddField");
    select(ItemType::Field);
    const TPropEditorField *row = editor()->Field(12); // "Tipo de Campo"
    ASSERT_NE(row, nullptr);
    const QStringList expected = lang.text == 0
                                     ? QStringList{QStringLiteral("Inteiro"), QStringLiteral("Real"),
                                                   QStringLiteral("Oculto"), QStringLiteral("Data/Hora"),
                                                   QStringLiteral("String48")}
                                     : QStringList{QStringLiteral("Integer"), QStringLiteral("Real"),
                                                   QStringLiteral("Hidden"), QStringLiteral("Date/Time"),
                                                   QStringLiteral("String48")};
    EXPECT_EQ(row->DisplayText(), expected[0]);
    QStringList entries;
    for (int i = 0; i < row->ListCount(); ++i)
        entries << row->ListEntry(i);
    EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Languages, OmbrelLanguageTest,
                         ::testing::Values(language_check::kPortuguese, language_check::kEnglish),
                         [](const ::testing::TestParamInfo<Language> &info) { return std::string(info.param.name); });
