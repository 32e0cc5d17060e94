// The online tools of the real main window when the controller's serial line goes away
// while they are open (the double on the pseudo-terminal ends): what each window then
// says of its failed request names the port and its device, never the worker's bare
// "communication server not active", and a cause set after a colon reads as a clause.

#include "comm/ScpStatus.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/online/ToolLinkWatch.h"
#include "korvel/online/ui/OnlineToolsInstall.h"
#include "korvel/online/ui/TFmCtlDumpMem.h"
#include "korvel/online/ui/TFmPlcDump.h"
#include "korvel/online/ui/TfmVariableDump.h"
#include "korvel/online/ui/TfrControllerDump.h"
#include "support/Texts.h"
#include "tests/ClauseCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <ostream>

namespace {

class LostLineWindows;

// A window opened on a linked controller, then used once its line has gone: `run` opens
// it, ends the double (`lose`), uses it and returns what the window said.
struct LostLineCase {
    const char *name;
    int generation;
    int language; // 0 Portuguese, 1 English
    QString (*run)(LostLineWindows &t);
};

void PrintTo(const LostLineCase &c, std::ostream *os)
{
    *os << c.name;
}

class LostLineWindows : public LinkedMainWindowBase, public ::testing::WithParamInterface<LostLineCase>
{
public:
    void SetUp() override
    {
        const LostLineCase &c = GetParam();
        SetUpLinked("online_tests", c.generation, [] { InstallOnlineTools(); });
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(c.generation));
        SetTextLanguage(c.language);
        device = dbl.devicePath();
    }
    void TearDown() override
    {
        SetTextLanguage(0);
        LinkedMainWindowBase::TearDown();
    }

    // The line goes away: the double ends and its pseudo-terminal with it.
    void lose() { dbl.stop(); }
    bool shows(QWidget *w, const std::function<bool()> &done) { return w && socktest::waitUntil(done, 30000); }
    QString lastShown() const { return presenter.texts.value(presenter.texts.size() - 1); }

    QString device;

