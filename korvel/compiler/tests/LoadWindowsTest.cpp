// What the load's windows say and where they stand: a project for one controller of a
// model number linked to the other controller of that number (KYV170 and eKYV170 share
// model 900) hears, before anything is compiled, that the program is built for the
// connected one and that the project stays as it is (No stops with nothing compiled or
// written); the compile-and-load window is a dialog of the main window, in front and
// active while it works.

#include "LinkedMainWindowFixture.h"

#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/compiler/ui/TFmLoad.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Counts the events of one type its watched objects receive.
struct EventCounter : QObject {
    explicit EventCounter(QEvent::Type type)
        : type(type)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == type)
            ++count;
        return false;
    }
    QEvent::Type type;
    int count = 0;
};

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-variant-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

struct VariantCase {
    const char *name;
    int generation;         // the double: 2 reports a KYV170 (device 17), 3 an eKYV170 (19)
    int32_t projectNumber;  // the project's controller entry: 900 KYV170, 9001 eKYV170
    const char *project;
    const char *connected;
};

// The load windows' cases open a new project from a template through the project data dialog.
class LoadWindowsTest : public LinkedMainWindowTest
{
protected:
    // A project `name` from a template with the ladder `rows`, its controller of `model`
    // (and entry `number`, when given).
    void newProject(const QString &name, const QStringList &rows, int32_t model, int32_t number = 0)
    {
        ASSERT_NO_FATAL_FAILURE(makeTemplate(rows));
        whenModal<TFmNewPData>([name](TFmNewPData *d) {
            QTest::keyClicks(d->EdName, name);
            d->CbModel->setCurrentIndex(d->CbModel->findText(QStringLiteral("CLP4")));
            d->BtOk->click();
        });
        window->action(QStringLiteral("AcNew"))->trigger();
        ASSERT_TRUE(window->Program()->IsProjectOpen()) << presenter.texts.join(QLatin1Char('|')).toStdString();
        CtrlConfigStruct &ctrl = window->Program()->Descriptor().ctrl;
        laterController(ctrl, model);
        if (number != 0)
            ctrl.modelNumber = number;
        finishDescriptor();
    }
};

class LoadModelVariant : public LoadWindowsTest, public ::testing::WithParamInterface<VariantCase>
{
protected:
    void SetUp() override { SetUpLinked(GetParam().generation); }
};

TEST_P(LoadModelVariant, TheLoadNamesTheControllerTheCodeIsBuiltForBeforeCompiling)
{
    const VariantCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(c.generation));
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("variante"), {"NOC=R1 - - - - - - - - RLY=R3"}, 900, c.projectNumber));
    ASSERT_EQ(window->Program()->GetControllerName(), QString::fromLatin1(c.project));

    presenter.texts.clear();
    presenter.answers = {MbAnswer::No};
    // A load that went on without the question is ended once its window stops.
    bool loadOpened = false;
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *w = qobject_cast<TFmLoad *>(QApplication::activeModalWidget())) {
            loadOpened = true;
            if (w->BtEnd->isEnabled() && !w->Running())
                w->BtEnd->click();
        }
    });
    guard.start();
    triggerWhenEnabled("AcLoad");
    guard.stop();
    EXPECT_FALSE(loadOpened);
    ASSERT_FALSE(presenter.texts.isEmpty());
    const QString asked = presenter.texts.first();
    EXPECT_TRUE(asked.contains(QStringLiteral("%1 e o controlador conectado é %2").arg(QLatin1String(c.project), QLatin1String(c.connected))))
        << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("(900)"))) << asked.toStdString();
    // No: nothing compiled, nothing written, the project as it was.
    EXPECT_FALSE(QFileInfo::exists(window->Program()->GetWorkFilePath(QStringLiteral("BLC"))));
    EXPECT_EQ(device->programTakes().changed + device->programTakes().unchanged, 0);
    EXPECT_EQ(window->Program()->Descriptor().ctrl.modelNumber, c.projectNumber);
    EXPECT_EQ(GetMainWindowState().BusyCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Variants, LoadModelVariant,
                         ::testing::Values(VariantCase{"KYV170ProjectOnEKYV170", 3, 900, "KYV170", "eKYV170"},
                                           VariantCase{"EKYV170ProjectOnKYV170", 2, 9001, "eKYV170", "KYV170"}),
                         [](const auto &info) { return std::string(info.param.name); });

class LoadWindowPlace : public LoadWindowsTest
{
protected:
    void SetUp() override { SetUpLinked(4); }
};

TEST_F(LoadWindowPlace, TheLoadWindowIsADialogOfTheMainWindowInFrontAndActive)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_NO_FATAL_FAILURE(
        newProject(QStringLiteral("frente"), {"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - ENP"}, connectedModel()));

    bool seen = false;
    Qt::WindowType type = Qt::Widget;
    QWidget *parent = nullptr;
    bool active = false;
    whenModal<TFmLoad>([&](TFmLoad *w) {
        seen = true;
        type = w->windowType();
        parent = w->parentWidget();
        active = socktest::waitUntil([w] { return QApplication::activeWindow() == w; }, 20000);
    });
    triggerWhenEnabled("AcLoad");
    ASSERT_TRUE(seen) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(type, Qt::Dialog);
    EXPECT_EQ(parent, window.get());
    EXPECT_TRUE(active);
}

