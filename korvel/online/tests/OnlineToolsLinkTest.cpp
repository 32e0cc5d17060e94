// The online tools through the real main window linked to controller doubles: the
// variable dump of the third generation (edit M and X), the supervision window of the
// second generation with its CSV log, the memory dump and the PID supervision of two
// blocks with its supervision file and printing.

#include "comm/TGIIPlcAccess.h"
#include "comm/TMplComPort.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/tests/SilentLineProbe.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/online/MemoryDump.h"
#include "korvel/online/ToolLinkWatch.h"
#include "comm/UnconfirmedWrite.h"
#include "korvel/online/ui/OnlineToolsInstall.h"
#include "korvel/online/ui/TFmCtlDumpMem.h"
#include "korvel/online/ui/TFmPIDSup.h"
#include "korvel/online/ui/TFmPlcDump.h"
#include "korvel/online/ui/TfmPlcDataLog.h"
#include "korvel/online/ui/TfmVariableDump.h"
#include "korvel/online/ui/TfrControllerDump.h"
#include "korvel/online/ui/TfrVariableLog.h"
#include "korvel/project/TAppProgram.h"
#include "comm/tests/KeptIdentificationCheck.h"
#include "support/ui/HelpKey.h"
#include "support/ui/TInfoPanel.h"
#include "tests/LanguageCheck.h"
#include "tests/StartedProgram.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QElapsedTimer>
#include <iostream>
#include <QScopeGuard>

#include <cstring>

namespace {

using testdouble::ControllerDevice;

QByteArray le16(uint16_t v)
{
    return QByteArray(1, char(v)) + QByteArray(1, char(v >> 8));
}

QByteArray leFloat(float f)
{
    QByteArray b(4, '\0');
    std::memcpy(b.data(), &f, 4);
    return b;
}

// Double-clicks line `line` of a memo.
void doubleClickLine(QPlainTextEdit *memo, int line)
{
    const QRect r = memo->cursorRect(QTextCursor(memo->document()->findBlockByNumber(line)));
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, r.center());
}

void typeEnter(QWidget *w, const QString &text)
{
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Return);
}

// A timer ticking every 5 ms on the window thread: its ticks show that events kept
// flowing, and the longest gap between two is the longest the thread was held.
struct TickProbe
{
    QTimer timer;
    QElapsedTimer clock;
    int ticks = 0;
    qint64 longestMs = 0;
    qint64 last = 0;
    TickProbe()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longestMs = std::max(longestMs, now - last);
            last = now;
            ++ticks;
        });
        clock.start();
        timer.start(5);
    }
};

// One PID block of a first-generation program: its table, operand entry, SP/PV/OV words
// (1000, 2000, 3000) and gains.
namespace pidg1 {
constexpr uint16_t table = 0xA800, operands = 0xA880, values = 0xA900, gains = 0xAA00;
void prepare(ControllerDevice &d)
{
    d.setStatusFlags(0x03);
    d.setPidTables(table, operands, 1);
    QByteArray block(62, '\0');
    block.replace(2, 2, le16(values));
    block.replace(4, 2, le16(values + 2));
    block.replace(12, 2, le16(values + 4));
    d.model().setMemory(table, block);
    d.model().setMemory(values, le16(1000) + le16(2000) + le16(3000));
    d.model().setMemory(operands, le16(gains) + le16(gains + 4) + le16(gains + 8));
}
} // namespace pidg1

// The same on the second generation, the operand entry in far memory.
namespace pidg2 {
constexpr uint16_t table = 0x9000, values = 0x9200, gains = 0x9300;
constexpr uint32_t operands = 0x30000;
void prepare(ControllerDevice &d)
{
    d.setStatusFlags(0x03);
    d.setPidTables(table, operands, 1);
    QByteArray block(61, '\0');
    block.replace(2, 2, le16(values));
    block.replace(4, 2, le16(values + 2));
    block.replace(12, 2, le16(values + 4));
    d.model().setMemory(table, block);
    d.model().setMemory(values, le16(1000) + le16(2000) + le16(3000));
    QByteArray entry(19, '\0');
    entry.replace(13, 6, le16(gains) + le16(gains + 4) + le16(gains + 8));
    d.model().setFarMemory(int(operands), entry);
}
} // namespace pidg2

class OnlineToolsLink : public LinkedMainWindowBase
{
protected:
    void SetUpLinked(int generation, const std::function<void(ControllerDevice &)> &prepare = {})
    {
        LinkedMainWindowBase::SetUpLinked("online_tests", generation, [] { InstallOnlineTools(); }, prepare);
    }
    void TearDown() override
    {
        LinkedMainWindowBase::TearDown();
        GetAppPreferences().DeveloperMode = 0;
    }
    QString shown() const { return presenter.texts.join(QLatin1Char('|')); }
    QByteArray operand(int type, int index, int size) const { return device->model().operands(type).mid(index * size, size); }
    template <class T> T *openWindow() const
    {
        T *w = nullptr;
        socktest::waitUntil([&] {
            w = window->findChild<T *>();
            return w && w->isVisible();
        });
        return w;
    }
    // Opens the window of `action` in each language as its menu does and checks every text
    // of every tab; in English it saves a picture of each tab.
    void checkBothLanguages(const char *action, const char *windowName)
    {
        for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
            env->LanguageId = lang->text == 0 ? TGlobEnv::LanguagePortuguese : TGlobEnv::LanguageEnglish;
            env->TextLanguage = lang->text;
            SetTextLanguage(lang->text);
            SCOPED_TRACE(std::string(action) + " in " + lang->name);
            bool seen = false;
            whenModal<QDialog>([&](QDialog *w) {
                seen = true;
                EXPECT_EQ(w->objectName(), QLatin1String(windowName));
                const QStringList foreign = language_check::foreignTexts(w, *lang);
                EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
                if (lang == &language_check::kEnglish)
                    for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
                        shotPages(w, tabs, QStringLiteral("%1_english").arg(QLatin1String(windowName)));
                w->reject();
            });
            triggerWhenEnabled(action);
            EXPECT_TRUE(seen);
        }
        SetTextLanguage(0);
    }
    bool memoShows(QPlainTextEdit *memo, const QString &text)
    {
        return socktest::waitUntil([&] { return memo->toPlainText().contains(text); }, 20000);
    }
    // Links the window to a fourth-generation double that `program` starts (so that the
    // test can stop and resume it) and opens the tabbed variable dump on its M page, read.
    void openDumpOnDoubleProgram(StartedProgram &program, TfmVariableDump *&dump)
    {
        SetUpLinked(4);
        const QString served = program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
        ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
        SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
        triggerWhenEnabled("AcVarDump");
        dump = openWindow<TfmVariableDump>();
        ASSERT_TRUE(dump);
        TfrControllerDump *f = dump->Frame();
        ASSERT_TRUE(socktest::waitUntil([&] { return f->CurrentPage().probed && f->CurrentPage().highest >= 0; }, 20000));
        ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t")));
    }
};

} // namespace

