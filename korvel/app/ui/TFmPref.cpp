/*
 * Builds the preferences dialog in code, fills its controls from the application preferences, the
 * debugger placement and the environment, and writes them back when it closes with OK. The
 * constructor creates the pages first, then translates them, decides which tabs are visible and
 * calls FormCreate to load the values. Flags and colours travel through tables in PreferenceRules
 * that pair an object name with a bit or a colour slot, so the names given while building are what
 * loading and storing rely on. Folder picks and an accepted developer code are written at once,
 * without waiting for OK.
 */
#include "korvel/app/ui/TFmPref.h"

#include "korvel/project/AppContext.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/AppPreferences.h"
#include "korvel/project/PreferenceRules.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/app/TGlobEnv.h"
#include "platform/Cp1252.h"
#include "support/PasswordText.h"
#include "support/Texts.h"
#include "support/ui/Controls.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/HelpIcon.h"
#include "support/ui/THtmlHelp.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Captions carry both languages in one literal, split by "||". They are read as UTF-8 so that the
// accented letters survive.
QString lang(const char *text)
{
    return SelectLanguageText(QString::fromUtf8(text));
}

// Red sits in the lowest byte and blue in the third; the top byte is ignored. For example
// 0x00FF8000 gives red 0, green 128, blue 255.
QColor fromWindows(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The inverse of fromWindows: red 0, green 128, blue 255 gives 0x00FF8000. Alpha is dropped and
// the top byte is always 0.
uint32_t toWindows(const QColor &c)
{
    return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16);
}

// A limit of 0 or less leaves the line edit's own default length in force and skips the call that
// announces the limit.
QLineEdit *makeEdit(QWidget *parent, const char *name, int limit)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (limit > 0) {
        e->setMaxLength(limit);
        SayLengthLimit(e);
    }
    return e;
}

// Tabs appear in the order of the calls. The page comes back without a layout; the build method
// that fills it installs one.
QWidget *makePage(QTabWidget *tabs, const char *name, const char *caption)
{
    auto *page = new QWidget(tabs);
    page->setObjectName(QString::fromLatin1(name));
    tabs->addTab(page, lang(caption));
    return page;
}

// Cuts the stored bytes at the first zero, unscrambles what is left and decodes it as code page
// 1252. A password that fills the whole array has no terminator, and then all of its bytes are
// used.
QString passwordText(const std::array<char, AppConfigStruct::PasswordSize> &stored)
{
    // The explicit size keeps the copy inside the array even when no zero byte ends it.
    QByteArray bytes(stored.data(), int(stored.size()));
    const qsizetype end = bytes.indexOf('\0');
    if (end >= 0)
        bytes.truncate(end);
    QByteArray plain;
    UnscramblePassword(bytes, plain);
    return platform::Cp1252::decode(plain);
}

} // namespace

TColourBox::TColourBox(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setFixedSize(44, 22);
    setCursor(Qt::PointingHandCursor);
}

// Only schedules a repaint; the new colour appears when the event loop delivers the paint event.
void TColourBox::setColour(const QColor &colour)
{
    m_colour = colour;
    update();
}

// Other mouse buttons do nothing. The handler is tested first because calling an empty
// std::function throws.
void TColourBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && OnMouseDown)
        OnMouseDown(this);
}

void TColourBox::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(contentsRect(), m_colour);
    // The painter must be finished before the base class opens its own on the same widget to draw
    // the sunken frame.
    p.end();
    QFrame::paintEvent(event);
}

