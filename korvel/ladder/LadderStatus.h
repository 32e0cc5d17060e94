/*
 * Names the numeric codes that the ladder model reports, and the number and mask bits of the
 * message that tells which project parts were modified. A status is also a text id, so changing a
 * value here changes which text it selects. No status is 0, which leaves 0 free for success, as in
 * the edit state's Validate. The constants have internal linkage, so many source files can include
 * them without clashing.
 */
#pragma once

#include <QtGlobal>

// Status codes (text ids) of the ladder model.
namespace LadderStatus {
constexpr int InvalidLadderFile = 30201;   // "Arquivo de base Ladder inválido"
constexpr int NoLadderImage = 30203;       // "Sem base de programa Ladder"
constexpr int LbfAccessFailed = 30064;
constexpr int LdfAccessFailed = 30065;
constexpr int OdfAccessFailed = 30066;
constexpr int ConversionFailed = 30014;
constexpr int BadConstantK = 30030;
constexpr int BadConstantY = 30031;
constexpr int BadConstantQ = 30032;
constexpr int DocumentationCreateFailed = 30301;
constexpr int DocumentationEntryFailed = 30306;
constexpr int DocumentationTruncated = 30307;
constexpr int DocumentationFull = 30310;
constexpr int LadderFull = 30602;
constexpr int InvalidElement = 30604;
constexpr int ElementNotFound = 30608;
constexpr int OperandNotFound = 30609;
constexpr int InvalidLineInsertion = 30617;
constexpr int InvalidTag = 30620;
constexpr int InvalidOperandType = 30623;
constexpr int InvalidCellForElement = 30626;
constexpr int CannotInsertLines = 30627;
constexpr int ConstantKUndefined = 30629;
constexpr int ConstantQUndefined = 30630;
constexpr int TagIsOperandName = 30636;
constexpr int ConstantWUndefined = 30638;
constexpr int DuplicateTag = 30639;
constexpr int ConstantYUndefined = 30640;
constexpr int InvalidPidId = 30726;
// The list is not in numeric order: 30600 follows 30726 here. Compare a new code with the whole
// list, because two equal values would select the same text and could not both be labels in one
// switch.
constexpr int InvalidCell = 30600;           // "Célula inválida"
constexpr int InvalidSymbol = 30619;         // "Símbolo inválido"
constexpr int SymbolNotFound = 30205;        // "Símbolo não encontrado"
constexpr int MemoryAllocation = 30206;      // "Falha na alocação de memória"
constexpr int InvalidBlockBegin = 30610;
constexpr int InvalidBlockEnd = 30611;
constexpr int NoBlockToCopy = 30612;
constexpr int BlockTooLarge = 30613;
constexpr int NoClipboardData = 30614;
constexpr int InvalidInsertPosition = 30615;
constexpr int InsertInsideBlock = 30616;
// Validate is declared to return this for an unchanged entry too, so it does not prove that the
// user cancelled.
constexpr int EntryCancelled = 30618;
constexpr int InvalidOperandValue = 30624;
constexpr int InvalidQuantity = 30625;
constexpr int IncompatibleTypes = 30628;
constexpr int BadRealConstant = 30631;
constexpr int BadIntegerConstant = 30632;
constexpr int OperandNotUsed = 30633;
constexpr int TagWithoutOperand = 30634;
constexpr int InvalidTypeForCell = 30635;
constexpr int ChannelNotAvailable = 30637;
constexpr int BadLongConstant = 30641;
constexpr int OperandOutOfRange = 30650;
constexpr int CommandNotAvailable = 30012;
constexpr int ControllerNotRecognised = 30411;
constexpr int InvalidPidParameters = 30739;
constexpr int PidOvInitRange = 30740;
constexpr int PidOvMinMax = 30741;
constexpr int PidOvRange = 30742;
constexpr int PidMemoryM = 30744;
constexpr int PidMemoryD = 30745;
} // namespace LadderStatus

// The project-part-modified message and the bits of its mask.
namespace ProjectPartMessage {
constexpr int Number = 51262;
// The parts are single bits, so one message can carry several: documentation and ladder program
// together give 0x3.
constexpr qint64 Documentation = 0x1;
constexpr qint64 LadderProgram = 0x2;
constexpr qint64 OperandDescriptions = 0x10;
// The 64-bit type keeps bit 31 a positive value, 2147483648. Held in a signed 32-bit integer it
// would be negative, and widening it would set the upper bits too.
constexpr qint64 Cleared = 0x80000000LL;
} // namespace ProjectPartMessage
