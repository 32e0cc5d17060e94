// Korvel walked as a user walks it, through its windows only: the real main window with
// the windows the program installs, started on what the build delivers into an empty
// data folder, and the controller double running as a program of its own. Nothing is
// written, set or called behind the windows' back: the project, the controller, the port
// and the station all come from the windows.

#include "comm/TMplComPort.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/AppTestSupport.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/app/ui/TFmNewPData.h"
#include "korvel/commsetup/ui/CommSetupInstall.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/hardware/ui/HardwareInstall.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/ladder/ui/TFmEditor.h"
#include "korvel/ladder/ui/TLadderEditBox.h"
#include "korvel/ladder/ui/TLadderEditor.h"
#include "korvel/ladder/ui/TViewerScrollBar.h"
#include "korvel/project/AppContext.h"
#include "korvel/compiler/tests/EditorKeys.h"
#include "korvel/hardware/ui/TEqpTreeView.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/app/TCtrlCom.h"
#include "korvel/online/ui/DebuggerInstall.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "support/Texts.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-window-road-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

// The double's own station (its default): the station search must find it.
constexpr int kDoubleStation = 1;

// The controller double program of one generation on the pseudo-terminal it prints.
class DoubleProgram
{
public:
    explicit DoubleProgram(int generation)
    {
        m_process.start(QStringLiteral(KORVEL_SCP_DOUBLE),
                        {QStringLiteral("--generation"), QString::number(generation)});
        if (!m_process.waitForStarted(20000))
            return;
        while (!m_process.canReadLine() && m_process.waitForReadyRead(20000)) {
        }
        const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
        if (first.startsWith(QLatin1String("serving ")))
            m_serving = first.mid(8);
    }
    ~DoubleProgram()
    {
        m_process.terminate();
        m_process.waitForFinished(20000);
    }
    const QString &serving() const { return m_serving; }

private:
    QProcess m_process;
    QString m_serving;
};