// Third generation: the variable dump opens on the M page, a typed 0FFH writes 255 and
// shows on the next refresh, 70000 is refused; X texts are written into their M words
// and a 49-character text is refused; a type the program does not define has no range.
TEST_F(OnlineToolsLink, VariableDumpEditsMAndXOnTheThirdGeneration)
{
    SetUpLinked(4, [](ControllerDevice &d) {
        d.model().setOperandLimit(1, 3000);
        d.model().setOperandLimit(3, -1); // no L in the program
        d.model().setOperands(1, QByteArray(2 * testdouble::ControllerModel::OperandCount, '\0'));
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    const int busy = GetMainWindowState().BusyCount;
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TfmVariableDump>();
    ASSERT_TRUE(dump);
    EXPECT_EQ(GetMainWindowState().BusyCount, busy + 1);
    TfrControllerDump *f = dump->Frame();
    ASSERT_TRUE(socktest::waitUntil([&] { return f->CurrentPage().probed; }, 20000));
    EXPECT_EQ(f->TabControl1->count(), 5);
    EXPECT_EQ(f->CurrentPage().kind, int(OperandValues::M));
    EXPECT_EQ(f->CurrentPage().highest, 2999);
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t0")));

    doubleClickLine(f->meDump, 0);
    ASSERT_TRUE(f->edBox->isVisible());
    f->edBox->clear();
    typeEnter(f->edBox, QStringLiteral("0FFH"));
    EXPECT_FALSE(f->edBox->isVisible());
    EXPECT_EQ(operand(1, 0, 2).toHex(), QByteArray("ff00"));
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t255")));
    // A refresh whose frames come back damaged greys the memo and marks every line, the
    // values staying; the page recovers when the controller answers again.
    dbl.queueFault(testdouble::Fault::badChecksum(), 100000);
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return f->meDump->toPlainText().startsWith(QStringLiteral("?M0000\t255\n?M0001\t0")); }, 30000));
    EXPECT_FALSE(f->meDump->isEnabled());
    shot(dump, QStringLiteral("variable_dump_g4_failed"));
    dbl.clearFaults();
    ASSERT_TRUE(socktest::waitUntil(
        [&] { return f->meDump->isEnabled() && f->meDump->toPlainText().startsWith(QStringLiteral("M0000\t255")); },
        30000));

    doubleClickLine(f->meDump, 1);
    f->edBox->clear();
    typeEnter(f->edBox, QStringLiteral("70000"));
    EXPECT_EQ(operand(1, 1, 2).toHex(), QByteArray("0000"));
    ASSERT_EQ(presenter.texts.size(), 1) << shown().toStdString();
    // A refusal names the value, the operand and what the operand takes.
    for (const char *part : {"\"70000\"", "M0001", "-32768 a 65535"})
        EXPECT_TRUE(presenter.texts.last().contains(QString::fromUtf8(part))) << shown().toStdString();
    // A write the controller carries out but never answers: the box names the value, the
    // operand and the silent station, so the user knows which value is in doubt. Only the
    // write goes unanswered: a refresh read unanswered just before it would leave the line
    // owing a reply, and the write would be held back, never sent.
    for (int i = 0; i < 10; ++i)
        dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command >= 148 && r.command < 152; },
                         testdouble::Fault::drop());
    doubleClickLine(f->meDump, 2);
    f->edBox->clear();
    typeEnter(f->edBox, QStringLiteral("5"));
    dbl.clearFaults();
    ASSERT_EQ(presenter.texts.size(), 2) << shown().toStdString();
    for (const char *part : {"\"5\"", "M0002", "não confirmou", "estação 1"})
        EXPECT_TRUE(presenter.texts.last().contains(QString::fromUtf8(part))) << shown().toStdString();
    // Its answer was lost, not the request: the value is read back and said.
    EXPECT_TRUE(presenter.texts.last().contains(UnconfirmedWrite::MayStillApplyText())) << shown().toStdString();
    const QString holds =
        UnconfirmedWrite::HoldsNowText(accesstest::kStation, QStringLiteral("M0002"), QStringLiteral("5"));
    ASSERT_TRUE(socktest::waitUntil([&] { return presenter.texts.contains(holds); }, 30000)) << shown().toStdString();
    presenter.texts.removeAll(holds);
    presenter.texts.removeLast();
    shot(dump, QStringLiteral("variable_dump_g4_m"));

    // The first index box moves the page; past the end it stops at the last page.
    f->cbList->setEditText(QStringLiteral("9999"));
    typeEnter(f->cbList->lineEdit(), QString());
    EXPECT_EQ(f->CurrentPage().first, 2999 + 1 - f->Lines());

    ASSERT_TRUE(f->SelectKind(OperandValues::L));
    ASSERT_TRUE(socktest::waitUntil([&] { return f->CurrentPage().probed; }, 20000));
    EXPECT_EQ(f->CurrentPage().highest, -1);
    EXPECT_FALSE(f->sbDump->isEnabled());

    QTest::mouseClick(f->TabControl1, Qt::LeftButton, {}, f->TabControl1->tabRect(4).center());
    EXPECT_EQ(f->CurrentPage().kind, int(OperandValues::X));
    EXPECT_EQ(f->CurrentPage().highest, 119);
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("X0000\t.")));
    doubleClickLine(f->meDump, 0);
    ASSERT_TRUE(f->edBox->isVisible());
    f->edBox->setText(QStringLiteral("Olá"));
    QTest::keyClick(f->edBox, Qt::Key_Return);
    // X0 is the record {length, text, zero fill} in M2975..M2999.
    EXPECT_EQ(device->model().operands(1).mid(2975 * 2, 5), QByteArray("\x03Ol\xe1\x00", 5));
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("X0000\t.Ol\u00e1...")));
    doubleClickLine(f->meDump, 1);
    f->edBox->clear();
    typeEnter(f->edBox, QString(49, QLatin1Char('x')));
    ASSERT_EQ(presenter.texts.size(), 2) << shown().toStdString();
    for (const char *part : {"X0001", "49 caracteres", "máximo 48"})
        EXPECT_TRUE(presenter.texts.last().contains(QString::fromUtf8(part))) << shown().toStdString();
    EXPECT_EQ(device->model().operands(1).at(2950 * 2), 0);
    shot(dump, QStringLiteral("variable_dump_g4_x"));

    // The dump's own close asks the main window to free it.
    f->btClose->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TfmVariableDump *>(); }));
    EXPECT_EQ(GetMainWindowState().BusyCount, busy);
}

// Second generation: the supervision window shows the M column, writes an edit, and its
// data log writes R and D ranges as CSV lines (then appends a second snapshot); the log
// opens in the viewer with the file as its only argument.
TEST_F(OnlineToolsLink, SupervisionAndCsvLogOnTheSecondGeneration)
{
    SetUpLinked(2, [](ControllerDevice &d) {
        d.model().setOperandLimit(0, 5);
        d.model().setOperandLimit(1, 3000);
        d.model().setOperandLimit(2, 200);
        QByteArray r(testdouble::ControllerModel::OperandCount, '\0');
        r[3] = char(255);
        r[4] = 7;
        d.model().setOperands(0, r);
        QByteArray dv(4 * testdouble::ControllerModel::OperandCount, '\0');
        dv.replace(100 * 4, 4, leFloat(1.5f));
        dv.replace(101 * 4, 4, QByteArray::fromHex("0000c07f"));
        dv.replace(104 * 4, 4, leFloat(-2.25f));
        d.model().setOperands(2, dv);
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    QStringList started;
    window->Hooks().StartProgram = [&](const QString &program, const QStringList &arguments) {
        started << program << arguments;
        return true;
    };
    EXPECT_FALSE(window->action(QStringLiteral("acVarLog"))->isVisible());
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TFmPlcDump>();
    ASSERT_TRUE(dump);
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->Probed(); }, 20000));
    EXPECT_EQ(dump->Generation(), 2);
    auto &m = dump->column(OperandValues::M);
    EXPECT_EQ(m.highest, 2999);
    // A type with 5 operands shows 5 rows and cannot scroll.
    auto &r = dump->column(OperandValues::R);
    EXPECT_EQ(r.highest, 4);
    EXPECT_EQ(r.rows, 5);
    r.sb->setValue(3);
    EXPECT_EQ(r.sb->value(), 0);
    EXPECT_EQ(dump->column(OperandValues::X).highest, 119);
    EXPECT_TRUE(dump->PgVar->indexOf(dump->ts_L) < 0);
    m.acquire->click();
    ASSERT_TRUE(memoShows(m.memo, QStringLiteral("M0019\t")));
    EXPECT_EQ(m.memo->toPlainText().split(QLatin1Char('\n')).size(), 20);
    doubleClickLine(m.memo, 2);
    ASSERT_TRUE(m.edit->isVisible());
    m.edit->clear();
    typeEnter(m.edit, QStringLiteral("ffH"));
    EXPECT_EQ(operand(1, 2, 2).toHex(), QByteArray("ff00"));
    ASSERT_TRUE(memoShows(m.memo, QStringLiteral("M0002\t255")));
    // Letters where a number goes: refused, naming the value and the operand; nothing written.
    doubleClickLine(m.memo, 3);
    m.edit->clear();
    presenter.texts.clear();
    const QByteArray m3 = operand(1, 3, 2);
    typeEnter(m.edit, QStringLiteral("12abc"));
    EXPECT_EQ(operand(1, 3, 2), m3);
    ASSERT_EQ(presenter.texts.size(), 1) << shown().toStdString();
    for (const char *part : {"\"12abc\"", "M0003", "-32768 a 65535"})
        EXPECT_TRUE(presenter.texts.last().contains(QString::fromUtf8(part))) << shown().toStdString();
    dump->column(OperandValues::X).acquire->click();
    ASSERT_TRUE(memoShows(dump->column(OperandValues::X).memo, QStringLiteral("[M2975]")));
    shot(dump, QStringLiteral("supervision_g2_dump"));

    // The data log: R 0..4 and D 100..104 into a new file, then appended.
    dump->PgVar->setCurrentWidget(dump->TsLogVar);
    TfrVariableLog *log = dump->LogFrame;
    EXPECT_EQ(log->LbRng[0]->text(), QStringLiteral("[0..4]"));
    log->CxB[0]->click();
    log->CxB[2]->click();
    QTest::keyClicks(log->EdAdd[0], QStringLiteral("0"));
    QTest::keyClicks(log->EdTot[0], QStringLiteral("5"));
    QTest::keyClicks(log->EdAdd[2], QStringLiteral("100"));
    QTest::keyClicks(log->EdTot[2], QStringLiteral("5"));
    log->EdSepLog->setText(QStringLiteral(";"));
    log->BbGenLogVar->click();
    EXPECT_TRUE(shown().endsWith(LoadText(19815).mid(4))) << shown().toStdString();
    const QString csv = QDir(data.path()).filePath(QStringLiteral("coleta.csv"));
    chooseFile(csv);
    log->StFileLog->click();
    ASSERT_EQ(log->LogFile(), csv);
    log->BbGenLogVar->click();
    EXPECT_TRUE(shown().endsWith(LoadText(19822).mid(4))) << shown().toStdString();
    shot(dump, QStringLiteral("supervision_g2_log"));
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << QStringLiteral("R%1;%2").arg(i, 4, 10, QLatin1Char('0')).arg(i == 3 ? "1" : i == 4 ? "1[?]" : "0");
    expected << "D0100;1.50" << "D0101;Inválido" << "D0102;0.00" << "D0103;0.00" << "D0104;-2.25";
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], QString::fromLatin1(expected[i].toLatin1())) << i;
    log->RgOpcAppend->click();
    log->BbGenLogVar->click();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2 * expected.size());
    f.close();
    // A D range past the highest index is refused with the valid range.
    log->EdTot[2]->setText(QStringLiteral("101"));
    log->BbGenLogVar->click();
    EXPECT_TRUE(shown().endsWith(QStringLiteral("D[0...199]"))) << shown().toStdString();

    chooseFile(csv);
    log->BbOPenLogFile->click();
    EXPECT_EQ(started, (QStringList {QStringLiteral("xdg-open"), csv}));
    window->Hooks().StartProgram = [](const QString &, const QStringList &) { return false; };
    chooseFile(csv);
    log->BbOPenLogFile->click();
    EXPECT_TRUE(shown().endsWith(LoadText(19818).mid(4))) << shown().toStdString();

    dump->BtCpOk->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TFmPlcDump *>(); }));
}

