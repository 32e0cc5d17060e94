/*
 * Holds the main window's menus and commands as two constant tables. An action row names its menu
 * by object name, and the menu table gives that menu its caption and its position, so the two
 * tables are joined by that string alone. Row order counts as data: a row without a caption marks
 * where a tool's action goes, so moving it moves the action. Each table is a function-local
 * static, built by the first call and shared by later ones.
 */
#include "korvel/app/ui/MainWindowActions.h"

// The reference stays valid until the program ends, so a caller may keep it instead of copying the
// rows.
const std::vector<MainWindowMenuRow> &MainWindowMenuTable()
{
    // Names mix upper and lower case (MNProj, MnHdwAjt, mnPanelSup), and the action rows repeat
    // them letter for letter: QString compares case-sensitively, so a changed letter parts a menu
    // from its commands. MnHdwAjt is named by no action row, while mnOperMode, named by two action
    // rows, has no row here. Within one language the letters after & all differ (P, r, C, M, u, S,
    // E, j in Portuguese), which keeps each Alt key to one menu; a new caption needs a free letter
    // in both languages.
    static const std::vector<MainWindowMenuRow> menus = {
        {"MNProj", "&Projeto||&Project"},
        {"MNProgram", "P&rograma||P&rogram"},
        {"MNCtrl", "&Controlador||&Controller"},
        {"MnHdwAjt", "&Módulos||&Modules"},
        {"MNComm", "Com&unicação||Comm&unication"},
        {"mnPanelSup", "&Supervisão||&Supervision"},
        {"MNView", "&Exibir||&View"},
        {"MNHelp", "A&juda||&Help"},
    };
    return menus;
}

