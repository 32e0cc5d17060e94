/*
 * Builds and runs the main window of an editor for panel projects: its actions, menus, status bar,
 * project tree and editor pages, together with the settings file and the workspace behind them.
 * The constructor makes the actions first, because the menus look them up by name, then FormCreate
 * reads the settings and SetupWorkspace creates the workspace, tree and editors. Opening, saving,
 * closing and communication requests are posted as messages and carried out in event(), after the
 * caller has returned. The first show starts a timer whose first tick works through the command
 * line and the last project; later ticks look after the port. Closing may take two passes, since
 * an open port is shut first, and the destructor takes things down in a fixed order because
 * editors and tree point into the workspace.
 */
#include "ombrel/ui/TFmOmbrelMain.h"

#include "comm/SerialDeviceMap.h"
#include "comm/TController.h"
#include "comm/TMplComPort.h"
#include "comm/TVelmScpPort.h"
#include "ombrel/ComInterf.h"
#include "ombrel/ItemFind.h"
#include "ombrel/OPBase.h"
#include "ombrel/OPModel.h"
#include "ombrel/OPPreferences.h"
#include "ombrel/OPProject.h"
#include "ombrel/PanelFailure.h"
#include "ombrel/TGlobEnv.h"
#include "ombrel/ui/DisplayWindow.h"
#include "ombrel/ui/ItemEditors.h"
#include "ombrel/ui/OmbrelClipboard.h"
#include "ombrel/ui/OmbrelIcons.h"
#include "ombrel/ui/OmbrelTreePanel.h"
#include "platform/FilePaths.h"
#include "platform/MessageChannel.h"
#include "platform/MessageEvent.h"
#include "platform/SystemError.h"
#include "support/TFNameList.h"
#include "support/TFileMannager.h"
#include "support/TIniDataBase.h"
#include "support/UserSettingsFile.h"
#include "support/Texts.h"
#include "support/ui/DisabledReasons.h"
#include "support/ui/FormTranslation.h"
#include "support/ui/ModelPicture.h"
#include "support/ui/TAboutPanel.h"
#include "support/ui/HelpKey.h"
#include "support/ui/THtmlHelp.h"
#include "support/ui/WindowPlacement.h"
#include "support/ui/TTrafficLight.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QShortcut>
#include <QHeaderView>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace {

// The two main sections of the settings file. Window bounds, station and communication choices are
// kept under the first; project paths, the program seed, column widths and the display position
// under the second.
const QString kMain = QStringLiteral("MAIN_SESSION");
const QString kApp = QStringLiteral("APPLICATION_SESSION");
// The device each COM number opens, as the user set it in the communication settings.
const QString kSerialDevices = QStringLiteral("SERIAL_DEVICES");
// The communication settings file that settings naming none use.
const QString kDefaultComFile = QStringLiteral("OMBREL.PSF");

// One row per action. The name becomes the object name and the key by which Action() finds it, so
// renaming a row means changing the menu lists, the help contexts and the connections too. A tag
// of 0 leaves the component tag unset, and an empty shortcut sets none.
struct ActionDef {
    const char *name;
    int tag;
    const char *caption; // designed Portuguese caption
    const char *shortcut;
};

// Actions of the menus and the tool bar; the designed captions stay in Portuguese,
// the tags give the other languages.
const ActionDef kActions[] = {
    {"AcNew", 55654, "Novo...", "Ctrl+N"},
    {"AcOpen", 55656, "Abrir...", "Ctrl+O"},
    {"acImport", 55673, "Importar...", ""},
    {"AcSave", 55658, "Salvar", "Ctrl+S"},
    {"AcSaveAs", 55660, "Salvar como...", ""},
    {"acClose", 55671, "Fechar", ""},
    {"AcEnd", 55664, "&Encerrar", ""},
    {"acSintaxCheck", 55648, "Consiste Programa", "F8"},
    {"acCompile", 55650, "Compila", ""},
    {"acCompileAndLoad", 55644, "&Compila e Carrega Programa", "F9"},
    {"acPassword", 55652, "Gerencia de Senhas", "F10"},
    {"acLoadProg", 55638, "Carrega Arquivo de &Programa", ""},
    {"acDelProg", 55642, "&Elimina Programa", ""},
    {"acReinitProgram", 55646, "&Reinicializa Programa", ""},
    {"acLoadFirmware", 55640, "Carrega  &Firmware", ""},
    {"acConnect", 55677, "Conecta", "F2"},
    {"acCfgPc", 55679, "Comunicação com o Computador", ""},
    {"acCfgCtrl", 55681, "Comunicação do Dispositivo Remoto", ""},
    {"acComTest", 55683, "Teste de Comunicação", ""},
    {"acFindEthDev", 55687, "Configuração Ethernet do Dispositivo", ""},
    {"AcHelp", 55675, "&Auxílio", "F1"},
    {"AcInfo", 55676, "Informações sobre o Produto", ""},
    {"acWeb", 0, "", ""},
    {"acMail", 0, "", ""},
    {"AcPreview", 55666, "Visualizar Impressão", ""},
    {"AcPrint", 0, "Imprimir", "Ctrl+P"},
    {"AcPrintSetup", 55668, "Configurar Impressora", ""},
    {"AcPrintConfig", 55670, "Configurar Relatório", ""},
    {"AcRestoreApp", 58720, "Abre Projeto", ""},
    // Tree actions, tags 55611..55637 in this order.
    {"acAddField", 55611, "Adiciona Campo", ""},
    {"acAddCommand", 55612, "Adiciona Comando", ""},
    {"acDelCommand", 55613, "Elimina Comando", ""},
    {"acAddTag", 55614, "Adiciona Tag", ""},
    {"acDelTag", 55615, "Elimina Tag", ""},
    {"acAddScreen", 55616, "Adiciona Tela", ""},
    {"acDelScreen", 55617, "Elimina Tela", ""},
    {"acDelField", 58721, "Elimina Campo", ""},
    {"acAddTagGroup", 55619, "Adiciona Grupo de Tags", ""},
    {"acDelTagGroup", 55620, "Elimina Grupo de Tags", ""},
    {"acAddTList", 55621, "Adiciona Lista de Textos", ""},
    {"acDelTList", -1, "Elimina Lista de Textos", ""},
    {"acAddText", 55623, "Adiciona Texto", ""},
    {"acDelText", 55624, "Elimina Texto", ""},
    {"acUpField", 55625, "Move Campo para Cima", ""},
    {"acDownField", 55626, "Move Campo para Baixo", ""},
    {"acAddMacro", 55627, "Adiciona Macro", ""},
    {"acDelMacro", 55628, "Elimina Macro", ""},
    {"acAddMacroCmd", 55629, "Adiciona Comando na Macro", ""},
    {"acDelMacroCmd", 55630, "Elimina Comando da Macro", ""},
    {"acAddAlarmTag", 55631, "Adiciona Tag de Alarme", ""},
    {"acDelAlarmTag", 55632, "Elimina Tag de Alarme", ""},
    {"acAddAlarm", 55633, "Adiciona Alarme", ""},
    {"acDelAlarm", 55634, "Elimina Alarme", ""},
    {"acCopy", 55635, "Copiar", "Ctrl+C"},
    {"acCut", 55636, "Recortar", "Ctrl+X"},
    {"acPaste", 55637, "Colar", "Ctrl+V"},
};

// These names must match rows of kActions, since createActions looks each one up to disable it.
// From then on UpdateActionStates decides their state.
const char *const kDisabledAtStart[] = {"AcSave", "AcSaveAs", "acClose", "acSintaxCheck", "acCompile",
                                        "acCompileAndLoad", "acPassword", "acLoadProg", "acDelProg",
                                        "acReinitProgram", "acLoadFirmware", "acCfgCtrl", "acComTest"};