    // The memory dump reads another page after the line went away.
    static QString memoryDumpRead(LostLineWindows &t)
    {
        QString said;
        whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
            if (t.shows(w, [&] { return w->MemoM->toPlainText().contains(QStringLiteral("0000h: ")); })) {
                t.lose();
                w->CbM->setEditText(QStringLiteral("100"));
                QTest::keyClick(w->CbM, Qt::Key_Return);
                t.shows(w, [&] { return !w->MemoM->isEnabled() && !w->LbStatus->text().isEmpty(); });
                said = w->LbStatus->text();
                // The line is drawn whole, below the dump.
                QCoreApplication::processEvents();
                EXPECT_GE(w->LbStatus->y(), w->MemoM->geometry().bottom());
                EXPECT_GE(w->LbStatus->height(), w->LbStatus->heightForWidth(w->LbStatus->width()));
            }
            shot(w, QStringLiteral("lost_line_memory_dump_read"));
            w->BtCpOk->click();
        });
        t.triggerWhenEnabled("AcMemDump");
        return said;
    }

    // The memory dump writes a change after the line went away.
    static QString memoryDumpWrite(LostLineWindows &t)
    {
        QString said;
        whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
            if (t.shows(w, [&] { return w->MemoM->toPlainText().contains(QStringLiteral("0000h: ")); })) {
                w->btChange->click();
                w->meChange->appendPlainText(QStringLiteral("12")); // under the heading the window wrote
                t.lose();
                w->btChange->click();
                t.shows(w, [&] { return w->btChange->isEnabled() && !w->LbStatus->text().isEmpty(); });
                said = w->LbStatus->text();
            }
            shot(w, QStringLiteral("lost_line_memory_dump_write"));
            w->BtCpOk->click();
        });
        t.triggerWhenEnabled("AcMemDump");
        return said;
    }

    // The variable dump writes a typed value after the line went away.
    static QString variableDumpWrite(LostLineWindows &t)
    {
        t.triggerWhenEnabled("AcVarDump");
        TfmVariableDump *dump = nullptr;
        t.shows(t.window.get(), [&] {
            dump = t.window->findChild<TfmVariableDump *>();
            return dump && dump->isVisible() && dump->Frame()->CurrentPage().probed;
        });
        if (!dump)
            return {};
        TfrControllerDump *f = dump->Frame();
        t.lose();
        const QRect line = f->meDump->cursorRect(QTextCursor(f->meDump->document()->findBlockByNumber(0)));
        QTest::mouseDClick(f->meDump->viewport(), Qt::LeftButton, {}, line.center());
        f->edBox->clear();
        QTest::keyClicks(f->edBox, QStringLiteral("5"));
        t.presenter.texts.clear();
        QTest::keyClick(f->edBox, Qt::Key_Return);
        t.shows(dump, [&] { return !t.presenter.texts.isEmpty(); });
        shot(dump, QStringLiteral("lost_line_variable_dump_write"));
        const QString said = t.lastShown();
        dump->close();
        return said;
    }

    // The memory dump left open when the line goes: its standing line.
    static QString memoryDumpStanding(LostLineWindows &t)
    {
        QString said;
        whenModal<TFmCtlDumpMem>([&](TFmCtlDumpMem *w) {
            if (t.shows(w, [&] { return w->MemoM->toPlainText().contains(QStringLiteral("0000h: ")); })) {
                w->Watch->Timer()->setInterval(200);
                t.lose();
                t.shows(w, [&] { return w->Stale() && !w->LbStatus->text().isEmpty(); });
                said = w->LbStatus->text();
            }
            shot(w, QStringLiteral("lost_line_memory_dump_standing"));
            w->BtCpOk->click();
        });
        t.triggerWhenEnabled("AcMemDump");
        return said;
    }

    // The supervision window left open when the line goes: it says so in words, and a
    // column ticked afterwards shows no value, since none was read.
    static QString supervisionStanding(LostLineWindows &t)
    {
        t.triggerWhenEnabled("AcVarDump");
        TFmPlcDump *dump = nullptr;
        t.shows(t.window.get(), [&] {
            dump = t.window->findChild<TFmPlcDump *>();
            return dump && dump->isVisible() && dump->Probed();
        });
        if (!dump)
            return {};
        TFmPlcDump::Column &contacts = dump->column(OperandValues::Kind::R);
        EXPECT_FALSE(contacts.acquire->isChecked());
        dump->Watch->Timer()->setInterval(200);
        t.lose();
        t.shows(dump, [&] { return dump->LbLine->isVisible(); });
        contacts.acquire->click();
        dump->TimerVarRMDTimer();
        t.shows(dump, [&] { return !dump->ReadPending(); });
        EXPECT_FALSE(contacts.memo->toPlainText().contains(QRegularExpression(QStringLiteral("\\d"))))
            << "values never read: " << contacts.memo->toPlainText().toStdString();
        shot(dump, QStringLiteral("lost_line_supervision_standing"));
        const QString said = dump->LbLine->isVisible() ? dump->LbLine->text() : QString();
        dump->close();
        return said;
    }

    // The variable dump left open when the line goes: it says so in words, and a page
    // moved to other operands afterwards shows no value for them, since none was read.
    static QString variableDumpStanding(LostLineWindows &t)
    {
        t.triggerWhenEnabled("AcVarDump");
        TfmVariableDump *dump = nullptr;
        t.shows(t.window.get(), [&] {
            dump = t.window->findChild<TfmVariableDump *>();
            return dump && dump->isVisible() && dump->Frame()->CurrentPage().probed
                && dump->Frame()->meDump->toPlainText().contains(QLatin1Char('\t'));
        });
        if (!dump)
            return {};
        TfrControllerDump *f = dump->Frame();
        t.lose();
        t.shows(dump, [&] { return f->lbLine->isVisible(); });
        f->cbList->setEditText(QStringLiteral("10"));
        f->CbListEnter();
        // The page's next refresh, which the line fails.
        f->tmScanTimer();
        t.shows(dump, [&] { return f->meDump->toPlainText().contains(QStringLiteral("0010\t")) && !f->ReadPending(); });
        const QStringList lines = f->meDump->toPlainText().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            EXPECT_TRUE(line.endsWith(QLatin1Char('\t'))) << "a value never read: " << line.toStdString();
        shot(dump, QStringLiteral("lost_line_variable_dump_standing"));
        const QString said = f->lbLine->isVisible() ? f->lbLine->text() : QString();
        dump->close();
        return said;
    }
};

const LostLineCase kCases[] = {
    {"MemoryDumpRead", 2, 0, &LostLineWindows::memoryDumpRead},
    {"MemoryDumpWrite", 2, 0, &LostLineWindows::memoryDumpWrite},
    {"VariableDumpWrite", 4, 0, &LostLineWindows::variableDumpWrite},
    {"VariableDumpWriteEnglish", 4, 1, &LostLineWindows::variableDumpWrite},
    {"MemoryDumpStanding", 2, 0, &LostLineWindows::memoryDumpStanding},
    {"SupervisionStanding", 3, 0, &LostLineWindows::supervisionStanding},
    {"VariableDumpStanding", 4, 0, &LostLineWindows::variableDumpStanding},
    {"VariableDumpStandingEnglish", 4, 1, &LostLineWindows::variableDumpStanding},
};

} // namespace

TEST_P(LostLineWindows, TheFailureNamesThePortNotTheBareServerCause)
{
    const QString said = GetParam().run(*this);
    ASSERT_FALSE(said.isEmpty()) << presenter.texts.join(QLatin1Char('|')).toStdString();
    const QString where = QStringLiteral("%1 %2").arg(GetParam().language == 0 ? QStringLiteral("dispositivo")
                                                                               : QStringLiteral("device"),
                                                      device);
    EXPECT_TRUE(said.contains(where)) << said.toStdString();
    QString bare = LoadText(ScpStatus::ServerNotActive);
    StripMessageKind(bare);
    EXPECT_FALSE(said.contains(bare, Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_TRUE(CapitalsAfterColons(said).isEmpty()) << said.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, LostLineWindows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LostLineCase> &i) { return std::string(i.param.name); });
