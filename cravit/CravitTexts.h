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
} // namespace CravitText
