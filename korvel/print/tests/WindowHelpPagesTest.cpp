// The help pages against the windows they are the pages of, in each language: every
// window opened as the program makes it, in each of its forms (with and without the tab
// that shows only in some cases, one per kind of link or controller), and the page that
// F1 opens in it names only what those windows show. A page shared by several forms names
// without a condition only what each of them shows. Here because this test program links
// every window library of Korvel. Each page is declared to the check that every page a
// window opens is checked against its windows.

#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmModemDial.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmRtcAcs.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "korvel/app/ui/TFmLdFileMAC.h"
#include "korvel/ladder/ui/TFmFind.h"
#include "korvel/online/DumpSettings.h"
#include "korvel/online/ProfileConfig.h"
#include "korvel/online/ui/TFmPIDSup.h"
#include "korvel/online/ui/TFmPlcDump.h"
#include "korvel/online/ui/TfmPlcDataLog.h"
#include "korvel/online/ui/TfmProfile.h"
#include "korvel/online/ui/TfmVariableDump.h"
#include "korvel/print/TReportMachine.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/ui/PrintInstall.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmPageLayout.h"
#include "korvel/print/ui/TFmPrintPreview.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "comm/ControllerSession.h"
#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/app/ui/TFmEdNVR.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TFmQAH870Acs.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmNyf341.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "korvel/hardware/ui/TfmWiq170.h"
#include "korvel/hardware/ui/TfmWiq19X.h"
#include "korvel/hardware/ui/TfmYub550.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TFmAvail.h"
#include "korvel/ladder/ui/TFmPidProp.h"
#include "korvel/online/ui/TFmCAna.h"
#include "korvel/online/ui/TFmCtlDumpMem.h"
#include "korvel/online/ui/TFmSAna.h"
#include "korvel/online/ui/TFmSDig.h"
#include "korvel/online/ui/TFmStat.h"
#include "korvel/online/ui/TfmFileExplorer.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/CompileStatistics.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/ui/TFmIHM1.h"
#include "korvel/terminal/ui/TFmKeybd.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TFmMmiDisplay.h"
#include "korvel/terminal/ui/TFmMmiProg.h"
#include "korvel/terminal/ui/TfmMmiExportPrg.h"
#include "support/ui/PasswordDialogs.h"
#include "comm/ScpCommSettings.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"
#include "tests/HelpPageControls.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace {

// Registered during static initialisation, before the tests run; GoogleTest takes over the
// ownership.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

// The forms of the windows that open a help page, each made as the program makes it.
struct Form {
    // Put into the trace, so a failure says which form of a shared page it came from.
    const char *name;
    // Returns a new window that the caller owns. It is called once per language, so it must build
    // a fresh window each time and may refer only to objects that outlive the table.
    std::function<QWidget *()> make;
};
struct PageForms {
    // The number is also the page's file name: 40250 is read from 40250.htm in the folder of the
    // present language.
    int page;
    std::vector<Form> forms;
};

// In the language of the texts now: each page's windows shown, each once `ready` holds
// for it, and the page naming only what they show.
void checkPages(std::span<const PageForms> cases, helpcheck::CheckedPages &pages,
                const std::function<bool(QWidget *)> &ready)
{
    for (const PageForms &c : cases) {
        SCOPED_TRACE(std::string(helpcheck::CheckedPages::folder()) + "/" + std::to_string(c.page) + ".htm");
        // Keeps all forms of one page alive until the page has been compared with them together.
        // They are destroyed at the end of the round, before the next page's windows are made, and
        // some factories below depend on that.
        std::vector<std::unique_ptr<QWidget>> windows;
        QList<QWidget *> shown;
        for (const Form &f : c.forms) {
            SCOPED_TRACE(f.name);
            // Owned as soon as it is made, so an early return from the check below frees the
            // windows made so far.
            windows.emplace_back(f.make());
            QWidget *w = windows.back().get();
            // Shown first and read later, because what a window shows can be decided while it
            // opens. `ready` waits for that moment, which differs between the two tests.
            w->show();
            // Leaves this function alone and not the test, which is why the callers wrap the call
            // in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(ready(w));
            shown << w;
        }
        // The result lists what the page names and the windows lack, so an empty text is the pass.
        // All forms are handed over at once, since what the page may name depends on which of them
        // show it.
        EXPECT_EQ(pages.missing(c.page, shown), "") << "named by the page and not shown by its windows";
    }
}

} // namespace

