#include "korvel/app/ui/MainWindowActions.h"

const std::vector<MainWindowMenuRow> &MainWindowMenuTable()
{
    static const std::vector<MainWindowMenuRow> menus = {
        {"MNProj", "&Projeto||&Project"},
        {"MNProgram", "P&rograma||P&rogram"},
        {"MNCtrl", "&Controlador||&Controller"},
        {"MnHdwAjt", "&Módulos||&Modules"},
        {"MNComm", "Co&municação||Co&mmunication"},
        {"mnPanelSup", "&Supervisão||&Supervision"},
        {"MNView", "&Exibir||&View"},
        {"MNHelp", "A&juda||&Help"},
    };
    return menus;
}

const std::vector<MainWindowActionRow> &MainWindowActionTable()
{
    static const std::vector<MainWindowActionRow> rows = {
        // Project
        {"AcNew", "MNProj", "&Novo...||&New...", 40110, "Ctrl+N", true},
        {"AcOpen", "MNProj", "&Abrir...||&Open...", 40120, "Ctrl+O", true},
        {"AcSave", "MNProj", "&Salvar||&Save", 40130, "Ctrl+S", true},
        {"AcSaveAs", "MNProj", "Salvar &como...||Save &as...", 40140, "", true},
        {"AcSaveModel", "MNProj", "Salvar como &modelo...||Save as &template...", 40150, "", true},
        {"AcClose", "MNProj", "&Fechar||&Close", 0, "", true},
        {"AcDelete", "MNProj", "&Excluir projeto...||&Delete project...", 40170, "", true},
        {"AcPjProp", "MNProj", "&Dados do projeto...||Project &data...", 41230, "", true},
        {"AcCtrlSetup", "MNProj", "Configuração do &controlador...||&Controller setup...", 41210, "", false},
        {"AcAppSetup", "MNProj", "Configuração do &programa...||&Program setup...", 41220, "", false},
        {"acSecurity", "MNProj", "Se&gurança...||Sec&urity...", 41245, "", false},
        {"AcDocEditor", "MNProj", "Editor de &documentação...||&Documentation editor...", 41240, "", true},
        {"AcPreview", "MNProj", "&Visualizar impressão...||Print pre&view...", 40230, "", false},
        {"AcPrint", "MNProj", "&Imprimir...||&Print...", 40240, "Ctrl+P", false},
        {"AcPrintCfg", "MNProj", "Opções de impressão...||Print options...", 40250, "", false},
        {"AcPageSetup", "MNProj", "Configurar página...||Page setup...", 40260, "", false},
        {"AcEnd", "MNProj", "&Sair||E&xit", 40160, "Ctrl+Q", true},
        // Program
        {"AcLadder", "MNProgram", "Editor &Ladder||&Ladder editor", 40310, "F9", true},
        {"AcDebug", "MNProgram", "&Depurador||&Debugger", 41400, "F10", false},
        {"AcMMI", "MNProgram", "&IHM...||&HMI...", 40000, "", false},
        {"AcDisplay", "MNProgram", "&Display da IHM||HMI &display", 40000, "", false},
        {"acExportMMIProg", "MNProgram", "E&xportar programa da IHM...||E&xport HMI program...", 0, "", false},
        {"acOMBREL", "MNProgram", "Editor de &painéis||&Panel editor", 41250, "", true},
        {"AcPidSup", "MNProgram", "Supervisão &PID...||&PID supervision...", 16080, "", false},
        {"AcStatistics", "MNProgram", "&Estatísticas...||&Statistics...", 41310, "", false},
        {"acOpenPFX", "MNProgram", "Abre Arquivo Fonte||Open source file", 0, "", false},
        // Controller
        {"AcLoad", "MNCtrl", "&Compilar e carregar||&Compile and load", 41280, "F5", false},
        {"AcDiskLoad", "MNCtrl", "Carregar &arquivo de código...||Load code &file...", 41290, "", false},
        {"acSendPrjToCtrl", "MNCtrl", "Enviar projeto ao controlador||Send project to controller", 0, "", false},
        {"acGetPrjFromCtrl", "MNCtrl", "Recuperar projeto do controlador||Get project from controller", 0, "", false},
        {"acSystemFile", "MNCtrl", "Arquivos do &sistema...||&System files...", 0, "", false},
        {"AcCtrRun", "MNCtrl", "&Executar||&Run", 41320, "", true},
        {"AcCtrPause", "MNCtrl", "&Parar||&Stop", 41330, "", true},
        {"AcKillPrg", "MNCtrl", "Apagar programa||Delete program", 41300, "", true},
        {"AcCtrRst", "MNCtrl", "&Reset||&Reset", 41370, "", true},
        {"AcWDT", "MNCtrl", "Teste de &watchdog||&Watchdog test", 40000, "", true},
        {"AcDevelMode", "mnOperMode", "&Desenvolvimento||&Development", 40000, "", true},
        {"AcAppMode", "mnOperMode", "&Aplicação||&Application", 40000, "", true},
        {"AcLoaderMode", "MNCtrl", "Modo &loader||&Loader mode", 41530, "", true},
        {"AcPlcMode", "MNCtrl", "Modo &controlador||&Controller mode", 0, "", true},
        {"AcLoaderCmd", "MNCtrl", "Comandos do loader...||Loader commands...", 41540, "", false},
        {"acLoadData", "MNCtrl", "Carregar &dados...||Load &data...", 16090, "", false},
        {"AcFirmware", "MNCtrl", "Carregar &firmware...||Load &firmware...", 16010, "", false},
        {"AcNVProcess", "MNCtrl", "Valores &NVRAM...||&NVRAM values...", 41340, "", false},
        {"AcFlashProcess", "MNCtrl", "Valores &Flash...||&Flash values...", 41340, "", false},
        {"AcResetNVRAM", "MNCtrl", "&Inicializar NVRAM...||&Initialise NVRAM...", 41350, "", false},
        {"AcCfgTme", "MNCtrl", "Relógio &calendário...||Calendar &clock...", 16070, "", false},
        {"AcVarDump", "MNCtrl", "&Memória...||&Memory...", 16000, "", false},
        {"acVarLog", "MNCtrl", "Registro de &variáveis...||&Variable log...", 0, "", false},
        {"AcMemDump", "MNCtrl", "Dump de memória...||Memory dump...", 0, "", false},
        // Communication
        {"AcCfgCom", "MNComm", "&Configurar comunicação...||Communication &settings...", 16040, "", false},
        {"AcComCtr", "MNComm", "Comunicação do &controlador...||&Controller communication...", 16050, "", false},
        {"AcDial", "MNComm", "&Discar...||&Dial...", 16060, "", false},
        {"AcConnect", "MNComm", "C&onectar||C&onnect", 41420, "", true},
        {"AcFindId", "MNComm", "&Procurar endereço...||&Find address...", 16020, "", false},
        {"AcComTest", "MNComm", "&Teste de comunicação...||Communication &test...", 16100, "", false},
        {"acDevEthCfg", "MNComm", "Configurar &Ethernet...||&Ethernet setup...", 0, "", false},
        {"acSearchDevice", "MNComm", "Procurar &dispositivos...||Search &devices...", 0, "", false},
        // Supervision
        {"acNewSupPanel", "mnPanelSup", "&Novo perfil...||&New profile...", 0, "", false},
        {"acLoadSupPanel", "mnPanelSup", "&Abrir perfil...||&Open profile...", 0, "", false},
        {"acConfigSupPanel", "mnPanelSup", "&Configurar perfil...||&Set up profile...", 0, "", false},
        {"acSaveSupPanel", "mnPanelSup", "&Salvar perfil||&Save profile", 0, "", false},
        {"acShowDISupPanel", "mnPanelSup", "Entradas digitais||Digital inputs", 0, "", false},
        {"acShowDOSupPanel", "mnPanelSup", "Saídas digitais||Digital outputs", 0, "", false},
        {"acShowAISupPanel", "mnPanelSup", "Entradas analógicas||Analog inputs", 0, "", false},
        {"acShowAOSupPanel", "mnPanelSup", "Saídas analógicas||Analog outputs", 0, "", false},
        {"acShowAllPanels", "mnPanelSup", "Mostrar todos||Show all", 0, "", false},
        {"acCloseAllPanels", "mnPanelSup", "Fechar todos||Close all", 0, "", false},
        // View
        {"AcPref", "MNView", "&Preferências...||&Preferences...", 40190, "", true},
        // Help
        {"AcHelp", "MNHelp", "&Conteúdo||&Contents", 40000, "F1", true},
        {"AcInfo", "MNHelp", "&Sobre...||&About...", 0, "", true},
        {"AcVELMWeb", "MNHelp", "", 0, "", true},
        {"AcMail", "MNHelp", "", 0, "", true},
    };
    return rows;
}