// `program` and `help` may be null. The dialog keeps pointers to the environment, preferences and
// debugger placement and owns none of them, so they must outlive it.
TFmPref::TFmPref(QWidget *owner, TGlobEnv &env, AppContext &app, TAppProgram *program, THtmlHelp *help)
    : QDialog(owner)
    , m_prefs(app.Preferences)
    , m_debugger(app.Debugger)
    , m_program(program)
    , m_env(&env)
    , m_help(help)
{
    setObjectName(QStringLiteral("TFmPref"));
    setWindowTitle(lang("Preferências||Preferences"));
    setProperty("helpContext", HelpContext);

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    TabEnv = makePage(pc, "TabEnv", "Ambiente||Environment");
    TabProj = makePage(pc, "TabProj", "Projeto||Project");
    tbEditor = makePage(pc, "tbEditor", "Editor||Editor");
    tsLocalMMI = makePage(pc, "tsLocalMMI", "IHM Local||Local HMI");
    TabComp = makePage(pc, "TabComp", "Compilação||Compilation");
    tbPassw = makePage(pc, "tbPassw", "Senhas||Passwords");
    TabDebug = makePage(pc, "TabDebug", "_Debug||_Debug");
    TabCodeGen = makePage(pc, "TabCodeGen", "_CodeGen||_CodeGen");
    TabCfg = makePage(pc, "TabCfg", "_Cfg/Setup||_Cfg/Setup");
    // The password page is left out of this list; ShowDeveloperPages handles it by itself.
    m_developerPages = {TabDebug, TabCodeGen, TabCfg};

    // This page comes before the developer pages because buildDeveloperPages looks up the
    // LbOpenDebug label created here.
    buildEnvironmentPage();
    buildProjectPage();
    // Editor and terminal display colours.
    buildColourPage(tbEditor, 0, 10,
                    {"Fundo||Background", "Fundo da seleção||Selection background", "Linhas||Lines", "Cursor||Cursor",
                     "Textos||Texts", "Operandos||Operands", "Fundo dos operandos||Operand background",
                     "Caracteres dos operandos||Operand characters", "Fundo da documentação||Documentation background",
                     "Documentação||Documentation", "Linha ativa||Active line"});
    buildColourPage(tsLocalMMI, 11, 14,
                    {"Fundo do display||Display background", "Caracteres||Characters", "Fundo das tags||Tag background",
                     "Caracteres das tags||Tag characters"});
    buildCompilationPage();
    buildPasswordPage();
    buildDeveloperPages();
    buildButtons();

    // Runs once all pages and buttons exist, so the walk finds them in the tree. A non-zero result
    // is a message id; it is shown and the dialog still opens.
    const int translated = TranslateComponentTree(this);
    if (translated != 0)
        ShowMessageId(translated);
    pc->setCurrentIndex(0);

    // Page visibility.
    const bool projectOpen = m_program && m_program->IsProjectOpen();
    // The descriptor is read only after the open-project test has passed, since `m_program` may be
    // null.
    const bool integratedTerminal = projectOpen && m_program->Descriptor().ctrl.modelCode == 500;
    // Hiding a tab or box does not remove it: FormCreate and FormCloseQuery still find hidden
    // controls by name, so their values are loaded and stored as usual.
    pc->setTabVisible(tabIndex(tsLocalMMI), integratedTerminal);
    flagBox("CbModelAl")->setVisible(integratedTerminal);
    ShowDeveloperPages(m_prefs->DeveloperMode != 0);
    // The labels are filled even while their tab is hidden, so unlocking developer mode later only
    // has to show the page. Without an open project they stay empty.
    if (projectOpen) {
        stLadderPassw->setText(passwordText(m_program->Descriptor().projectPassword));
        stDevicePassw->setText(passwordText(m_program->Descriptor().appPassword));
    }
    // The list is shifted by one to make room for the automatic entry: -1 selects item 0, 0
    // selects item 1, 1 selects item 2. Values outside that range are clamped to the nearest item.
    // The box is disabled and is not read back on closing.
    cbLang->setCurrentIndex(std::clamp(m_env->TextLanguage + 1, 0, cbLang->count() - 1));
    // Has to follow the page building, because it finds the colour and flag boxes by object name.
    FormCreate();
    resize(660, 460);
}