// Layout keys of the settings file: key, preference-record offset.
struct LayoutKey {
    // Name of the key under APPLICATION_SESSION.
    const char *key;
    // Byte position in the preference record where the column width is stored as a 32-bit integer.
    int offset;
};
// The offsets lie 48 apart and have to agree with the slot offsets createEditors hands to the
// editors: edModel at 780 is the slot of TModelEditor, edMacros at 1164 that of TMacroEditor.
// Change one side alone and an editor takes the width of another.
const LayoutKey kLayoutKeys[] = {
    {"edProject", 684},   {"edPreferences", 732}, {"edModel", 780},         {"edCommand", 828},
    {"edTagsField", 876}, {"edTagsGroup", 924},   {"edScreens", 972},       {"edKeyboard", 1020},
    {"edFields", 1068},   {"edTextList", 1116},   {"edMacros", 1164},       {"edAlarms", 1212},
    {"edAlarmTagField", 1260}, {"edAlarmField", 1308},
};

// Keeps a stored width usable whatever the file says: 5 becomes 20, so a column cannot vanish, and
// 5000 becomes 2000.
int clampWidth(int w)
{
    return std::clamp(w, 20, 2000);
}

// The settings file: the one named on the command line, else the user's copy, seeded from
// the delivered defaults; a damaged copy is set aside and the defaults seed it again.
UserSettingsStart startSettings(const QStringList &arguments, uint16_t languageId)
{
    // Checking a settings file means loading it and taking the load status, where 0 stands for
    // readable.
    const auto check = [](const QString &path) { return TIniDataBase(path).LoadStatus(); };
    // A file named on the command line is used as it stands: it is checked, but neither seeded
    // from the defaults nor given choices from another language.
    const QString named = ombrel::SettingsArgument(arguments);
    if (!named.isEmpty())
        return CheckNamedSettings(named, check);
    // Each language has a settings file of its own, told apart by the language id as four
    // hexadecimal digits: id 1033 gives a name ending in 0409.hsf.
    const QString name = QString::asprintf("%s%04X.hsf", qPrintable(LoadText(50016)), unsigned(languageId));
    const QString root = platform::FilePaths::writableConfigRoot();
    UserSettingsStart start = StartUserSettings(root, name, QString(), check);
    // The user's own choices made last in the other language carry over to this one.
    if (start.status == 0 && !start.keptFile.isEmpty()) {
        // What follows the user from one language to the other. SERIAL_DEVICES is listed without a
        // key because its keys vary with the ports the user has set. Window bounds and column
        // widths are not in the list, so each language keeps its own.
        static const std::vector<SettingsChoice> choices = {
            {"SERIAL_DEVICES", nullptr},      {"MAIN_SESSION", "M_STATION"},
            {"MAIN_SESSION", "M_MPL_CONFIG_FILE"}, {"MAIN_SESSION", "M_COM_AUTO_CONNECT"},
            {"MAIN_SESSION", "M_DEF_COM_CHANNEL"},
            {"MAIN_SESSION", "LFILE1"},       {"MAIN_SESSION", "LFILE2"},
            {"MAIN_SESSION", "LFILE3"},       {"MAIN_SESSION", "LFILE4"},
            {"MAIN_SESSION", "LFILE5"},       {"APPLICATION_SESSION", "DEF_PROJ_FOLDER"},
            {"APPLICATION_SESSION", "LAST_PROJ"},
        };
        QStringList others;
        // Collects the settings files of the languages other than the current one. The names are
        // resolved without regard to case, so a file written with different capitals is found on a
        // case-sensitive file system too.
        for (const int language : {ombrel::TGlobEnv::LanguagePortuguese, ombrel::TGlobEnv::LanguageEnglish})
            if (language != languageId)
                others << platform::FilePaths::resolveNoCase(QDir(root).filePath(
                    QString::asprintf("%s%04X.hsf", qPrintable(LoadText(50016)), unsigned(language))));
        // Once choices have been carried over they stand in the user's own file, so that file has
        // to be the one read from here on, even if the delivered defaults had been picked before.
        if (CarryOverChoices(start.keptFile, others, choices, start.seeded))
            start.file = start.keptFile;
    }
    return start;
}

// The communication settings file named by the settings (the delivered one when empty):
// a bare name lives in the user's data folder and starts as a copy of the one delivered
// beside the program.
QString comSettingsPath(const QString &stored)
{
    const QString name = stored.isEmpty() ? kDefaultComFile : platform::FilePaths::fromStored(stored);
    // An absolute path is taken as given and no copy is made of it. Only a bare or relative name
    // is placed in the user's data folder.
    if (QDir::isAbsolutePath(name))
        return name;
    return platform::FilePaths::seededUserFile(platform::FilePaths::writableDataRoot(), name);
}

// Holds the channel name in a function-local static, which is built on first use. That lets
// SetChannelName run before a window exists, without depending on the order in which globals are
// initialised.
QString &channelName()
{
    static QString name = QStringLiteral("OMBREL");
    return name;
}

} // namespace

QString TFmOmbrelMain::ChannelName()
{
    return channelName();
}

// Has to be called before the window is constructed to have an effect on it: FormCreate reads the
// name once when it starts to listen, and a later change does not move a channel that is already
// listening.
void TFmOmbrelMain::SetChannelName(const QString &name)
{
    channelName() = name;
}

// The order of the calls matters. Menus need the actions, the translation needs the tags that both
// have set, and FormCreate needs the status bar labels and the project menu to fill them. The
// texts set by hand come after TranslateForm.
TFmOmbrelMain::TFmOmbrelMain(ombrel::TGlobEnv *env, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent), m_env(env), m_arguments(arguments)
{
    setObjectName(QStringLiteral("FmOmbrelMain"));
    setProperty("helpContext", 30000);
    // The clock and setup windows it shares with Korvel word a lost line as Ombrel does.
    PanelFailure::InstallWording();
    createActions();
    createMenus();
    createStatusBar();
    SetTranslationRule(TranslationRule::Ombrel);
    TranslateForm(this);
    m_toolBar->setVisible(true);
    // acWeb and acMail have tag 0 and an empty caption in kActions, so the translation has nothing
    // to go by and their texts are loaded here.
    Action(QStringLiteral("acWeb"))->setText(LoadText(50011));
    Action(QStringLiteral("acMail"))->setText(LoadText(50024));
    Action(QStringLiteral("acImport"))->setVisible(true);
    Action(QStringLiteral("AcHelp"))->setVisible(true);
    FormCreate();
    // The actions disabled at the start say why before the first refresh arrives.
    UpdateActionStates();
}

// Takes the window down in dependency order: display, workspace callbacks, project, settings,
// communication, editors, tree and then the workspace itself. Moving the workspace forward would
// leave editors and tree with pointers to freed items.
TFmOmbrelMain::~TFmOmbrelMain()
{
    if (m_display)
        delete m_display.data();
    if (m_base) {
        // The hooks are lambdas that capture this window. They are emptied before Close() below,
        // so the workspace cannot call back into a window that is being destroyed.
        m_base->WindowHooks() = {};
        m_base->SetMainWindow(nullptr);
    }
    if (m_settingsStatus == 0 && m_base) {
        // LAST_PROJ names the project that was open.
        const QString path = m_env->ProjectPath;
        // The path is put back after Close(), so that WriteSettings stores it as LAST_PROJ and the
        // next start can open the same project again.
        m_base->Close();
        m_env->ProjectPath = path;
        if (m_tree)
            m_tree->ClearTree();
    }
    m_help.reset();
    // Settings that could not be read at the start are not written back, so a failed load does not
    // replace the file's content with default values.
    if (m_settingsStatus == 0)
        WriteSettings();
    m_recent.reset();
    CloseCommunication();
    // The editors hold pointers into the workspace: they go first.
    for (TOPEditor *e : m_editors)
        delete e;
    m_editors.clear();
    // The tree's node records hold pointers to workspace items, so the tree too has to go before
    // the workspace is reset.
    delete m_tree;
    m_tree = nullptr;
    m_base = nullptr;
    m_workspace.reset();
    // Goes last because the workspace was built on the environment and WriteSettings reads it.
    // m_env must not be used after this call.
    ombrel::FreeGlobEnv();
}

// ---------------------------------------------------------------- construction

