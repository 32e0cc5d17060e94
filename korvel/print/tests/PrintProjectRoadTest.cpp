// A project as a user builds it in Korvel's windows, printed and exported: the
// integrated terminal chosen in its window, screens, a field and two keys programmed on
// the display and the keyboard, a ladder typed in the editor; the report printed to a
// PDF file whose ladder page names every operand and whose terminal section names the
// keys as the keyboard programmed them; the terminal export names what it leaves out.

#include "korvel/app/tests/MainWindowBase.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/ui/PrintInstall.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/print/ui/TFmRepCfg.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/ui/TDspMemo.h"
#include "korvel/terminal/ui/TFmKeybd.h"
#include "korvel/terminal/ui/TFmMmi.h"
#include "korvel/terminal/ui/TFmMmiDisplay.h"
#include "korvel/terminal/ui/TFmMmiProg.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "korvel/terminal/ui/TfmMmiExportPrg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-print-road-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

void pick(QComboBox *combo, const QString &text)
{
    const int row = combo->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    combo->setCurrentIndex(row);
    emit combo->activated(row);
}

class PrintProjectRoad : public MainWindowBase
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
        SetPrintDialogHook({});
        SetReportPrinter(nullptr);
        MainWindowBase::TearDown();
    }
    TFmMmiDisplay *display() const { return qobject_cast<TFmMmiDisplay *>(GetAppContext().TerminalDisplayWindow); }

    // The terminal of the project: KYV550 chosen in its window; on the display screen 0
    // "PRESSAO" with the field M0010, screen 1 that no EVE element selects; on the
    // keyboard digit 1 switching R0012 on and digit 2 opening message M0007, which the
    // terminal does not have.
    void buildTerminal(TAppProgram *program)
    {
        bool shown = false;
        whenModal<TFmMmi>([&](TFmMmi *d) {
            shown = true;
            for (int r = 0; r < d->CbMmi->count(); ++r)
                if (d->RowModel(r) == 3) {
                    d->CbMmi->setCurrentIndex(r);
                    emit d->CbMmi->activated(r);
                }
            d->BtAply->click();
            d->Buttons->button(QDialogButtonBox::Ok)->click();
        });
        action("AcMMI")->trigger();
        flush();
        ASSERT_TRUE(shown);
        ASSERT_EQ(program->Mmi().modelId, 3);
        ASSERT_EQ(program->Mmi().modelType, 1);

        action("AcDisplay")->trigger();
        TFmMmiDisplay *dsp = display();
        ASSERT_NE(dsp, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dsp));
        TDspMemo *memo = dsp->Memo;
        QTest::keyClicks(memo, QStringLiteral("PRESSAO"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("VAL:"));
        memo->Model().SetCaret({1, 5});
        dsp->UpdateEditorMenu();
        shown = false;
        whenModal<TFmMmiProg>([&](TFmMmiProg *d) {
            shown = true;
            pick(d->CbType, QStringLiteral("Memória inteira direta"));
            d->EdId->setText(QStringLiteral("10"));
            d->accept();
        });
        dsp->action(QStringLiteral("AcNewTag"))->trigger();
        ASSERT_TRUE(shown);
        presenter.texts.clear();
        // Back to the texts (the new field left the display showing the masks).
        if (dsp->TagMode())
            dsp->action(QStringLiteral("AcMaskMode"))->trigger();
        dsp->action(QStringLiteral("AcNext"))->trigger();
        QTest::keyClicks(memo, QStringLiteral("SEM EVE"));
        dsp->action(QStringLiteral("AcPrev"))->trigger();
        TMmiApi api(&program->Mmi());
        ASSERT_EQ(api.EntryLineText(TMmiApi::ListScreens, 0, 0).trimmed(), QStringLiteral("PRESSAO"));
        ASSERT_EQ(api.EntryLineText(TMmiApi::ListScreens, 1, 0).trimmed(), QStringLiteral("SEM EVE"));
        ASSERT_EQ(api.Entry(TMmiApi::ListScreens, 0).fields[0].operand, 10);

        shown = false;
        whenModal<TFmKeybd>([&](TFmKeybd *k) {
            shown = true;
            auto keyOf = [k](int code) -> TMmiKey * {
                for (TMmiKey *key : k->Keys())
                    if (key->KeyCode() == code)
                        return key;
                return nullptr;
            };
            ASSERT_NE(keyOf(34), nullptr);
            keyOf(34)->click(); // digit 1
            pick(k->CbKeyTp, QStringLiteral("Ativação de R"));
            k->EdId->setText(QStringLiteral("12"));
            keyOf(35)->click(); // digit 2
            pick(k->CbKeyTp, QStringLiteral("Acesso direto a M"));
            k->EdId->setText(QStringLiteral("7"));
            shot(k, QStringLiteral("print_road_keyboard"));
            k->accept();
        });
        dsp->action(QStringLiteral("AcOpenKeyboard"))->trigger();
        ASSERT_TRUE(shown);
        ASSERT_EQ(program->Mmi().functionKeys[1].function, 4);
        ASSERT_EQ(program->Mmi().functionKeys[2].function, 2);
        shot(dsp, QStringLiteral("print_road_display"));
        action("AcDisplay")->trigger();
        flush();
    }

    // The ladder typed in the editor: contact R0001 drives coil R0100; R0012 shows screen
    // 0 through an EVE element; the end of the program.
    void typeLadder()
    {
        action("AcLadder")->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        editor->activateWindow();
        TLadderEditor *ed = editor->Editor();
        ed->FocusGrid();
        const EditorKeys keys{ed};
        auto wire = [&](int line) {
            for (int c = 1; c < 9; ++c) {
                ed->SelectCell(line, c);
                keys.key(Qt::Key_H);
            }
        };
        ed->SelectCell(0, 0);
        keys.key(Qt::Key_A);
        keys.operand(QStringLiteral("1"));
        ed->SelectCell(0, 9);
        keys.key(Qt::Key_B);
        keys.operand(QStringLiteral("100"));
        wire(0);
        ed->SelectCell(1, 0);
        keys.key(Qt::Key_A);
        keys.operand(QStringLiteral("12"));
        wire(1);
        // The terminal message and the end of the program, from their palettes.
        ed->SelectCell(1, 9);
        auto *eve = editor->findChild<QToolButton *>(QStringLiteral("TbEspec_5"));
        ASSERT_NE(eve, nullptr);
        eve->click();
        if (ed->IsEditing())
            keys.operand(QStringLiteral("0"));
        ed->SelectCell(2, 9);
        auto *end = editor->findChild<QToolButton *>(QStringLiteral("TbFlux_5"));
        ASSERT_NE(end, nullptr);
        end->click();
        if (ed->IsEditing())
            keys.key(Qt::Key_Return);
        flush();
        const TLdProgAcs &typed = *editor->Program();
        ASSERT_EQ(TLdProgAcs::ElementCode(*typed.CellAt(1, 9)), 29);
        ASSERT_EQ(TLdProgAcs::OperandNumber(*typed.CellAt(1, 9)), 0);
        ASSERT_EQ(TLdProgAcs::ElementCode(*typed.CellAt(2, 9)), 40);
        shot(editor, QStringLiteral("print_road_editor"));
        editor->close();
        flush();
    }
};

} // namespace