// The object name is the key by which flagBox finds the box again, so it must match the name used
// in PreferenceRules::FlagBoxes or in the click handlers.
QCheckBox *TFmPref::makeFlag(QWidget *page, const char *name, const char *caption)
{
    auto *box = new QCheckBox(lang(caption), page);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

TColourBox *TFmPref::makeColourBox(QWidget *page, const char *name)
{
    auto *box = new TColourBox(page);
    box->setObjectName(QString::fromLatin1(name));
    // All colour boxes share one handler, which receives the box that was clicked.
    box->OnMouseDown = [this](TColourBox *b) { ShCol0MouseDown(b); };
    return box;
}

// A label that heads a section; a double click on any of them goes to LbOpenDebugDblClick.
QLabel *TFmPref::addSectionLabel(QWidget *page, const char *name, const char *caption)
{
    auto *label = new QLabel(lang(caption), page);
    label->setObjectName(QString::fromLatin1(name));
    // QLabel has no double-click signal, so the dialog watches the label's events; eventFilter
    // checks the sender against `m_sectionLabels`.
    label->installEventFilter(this);
    m_sectionLabels << label;
    return label;
}

void TFmPref::buildEnvironmentPage()
{
    auto *form = new QFormLayout(TabEnv);
    EdFirm = makeEdit(TabEnv, "EdFirm", 63);
    EdResp = makeEdit(TabEnv, "EdResp", 63);
    EdTemplate = makeEdit(TabEnv, "EdTemplate", 63);
    // No length limit is set here, unlike the other edits, which stop at 63 characters.
    EdPrjFolder = makeEdit(TabEnv, "EdPrjFolder", 0);
    edEditor = makeEdit(TabEnv, "edEditor", 63);
    BtModel = new QPushButton(QStringLiteral("..."), TabEnv);
    BtModel->setObjectName(QStringLiteral("BtModel"));
    BtSel = new QPushButton(QStringLiteral("..."), TabEnv);
    BtSel->setObjectName(QStringLiteral("BtSel"));
    for (QPushButton *b : {BtModel, BtSel})
        b->setFixedWidth(32);
    connect(BtModel, &QPushButton::clicked, this, &TFmPref::BtModelClick);
    connect(BtSel, &QPushButton::clicked, this, &TFmPref::BtSelClick);
    auto withButton = [](QLineEdit *edit, QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit, 1);
        row->addWidget(button);
        return row;
    };
    cbLang = new QComboBox(TabEnv);
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->addItems({lang("Automático||Automatic"), QStringLiteral("Português"), QStringLiteral("English")});
    cbLang->setEnabled(false);
    // This box has its own member because it is stored in the environment; the flag boxes below it
    // are reached by name only.
    cbLast = makeFlag(TabEnv, "cbLast", "Abre o último projeto ao iniciar||Open the last project at start-up");
    form->addRow(addSectionLabel(TabEnv, "LbOpenDebug", "Identificação||Identification"));
    form->addRow(lang("Empresa:||Company:"), EdFirm);
    form->addRow(lang("Responsável:||Responsible:"), EdResp);
    form->addRow(lang("Pasta de modelos:||Template folder:"), withButton(EdTemplate, BtModel));
    form->addRow(lang("Pasta de projetos:||Projects folder:"), withButton(EdPrjFolder, BtSel));
    form->addRow(lang("Editor de documentação:||Documentation editor:"), edEditor);
    form->addRow(lang("Idioma:||Language:"), cbLang);
    form->addRow(cbLast);
    form->addRow(makeFlag(TabEnv, "CbAskRun", "Confirma a execução do controlador||Confirm starting the controller"));
    form->addRow(makeFlag(TabEnv, "CbAskStop", "Confirma a parada do controlador||Confirm stopping the controller"));
    form->addRow(makeFlag(TabEnv, "CbModelAl", "Notifica mudança do modo de operação||Notify operating mode changes"));
}

