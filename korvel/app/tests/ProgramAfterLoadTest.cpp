// The controller pane after a load whose take the controller never confirmed, and a later
// load that found out what runs, through the main window's own load path (the status
// refresh, the link supervisor and the reads after a load all live).

#include "korvel/app/tests/LinkedMainWindowBase.h"

#include "comm/PortFailureText.h"
#include "comm/TGIIPlcAccess.h"

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-test-afterload-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

class ProgramAfterLoad : public LinkedMainWindowBase
{
protected:
    void SetUp() override
    {
        // PROGRAM1 runs from the first bank.
        SetUpLinked("app_tests", 4, {}, [this](testdouble::ControllerDevice &d) {
            const accesstest::AppFile running = accesstest::applicationFile(dir, d, 7);
            frozen = accesstest::applicationFile(dir, d, 8);
            later = accesstest::applicationFile(dir, d, 9);
            d.writeFar(accesstest::kBank0Code, running.code0);
            d.writeFar(accesstest::kCodeArea, running.base0);
            d.setStatusFlags(0x03);
        });
    }
    bool programShown(const QString &text)
    {
        return socktest::waitUntil(
            [&] {
                pollLink();
                return window->StCtrProg->text() == text;
            },
            60000);
    }
    QTemporaryDir dir;
    accesstest::AppFile frozen, later;
};

// The load window stands in for the compile-and-load window: it loads the code file over
// the session's access object, with the user's answers. The first load freezes right after
// its order to take the program was answered, right after it wrote the program base (the
// order never sent), or with the order carried out but its answer lost (the controller
// took the program unseen): the pane says the program is not known. A later load finds out
// what runs (it reads the order taken from the command area and is then refused at the
// restart question, or has the controller stopped first and loads): the pane names the
// program again.
TEST_F(ProgramAfterLoad, ALaterLoadThatFoundWhatRunsNamesTheProgram)
{
    using accesstest::LoadFreeze;
    const struct {
        const char *name;
        LoadFreeze::At at;
    } cases[] = {{"order answered", LoadFreeze::AfterOrder},
                 {"order never sent", LoadFreeze::AfterBase},
                 {"order taken unanswered", LoadFreeze::OrderUnanswered}};
    bool first = true;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool orderSent = c.at == LoadFreeze::AfterOrder;
        if (!first) {
            window.reset();
            const accesstest::AppFile running = accesstest::applicationFile(dir, *device, 7);
            device->writeFar(accesstest::kBank0Code, running.code0);
            device->writeFar(accesstest::kCodeArea, running.base0);
            device->setStatusFlags(0x03);
        }
        first = false;
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(4));
        ASSERT_TRUE(programShown(QStringLiteral("PROGRAM1"))) << window->StCtrProg->text().toStdString();
        TGIIPlcAccess *gii = window->Session().GIIPlcAccess();
        ASSERT_TRUE(gii);
        accesstest::noWaits(*gii);
        QString path;
        bool restart = true;
        int loaded = 0;
        ShellHooks::ControllerLoadHooks &hooks = window->Hooks().ControllerLoad;
        hooks.Gate = [](int) { return 0; };
        hooks.Relock = [](int) {};
        hooks.LoadWindow = [&](int) {
            gii->OnProgramChanged = [&](bool &proceed) { proceed = restart; };
            gii->OnBankUnknown = [](bool &stop) { stop = true; };
            loaded = gii->LoadApplication(accesstest::kStation, path, 2903, 3);
            gii->OnProgramChanged = nullptr;
            gii->OnBankUnknown = nullptr;
            return ShellHooks::LoadResult{loaded == 0 ? 1 : 2};
        };
        {
            LoadFreeze freeze(*device, dbl, c.at);
            path = frozen.path;
            window->CompileAndLoad(0x2001);
            EXPECT_TRUE(PortFailureText::isLinkFailure(loaded)) << loaded;
            ASSERT_TRUE(freeze.frozen());
            freeze.thaw();
        }
        dbl.setHandler(device->handler());
        ASSERT_TRUE(programShown(LoadText(62264))) << window->StCtrProg->text().toStdString();

        path = later.path;
        restart = !orderSent;
        window->CompileAndLoad(0x2001);
        EXPECT_EQ(loaded, orderSent ? TGIIPlcAccess::CanceledByUser : 0);
        EXPECT_TRUE(programShown(QStringLiteral("PROGRAM1"))) << window->StCtrProg->text().toStdString();
    }
}

} // namespace