// Picks `index` in a combo as a click on its list does.
void pick(QComboBox *combo, int index)
{
    ASSERT_GE(index, 0);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

class WindowRoad : public AppFixture
{
protected:
    void SetUp() override
    {
        EnsureTestApplication("compiler_tests");
        AppFixture::SetUp();
        // A fresh install: the data files the build delivers, copied as they stand into
        // a program folder of this test's own (the program writes its settings there).
        const QDir delivered(QStringLiteral(KORVEL_BINARY_DIR "/bin"));
        for (const QFileInfo &f : delivered.entryInfoList(QDir::Files)) {
            if (!f.isExecutable()) {
                ASSERT_TRUE(QFile::copy(f.filePath(), programFile(f.fileName()))) << f.fileName().toStdString();
            }
        }
        SetTextLanguage(0x0416);
        previous = SetMessagePresenter(&presenter);
        // The windows the program installs at its start.
        MainWindowExtensions::Clear();
        InstallLoadCommands();
        InstallCommSetupWindows();
        InstallDebugger();
        InstallHardwareConfiguration();
    }
    void TearDown() override
    {
        window.reset();
        MainWindowExtensions::Clear();
        SetMessagePresenter(previous);
        AppFixture::TearDown();
    }

    QAction *action(const char *name) const { return window->action(QString::fromLatin1(name)); }
    QString shown() const { return presenter.texts.join(QLatin1Char('|')); }
    void step(int generation, const char *name)
    {
        QCoreApplication::sendPostedEvents();
        shot(window.get(), QStringLiteral("road_g%1_%2").arg(generation).arg(QString::fromLatin1(name)));
    }

    // 1. A new project through the project dialog, saved into a folder of its own.
    void newProject(int generation, const QString &path)
    {
        window = std::make_unique<TFmKorvelMain>();
        ASSERT_EQ(window->FormCreate(), 0);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        bool asked = false;
        whenModal<TFmNewPData>([&](TFmNewPData *d) {
            asked = true;
            QTest::keyClicks(d->EdName, QStringLiteral("estrada"));
            d->BtOk->click();
        });
        action("AcNew")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(asked);
        ASSERT_TRUE(window->Program()->IsProjectOpen()) << shown().toStdString();
        chooseFile(path);
        action("AcSave")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 10000));
        step(generation, "1_project");
    }

    // 2. The controller `model` with its CPU and I/O modules in the first slots of rack 0.
    void controllerSetup(int generation, int32_t model, const QList<int32_t> &modules)
    {
        bool asked = false;
        whenModal<TFmEqpCfg>([&](TFmEqpCfg *d) {
            asked = true;
            const auto &models = d->ControllerEntries();
            pick(d->CbCtrl, int(std::find(models.begin(), models.end(), model) - models.begin()));
            for (int slot = 0; slot < modules.size(); ++slot) {
                for (const TEqpTreeMan &m : d->TreeView1->Records())
                    if (m.NodeType == TEqpTreeMan::SlotNode && m.Rack == 0 && m.Slot == slot && m.Channel == -1)
                        d->TreeView1->setCurrentItem(m.Node);
                const auto &codes = d->ModuleEntries();
                const auto it = std::find(codes.begin(), codes.end(), modules[slot]);
                if (it != codes.end())
                    pick(d->CbMod, int(it - codes.begin()));
                else
                    ADD_FAILURE() << "module " << modules[slot] << " not offered in slot " << slot;
            }
            shot(d, QStringLiteral("road_g%1_2_controller_setup").arg(generation));
            d->BitBtn3->click();
        });
        action("AcCtrlSetup")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(asked);
        ASSERT_EQ(window->Program()->Descriptor().ctrl.modelCode, model) << shown().toStdString();
        step(generation, "2_controller");
    }

    // 3. The serial device of the double under COM1 at 9600 baud, the station found and
    // set, and the main window linked to the controller it names.
    void communication(int generation, const QString &device)
    {
        bool asked = false;
        whenModal<TFmScpCfg>([&](TFmScpCfg *d) {
            asked = true;
            d->PageControl->setCurrentWidget(d->TsSerial);
            pick(d->CbPort, 0);
            d->CbDevice->setEditText(device);
            QTest::keyClick(d->CbDevice->lineEdit(), Qt::Key_Return);
            pick(d->CbBaud, d->CbBaud->findText(QStringLiteral("9600")));
            shot(d, QStringLiteral("road_g%1_3_port").arg(generation));
            for (QAbstractButton *b : d->Buttons->buttons())
                if (d->Buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
                    b->click();
            if (d->isVisible()) {
                ADD_FAILURE() << "settings refused: " << shown().toStdString();
                d->reject();
            }
        });
        action("AcCfgCom")->trigger();
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(asked) << shown().toStdString();

        QString found;
        whenModal<TFmFindS>([&](TFmFindS *d) {
            d->SbIdentifica->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d->StIdSta->text().isEmpty(); }, 20000));
            found = d->StIdSta->text();
            shot(d, QStringLiteral("road_g%1_3_find_station").arg(generation));
            d->BtClose->click();
        });
        ASSERT_TRUE(waitEnabled("AcFindId")) << shown().toStdString();
        action("AcFindId")->trigger();
        ASSERT_EQ(found, QString::number(kDoubleStation)) << shown().toStdString();

        bool set = false;
        whenModal<TFmPrgPcSta>([&](TFmPrgPcSta *d) {
            d->EdStation->setText(found);
            shot(d, QStringLiteral("road_g%1_3_station").arg(generation));
            d->SbProg->click();
            set = true;
        });
        QTest::mouseClick(window->StId, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return set; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->CtrlCom() && window->CtrlCom()->Identified; }, 30000));
        // The status bar names the controller's firmware.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return screenTexts().join(QLatin1Char('|')).contains(QStringLiteral(" [ F-")); }, 10000));
        step(generation, "3_linked");
    }

    // 4. The rung typed in the ladder editor with the keyboard and its palette, saved with
    // the editor's Ctrl+S.
    void ladder(int generation)
    {
        action("AcLadder")->trigger();
        auto *editor = qobject_cast<TFmEditor *>(GetAppContext().LadderEditorWindow);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
        editor->activateWindow();
        TLadderEditor *ed = editor->Editor();
        ed->FocusGrid();
        const EditorKeys keys{ed};
        const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { keys.key(k, m); };
        const auto operand = [&](const QString &text) { keys.operand(text); };
        ed->SelectCell(0, 0);
        key(Qt::Key_A);
        operand(QStringLiteral("I0"));
        ed->SelectCell(0, 1);
        key(Qt::Key_F);
        operand(QStringLiteral("I1"));
        ed->SelectCell(0, 2);
        key(Qt::Key_B);
        operand(QStringLiteral("O0"));
        for (int c = 2; c < 9; ++c) {
            ed->SelectCell(0, c);
            if (TBaseLadElement::ElementCode(*editor->Program()->CellAt(0, c)) != LadderCode::HorizontalLink)
                key(Qt::Key_H);
        }
        ed->SelectCell(1, 0);
        QTest::mouseClick(editor->Button(QStringLiteral("TbFlux"), 5), Qt::LeftButton);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(LadderPicture::picture(*editor->Program(), 0, 2).join(QLatin1Char('|')).toStdString(),
                  "NOC=I0 NCC=I1 - - - - - - - RLY=O0|- - - - - - - - - ENP");
        shot(editor, QStringLiteral("road_g%1_4_ladder").arg(generation));
        ed->FocusGrid();
        key(Qt::Key_S, Qt::ControlModifier);
        const QString lbf = window->Program()->GetWorkFilePath(QStringLiteral("LBF"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lbf); }, 10000));
        step(generation, "4_saved");
    }

    // The texts of the main window's labels and fields, as the user reads them.
    QStringList screenTexts() const
    {
        QStringList out;
        for (const QLabel *l : window->findChildren<QLabel *>())
            if (l->isVisible())
                out << l->text();
        for (const QLineEdit *e : window->findChildren<QLineEdit *>())
            if (e->isVisible())
                out << e->text();
        return out;
    }
    bool waitEnabled(const char *name)
    {
        QAction *a = action(name);
        return a && QTest::qWaitFor([a] { return a->isEnabled(); }, 30000);
    }

    QueuePresenter presenter{MbAnswer::Yes, true};
    MessagePresenter *previous = nullptr;
    std::unique_ptr<TFmKorvelMain> window;
};

TEST_F(WindowRoad, FourthGenerationOverAPseudoTerminal)
{
    DoubleProgram dbl(4);
    ASSERT_FALSE(dbl.serving().isEmpty());
    const QString path = dataFile(QStringLiteral("estrada.PJW"));
    ASSERT_NO_FATAL_FAILURE(newProject(4, path));
    ASSERT_NO_FATAL_FAILURE(controllerSetup(4, 902, {}));
    ASSERT_NO_FATAL_FAILURE(communication(4, dbl.serving()));
    ASSERT_NO_FATAL_FAILURE(ladder(4));
}

} // namespace