// Covers the windows that can be built from plain records, without a main window or a project. The
// second test takes those that need a project.
TEST(WindowHelpPages, EachPageNamesOnlyWhatItsWindowsShow)
{
    // What the windows need: a report machine measuring an A4 page, a link that is not
    // open, the records the setup windows edit.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(QStringLiteral(KORVEL_BINARY_DIR "/window_help_pages.pdf"));
    // Declared before the machine, which gets a pointer to it, so it is destroyed after the
    // machine.
    ReportWindows reportWindows;
    TReportMachine machine;
    machine.SetWindows(&reportWindows);
    // One line of text is enough to give the preview a page to show.
    machine.SetReportGenerator([](TReportPage &page) { page.Write(QStringLiteral("Corpo\n")); });
    TReportOptions options{};
    ControllerSession session;
    DumpSettings dumpSettings;
    ProfileConfigStruct profile{};
    ScpCommSettings serial;
    serial.pcpsPort = 1;
    serial.stations.fill(-1);
    FindRequest findRequest;
    // Copied after the port and the stations are filled in, so the two link forms differ in the
    // TCP flag and the transport and in nothing else.
    ScpCommSettings ethernet = serial;
    ethernet.pcpsTCP = true;
    ethernet.transport = ScpCommSettings::TransportEthernet;

    // The factories hold references to the records above, which must therefore be declared before
    // the table and stay in scope for both languages. Nothing is built here; that happens inside
    // checkPages.
    const PageForms cases[] = {
        {40250,
         {{"report setup of a project with an integrated terminal", [&] { return new TFmRepCfg(nullptr, options, true); }},
          {"report setup of a project without one", [&] { return new TFmRepCfg(nullptr, options, false); }}}},
        {40230, {{"print preview", [&] { return new TFmPrintPreview(machine, false, &printer); }}}},
        {40260,
         {{"page setup", [&] {
               return new TFmPageLayout(machine.Margins(), machine.HeaderSetup(), machine.FooterSetup(), &printer);
           }}}},
        {TfmProfile::HelpContext,
         {{"panels setup", [&] { return new TfmProfile(nullptr, profile, QString()); }}}},
        {TFmScpCfg::HelpContext,
         {{"communication settings of a serial link", [&] { return new TFmScpCfg(nullptr, serial); }},
          {"communication settings of an Ethernet link", [&] { return new TFmScpCfg(nullptr, ethernet); }}}},
        {TFmModemDial::HelpContext,
         {{"modem dialling", [&] { return new TFmModemDial(nullptr, QStringLiteral("5551234"), 1, nullptr); }}}},
        {TFmRtcAcs::HelpContext, {{"controller clock", [&] { return new TFmRtcAcs(nullptr, 1, nullptr); }}}},
        {TFmFindS::HelpContext, {{"station search", [&] { return new TFmFindS(nullptr, nullptr); }}}},
        {TFmPrgPcSta::HelpContext, {{"PC station", [&] { return new TFmPrgPcSta(nullptr, 1); }}}},
        {16100, {{"communication test", [&] { return new TFmComTest(nullptr, 1, nullptr); }}}},
        {40340, {{"find in the program", [&] { return new TFmFind(nullptr, findRequest); }}}},
        {16080, {{"PID supervision", [&] { return new TFmPIDSup(nullptr, QString(), 1, session); }}}},
        {16090, {{"data load", [&] { return new TFmLdFileMAC(nullptr, QString(), nullptr); }}}},
        {TFmPlcDump::HelpContext,
         {{"variable dump", [&] { return new TFmPlcDump(nullptr, &dumpSettings, 1, session); }},
          {"variable dump of the fourth generation", [&] { return new TfmVariableDump(nullptr, QString(), session, 1); }},
          {"variable log", [&] { return new TfmPlcDataLog(nullptr, 1, nullptr); }}}},
    };
    // Made once, outside the language loop, so both rounds report to the same object. A page added
    // to the table needs its number here as well.
    helpcheck::CheckedPages pages{40250, 40230, 40260, 41480, 16040, 16060, 16070, 16020, 16030, 16100, 40340, 16080, 16090, 16000};
    for (int language : {0, 1}) {
        // Must come before checkPages, because the factories build their windows with the texts of
        // the moment and the page's folder is asked for in there too.
        SetTextLanguage(language);
        ASSERT_NO_FATAL_FAILURE(checkPages(cases, pages, [](QWidget *w) { return QTest::qWaitForWindowExposed(w); }));
    }
    // The language is program-wide, so the later tests would otherwise start with language 1.
    SetTextLanguage(0);
}