TEST_F(PrintProjectRoad, PrintAndExportAProjectBuiltInTheWindows)
{
    ASSERT_NO_FATAL_FAILURE(startWindow());
    TAppProgram *program = window->Program();
    const QString projects = useProjectFolders(false);
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("maquina")));
    // A first-generation controller with the LED terminal, as the hardware window puts
    // it into the project.
    program->Descriptor().ctrl.modelCode = 500;
    window->UpdateActionStates();
    ASSERT_NO_FATAL_FAILURE(buildTerminal(program));
    ASSERT_NO_FATAL_FAILURE(typeLadder());
    const QString path = projects + QStringLiteral("maquina.PJW");
    chooseFile(path);
    action("AcSave")->trigger();
    flush();
    ASSERT_TRUE(QFileInfo::exists(path)) << presenter.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_FALSE(window->HasProjectChanges());

    // The report: the terminal's screens and keys and the ladder listing; the sections
    // without content are not offered.
    whenModal<TFmRepCfg>([&](TFmRepCfg *d) {
        for (int option = 0; option < ReportOptionCount; ++option)
            if (d->Boxes[size_t(option)])
                d->Boxes[size_t(option)]->setChecked(false);
        EXPECT_TRUE(d->Boxes[ReportOption::SpecialBlocks]->isHidden());
        d->Boxes[ReportOption::TerminalScreens]->setChecked(true);
        d->Boxes[ReportOption::Ladder]->setChecked(true);
        // Tags printed, as by default: the operands without a tag print their names.
        d->Boxes[ReportOption::LadderTags]->setChecked(true);
        d->accept();
    });
    action("AcPrintCfg")->trigger();
    // Left set by an older settings file: prints nothing. The value base without values
    // prints nothing either.
    window->ReportOptions()[ReportOption::NvramBase] = true;
    window->ReportOptions()[ReportOption::SpecialBlocks] = true;

    const QString pdf = QStringLiteral(KORVEL_BINARY_DIR "/print_project_road.pdf");
    QFile::remove(pdf);
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setOutputFileName(pdf);
        SetReportPrinter(std::move(printer));
    }
    SetPrintDialogHook([](QPrintDialog &) { return int(QDialog::Accepted); });
    action("AcPrint")->trigger();
    SetPrintDialogHook({});
    SetReportPrinter(nullptr);
    ASSERT_TRUE(QFileInfo::exists(pdf));

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "poppler-utils (pdftotext) not installed: the PDF was not read";
    QString whole = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    whole.replace(QChar(0xFB01), QStringLiteral("fi")).replace(QChar(0xFB02), QStringLiteral("fl"));
    // The terminal section: the keys as the keyboard programmed them, the screen's field.
    EXPECT_TRUE(whole.contains(QStringLiteral("Tecla numérica 1"))) << whole.toStdString();
    EXPECT_TRUE(whole.contains(QStringLiteral("Tecla numérica 2")));
    EXPECT_TRUE(whole.contains(QStringLiteral("R0012")));
    EXPECT_TRUE(whole.contains(QStringLiteral("M0010 - Memória inteira direta"))) << whole.toStdString();
    EXPECT_FALSE(whole.contains(QStringLiteral("não implementada")));

    // The ladder page (the last): its left two thirds, without the legend, carry each
    // element's operand.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    const int pages = info.section(QStringLiteral("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
    ASSERT_GE(pages, 2) << info.toStdString();
    const QString ladder = run(QStringLiteral("pdftotext"),
                               {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"), QString::number(pages),
                                QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-x"), QStringLiteral("0"),
                                QStringLiteral("-y"), QStringLiteral("0"), QStringLiteral("-W"), QStringLiteral("380"),
                                QStringLiteral("-H"), QStringLiteral("842"), pdf, QStringLiteral("-")});
    // The element labels too, which the editor's colours would leave white on the paper.
    for (const char *operand : {"R0001", "R0100", "R0012", "T0000", "MSG", "END"})
        EXPECT_TRUE(ladder.contains(QLatin1String(operand))) << operand << "\n" << ladder.toStdString();
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
        QDir().mkpath(QStringLiteral(KORVEL_BINARY_DIR "/screenshots"));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-f"), QString::number(pages), QStringLiteral("-l"),
                                         QString::number(pages), QStringLiteral("-r"), QStringLiteral("100"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                         QStringLiteral(KORVEL_BINARY_DIR "/screenshots/print_road_ladder_page")});
    }

    // The terminal export: the screen no EVE element selects and the key whose message
    // is missing are named in the log and in the report of the new project's text.
    QStringList log;
    bool ran = false;
    whenModal<TfmMmiExportPrg>([&](TfmMmiExportPrg *d) {
        EXPECT_TRUE(WaitFor([d] { return d->btProccess->isEnabled(); }, 10000));
        d->Export().SetTargetHook([&](const QString &, QString &target, bool &exists) {
            EXPECT_EQ(target, projects + QStringLiteral("maquina_GII.PJW"));
            exists = false;
            return 0;
        });
        d->btProccess->click();
        ran = true;
        log = d->Memo1->toPlainText().split(QLatin1Char('\n'));
        shot(d, QStringLiteral("print_road_export"));
        d->btOk->click();
    });
    action("acExportMMIProg")->trigger();
    flush();
    ASSERT_TRUE(ran);
    const QString logText = log.join(QLatin1Char('\n'));
    const QString screen = QStringLiteral("Tela T0001 \"SEM EVE\": nenhum elemento EVE do programa a seleciona");
    const QString key = QStringLiteral("Tecla 2: mensagem M0007 não definida na IHM");
    EXPECT_TRUE(log.contains(QStringLiteral("... Não exportada: ") + screen)) << logText.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("... Não exportada: ") + key));
    const int success = log.indexOf(QStringLiteral("... Conversão efetuada com sucesso. Foram gerados:"));
    ASSERT_GE(success, 0) << logText.toStdString();
    EXPECT_TRUE(log.mid(success).contains(QStringLiteral(" - ") + screen));
    EXPECT_TRUE(log.mid(success).contains(QStringLiteral(" - ") + key));
    QFile text(projects + QStringLiteral("maquina_GII.TXT"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString report = QString::fromLatin1(text.readAll()); // Windows-1252 text, read by its bytes
    EXPECT_TRUE(report.contains(QStringLiteral("   ") + screen)) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("   ") + key));
}
