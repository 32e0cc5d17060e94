// Printing as a user walks it through Korvel's main window: a model-200 project with the
// integrated terminal, modules, descriptions, constants and a documented 300-line ladder;
// page setup, report options, the preview paged to the end and zoomed, and a print to a
// PDF file checked page by page. Printing leaves the project as it was.

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/ui/PrintInstall.h"
#include "korvel/print/TReportMachine.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmPageLayout.h"
#include "korvel/print/ui/TFmPrintPreview.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/project/TPlcDb.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TerminalInstall.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

namespace {

// The lambda runs while the program's static objects are set up, so the channel name is in place
// before a test builds a main window. The process id in the name keeps test programs running side
// by side on different channels. The bool exists just to give the call somewhere to run.
[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-print-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using namespace OperandTypeBit;

// Name, size, time and hash of every file under a folder.
std::map<QString, QByteArray> snapshot(const QString &folder)
{
    // Keyed by path; the value is the 20 raw bytes of the SHA-1 followed by the modification time
    // in milliseconds as decimal digits. Two snapshots therefore differ when a file is added,
    // removed, changed, or rewritten with the same content at a later time. A file that cannot be
    // opened gets no entry.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        files[path] = QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                      + QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
    }
    return files;
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    // Waits up to 60 seconds. A program that does not start or does not end in time gives an empty
    // string, which then fails the caller's checks on the text.
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Fixture for walking the printing windows: it starts the main window with the terminal and
// printing windows installed, and can fill a project with enough content for a report of many
// pages.
class PrintRoad : public MainWindowBase
{
protected:
    void SetUp() override
    {
        SetUpMainWindow("print_tests", Delivered::BuildFolder, [] {
            InstallTerminalWindows();
            InstallPrinting();
        });
    }
    void TearDown() override
    {
        // The hooks and the report printer outlive a single test, and the dialog hooks hold
        // references to a test's local variables. They are reset here as well as in the test body
        // because a failed ASSERT leaves the body early.
        PrintInstall::SetProcessHook(nullptr);
        SetPrintDialogHook({});
        SetReportPrinter(nullptr);
        MainWindowBase::TearDown();
    }

    // What the user builds in the other windows: the controller and its modules (the
    // hardware window), messages and screens (the display editor), the program with its
    // documentation and the operand descriptions (the ladder editor's work copies).
    void fillProject(TAppProgram &program)
    {
        // A reference, so the assignments below change the program's own descriptor, the one that
        // is saved and later compared byte for byte.
        AppConfigStruct &d = program.Descriptor();
        d.ctrl.modelCode = 200;
        d.ctrl.rackCount = 1;
        d.ctrl.racks[0].moduleCount = 2;
        const int codes[] = {102209000, 103310000};
        for (int m = 0; m < 2; ++m) {
            ModuleConfigStruct &mod = d.ctrl.racks[0].modules[size_t(m)];
            mod.code = codes[m];
            mod.slot = m;
            mod.setModuleName(m == 0 ? QStringLiteral("CPU16") : QStringLiteral("ENT8"));
        }
        // The api works on the program's own terminal block through the pointer. The text set for
        // entry 3, "BOMBA LIGADA", is looked up again in the printed PDF.
        TMmiApi api(&program.Mmi());
        api.InitEntry(TMmiApi::ListR, 3, 3);
        api.SetEntryLine(TMmiApi::ListR, 3, QStringLiteral("BOMBA LIGADA"), 0);
        api.InitEntry(TMmiApi::ListScreens, 0, 0);
        api.SetEntryLine(TMmiApi::ListScreens, 0, QStringLiteral("PRESSAO"), 0);

        TBaseLadderProg ladder;
        // The ladder gets the id of the project it is saved for, so this has to come before Save.
        ladder.SetProjectId(d.projectId);
        LadderDocumentation docs;
        for (int line = 0; line < 300; ++line) {
            auto put = [&](int column, int code, int type, int number) {
                LadderCell *c = ladder.CellAt(line, column);
                // Fills one cell: symbol code, operand type and operand number. word[1] is left as
                // CellAt delivers it.
                c->word[0] = uint16_t(code | 0x4000);
                c->word[2] = uint16_t(type);
                c->word[3] = uint16_t(number);
            };
            put(0, 2, I, line % 8);
            put(1, 3, R, line % 20);
            for (int c = 2; c < 9; ++c)
                put(c, 1, 0, 0);
            // Columns 0 and 1 hold contacts, 2 to 8 the same plain cell without an operand, and 9
            // the output, so each of the ten columns of a line is filled.
            put(9, 4, O, line % 8);
            // Has to follow the loop above, which has already filled column 8 of this line and
            // would otherwise overwrite the constant's cell.
            if (line == 0)
                put(8, 21, K, 0); // a constant in use
            if (line % 25 == 0)
                docs.NewDocumentation(line, 2, QStringLiteral("Etapa %1 da partida").arg(line / 25));
        }
        // Ladder, documentation and descriptions go to the program's work files, not into the
        // program object, so this must be done before the test triggers the project's save.
        ASSERT_EQ(ladder.Save(program.GetWorkFilePath(QStringLiteral("LBF"))), 0);
        ASSERT_EQ(docs.WriteDocumentation(program.GetWorkFilePath(QStringLiteral("LDF"))), 0);
        TOperandDescription descriptions;
        descriptions.SetDescription(I, 1, QStringLiteral("Botao de partida"), QStringLiteral("BT_PARTIDA"));
        descriptions.SetDescription(R, 3, QStringLiteral("Bomba ligada"), QStringLiteral("BOMBA"));
        descriptions.SetConstant(K, 0, QString(), 2, 255);
        ASSERT_EQ(descriptions.Save(program.GetWorkFilePath(QStringLiteral("ODF"))), 0);
    }
};

} // namespace

// The print dialog proposes a file under the project's name in the project's folder, for
// a project saved where the program was not started.
TEST_F(PrintRoad, ThePrintDialogProposesAFileBesideTheProject)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    const QString projects = useProjectFolders(false);
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("caldeira")));
    const QString path = projects + QStringLiteral("caldeira.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path));
    window->UpdateActionStates();
    // The printer as the program has it at its start.
    SetReportPrinter(nullptr);
    QString shown;
    int asked = 0;
    // The hook stands in for running the dialog and its return value is the user's answer. The
    // dialog is shown and events are processed first, so that its fields are filled when they are
    // read; Rejected then ends the action without printing.
    SetPrintDialogHook([&](QPrintDialog &dialog) {
        ++asked;
        dialog.show();
        QCoreApplication::processEvents();
        // The field is found by its object name inside Qt's own dialog. If it is not there, shown
        // stays empty and the comparison at the end fails.
        if (auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("filename")))
            shown = field->text();
        shot(&dialog, QStringLiteral("print_dialog_proposed_file"));
        dialog.hide();
        return int(QDialog::Rejected);
    });
    action("AcPrint")->trigger();
    ASSERT_EQ(asked, 1);
    // Both sides are made absolute. A proposal without a folder would resolve against the current
    // directory, which is not the project's folder, and so would not match.
    EXPECT_EQ(QFileInfo(shown).absoluteFilePath(), QFileInfo(projects + QStringLiteral("caldeira.pdf")).absoluteFilePath())
        << shown.toStdString();
}