void TFmOmbrelMain::createActions()
{
    for (const ActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QLatin1String(d.name));
        if (d.tag != 0)
            setComponentTag(a, d.tag);
        if (*d.shortcut)
            a->setShortcut(QKeySequence(QLatin1String(d.shortcut)));
        a->setIcon(OmbrelIcons::Action(a->objectName()));
        m_actions.insert(a->objectName(), a);
        // Adding the action to the window as well keeps its shortcut alive when no menu bar entry
        // or tool button carries it. Ctrl+C, Ctrl+X and Ctrl+V depend on this, since their actions
        // stand only in the tree's context menu.
        addAction(a);
    }
    for (const char *name : kDisabledAtStart)
        Action(QLatin1String(name))->setEnabled(false);
    // The function keys of the program's actions: while an action is disabled its key says
    // why in a box, instead of doing nothing.
    for (const char *name : {"acSintaxCheck", "acCompileAndLoad", "acPassword"}) {
        // Each of these keys exists twice, as the action's shortcut and as a QShortcut of the
        // window. Qt treats two enabled shortcuts with the same key as ambiguous and would run
        // neither normally, so the two must be enabled in turn.
        QAction *a = Action(QLatin1String(name));
        auto *key = new QShortcut(a->shortcut(), this);
        key->setObjectName(QLatin1String(name) + QStringLiteral("Refused"));
        key->setEnabled(!a->isEnabled());
        // Follows the action's state in reverse: when acSintaxCheck is enabled its F8 twin is
        // switched off and the action runs; when it is disabled the twin takes F8 and
        // sayWhyDisabled answers.
        connect(a, &QAction::enabledChanged, key, [key](bool enabled) { key->setEnabled(!enabled); });
        connect(key, &QShortcut::activated, this, [this, a] { sayWhyDisabled(a); });
    }
    for (const char *name : {"acImport", "AcHelp"})
        Action(QLatin1String(name))->setVisible(false);

    // The handler may be a member function or a lambda. With this window as the receiver, the
    // connection ends when the window is destroyed.
    auto on = [this](const char *name, auto handler) {
        connect(Action(QLatin1String(name)), &QAction::triggered, this, handler);
    };
    on("AcNew", &TFmOmbrelMain::AcNewExecute);
    on("AcOpen", &TFmOmbrelMain::AcOpenExecute);
    on("AcSave", &TFmOmbrelMain::AcSaveExecute);
    on("AcSaveAs", &TFmOmbrelMain::AcSaveAsExecute);
    on("acImport", &TFmOmbrelMain::acImportExecute);
    on("acClose", &TFmOmbrelMain::acCloseExecute);
    // Ending from the menu goes through QWidget::close and so through closeEvent, which asks about
    // a modified project just as the window's close button does.
    on("AcEnd", &QWidget::close);
    on("acSintaxCheck", &TFmOmbrelMain::acSintaxCheckExecute);
    on("AcInfo", &TFmOmbrelMain::AcInfoExecute);
    on("acWeb", &TFmOmbrelMain::acWebExecute);
    on("acMail", &TFmOmbrelMain::acMailExecute);
    on("AcHelp", &TFmOmbrelMain::AcHelpExecute);
    on("acConnect", &TFmOmbrelMain::acConnectExecute);
    on("acCfgPc", &TFmOmbrelMain::acCfgPcExecute);
    on("acCfgCtrl", &TFmOmbrelMain::acCfgCtrlExecute);
    on("acComTest", &TFmOmbrelMain::acComTestExecute);
    on("acCompile", &TFmOmbrelMain::acCompileExecute);
    on("acCompileAndLoad", &TFmOmbrelMain::acCompileAndLoadExecute);
    on("acDelProg", &TFmOmbrelMain::acDelProgExecute);
    on("acLoadProg", &TFmOmbrelMain::acLoadProgExecute);
    on("acLoadFirmware", &TFmOmbrelMain::acLoadFirmwareExecute);
    on("acPassword", &TFmOmbrelMain::acPasswordExecute);
    on("acReinitProgram", &TFmOmbrelMain::acReinitProgramExecute);
    on("acFindEthDev", &TFmOmbrelMain::acFindEthDevExecute);
    // The nine add actions share one handler, as do the nine delete actions below. The triggered
    // signal does not say which action fired, so a new action needs its case in the handler as
    // well as its name here.
    for (const char *name : {"acAddField", "acAddCommand", "acAddTag", "acAddScreen", "acAddTagGroup", "acAddTList",
                             "acAddMacro", "acAddAlarmTag", "acAddAlarm"})
        on(name, &TFmOmbrelMain::processAddCommand);
    for (const char *name : {"acDelField", "acDelCommand", "acDelTag", "acDelScreen", "acDelTagGroup", "acDelTList",
                             "acDelMacro", "acDelAlarmTag", "acDelAlarm"})
        on(name, &TFmOmbrelMain::processDelCommand);
    on("acAddMacroCmd", [this] { ProcessAddDeleteMacroCommand(true); });
    on("acDelMacroCmd", [this] { ProcessAddDeleteMacroCommand(false); });
    on("acAddText", [this] { processAddDelTextToTList(true); });
    on("acDelText", [this] { processAddDelTextToTList(false); });
    // The argument is the direction: -1 moves the field one way, towards the top, and 1 towards
    // the bottom.
    on("acUpField", [this] { moveField(-1); });
    on("acDownField", [this] { moveField(1); });
    on("acCopy", &TFmOmbrelMain::acCopyExecute);
    on("acCut", &TFmOmbrelMain::acCutExecute);
    on("acPaste", &TFmOmbrelMain::acPasteExecute);
}

