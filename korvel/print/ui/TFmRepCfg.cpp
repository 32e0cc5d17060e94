/*
 * Edits the report options through check boxes spread over four tabs. The constructor builds the
 * tabs from tables of rows, sets each box from its option and records it under the option's index.
 * Nothing is written to the options until OK, when accept goes through that index and copies the
 * boxes back. The caller's options are held by reference, so they must outlive the dialog.
 */
#include "korvel/print/ui/TFmRepCfg.h"

#include "support/Texts.h"
#include "support/ui/FormTranslation.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Picks one language from a UTF-8 literal that holds both, parted by "||".
QString lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

// One check box: `option` indexes both the options and Boxes, `name` becomes the object name, and
// `caption` holds both languages.
struct BoxRow
{
    int option;
    const char *name;
    const char *caption;
};

} // namespace

TFmRepCfg::TFmRepCfg(QWidget *owner, TReportOptions &options, bool terminalTab) : QDialog(owner), m_options(options)
{
    setObjectName(QStringLiteral("FmRepCfg"));
    setWindowTitle(lang("Configuração do Relatório||Report Setup"));
    setProperty("helpContext", 40250);
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("PgRepCfg"));
    Pages->setUsesScrollButtons(false); // every tab in sight
    layout->addWidget(Pages);

    // Builds one tab with a box for each row, in the order given. Besides returning the tab it
    // fills Boxes, which accept depends on: an option that appears in no row has no box and cannot
    // be changed here.
    auto page = [this](const char *name, const char *caption, std::initializer_list<BoxRow> rows) {
        auto *tab = new QWidget(Pages);
        tab->setObjectName(QString::fromLatin1(name));
        auto *box = new QVBoxLayout(tab);
        for (const BoxRow &row : rows) {
            auto *check = new QCheckBox(lang(row.caption), tab);
            check->setObjectName(QString::fromLatin1(row.name));
            check->setChecked(m_options[size_t(row.option)]);
            box->addWidget(check);
            Boxes[size_t(row.option)] = check;
        }
        box->addStretch();
        Pages->addTab(tab, lang(caption));
        return tab;
    };
    using namespace ReportOption;
    TsGlobal = page("TsGlobal", "Global||Global",
                    {{TitlePage, "CbPRosto", "Página de entrada||Title page"},
                     {ModuleConfiguration, "CbModCfg", "Configuração dos módulos||Module configuration"},
                     {CrossReference, "cbCross", "Tabela de referência cruzada||Cross-reference table"}});
    TsDatabase = page("TsDatabase", "Base de Dados||Database",
                      {{DescriptionsR, "CbDescR", "Contatos auxiliares||Auxiliary contacts"},
                       {DescriptionsM, "CbDescM", "Memórias Inteiras||Integer memories"},
                       {DescriptionsD, "CbDescD", "Memórias Reais||Real memories"},
                       {DescriptionsL, "cbDescL", "Memórias Longas||Long memories"},
                       {DescriptionsX, "CbDescX", "Variávies Texto||Text variables"},
                       {ConstantsK, "CbTabK", "Constantes Inteiras||Integer constants"},
                       {ConstantsY, "CbTabY", "Constantes Longas||Long constants"},
                       {ConstantsQ, "CbTabQ", "Constantes Reais||Real constants"},
                       {ConstantsW, "CbTabW", "Contantes Texto||Text constants"},
                       {NvramBase, "CbNVRAM", "Base não volátil||Non-volatile base"},
                       {SpecialBlocks, "CbEspec", "Blocos Especiais||Special blocks"}});
    TsLadder = page("TsLadder", "Diagrama Ladder||Ladder Diagram",
                    {{Ladder, "CbLadder", "Listagem do programa ladder||Ladder program listing"},
                     {LadderBlackAndWhite, "CbBlackWhite", "Impressão em preto e branco||Black and white printing"},
                     {LadderTags, "CbShowTags", "Imprime Tag´s||Print tags"},
                     {LadderDocumentation, "CbShowDocs", "Imprime documentação ladder||Print ladder documentation"},
                     {NoLineNumbers, "cbInhibitLogic", "Desabilita nro. de lógicas||No line numbers"}});
    TsTerminal = page("TsTerminal", "IHM Integrada||Integrated HMI",
                      {{TerminalMessagesR, "CbIdentR", "Mensagens de Contatos||Contact messages"},
                       {TerminalMessagesM, "CbIdentM", "Mensagens de memórias inteiras||Integer memory messages"},
                       {TerminalMessagesD, "CbIdentD", "Mensagens de memórias reais||Real memory messages"},
                       {TerminalScreens, "CbEvent", "Variáveis / Informação||Variables / Information"}});
    // The report has no content for the special blocks: not offered.
    Boxes[SpecialBlocks]->setEnabled(false);
    // The hidden box stays in Boxes with the value it was given, so OK writes that option back
    // unchanged.
    Boxes[SpecialBlocks]->setVisible(false);
    // removeTab takes the page out of sight but does not delete it. Its boxes still exist and keep
    // their values, so accept can read them without a special case.
    if (!terminalTab)
        Pages->removeTab(Pages->indexOf(TsTerminal));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Works from the dialog down, so it comes after the tabs and buttons have been added.
    TranslateComponentTree(this);
    Pages->setCurrentIndex(0);
}

void TFmRepCfg::accept()
{
    // An option without a box has a null entry and keeps its value. The options are written before
    // the base class closes the dialog, so they are already up to date when the caller gets the
    // result.
    for (int i = 0; i < ReportOptionCount; ++i)
        if (Boxes[size_t(i)])
            m_options[size_t(i)] = Boxes[size_t(i)]->isChecked();
    QDialog::accept();
}
