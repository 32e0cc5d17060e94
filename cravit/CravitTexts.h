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
    SucceededWithNotes,           // "...Conversão efetuada com ressalvas: %1 ..."
};
// Links the ladder step laid to join elements that carried no node bits.
enum : int {
    LinksAdded = 60300, // "Linha %1: ligações acrescentadas nas células %2 ..."
};
} // namespace CravitText