void TFmOmbrelMain::createMenus()
{
    // An empty name in the list stands for a separator. The tool bar loop further down follows the
    // same convention.
    auto add = [this](QMenu *menu, std::initializer_list<const char *> names) {
        for (const char *n : names) {
            if (!*n)
                menu->addSeparator();
            else
                menu->addAction(Action(QLatin1String(n)));
        }
    };
    auto menu = [this](const char *name, int tag, const char *caption) {
        QMenu *m = menuBar()->addMenu(QString::fromUtf8(caption));
        m->setObjectName(QLatin1String(name));
        setComponentTag(m, tag);
        return m;
    };
    m_projectMenu = menu("MNProject", 55606, "&Projeto");
    add(m_projectMenu, {"AcNew", "AcOpen", "acImport", "AcSave", "AcSaveAs", "acClose"});
    QAction *printSeparator = m_projectMenu->addSeparator();
    add(m_projectMenu, {"AcPreview", "AcPrint", "AcPrintConfig", "AcPrintSetup"});
    // The print items stay hidden: printing a panel project is not offered.
    printSeparator->setVisible(false);
    for (const char *n : {"AcPreview", "AcPrint", "AcPrintConfig", "AcPrintSetup"})
        Action(QLatin1String(n))->setVisible(false);
    // Marks the place of the recent files: buildRecentMenu inserts its entries in front of this
    // separator, which leaves AcEnd below them as the last item.
    m_recentSeparator = m_projectMenu->addSeparator();
    add(m_projectMenu, {"AcEnd"});

    add(menu("MNProgram", 55607, "P&rograma"), {"acSintaxCheck", "acCompileAndLoad", "acCompile", "", "acPassword"});
    add(menu("MNDevice", 55608, "&Equipamento"), {"acLoadProg", "acDelProg", "acReinitProgram"});
    QMenu *tools = menu("MNTools", 55609, "&Ferramentas");
    QMenu *comm = tools->addMenu(QStringLiteral("Comunicação"));
    comm->setObjectName(QStringLiteral("MNCommunication"));
    setComponentTag(comm, 55685);
    add(comm, {"acConnect"});
    QMenu *config = tools->addMenu(QStringLiteral("Configuração"));
    config->setObjectName(QStringLiteral("MNConfiguration"));
    setComponentTag(config, 55686);
    add(config, {"acCfgPc", "acCfgCtrl"});
    add(tools, {"acFindEthDev", "acComTest", "acLoadFirmware"});
    add(menu("MNSupport", 55610, "&Suporte"), {"AcHelp", "", "AcInfo", "", "acWeb", "acMail"});

    m_toolBar = addToolBar(QStringLiteral("ToolBar1"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(20, 20));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (const char *n : {"AcNew", "AcOpen", "AcSave", "acClose", "", "acSintaxCheck", "acCompileAndLoad",
                          "acPassword", "acDelProg", "acReinitProgram", "", "acConnect", "acComTest", "acCfgPc",
                          "acCfgCtrl", "", "AcEnd"}) {
        if (!*n)
            m_toolBar->addSeparator();
        else
            m_toolBar->addAction(Action(QLatin1String(n)));
    }
    m_toolBar->setVisible(false);
    // Hovering a disabled item (menu entry or tool button) shows why in the footer.
    (new DisabledItemTips(this))->WatchWindow();

    // This menu is not part of the menu bar. It lists every tree action, and the context menu
    // handler in SetupWorkspace has UpdateTreeActions set their state before it is shown.
    m_treeMenu = new QMenu(this);
    m_treeMenu->setObjectName(QStringLiteral("pmTreeMenu"));
    add(m_treeMenu, {"acAddTagGroup", "acDelTagGroup", "acAddTag", "acDelTag", "acAddScreen", "acDelScreen",
                     "acAddField", "acDelField", "acUpField", "acDownField", "acAddTList", "acDelTList",
                     "acAddText", "acDelText", "acAddMacro", "acDelMacro", "acAddMacroCmd", "acDelMacroCmd",
                     "acAddCommand", "acDelCommand", "acAddAlarmTag", "acDelAlarmTag", "acAddAlarm", "acDelAlarm",
                     "", "acCopy", "acCut", "acPaste"});
}

// Fills the footer with five text panels and one panel for the two lights. The first panel takes
// the spare width, and as a normal widget it gives way to temporary status messages; the others
// are permanent and stay visible.
void TFmOmbrelMain::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("SbFooter"));
    bar->setFixedHeight(22);
    bar->setSizeGripEnabled(false);
    QFont small = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // One point smaller than the system font but at least 7: 9 points give 8, and 7.5 give 7. A
    // font defined in pixels reports -1 points and also ends at 7.
    small.setPointSizeF(std::max(small.pointSizeF() - 1.0, 7.0));
    bar->setFont(small);
    for (int i = 0; i < 5; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(QStringLiteral("SbPanel%1").arg(i));
        label->setAlignment(i == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        if (i > 0)
            label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        m_panels[size_t(i)] = label;
        if (i == 0)
            bar->addWidget(label, 1);
        else
            bar->addPermanentWidget(label);
    }
    m_lightPanel = new QWidget(bar);
    m_lightPanel->setObjectName(QStringLiteral("SbPanel5"));
    m_lightPanel->setFixedWidth(43);
    auto *lights = new QHBoxLayout(m_lightPanel);
    lights->setContentsMargins(0, 0, 4, 0);
    lights->setSpacing(7);
    m_portLight = new TTrafficLight(m_lightPanel);
    m_portLight->setObjectName(QStringLiteral("PortLight"));
    m_stationLight = new TTrafficLight(m_lightPanel);
    m_stationLight->setObjectName(QStringLiteral("StationLight"));
    lights->addWidget(m_portLight, 0, Qt::AlignVCenter);
    lights->addWidget(m_stationLight, 0, Qt::AlignVCenter);
    bar->addPermanentWidget(m_lightPanel);
}