// The variable log window of the third generation: L without variables is disabled, an
// M range goes to the file with the list separator and a blank.
TEST_F(OnlineToolsLink, VariableLogWindowOnTheThirdGeneration)
{
    SetUpLinked(4, [](ControllerDevice &d) {
        d.model().setOperandLimit(3, -1);
        d.model().setOperandLimit(1, 100);
        QByteArray m(2 * testdouble::ControllerModel::OperandCount, '\0');
        m.replace(2, 2, le16(0xFFFF));
        d.model().setOperands(1, m);
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    const QString csv = QDir(data.path()).filePath(QStringLiteral("variaveis.csv"));
    bool seen = false;
    whenModal<TfmPlcDataLog>([&](TfmPlcDataLog *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Probing(); }, 20000));
        TfrVariableLog *log = w->TsLogVar;
        EXPECT_FALSE(log->CxB[3]->isEnabled());
        EXPECT_EQ(log->LbRng[3]->text(), LoadText(19801));
        EXPECT_EQ(log->LbRng[1]->text(), QStringLiteral("[0..99]"));
        log->CxB[1]->click();
        log->EdAdd[1]->setText(QStringLiteral("0"));
        log->EdTot[1]->setText(QStringLiteral("2"));
        log->CbHexa[1]->click();
        log->edListSeparator->setText(QStringLiteral(";"));
        chooseFile(csv);
        log->StFileLog->click();
        log->BbGenLogVar->click();
        shot(w, QStringLiteral("variable_log_g4"));
        w->BtCpOk->click();
    });
    triggerWhenEnabled("acVarLog");
    ASSERT_TRUE(seen);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("M0000; 0000h\nM0001; FFFFh\n"));
}

// The memory dump: page up from 0 shows FF00h, a change writes its bytes, a change with
// a value out of range marks its line and writes nothing.
TEST_F(OnlineToolsLink, MemoryDumpPagesUpFromZeroAndWritesAChange)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    QByteArray page;
    for (int i = 0; i < 256; ++i)
        page.append(char(i));
    device->model().setMemory(0xFF00, page);
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        EXPECT_EQ(w->StartAddress(), 0);
        w->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepSub);
        EXPECT_EQ(w->StartAddress(), 0xFF00);
        EXPECT_EQ(w->CbM->currentText(), QStringLiteral("FF00"));
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("FF00h: ")));
        const QStringList lines = w->MemoM->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 16);
        EXPECT_EQ(lines.value(0), QStringLiteral("FF00h: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  [................]"));
        EXPECT_EQ(w->ScrollBar1->value(), 25);
        w->btChange->click();
        ASSERT_TRUE(w->meChange->isVisible());
        w->meChange->appendPlainText(QStringLiteral("12\n0AH\n300"));
        w->btChange->click();
        EXPECT_TRUE(w->meChange->toPlainText().endsWith(QStringLiteral("300 <-???")));
        EXPECT_EQ(device->model().memory().mid(0xFF00, 2).toHex(), QByteArray("0001"));
        w->meChange->setPlainText(QStringLiteral("Acrescente h p/ hexa\nEnd. Inicial: FF00\n12\n0AH\n255"));
        w->btChange->click();
        EXPECT_FALSE(w->meChange->isVisible());
        EXPECT_EQ(device->model().memory().mid(0xFF00, 4).toHex(), QByteArray("0c0aff03"));
        EXPECT_TRUE(memoShows(w->MemoM, QStringLiteral("FF00h: 0C 0A FF 03")));
        shot(w, QStringLiteral("memory_dump"));
        w->BtCpOk->click();
    });
    triggerWhenEnabled("AcMemDump");
    EXPECT_TRUE(seen);
}

// The change pane writes every value at the address it stands for, or nothing: a line
// with two values, or a value typed onto the heading, is marked, named under the dump and
// nothing goes out; the change keeps the address its heading names while the dump is
// stepped elsewhere, and the page written is read back and checked against what was sent.
TEST_F(OnlineToolsLink, MemoryDumpChangeWritesEachValueWhereItStandsOrNothing)
{
    SetUpLinked(4);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    device->model().setMemory(0x0C00, QByteArray::fromHex("11223344"));
    ASSERT_TRUE(waitEnabled("AcMemDump"));
    const auto writes = [this] {
        int n = 0;
        for (const testdouble::ScpRequest &r : dbl.requests())
            n += r.command == 131 ? 1 : 0;
        return n;
    };
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        w->CbM->lineEdit()->selectAll();
        typeEnter(w->CbM, QStringLiteral("C00"));
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("0C00h: 11 22 33 44")));
        QTest::mouseClick(w->btChange, Qt::LeftButton);
        ASSERT_TRUE(w->meChange->isVisible());
        EXPECT_EQ(w->ChangeStart(), 0x0C00);
        const QString heading = QStringLiteral("Acrescente h p/ hexa\nEnd. Inicial: 0C00");
        const struct
        {
            const char *typed;
            int line;
            const char *marked;
        } refused[] = {
            {"\n0Fh 27h", 3, "\n0Fh 27h <-???"},
            {"\nAAh BBh\nCCh", 3, "\nAAh BBh <-???\nCCh"},
            {"\n12 13", 3, "\n12 13 <-???"},
            {"0Fh\n27h", 2, "0Fh <-???\n27h"},
        };
        const int before = writes();
        for (const auto &c : refused) {
            SCOPED_TRACE(c.typed);
            w->meChange->setPlainText(heading);
            w->meChange->moveCursor(QTextCursor::End);
            // Typed as the user types it: Return ends a line.
            const QStringList parts = QString::fromLatin1(c.typed).split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(w->meChange, Qt::Key_Return);
                QTest::keyClicks(w->meChange, parts.at(i));
            }
            QTest::mouseClick(w->btChange, Qt::LeftButton);
            EXPECT_EQ(w->meChange->toPlainText(), heading + QString::fromLatin1(c.marked));
            EXPECT_TRUE(w->meChange->isVisible());
            EXPECT_TRUE(w->LbStatus->text().startsWith(LoadText(62300).arg(c.line).left(30)))
                << w->LbStatus->text().toStdString();
            EXPECT_TRUE(w->LbStatus->text().contains(QString::number(c.line))) << w->LbStatus->text().toStdString();
            EXPECT_EQ(writes(), before);
        }
        EXPECT_EQ(device->model().memory().mid(0x0C00, 4).toHex(), QByteArray("11223344"));
        shot(w, QStringLiteral("memory_dump_change_refused"));

        // One value a line; the dump stepped a page down meanwhile: the bytes still go to 0C00h.
        w->meChange->setPlainText(heading);
        w->meChange->moveCursor(QTextCursor::End);
        for (const char *v : {"AAh", "BBh", "204"}) {
            QTest::keyClick(w->meChange, Qt::Key_Return);
            QTest::keyClicks(w->meChange, QString::fromLatin1(v));
        }
        w->ScrollBar1->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(w->StartAddress(), 0x0D00);
        QTest::mouseClick(w->btChange, Qt::LeftButton);
        EXPECT_FALSE(w->meChange->isVisible());
        EXPECT_EQ(device->model().memory().mid(0x0C00, 4).toHex(), QByteArray("aabbcc44"));
        EXPECT_EQ(writes(), before + 1);
        EXPECT_EQ(w->StartAddress(), 0x0C00);
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("0C00h: AA BB CC 44")));
        EXPECT_TRUE(socktest::waitUntil([&] { return w->LbStatus->text() == LoadText(62301).arg(3).arg(QStringLiteral("0C00")); },
                                        20000))
            << w->LbStatus->text().toStdString();
        shot(w, QStringLiteral("memory_dump_change_checked"));
        w->BtCpOk->click();
    });
    window->action(QStringLiteral("AcMemDump"))->trigger();
    EXPECT_TRUE(seen);
}

// A change written while the controller does not answer: the window goes on handling its
// events while the write is on the line (it turns its event loop meanwhile, and the write
// does not hold it), the change stays to be
// sent again, and the window says under the dump that the write failed, where and why.
TEST_F(OnlineToolsLink, MemoryDumpWriteToASilentControllerSaysSo)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    device->model().setMemory(0x0200, QByteArray(4, 'a'));
    ASSERT_TRUE(waitEnabled("AcMemDump"));
    TMplComPort *port = window->ScpPort()->Port();
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("0000h: ")));
        w->CbM->setEditText(QStringLiteral("200"));
        QTest::keyClick(w->CbM, Qt::Key_Return);
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("0200h: 61 61")));
        w->btChange->click();
        w->meChange->setPlainText(QStringLiteral("Acrescente h p/ hexa\nEnd. Inicial: 0200\n12\n13"));
        for (int i = 0; i < 8; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 131; }, testdouble::Fault::lost());
        SilentLineProbe probe(port);
        probe.start();
        w->btChange->click();
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the write was on the line";
        EXPECT_EQ(probe.heldRequests(), 0) << "the write held the window thread while the controller was silent";
        EXPECT_EQ(device->model().memory().mid(0x0200, 2), QByteArray("aa"));
        EXPECT_TRUE(w->meChange->isVisible());
        // The values went out: said as sent and not confirmed, and nowhere as not sent.
        EXPECT_TRUE(w->meChange->toPlainText().endsWith(QStringLiteral("...Enviado, sem confirmação")))
            << w->meChange->toPlainText().toStdString();
        EXPECT_TRUE(w->btChange->isEnabled());
        const QString said = w->LbStatus->text();
        const QString unconfirmed = LoadText(65205);
        EXPECT_TRUE(said.startsWith(unconfirmed.left(unconfirmed.indexOf(QLatin1String("%3")))
                                        .arg(accesstest::kStation)
                                        .arg(QStringLiteral("0200"))))
            << said.toStdString();
        const QString notAllSent = LoadText(59620);
        EXPECT_FALSE(said.contains(notAllSent.mid(notAllSent.indexOf(QLatin1String("%3")) + 4))) << said.toStdString();
        // Whichever failure the line met first: unanswered, or held back while a request of
        // the supervisor's poll was owed its reply.
        EXPECT_TRUE(SilentLineProbe::SaysLineFailure(said)) << said.toStdString();
        // The requests went out: they may still be applied, and the bytes are read back.
        EXPECT_TRUE(said.contains(UnconfirmedWrite::MayStillApplyText())) << said.toStdString();
        shot(w, QStringLiteral("memory_dump_write_failed"));
        dbl.clearFaults();
        EXPECT_TRUE(socktest::waitUntil(
            [&] {
                return presenter.texts.contains(
                    UnconfirmedWrite::HoldsNowText(accesstest::kStation, QStringLiteral("0200h"), QStringLiteral("61 61")));
            },
            30000))
            << shown().toStdString();
        w->BtCpOk->click();
    });
    window->action(QStringLiteral("AcMemDump"))->trigger();
    EXPECT_TRUE(seen);
}

