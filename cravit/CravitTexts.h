#pragma once

// Texts of the converter's log in the string table (cravit/texts), in the user's language.
namespace CravitText {
enum : int {
    Step = 58774,        // "...Gerando arquivo de projeto .%1"
    Succeeded,           // "...Conversão efetuada com sucesso"
    File,                // "Arquivo: %1"
    FileWhat,            // "Arquivo: %1 - %2"
    Failure,             // ">>> Falha: %1"
    MakerName,
    Module,              // "Módulo: %1"
    BadModule,
    ProgramSize,
    OperandType,
    TooManyConstants,
    NameTooLong,
    BadCount,
    ShortProgram,
    HeaderRecord,
    PidRecords,
    PidRecord,
    QValues,
    QValuesCount,
    RMessages,
    MMessages,
    DMessages,
    RMessage,
    MMessage,
    DMessage,
    Screens,
    Screen,
    DocumentationIgnored,
    WrongLadderType,
    NotAFile,
    ReadOnly,
    OtherOwner,
    StagingFailed,
    RecordFailed,
    NotInPlace,
    NotRecovered, // 58809
};
// What a run could not take, said in the log and kept as its notes.
enum : int {
    DescriptionsNotTaken = 59900, // "Arquivo de descrições não convertido: %1 - %2; o projeto fica sem %3"
    OperandDescriptions,          // "as descrições dos operandos %1"
    ChannelDescriptions,          // "as descrições dos canais de entrada e saída ..."
    SucceededWithNotes,           // "...Conversão efetuada com ressalvas: %1 ressalva(s) acima"
};
// Refusals of the ladder and terminal steps, and what the documentation, description and
// terminal steps could not take as it stood.
enum : int {
    UnknownElement = 61900, // "Elemento desconhecido (%1) na linha %2, célula %3"
    DocumentationNotTaken,  // "Arquivo de documentação não convertido: %1 - %2; ..."
    DocumentationCut,       // "%1: documentação da linha %2 com %3 blocos de texto; ..."
    DocumentationShort,     // "%1: %2 de %3 registros de documentação ausentes ..."
    ChannelsNotTaken,       // "%1: %2 descrição(ões) de canais ... não convertida(s): %3"
    FixedModules,           // why, for the controller with fixed modules
    SlotsWithoutChannels,   // why, for rack slots without a module that takes them: %1
    ControlBytes,           // "%1, %2: %3 caractere(s) de controle trocado(s) por espaço"
    RecordPlace,            // "registro %1"
    DocumentationPlace,     // "documentação da linha %1"
    ScreenPlace,            // no longer used (a screen is named as the reading names it: Screen)
    InitialScreenPlace,     // "tela inicial"
    MessagePlace,           // "mensagem %1%2"
    BadScreenMarker,        // "%1, linha %2: marcador de campo inválido \"%3\""
};
// What converts with a note, what is refused beyond the counts, and the screen markers'
// refusals.
enum : int {
    UnknownElementTaken = 62000, // "%1: elemento desconhecido (%2) em L: %3, C: %4, copiado como está; ..."
    LadderBeyondSize,            // "%1: o arquivo tem %2 linha(s) além das %3 ..."
    BytesAfterLastRecord,        // "%1 byte(s) após o último registro lido (%2) não foram lidos ..."
    ScreensBeyondCount,          // 62003: no longer used
    ScreenMarkerFailure,         // "Identificador de variável inválido em tela"
    ScreenMarkerNumber,          // "%1, linha %2 (\"%3\"): o marcador de campo \"%4\" dá o número %5, ..."
    DocumentationBeyondIndex,    // "%1: %2 registro(s) de documentação após os %3 que o índice lista; ..."
};
// Records that do not read as their kind, inputs that are no regular file, the
// controller families Korvel cannot open, the descriptor's placeholder texts.
enum : int {
    RecordMisread = 62010, // "%1 não se lê como registro do seu tipo: %2"
    EntryOutOfRange,       // "índice de entrada %1, fora das entradas 0 a %2 da lista"
    EntryRepeated,         // no longer used (a later record of the entry takes it: MessageReplaced)
    TextNotEnded,          // "o texto não termina dentro dos %1 bytes do registro"
    BytesAfterText,        // no longer used (a text ends at its zero; what follows is not read)
    ManyLineFeeds,         // no longer used (a screen's further line feeds: ControlInText)
    FamilyNotOpened,       // "família de controlador %1, que o KORVEL não abre ..."
    DescriptionText,       // "Projeto %1 (ARDUN6/7)"
    ResponsibleText,       // "Responsável não definido"
    CompanyText,           // "Empresa não definida"
    IsFifo,                // "Não é um arquivo comum, mas um FIFO ..."
    IsDevice,
    IsFolder,
    IsSocket,
    LinkToMissing,         // "o nome é um atalho para %1; %2"
    DocumentationIndexCut, // "%1: arquivo cortado no índice (%2 de %3 bytes); ..."
    MessageReplaced,       // "%1 (entrada %2, \"%3\") foi substituída pela %4, que dá a mesma entrada"
    PaddingRecord,         // "%1 tem só zeros, brancos ou bytes 1Ah, como o preenchimento de um arquivo ...; %3"
    ControlInText,         // "%1 tem %2 caractere(s) de controle no texto, trocado(s) por espaço; %3"
    MayBeMisread,          // "o registro pode ter sido lido fora do lugar ...: confira as contagens (%1)"
    BytesAsRecords,        // "eles se leem como %1 registro(s) inteiro(s) de %2, cuja contagem (%3) ..."
    DescriptionCut,        // "%1: o arquivo termina dentro do registro %2 (%3 de %4 bytes); ..."
    IsLinkLoop,            // "O nome é um atalho que leva de volta a si mesmo ..."
    ScreenBeyondTerminal,  // "%1 não cabe no terminal: ... guarda %2 telas além da tela inicial ..."
    DescriptionsBeyond,    // "%1: %2 registro(s) a partir do registro %3 ficam além ... (%4); não foram lidos ..."
    OperandRecords,        // "um registro por operando, %1"
    SlotRecords,           // "16 registros por posição do bastidor, das posições 1 a %1"
};
// The command line without a screen or without an answer, and what converts only in part:
// texts cut to the display, a terminal the header leaves out, documentation beyond the
// program, records that look read from the wrong place, descriptions the model lacks.
enum : int {
    NoScreen = 64500,      // "Não há tela onde mostrar a janela ...: converta com -I ... -O ..."
    OutputNeeded,          // "Não há tela onde perguntar o nome do projeto a ser gerado: dê-o com -O"
    OutputNotGiven,        // "Nenhum projeto foi gerado: o nome do projeto a ser gerado não foi dado"
    SlotChannel,           // "posição %1 do bastidor, canal %2"
    ModelOperandRecords,   // "um registro por operando que o controlador do projeto (modelo %1) tem, %2"
    EmptyScreensLeftOut,   // "%1 registro(s) de tela sem texto a partir da %2 ficam além das %3 telas ..."
    TerminalNotConverted,  // "o projeto está marcado sem terminal ..., mas os %1 byte(s) ... ; o terminal não foi convertido"
    TextAcrossRecords,     // "%1 começa no meio de um texto: a %2 tem \"%3\" após o zero ...; %4"
    EntryOutOfOrder,       // "%1 (entrada %2) vem depois da %3 (entrada %4), fora da ordem ...; %5"
    TextCut,               // "%1: %2 tem o texto \"%3\", de %4 caracteres; o visor ... mostra %5 por linha ..."
    ScreenLinePlace,       // "%1, linha %2"
    DocumentationBeyondProgram, // "%1: documentação da linha %2, e o programa tem %3 linha(s) ..."
};
// Q values read from padding, the window without a screen on a platform the user chose,
// a module in a rack slot the converter has no code for, an output name the project file
// cannot hold.
enum : int {
    PaddingQValues = 65500, // "os %1 último(s) valor(es) Q, a partir do valor %2 de %3 (Q%4), têm só zeros ...; %5"
    NoScreenOnPlatform,     // "Não há tela onde mostrar a janela do CRAVIT (QT_QPA_PLATFORM=%1 ...); ... -I ... -O ..."
    ModuleInSlot,           // "posição %1 do bastidor: módulo de código %2 (%3)"
    NameNotCp1252,          // "Nome do projeto de saída com caracteres que ... (Windows-1252) ...: %1"
};
} // namespace CravitText