// A window of the program that comes forward while the load window is open (an editor the
// window manager activates late, after a question asked over it closed, or the editor
// shown again after a failed compile) gives the front back to the load window.
TEST_F(LoadWindowPlace, AnEditorThatComesForwardDuringTheLoadGivesTheFrontBack)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    // The syntax check refuses the program: the load window stays open with its failure.
    ASSERT_NO_FATAL_FAILURE(newProject(QStringLiteral("retorno"),
                                       {"NOC=R1 - - - - - - - - RLY=R100", ". . . . . . . . . BBK=T0", ". . . . . . . . . ENP"},
                                       connectedModel()));
    window->action(QStringLiteral("AcLadder"))->trigger();
    auto *editor = qobject_cast<QWidget *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);

    presenter.answers = {MbAnswer::Yes};
    bool failed = false;
    bool backInFront = false;
    auto counter = std::make_unique<EventCounter>(QEvent::WindowActivate);
    whenModal<TFmLoad>([&](TFmLoad *w) {
        // The window's run goes on in its own event loop: it is followed by a poll.
        auto *poll = new QTimer(w);
        auto polls = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, w, [&, w, poll, polls] {
            if (++*polls > 4000) { // a generous bound: the case fails rather than waits
                shot(w, QStringLiteral("LoadWindow_behind_the_editor"));
                poll->stop();
                w->done(TFmLoad::ResultCancel);
                return;
            }
            if (!failed) {
                if (!w->BtEdit->isEnabled())
                    return;
                failed = true;
                // The window manager brings the editor forward.
                editor->installEventFilter(counter.get());
                editor->showNormal();
                editor->raise();
                editor->activateWindow();
                return;
            }
            if (counter->count == 0 || QApplication::activeWindow() != w)
                return;
            backInFront = true;
            poll->stop();
            shot(w, QStringLiteral("LoadWindow_in_front_of_the_editor"));
            w->done(TFmLoad::ResultCancel);
        });
        poll->start(10);
    });
    triggerWhenEnabled("AcLoad");
    EXPECT_TRUE(failed) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(counter->count, 0);
    EXPECT_TRUE(backInFront);
    FreeEditorWindow();
}

// The load's first window, which reads the controller's file list before the load, keeps
// the front as the load window does: an editor that comes forward while the list is read
// (a click on it) gives the front back.
TEST_F(LoadWindowPlace, AnEditorThatComesForwardWhileTheFileListIsReadGivesTheFrontBack)
{
    ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
    ASSERT_NO_FATAL_FAILURE(
        newProject(QStringLiteral("lista"), {"NOC=R1 - - - - - - - - RLY=R3", "- - - - - - - - - ENP"}, connectedModel()));
    window->action(QStringLiteral("AcLadder"))->trigger();
    auto *editor = qobject_cast<QWidget *>(GetAppContext().LadderEditorWindow);
    ASSERT_NE(editor, nullptr);
    // A project archive in the controller: the list asks about it while it is read.
    device->putFile(QStringLiteral("VELHO.APP"), QByteArray(64, 'v'), 42);

    // While the archive's question is asked the list is still being read: the editor
    // comes forward then, and the list's window is looked at once the activation settled.
    struct EditorForward : MessagePresenter {
        QueuePresenter *queue = nullptr;
        QWidget *editor = nullptr;
        bool listed = false, editorActivated = false, backInFront = false;
        int present(const QString &caption, const QString &text, unsigned flags) override
        {
            QWidget *listing = QApplication::activeModalWidget();
            if (!listed && listing && listing->objectName() == QStringLiteral("ArchiveListProgress")) {
                listed = true;
                EventCounter counter(QEvent::WindowActivate);
                editor->installEventFilter(&counter);
                editor->showNormal();
                editor->raise();
                editor->activateWindow();
                backInFront = socktest::waitUntil(
                    [&] { return counter.count > 0 && QApplication::activeWindow() == listing; }, 20000);
                editorActivated = counter.count > 0;
                editor->removeEventFilter(&counter);
                shot(listing, QString::fromLatin1(backInFront ? "LoadListing_in_front_of_the_editor"
                                                              : "LoadListing_behind_the_editor"));
            }
            // No to the archive, which ends the load there: nothing is loaded.
            if (text.contains(QStringLiteral("VELHO"))) {
                queue->texts << text;
                return MbAnswer::No;
            }
            return queue->present(caption, text, flags);
        }
    } forward;
    forward.queue = &presenter;
    forward.editor = editor;
    presenter.yesToQuestions = true;
    SetMessagePresenter(&forward);
    triggerWhenEnabled("AcLoad");
    SetMessagePresenter(&presenter);
    EXPECT_TRUE(forward.listed) << presenter.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(forward.editorActivated);
    EXPECT_TRUE(forward.backInFront);
    EXPECT_EQ(device->programTakes().changed + device->programTakes().unchanged, 0);
    FreeEditorWindow();
}

} // namespace
