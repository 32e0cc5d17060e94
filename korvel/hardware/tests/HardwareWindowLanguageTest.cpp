// Every window of the hardware area shows its texts in the program's language: opened
// without a controller behind it (every page, panel and button is built), in English no
// Portuguese text is left, in Portuguese the texts stay as they were.

#include "HardwareWindowSupport.h"

#include "korvel/hardware/TGIWBasic.h"
#include "korvel/hardware/ui/ModuleWait.h"
#include "korvel/hardware/ui/TFmAppSet.h"
#include "korvel/hardware/ui/TFmEqpCfg.h"
#include "korvel/hardware/ui/TFmGIWAcs.h"
#include "korvel/hardware/ui/TFmQAH870Acs.h"
#include "korvel/hardware/ui/TfmKiq161.h"
#include "korvel/hardware/ui/TfmNyf340.h"
#include "korvel/hardware/ui/TfmNyf341.h"
#include "korvel/hardware/ui/TfmQav560.h"
#include "korvel/hardware/ui/TfmSecurity.h"
#include "korvel/hardware/ui/TfmWiq170.h"
#include "korvel/hardware/ui/TfmWiq19X.h"
#include "korvel/hardware/ui/TfmYub550.h"
#include "korvel/hardware/ui/TfmZaw84X.h"
#include "korvel/project/CtrlConfigStruct.h"
#include "tests/LanguageCheck.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Terms both languages show as they are: the bus diagnostics of the network-interface
// window, the controller's force base.
const QStringList kSharedTerms = {QStringLiteral("Error Count"), QStringLiteral("Invalid Setup"),
                               QStringLiteral("Hw Fail"), QStringLiteral("IB Fail"), QStringLiteral("force")};

// The fixture supplies what the factories in kWindows need as constructor arguments: a project, a
// controller data base and plain storage that outlives each window. It also changes two states
// shared beyond a single test, the text language and the name list of the language check, so
// TearDown has to put both back.
class HardwareWindowLanguage : public HardwareWindowTest
{
protected:
    void SetUp() override
    {
        HardwareWindowTest::SetUp();
        // names() hands out a list that outlives the test. Terms in it are not reported as foreign
        // text, which is why they are appended before a window is checked.
        language_check::names() << kSharedTerms;
    }
    void TearDown() override
    {
        // Without this the terms would stay exempt in later tests of the same process. removeAll
        // drops each equal entry, so kSharedTerms should hold only terms that are not in the list
        // by themselves.
        for (const QString &term : kSharedTerms)
            language_check::names().removeAll(term);
        SetTextLanguage(0);
        HardwareWindowTest::TearDown();
    }

public:
    using HardwareWindowTest::projectOf;
    // The controller data base of the program's language, as the program opens it.
    TPlcDb *languageDb()
    {
        // Language value 0 is the Portuguese case of these tests; it uses the data base the base
        // fixture already opened from KORVELDB0416.hsf. Any other value leads to the English file.
        if (TextLanguage() == 0)
            return db.get();
        // Opened on the first English request and then kept, because the window receives only a
        // raw pointer and the fixture has to stay the owner.
        if (!englishDb)
            englishDb = std::make_unique<TPlcDb>(programFile(QStringLiteral("KORVELDB0409.hsf")));
        return englishDb.get();
    }
    std::unique_ptr<TPlcDb> englishDb;
    // Arguments for TfmSecurity. As members they exist longer than any window a test builds.
    uint8_t locked = 0;
    uint32_t mask = 0;
    // Value-initialised, so it starts out zeroed. TFmQAH870Acs gets its address, so it must not
    // become a local of the factory.
    CtrlConfigStruct config{};
};

// One row of the table: how to build a window and what to expect of it.
struct Window {
    // Goes into the failure trace and into the picture's file name, and is matched exactly against
    // the list of pictured windows. It is read as Latin-1, so keep it plain ASCII.
    const char *name;
    // UTF-8 text. The Portuguese window must have exactly this title, the English one any other,
    // so a window whose title is the same in both languages cannot be entered here as it stands.
    const char *portugueseTitle; // its title in Portuguese, as it always was
    // Builds a new window owned by the caller. The texts follow the language set at that moment,
    // so SetTextLanguage has to come first.
    std::function<std::unique_ptr<QDialog>(HardwareWindowLanguage &)> make;
};