// The steps build on each other: the project is filled and saved, its state recorded, then
// options, printer and page layout are set before the preview counts the pages. That count is the
// yardstick for the print dialog and for the PDF.
TEST_F(PrintRoad, PreviewSetUpAndPrintAProjectToPdf)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    TAppProgram *program = window->Program();
    const QString projects = useProjectFolders(false);

    const char *names[] = {"AcPreview", "AcPrint", "AcPageSetup", "AcPrintCfg"};
    for (const char *name : names) {
        // Without a project the four printing actions are installed but greyed; the same list is
        // checked again as enabled once the project is saved.
        EXPECT_TRUE(action(name)->property("available").toBool()) << name;
        EXPECT_NE(action(name)->toolTip(), LoadText(40995)) << name;
        EXPECT_FALSE(action(name)->isEnabled()) << name; // no project
    }

    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("relatorio")));
    // The integrated terminal, chosen in its window: model 1, "IHM Local QOT16".
    program->Descriptor().ctrl.modelCode = 200;
    // The descriptor was changed directly, behind the window's back, so the action states are
    // refreshed by hand before the terminal window is opened.
    window->UpdateActionStates();
    // The handler is registered before the trigger because the trigger does not return until the
    // modal window is closed, which the handler does itself.
    whenModal<TFmMmi>([](TFmMmi *d) {
        for (int r = 0; r < d->CbMmi->count(); ++r)
            if (d->RowModel(r) == 1) {
                // setCurrentIndex does not emit activated, which Qt sends for a user's choice
                // alone, so the signal is emitted by hand to make the window react.
                d->CbMmi->setCurrentIndex(r);
                emit d->CbMmi->activated(r);
            }
        d->BtAply->click();
        d->Buttons->button(QDialogButtonBox::Ok)->click();
    });
    action("AcMMI")->trigger();
    flush();
    ASSERT_EQ(program->Mmi().modelType, 1);
    // Comes after the terminal has been chosen, since fillProject writes its texts into the same
    // block whose model the window has just set.
    fillProject(*program);
    const QString path = projects + QStringLiteral("relatorio.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    window->UpdateActionStates();
    for (const char *name : names)
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    // The reference state is taken after the save and before the first printing window opens: the
    // project folder, the work folder, and the descriptor and terminal blocks in memory. Taken
    // earlier, it would show the save itself as a difference.
    const auto before = snapshot(projects);
    const auto workBefore = snapshot(env->WorkDir);
    const QByteArray descriptorBefore = program->Descriptor().toBytes();
    const QByteArray mmiBefore = program->Mmi().toBytes();

    // Report options: the terminal tab is there, cross-reference ticked.
    bool options = false;
    whenModal<TFmRepCfg>([&](TFmRepCfg *d) {
        options = true;
        EXPECT_GE(d->Pages->indexOf(d->TsTerminal), 0);
        EXPECT_FALSE(d->Boxes[ReportOption::CrossReference]->isChecked());
        // Unticked by default, as the line above checks. Ticking it brings the "Tabela de
        // referência cruzada" section into the report, which the PDF check looks for.
        d->Boxes[ReportOption::CrossReference]->setChecked(true);
        d->Pages->setCurrentWidget(d->TsLadder);
        shot(d, QStringLiteral("print_TFmRepCfg"));
        d->accept();
    });
    action("AcPrintCfg")->trigger();
    // Shows that the window did open; otherwise the checks inside the handler would have been
    // skipped unnoticed.
    ASSERT_TRUE(options);
    EXPECT_TRUE(window->ReportOptions()[ReportOption::CrossReference]);

    // The report goes to a PDF file in the build folder: the printer of the report windows.
    const QString pdf = QStringLiteral(KORVEL_BINARY_DIR "/print_road.pdf");
    // A file left by an earlier run would break the check that a cancelled print writes nothing,
    // and would satisfy the check that the real print wrote one.
    QFile::remove(pdf);
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(pdf);
        // Ownership passes to the report windows, so preview and print lay out their pages for
        // this same A4 printer and their page counts can be compared.
        SetReportPrinter(std::move(printer));
    }

    // Page setup: a left margin of 25 mm and a header text.
    bool layout = false;
    whenModal<TFmPageLayout>([&](TFmPageLayout *form) {
        layout = true;
        form->findChild<QLineEdit *>(QStringLiteral("EdLeft"))->setText(QStringLiteral("25"));
        form->findChild<QTabWidget *>()->setCurrentIndex(1);
        form->findChild<QLineEdit *>(QStringLiteral("EdL1Center"))->setText(QStringLiteral("Documentação &F"));
        shot(form, QStringLiteral("print_TFmPageLayout"));
        form->findChild<QDialogButtonBox *>(QStringLiteral("Buttons"))->button(QDialogButtonBox::Ok)->click();
    });
    action("AcPageSetup")->trigger();
    ASSERT_TRUE(layout);
    // A fresh machine reads the layout back from the settings file, so the checks see what was
    // stored and not what the window still held. The "&F" must come back as typed.
    TReportMachine stored;
    ASSERT_EQ(stored.ReadPageLayout(env->SettingsFile), 0);
    EXPECT_DOUBLE_EQ(stored.Margins().left, 25);
    EXPECT_EQ(stored.HeaderSetup().lines[0].center, QStringLiteral("Documentação &F"));

    // The preview, paged to the end and zoomed.
    int previewPages = 0;
    whenModal<TFmPrintPreview>([&](TFmPrintPreview *form) {
        auto *status = form->findChild<QLabel *>(QStringLiteral("LbStatus"));
        ASSERT_NE(status, nullptr);
        // Kept for the rest of the test: it is compared with the dialog's last page and the PDF's
        // page count, and it bounds the page-by-page reading.
        previewPages = form->PageCount();
        shot(form, QStringLiteral("print_TFmPrintPreview_first"));
        auto *next = form->findChild<QAction *>(QStringLiteral("AcNextPage"));
        // The preview opens on page 1, so the first step must land on page 2. The loop goes up to
        // page 4, or stops sooner if the action is greyed at the last page.
        for (int n = 2; n <= 4 && next->isEnabled(); ++n) {
            next->trigger();
            EXPECT_EQ(form->CurrentPage(), n);
            if (n == 3)
                shot(form, QStringLiteral("print_TFmPrintPreview_page3"));
        }
        form->findChild<QAction *>(QStringLiteral("AcLastPage"))->trigger();
        EXPECT_EQ(form->CurrentPage(), previewPages);
        // arg replaces both %1 marks with the same number: with 12 pages the text is "Página 12 de
        // 12".
        EXPECT_EQ(status->text(), QStringLiteral("Página %1 de %1").arg(previewPages));
        // The page before the last holds the end of the ladder listing.
        form->findChild<QAction *>(QStringLiteral("AcPriorPage"))->trigger();
        EXPECT_EQ(form->CurrentPage(), previewPages - 1);
        form->findChild<QAction *>(QStringLiteral("AcZoom"))->trigger();
        EXPECT_TRUE(form->Zoomed());
        shot(form, QStringLiteral("print_TFmPrintPreview_zoomed"));
        form->findChild<QAction *>(QStringLiteral("AcClose"))->trigger();
    });
    action("AcPreview")->trigger();
    // Also catches a preview that never opened, which would leave the count at 0.
    ASSERT_GT(previewPages, 5);

    // A print cancelled in its dialog writes nothing.
    SetPrintDialogHook([](QPrintDialog &) { return int(QDialog::Rejected); });
    action("AcPrint")->trigger();
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // Print: the dialog, answered by the hook, prints every page.
    int asked = 0;
    // This hook accepts without showing the dialog, after checking that the range offered ends at
    // the page count of the preview.
    SetPrintDialogHook([&](QPrintDialog &dialog) {
        ++asked;
        EXPECT_EQ(dialog.maxPage(), previewPages);
        return int(QDialog::Accepted);
    });
    action("AcPrint")->trigger();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    SetPrintDialogHook({});
    // Releases the PDF printer before the file is read.
    SetReportPrinter(nullptr);
    // Printing read the project only: its files, work copies and blocks are as they were.
    EXPECT_EQ(snapshot(projects), before);
    EXPECT_EQ(snapshot(env->WorkDir), workBefore);
    EXPECT_EQ(program->Descriptor().toBytes(), descriptorBefore);
    EXPECT_EQ(program->Mmi().toBytes(), mmiBefore);
    EXPECT_FALSE(window->HasProjectChanges());

    // The PDF is read with two external programs. Without them the test ends here as skipped,
    // after the checks above have run; a failure among those still counts as a failure.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) not installed: the PDF's pages were not read";
    }
    // Takes the number from the "Pages:" line of pdfinfo. Empty output from a failed run does not
    // match and stops the test.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    EXPECT_EQ(pages.captured(1).toInt(), previewPages);
    QString whole;
    for (int n = 1; n <= previewPages; ++n) {
        // The same number as first and last page extracts a single page, and "-" sends the text to
        // standard output, where run collects it.
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n),
                                                               QStringLiteral("-l"), QString::number(n), pdf,
                                                               QStringLiteral("-")});
        if (n == 1) {
            EXPECT_TRUE(text.contains(QStringLiteral("relatorio")));
            EXPECT_FALSE(text.contains(QStringLiteral("Página 1"))); // no footer on the title page
        } else {
            EXPECT_TRUE(text.contains(QStringLiteral("Página %1").arg(n))) << n;
            EXPECT_TRUE(text.contains(QStringLiteral("relatorio"))) << n;
        }
        whole += text;
    }
    // The text extractor keeps the font's ligatures ("ﬁ"): compare in compatibility form.
    whole = whole.normalized(QString::NormalizationForm_KC);
    // These come from the steps above: the cross-reference from the ticked option, "BOMBA LIGADA"
    // from the terminal message, "BT_PARTIDA" from the description of I0001 and "00FFh" from the
    // constant.
    for (const char *expected :
         {"Especificação dos módulos do controlador", "Identificadores de", "Tabela de referência cruzada",
          "Interface Homem-Máquina", "BOMBA LIGADA", "0000", "0002", "BT_PARTIDA", "00FFh"})
        EXPECT_TRUE(whole.contains(QString::fromUtf8(expected))) << expected;
    // Ties the tag to its operand, where the list above finds the tag anywhere in the report. On
    // failure the first 4000 characters are shown, to keep the message readable.
    const QString legend = QStringLiteral("I0001: [ Tag: BT_PARTIDA ]");
    EXPECT_TRUE(whole.contains(legend)) << whole.left(4000).toStdString();

}
