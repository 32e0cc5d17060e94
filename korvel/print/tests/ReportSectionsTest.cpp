#include "korvel/app/TGlobEnv.h"
#include "korvel/ladder/LadderDocumentation.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/print/TAppPrinting.h"
#include "korvel/print/TLdViewer.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/TDbRamFlash.h"
#include "korvel/print/TReportPage.h"
#include "korvel/print/tests/ReportTestSupport.h"
#include "korvel/print/ui/ReportWindows.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/project/TPlcDb.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <climits>

#include <QDir>
#include <QImage>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const auto *const g_env = ::testing::AddGlobalTestEnvironment(new GuiTestEnvironment("print_tests"));

using namespace OperandTypeBit;

// A work folder with the work copies of a small project, and the project's blocks.
class ReportSections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTextLanguage(0);
        ASSERT_TRUE(dir.isValid());
        env = GetGlobEnv();
        savedWorkDir = env->WorkDir;
        env->WorkDir = dir.path() + QLatin1Char('/');
        program = std::make_unique<TAppProgram>(*env, GetAppContext());
        options.fill(false);
    }
    void TearDown() override { env->WorkDir = savedWorkDir; }

    void cell(int line, int column, int code, int type = 0, int number = 0, int height = 1, int row = 0)
    {
        LadderCell *c = ladder.CellAt(line, column);
        c->word[0] = uint16_t(code);
        c->word[1] = uint16_t((height - 1) | (row << 4));
        c->word[2] = uint16_t(type);
        c->word[3] = uint16_t(number);
    }
    void saveWork()
    {
        ASSERT_EQ(ladder.Save(env->WorkDir + QStringLiteral("KORVEL_WP.LBF")), 0);
        ASSERT_EQ(docs.WriteDocumentation(env->WorkDir + QStringLiteral("KORVEL_WP.LDF")), 0);
        ASSERT_EQ(descriptions.Save(env->WorkDir + QStringLiteral("KORVEL_WP.ODF")), 0);
    }

    // One pass of the report on an A4 page at 100 dpi; the texts drawn, joined.
    QString run(int *pages = nullptr)
    {
        printing = std::make_unique<TAppPrinting>(nullptr, *program, *env);
        printing->SetOptions(options);
        printing->SetPictureFolder(picture);
        canvas = std::make_unique<RecordingCanvas>();
        page = std::make_unique<TReportPage>(canvas.get(), nullptr, nullptr, false);
        page->SetOnPageFull([this](int) { page->NewPage(); });
        page->Restart();
        printing->Machine().SetCurrentPage(page.get());
        printing->PrintPages(*page);
        if (pages)
            *pages = page->PageCount();
        QString all;
        for (const auto &t : canvas->texts)
            all += t.text + QLatin1Char('|');
        return all;
    }

    QTemporaryDir dir;
    TGlobEnv *env = nullptr;
    QString savedWorkDir;
    QString picture;
    std::unique_ptr<TAppProgram> program;
    TBaseLadderProg ladder;
    LadderDocumentation docs;
    TOperandDescription descriptions;
    TReportOptions options{};
    std::unique_ptr<TAppPrinting> printing;
    std::unique_ptr<RecordingCanvas> canvas;
    std::unique_ptr<TReportPage> page;
};

TEST_F(ReportSections, EveryOptionOffGivesNoPage)
{
    cell(0, 0, 2, I, 0);
    saveWork();
    int pages = -1;
    EXPECT_TRUE(run(&pages).isEmpty());
    EXPECT_EQ(pages, 0);
    // The section the dialog does not offer prints nothing when an older settings file
    // left its option set; the value base prints nothing without values.
    options[ReportOption::NvramBase] = true;
    options[ReportOption::SpecialBlocks] = true;
    EXPECT_TRUE(run(&pages).isEmpty());
    EXPECT_EQ(pages, 0);
}