// Project panel, hints and debugger display.
void TFmPref::buildProjectPage()
{
    auto *grid = new QGridLayout(TabProj);
    grid->addWidget(addSectionLabel(TabProj, "Label27", "Painel do projeto||Project panel"), 0, 0, 1, 2);
    grid->addWidget(new QLabel(lang("Fundo||Background"), TabProj), 1, 0);
    grid->addWidget(makeColourBox(TabProj, "Col8"), 1, 1);
    grid->addWidget(new QLabel(lang("Texto||Text"), TabProj), 2, 0);
    grid->addWidget(makeColourBox(TabProj, "Col9"), 2, 1);
    grid->addWidget(makeFlag(TabProj, "CbENoCmdH", "Editor sem dicas de comandos||Editor without command hints"), 3, 0, 1, 2);
    grid->addWidget(makeFlag(TabProj, "CbENoElmH", "Editor sem dicas de elementos||Editor without element hints"), 4, 0, 1, 2);
    grid->addWidget(makeFlag(TabProj, "CbDNoCmdH", "Depurador sem dicas de comandos||Debugger without command hints"), 5, 0, 1, 2);
    CbHighFloat = new QComboBox(TabProj);
    CbHighFloat->setObjectName(QStringLiteral("CbHighFloat"));
    CbLowFloat = new QComboBox(TabProj);
    CbLowFloat->setObjectName(QStringLiteral("CbLowFloat"));
    CbRefreshSpeed = new QComboBox(TabProj);
    CbRefreshSpeed->setObjectName(QStringLiteral("CbRefreshSpeed"));
    // The text grows by one decimal per turn: "0", "0.0", "0.00" and so on, so an item's index
    // equals its number of decimals. The list for large reals stops earlier, after HighFloatItems
    // entries.
    QString decimals = QStringLiteral("0");
    for (int i = 0; i < PreferenceRules::LowFloatItems; ++i) {
        if (i < PreferenceRules::HighFloatItems)
            CbHighFloat->addItem(decimals);
        CbLowFloat->addItem(decimals);
        decimals += i == 0 ? QStringLiteral(".0") : QStringLiteral("0");
    }
    // Items follow the index order of RefreshValue, since the selected index is what FormCreate
    // sets through RefreshIndex and FormCloseQuery hands to StoreDebuggerOptions.
    for (int i = 0; i < PreferenceRules::RefreshItems; ++i)
        CbRefreshSpeed->addItem(QStringLiteral("%1 ms").arg(PreferenceRules::RefreshValue(i)));
    grid->addWidget(new QLabel(lang("Reais a partir de 10:||Reals of 10 and above:"), TabProj), 6, 0);
    grid->addWidget(CbHighFloat, 6, 1);
    grid->addWidget(new QLabel(lang("Reais abaixo de 10:||Reals below 10:"), TabProj), 7, 0);
    grid->addWidget(CbLowFloat, 7, 1);
    grid->addWidget(new QLabel(lang("Atualização do depurador:||Debugger refresh:"), TabProj), 8, 0);
    grid->addWidget(CbRefreshSpeed, 8, 1);
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(2, 1);
}

// A page of colours ShCol<first>..ShCol<last>, one captioned row each.
void TFmPref::buildColourPage(QWidget *page, int first, int last, const std::vector<const char *> &captions)
{
    auto *grid = new QGridLayout(page);
    // `captions` needs at least last - first + 1 entries; nothing checks this. With first 11 and
    // last 14, row 0 pairs caption 0 with ShCol11 and row 3 pairs caption 3 with ShCol14.
    for (int i = first; i <= last; ++i) {
        const int row = i - first;
        grid->addWidget(new QLabel(lang(captions[size_t(row)]), page), row, 0);
        // The temporary name lives until the end of this statement, which is enough because
        // makeColourBox copies it into a QString.
        grid->addWidget(makeColourBox(page, qPrintable(QStringLiteral("ShCol%1").arg(i))), row, 1);
    }
    grid->setRowStretch(last - first + 1, 1);
    grid->setColumnStretch(2, 1);
}

void TFmPref::buildCompilationPage()
{
    auto *box = new QVBoxLayout(TabComp);
    box->addWidget(addSectionLabel(TabComp, "Label29", "Compilação||Compilation"));
    auto *disComp = makeFlag(TabComp, "CbDisComp", "Desabilita compilação e geração de código||Disable compilation and code generation");
    auto *dateIgnore = makeFlag(TabComp, "CbDateIgnore", "Ignora consistencia de datas (força compilação)||Ignore dates (always compile)");
    // The `clicked` signal fires on user action but not on setChecked, so loading the flags in
    // FormCreate does not trigger the handlers, and one handler clearing the other box does not
    // start a chain.
    connect(disComp, &QCheckBox::clicked, this, &TFmPref::CbDisCompClick);
    connect(dateIgnore, &QCheckBox::clicked, this, &TFmPref::CbDateIgnoreClick);
    box->addWidget(disComp);
    box->addWidget(dateIgnore);
    box->addWidget(makeFlag(TabComp, "CbODub", "Não testa saídas duplicadas||No duplicate-output test"));
    box->addWidget(makeFlag(TabComp, "CbRDub", "Não testa contatos duplicados||No duplicate-contact test"));
    box->addWidget(makeFlag(TabComp, "CbECK", "Não valida elementos em blocos lógicos||No element check in logic blocks"));
    box->addStretch(1);
}