// With the memory dump open and idle (no automatic refresh) the controller stops
// answering: the window keeps the link supervised, so the main window shows the
// controller lost and the dump says, greyed, that its bytes are old (also after a new
// address is asked, without waiting for the silent controller); once it answers again the
// main window links again by itself and the dump reads again.
TEST_F(OnlineToolsLink, MemoryDumpOpenKeepsTheLinkSupervised)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    device->model().setMemory(0x0000, QByteArray(256, 'a'));
    ASSERT_TRUE(waitEnabled("AcMemDump"));
    const auto mainShowsLinked = [this] { return window->HcCtrl->text() == QStringLiteral("Controlador Conectado"); };
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        ASSERT_TRUE(socktest::waitUntil([w] { return w->MemoM->toPlainText().startsWith(QStringLiteral("0000h")); },
                                        20000));
        EXPECT_TRUE(mainShowsLinked()) << window->HcCtrl->text().toStdString();
        w->Watch->Timer()->setInterval(300);
        dbl.queueFault(testdouble::Fault::drop(), 1000000);
        EXPECT_TRUE(socktest::waitUntil([&] { return w->Stale() && !mainShowsLinked(); }, 60000))
            << window->HcCtrl->text().toStdString();
        EXPECT_FALSE(w->MemoM->isEnabled());
        // The station and the port and device it is reached on.
        EXPECT_EQ(w->LbStatus->text(), LoadText(64400).arg(accesstest::kStation).arg(
                                           QStringLiteral("porta COM%1, dispositivo %2")
                                               .arg(accesstest::kPortNumber)
                                               .arg(dbl.devicePath())));
        EXPECT_TRUE(w->MemoM->toPlainText().startsWith(QStringLiteral("0000h: 61 61")));
        // A new address while the controller is silent: said at once, nothing waited for.
        const int frames = dbl.framesReceived();
        w->CbM->lineEdit()->selectAll();
        QTest::keyClicks(w->CbM, QStringLiteral("100"));
        QTest::keyClick(w->CbM, Qt::Key_Return);
        EXPECT_EQ(w->StartAddress(), 0x100);
        EXPECT_TRUE(w->Stale());
        EXPECT_EQ(dbl.framesReceived(), frames);
        shot(w, QStringLiteral("memory_dump_controller_lost"));
        shot(window.get(), QStringLiteral("memory_dump_controller_lost_main"));

        device->model().setMemory(0x0100, QByteArray(256, 'b'));
        dbl.clearFaults();
        EXPECT_TRUE(socktest::waitUntil([&] { return !w->Stale() && mainShowsLinked(); }, 60000))
            << window->HcCtrl->text().toStdString() << " " << w->LbStatus->text().toStdString();
        EXPECT_TRUE(w->MemoM->isEnabled());
        EXPECT_TRUE(w->LbStatus->text().isEmpty());
        EXPECT_TRUE(w->MemoM->toPlainText().startsWith(QStringLiteral("0100h: 62 62")));
        shot(w, QStringLiteral("memory_dump_controller_back"));
        w->BtCpOk->click();
    });
    window->action(QStringLiteral("AcMemDump"))->trigger();
    EXPECT_TRUE(seen);
}

// The memory dump linked to the double program, which then stops answering while the
// window reads a new address: the window goes on handling its events while its read is
// outstanding, a second address asked meanwhile sends nothing more, and the failure is
// then shown on the old bytes, greyed; once the double answers again the bytes of the
// address asked last come back.
TEST_F(OnlineToolsLink, MemoryDumpStaysResponsiveWhileTheControllerIsSilent)
{
    SetUpLinked(2);
    StartedProgram program;
    const QString served =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 2, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    // A failed step never leaves the double stopped.
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    program.writeLine(QStringLiteral("dump near 0 0x180"));
    const QByteArray memory = QByteArray::fromHex(program.nextLine(QStringLiteral("dump ")).mid(5).toLatin1());
    ASSERT_EQ(memory.size(), 0x180);
    TMplComPort *port = window->ScpPort()->Port();
    ASSERT_TRUE(waitEnabled("AcMemDump"));
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        // A failed step still closes the window.
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        // The page as the memo gives its text back (a no-break space as a space).
        const auto page = [&](uint16_t at) {
            return MemoryDump::Lines(at, memory.mid(at)).join(QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
        };
        const QString first = page(0);
        ASSERT_TRUE(socktest::waitUntil([&] { return w->MemoM->toPlainText() == first; }, 20000))
            << w->MemoM->toPlainText().toStdString() << "\n" << first.toStdString();
        w->Watch->Timer()->setInterval(300);

        program.pause(true);
        w->CbM->lineEdit()->selectAll();
        QTest::keyClicks(w->CbM, QStringLiteral("40"));
        QTest::keyClick(w->CbM, Qt::Key_Return);
        EXPECT_EQ(w->StartAddress(), 0x40);
        ASSERT_TRUE(w->ReadPending());
        EXPECT_FALSE(w->Stale()) << "nothing is known yet of the read just posted";
        bool handled = false, pendingThen = false;
        QTimer::singleShot(0, w, [&] {
            handled = true;
            pendingThen = w->ReadPending();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
        EXPECT_TRUE(pendingThen) << "the event came while the read was outstanding";
        const int outstanding = port->PendingRequests();
        w->CbM->lineEdit()->selectAll();
        QTest::keyClicks(w->CbM, QStringLiteral("80"));
        QTest::keyClick(w->CbM, Qt::Key_Return);
        EXPECT_EQ(w->StartAddress(), 0x80);
        EXPECT_EQ(port->PendingRequests(), outstanding) << "no second read while one is outstanding";

        ASSERT_TRUE(socktest::waitUntil([&] { return w->Stale() && !w->ReadPending(); }, 60000));
        EXPECT_FALSE(w->MemoM->isEnabled());
        EXPECT_EQ(w->MemoM->toPlainText(), first) << "the old bytes stay";
        // Said either as the controller not answering or as the read of the last address
        // failing, as the worker's outcome marks the station.
        const QString failed = LoadText(59153);
        const QString status = w->LbStatus->text();
        EXPECT_TRUE(status.startsWith(QStringLiteral("O controlador da estação %1 não responde (porta COM").arg(accesstest::kStation)) ||
                    status.startsWith(failed.left(failed.indexOf(QLatin1String("%3"))).arg(accesstest::kStation).arg(
                        QStringLiteral("0080"))))
            << status.toStdString();
        shot(w, QStringLiteral("memory_dump_silent_controller"));

        program.pause(false);
        const QString back = page(0x80);
        EXPECT_TRUE(socktest::waitUntil([&] { return !w->Stale() && w->MemoM->toPlainText() == back; }, 60000))
            << w->LbStatus->text().toStdString();
        EXPECT_TRUE(w->MemoM->isEnabled());
        EXPECT_TRUE(w->LbStatus->text().isEmpty());
        shot(w, QStringLiteral("memory_dump_silent_controller_back"));
        w->BtCpOk->click();
    });
    window->action(QStringLiteral("AcMemDump"))->trigger();
    EXPECT_TRUE(seen);
    window.reset();
}

// The variable dump linked to the double program, which then stops answering: the frame
// keeps handling its events while its read is outstanding, greys the page as late, then
// marks every value "?" once the read has failed; once the double answers again the
// values come back.
TEST_F(OnlineToolsLink, VariableDumpStaysResponsiveWhileTheControllerIsSilent)
{
    SetUpLinked(4);
    StartedProgram program;
    const QString served =
        program.startDouble(QStringLiteral(KORVEL_SCP_DOUBLE), 4, accesstest::kStation);
    ASSERT_FALSE(served.isEmpty()) << program.errorOutput().toStdString();
    const auto resume = qScopeGuard([&] { program.pause(false); });
    SerialDeviceMap::setDevicePath(accesstest::kPortNumber, served);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TfmVariableDump>();
    ASSERT_TRUE(dump);
    TfrControllerDump *f = dump->Frame();
    ASSERT_TRUE(socktest::waitUntil([&] { return f->CurrentPage().probed && f->CurrentPage().highest >= 0; }, 20000));
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t")));
    ASSERT_TRUE(f->meDump->isEnabled());

    program.pause(true);
    TickProbe probe;
    ASSERT_TRUE(socktest::waitUntil([&] { return f->ReadPending(); }, 20000));
    bool handled = false, pendingThen = false;
    QTimer::singleShot(0, f, [&] {
        handled = true;
        pendingThen = f->ReadPending();
    });
    ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
    EXPECT_TRUE(pendingThen) << "the event came while the read was outstanding";
    // A refresh that finds the read still outstanding greys the old values.
    ASSERT_TRUE(socktest::waitUntil([&] { return f->Stale(); }, 60000));
    EXPECT_FALSE(f->meDump->isEnabled());
    ASSERT_TRUE(socktest::waitUntil([&] { return f->meDump->toPlainText().startsWith(QStringLiteral("?M0000\t")); },
                                    60000))
        << f->meDump->toPlainText().left(100).toStdString();
    EXPECT_GT(probe.ticks, 10);
    std::cout << "[ figure ] variable dump, controller stopped: longest window-thread stall " << probe.longestMs
              << " ms over " << probe.clock.elapsed() << " ms" << std::endl;
    shot(dump, QStringLiteral("variable_dump_silent_controller"));

    program.pause(false);
    EXPECT_TRUE(socktest::waitUntil(
        [&] { return !f->Stale() && f->meDump->isEnabled() && f->meDump->toPlainText().startsWith(QStringLiteral("M0000\t")); },
        60000))
        << f->meDump->toPlainText().left(100).toStdString();
    f->btClose->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TfmVariableDump *>(); }));
    window.reset();
}