// The value base lists each list's operands with value, tag and description.
TEST_F(ReportSections, ValueBaseListsTheInitialValues)
{
    saveWork();
    {
        TDbRamFlash values;
        ASSERT_EQ(values.SetValue(TDbRamFlash::RamM, 10, true, 255), 0);
        ASSERT_EQ(values.SetValue(TDbRamFlash::FlashD, 3, false, 1.5f), 0);
        ASSERT_EQ(values.Save(env->WorkDir + QStringLiteral("KORVEL_WP.RFB")), 0);
    }
    descriptions.SetDescription(M, 10, QStringLiteral("Receita"), QStringLiteral("RECEITA"));
    saveWork();
    options[ReportOption::NvramBase] = true;
    int pages = 0;
    const QString all = run(&pages);
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(all.contains(QStringLiteral("Valores programados na base não volátil"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("M0010|FFh|RECEITA|Receita|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("D0003|1.500000|")));
    EXPECT_FALSE(all.contains(QStringLiteral("não implementada")));
}

// The rule under a value table's heading runs between the heading and the first row,
// never across the row.
TEST_F(ReportSections, ValueTableRuleLiesAboveItsFirstRow)
{
    saveWork();
    {
        TDbRamFlash values;
        ASSERT_EQ(values.SetValue(TDbRamFlash::RamM, 10, false, 1), 0);
        ASSERT_EQ(values.SetValue(TDbRamFlash::RamM, 11, false, 2), 0);
        ASSERT_EQ(values.Save(env->WorkDir + QStringLiteral("KORVEL_WP.RFB")), 0);
    }
    options[ReportOption::NvramBase] = true;
    run();
    const RecordingCanvas::Text *heading = canvas->find(QStringLiteral("Ident."));
    const RecordingCanvas::Text *first = canvas->find(QStringLiteral("M0010"));
    const RecordingCanvas::Text *second = canvas->find(QStringLiteral("M0011"));
    ASSERT_TRUE(heading && first && second);
    const int row = second->y - first->y;
    ASSERT_GT(row, 0);
    int rule = -1;
    for (const RecordingCanvas::Line &l : canvas->lines)
        if (l.y1 == l.y2 && l.y1 > heading->y && (rule < 0 || l.y1 < rule))
            rule = l.y1;
    ASSERT_GT(rule, heading->y);
    // Half a row of room at least between the rule and the first row's text.
    EXPECT_LE(rule, first->y - row / 2) << "rule " << rule << ", first row " << first->y << ", row " << row;
}

// Printed through the report machine, a report without pages asks nothing and prints
// nothing.
TEST_F(ReportSections, EveryOptionOffPrintsWithoutDialog)
{
    cell(0, 0, 2, I, 0);
    saveWork();
    ReportWindows windows;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("none.pdf"));
    printer->setOutputFileName(pdf);
    SetReportPrinter(std::move(printer));
    int asked = 0;
    SetPrintDialogHook([&asked](QPrintDialog &) {
        ++asked;
        return int(QDialog::Accepted);
    });
    TAppPrinting process(nullptr, *program, *env);
    process.Machine().SetWindows(&windows);
    EXPECT_EQ(process.Print(QString(), options), 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(process.Machine().CountedPages(), 0);
    EXPECT_FALSE(QFile::exists(pdf));
    SetPrintDialogHook({});
    SetReportPrinter(nullptr);
}

TEST_F(ReportSections, CrossReferenceRowsOfElevenPieces)
{
    // R0005 in 23 cells; the cross-reference alone begins on page 1.
    for (int i = 0; i < 23; ++i)
        cell(i / 10, i % 10, 2, R, 5);
    cell(3, 0, 2, M, 1);
    descriptions.SetDescription(R, 5, QStringLiteral("Motor"), QStringLiteral("  MOT "));
    saveWork();
    options[ReportOption::CrossReference] = true;
    int pages = 0;
    run(&pages);
    EXPECT_EQ(pages, 1);
    std::vector<QString> rows;
    for (const auto &t : canvas->texts)
        if (t.text.contains(QLatin1String("-0")))
            rows.push_back(t.text);
    ASSERT_EQ(rows.size(), 4u); // R: 11, 11, 1; M: 1
    EXPECT_EQ(rows[0], QStringLiteral("0000-00  0000-01  0000-02  0000-03  0000-04  0000-05  0000-06  0000-07  "
                                      "0000-08  0000-09  0001-00"));
    EXPECT_EQ(rows[1].count(QLatin1String("  ")), 10);
    EXPECT_EQ(rows[2], QStringLiteral("0002-02"));
    EXPECT_NE(canvas->find(QStringLiteral("R0005")), nullptr);
    EXPECT_NE(canvas->find(QStringLiteral("MOT")), nullptr);
}

TEST_F(ReportSections, IdentifiersAndConstants)
{
    cell(0, 0, 2, R, 0);
    cell(0, 1, 2, R, 2);
    cell(0, 2, 21, K, 3);
    cell(0, 3, 21, K, 4);
    cell(0, 4, 21, Y, 0);
    descriptions.SetDescription(R, 1, QStringLiteral("Reserva"), std::nullopt); // described, not used
    descriptions.SetConstant(K, 3, QString(), 2, 255);                        // hexadecimal
    descriptions.SetDescription(K, 4, QStringLiteral("Sem valor"), std::nullopt);
    descriptions.SetConstant(Y, 0, QString(), 4, int32_t(0xC0A80001));        // address
    saveWork();
    options[ReportOption::DescriptionsR] = true;
    options[ReportOption::ConstantsK] = true;
    options[ReportOption::ConstantsY] = true;
    options[ReportOption::DescriptionsM] = true; // no M in the program: nothing
    const QString all = run();
    EXPECT_TRUE(all.contains(QStringLiteral("R0001|X|Reserva|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("R0002|")));
    EXPECT_TRUE(all.contains(QStringLiteral("K0003|00FFh|")));
    EXPECT_TRUE(all.contains(QStringLiteral("K0004|Indefinido|Sem valor|")));
    EXPECT_TRUE(all.contains(QStringLiteral("Y0000|192.168.0.1|")));
    EXPECT_FALSE(all.contains(QStringLiteral("M0000")));
}

TEST_F(ReportSections, TitlePageWithAndWithoutPicture)
{
    program->Descriptor().setNameText(QStringLiteral("APLIC"));
    program->Descriptor().createdWith = -1;
    saveWork();
    options[ReportOption::TitlePage] = true;
    // No KORVEL.BMP in the program folder: the title page has no picture.
    picture = dir.path();
    const QString all = run();
    EXPECT_TRUE(canvas->images.empty());
    EXPECT_TRUE(all.contains(QStringLiteral("APLIC")));
    EXPECT_TRUE(all.contains(QStringLiteral("ARDUN6/7 [DOS]")));

    program->Descriptor().createdWith = 2903;
    EXPECT_TRUE(run().contains(QStringLiteral("KORVEL Ver 2.9.03")));

    QImage bmp(40, 20, QImage::Format_RGB32);
    bmp.fill(Qt::red);
    ASSERT_TRUE(bmp.save(dir.filePath(QStringLiteral("KORVEL.BMP")), "BMP"));
    run();
    ASSERT_EQ(canvas->images.size(), 1u);
    EXPECT_EQ(canvas->images[0].height(), canvas->images[0].width() / 2); // proportions kept
}

// The title page names the terminal as the main window's project grid does: a project
// without a terminal block shows a remote terminal, not "Nenhum".
TEST_F(ReportSections, TitlePageNamesTheTerminalAsTheMainWindow)
{
    saveWork();
    options[ReportOption::TitlePage] = true;
    picture = dir.path();
    struct Case {
        int modelId;
        const char *name;
        const char *shown;
    };
    for (const Case &c : {Case{0, "", "IHM remota"}, Case{7, "T-40", "T-40"}}) {
        program->Mmi().modelId = c.modelId;
        program->Mmi().setModelNameText(QString::fromLatin1(c.name));
        const QString all = run();
        EXPECT_EQ(program->GetTerminalText(), QLatin1String(c.shown));
        EXPECT_TRUE(all.contains(QStringLiteral("I H M:|%1|").arg(QLatin1String(c.shown)))) << all.toStdString();
        EXPECT_FALSE(all.contains(QStringLiteral("Nenhum"))) << all.toStdString();
    }
}

// A program never loaded has no last load: the title page says so in the report's
// language, where it showed the project's creation; a load gives its date.
TEST_F(ReportSections, TitlePageSaysAProgramNeverLoadedWasNeverLoaded)
{
    saveWork();
    options[ReportOption::TitlePage] = true;
    picture = dir.path();
    AppConfigStruct &d = program->Descriptor();
    d.created = d.lastLoad = d.lastChange = AppConfigStruct::toDayCount(QDateTime(QDate(2026, 3, 2), QTime(8, 30)));
    const QString created = QLocale().toString(AppConfigStruct::fromDayCount(d.created), QLocale::ShortFormat);
    QString all = run();
    EXPECT_TRUE(all.contains(QStringLiteral("Última carga:|nunca|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Criado em:|%1|").arg(created))) << all.toStdString();
    SetTextLanguage(1);
    all = run();
    SetTextLanguage(0);
    EXPECT_TRUE(all.contains(QStringLiteral("Last load:|never|"))) << all.toStdString();

    d.lastLoad = AppConfigStruct::toDayCount(QDateTime(QDate(2026, 4, 5), QTime(9, 10)));
    all = run();
    EXPECT_TRUE(all.contains(QStringLiteral("Última carga:|%1|")
                                 .arg(QLocale().toString(AppConfigStruct::fromDayCount(d.lastLoad), QLocale::ShortFormat))))
        << all.toStdString();
}

// The stored description (up to 255 characters) is printed whole on the title page: in
// lines of its own that start at its column and stay on the sheet, broken between words.
TEST_F(ReportSections, TitlePagePrintsALongDescriptionWholeWithinThePage)
{
    saveWork();
    options[ReportOption::TitlePage] = true;
    picture = dir.path();
    QStringList words;
    for (int i = 0; words.join(QLatin1Char(' ')).size() < 240; ++i)
        words << QStringLiteral("palavra%1").arg(i);
    const QString description = words.join(QLatin1Char(' ')).left(255);
    program->Descriptor().setDescriptionText(description);
    ASSERT_EQ(program->Descriptor().descriptionText(), description);
    run();
    const auto &texts = canvas->texts;
    const auto label = std::find_if(texts.begin(), texts.end(), [](const auto &t) { return t.text == QStringLiteral("Descrição:"); });
    ASSERT_NE(label, texts.end());
    QStringList lines;
    int column = -1;
    for (auto t = label + 1; t != texts.end() && t->text != QStringLiteral("Responsavel:"); ++t) {
        lines << t->text;
        if (column < 0)
            column = t->x;
        EXPECT_EQ(t->x, column) << t->text.toStdString();
        EXPECT_LE(t->x + canvas->textWidth(t->text), canvas->pageWidth()) << t->text.toStdString();
    }
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), description);
}

TEST_F(ReportSections, ModuleConfigurationWithSwitchColumns)
{
    saveWork();
    CtrlConfigStruct &ctrl = program->Descriptor().ctrl;
    ctrl.modelCode = 200;
    ctrl.rackCount = 1;
    ctrl.racks[0].moduleCount = 2;
    ctrl.racks[0].modules[0].code = 103310000;
    ctrl.racks[0].modules[0].slot = 0;
    ctrl.racks[0].modules[0].address = 0x08 | 0x20; // S1 and S3 off
    ctrl.racks[0].modules[1].code = 105510000;
    ctrl.racks[0].modules[1].slot = 1;
    options[ReportOption::ModuleConfiguration] = true;
    const QString all = run();
    EXPECT_TRUE(all.contains(QStringLiteral("|S1|S2|S3|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("00|00|301.103.310.000|")));
    EXPECT_TRUE(all.contains(QStringLiteral("|OFF|ON|OFF|")));
    EXPECT_TRUE(all.contains(QStringLiteral("|---|---|---|"))); // no switch word
    EXPECT_TRUE(all.contains(LoadText(40098).trimmed()));      // no database here

    // Another controller has no switch columns; no module at all prints nothing.
    ctrl.modelCode = 700;
    EXPECT_FALSE(run().contains(QStringLiteral("S1")));
    ctrl.rackCount = 0;
    int pages = -1;
    EXPECT_TRUE(run(&pages).isEmpty());
    EXPECT_EQ(pages, 0);
}

// A project configured in Portuguese, printed in English: the channel types come from the
// database of the report's language, not from the names the project stored.
TEST_F(ReportSections, ChannelTypesAreNamedInTheReportsLanguage)
{
    saveWork();
    TPlcDb english(QStringLiteral(KORVEL_BINARY_DIR "/bin/KORVELDB0409.hsf"));
    ASSERT_EQ(english.Status(), 0);
    TPlcDb *const before = env->PlcDb;
    env->PlcDb = &english;
    CtrlConfigStruct &ctrl = program->Descriptor().ctrl;
    ctrl.rackCount = 1;
    ctrl.racks[0].moduleCount = 1;
    ModuleConfigStruct &module = ctrl.racks[0].modules[0];
    module.code = 102213000;
    module.slot = 0;
    module.channelCount = 2;
    for (int c = 0; c < 2; ++c) {
        module.channels[size_t(c)].kind = 4001;
        module.channels[size_t(c)].setText(QStringLiteral("Entrada digital"));
    }
    options[ReportOption::ModuleConfiguration] = true;
    SetTextLanguage(1);
    const QString all = run();
    SetTextLanguage(0);
    env->PlcDb = before;
    EXPECT_TRUE(all.contains(QStringLiteral("|I0000|Digital input|"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Entrada digital"))) << all.toStdString();
}

class TerminalSections : public ReportSections
{
protected:
    void SetUp() override
    {
        ReportSections::SetUp();
        MmiConfigStruct &mmi = program->Mmi();
        mmi.reset();
        mmi.modelId = 3;
        mmi.modelType = 1;
        mmi.setModelNameText(QStringLiteral("QOT16"));
        mmi.displayLines = 2;
        mmi.displayColumns = 16;
        mmi.keyCount = 20;
        mmi.functionKeyCount = 4;
        TMmiApi api(&mmi);
        api.InitEntry(TMmiApi::ListR, 2, 2);
        api.SetEntryLine(TMmiApi::ListR, 2, QStringLiteral("BOMBA LIGADA"), 0);
        api.InitEntry(TMmiApi::ListR, 1, 1); // used but blank: kept, not listed
        api.InitEntry(TMmiApi::ListScreens, -1, 0);
        api.SetEntryLine(TMmiApi::ListScreens, -1, QStringLiteral("INICIO"), 0);
        api.InitEntry(TMmiApi::ListScreens, 4, 0);
        api.SetEntryLine(TMmiApi::ListScreens, 4, QStringLiteral("TELA 4"), 0);
        // Screen 4 shows M0010 on its second line, in programming mode.
        MmiFieldRecord &field = api.EntryField(TMmiApi::ListScreens, 4, 0);
        field = {8, 1, 4, 0, 2, 10, 0x8000};
        api.Entry(TMmiApi::ListScreens, 4).fieldCount = 1;
        // Key records as the keyboard window programs them: record k is the k-th key of
        // digits 0-9, F1-F6, decimal point, sign, whatever the matrix order of the model.
        mmi.functionKeyCount = 20;
        mmi.keys[0] = 0x8000 | 1;
        mmi.keys[1] = 0x8000 | 35;
        mmi.keys[2] = 0x8000 | 34;
        mmi.functionKeys[0] = {12, 0, 7};  // digit 0, a function without text
        mmi.functionKeys[1] = {4, 0, 3};   // digit 1
        mmi.functionKeys[2] = {0, 0, 0};   // digit 2, not programmed
        mmi.functionKeys[10] = {2, 0, 9};  // F1
        mmi.functionKeys[17] = {5, 0, 1};  // sign key
        mmi.functionKeys[19] = {6, 0, 2};  // a record no key programs
        cell(0, 0, 2, R, 2);
        cell(1, 0, 29, T, 4); // message element shows screen 4
    }
};

TEST_F(TerminalSections, MessagesScreensAndKeysReadTheBlockOnly)
{
    saveWork();
    const QByteArray before = program->Mmi().toBytes();
    options[ReportOption::TerminalMessagesR] = true;
    options[ReportOption::TerminalMessagesM] = true; // empty list: nothing
    options[ReportOption::TerminalScreens] = true;
    const QString all = run();
    EXPECT_EQ(program->Mmi().toBytes(), before);
    EXPECT_EQ(program->Mmi().entries[1].list, TMmiApi::ListR); // the blank entry stays used

    EXPECT_TRUE(all.contains(QStringLiteral("Mens. R0002|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("|BOMBA LIGADA    |Superv.|"))); // padded to the display
    EXPECT_FALSE(all.contains(QStringLiteral("Mens. R0001")));
    EXPECT_FALSE(all.contains(QStringLiteral("Mens. M")));
    // Keys named as the keyboard window programs them; a function without text by its
    // number, a record of no key as "?".
    EXPECT_TRUE(all.contains(QStringLiteral("Tecla numérica 0|12|R0007|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Tecla numérica 1|Ativação de R|R0003|")));
    EXPECT_FALSE(all.contains(QStringLiteral("Tecla numérica 2|")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tecla de função F1|Acesso direto a M|M0009|")));
    EXPECT_TRUE(all.contains(QStringLiteral("Tecla Sinal +/-|Desativação de R|R0001|")));
    EXPECT_TRUE(all.contains(QStringLiteral("?|Inversão de R|R0002|")));
    // The screen's field: its operand, type, place and mode.
    EXPECT_TRUE(all.contains(QStringLiteral(
        "Campo 0||M0010 - Memória inteira direta (linha 1, coluna 8, 4 caracteres)|Progr.|")))
        << all.toStdString();
    // Screen -1 first, as "S"; screen 4 used by a message element.
    const int s = all.indexOf(QStringLiteral("Tela Nro: S|"));
    const int t4 = all.indexOf(QStringLiteral("Tela Nro: T0004|"));
    ASSERT_GE(s, 0);
    EXPECT_GT(t4, s);
    EXPECT_FALSE(all.mid(t4).contains(LoadText(40081)));
}

TEST_F(TerminalSections, NoTerminalAccessPrintsNoTerminalSection)
{
    program->Mmi().modelType = 3;
    saveWork();
    options[ReportOption::TerminalMessagesR] = true;
    options[ReportOption::TerminalScreens] = true;
    int pages = -1;
    EXPECT_TRUE(run(&pages).isEmpty());
    EXPECT_EQ(pages, 0);
    // A terminal of type 2, whose sections the options dialog offers too, prints them.
    program->Mmi().modelType = 2;
    const QString all = run(&pages);
    EXPECT_TRUE(all.contains(QStringLiteral("Tela Nro: T0004|"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Mens. R0002|")));
}

// The preview's picture of a page breaks a long rung comment where the sheet does, at any
// size of the picture: the lines are laid out by the sheet's own font metrics. The
// comment longer than its block ends with an ellipsis in both.
TEST_F(ReportSections, ThePreviewBreaksALongCommentWhereTheSheetDoes)
{
    cell(0, 0, 2, I, 0);
    cell(0, 9, 4, O, 1);
    QStringList words;
    for (int i = 1; i <= 41; ++i)
        words << QStringLiteral("trecho%1").arg(i, 2, 10, QLatin1Char('0'));
    docs.NewDocumentation(0, 1, words.join(QLatin1Char(' ')));
    saveWork();
    options[ReportOption::Ladder] = true;
    options[ReportOption::LadderDocumentation] = true;
    const auto commentLines = [](const RecordingCanvas &c) {
        QStringList out;
        for (const auto &t : c.texts)
            if (t.text.contains(QStringLiteral("trecho")))
                out << t.text;
        return out;
    };
    run();
    const QStringList sheet = commentLines(*canvas);
    ASSERT_EQ(sheet.size(), 3) << sheet.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(sheet.last().endsWith(QChar(0x2026)));
    for (const QSize size : {QSize(300, 424), QSize(413, 584), QSize(620, 877)}) {
        RecordingCanvas picture(size, 96, 96);
        page = std::make_unique<TReportPage>(canvas.get(), &picture, nullptr, true);
        page->SetOnPageFull([this](int) { page->NewPage(); });
        page->Restart();
        page->SetCanvasSize(size.width(), size.height());
        printing->Machine().SetCurrentPage(page.get());
        printing->PrintPages(*page);
        EXPECT_EQ(commentLines(picture).join(QLatin1Char('|')).toStdString(), sheet.join(QLatin1Char('|')).toStdString())
            << size.width() << " x " << size.height();
        if (size.width() == 620) {
            QDir().mkpath(QStringLiteral(KORVEL_BINARY_DIR "/screenshots"));
            picture.image().save(QStringLiteral(KORVEL_BINARY_DIR "/screenshots/print_long_comment_preview.png"));
            canvas->image().save(QStringLiteral(KORVEL_BINARY_DIR "/screenshots/print_long_comment_sheet.png"));
        }
    }
}

// The measure the editor's comment hint takes is the sheet's: what the listing prints of a
// long comment, counted in the comment's own characters (the blanks a break swallows
// included, the line ends and the blanks that end a line not), is what the measure says
// on the same canvas and cells.
TEST_F(ReportSections, TheCommentMeasureCountsWhatTheSheetPrints)
{
    cell(0, 0, 2, I, 0);
    cell(0, 9, 4, O, 1);
    QStringList words;
    for (int i = 1; i <= 99; ++i)
        words << QStringLiteral("trecho%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString comment = words.mid(0, 5).join(QLatin1Char(' ')) + QStringLiteral(" \r\n")
                            + words.mid(5).join(QLatin1Char(' '));
    const QStringList source = QString(comment).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const int rows : {1, 2}) {
        docs.Clear();
        docs.NewDocumentation(0, rows, comment);
        saveWork();
        options[ReportOption::Ladder] = true;
        options[ReportOption::LadderDocumentation] = true;
        run();
        QStringList sheet;
        for (const auto &t : canvas->texts)
            if (t.sheet == 0 && t.text.contains(QStringLiteral("trecho")))
                sheet << t.text;
        ASSERT_EQ(sheet.size(), 3 * rows) << sheet.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(sheet.last().endsWith(QChar(0x2026))) << sheet.join(QLatin1Char('|')).toStdString();
        sheet.last().chop(1);
        // Where the sheet's last character sits in the comment.
        int counted = 0, line = 0, at = 0;
        for (const QString &printed : sheet) {
            int found = int(source.at(line).indexOf(printed, at));
            if (found < 0) {
                counted += int(source.at(line).trimmed().size());
                ++line, at = 0;
                found = int(source.at(line).indexOf(printed, at));
            }
            ASSERT_GE(found, 0) << printed.toStdString();
            at = found + int(printed.size());
        }
        counted += at;
        // The listing's cells, from its rails: ten cells and 11 pixels between them.
        int left = INT_MAX, right = INT_MIN;
        for (const auto &l : canvas->lines)
            if (l.sheet == 0 && l.x1 == l.x2) {
                left = std::min(left, l.x1);
                right = std::max(right, l.x1);
            }
        const int side = (right - left - 11) / TLdViewer::Columns;
        canvas->setFont(QFont(QStringLiteral("Arial")), Qt::black);
        EXPECT_EQ(TLdViewer::PrintedDocumentationCharacters(*canvas, side, comment, rows), counted) << rows;
        EXPECT_LT(counted, DocumentationCharacters(comment));
    }
    // 99 words and the blanks between them, less the one that ends the first line.
    EXPECT_EQ(DocumentationCharacters(comment), 99 * 8 + 97);
}

TEST_F(ReportSections, LadderListingNumbersLinesAndListsOperandsOncePerPage)
{
    for (int line = 0; line < 40; ++line) {
        cell(line, 0, 2, I, line % 3);
        cell(line, 9, 4, O, 1);
    }
    docs.NewDocumentation(0, 1, QStringLiteral("Partida"));
    descriptions.SetDescription(I, 1, QStringLiteral("Botao"), QStringLiteral("BT1"));
    saveWork();
    options[ReportOption::Ladder] = true;
    options[ReportOption::LadderDocumentation] = true;
    int pages = 0;
    const QString all = run(&pages);
    EXPECT_GE(pages, 2);
    EXPECT_NE(canvas->find(QStringLiteral("0000")), nullptr);
    EXPECT_NE(canvas->find(QStringLiteral("0002")), nullptr);
    EXPECT_EQ(canvas->find(QStringLiteral("0001")), nullptr);
    // The legend of page 1: each operand once, a tag as two lines.
    int o1 = 0;
    for (const auto &t : canvas->texts)
        o1 += t.sheet == 0 && t.text == QLatin1String("O0001: ");
    EXPECT_EQ(o1, 1);
    EXPECT_TRUE(all.contains(QStringLiteral("I0001: [ Tag: BT1 ]|")));
    // Every line of the program is listed: a page's numbers count from its first line.
    EXPECT_NE(canvas->find(QStringLiteral("0039")), nullptr) << all.toStdString();

    // With tags, a cell shows its tag, and its operand when it has none.
    QString text = QStringLiteral("I0001");
    printing->TagOfCell(1, 0, text);
    EXPECT_EQ(text, QStringLiteral("BT1"));
    text = QStringLiteral("I0000");
    printing->TagOfCell(0, 0, text);
    EXPECT_EQ(text, QStringLiteral("I0000"));
}

} // namespace