// Finishes the start once the controls exist: titles, help, settings, recent files and workspace,
// then the message channel. The settings must be read before the recent menu and the workspace,
// which both work from the values in m_env.
void TFmOmbrelMain::FormCreate()
{
    m_env->InstallDir = platform::FilePaths::programDir();
    setWindowTitle(LoadText(50005));
    SetApplicationTitle(LoadText(50006));
    QIcon icon;
    for (int s : {16, 32, 48, 64})
        icon.addPixmap(ModelPicture::Logo(QSize(s, s)));
    setWindowIcon(icon);

    // Every window of the program opens wholly on its screen.
    WindowPlacement::install(this);
    // Help: the pages of the language, else the common ones.
    const QString dir = platform::FilePaths::programDir() + QLatin1Char('/');
    m_help = std::make_unique<THtmlHelp>(this, dir + QStringLiteral("APPHELP.HTD"),
                                         THtmlHelp::LanguageHelpFile(platform::FilePaths::programDir(), m_env->LanguageId));
    HelpKey::install(this, [this](int context) {
        if (m_help)
            m_help->ShowContext(0, context);
    });

    // Both lights begin in the same state, because no port is open yet; the MsgOpenComm posted at
    // the end of this method starts the communication.
    m_stationLight->SetTrafficLight(st1Cinza);
    m_stationLight->setToolTip(LoadText(54007));
    m_portLight->SetTrafficLight(st1Cinza);
    m_portLight->setToolTip(LoadText(54006));
    // The format string comes from the text table, so in each language it has to fit these
    // arguments: three integers and a character, in this order. A translation with other
    // conversions would read wrong arguments.
    m_panels[4]->setText(QString::asprintf(LoadText(55028).toUtf8().constData(), 1, 9, 10, ' '));
    m_panels[2]->setText(LoadText(50004));

    const UserSettingsStart settings = startSettings(m_arguments, m_env->LanguageId);
    // The delivered default may be read; only the user's own file is written back.
    m_env->SettingsFile = ombrel::SettingsArgument(m_arguments).isEmpty() ? settings.keptFile : settings.file;
    if (const QString told = settings.message(); !told.isEmpty())
        ShowMessageString(told);
    // A failure to find or seed the file wins over reading it, and ReadSettings is then skipped.
    // Only a failure of ReadSettings itself is reported below, as the other kind has been left to
    // the message above.
    m_settingsStatus = settings.status != 0 ? settings.status : ReadSettings(settings.file);
    if (m_settingsStatus != 0) {
        if (settings.status == 0)
            ShowMessageId(m_settingsStatus);
        // The event loop may not be running yet, and a quit called before it starts has no effect,
        // so the quit is queued for its first round. m_terminating meanwhile keeps the timer and
        // the channel from starting and lets closeEvent skip the save question.
        m_terminating = true;
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    buildRecentMenu();
    // The workspace is created even when the program is about to quit, because message handlers
    // that may still run in the meantime reach through m_base.
    SetupWorkspace();
    if (!m_terminating) {
        m_channel = new platform::MessageChannel(nullptr, this);
        // Another program may only ask the window to come to the front or hand it a panel
        // project. Both are done after the channel's handler has returned: the question
        // about a modified project waits in a loop of its own, never while a peer's socket
        // is being read.
        connect(
            m_channel, &platform::MessageChannel::messageReceived, this,
            [this](int message, qint64, qint64, const QByteArray &payload) {
                if (message == platform::MessageChannel::kRaiseWindow)
                    bringToFront();
                else if (message == platform::MessageChannel::kOpenFile)
                    openHandedFile(payload);
            },
            Qt::QueuedConnection);
        m_channel->listen(ChannelName());
    }
    // Posted rather than called, so that the port is opened after the constructor has finished and
    // the event loop runs.
    platform::postMessage(this, MsgOpenComm);
}

void TFmOmbrelMain::bringToFront()
{
    WindowPlacement::bringToFront(this);
}

// Handles a path sent by another program. The window comes to the front first, even if the path is
// then refused, so that a message box or the save question appears in view.
void TFmOmbrelMain::openHandedFile(const QByteArray &payload)
{
    bringToFront();
    // A text that is no absolute path (or too long to be whole) came from no start of ours.
    const QString given = QString::fromUtf8(payload);
    if (given.isEmpty() || given.size() > 511 || !QDir::isAbsolutePath(given))
        return;
    // What is wrong with the file is said, naming it, before the open project is touched;
    // a modified project is not dropped without the question, as the open command asks it.
    if (!acceptProjectToOpen(given))
        return;
    const QString path = QFileInfo(given).absoluteFilePath();
    // Cancelling the question drops the handed file and leaves the open project as it is.
    if (QuerySaveProject(m_env->ProjectPath, false) == MrCancel)
        return;
    m_messagePath = path;
    platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
}

// Tells whether a file can be opened as a panel project, and shows the reason in a box when it
// cannot. The checks go from cheap to costly: existence, the OPJ suffix in any case, then the file
// header. It reads through m_base, so the workspace must exist.
bool TFmOmbrelMain::acceptProjectToOpen(const QString &path)
{
    constexpr int TxNotFound = 59881, TxNotPanelProject = 59882, TxNotReadable = 59883;
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
    QString text;
    if (!info.exists()) {
        text = LoadText(TxNotFound).arg(shown);
    } else if (!info.isFile() || info.suffix().compare(QLatin1String("OPJ"), Qt::CaseInsensitive) != 0) {
        text = LoadText(TxNotPanelProject).arg(shown);
    } else {
        // The header of a panel project of this version or of an older one (converted when
        // opened); anything else is no panel project.
        TFileMannager file(m_base->HeaderTemplate());
        int status = file.OpenFile(info.absoluteFilePath(), 0);
        int type = 0;
        if (status == 0)
            status = file.GetVersion(type);
        file.Close();
        // A version equal to or below TOPBase::FileType passes, as older projects are converted on
        // opening. A higher one is turned into an error even though its header was read without
        // fault.
        if (status == 0 && type > TOPBase::FileType)
            status = TOPBase::NewerVersion;
        if (status == 0)
            return true;
        // After the colon, as a clause.
        text = LoadText(TxNotReadable).arg(shown, AsClause(LoadText(status)));
    }
    // The text can carry its own message kind, which is taken off before display and chooses the
    // box. Without a usable one the box falls back to MkErw.
    const int kind = StripMessageKind(text);
    ShowMessageBox(text, kind < MkNone ? kind : MkErw, MbFlags::DefButton1);
    return false;
}

// Fills the environment and the window bounds from the file and returns 0, or returns the load
// status and leaves both untouched. A missing key takes the default named beside it.
int TFmOmbrelMain::ReadSettings(const QString &file)
{
    TIniDataBase db(platform::FilePaths::resolveNoCase(file));
    if (db.LoadStatus() != 0)
        return db.LoadStatus();
    const IniDocument &ini = db.Ini();
    QRect bounds(ini.ReadInteger(kMain, QStringLiteral("M_WIN_LEFT"), 50),
                 ini.ReadInteger(kMain, QStringLiteral("M_WIN_TOP"), 50),
                 ini.ReadInteger(kMain, QStringLiteral("M_WIN_WIDTH"), 500),
                 ini.ReadInteger(kMain, QStringLiteral("M_WIN_HEIGHT"), 300));
    // Bounds from the file stay on the screen and keep a usable size.
    const QRect avail = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                         : QRect(0, 0, 1920, 1080);
    // The size is limited before the position, whose limits depend on it. On a 1920 by 1080 screen
    // at the origin, a stored width of 3000 becomes 1920 and left becomes 0; a width of 500 with
    // left at 1800 moves to 1419. The inner std::max calls keep each upper limit from falling
    // below its lower one, which std::clamp does not allow.
    bounds.setWidth(std::clamp(bounds.width(), 400, std::max(avail.width(), 400)));
    bounds.setHeight(std::clamp(bounds.height(), 250, std::max(avail.height(), 250)));
    bounds.moveLeft(std::clamp(bounds.left(), avail.left(), std::max(avail.right() - bounds.width(), avail.left())));
    bounds.moveTop(std::clamp(bounds.top(), avail.top(), std::max(avail.bottom() - bounds.height(), avail.top())));
    setGeometry(bounds);
    m_env->Station = ini.ReadInteger(kMain, QStringLiteral("M_STATION"), -1);
    // A stored 300 becomes 254. A missing key gives -1, which stays until SetupWorkspace replaces
    // values below 1 with 254.
    if (m_env->Station > 255)
        m_env->Station = 254;
    m_env->ComSettingsFile = comSettingsPath(ini.ReadString(kMain, QStringLiteral("M_MPL_CONFIG_FILE")));
    QMap<QString, QString> devices;
    for (const QString &key : ini.ReadSection(kSerialDevices))
        devices.insert(key, ini.ReadString(kSerialDevices, key));
    const QMap<int, QString> chosen = SerialDeviceMap::fromKeys(devices);
    for (auto it = chosen.constBegin(); it != chosen.constEnd(); ++it)
        SerialDeviceMap::setDevicePath(it.key(), it.value());
    SerialDeviceMap::setDefaults(SerialDeviceMap::systemDefault());
    m_env->DefComChannel = ini.ReadInteger(kMain, QStringLiteral("M_DEF_COM_CHANNEL"), 0);
    m_env->AutoConnect = ini.ReadBool(kMain, QStringLiteral("M_COM_AUTO_CONNECT"), false);
    // The last project is only a proposal at this point: SetupWorkspace overwrites it when the
    // command line names a project.
    m_env->ProjectPath = platform::FilePaths::fromStored(ini.ReadString(kApp, QStringLiteral("LAST_PROJ")));
    m_env->DefaultProjectFolder =
        platform::FilePaths::fromStored(ini.ReadString(kApp, QStringLiteral("DEF_PROJ_FOLDER")).left(256));
    m_env->ProgramSeed = ini.ReadInteger(kApp, QStringLiteral("PROGRAM_SEED"), -1);
    // A missing seed is drawn once from 0 to 65535. WriteSettings stores it, so later runs with
    // the same settings file read the same number.
    if (m_env->ProgramSeed == -1)
        m_env->ProgramSeed = int(QRandomGenerator::global()->bounded(65536));
    m_env->DisableProtection = ini.ReadBool(kApp, QStringLiteral("DISABLE_PROTECTION"), false);
    return 0;
}

// Loads the file afresh, changes the keys below and saves it, so entries written by others, such
// as the column widths, are not lost. If the file cannot be loaded nothing is written.
void TFmOmbrelMain::WriteSettings()
{
    const QString path = platform::FilePaths::resolveNoCase(m_env->SettingsFile);
    TIniDataBase db(path);
    if (db.LoadStatus() != 0)
        return;
    IniDocument &ini = db.Ini();
    // For a maximised window the normal geometry is stored, so the next start gets the restored
    // size rather than the full screen.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_LEFT"), g.left());
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_TOP"), g.top());
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_WIDTH"), g.width());
    ini.WriteInteger(kMain, QStringLiteral("M_WIN_HEIGHT"), g.height());
    ini.WriteBool(kMain, QStringLiteral("M_COM_AUTO_CONNECT"), m_env->AutoConnect);
    ini.WriteInteger(kMain, QStringLiteral("M_STATION"), m_env->Station);
    ini.WriteInteger(kMain, QStringLiteral("M_DEF_COM_CHANNEL"), m_env->DefComChannel);
    // The section is emptied first; otherwise a device the user has removed would stay in the file
    // and return at the next start.
    ini.EraseSection(kSerialDevices);
    const QMap<QString, QString> devices = SerialDeviceMap::toKeys(SerialDeviceMap::entries());
    for (auto it = devices.constBegin(); it != devices.constEnd(); ++it)
        ini.WriteString(kSerialDevices, it.key(), it.value());
    ini.WriteString(kApp, QStringLiteral("DEF_PROJ_FOLDER"), platform::FilePaths::toStored(m_env->DefaultProjectFolder));
    ini.WriteString(kApp, QStringLiteral("LAST_PROJ"), platform::FilePaths::toStored(m_env->ProjectPath));
    ini.WriteInteger(kApp, QStringLiteral("PROGRAM_SEED"), m_env->ProgramSeed);
    // Records the first ten command line arguments as P0 to P9. Places without an argument get the
    // word none, so that values from an earlier run with more arguments do not remain.
    for (int i = 0; i < 10; ++i)
        ini.WriteString(kApp, QStringLiteral("P%1").arg(i),
                        i < m_arguments.size() ? m_arguments[i] : QStringLiteral("none"));
    db.Save(path);
}

// Puts the stored layout into preference records. Missing keys give columns 140 wide, a visible
// tool bar, a tree 150 wide and the display at 20, 20. It has to run before the splitter and the
// editors are made, as the splitter takes its first sizes from these records.
void TFmOmbrelMain::ReadEditorLayout(TPreferenceItem *prefs)
{
    TIniDataBase db(platform::FilePaths::resolveNoCase(m_env->SettingsFile));
    const IniDocument &ini = db.Ini();
    auto width = [&ini](const char *key) { return clampWidth(ini.ReadInteger(kApp, QLatin1String(key), 140)); };
    if (TOPPreferences *env = m_base->Preferences())
        env->Record().setI32(TPreferenceItem::LayoutSlotOffset, width("edGlobalPref"));
    for (const LayoutKey &k : kLayoutKeys)
        prefs->Record().setI32(k.offset, width(k.key));
    prefs->Record().setI32(TPreferenceItem::ToolBarOffset, ini.ReadBool(kApp, QStringLiteral("showToolBar"), true));
    prefs->Record().setI32(TPreferenceItem::TreeWidthOffset,
                           clampWidth(ini.ReadInteger(kApp, QStringLiteral("treeViewWidth"), 150)));
    prefs->SetDisplayPosition(ini.ReadInteger(kApp, QStringLiteral("edDisplayLeft"), 20),
                              ini.ReadInteger(kApp, QStringLiteral("edDisplayTop"), 20));
}

// Creates a fixed set of entries once; refreshRecentMenu then changes only their text and
// visibility. Needs the settings file name in m_env and the separator from createMenus.
void TFmOmbrelMain::buildRecentMenu()
{
    m_recent = std::make_unique<TFNameList>(m_env->SettingsFile, RecentCount, MsgOpen);
    for (int i = 0; i < RecentCount; ++i) {
        auto *a = new QAction(this);
        a->setObjectName(QStringLiteral("miRecent%1").arg(i + 1));
        a->setIcon(OmbrelIcons::Action(QStringLiteral("AcOpen")));
        // The question about a modified project comes before the click is passed on, so cancelling
        // it leaves the project open and the list as it was.
        connect(a, &QAction::triggered, this, [this, i] {
            if (QuerySaveProject(m_env->ProjectPath, false) != MrCancel)
                m_recent->OnRecentFileClick(i, this);
        });
        // Each entry goes directly in front of the separator and thus behind the one inserted
        // before it, which keeps them in order from 1 upwards.
        m_projectMenu->insertAction(m_recentSeparator, a);
        m_recentActions << a;
    }
    m_recent->OnChanged = [this] { refreshRecentMenu(); };
    refreshRecentMenu();
}

void TFmOmbrelMain::refreshRecentMenu()
{
    for (int i = 0; i < m_recentActions.size(); ++i) {
        const QString name = m_recent->GetDisplayName(i);
        // The number is filled in before the name, so a percent sign with a digit inside a file
        // name is not taken for a place to fill. Eliding in the middle at 360 pixels keeps the
        // start of the path and the file name readable.
        m_recentActions[i]->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(fontMetrics().elidedText(name, Qt::ElideMiddle, 360)));
        m_recentActions[i]->setVisible(!m_recent->Entry(i).isEmpty());
    }
}

