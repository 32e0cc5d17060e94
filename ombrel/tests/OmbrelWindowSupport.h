#pragma once

// The fixture of Ombrel's window tests: the real main window over the settings the
// build delivers (build/bin), its files in a temporary folder, message boxes answered
// by a queue, and helpers that work the tree and the property grids as a user does.

#include "OmbrelTestSupport.h"

#include "korvel/app/tests/WindowTestSupport.h"
#include "ombrel/ItemFind.h"
#include "ombrel/OPModel.h"
#include "ombrel/PanelModelTable.h"
#include "ombrel/ui/ItemEditors.h"
#include "ombrel/ui/OmbrelTreePanel.h"
#include "ombrel/ui/TFmOmbrelMain.h"
#include "platform/FilePaths.h"
#include "support/ui/PropInPlaceEditors.h"
#include "tests/GuiTestApp.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <memory>

class OmbrelWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("ombrel_tests");
        ASSERT_TRUE(dir.isValid());
        platform::FilePaths::setProgramDirOverride(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
        platform::FilePaths::setDataRootOverride(dir.path());
        SetMessagePresenter(&presenter);
        presenter.yesToQuestions = true;
        ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), languageId);
    }
    void TearDown() override
    {
        window.reset();
        SetMessagePresenter(nullptr);
        platform::FilePaths::setProgramDirOverride(QString());
        platform::FilePaths::setDataRootOverride(QString());
    }

    // Opens the window as the program does and lets its first tick run.
    void open(QStringList arguments = {})
    {
        arguments.prepend(QStringLiteral("ombrel"));
        ombrel::SelectLanguageFor(*ombrel::GetGlobEnv(), QString(), languageId);
        window = std::make_unique<TFmOmbrelMain>(ombrel::GetGlobEnv(), arguments);
        window->resize(1000, 640);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->Timer1Timer();
        settle();
    }
    void close()
    {
        window->close();
        settle();
        window.reset();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // A new project in `file` through New, its model chosen in the model's first row.
    void newProjectFor(const QString &file, const char *model = "VOJ930")
    {
        chooseFile(file);
        trigger("AcNew");
        ASSERT_TRUE(QFileInfo::exists(file));
        select(ItemType::Model);
        for (int r = 1; r < 8; ++r)
            if (PanelModels::Name(PanelModels::CodeAt(r)) == QLatin1String(model))
                choose(0, r);
        ASSERT_NE(window->Workspace()->Model()->Code(), 0);
    }
    // The keys go to the focus widget of the active window, as a user's do.
    void activate()
    {
        window->activateWindow();
        // The display (a tool window of the main window) counts as the main window's
        // activation: wait for the main window itself to take the keyboard.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window->windowHandle(); }, 10000));
    }
    // The widget that has the keyboard: the keys go where a user's would.
    static QWidget *focused()
    {
        QWidget *w = QApplication::focusWidget();
        EXPECT_NE(w, nullptr);
        return w;
    }
    static void settle()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    void trigger(const char *action)
    {
        QAction *a = window->Action(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
        settle();
    }
    // Selects the first node of the type (and caption, when given) in the tree.
    QTreeWidgetItem *select(int type, const QString &caption = {})
    {
        ombrel::TTreePanel *tree = window->Tree();
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it) {
            const ombrel::NodeRecord *r = tree->RecordOf(*it);
            if (r && r->type == type && (caption.isEmpty() || (*it)->text(0) == caption)) {
                tree->setCurrentItem(*it);
                settle();
                return *it;
            }
        }
        ADD_FAILURE() << "no node of type " << type;
        return nullptr;
    }
    QStringList treeCaptions() const
    {
        QStringList out;
        for (QTreeWidgetItemIterator it(window->Tree()); *it; ++it) {
            int depth = 0;
            for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent())
                ++depth;
            out << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
        }
        return out;
    }
    TOPEditor *editor() const { return window->CurrentEditor(); }
    // Chooses an entry of a list row of the current editor.
    void choose(int row, int index)
    {
        TOPEditor *e = editor();
        ASSERT_TRUE(e->SelectField(row)) << row;
        ASSERT_TRUE(e->ComboBox()->isVisible());
        e->ComboBox()->setCurrentIndex(index);
        settle();
    }
    int indexOf(int row, const QString &entry)
    {
        TPropEditorField *f = editor()->Field(row);
        for (int i = 0; i < f->ListCount(); ++i)
            if (f->ListEntry(i) == entry)
                return i;
        QStringList entries;
        for (int i = 0; i < f->ListCount(); ++i)
            entries << f->ListEntry(i);
        ADD_FAILURE() << "no entry " << entry.toStdString() << " in " << entries.join('|').toStdString();
        return -1;
    }
    // Types into a text or number row of the current editor and presses Enter.
    void type(int row, const QString &text)
    {
        TOPEditor *e = editor();
        ASSERT_TRUE(e->SelectField(row)) << row;
        TPropInPlaceEdit *edit = e->Edit();
        ASSERT_TRUE(edit->isVisible());
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
    }
    QString lastStatusLine() const
    {
        const QStringList lines = window->StatusMemo()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }

    QTemporaryDir dir;
    QueuePresenter presenter;
    std::unique_ptr<TFmOmbrelMain> window;
    // The user's language the window starts in (a Windows language id).
    int languageId = 1046;
};