// A page of the third generation's tabbed variable dump chosen while the double program is
// stopped (SIGSTOP): the window says on its line that the controller does not answer, and
// once it answers the page is read and shown without another click.
TEST_F(OnlineToolsLink, VariableDumpPageChosenOnAStoppedControllerIsReadOnceItAnswers)
{
    StartedProgram program;
    const auto resume = qScopeGuard([&] { program.pause(false); });
    TfmVariableDump *dump = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDumpOnDoubleProgram(program, dump));
    TfrControllerDump *f = dump->Frame();

    program.pause(true);
    ASSERT_TRUE(f->SelectKind(OperandValues::D));
    ASSERT_TRUE(socktest::waitUntil([&] { return f->lbLine->isVisible(); }, 120000));
    EXPECT_TRUE(f->lbLine->text().contains(QString::number(accesstest::kStation))) << f->lbLine->text().toStdString();
    shot(dump, QStringLiteral("variable_dump_page_on_stopped_controller"));

    program.pause(false);
    EXPECT_TRUE(socktest::waitUntil(
        [&] {
            return f->CurrentPage().probed && f->CurrentPage().highest >= 0
                   && f->meDump->toPlainText().startsWith(QStringLiteral("D0000\t"));
        },
        120000))
        << f->meDump->toPlainText().left(100).toStdString();
    EXPECT_FALSE(f->lbLine->isVisible());
    f->btClose->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TfmVariableDump *>(); }));
    window.reset();
}

// A value typed into the variable dump while the double program is stopped (SIGSTOP): the
// write goes out and is not answered. The failure says that it may still be applied, and
// once the double runs again (and carries out the write waiting on its line) the value is
// read back and what the controller holds is shown. The program is stopped with the edit
// box open and no read of the page outstanding, so that the write is the first request it
// does not answer.
TEST_F(OnlineToolsLink, VariableDumpWriteNotConfirmedIsReadBackWhenTheControllerAnswers)
{
    StartedProgram program;
    const auto resume = qScopeGuard([&] { program.pause(false); });
    TfmVariableDump *dump = nullptr;
    ASSERT_NO_FATAL_FAILURE(openDumpOnDoubleProgram(program, dump));
    TfrControllerDump *f = dump->Frame();
    ASSERT_EQ(f->CurrentPage().kind, int(OperandValues::M));
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t")));
    ASSERT_FALSE(f->meDump->toPlainText().startsWith(QStringLiteral("M0000\t1234\n")));

    presenter.texts.clear();
    doubleClickLine(f->meDump, 0);
    // An open edit box starts no refresh; the one under way ends first.
    ASSERT_TRUE(socktest::waitUntil([&] { return !f->ReadPending(); }, 20000));
    ASSERT_TRUE(f->edBox->isVisible());
    program.pause(true);
    f->edBox->clear();
    typeEnter(f->edBox, QStringLiteral("1234"));
    ASSERT_TRUE(socktest::waitUntil([&] { return !presenter.texts.isEmpty(); }, 60000));
    const QString failed = presenter.texts.first();
    for (const QString &part : {QStringLiteral("\"1234\""), QStringLiteral("M0000"), QStringLiteral("não confirmou"),
                                UnconfirmedWrite::MayStillApplyText()})
        EXPECT_TRUE(failed.contains(part)) << failed.toStdString();
    shot(dump, QStringLiteral("variable_dump_write_unconfirmed"));

    program.pause(false);
    const QString holds = UnconfirmedWrite::HoldsNowText(accesstest::kStation, QStringLiteral("M0000"),
                                                         QStringLiteral("1234"));
    EXPECT_TRUE(socktest::waitUntil([&] { return presenter.texts.contains(holds); }, 60000)) << shown().toStdString();
    ASSERT_TRUE(memoShows(f->meDump, QStringLiteral("M0000\t1234")));
    f->btClose->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TfmVariableDump *>(); }));
    window.reset();
}

// The supervision window while the controller stops answering: its refresh goes on
// without holding the window, the acquired column is greyed while its read is late and
// after it failed; a value typed meanwhile and the data log wait for the controller
// with the window free and disabled, then say the failure; once the controller answers
// the values come back and the log is written.
TEST_F(OnlineToolsLink, SupervisionStaysResponsiveWhileTheControllerIsSilent)
{
    SetUpLinked(2, [](ControllerDevice &d) {
        d.model().setOperandLimit(1, 3000);
        d.model().setOperands(1, QByteArray(2 * testdouble::ControllerModel::OperandCount, '\0'));
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TFmPlcDump>();
    ASSERT_TRUE(dump);
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->Probed(); }, 20000));
    auto &m = dump->column(OperandValues::M);
    ASSERT_EQ(m.highest, 2999);
    m.acquire->click();
    ASSERT_TRUE(memoShows(m.memo, QStringLiteral("M0019\t0")));
    dump->TimerVarRMD->setInterval(300);

    dbl.queueFault(testdouble::Fault::drop(), 1000000);
    QByteArray values = device->model().operands(1);
    values.replace(5 * 2, 2, le16(77));
    device->model().setOperands(1, values);
    TickProbe probe;
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->ReadPending() && m.stale; }, 30000))
        << "a refresh while the read is outstanding marks the column late";
    EXPECT_FALSE(m.memo->isEnabled());
    ASSERT_TRUE(socktest::waitUntil([&] { return !dump->ReadPending(); }, 60000));
    EXPECT_TRUE(m.stale);
    EXPECT_TRUE(m.memo->toPlainText().contains(QStringLiteral("M0005\t0"))) << "the old values stay";
    EXPECT_GT(probe.ticks, 10);
    std::cout << "[ figure ] supervision window refreshing, controller silent: longest window-thread stall "
              << probe.longestMs << " ms over " << probe.clock.elapsed() << " ms" << std::endl;

    // A value typed while the controller is silent: the window is free and takes no input
    // while the write waits, then says the failure.
    const int said = int(presenter.texts.size());
    // Let the column refresh no more, so that the edit is the only request waited for.
    m.acquire->click();
    m.acquire->click();
    doubleClickLine(m.memo, 1);
    ASSERT_TRUE(m.edit->isVisible());
    bool disabledMeanwhile = false;
    QTimer::singleShot(0, dump, [&] { disabledMeanwhile = !dump->isEnabled(); });
    SilentLineProbe writeProbe(window->ScpPort()->Port());
    writeProbe.start();
    m.edit->clear();
    typeEnter(m.edit, QStringLiteral("12"));
    writeProbe.stop();
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(writeProbe.turnedOnTheLine) << "the window thread was held while the write waited";
    EXPECT_EQ(writeProbe.heldRequests(), 0) << "the write held the window thread while the controller was silent";
    EXPECT_TRUE(dump->isEnabled());
    EXPECT_EQ(int(presenter.texts.size()), said + 1) << shown().toStdString();

    // The data log the same way.
    dump->PgVar->setCurrentWidget(dump->TsLogVar);
    TfrVariableLog *log = dump->LogFrame;
    const QString csv = QDir(data.path()).filePath(QStringLiteral("silencio.csv"));
    chooseFile(csv);
    log->StFileLog->click();
    log->CxB[1]->click();
    log->EdAdd[1]->setText(QStringLiteral("4"));
    log->EdTot[1]->setText(QStringLiteral("2"));
    log->EdSepLog->setText(QStringLiteral(";"));
    bool logWaited = false;
    QTimer::singleShot(0, log, [&] { logWaited = log->CommandRunning() && !log->isEnabled() && log->StMsgProcLog->isVisible(); });
    log->BbGenLogVar->click();
    EXPECT_TRUE(logWaited);
    EXPECT_TRUE(log->isEnabled());
    EXPECT_EQ(int(presenter.texts.size()), said + 2) << shown().toStdString();
    EXPECT_FALSE(QFileInfo::exists(csv));
    shot(dump, QStringLiteral("supervision_silent_controller"));

    dbl.clearFaults();
    log->BbGenLogVar->click();
    EXPECT_TRUE(shown().endsWith(LoadText(19822).mid(4))) << shown().toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("M0004;0\nM0005;77\n"));
    file.close();
    dump->PgVar->setCurrentWidget(dump->TsDumpVar);
    EXPECT_TRUE(socktest::waitUntil([&] { return !m.stale && m.memo->toPlainText().contains(QStringLiteral("M0005\t77")); },
                                    60000))
        << m.memo->toPlainText().left(200).toStdString();
    EXPECT_TRUE(m.memo->isEnabled());
    dump->BtCpOk->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TFmPlcDump *>(); }));
}

// The supervision window opened on a controller that has just stopped answering: it
// opens at once and handles its events while it asks the controller's generation and
// ranges, then shows the types unavailable, without a message.
TEST_F(OnlineToolsLink, SupervisionOpensWithoutWaitingForASilentController)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    ASSERT_TRUE(waitEnabled("AcVarDump"));
    dbl.queueFault(testdouble::Fault::drop(), 1000000);
    TickProbe probe;
    window->action(QStringLiteral("AcVarDump"))->trigger();
    auto *dump = openWindow<TFmPlcDump>();
    ASSERT_TRUE(dump);
    EXPECT_FALSE(dump->Probed());
    ASSERT_TRUE(dump->ReadPending());
    bool handled = false, pendingThen = false;
    QTimer::singleShot(0, dump, [&] {
        handled = true;
        pendingThen = dump->ReadPending();
    });
    ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
    EXPECT_TRUE(pendingThen) << "the event came while the window's first read was outstanding";
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->Probed(); }, 60000));
    EXPECT_EQ(dump->column(OperandValues::M).highest, -1);
    EXPECT_TRUE(presenter.texts.isEmpty()) << shown().toStdString();
    EXPECT_GT(probe.ticks, 10);
    std::cout << "[ figure ] supervision window opened, controller silent: longest window-thread stall "
              << probe.longestMs << " ms over " << probe.clock.elapsed() << " ms" << std::endl;
    dbl.clearFaults();
    dump->BtCpOk->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TFmPlcDump *>(); }));
}