// Creates the workspace and everything that shows it: callbacks, stored layout, splitter, tree,
// status page and editors, in that order. The parts made later use m_base, m_splitter or m_pages,
// so the order has to be kept.
void TFmOmbrelMain::SetupWorkspace()
{
    static const std::pair<const char *, int> contexts[] = {
        {"AcHelp", 30000}, {"AcNew", 35040}, {"AcOpen", 35010}, {"AcSave", 35050}, {"AcSaveAs", 35060},
        {"acClose", 35030}, {"AcEnd", 35020}, {"acAddCommand", 35360}, {"acDelCommand", 35360},
        {"acAddTag", 35450}, {"acDelTag", 35450}, {"acAddScreen", 35470}, {"acDelScreen", 35470},
        {"acAddField", 35350}, {"acDelField", 35350}, {"acUpField", 35350}, {"acDownField", 35350},
        {"acAddTagGroup", 35380}, {"acDelTagGroup", 35380}, {"acAddTList", 35390}, {"acDelTList", 35390},
        {"acAddText", 35390}, {"acDelText", 35390}, {"acAddMacro", 35400}, {"acDelMacro", 35400},
        {"acAddMacroCmd", 35400}, {"acDelMacroCmd", 35400}, {"acLoadProg", 35300}, {"acDelProg", 35340},
        {"acCompileAndLoad", 35310}, {"acSintaxCheck", 35330}, {"acCompile", 35320}, {"acConnect", 35270},
        {"acCfgPc", 35280}, {"acCfgCtrl", 35285}, {"acComTest", 35290}, {"acPassword", 35540},
        {"acReinitProgram", 35345}, {"acLoadFirmware", 35260}, {"AcInfo", 0}, {"acWeb", 0}, {"acMail", 0}};
    for (const auto &[name, id] : contexts)
        Action(QLatin1String(name))->setProperty("helpContext", id);

    const QString project = ombrel::ProjectArgument(m_arguments);
    // A project named on the command line takes the place of the LAST_PROJ value; without one the
    // value from the settings stays.
    if (!project.isEmpty())
        m_env->ProjectPath = project;

    m_busy = 0;
    m_selected = nullptr;
    m_currentEditor = nullptr;
    m_currentEditorPage = -1;
    m_workspace = std::make_unique<TOPBase>(m_env);
    // A plain pointer to the object m_workspace owns. The destructor sets it to null just before
    // the owner is reset.
    m_base = m_workspace.get();
    m_base->SetMainWindow(this);
    // Through these callbacks the workspace reaches the display and the file dialog without
    // depending on this window's class. They capture this window and are therefore cleared at the
    // start of the destructor.
    TOPBase::Hooks &hooks = m_base->WindowHooks();
    hooks.displayOpen = [this] { return !m_display.isNull(); };
    hooks.showDisplay = [this] { showDisplay(); };
    hooks.closeDisplay = [this](TOPProjPref *p) { closeDisplay(p); };
    hooks.postToDisplay = [this](int message, qint64 w, qint64 l) {
        if (m_display)
            platform::postMessage(m_display, message, w, l);
    };
    // Asks where to save a project that is converted from an older format, with the old file name
    // as the proposal. A MsgOpen with an empty path later takes the chosen path from
    // ConvertedPath().
    hooks.chooseConvertedPath = [this](const QString &old) {
        return chooseFile(true, LoadText(40373), QString(), QStringLiteral("OPJ"), QFileInfo(old).fileName());
    };
    OmbrelClipboard::install();
    // Lets the window repaint and messages arrive during long work on items, while clicks and keys
    // are held back so that the user cannot start a second command in the middle of the first.
    SetItemPump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    ReadEditorLayout(m_base->Preferences());

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_tree = new ombrel::TTreePanel(m_base, this, m_splitter);
    m_tree->setMinimumWidth(120);
    m_tree->setProperty("helpContext", 35480);
    connect(m_tree, &ombrel::TTreePanel::nodeChanged, this, &TFmOmbrelMain::OnTreeChange);
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click first selects the node under the pointer, so the menu acts on the node the
        // user sees. On an empty part of the tree the earlier selection stays.
        if (QTreeWidgetItem *node = m_tree->itemAt(pos))
            m_tree->setCurrentItem(node);
        UpdateTreeActions();
        // The menu opens only if at least one entry other than a separator is visible; otherwise
        // an empty box would appear.
        bool any = false;
        for (QAction *a : m_treeMenu->actions())
            any = any || (a->isVisible() && !a->isSeparator());
        if (any)
            m_treeMenu->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    m_pages = new QTabWidget(m_splitter);
    m_pages->setObjectName(QStringLiteral("pcProp"));
    m_pages->setDocumentMode(true);
    auto *statusPage = new QWidget;
    statusPage->setObjectName(QStringLiteral("tsStatus"));
    auto *statusLayout = new QVBoxLayout(statusPage);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_status = new QPlainTextEdit(statusPage);
    m_status->setObjectName(QStringLiteral("meStatus"));
    m_status->setReadOnly(true);
    m_status->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // A long line (a failed load with its cause) is read whole without scrolling sideways.
    m_status->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    statusLayout->addWidget(m_status);
    m_pages->addTab(statusPage, QStringLiteral("Status"));
    m_splitter->addWidget(m_tree);
    m_splitter->addWidget(m_pages);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_base->Preferences()->TreeWidth() > 0 ? m_base->Preferences()->TreeWidth() : 150, 600});
    // Qt emits this signal when the user drags the handle, not for setSizes. The widening done by
    // fitTreeToLabels is therefore not stored as a width the user has chosen.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        m_base->ProjPref()->Record().setI32(TPreferenceItem::TreeWidthOffset, m_tree->width());
        m_base->Preferences()->SetModified(true);
    });
    // A label longer than the tree is wide is not cut: the tree widens with its column.
    connect(m_tree->header(), &QHeaderView::sectionResized, this, [this] { fitTreeToLabels(); });
    setCentralWidget(m_splitter);
    createEditors();

    if (m_env->Station < 1)
        m_env->Station = 254;
    // The preferences count addresses from 0 and the station from 1, so station 254 is stored as
    // 253; prefsChanged adds the 1 back. The modified mark is cleared afterwards because this is a
    // start value and no edit by the user.
    m_base->Preferences()->SetDeviceAddress(m_env->Station - 1);
    m_base->Preferences()->SetModified(false);
    m_tree->Rebuild(0);
}