// A row takes one of three forms. A caption with true is a command that works from the start
// (AcNew). A caption with false starts unavailable (AcDebug) until something such as
// ShellContext::MakeAvailable marks it. A null caption only keeps a place for a tool's own row,
// and it goes with help context 0, an empty shortcut and false.
const std::vector<MainWindowActionRow> &MainWindowActionTable()
{
    // AcVELMWeb and AcMail carry an empty caption, not a null one, so a null test does not take
    // them for kept places. No shortcut appears twice; keep it so, since Qt treats a key shared by
    // two enabled actions as ambiguous and triggers neither. Help contexts may repeat, as 40000
    // does.
    static const std::vector<MainWindowActionRow> rows = {
        // Project
        {"AcNew", "MNProj", "&Novo...||&New...", 40110, "Ctrl+N", true},
        {"AcOpen", "MNProj", "&Abrir...||&Open...", 40120, "Ctrl+O", true},
        {"AcSave", "MNProj", "&Salvar||&Save", 40130, "Ctrl+S", true},
        {"AcSaveAs", "MNProj", "Salvar c&omo...||Save &as...", 40140, "", true},
        {"AcSaveModel", "MNProj", "Salvar como &modelo...||Save as te&mplate...", 40150, "", true},
        {"AcClose", "MNProj", "&Fechar||&Close", 0, "", true},
        {"AcDelete", "MNProj", "&Excluir projeto...||&Delete project...", 40170, "", true},
        {"AcPjProp", "MNProj", "Configuração do pro&jeto...||P&roject setup...", 41230, "", true},
        {"AcCtrlSetup", "MNProj", nullptr, 0, "", false},
        {"AcAppSetup", "MNProj", nullptr, 0, "", false},
        {"acSecurity", "MNProj", nullptr, 0, "", false},
        {"AcDocEditor", "MNProj", "Editor de &documentação...||Documentation ed&itor...", 41240, "", true},
        {"AcPreview", "MNProj", nullptr, 0, "", false},
        {"AcPrint", "MNProj", nullptr, 0, "", false},
        {"AcPrintCfg", "MNProj", nullptr, 0, "", false},
        {"AcPageSetup", "MNProj", nullptr, 0, "", false},
        {"AcEnd", "MNProj", "Sai&r||E&xit", 40160, "Ctrl+Q", true},
        // Program
        {"AcLadder", "MNProgram", "Editor &Ladder||&Ladder editor", 40310, "F9", true},
        {"AcDebug", "MNProgram", "&Depurador||&Debugger", 41400, "F10", false},
        {"AcMMI", "MNProgram", nullptr, 0, "", false},
        {"AcDisplay", "MNProgram", nullptr, 0, "", false},
        {"acExportMMIProg", "MNProgram", nullptr, 0, "", false},
        {"acOMBREL", "MNProgram", "Editor de &painéis||&Panel editor", 41250, "", true},
        {"AcPidSup", "MNProgram", nullptr, 0, "", false},
        {"AcStatistics", "MNProgram", "&Estatísticas...||S&tatistics...", 41310, "", false},
        {"acOpenPFX", "MNProgram", "Abre Arquivo Fonte||Open source file", 0, "", false},
        // Controller
        {"AcLoad", "MNCtrl", "&Compilar e carregar||&Compile and load", 41280, "F5", false},
        {"AcDiskLoad", "MNCtrl", "Carregar &arquivo de código...||Load code &file...", 41290, "", false},
        {"acSendPrjToCtrl", "MNCtrl", "Enviar projeto ao controlador||Send project to controller", 0, "", false},
        {"acGetPrjFromCtrl", "MNCtrl", "Recuperar projeto do controlador||Get project from controller", 0, "", false},
        {"acSystemFile", "MNCtrl", "Arquivos do &sistema...||S&ystem files...", 0, "", false},
        {"AcCtrRun", "MNCtrl", "&Executar||&Run", 41320, "", true},
        {"AcCtrPause", "MNCtrl", "&Parar||&Stop", 41330, "", true},
        {"AcKillPrg", "MNCtrl", "Apagar programa||Delete program", 41300, "", true},
        {"AcCtrRst", "MNCtrl", "&Reset||R&eset", 41370, "", true},
        {"AcWDT", "MNCtrl", "Teste de &watchdog||&Watchdog test", 40000, "", true},
        {"AcDevelMode", "mnOperMode", "&Desenvolvimento||&Development", 40000, "", true},
        {"AcAppMode", "mnOperMode", "&Aplicação||&Application", 40000, "", true},
        {"AcLoaderMode", "MNCtrl", "Modo &loader||&Loader mode", 41530, "", true},
        {"AcPlcMode", "MNCtrl", "Modo con&trolador||Controller mo&de", 0, "", true},
        {"AcLoaderCmd", "MNCtrl", "Comandos do loader...||Loader commands...", 41540, "", false},
        {"acLoadData", "MNCtrl", nullptr, 0, "", false},
        {"AcFirmware", "MNCtrl", "Carregar &firmware...||Load fir&mware...", 16010, "", false},
        {"AcNVProcess", "MNCtrl", nullptr, 0, "", false},
        {"AcFlashProcess", "MNCtrl", nullptr, 0, "", false},
        {"AcResetNVRAM", "MNCtrl", nullptr, 0, "", false},
        {"AcCfgTme", "MNCtrl", "Reló&gio calendário...||Calendar cloc&k...", 16070, "", false},
        {"AcVarDump", "MNCtrl", nullptr, 0, "", false},
        {"acVarLog", "MNCtrl", nullptr, 0, "", false},
        {"AcMemDump", "MNCtrl", nullptr, 0, "", false},
        // Communication
        {"AcCfgCom", "MNComm", "&Configurar comunicação...||Communication &settings...", 16040, "", false},
        {"AcComCtr", "MNComm", "Comunicação do co&ntrolador...||&Controller communication...", 16050, "", false},
        {"AcDial", "MNComm", "&Discar...||&Dial...", 16060, "", false},
        {"AcConnect", "MNComm", "C&onectar||C&onnect", 41420, "", true},
        {"AcFindId", "MNComm", "&Procurar endereço...||&Find address...", 16020, "", false},
        {"AcComTest", "MNComm", "&Teste de comunicação...||Communication &test...", 16100, "", false},
        {"acDevEthCfg", "MNComm", "Configurar &Ethernet...||&Ethernet setup...", 0, "", false},
        {"acSearchDevice", "MNComm", "Procurar di&spositivos...||Search de&vices...", 0, "", false},
        // Supervision
        {"acNewSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acLoadSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acConfigSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acSaveSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acShowDISupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acShowDOSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acShowAISupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acShowAOSupPanel", "mnPanelSup", nullptr, 0, "", false},
        {"acShowAllPanels", "mnPanelSup", nullptr, 0, "", false},
        {"acCloseAllPanels", "mnPanelSup", nullptr, 0, "", false},
        // View
        {"AcPref", "MNView", "&Preferências...||&Preferences...", 40190, "", true},
        // Help
        {"AcHelp", "MNHelp", "&Conteúdo||&Contents", 40000, "F1", true},
        {"AcInfo", "MNHelp", "&Sobre...||&About...", 0, "", true},
        {"AcVELMWeb", "MNHelp", "", 0, "", true},
        {"AcMail", "MNHelp", "", 0, "", true},
    };
    // The fields point at string literals, so even a copied row stays valid for the life of the
    // program.
    return rows;
}
