// The NVRAM initialisation from the main window of a linked controller double of each
// generation: exactly the computed areas are cleared, in blocks of 240 bytes.

#include "comm/tests/ComPortTestSupport.h"
#include "korvel/app/tests/LinkedMainWindowBase.h"
#include "korvel/app/ui/TfmNvRAM.h"
#include "korvel/terminal/ui/TerminalInstall.h"
#include "support/ByteBuffer.h"
#include "tests/LanguageCheck.h"
#include "tests/double/ControllerDevice.h"

#include "korvel/project/TAppProgram.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

[[maybe_unused]] const bool g_ownChannel = [] {
    TFmKorvelMain::SetChannelName(QStringLiteral("korvel-nvram-test-%1").arg(QCoreApplication::applicationPid()));
    return true;
}();

using testdouble::ControllerDevice;

class NvramResetLinked : public LinkedMainWindowBase, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override {}

    // The double's areas: R 300 at 0x6000, M 250 at 0x6400, D 10 at 0x6800 (and L 5 at
    // 0x6A00 for the third generation), memory around them marked.
    void start(int generation)
    {
        SetUpLinked("terminal_tests", generation, [] { InstallTerminalWindows(); }, [generation](ControllerDevice &d) {
            d.model().setMemory(0x5F00, QByteArray(0x1000, char(0xAA)));
            if (generation == 1) {
                d.model().setMemory(ControllerDevice::NvStartGI - 16, QByteArray(ControllerDevice::NvSizeGI + 32, char(0xAA)));
                return;
            }
            QByteArray spec = d.model().memory().mid(ControllerDevice::SpecBase, 64);
            const int counts[] = {300, 250, 10, 5};
            const int bases[] = {0x6000, 0x6400, 0x6800, 0x6A00};
            const int baseAt = generation == 4 ? 10 : 8;
            for (int a = 0; a < (generation == 4 ? 4 : 3); ++a) {
                LeWriter(spec).setU16(2 * a, uint16_t(counts[a]));
                LeWriter(spec).setU16(baseAt + 2 * a, uint16_t(bases[a]));
            }
            d.model().setMemory(ControllerDevice::SpecBase, spec);
        });
        ASSERT_NO_FATAL_FAILURE(startLinkedWindow(generation));
        ASSERT_NO_FATAL_FAILURE(newLinkedProject(QStringLiteral("nvram")));
    }
    QByteArray memory(int address, int n) const { return device->model().memory().mid(address, n); }
};

} // namespace

TEST_P(NvramResetLinked, ClearsExactlyTheAreasTheControllerDeclares)
{
    const int generation = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(generation));
    // The last generation's run speaks English: the window's texts while it clears too.
    const bool english = generation == 4;
    if (english) {
        env->LanguageId = TGlobEnv::LanguageEnglish;
        env->TextLanguage = 1;
        SetTextLanguage(1);
    }
    const auto portuguese = qScopeGuard([] { SetTextLanguage(0); });
    dbl.clearLog();
    bool shown = false;
    whenModal<TfmNvRAM>([&](TfmNvRAM *d) {
        shown = true;
        EXPECT_EQ(d->OpenStatus(), 0);
        EXPECT_FALSE(d->HasProgram());
        EXPECT_EQ(d->LbMsg->text(), LoadText(40591));
        EXPECT_TRUE(d->BtStart->isEnabled());
        EXPECT_EQ(d->BtStartClick(), 0) << presenter.texts.join(QLatin1Char('|')).toStdString();
        if (english) {
            const QStringList foreign = language_check::foreignTexts(d, language_check::kEnglish);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
        }
        shot(d, QStringLiteral("TfmNvRAM_generation_%1").arg(generation));
        d->BtCancel->click();
    });
    window->action(QStringLiteral("AcResetNVRAM"))->trigger();
    ASSERT_TRUE(shown);
    if (generation == 1) {
        EXPECT_EQ(memory(ControllerDevice::NvStartGI, ControllerDevice::NvSizeGI), QByteArray(ControllerDevice::NvSizeGI, '\0'));
        EXPECT_EQ(memory(ControllerDevice::NvStartGI - 1, 1), QByteArray(1, char(0xAA)));
        return;
    }
    EXPECT_EQ(memory(0x6000, 300), QByteArray(300, '\0'));
    EXPECT_EQ(memory(0x6000 + 300, 1), QByteArray(1, char(0xAA)));
    EXPECT_EQ(memory(0x6400, 500), QByteArray(500, '\0'));
    EXPECT_EQ(memory(0x6400 + 500, 1), QByteArray(1, char(0xAA)));
    EXPECT_EQ(memory(0x6800, 40), QByteArray(40, '\0'));
    EXPECT_EQ(memory(0x6A00, 1), QByteArray(1, char(generation == 4 ? '\0' : char(0xAA))));
    // The M area of 500 bytes went as 240, 240 and 20 (each write in the port's frames).
    QList<int> mWrites;
    for (const testdouble::ScpRequest &r : comptest::requestsOf(dbl, 131)) {
        const int address = uint8_t(r.data[0]) | (uint8_t(r.data[1]) << 8);
        if (address >= 0x6400 && address < 0x6400 + 500)
            mWrites << uint8_t(r.data[2]);
    }
    int sum = 0;
    for (int n : mWrites)
        sum += n;
    EXPECT_EQ(sum, 500);
    EXPECT_EQ(mWrites.last(), 20);
}

INSTANTIATE_TEST_SUITE_P(Generations, NvramResetLinked, ::testing::Values(1, 2, 4));