void TFmPref::buildPasswordPage()
{
    auto *form = new QFormLayout(tbPassw);
    stLadderPassw = new QLabel(tbPassw);
    stLadderPassw->setObjectName(QStringLiteral("stLadderPassw"));
    stDevicePassw = new QLabel(tbPassw);
    stDevicePassw->setObjectName(QStringLiteral("stDevicePassw"));
    // Lets the user select the text with the mouse and copy it.
    for (QLabel *l : {stLadderPassw, stDevicePassw})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(lang("Senha do projeto:||Project password:"), stLadderPassw);
    form->addRow(lang("Senha do controlador:||Controller password:"), stDevicePassw);
}

// Developer pages; only the FIFO base listing acts.
void TFmPref::buildDeveloperPages()
{
    auto *box = new QVBoxLayout(TabDebug);
    // Gives null unless buildEnvironmentPage has already run.
    LbOpenDebug = findChild<QLabel *>(QStringLiteral("LbOpenDebug"));
    PDebMemo = new QPlainTextEdit(TabDebug);
    PDebMemo->setObjectName(QStringLiteral("PDebMemo"));
    PDebMemo->setReadOnly(true);
    PDebMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->addWidget(PDebMemo);
    auto *codeGen = new QVBoxLayout(TabCodeGen);
    codeGen->addWidget(new QLabel(lang("Sem opções nesta versão||No options in this version"), TabCodeGen));
    codeGen->addStretch(1);
    auto *cfg = new QVBoxLayout(TabCfg);
    cfg->addWidget(addSectionLabel(TabCfg, "Label30", "Bases do controlador||Controller bases"));
    btFifos = new QPushButton(lang("Base de Fifos||FIFO base"), TabCfg);
    btFifos->setObjectName(QStringLiteral("btFifos"));
    connect(btFifos, &QPushButton::clicked, this, &TFmPref::btFifosClick);
    CfgMemo = new QPlainTextEdit(TabCfg);
    CfgMemo->setObjectName(QStringLiteral("CfgMemo"));
    CfgMemo->setReadOnly(true);
    CfgMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    cfg->addWidget(btFifos, 0, Qt::AlignLeft);
    cfg->addWidget(CfgMemo, 1);
}

void TFmPref::buildButtons()
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("BtOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("BtCancel"));
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("BtHelp"));
    UseHelpIcon(buttons->button(QDialogButtonBox::Help));
    // Both accept and reject end in the virtual done, which is where the controls get stored.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Shared by the Help button and the platform's help key. Without a help object both do
    // nothing.
    const auto showHelp = [this] {
        if (m_help)
            m_help->ShowContext(0, HelpContext);
    };
    connect(buttons, &QDialogButtonBox::helpRequested, this, showHelp);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, showHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pc, 1);
    layout->addWidget(buttons);
}

// Looks the index up on each call, so callers do not depend on tab order. Hidden tabs keep their
// index.
int TFmPref::tabIndex(QWidget *page) const
{
    return pc->indexOf(page);
}

// Searches the whole dialog and returns null for an unknown name. The callers here use the result
// without a test, so a flag added to the table needs a box of the same name.
QCheckBox *TFmPref::flagBox(const char *name) const
{
    return findChild<QCheckBox *>(QString::fromLatin1(name));
}

// As with flagBox, an unknown name gives null, and the loops over ColourBoxes dereference the
// result directly.
TColourBox *TFmPref::colourBox(const char *name) const
{
    return findChild<TColourBox *>(QString::fromLatin1(name));
}

// Called by the constructor with the stored mode, and with true once the access code has been
// accepted.
void TFmPref::ShowDeveloperPages(bool shown)
{
    for (QWidget *page : m_developerPages)
        pc->setTabVisible(tabIndex(page), shown);
    // The project passwords are shown in clear: developer mode only.
    pc->setTabVisible(tabIndex(tbPassw), shown);
}

