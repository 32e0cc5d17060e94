// The communication setup windows show their texts in the program's language: in English
// no Portuguese text is left, in Portuguese the texts stay as they were.

#include "devsetup/tests/SetupWindowTest.h"
#include "comm/ScpCommSettings.h"
#include "devsetup/ui/TFmComTest.h"
#include "devsetup/ui/TFmCtrlComCfg.h"
#include "devsetup/ui/TFmFindS.h"
#include "devsetup/ui/TFmLdFirm.h"
#include "devsetup/ui/TFmLoaderFunc.h"
#include "devsetup/ui/TFmModemDial.h"
#include "devsetup/ui/TFmRtcAcs.h"
#include "devsetup/ui/TFmScpCfg.h"
#include "devsetup/ui/TFmPrgPcSta.h"
#include "devsetup/ui/TfmDeviceEthCfg.h"
#include "devsetup/ui/TfmGIIIDeviceEthCfg.h"
#include "tests/LanguageCheck.h"

#include <QDialog>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// One row of the table of windows to check. The dialog is made by a function and not stored,
// because the table is initialised before the test application exists and a widget cannot be built
// without one. It also lets each language pass build its windows afresh.
struct Window {
    const char *name;
    const char *portugueseTitle; // empty: the title is not checked
    std::function<std::unique_ptr<QDialog>()> make;
};

const Window kWindows[] = {
    {"TfmDeviceEthCfg", "Configuração Ethernet do controlador",
     [] { return std::make_unique<TfmDeviceEthCfg>(nullptr); }},
    {"TfmGIIIDeviceEthCfg", "", [] { return std::make_unique<TfmGIIIDeviceEthCfg>(nullptr); }},
    {"TFmPrgPcSta", "", [] { return std::make_unique<TFmPrgPcSta>(nullptr, 7); }},
    {"TFmModemDial", "",
     [] { return std::make_unique<TFmModemDial>(nullptr, QStringLiteral("0215551234"), 1, nullptr); }},
    {"TFmScpCfg", "",
     [] {
         // Static because the window writes its accepted settings back into the record it is
         // given, so the record has to outlive this function, which returns while the window is
         // still in use. Both language passes share it.
         static ScpCommSettings record = ScpCommSettings::Defaults();
         return std::make_unique<TFmScpCfg>(nullptr, record);
     }},
    {"TFmComTest", "", [] { return std::make_unique<TFmComTest>(nullptr, 1, nullptr); }},
    {"TFmLoaderFunc", "", [] { return std::make_unique<TFmLoaderFunc>(nullptr, 1, nullptr); }},
    {"TFmRtcAcs", "", [] { return std::make_unique<TFmRtcAcs>(nullptr, 1, nullptr); }},
    {"TFmCtrlComCfg", "", [] { return std::make_unique<TFmCtrlComCfg>(nullptr, 1, nullptr); }},
    {"TFmFindS", "", [] { return std::make_unique<TFmFindS>(nullptr, nullptr); }},
    {"TFmLdFirm", "", [] { return std::make_unique<TFmLdFirm>(nullptr, 0, QString(), 1, nullptr); }},
};

// Portuguese words of these windows that the general list does not hold.
const QStringList kPortugueseWords = {
    QStringLiteral("nome"),      QStringLiteral("porta"),  QStringLiteral("modo"),   QStringLiteral("destino"),
    QStringLiteral("procura"),   QStringLiteral("visualiza"), QStringLiteral("painel"),
    QStringLiteral("pesquisa"),  QStringLiteral("atualiza"), QStringLiteral("parametros"), QStringLiteral("seg"),
    QStringLiteral("sinaliza"),  QStringLiteral("equipamento"), QStringLiteral("equipamentos"), QStringLiteral("dispositivo"),
    QStringLiteral("dispositivos"), QStringLiteral("edita"),
};

// Adds a permitted word to the language check for the length of each test and puts the shared
// state back afterwards.
class SetupWindowLanguage : public SetupWindowTest
{
protected:
    void SetUp() override
    {
        SetupWindowTest::SetUp();
        // The list is shared by every user of the language check, so what is added here has to be
        // taken out again in TearDown.
        language_check::names() << QStringLiteral("Timeout"); // "Timeout de inatividade"
    }
    void TearDown() override
    {
        language_check::names().removeAll(QStringLiteral("Timeout"));
        // The loop in the test leaves its last language set, so the program's language goes back
        // to 0, the value the base class starts with.
        SetTextLanguage(0);
        SetupWindowTest::TearDown();
    }
};

TEST_F(SetupWindowLanguage, EverySetupWindowShowsItsTextsInTheProgramsLanguage)
{
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        // The language has to be set before make() runs, so that texts loaded while a window is
        // built are already in it.
        SetTextLanguage(lang->text);
        // The extra words count as foreign only in the English pass. In the Portuguese pass they
        // are correct texts, and passing them would make the windows fail on their own labels.
        const QStringList words = lang == &language_check::kEnglish ? kPortugueseWords : QStringList();
        for (const Window &win : kWindows) {
            // The expectations below are shared by every window and both languages, so this trace
            // is what tells which combination failed.
            SCOPED_TRACE(std::string(win.name) + " in " + lang->name);
            std::unique_ptr<QDialog> w = win.make();
            // The window is examined without being shown, and it is destroyed at the end of each
            // turn, before the next one is built.
            const QStringList foreign = language_check::foreignTextsOfEveryKind(w.get(), *lang, words);
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            // Tests the first character: for an empty title that is the terminating zero, so the
            // comparison is skipped.
            if (*win.portugueseTitle && lang == &language_check::kPortuguese) {
                EXPECT_EQ(w->windowTitle(), QString::fromUtf8(win.portugueseTitle));
            }
        }
    }
}

} // namespace