// With the supervision window open and nothing acquired the controller stops answering:
// the window keeps the link supervised, so the main window shows the controller lost, and
// links again by itself once it answers.
TEST_F(OnlineToolsLink, SupervisionOpenKeepsTheLinkSupervised)
{
    SetUpLinked(2);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TFmPlcDump>();
    ASSERT_TRUE(dump);
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->Probed(); }, 20000));
    const auto mainShowsLinked = [this] { return window->HcCtrl->text() == QStringLiteral("Controlador Conectado"); };
    EXPECT_TRUE(mainShowsLinked()) << window->HcCtrl->text().toStdString();
    dump->Watch->Timer()->setInterval(300);
    dbl.queueFault(testdouble::Fault::drop(), 1000000);
    EXPECT_TRUE(socktest::waitUntil([&] { return !mainShowsLinked(); }, 60000)) << window->HcCtrl->text().toStdString();
    dbl.clearFaults();
    EXPECT_TRUE(socktest::waitUntil([&] { return mainShowsLinked(); }, 60000)) << window->HcCtrl->text().toStdString();
    dump->BtCpOk->click();
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TFmPlcDump *>(); }));
}

// The memory dump as a user reaches it: disabled until a controller is linked; it opens
// on the bytes from address 0; Return in the address box dumps from the address typed,
// without starting a change and without the automatic refresh.
TEST_F(OnlineToolsLink, MemoryDumpOpensOnItsFirstPageAndReturnDumpsTheAddress)
{
    SetUpLinked(2);
    // No controller linked yet: the command is there, disabled, and says why.
    window = std::make_unique<TFmKorvelMain>();
    ASSERT_EQ(window->FormCreate(), 0);
    window->UpdateActionStates();
    QAction *dump = window->action(QStringLiteral("AcMemDump"));
    ASSERT_NE(dump, nullptr);
    EXPECT_FALSE(dump->isEnabled());
    EXPECT_EQ(dump->statusTip(), LoadText(40120));
    window.reset();

    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    QByteArray low, high;
    for (int i = 0; i < 256; ++i) {
        low.append(char(i));
        high.append(char(0x41 + i % 26));
    }
    device->model().setMemory(0x0000, low);
    device->model().setMemory(0x1A2B, high);
    ASSERT_TRUE(waitEnabled("AcMemDump"));
    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        ASSERT_TRUE(socktest::waitUntil([w] { return w->MemoM->toPlainText().startsWith(QStringLiteral("0000h")); },
                                        20000));
        QStringList lines = w->MemoM->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), 16);
        EXPECT_EQ(lines.value(0), QStringLiteral("0000h: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  [................]"));
        EXPECT_EQ(lines.value(15).left(7), QStringLiteral("00F0h: "));
        shot(w, QStringLiteral("memory_dump_opened"));

        w->CbM->setFocus();
        w->CbM->lineEdit()->selectAll();
        QTest::keyClicks(w->CbM, QStringLiteral("1a2b"));
        QTest::keyClick(w->CbM, Qt::Key_Return);
        EXPECT_EQ(w->StartAddress(), 0x1A2B);
        ASSERT_TRUE(memoShows(w->MemoM, QStringLiteral("1A2Bh: ")));
        lines = w->MemoM->toPlainText().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.value(0), QStringLiteral("1A2Bh: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  [ABCDEFGHIJKLMNOP]"));
        EXPECT_EQ(lines.value(1).left(7), QStringLiteral("1A3Bh: "));
        EXPECT_FALSE(w->meChange->isVisible()) << "Return starts no change";
        EXPECT_EQ(w->btChange->text(), QStringLiteral("&Altera"));
        EXPECT_FALSE(w->CbEnaRef->isChecked());
        EXPECT_EQ(w->CbM->findText(QStringLiteral("1a2b")), 0) << "the address joins the box's list";
        shot(w, QStringLiteral("memory_dump_by_return"));

        // A text that reads as no address dumps from 0.
        w->CbM->lineEdit()->selectAll();
        QTest::keyClicks(w->CbM, QStringLiteral("zz"));
        QTest::keyClick(w->CbM, Qt::Key_Enter);
        EXPECT_EQ(w->StartAddress(), 0);
        EXPECT_TRUE(memoShows(w->MemoM, QStringLiteral("0000h: 00 01")));
        EXPECT_FALSE(w->meChange->isVisible());
        w->BtCpOk->click();
    });
    window->action(QStringLiteral("AcMemDump"))->trigger();
    EXPECT_TRUE(seen);
}

// PID supervision of a program with two blocks: the blocks are listed, the second one
// selected; a new SP typed in its panel is written to the controller; Apply stores the
// block's scale in the project's supervision file; the chart prints to a PDF.
TEST_F(OnlineToolsLink, PidSupervisionOfTwoBlocks)
{
    constexpr uint16_t table = 0x9000, values = 0x9200, gains = 0x9300;
    constexpr uint32_t operands = 0x20000;
    SetUpLinked(4, [&](ControllerDevice &d) {
        d.setStatusFlags(0x03);
        d.setPidTables(table, operands, 2);
        for (int i = 0; i < 2; ++i) {
            QByteArray block(62, '\0');
            block[1] = char(0x01);
            const uint16_t at = uint16_t(values + 8 * i);
            block.replace(2, 2, le16(at));
            block.replace(4, 2, le16(at + 2));
            block.replace(12, 2, le16(at + 4));
            block.replace(20, 4, leFloat(1.25f));
            block.replace(24, 4, QByteArray::fromHex("0000807f"));
            d.model().setMemory(table + 62 * i, block);
            d.model().setMemory(at, le16(4095) + le16(1000) + le16(0));
            QByteArray entry(19, '\0');
            const uint16_t g = uint16_t(gains + 12 * i);
            entry.replace(13, 6, le16(g) + le16(g + 4) + le16(g + 8));
            d.model().setFarMemory(int(operands + 19 * i), entry);
        }
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    // The documentation base a new project starts from, as the compiler's tests give it.
    ASSERT_TRUE(platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
    env->TemplateDir = QDir(data.path()).filePath(QStringLiteral("Template/"));
    env->ProjectsDir = QDir(data.path()).filePath(QStringLiteral("Projetos/"));
    ASSERT_TRUE(QDir().mkpath(env->TemplateDir) && QDir().mkpath(env->ProjectsDir));
    whenModal<TFmNewPData>([](TFmNewPData *d) {
        QTest::keyClicks(d->EdName, QStringLiteral("caldeira"));
        d->BtOk->click();
    });
    window->action(QStringLiteral("AcNew"))->trigger();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(window->Program()->IsProjectOpen()) << shown().toStdString();
    const QString ssp = WithSeparator(env->WorkDir) + QStringLiteral("KORVEL_WP.SSP");
    const QString pdf = QDir(data.path()).filePath(QStringLiteral("pid.pdf"));

    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        // A failed step still closes the window.
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return w->Panels[TFmPIDSup::PanelSP]->rawValue() == 4095; }, 20000))
            << w->StBar->currentMessage().toStdString();
        EXPECT_EQ(w->BlockCount(), 2);
        EXPECT_EQ(w->CbPID->count(), 2);
        EXPECT_EQ(w->CbPID->itemText(1), QStringLiteral("PID1"));
        EXPECT_EQ(w->StBar->currentMessage(), LoadText(19988));
        EXPECT_FLOAT_EQ(w->Panels[TFmPIDSup::PanelSP]->engValue(), 100.0f);
        EXPECT_EQ(w->Panels[TFmPIDSup::PanelPG]->engValue(), 1.25f);
        EXPECT_TRUE(w->Panels[TFmPIDSup::PanelIT]->isShowingText()); // "NAN ?"
        shot(w, QStringLiteral("pid_supervision_block0"));

        // The block's tables are read over the session's access, which keeps the directory
        // and identification its other users read before (marked here).
        TGIIPlcAccess *gii = window->Session().GIIPlcAccess();
        ASSERT_TRUE(gii);
        expectIdentificationKept(*gii, [&] {
            w->CbPID->setCurrentIndex(1);
            w->CbPIDClick();
        });
        EXPECT_EQ(w->SelectedBlock(), 1);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("PID1"));
        ASSERT_TRUE(socktest::waitUntil([&] { return w->Series[0]->count() >= 2; }, 20000));
        // The link lost: the panels show "?" and the status; back again, the window
        // initialises itself and goes on.
        dbl.queueFault(testdouble::Fault::badChecksum(), 100000);
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Panels[TFmPIDSup::PanelSP]->isValid(); }, 30000));
        shot(w, QStringLiteral("pid_supervision_link_lost"));
        const int points = int(w->Series[0]->count());
        dbl.clearFaults();
        ASSERT_TRUE(socktest::waitUntil(
            [&] { return w->Panels[TFmPIDSup::PanelSP]->isValid() && w->Series[0]->count() > points; }, 30000));
        EXPECT_EQ(w->SelectedBlock(), 1);
        // SP typed as 50 % of 0..100: raw 2047.5, written as 2048.
        TInfoPanel *sp = w->Panels[TFmPIDSup::PanelSP];
        QTest::mouseClick(sp, Qt::LeftButton);
        ASSERT_TRUE(sp->edit()->isVisible());
        sp->edit()->clear();
        typeEnter(sp->edit(), QStringLiteral("50"));
        EXPECT_EQ(device->model().memory().mid(values + 8, 2).toHex(), QByteArray("0008"));
        // Block 0 untouched.
        EXPECT_EQ(device->model().memory().mid(values, 2).toHex(), QByteArray("ff0f"));

        // Apply: an interval below 500 ms is refused; a new SP maximum is stored.
        w->PageControl1->setCurrentWidget(w->TbConf);
        w->EdAqTime->clear();
        QTest::keyClicks(w->EdAqTime, QStringLiteral("499"));
        auto *apply = w->TbConf->findChild<QPushButton *>(QStringLiteral("BtApply"));
        ASSERT_TRUE(apply && apply->isEnabled());
        apply->click();
        EXPECT_TRUE(shown().endsWith(LoadText(15252).mid(4))) << shown().toStdString();
        w->EdAqTime->clear();
        QTest::keyClicks(w->EdAqTime, QStringLiteral("500"));
        w->EdSPMax->clear();
        QTest::keyClicks(w->EdSPMax, QStringLiteral("200"));
        apply->click();
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FLOAT_EQ(w->Settings().spMax, 200.0f);
        EXPECT_TRUE(w->Changed());
        shot(w, QStringLiteral("pid_supervision_block1_conf"));

        // The printer set-up and the print work on one printer: what the set-up chose is
        // what the print uses.
        w->Printer()->setOutputFormat(QPrinter::PdfFormat);
        QPrinter *setUp = nullptr, *printedOn = nullptr;
        whenModal<QPageSetupDialog>([&](QPageSetupDialog *d) {
            setUp = d->printer();
            d->done(QDialog::Accepted);
        });
        w->Actions.value(QStringLiteral("AcSetupImp"))->trigger();
        const QPageSize chosen = w->Printer()->pageLayout().pageSize();
        QPageSize printed;
        whenModal<QPrintDialog>([&](QPrintDialog *d) {
            printedOn = d->printer();
            printed = d->printer()->pageLayout().pageSize();
            d->printer()->setOutputFileName(pdf);
            d->done(QDialog::Accepted);
        });
        w->Actions.value(QStringLiteral("AcGPrint"))->trigger();
        EXPECT_EQ(setUp, w->Printer());
        EXPECT_EQ(printedOn, w->Printer());
        EXPECT_TRUE(printed.isEquivalentTo(chosen));
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    QFile f(ssp);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << ssp.toStdString();
    const QString content = QString::fromLatin1(f.readAll());
    EXPECT_TRUE(content.contains(QStringLiteral("[PID1_SESSION]")));
    EXPECT_TRUE(content.contains(QStringLiteral("PID_SPMAX=200")));
    EXPECT_TRUE(content.contains(QStringLiteral("PID_AQUTIME=500")));
    EXPECT_TRUE(content.contains(QStringLiteral("PID_BLK=1")));
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// First generation: the PID tables come from the program header (its function-block
// table), the gains' addresses from the operand table in memory; the block is listed and
// supervised and a gain typed in lands at its address.
TEST_F(OnlineToolsLink, PidSupervisionOnTheFirstGeneration)
{
    SetUpLinked(1, pidg1::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return w->Panels[TFmPIDSup::PanelOV]->rawValue() == 3000; }, 20000))
            << w->StBar->currentMessage().toStdString();
        EXPECT_EQ(w->BlockCount(), 1);
        EXPECT_EQ(w->CbPID->itemText(0), QStringLiteral("PID0"));
        EXPECT_EQ(w->Panels[TFmPIDSup::PanelSP]->rawValue(), 1000);
        TInfoPanel *pg = w->Panels[TFmPIDSup::PanelPG];
        QTest::mouseClick(pg, Qt::LeftButton);
        ASSERT_TRUE(pg->edit()->isVisible());
        pg->edit()->clear();
        typeEnter(pg->edit(), QStringLiteral("2.5"));
        EXPECT_EQ(device->model().memory().mid(pidg1::gains, 4), leFloat(2.5f));
        shot(w, QStringLiteral("pid_supervision_g1"));
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// With the controller silent the PID supervision's poll waits on the port's worker, not
// on the window: a tick returns with its read outstanding while the window's timers go
// on, a tick that finds it outstanding shows "?" and asks nothing more, the failure shows
// in the status bar, and the values come back once the controller answers.
TEST_F(OnlineToolsLink, PidSupervisionStaysResponsiveWhileTheControllerIsSilent)
{
    SetUpLinked(2, pidg2::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    TMplComPort *port = window->ScpPort()->Port();
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        TInfoPanel *ov = w->Panels[TFmPIDSup::PanelOV];
        ASSERT_TRUE(socktest::waitUntil([&] { return ov->rawValue() == 3000; }, 20000))
            << w->StBar->currentMessage().toStdString();
        w->Timer1->stop();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Polling(); }, 20000));

        dbl.queueFault(testdouble::Fault::drop(), 100000);
        SilentLineProbe probe(port);
        probe.start();
        w->Timer1Timer();
        const int outstanding = port->PendingRequests();
        EXPECT_GT(outstanding, 0) << "the tick returned with its read on the worker";
        EXPECT_TRUE(ov->isValid()) << "nothing is known yet";
        w->Timer1Timer();
        EXPECT_FALSE(ov->isValid()) << "late";
        EXPECT_EQ(port->PendingRequests(), outstanding) << "no second read while one is outstanding";
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Polling(); }, 60000));
        probe.stop();
        EXPECT_TRUE(probe.turnedOnTheLine) << "the window thread was held while the worker waited";
        EXPECT_EQ(probe.heldRequests(), 0) << "a read held the window thread while the controller was silent";
        EXPECT_FALSE(ov->isValid());
        EXPECT_NE(w->StBar->currentMessage(), LoadText(19988)) << "the failure is said";
        shot(w, QStringLiteral("pid_supervision_silent_controller"));

        dbl.clearFaults();
        // The first memory read after the check (the status the tables' reading starts
        // from) answers late, within the time-out, so that the reading shows.
        dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 130; }, testdouble::Fault::late(150));
        device->model().setMemory(0x9204, le16(1234));
        // Looked at in a call queued as the reading is said: it runs once the command that
        // said it has returned, ahead of any answer the worker posts later, so the state
        // is seen however late a loaded machine gives the window thread its turn.
        bool readingWithoutWaiting = false;
        const auto said = QObject::connect(w->StBar, &QStatusBar::messageChanged, w, [&](const QString &m) {
            if (m == LoadText(19987))
                QMetaObject::invokeMethod(
                    w, [&] { readingWithoutWaiting = readingWithoutWaiting || (w->Polling() && w->StBar->currentMessage() == LoadText(19987)); },
                    Qt::QueuedConnection);
        });
        w->Timer1->start();
        // Answering again, the controller's tables are read again without the window waiting.
        EXPECT_TRUE(socktest::waitUntil([&] { return readingWithoutWaiting; }, 30000));
        QObject::disconnect(said);
        EXPECT_TRUE(socktest::waitUntil([&] { return ov->isValid() && ov->rawValue() == 1234; }, 30000))
            << w->StBar->currentMessage().toStdString();
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
}

