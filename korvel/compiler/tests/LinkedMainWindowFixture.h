#pragma once

// The real main window linked through its port settings to a controller double on a
// pseudo-terminal, with the load commands installed: the set-up shared by the tests
// that compile and load from the Controller menu.

#include "LaterGenFixture.h"

#include "comm/TGIIPlcAccess.h"
#include "comm/TVelmScpPort.h"
#include "comm/tests/TMplSocketTestSupport.h"
#include "korvel/project/AppContext.h"
#include "korvel/project/PreferencesFile.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/tests/WindowTestSupport.h"
#include "korvel/app/ui/MainWindowExtensions.h"
#include "korvel/app/ui/TFmKorvelMain.h"
#include "korvel/compiler/ui/LoadCommands.h"
#include "korvel/compiler/ui/TFmLoad.h"
#include "korvel/ladder/TBaseLadderProg.h"
#include "korvel/ladder/tests/LadderPicture.h"
#include "korvel/app/TCtrlCom.h"
#include "platform/MessageEvent.h"
#include "support/ByteBuffer.h"
#include "tests/GuiTestApp.h"

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class LinkedMainWindowTest : public LinkedMainWindowBase
{
protected:
    // A double of `generation` on its pty, the port settings naming it, the template and
    // projects folders; a generation-4 double identifies as controller 902 and gets a
    // device description base a program compiles against.
    void SetUpLinked(int generation)
    {
        LinkedMainWindowBase::SetUpLinked(
            "compiler_tests", generation, [] { InstallLoadCommands(); },
            [this, generation](testdouble::ControllerDevice &d) {
                ASSERT_TRUE(
                    platform::FilePaths::writeWhole(programFile(QStringLiteral("DOCBASE0416.TXT")), "documentação"));
                if (generation == 4) {
                    d.setModelCode(22); // the device model of controller 902
                    completeSpecBase();
                }
            });
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(folder("Template")));
        ASSERT_TRUE(QDir().mkpath(folder("Projetos")));
    }
    void TearDown() override
    {
        LinkedMainWindowBase::TearDown();
        GetAppPreferences().DeveloperMode = 0;
    }

    // The double's device description base with the areas a compile needs: the code area
    // where its setup puts the program (above the 64 KB), the operand and data areas in
    // the upper part of its 64 KB, its routine directory, and the modules of the project.
    void completeSpecBase()
    {
        using testdouble::ControllerDevice;
        QByteArray spec = LaterGenTest::specGIII();
        LeWriter w(spec);
        const std::pair<int, uint16_t> words[] = {{10, 0xC000}, {12, 0xC400}, {14, 0xE400}, {16, 0xF400},
                                                  {34, 0x0400}, {36, 0xFC00}, {39, ControllerDevice::MemoryMap}};
        for (const auto &[at, value] : words)
            w.setU16(at, value);
        w.setU32(20, ControllerDevice::CodeSize);
        w.setU32(24, ControllerDevice::CodeStart);
        device->model().setMemory(ControllerDevice::SpecBase, spec);
    }

    // The main window, linked to the double through the port settings; the controller is
    // identified as of `generation`.
    void startLinkedWindow(int generation)
    {
        LinkedMainWindowBase::startLinkedWindow(generation);
        if (HasFatalFailure())
            return;
        useProjectFolders(true);
    }

    // The project model of the connected later-generation controller.
    int32_t connectedModel() const
    {
        int32_t model = 0;
        TGIIPlcAccess *gii = window->Session().GIIPlcAccess();
        EXPECT_EQ(gii->ReadIdentification(accesstest::kStation), 0);
        TAppProgram::IdentifyControllerModel(gii->Ident.toBytes(), model);
        return model;
    }

    // A template "CLP4" with the ladder `rows` and, when given, a documentation text. A
    // template gives a new project its ladder, documentation and preferences, not its
    // descriptor.
    void makeTemplate(const QStringList &rows, const QByteArray &documentation = {})
    {
        const QString base = folder("Template") + QStringLiteral("CLP4");
        TAppProgram maker(*env, GetAppContext());
        ASSERT_EQ(maker.NewProject(folder("Template"), QStringLiteral("CLP4"), QString()), 0);
        TBaseLadderProg ladder;
        LadderPicture::draw(ladder, 0, rows);
        ASSERT_EQ(ladder.Save(base + QStringLiteral(".LBF")), 0);
        ASSERT_EQ(maker.WritePreferences(base + QStringLiteral(".PFC")), 0);
        if (!documentation.isEmpty()) {
            ASSERT_TRUE(platform::FilePaths::writeWhole(base + QStringLiteral(".TXT"), documentation));
        }
        maker.CloseProject();
    }

    // A later-generation controller of `model` with a processor and a digital module, as
    // the controller setup window (not built yet) would put it into the open project.
    static void laterController(CtrlConfigStruct &c, int32_t model)
    {
        c = CtrlConfigStruct();
        c.modelCode = model;
        c.rackCount = 1;
        c.racks[0].moduleCount = 2;
        int slot = 0;
        for (const int32_t code : {108900000, 108500000}) {
            ModuleConfigStruct &m = c.racks[0].modules[size_t(slot)];
            m.code = code;
            m.slot = slot++;
        }
        c.racks[0].modules[0].kind = 5001;
    }

    // Lets every operation of the open project through and selects the double's station,
    // then tells the main window the descriptor changed.
    void finishDescriptor()
    {
        AppConfigStruct &d = window->Program()->Descriptor();
        d.permissionMask = 0xFFFF;
        d.nodeAddress = accesstest::kStation; // opening the project selects this station
        platform::postMessage(window.get(), TAppProgram::MsgProjectParts, TAppProgram::PartPjw);
        QCoreApplication::sendPostedEvents();
    }

    // A compile-and-load window that stops on a failure is closed, and the failure noted.
    void closeFailedLoadWindow()
    {
        whenModal<TFmLoad>([this](TFmLoad *w) {
            auto *poll = new QTimer(w);
            QObject::connect(poll, &QTimer::timeout, w, [this, w] {
                if (w->BtEnd->isEnabled() && !w->Running()) {
                    ADD_FAILURE() << "load failed: " << presenter.texts.join(QLatin1Char('|')).toStdString();
                    shot(w, QStringLiteral("TFmLoad_main_window_failed"));
                    w->BtEnd->click();
                }
            });
            poll->start(20);
        });
    }

};