// Overwrites whatever the user has changed in these controls, so calling it again discards unsaved
// edits. The language box and the password labels are set by the constructor instead.
void TFmPref::FormCreate()
{
    for (const PreferenceRules::ColourBox &c : PreferenceRules::ColourBoxes)
        colourBox(c.name)->setColour(fromWindows(m_prefs->Colours[size_t(c.colour)]));
    // Shows the flags in effect now, which can differ from StoredFlags while a project is open;
    // see the end of FormCloseQuery.
    for (const PreferenceRules::FlagBox &f : PreferenceRules::FlagBoxes)
        flagBox(f.name)->setChecked((m_prefs->EffectiveFlags & f.bit) != 0);
    const DebuggerPlacement &debugger = *m_debugger;
    CbRefreshSpeed->setCurrentIndex(PreferenceRules::RefreshIndex(debugger.RefreshMs));
    CbLowFloat->setCurrentIndex(PreferenceRules::LowFloatIndex(debugger.SmallRealFormat));
    CbHighFloat->setCurrentIndex(PreferenceRules::HighFloatIndex(debugger.LargeRealFormat));
    EdFirm->setText(m_prefs->DefaultCompany);
    EdResp->setText(m_prefs->DefaultResponsible);
    edEditor->setText(m_prefs->DocEditor);
    EdTemplate->setText(m_env->TemplateDir);
    EdPrjFolder->setText(m_env->ProjectsDir);
    cbLast->setChecked(m_env->OpenLastProject != 0);
}

// Every way of ending the dialog through accept or reject passes here. Storing comes before the
// base call, so code connected to the dialog's finished or accepted signals already sees the new
// values.
void TFmPref::done(int result)
{
    FormCloseQuery(result);
    QDialog::done(result);
}

// Cannot keep the dialog open: a refused projects folder is reported, the previous one stays, and
// the rest is stored anyway.
void TFmPref::FormCloseQuery(int result)
{
    if (result != QDialog::Accepted)
        return;
    for (const PreferenceRules::ColourBox &c : PreferenceRules::ColourBoxes)
        m_prefs->Colours[size_t(c.colour)] = toWindows(colourBox(c.name)->colour());
    PreferenceRules::StoreDebuggerOptions(CbRefreshSpeed->currentIndex(), CbLowFloat->currentIndex(),
                                          CbHighFloat->currentIndex(), *m_debugger);
    m_prefs->DefaultCompany = AppPreferences::fit(EdFirm->text(), AppPreferences::CompanySize);
    m_prefs->DefaultResponsible = AppPreferences::fit(EdResp->text(), AppPreferences::ResponsibleSize);
    m_prefs->DocEditor = AppPreferences::fit(edEditor->text(), AppPreferences::DocEditorSize);
    m_env->TemplateDir = EdTemplate->text();
    m_env->OpenLastProject = cbLast->isChecked() ? 1 : 0;

    // The separator is added before the check and the comparison, so both see the same form of the
    // path. An empty edit is kept empty.
    QString folder = EdPrjFolder->text();
    if (!folder.isEmpty())
        folder = WithSeparator(folder);
    // A folder that passes the check but does not exist leads to a question. On Yes it is created,
    // and if that fails the previous folder is kept and message 30073 shown. On any other answer
    // the path is stored although the folder is still missing.
    if (PreferenceRules::CheckProjectsFolder(folder) != 0) {
        ShowMessageId(PreferenceRules::ErrProjectsFolder);
        folder = m_env->ProjectsDir;
    } else if (!folder.isEmpty() && !QDir(folder).exists() && ShowMessageId(32010) == MrYes) {
        if (!QDir().mkpath(folder)) {
            folder = m_env->ProjectsDir;
            ShowMessageId(30073);
        }
    }
    if (folder != m_env->ProjectsDir)
        m_env->ProjectsDir = folder;

    // The value is rebuilt from zero, so a bit that has no box in the table ends up cleared.
    uint32_t flags = 0;
    for (const PreferenceRules::FlagBox &f : PreferenceRules::FlagBoxes)
        if (flagBox(f.name)->isChecked())
            flags |= f.bit;
    m_prefs->EffectiveFlags = flags;
    // With a project open the choice changes only the flags in effect; the stored flags are
    // replaced only when none is open.
    if (!m_program || !m_program->IsProjectOpen())
        m_prefs->StoredFlags = flags;
}