// Second generation without an open project: the block of the program base is listed
// and supervised; the scales cannot be edited and no supervision file is written.
TEST_F(OnlineToolsLink, PidSupervisionWithoutProjectOnTheSecondGeneration)
{
    SetUpLinked(2, [](ControllerDevice &d) {
        d.setStatusFlags(0x03);
        d.setPidTables(0x9000, 0x30000, 1);
        QByteArray block(61, '\0');
        block.replace(2, 2, le16(0x9200));
        block.replace(4, 2, le16(0x9202));
        block.replace(12, 2, le16(0x9204));
        block[34] = 0x01; // PG invalid
        d.model().setMemory(0x9000, block);
        d.model().setMemory(0x9200, le16(1000) + le16(2000) + le16(3000));
        QByteArray entry(19, '\0');
        entry.replace(13, 6, le16(0x9300) + le16(0x9304) + le16(0x9308));
        d.model().setFarMemory(0x30000, entry);
    });
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    ASSERT_FALSE(window->Program()->IsProjectOpen());
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return w->Panels[TFmPIDSup::PanelOV]->rawValue() == 3000; }, 20000))
            << w->StBar->currentMessage().toStdString();
        EXPECT_EQ(w->BlockCount(), 1);
        EXPECT_EQ(w->CbPID->itemText(0), QStringLiteral("PID0"));
        EXPECT_FALSE(w->EdSPMin->isEnabled());
        EXPECT_FALSE(w->EdOVMax->isEnabled());
        EXPECT_EQ(w->Panels[TFmPIDSup::PanelState]->isShowingText(), true);
        // The gain written back lands at its parameter address as a float.
        TInfoPanel *pg = w->Panels[TFmPIDSup::PanelPG];
        QTest::mouseClick(pg, Qt::LeftButton);
        ASSERT_TRUE(pg->edit()->isVisible());
        pg->edit()->clear();
        typeEnter(pg->edit(), QStringLiteral("2.5"));
        EXPECT_EQ(device->model().memory().mid(0x9300, 4), leFloat(2.5f));
        shot(w, QStringLiteral("pid_supervision_g2"));
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