// A new window is covered by adding a row; the test loop needs no change unless the window is also
// to be pictured. The same class may appear twice when the controller decides what it shows, as
// with TFmAppSet for 251 and 720.
const Window kWindows[] = {
    {"TFmEqpCfg", "Configuração do Equipamento",
     [](HardwareWindowLanguage &t) {
         // projectOf replaces the fixture's current program, which frees the project of an earlier
         // row. That works because the test destroys each window before it asks for the next one.
         return std::make_unique<TFmEqpCfg>(nullptr, t.projectOf(720, 107301000), t.languageDb());
     }},
    {"TFmAppSet first generation", "Setup do Programa",
     [](HardwareWindowLanguage &t) { return std::make_unique<TFmAppSet>(nullptr, t.projectOf(251, 102209000)); }},
    {"TFmAppSet third generation", "Setup do Programa",
     [](HardwareWindowLanguage &t) { return std::make_unique<TFmAppSet>(nullptr, t.projectOf(720, 107301000)); }},
    {"TfmSecurity", "Controle de acesso",
     [](HardwareWindowLanguage &t) {
         return std::make_unique<TfmSecurity>(nullptr, t.projectOf(720, 107301000), t.locked, t.mask);
     }},
    {"TFmGIWAcs", "Configuração do Módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TFmGIWAcs>(nullptr, 1, 1, nullptr); }},
    {"TFmQAH870Acs", "Especificação do módulos de rede",
     [](HardwareWindowLanguage &t) {
         return std::make_unique<TFmQAH870Acs>(nullptr, 7, 1, 1, nullptr, &t.config, true);
     }},
    {"YUB550", "Configuração do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmYub550>(nullptr, 0, 35, 1, nullptr, nullptr); }},
    {"QAV560", "Configuração do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmQav560>(nullptr, 0, 51, 1, nullptr, nullptr); }},
    {"WIQ170", "Configuração do módulo de I/O",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmWiq170>(nullptr, 0, 1, nullptr, nullptr); }},
    {"WIQ19X", "Configuração do módulo de I/O",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmWiq19X>(nullptr, 0, 1, nullptr, nullptr); }},
    {"KIQ161", "Status do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmKiq161>(nullptr, 0, 1, nullptr, nullptr); }},
    {"NYF340", "Status do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmNyf340>(nullptr, 0, 1, nullptr, nullptr); }},
    {"NYF341", "Status do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmNyf341>(nullptr, 0, 1, nullptr, nullptr); }},
    {"ZAW84X", "Status do módulo",
     [](HardwareWindowLanguage &) { return std::make_unique<TfmZaw84X>(nullptr, 0, 1, nullptr, nullptr); }},
};

// Portuguese words these windows use that the general list does not hold.
const QStringList kPortugueseWords = {
    QStringLiteral("valor"),    QStringLiteral("canal"),    QStringLiteral("canais"),   QStringLiteral("ganho"),
    QStringLiteral("amostras"), QStringLiteral("unidade"),  QStringLiteral("entrada"),  QStringLiteral("entradas"),
    QStringLiteral("gerador"),  QStringLiteral("modo"),     QStringLiteral("taxa"),     QStringLiteral("faixa"),
    QStringLiteral("teste"),    QStringLiteral("atualiza"), QStringLiteral("salva"),    QStringLiteral("nome"),
    QStringLiteral("tipo"),     QStringLiteral("tamanho"),  QStringLiteral("campos"),   QStringLiteral("modelo"),
    QStringLiteral("registros"), QStringLiteral("textos"),  QStringLiteral("cancela"),  QStringLiteral("visualiza"),
    QStringLiteral("ciclo"),    QStringLiteral("contador"), QStringLiteral("clona"),
    QStringLiteral("rede"),     QStringLiteral("dados"),    QStringLiteral("frequencia"),
    QStringLiteral("habilita"), QStringLiteral("paralisa"), QStringLiteral("controle"), QStringLiteral("pelo"),
    QStringLiteral("pela"),     QStringLiteral("sinal"),    QStringLiteral("subida"),   QStringLiteral("descida"),
    QStringLiteral("bloco"),    QStringLiteral("sem"),      QStringLiteral("simples"),
    QStringLiteral("trabalho"), QStringLiteral("propriedades"), QStringLiteral("elimina"), QStringLiteral("adiciona"),
    QStringLiteral("varredura"), QStringLiteral("inicial"), QStringLiteral("suporte"),  QStringLiteral("coletor"),
    QStringLiteral("aplicação"), QStringLiteral("programa"), QStringLiteral("confirmação"),
    QStringLiteral("falhas"),   QStringLiteral("alimentação"), QStringLiteral("médio"), QStringLiteral("saida"),
    QStringLiteral("nro"),     QStringLiteral("temperatura"), QStringLiteral("escala"),
    QStringLiteral("filtro"),   QStringLiteral("máx"),      QStringLiteral("mín"),      QStringLiteral("dutty"),
};

// Opens each window in English and in Portuguese and looks for texts of the other
// language; two of the larger windows are pictured in English, every button and label
// as wide as its text asks.
TEST_F(HardwareWindowLanguage, EveryHardwareWindowShowsItsTextsInTheProgramsLanguage)
{
    // Each entry must equal a Window::name letter for letter. A name that matches no row raises no
    // failure, its window is merely neither shown nor pictured.
    const QStringList pictured = {QStringLiteral("TFmQAH870Acs"), QStringLiteral("KIQ161"), QStringLiteral("TfmSecurity"),
                                  QStringLiteral("YUB550"), QStringLiteral("QAV560")};
    for (const language_check::Language *lang : {&language_check::kEnglish, &language_check::kPortuguese}) {
        // Set before the windows are made, since they take their texts while being built.
        SetTextLanguage(lang->text);
        // Compares addresses, not contents, so the loop must run over pointers to the language
        // objects themselves and not over copies.
        const bool english = lang == &language_check::kEnglish;
        for (const Window &win : kWindows) {
            SCOPED_TRACE(std::string(win.name) + " in " + lang->name);
            // Ends with each pass of the loop, so the window is gone before the next factory
            // replaces the project or the language changes.
            std::unique_ptr<QDialog> w = win.make(*this);
            ASSERT_TRUE(w);
            // The extra words are Portuguese, so they count as foreign only in English. For
            // Portuguese an empty list is passed, otherwise correct texts would be reported.
            const QStringList foreign =
                language_check::foreignTextsOfEveryKind(w.get(), *lang, english ? kPortugueseWords : QStringList());
            EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QStringLiteral(" | ")).toStdString();
            if (!english) {
                EXPECT_EQ(w->windowTitle(), QString::fromUtf8(win.portugueseTitle));
                continue;
            }
            // Proves only that the title changed; the foreign-text check above is what looks at
            // its wording.
            EXPECT_NE(w->windowTitle(), QString::fromUtf8(win.portugueseTitle));
            const QString name = QString::fromLatin1(win.name);
            if (!pictured.contains(name))
                continue;
            // Shown, a module window reads its module (here: none answers) and fills in
            // what depends on it: those texts follow the language too.
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            // Polls for up to ten seconds while events keep running, so the opening can finish.
            // Checking earlier could miss texts that are filled in only at its end.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !ModuleWait::Opening(w.get()); }, 10000));
            const QStringList shown =
                language_check::foreignTextsOfEveryKind(w.get(), *lang, kPortugueseWords);
            EXPECT_TRUE(shown.isEmpty()) << shown.join(QStringLiteral(" | ")).toStdString();
            // Finds the first tab widget below the window, or null. Without tabs the loop runs
            // once for the whole window; with three tabs it runs for pages 0 to 2.
            auto *tabs = w->findChild<QTabWidget *>();
            for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
                if (tabs)
                    tabs->setCurrentIndex(page);
                // Lets the newly chosen page be laid out, as the widths measured below would
                // otherwise be those from before the switch.
                QCoreApplication::processEvents();
                for (QWidget *c : w->findChildren<QWidget *>()) {
                    // Widgets on the other tab pages are not visible and may not have their final
                    // size yet, so each one is measured when its own page is in front.
                    if (c->isVisible() && (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLabel *>(c))) {
                        // A button 80 pixels wide whose minimum hint is 95 fails here, because its
                        // text would be cut. The object name tells which widget it was.
                        EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString();
                    }
                }
                // Name and page keep the pictures apart: the first page of KIQ161 becomes
                // hardware_window_english_KIQ161_page0.
                shot(w.get(), QStringLiteral("hardware_window_english_%1_page%2").arg(name).arg(page));
            }
        }
    }
}

} // namespace

namespace {

// A remote unit that cannot be recognised: the window's state names the failure in the
// program's language, as a text and not as the stored message with its kind.
// The YUB550's generator runs at a fixed duty cycle: its value sits in the generator's box
// on the row of its own name, in each language.
TEST_F(HardwareWindowLanguage, TheYub550sFixedDutyCycleIsNamedOnItsRow)
{
    // Looks the two labels up by object name, checks their texts, then asks the grid where they
    // sit. Renaming lbDutty or stDutty in the window breaks the lookup, whatever the texts say.
    for (const language_check::Language *lang : {&language_check::kPortuguese, &language_check::kEnglish}) {
        SCOPED_TRACE(lang->name);
        SetTextLanguage(lang->text);
        TfmYub550 w(nullptr, 0, 35, 1, nullptr, nullptr);
        auto *name = w.findChild<QLabel *>(QStringLiteral("lbDutty"));
        auto *value = w.findChild<QLabel *>(QStringLiteral("stDutty"));
        ASSERT_TRUE(name && value);
        // Language value 0 keeps the Portuguese label with its spelling as it is; only the English
        // one reads differently.
        EXPECT_EQ(name->text().toStdString(), lang->text == 0 ? "Dutty Cycle:" : "Duty cycle:");
        EXPECT_EQ(value->text().toStdString(), "50 %");
        // The cast gives null when the box is not laid out as a grid, which the assertion below
        // catches before the pointer is used.
        auto *grid = qobject_cast<QGridLayout *>(value->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        // The two rows start with different values so that positions never filled in cannot pass
        // as equal.
        int nameRow = -1, valueRow = -2, column = 0, span = 0;
        // Both spans go into the same variable because neither is looked at; only row and column
        // matter.
        grid->getItemPosition(grid->indexOf(name), &nameRow, &column, &span, &span);
        EXPECT_EQ(column, 0);
        // Reuses column, which still holds 0 from the name. It must become 1 here, so a value
        // label that is not in the grid fails the last check.
        grid->getItemPosition(grid->indexOf(value), &valueRow, &column, &span, &span);
        EXPECT_EQ(nameRow, valueRow);
        EXPECT_EQ(column, 1);
    }
}

// Replaces the unit's transport by one that fails, runs the opening by hand and compares the text
// in the state panel. No device and no running timer take part.
TEST_F(HardwareWindowLanguage, ARemoteUnitThatFailsToStartSaysWhyInTheProgramsLanguage)
{
    // The expected texts are complete, so anything added around the message, such as its kind,
    // makes the comparison fail.
    const struct {
        const language_check::Language *lang;
        const char *state;
    } cases[] = {
        {&language_check::kPortuguese, "Falha na Inicialização: parâmetros inválidos"},
        {&language_check::kEnglish, "Initialization failed: invalid parameters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang->name);
        SetTextLanguage(c.lang->text);
        TFmGIWAcs w(nullptr, 1, 1, nullptr);
        // Has to be in place before OpeningReads, which is what runs into the error. Each request
        // gets ErrInvalidParams and the reply array stays as it was.
        w.Unit()->Transport = [](int, const QByteArray &, QByteArray &) { return TGIWBasic::ErrInvalidParams; };
        w.OpeningReads();
        // Stops here if the opening did not end in Failed, since the panel text would then
        // describe another state.
        ASSERT_EQ(w.State(), TFmGIWAcs::Failed);
        // Called directly instead of waiting for the timer; the panel is read only after this
        // refresh.
        w.tmAtualizaTimer();
        EXPECT_EQ(w.pnEstado->text(), QString::fromUtf8(c.state));
    }
}

} // namespace
