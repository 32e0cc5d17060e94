// The help pages against the windows they are the pages of, in each language: every
// window opened as the program makes it, in each of its forms (with and without the tab
// that shows only in some cases, one per kind of link or controller), and the page that
// F1 opens in it names only what those windows show. A page shared by several forms names
// without a condition only what each of them shows. Here because this test program links
// every window library of Korvel.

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
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmPageLayout.h"
#include "korvel/print/ui/TFmPrintPreview.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "comm/ControllerSession.h"
#include "comm/ScpCommSettings.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"
#include "tests/HelpPageControls.h"

#include <QFile>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

// The page of `id` in the language folder `folder`, as the build delivers it.
QString deliveredPage(const char *folder, int id)
{
    QFile page(QStringLiteral(KORVEL_BINARY_DIR "/bin/help/%1/%2.htm").arg(QLatin1String(folder)).arg(id));
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

} // namespace

TEST(WindowHelpPages, EachPageNamesOnlyWhatItsWindowsShow)
{
    // What the windows need: a report machine measuring an A4 page, a link that is not
    // open, the records the setup windows edit.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(QStringLiteral(KORVEL_BINARY_DIR "/window_help_pages.pdf"));
    ReportWindows reportWindows;
    TReportMachine machine;
    machine.SetWindows(&reportWindows);
    machine.SetReportGenerator([](TReportPage &page) { page.Write(QStringLiteral("Corpo\n")); });
    TReportOptions options{};
    ControllerSession session;
    DumpSettings dumpSettings;
    ProfileConfigStruct profile{};
    ScpCommSettings serial;
    serial.pcpsPort = 1;
    serial.stations.fill(-1);
    FindRequest findRequest;
    ScpCommSettings ethernet = serial;
    ethernet.pcpsTCP = true;
    ethernet.transport = ScpCommSettings::TransportEthernet;

    using Make = std::function<QWidget *()>;
    struct Form {
        const char *name;
        Make make;
    };
    const struct {
        int page;
        std::vector<Form> forms;
    } cases[] = {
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
    for (const auto &[language, folder] : {std::pair {0, "0416"}, std::pair {1, "0409"}}) {
        SetTextLanguage(language);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(folder) + "/" + std::to_string(c.page) + ".htm");
            const QString html = deliveredPage(folder, c.page);
            ASSERT_FALSE(html.isEmpty());
            ASSERT_FALSE(helpcheck::pageControls(html).isEmpty());
            std::vector<std::unique_ptr<QWidget>> windows;
            QList<QWidget *> shown;
            for (const Form &f : c.forms) {
                SCOPED_TRACE(f.name);
                windows.emplace_back(f.make());
                QWidget *w = windows.back().get();
                EXPECT_EQ(w->property("helpContext").toInt(), c.page);
                w->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
                shown << w;
            }
            EXPECT_EQ(helpcheck::controlsMissing(shown, html).join(QStringLiteral(" | ")).toStdString(), "")
                << "named by the page and not shown by its windows";
        }
    }
    SetTextLanguage(0);
}