// The PID supervision opened on a controller that has just stopped answering: the window
// shows at once and handles its events while its first read is outstanding, shows "?"
// and the cause once it failed, and goes on asking: once the controller answers the
// block is listed and supervised.
TEST_F(OnlineToolsLink, PidSupervisionOpensOnASilentController)
{
    SetUpLinked(2, pidg2::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    ASSERT_TRUE(waitEnabled("AcPidSup"));
    TMplComPort *port = window->ScpPort()->Port();
    dbl.queueFault(testdouble::Fault::drop(), 1000000);
    const auto answer = qScopeGuard([&] { dbl.clearFaults(); });
    TickProbe probe;
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        TInfoPanel *ov = w->Panels[TFmPIDSup::PanelOV];
        EXPECT_TRUE(w->Polling()) << "shown with its first read on the worker";
        EXPECT_GT(port->PendingRequests(), 0);
        EXPECT_FALSE(ov->isValid());
        EXPECT_EQ(w->CbPID->count(), 0);
        bool handled = false, pendingThen = false;
        QTimer::singleShot(0, w, [&] {
            handled = true;
            pendingThen = w->Polling();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
        EXPECT_TRUE(pendingThen) << "the event came while the first read was outstanding";
        // The failure said in the status bar, the values unknown, no block listed.
        ASSERT_TRUE(socktest::waitUntil([&] { return w->StBar->currentMessage() != LoadText(19987); }, 60000));
        EXPECT_FALSE(ov->isValid());
        EXPECT_EQ(w->BlockCount(), 0);
        EXPECT_TRUE(presenter.texts.isEmpty()) << shown().toStdString();
        EXPECT_GT(probe.ticks, 10);
        std::cout << "[ figure ] PID supervision opened, controller silent: longest window-thread stall "
                  << probe.longestMs << " ms over " << probe.clock.elapsed() << " ms" << std::endl;
        shot(w, QStringLiteral("pid_supervision_opened_silent"));

        dbl.clearFaults();
        EXPECT_TRUE(socktest::waitUntil([&] { return ov->isValid() && ov->rawValue() == 3000; }, 60000))
            << w->StBar->currentMessage().toStdString();
        EXPECT_EQ(w->BlockCount(), 1);
        EXPECT_EQ(w->CbPID->itemText(0), QStringLiteral("PID0"));
        EXPECT_EQ(w->StBar->currentMessage(), LoadText(19988));
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    window->action(QStringLiteral("AcPidSup"))->trigger();
    ASSERT_TRUE(seen);
}

// First generation: once the controller answers again after a silence the tables and the
// block are read again through the worker, the window handling its events while the
// first of those reads goes unanswered; then the values come back.
TEST_F(OnlineToolsLink, PidSupervisionOnTheFirstGenerationReadsAgainWithoutHoldingTheWindow)
{
    SetUpLinked(1, pidg1::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(1));
    TMplComPort *port = window->ScpPort()->Port();
    const auto answer = qScopeGuard([&] { dbl.clearFaults(); });
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        TInfoPanel *ov = w->Panels[TFmPIDSup::PanelOV];
        ASSERT_TRUE(socktest::waitUntil([&] { return ov->rawValue() == 3000; }, 20000))
            << w->StBar->currentMessage().toStdString();
        w->Timer1->stop();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Polling(); }, 20000));

        // Silent: the block read fails and the station is marked unreachable.
        dbl.queueFault(testdouble::Fault::drop(), 1000000);
        w->Timer1Timer();
        ASSERT_TRUE(socktest::waitUntil([&] { return !w->Polling(); }, 60000));
        ASSERT_NE(port->GetStationState(accesstest::kStation), TMplComPort::StationOk);
        EXPECT_FALSE(ov->isValid());

        // Back, but the controller's status (where the tables' reading starts) goes
        // unanswered for a while.
        dbl.clearFaults();
        for (int i = 0; i < 10; ++i)
            dbl.queueFaultOn([](const testdouble::ScpRequest &r) { return r.command == 128 && r.data.startsWith('\x02'); },
                             testdouble::Fault::drop());
        device->model().setMemory(pidg1::values + 4, le16(1234));
        TickProbe probe;
        w->Timer1Timer();
        EXPECT_TRUE(socktest::waitUntil(
            [&] { return w->Polling() && w->StBar->currentMessage() == LoadText(19987); }, 30000))
            << "the station check answered, the tables' read posted";
        bool handled = false, pendingThen = false;
        QTimer::singleShot(0, w, [&] {
            handled = true;
            pendingThen = w->Polling();
        });
        ASSERT_TRUE(socktest::waitUntil([&] { return handled; }, 30000));
        EXPECT_TRUE(pendingThen) << "the event came while the tables' read was outstanding";

        dbl.clearFaults();
        w->Timer1->start();
        EXPECT_TRUE(socktest::waitUntil([&] { return ov->isValid() && ov->rawValue() == 1234; }, 60000))
            << w->StBar->currentMessage().toStdString();
        EXPECT_GT(probe.ticks, 10);
        std::cout << "[ figure ] PID supervision, link back on the first generation: longest window-thread stall "
                  << probe.longestMs << " ms over " << probe.clock.elapsed() << " ms" << std::endl;
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
}

// A block chosen while the controller is silent: the choice waits with the window free
// and its block list held, then says the failure; once the controller answers the block
// is supervised again.
TEST_F(OnlineToolsLink, PidSupervisionBlockChosenOnASilentControllerLeavesTheWindowFree)
{
    SetUpLinked(2, pidg2::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    const auto answer = qScopeGuard([&] { dbl.clearFaults(); });
    bool seen = false;
    whenModal<TFmPIDSup>([&](TFmPIDSup *w) {
        seen = true;
        const auto closer = qScopeGuard([w] {
            if (w->isVisible())
                w->reject();
        });
        TInfoPanel *ov = w->Panels[TFmPIDSup::PanelOV];
        ASSERT_TRUE(socktest::waitUntil([&] { return ov->rawValue() == 3000; }, 20000))
            << w->StBar->currentMessage().toStdString();
        const int said = int(presenter.texts.size());
        dbl.queueFault(testdouble::Fault::drop(), 1000000);
        device->model().setMemory(pidg2::values + 4, le16(1234));
        bool heldMeanwhile = false;
        QTimer::singleShot(0, w, [&] { heldMeanwhile = w->Choosing() && !w->CbPID->isEnabled(); });
        TickProbe probe;
        w->CbPIDClick();
        EXPECT_TRUE(heldMeanwhile) << "the window handled its events while the choice waited";
        EXPECT_GT(probe.ticks, 10);
        EXPECT_TRUE(w->CbPID->isEnabled());
        EXPECT_FALSE(ov->isValid());
        EXPECT_EQ(int(presenter.texts.size()), said + 1) << shown().toStdString();
        std::cout << "[ figure ] PID block chosen, controller silent: longest window-thread stall " << probe.longestMs
                  << " ms over " << probe.clock.elapsed() << " ms" << std::endl;

        dbl.clearFaults();
        EXPECT_TRUE(socktest::waitUntil([&] { return ov->isValid() && ov->rawValue() == 1234; }, 60000))
            << w->StBar->currentMessage().toStdString();
        w->Actions.value(QStringLiteral("AcEnd"))->trigger();
    });
    triggerWhenEnabled("AcPidSup");
    ASSERT_TRUE(seen);
}

namespace {

// The session in English, as a user who chose it.
void speakEnglish(TGlobEnv *env)
{
    env->LanguageId = TGlobEnv::LanguageEnglish;
    env->TextLanguage = 1;
    SetTextLanguage(1);
}

QString foreignIn(QWidget *w)
{
    return language_check::foreignTexts(w, language_check::kEnglish).join(QStringLiteral(" | "));
}

} // namespace

// In English the third generation's variable dump and the memory dump show English
// texts and fit a 1024x768 screen; Escape closes the variable dump as "Fecha" does.
TEST_F(OnlineToolsLink, DumpsShowEnglishAndTheVariableDumpClosesOnEscape)
{
    SetUpLinked(4);
    speakEnglish(env);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TfmVariableDump>();
    ASSERT_TRUE(dump);
    TfrControllerDump *f = dump->Frame();
    ASSERT_TRUE(socktest::waitUntil([&] { return f->CurrentPage().probed; }, 20000));
    EXPECT_EQ(dump->windowTitle(), QStringLiteral("Variable Dump"));
    EXPECT_EQ(f->btClose->text(), QStringLiteral("Close"));
    EXPECT_TRUE(foreignIn(dump).isEmpty()) << foreignIn(dump).toStdString();
    EXPECT_LE(dump->minimumSizeHint().height() + 34, 768);
    shot(dump, QStringLiteral("variable_dump_english"));
    QTest::keyClick(f->btClose, Qt::Key_Escape);
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TfmVariableDump *>(); }));

    bool seen = false;
    whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
        seen = true;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Memory Dump"));
        EXPECT_TRUE(foreignIn(w).isEmpty()) << foreignIn(w).toStdString();
        EXPECT_LE(w->minimumSizeHint().height() + 34, 768);
        EXPECT_LE(w->minimumSizeHint().width() + 8, 1024);
        shot(w, QStringLiteral("memory_dump_english"));
        // The change field open: its button says what it does now in English too.
        w->btChange->click();
        EXPECT_EQ(w->btChange->text(), QStringLiteral("Send"));
        EXPECT_TRUE(foreignIn(w).isEmpty()) << foreignIn(w).toStdString();
        w->BtCpOk->click();
    });
    triggerWhenEnabled("AcMemDump");
    EXPECT_TRUE(seen);
    SetTextLanguage(0);
}

// The supervision window of the earlier generations in English; Escape closes it.
TEST_F(OnlineToolsLink, SupervisionWindowShowsEnglishAndClosesOnEscape)
{
    SetUpLinked(2);
    speakEnglish(env);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    triggerWhenEnabled("AcVarDump");
    auto *dump = openWindow<TFmPlcDump>();
    ASSERT_TRUE(dump);
    ASSERT_TRUE(socktest::waitUntil([&] { return dump->Probed(); }, 20000));
    EXPECT_TRUE(foreignIn(dump).isEmpty()) << foreignIn(dump).toStdString();
    shot(dump, QStringLiteral("supervision_english"));
    QTest::keyClick(dump->BtCpOk, Qt::Key_Escape);
    ASSERT_TRUE(socktest::waitUntil([&] { return !window->findChild<TFmPlcDump *>(); }));
    SetTextLanguage(0);
}

// The PID supervision as Programa > Supervisão PID opens it, in each language: every text
// of every tab (the structure tab too) in that language.
TEST_F(OnlineToolsLink, PidSupervisionShowsTheProgramsLanguage)
{
    SetUpLinked(2, pidg2::prepare);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(2));
    GetAppPreferences().DeveloperMode = 1;
    checkBothLanguages("AcPidSup", "FmPIDSup");
}

// The third generation's variable log as Controlador > Log de variáveis opens it, in
// each language.
TEST_F(OnlineToolsLink, VariableLogShowsTheProgramsLanguage)
{
    SetUpLinked(4);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    checkBothLanguages("acVarLog", "fmPlcDataLog");
}

// The variable log opens under the name its menu entry gives it, and F1 in it opens a help
// page whose title names that window.
TEST_F(OnlineToolsLink, VariableLogIsNamedAsItsMenuSaysAndItsPageNamesIt)
{
    SetUpLinked(4);
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    const QString entry = action("acVarLog")->text().remove(QLatin1Char('&')).remove(QStringLiteral("..."));
    QString title;
    int context = 0;
    whenModal<QDialog>([&](QDialog *w) {
        title = w->windowTitle();
        context = HelpKey::contextOfWindow(w);
        w->reject();
    });
    triggerWhenEnabled("acVarLog");
    EXPECT_EQ(entry.compare(title, Qt::CaseInsensitive), 0) << entry.toStdString() << " / " << title.toStdString();
    QFile page(QStringLiteral(KORVEL_BINARY_DIR "/bin/help/0416/%1.htm").arg(context));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    const QString pageTitle = html.section(QStringLiteral("<title>"), 1).section(QStringLiteral("</title>"), 0, 0);
    EXPECT_TRUE(pageTitle.contains(title, Qt::CaseInsensitive)) << pageTitle.toStdString();
}