// Creates the editor pages and keeps them in m_editors, from which the destructor deletes them.
// The model, text list and macro editors are also kept in members of their own, so those pointers
// are valid only as long as the list's entries.
void TFmOmbrelMain::createEditors()
{
    // Hands each editor a function for its preferences in place of a pointer, so the record is
    // looked up at each use and follows the workspace when another project brings other
    // preferences. The lambdas copy the base pointer, since the locals here are gone by then.
    auto context = [this](bool environment, int offset) {
        TOPEditor::Context c;
        c.base = m_base;
        c.mainWindow = this;
        TOPBase *base = m_base;
        if (environment)
            c.prefs = [base]() -> TPreferenceItem * { return base->Preferences(); };
        else
            c.prefs = [base]() -> TPreferenceItem * { return base->ProjPref(); };
        c.slotOffset = offset;
        return c;
    };
    auto *model = new TModelEditor(context(false, 780), m_pages);
    model->OnModelChanged = [this] { modelChanged(); };
    m_modelEditor = model;
    m_textListEditor = new TOPTextListEditor(context(false, 1116), m_pages);
    m_macroEditor = new TMacroEditor(context(false, 1164), m_pages);
    // This editor and TProjPrefEditor share slot 732 but not the width stored there: the first
    // works on the environment's preferences, the second on the project's.
    m_editors = {new TPrefEditor(context(true, 732), m_pages),
                 new TProjectEditor(context(false, 684), m_pages),
                 new TProjPrefEditor(context(false, 732), m_pages),
                 model,
                 new TKeyboardEditor(context(false, 1020), m_pages),
                 m_textListEditor,
                 new TCommandEditor(context(false, 828), m_pages),
                 m_macroEditor,
                 new TTagGroupEditor(context(false, 924), m_pages),
                 new TTagEditor(context(false, 876), m_pages),
                 new TScreenEditor(context(false, 972), m_pages),
                 new TFieldEditor(context(false, 1068), m_pages)};
    for (TOPEditor *e : m_editors) {
        e->OnLayoutChanged = [this] { m_base->Preferences()->SetModified(true); };
        e->OnHelp = [this](int id) {
            if (m_help)
                m_help->ShowContext(0, id);
        };
    }
}

// ---------------------------------------------------------------- start, timer, command line

void TFmOmbrelMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // The rows of the current page are refreshed on every show, not just on the first.
    if (m_currentEditor)
        m_currentEditor->RefreshRows();
    // The connection and the timer are made once; repeating this on a later show would run
    // onAppState twice for one change. A later show just posts the current station so that it is
    // selected again.
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        connect(qApp, &QGuiApplication::applicationStateChanged, this, &TFmOmbrelMain::onAppState);
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("Timer1"));
        m_timer->setInterval(500);
        // One timer does two jobs. Its first tick, 500 ms after the first show, runs Timer1Timer,
        // which sets m_reopenMode at its end; the ticks after that go to ReopenPortTimer.
        connect(m_timer, &QTimer::timeout, this, [this] {
            if (m_reopenMode)
                ReopenPortTimer();
            else
                Timer1Timer();
        });
        if (!m_terminating)
            m_timer->start();
    } else {
        platform::postMessage(this, MsgSelectStation, Station());
    }
    FormResize();
}

// Finishes the start by working through the command line and, if that has opened nothing, the
// project in ProjectPath. Every way through the second part posts either MsgOpen or MsgClose, so
// the window ends in a defined state with or without a project.
void TFmOmbrelMain::Timer1Timer()
{
    // Stopped for the duration, because the message boxes below run event loops of their own in
    // which a further tick would enter this method again.
    if (m_timer)
        m_timer->stop();
    bool openPosted = false;
    if (m_commandLinePending) {
        ProcessCommandLine(openPosted);
        m_commandLinePending = false;
    }
    if (!openPosted) {
        const QString path = m_env->ProjectPath;
        // A project named on the command line that cannot be opened is named, with why.
        const bool handed = !path.isEmpty() && path == ombrel::ProjectArgument(m_arguments);
        if (handed && !acceptProjectToOpen(path)) {
            m_env->ProjectPath.clear();
            platform::postMessage(this, MsgClose);
        } else if (!path.isEmpty() && QFileInfo::exists(path)) {
            m_messagePath = path;
            platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
        } else if (!path.isEmpty()) {
            // The path is cleared before the box is shown, so a project that has gone missing is
            // not stored as the last one and reported again at the next start.
            m_env->ProjectPath.clear();
            ShowMessageId(40553);
            platform::postMessage(this, MsgClose);
        } else {
            platform::postMessage(this, MsgClose);
        }
    }
    m_reopenMode = true;
    if (m_timer)
        m_timer->start();
}

// Carries out the steps in the order given. A new project is created at once, while opening,
// saving and closing are posted. openPosted is set when a MsgOpen was posted and tells Timer1Timer
// to leave the last project alone.
void TFmOmbrelMain::ProcessCommandLine(bool &openPosted)
{
    for (const ombrel::CommandStep &step : ombrel::ParseCommandLine(m_arguments)) {
        // Gives the message posted by the previous step the chance to be handled before the next
        // step begins, so a save that follows an open finds the project loaded.
        QCoreApplication::processEvents();
        switch (step.kind) {
        case ombrel::CommandStep::SaveAs:
            // Uses a member of its own, so the path of a pending open in m_messagePath is not
            // overwritten.
            m_secondMessagePath = step.path;
            platform::postMessage(this, MsgSaveAs, 0, 0, m_secondMessagePath);
            break;
        case ombrel::CommandStep::Close: platform::postMessage(this, MsgClose); break;
        case ombrel::CommandStep::New:
            // An existing file is not replaced by a new project; the step is skipped without
            // posting an open.
            if (QFileInfo::exists(step.path))
                break;
            showFileStatus(CreateProject(step.path, step.model), step.path);
            m_messagePath = step.path;
            platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
            openPosted = true;
            break;
        case ombrel::CommandStep::Open:
            // A file that cannot be opened is named, and nothing is opened.
            if (!acceptProjectToOpen(step.path))
                break;
            m_messagePath = step.path;
            platform::postMessage(this, MsgOpen, 0, 0, m_messagePath);
            openPosted = true;
            break;
        }
    }
}