// Checks first, so a refused folder leaves both the environment and the edit untouched. An
// accepted one goes into the environment at once, and closing with Cancel does not take it back.
int TFmPref::SetProjectsFolder(const QString &folder)
{
    const int rc = PreferenceRules::CheckProjectsFolder(folder);
    if (rc != 0) {
        ShowMessageId(rc);
        return rc;
    }
    m_env->ProjectsDir = folder;
    EdPrjFolder->setText(folder);
    return 0;
}

// Works like SetProjectsFolder, including the immediate write, but with the template folder's own
// check.
int TFmPref::SetTemplateFolder(const QString &folder)
{
    const int rc = PreferenceRules::CheckTemplateFolder(folder);
    if (rc != 0) {
        ShowMessageId(rc);
        return rc;
    }
    m_env->TemplateDir = folder;
    EdTemplate->setText(folder);
    return 0;
}

void TFmPref::BtSelClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, LoadText(62502), EdPrjFolder->text(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty result means the user cancelled the picker; the current folder then stays.
    if (!folder.isEmpty())
        SetProjectsFolder(WithSeparator(folder));
}

void TFmPref::BtModelClick()
{
    // The picker starts from the text in the edit, which may have been typed and not stored yet.
    const QString folder = QFileDialog::getExistingDirectory(this, LoadText(62503), EdTemplate->text(),
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty())
        SetTemplateFolder(WithSeparator(folder));
}

// The choice changes only the box; the preferences receive it in FormCloseQuery. Cancelling the
// colour dialog leaves the box as it was.
void TFmPref::ShCol0MouseDown(TColourBox *box)
{
    QColorDialog dialog(box->colour(), this);
    dialog.setObjectName(QStringLiteral("ColourDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() == QDialog::Accepted)
        box->setColour(dialog.selectedColor());
}

// Keeps the two options from being ticked together by the user: ticking this one clears the other.
// Unticking changes nothing else, so both may be off.
void TFmPref::CbDateIgnoreClick()
{
    if (flagBox("CbDateIgnore")->isChecked())
        flagBox("CbDisComp")->setChecked(false);
}

// The mirror of CbDateIgnoreClick.
void TFmPref::CbDisCompClick()
{
    if (flagBox("CbDisComp")->isChecked())
        flagBox("CbDateIgnore")->setChecked(false);
}

// Takes the code from DeveloperCodePrompt when one is set, otherwise from a password input box. A
// code that fails the check ends the method without a message.
void TFmPref::LbOpenDebugDblClick()
{
    QString code;
    if (DeveloperCodePrompt) {
        code = DeveloperCodePrompt();
    } else {
        bool ok = false;
        code = QInputDialog::getText(this, windowTitle(), lang("Código de acesso:||Access code:"), QLineEdit::Password,
                                     QString(), &ok);
        // `ok` tells a cancelled prompt apart from an empty code, which would still go to the
        // check.
        if (!ok)
            return;
    }
    if (!PreferenceRules::CheckDeveloperCode(code, m_prefs->DeveloperCodeHash))
        return;
    // Written straight to the preferences, so it holds even if the dialog is then cancelled; the
    // constructor reads it to decide whether the pages show.
    m_prefs->DeveloperMode = 1;
    ShowDeveloperPages(true);
}

void TFmPref::btFifosClick()
{
    QByteArray wire;
    // With no reader set the status is -1 and `wire` stays empty; FifoBaseListing turns status and
    // bytes into the lines shown, replacing the previous listing.
    const int rc = FifoBaseReader ? FifoBaseReader(wire) : -1;
    CfgMemo->setPlainText(PreferenceRules::FifoBaseListing(rc, wire).join(QLatin1Char('\n')));
}

bool TFmPref::eventFilter(QObject *watched, QEvent *event)
{
    // The cast pointer is only compared with the list entries, never dereferenced, so it does not
    // matter if `watched` is some other kind of object. Returning true stops the double click from
    // reaching the label.
    if (event->type() == QEvent::MouseButtonDblClick && m_sectionLabels.contains(static_cast<QWidget *>(watched))) {
        LbOpenDebugDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