namespace {

// The windows of a project and of the controller's modules, opened as the program makes
// them, on a new project of the main window (no controller behind it: every page, panel
// and button is built, what depends on the controller's answers stays hidden).
class ProjectWindowHelpPages : public MainWindowBase
{
protected:
    // InstallPrinting is handed over as a callback, so SetUpMainWindow settles at which point of
    // the start it runs.
    void SetUp() override { SetUpMainWindow("print_tests", Delivered::BuildFolder, [] { InstallPrinting(); }); }
    void TearDown() override
    {
        // The object points into the terminal data of the window's program, so it has to go before
        // the base class takes the window down.
        api.reset();
        MainWindowBase::TearDown();
    }

    // The project's controller: the model `model` with the processor `processor`.
    void controller(int32_t model, int32_t processor) { setOneProcessor(window->Program()->Descriptor().ctrl, model, processor); }

    // Holds the one terminal object lent to the windows. Each call of `terminal` in the test
    // replaces it, so two windows that are open together must not both be given one.
    std::unique_ptr<TMmiApi> api;
};

} // namespace

// Opens the windows that belong to a project, then the file and print dialogs that the commands of
// the main window bring up. Everything runs twice, once per language, on the same project.
TEST_F(ProjectWindowHelpPages, EachPageNamesOnlyWhatItsWindowsShow)
{
    // The order matters: the project is made in the running main window, and the program pointer
    // below is taken once both exist.
    ASSERT_NO_FATAL_FAILURE(startWindow());
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("paginas")));
    TAppProgram *program = window->Program();
    // Done before any factory runs, since the terminal windows below are made for a given model.
    LoadMmiModelSpecs(*GetProjectEnv());
    TLadderDocument doc;
    // This record and those below start zeroed and are lent to the windows by address or
    // reference, so they live in the test and not in the factories.
    CompileStatistics statistics{};
    ProfileConfigStruct profile{};
    CtrlConfigStruct config{};
    MmiConfigStruct terminalBlock{};
    uint8_t locked = 0;
    uint32_t mask = 0;
    // Empty until the controller setup is built. It is kept out here because the window uses the
    // database after its factory has returned.
    std::unique_ptr<TPlcDb> db;
    // Builds a new terminal object on the project's terminal data, sets the model and starts an
    // entry. The pointer returned stays valid until the next call or the teardown. The field and
    // the keyboard windows belong to different pages, so the first is gone when the second call
    // replaces its object.
    const auto terminal = [&](int model) {
        api = std::make_unique<TMmiApi>(&program->Mmi());
        api->SetModel(model);
        api->InitEntry(4, 3, 3);
        return api.get();
    };

    // The factories run in the order of this table and some change the project's controller on the
    // way, a change that stays for the cases after them. The table ends with model 720, so the
    // second language starts with that one. A window that depends on the model must therefore set
    // it in its own factory.
    const PageForms cases[] = {
        {40430, {{"available operands", [&] { return new TFmAvail(nullptr, &doc, program, nullptr); }}}},
        {41105, {{"PID block", [&] { return new TFmPidProp(nullptr, 2, &doc); }}}},
        {41280, {{"compile and load", [&] { return new TFmLoad(nullptr, TFmLoad::ModeIdle, &GetAppContext(), *env); }}}},
        {41310, {{"statistics", [&] { return new TFmStat(nullptr, &statistics, env); }}}},
        {41340,
         {{"NVRAM values", [&] { return new TFmEdNVR(window.get(), TFmEdNVR::Nvram, program, TFmEdNVR::Link{}); }},
          {"Flash values", [&] { return new TFmEdNVR(window.get(), TFmEdNVR::Flash, program, TFmEdNVR::Link{}); }}}},
        {41440, {{"controller file system", [&] { return new TfmFileExplorer(window.get(), 1, nullptr); }}}},
        {41450, {{"remote I/O unit", [&] { return new TFmGIWAcs(nullptr, 1, 1, nullptr); }}}},
        {41460, {{"memory dump", [&] { return new TFmCtlDumpMem(window.get(), 1, nullptr); }}}},
        {41470,
         {{"digital inputs", [&] { return new TFmSDig(nullptr, profile, 1, nullptr); }},
          {"digital outputs", [&] { return new TFmCDig(nullptr, profile, 1, nullptr); }},
          {"analog inputs", [&] { return new TFmSAna(nullptr, profile, 1, nullptr); }},
          {"analog outputs", [&] { return new TFmCAna(nullptr, profile, 1, nullptr); }}}},
        {41490,
         {{"YUB550", [&] { return new TfmYub550(nullptr, 0, 35, 1, nullptr, nullptr); }},
          {"QAV560", [&] { return new TfmQav560(nullptr, 0, 51, 1, nullptr, nullptr); }},
          {"WIQ170", [&] { return new TfmWiq170(nullptr, 0, 1, nullptr, nullptr); }},
          {"WIQ19X", [&] { return new TfmWiq19X(nullptr, 0, 1, nullptr, nullptr); }},
          {"KIQ161", [&] { return new TfmKiq161(nullptr, 0, 1, nullptr, nullptr); }}}},
        {41500,
         {{"NYF340", [&] { return new TfmNyf340(nullptr, 0, 1, nullptr, nullptr); }},
          {"NYF341", [&] { return new TfmNyf341(nullptr, 0, 1, nullptr, nullptr); }}}},
        {41510, {{"ZAW84X", [&] { return new TfmZaw84X(nullptr, 0, 1, nullptr, nullptr); }}}},
        {41520, {{"network modules", [&] { return new TFmQAH870Acs(nullptr, 7, 1, 1, nullptr, &config, true); }}}},
        {41560,
         {{"terminal setup", [&] { return new TFmMmi(nullptr, program, &window->Env()); }},
          {"terminal options", [&] { return new TFmIHM1(nullptr, &terminalBlock); }}}},
        {41570,
         {{"terminal screens", [&] { return new TFmMmiDisplay(nullptr, program, GetAppContext()); }},
          {"terminal field", [&] { return new TFmMmiProg(nullptr, 0, 3, 4, terminal(2)); }}}},
        {41580, {{"terminal keyboard", [&] { return new TFmKeybd(nullptr, terminal(2)); }}}},
        {41590, {{"terminal export", [&] { return new TfmMmiExportPrg(window.get(), program); }}}},
        {41245,
         {{"access control of a controller without its password", [&] {
               // Set right before the window is made, because the window is built from the
               // program's controller. The next form changes the model while this window is still
               // open.
               controller(251, 102209000);
               return new TfmSecurity(nullptr, program, locked, mask);
           }},
          {"access control of a controller with its password", [&] {
               controller(720, 107301000);
               return new TfmSecurity(nullptr, program, locked, mask);
           }},
          {"project password prompt", [&] {
               auto *w = new TfmAcsPassword(nullptr, QByteArray(), LoadText(30086));
               // The constructor is given no page number, so the property ties the prompt to the
               // page under check.
               w->setProperty("helpContext", 41245);
               return w;
           }},
          {"controller password prompt", [&] {
               QWidget *w = TfmAcsPassword::CreatePrompt(nullptr, LoadText(30087));
               // CreatePrompt is given no page number either, so the property is set here as for
               // the project's prompt.
               w->setProperty("helpContext", 41245);
               return w;
           }}}},
        {41210,
         {{"controller setup", [&] {
               controller(720, 107301000);
               // The file name takes in the help folder's name, so each language opens its own
               // database. It is worked out when the factory runs, and the assignment frees the
               // database of the round before, whose window is gone by then.
               db = std::make_unique<TPlcDb>(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB%1.hsf")
                                                 .arg(QLatin1String(helpcheck::CheckedPages::folder())));
               return new TFmEqpCfg(nullptr, program, db.get());
           }}}},
        {41220,
         {{"program setup, first generation", [&] {
               // The controller setup before this leaves model 720 in the project, so the
               // first-generation form has to change it back.
               controller(251, 102209000);
               return new TFmAppSet(nullptr, program);
           }},
          {"program setup, third generation", [&] {
               // Sets the model again although an earlier page used the same one, because the form
               // just before has switched to 251.
               controller(720, 107301000);
               return new TFmAppSet(nullptr, program);
           }}}},
    };
    // The last five pages have no entry in the table: 40120, 40140, 40150 and 40170 are checked on
    // the file windows below and 40240 on the print dialog.
    helpcheck::CheckedPages pages{40430, 41105, 41280, 41310, 41340, 41440, 41450, 41460, 41470, 41490, 41500,
                                  41510, 41520, 41560, 41570, 41580, 41590, 41245, 41210, 41220,
                                  40120, 40140, 40150, 40170, 40240};
    for (int language : {0, 1}) {
        // Changed with the main window already open; the windows and dialogs made from here on
        // take their texts in this language.
        SetTextLanguage(language);
        // A module window reads its module as it opens (here none answers) and then shows
        // what depends on it; one that finds no module closes itself, and is read as it
        // was built.
        ASSERT_NO_FATAL_FAILURE(
            checkPages(cases, pages, [](QWidget *w) { return QTest::qWaitFor([w] { return !ModuleWait::Opening(w); }, 10000); }));
        // The file windows of the project commands, opened by the commands.
        for (const auto &[page, command] : {std::pair {40120, "AcOpen"}, std::pair {40140, "AcSaveAs"},
                                            std::pair {40150, "AcSaveModel"}, std::pair {40170, "AcDelete"}}) {
            SCOPED_TRACE(std::string(helpcheck::CheckedPages::folder()) + "/" + std::to_string(page) + ".htm " + command);
            // Without this flag a command that opens no file window would pass unnoticed, since
            // the comparison sits inside the callback.
            bool opened = false;
            // Queued before the command is triggered, as the command does not come back while the
            // window is open. `page = page` makes a named copy, because a structured binding
            // cannot be captured by default in every language standard.
            whenModal<QFileDialog>([&, page = page](QFileDialog *d) {
                opened = true;
                EXPECT_EQ(pages.missing(page, {d}), "") << "named by the page and not shown by the file window";
                // Rejected, so no file is chosen and the project is still there for the next
                // command, also after AcDelete.
                d->reject();
            });
            action(command)->trigger();
            flush();
            EXPECT_TRUE(opened);
        }
        // The print window of the project's report, on a printer that writes a PDF file.
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QStringLiteral(KORVEL_BINARY_DIR "/window_help_pages_print.pdf"));
        // Hands the printer over, which leaves the local pointer empty. A new one is made in each
        // round, since the round ends by dropping it.
        SetReportPrinter(std::move(printer));
        bool asked = false;
        // Runs in place of the dialog's own execution and holds references to `asked` and `pages`.
        // As `asked` lives for one round, the hook is taken out before the round ends.
        SetPrintDialogHook([&](QPrintDialog &d) {
            asked = true;
            // The hook has to show the dialog itself, because the check reads what is visible on
            // screen.
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            EXPECT_EQ(pages.missing(40240, {&d}), "") << "named by the page and not shown by the print window";
            d.hide();
            // Rejecting ends the command without printing the report.
            return int(QDialog::Rejected);
        });
        action("AcPrint")->trigger();
        flush();
        SetPrintDialogHook({});
        SetReportPrinter(nullptr);
        // Checked last, after the hook and the printer have been cleared, so a failure leaves
        // neither behind.
        EXPECT_TRUE(asked);
    }
    // Back to language 0, which the other tests of this program expect.
    SetTextLanguage(0);
}