// Brings titles, tool bar, tree width and columns in line with the current project. For a file
// Linha.2.opj the message boxes show Linha.2, since only the last suffix is dropped.
void TFmOmbrelMain::RefreshCaption()
{
    // The application's title (the message boxes' caption) names the project; the
    // window's title its path.
    const QString path = m_env->ProjectPath;
    if (path.isEmpty()) {
        SetApplicationTitle(LoadText(50005));
        setWindowTitle(LoadText(50005));
    } else {
        SetApplicationTitle(QStringLiteral("%1 - [%2]").arg(LoadText(50006), QFileInfo(path).completeBaseName()));
        setWindowTitle(QStringLiteral("%1 - [%2]").arg(LoadText(50005), path));
    }
    TOPProjPref *p = m_base->ProjPref();
    m_toolBar->setVisible(p->ToolBar());
    // The tree takes its stored width and the pages the rest, but at least 100. fitTreeToLabels
    // follows, as it starts from these sizes and may widen the tree further.
    if (p->TreeWidth() > 0)
        m_splitter->setSizes({p->TreeWidth(), std::max(width() - p->TreeWidth(), 100)});
    fitTreeToLabels();
    for (TOPEditor *e : m_editors)
        e->ApplyLayout();
    m_base->RestoringLayout = false;
}

// Widens the tree up to two fifths of the splitter and does not narrow it. With sizes 150 and 600
// the limit is 300: labels needing 220 give 220 and 530, labels needing 400 give 300 and 450, and
// labels needing 100 change nothing.
void TFmOmbrelMain::fitTreeToLabels()
{
    QList<int> sizes = m_splitter->sizes();
    if (sizes.size() < 2)
        return;
    const int limit = (sizes[0] + sizes[1]) * 2 / 5;
    const int wanted = std::min(m_tree->LabelsWidth(), limit);
    if (wanted <= sizes[0])
        return;
    sizes[1] -= wanted - sizes[0];
    sizes[0] = wanted;
    m_splitter->setSizes(sizes);
}

// ---------------------------------------------------------------- messages

bool TFmOmbrelMain::event(QEvent *e)
{
    if (!platform::MessageEvent::isMessage(e))
        return QMainWindow::event(e);
    auto *m = static_cast<platform::MessageEvent *>(e);
    const qint64 w = m->wParam(), l = m->lParam();
    switch (m->message()) {
    case MsgOpen: {
        QString path = m->data().toString();
        // An empty path means that a project has just been converted, and the new file is the one
        // to open.
        if (path.isEmpty())
            path = m_base->ConvertedPath();
        openProject(path);
        break;
    }
    case MsgSaveAs: saveProjectAs(m->data().toString()); break;
    case MsgImport: importScript(m->data().toString()); break;
    case MsgPrefsChanged: prefsChanged(); break;
    case MsgShowItem:
        if (m_currentEditor && m_selected)
            m_currentEditor->ShowItem(m_selected->item);
        break;
    case MsgDisplayClosed: m_base->CloseDisplay(); break;
    case MsgClose: closeProject(); break;
    case MsgOpenState:
        // A project enters the recent list only while it is open, but the captions are refreshed
        // in both cases so that they also follow a close.
        if (m_base->IsOpen())
            m_recent->SetCurrentFile(m_env->ProjectPath);
        RefreshCaption();
        break;
    case MsgProgress: onProgress(w, l); break;
    case MsgAddField: addFieldAt(w, l); break;
    case MsgDeleteField: deleteField(l); break;
    case MsgEditField: editField(w, l); break;
    case MsgItemChanged: itemChanged(w, l); break;
    case MsgRename: renameItem(w, m->data().toString()); break;
    case MsgRefresh: UpdateActionStates(); break;
    case MsgSelectStation:
        // With SayLinkFailure, a request for the station already selected goes to ConnectStation;
        // any other request selects the station named in w.
        if (l == SayLinkFailure && int(w) == Station())
            ConnectStation();
        else
            SelectStation(int(w));
        break;
    case MsgOpenComm: OpenCommunication(); break;
    case MsgCloseComm: CloseCommunication(); break;
    default: return QMainWindow::event(e);
    }
    return true;
}

// Takes over a changed device address, 253 meaning station 254. m_env->Station still holds the old
// station here, which is why the port can reset the old station's state before the new one is
// selected by message.
void TFmOmbrelMain::prefsChanged()
{
    TOPPreferences *env = m_base->Preferences();
    const int station = env->DeviceAddress() + 1;
    if (station != m_env->Station) {
        if (m_base->IsOpen()) {
            m_base->ProjPref()->SetDeviceAddress(station);
            m_base->ProjPref()->SetModified(true);
        }
        if (TMplComPort *port = m_session.Port())
            port->SetStationState(m_env->Station, 0);
        platform::postMessage(this, MsgSelectStation, station);
    }
    m_toolBar->setVisible(env->ToolBar());
}

// ---------------------------------------------------------------- closing

void TFmOmbrelMain::closeEvent(QCloseEvent *e)
{
    bool allowed = m_terminating || m_closePending;
    if (!allowed) {
        // The display is told to save text that is still being typed, and the events are processed
        // at once, so the question below already counts that change as a modification.
        m_base->PostToDisplay(TfmDisplay::MsgSaveText, 0, 0);
        QCoreApplication::processEvents();
        allowed = QuerySaveProject(m_env->ProjectPath, false) != MrCancel;
        if (allowed)
            m_base->CloseDisplay();
    }
    if (!allowed) {
        e->ignore();
        return;
    }
    if (m_session.HasPort() && !m_closePending) {
        // The port is closed first; its message closes the window again.
        m_closePending = true;
        platform::postMessage(this, MsgCloseComm);
        e->ignore();
        return;
    }
    if (m_timer)
        m_timer->stop();
    e->accept();
}

// ---------------------------------------------------------------- about, web, mail, help

void TFmOmbrelMain::AcInfoExecute()
{
    TAboutPanel about(this);
    about.setWindowTitle(LoadText(50007));
    about.LbProduct->setText(LoadText(50007));
    // As with the version in the footer, the loaded text must have conversions that fit three
    // integers and a character.
    about.LbVersion->setText(QString::asprintf(LoadText(55246).toUtf8().constData(), 1, 9, 10, ' '));
    about.LbRelease->setText(LoadText(50009));
    about.LbComments->setText(LoadText(50008));
    about.LbNotice->setText(LoadText(50010));
    about.LbUrl->setText(LoadText(50011));
    about.LoadLogo(LoadText(50013));
    // If the picture named by the text table could not be loaded, the built-in logo is drawn
    // instead, scaled for the screen's pixel ratio.
    if (about.ImLogo->pixmap().isNull())
        about.SetLogo(ModelPicture::Logo(QSize(96, 96), devicePixelRatioF()));
    about.exec();
}

void TFmOmbrelMain::acWebExecute()
{
    const QUrl url = QUrl::fromUserInput(LoadText(50011));
    // fromUserInput also accepts local paths and other schemes. Limiting it to http and https
    // means that a changed text cannot make the system open a file; in that case the same message
    // appears as for a failed start of the browser.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!web || !QDesktopServices::openUrl(url))
        ShowMessageId(30002);
}

void TFmOmbrelMain::acMailExecute()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address comes from the text table and is set as the path of a mailto URL, so characters
    // that need it are encoded. Message 30003 appears if the system has no program that takes it.
    url.setPath(LoadText(50025));
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(url.toEncoded()))))
        ShowMessageId(30003);
}

void TFmOmbrelMain::AcHelpExecute()
{
    // The topic of the control in use (the tree, an editor page), else the main window's.
    QWidget *focus = QApplication::focusWidget();
    // A focus in another window, or none at all, counts as context 0, and so does a control for
    // which no topic is found; the main topic 30000 is then shown.
    const int context = focus && focus->window() == this ? HelpKey::contextOf(focus) : 0;
    if (m_help)
        m_help->ShowContext(0, context > 0 ? context : 30000);
}
