/*
 * Finds which terminal screens the ladder program selects and reserves the operands that the
 * program and the panel will share. SetWork must supply the program, descriptions and terminal
 * first. AllocateLeds and AnalyseScreens both draw their blocks from AllocateBlock and record them
 * in `m_ops`. The blocks are not entered in the program here, so the advancing StartM, StartR and
 * StartK are what keeps them from overlapping. Failures found along the way go to the run log, and
 * the caller gets -1.
 */
#include "korvel/terminal/MmiExport.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TLadderDocument.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/TerminalTables.h"
#include "support/Texts.h"

#include <algorithm>

namespace {

constexpr int EveCode = 29; // terminal message of the first generation
constexpr int LedOutputs = 10;
constexpr int LedFlagCount = 16;

// Pads to four digits, so 7 becomes "0007", as operand numbers appear in the log.
QString operandText(int number)
{
    return QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// MmiConfigStruct, and the unique_ptr holding one needs the complete type to delete it.
MmiExport::MmiExport() = default;
MmiExport::~MmiExport() = default;

void MmiExport::SetWork(TLadderDocument *program, TOperandDescription *descriptions, TMmiApi *terminal)
{
    m_program = program;
    m_desc = descriptions;
    m_mmi = terminal;
}

// The start numbers, the LED-terminal flag and the log stay as they are; a caller that wants
// allocation to begin again from the bottom must set the starts itself.
void MmiExport::clearAnalysis()
{
    m_ledsInUse = false;
    m_toggleKeys = 0;
    m_screens.clear();
    m_leftOut.clear();
    m_ops = Operands();
    InsertionLine = -1;
    ScbUsed = false;
    m_tagCount = m_screenCount = m_commandCount = 0;
}

void MmiExport::ResetResults()
{
    clearAnalysis();
    m_log.clear();
}

// The line is stored before the sink is called, so a sink that reads LogLines() already finds it
// there.
void MmiExport::Log(const QString &text)
{
    m_log.append(text);
    if (m_sink)
        m_sink(text);
}

void MmiExport::LogText(int textId)
{
    // The loaded text carries no kind prefix.
    QString text;
    LoadTextTo(textId, text);
    Log(text);
}

int MmiExport::AlarmCount() const
{
    return int(std::count_if(m_screens.begin(), m_screens.end(), [](const Screen &s) { return !s.supervision; }));
}

int MmiExport::SupervisionCount() const
{
    return int(m_screens.size()) - AlarmCount();
}

// Only whether a use was found matters; the position is dropped. `m_program` must be set, which
// the callers check beforehand.
bool MmiExport::usedByProgram(int type, int number)
{
    int line = 0, column = -1;
    return m_program->FindOperand(line, column, number, type, LastOperand) == 0;
}

// Alternates between asking for a free number and checking the whole block from there, until a
// block fits or the range runs out.
int MmiExport::AllocateBlock(int type, int &start, int n)
{
    if (!m_program || n < 1)
        return -1;
    int from = start;
    for (;;) {
        int candidate = -1;
        m_program->FreeOperandNumber(type, from, candidate, LastOperand);
        // The whole block lies in the operand range, not only its first number.
        if (candidate < 0 || candidate + n - 1 > LastOperand)
            return -1;
        // The candidate too is checked against the PID records, which the free-number
        // search does not look at.
        int used = -1;
        for (int k = 0; k < n; ++k) {
            if (usedByProgram(type, candidate + k)) {
                used = candidate + k;
                break;
            }
        }
        if (used < 0) {
            // Moved only on success. This is the sole record that the block is taken, so a caller
            // must pass the same start variable for every block of one type.
            start = candidate + n;
            return candidate;
        }
        // Every block that starts between the candidate and the used number would contain that
        // number, so the search resumes behind it. For n = 4 and candidate 100 with 102 in use, it
        // goes on from 103; if 103 to 106 are free, 103 is returned and `start` becomes 107.
        from = used + 1;
    }
}

// The description is written first, and if that fails the value is not set.
int MmiExport::DefineConstant(const QString &description, int number, int value)
{
    if (!m_desc)
        return -1;
    if (const int st = m_desc->SetDescription(OperandTypeBit::K, number, description, QString()))
        return st;
    return m_desc->SetConstant(OperandTypeBit::K, number, QString(), 0, value);
}

// Returns 0 also when there is nothing to reserve, so LedsInUse() has to be asked whether the mask
// and flags exist.
int MmiExport::AllocateLeds()
{
    m_ledsInUse = false;
    if (!m_ledTerminal || !m_program)
        return 0;
    // One driven output is enough, because the mask and the flags are reserved as a whole.
    for (int i = 0; i < LedOutputs; ++i) {
        if (usedByProgram(OperandTypeBit::O, i)) {
            m_ledsInUse = true;
            Log(QStringLiteral("... Programa utiliza Led´s da IHM"));
            break;
        }
    }
    if (!m_ledsInUse)
        return 0;

    m_ops.ledMask = AllocateBlock(OperandTypeBit::M, StartM, 1);
    if (m_ops.ledMask < 0) {
        Log(QStringLiteral("... Não encontrada memória M disponível para alocação de base de led´s"));
        return -1;
    }
    Log(QStringLiteral("... Alocada memória M%1 para máscara dos Led´s").arg(operandText(m_ops.ledMask)));

    // If this fails, the mask memory stays reserved and StartM stays moved; the -1 tells the
    // caller that the set is incomplete.
    m_ops.ledFlags = AllocateBlock(OperandTypeBit::R, StartR, LedFlagCount);
    if (m_ops.ledFlags < 0) {
        Log(QStringLiteral("... Não encontrados 16 contatos consecutivos para alocação dos flags para os led´s"));
        return -1;
    }
    Log(QStringLiteral("... Alocados contatos R%1 a R%2 para flag´s dos Led´s")
            .arg(operandText(m_ops.ledFlags), operandText(m_ops.ledFlags + LedFlagCount - 1)));
    return 0;
}

// Needs all three work objects and returns -1 without a log line when one is absent.
int MmiExport::AnalyseScreens()
{
    if (!m_program || !m_desc || !m_mmi)
        return -1;
    // `m_ops` is not reset here, so LED operands reserved by an earlier AllocateLeds survive.
    m_screens.clear();
    m_toggleKeys = 0;
    m_leftOut.clear();

    // 1. The screens that some EVE element of the program selects, in ascending number;
    // the others are named as left out.
    int index = 0;
    // `index` is both the number to search from and the entry found, hence the step past it at the
    // end of the loop.
    while (m_mmi->FindNextEntry(TMmiApi::ListScreens, &index) == 0) {
        int line = 0, column = -1;
        bool selected = false;
        // The position carries over between calls, so each one continues behind the last EVE
        // element. It restarts for every screen, and stopping at the first match lists a screen
        // once even if several elements select it.
        while (!selected && m_program->FindElement(line, column, EveCode) == 0) {
            const LadderCell *cell = m_program->CellAt(line, column);
            if (cell && TLdProgAcs::OperandNumber(*cell) == index) {
                const bool supervision = m_mmi->EntryField(TMmiApi::ListScreens, index, 0).dataType != 0;
                m_screens.append({index, supervision});
                selected = true;
            }
        }
        if (!selected)
            m_leftOut << QStringLiteral("Tela T%1 \"%2\": nenhum elemento EVE do programa a seleciona")
                             .arg(operandText(index), m_mmi->EntryLineText(TMmiApi::ListScreens, index, 0).trimmed());
        ++index;
    }
    // A key that opens an operand message needs that message: without it the panel's key
    // would do nothing.
    const int keyTotal = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
    for (int i = 0; i < keyTotal; ++i) {
        const MmiFunctionKey &key = m_mmi->FunctionKey(i);
        // Functions 1 to 3 open an R, M or D message, and the same number names the message list
        // searched below.
        if (key.function < 1 || key.function > 3)
            continue;
        int entry = key.operand;
        // The search moves on to the next defined entry, so success alone proves nothing: for
        // operand 5 with 7 the next one defined, `entry` becomes 7 and the message counts as
        // absent.
        const bool present = entry >= 0 && entry <= TMmiApi::LastIndex
                             && m_mmi->FindNextEntry(key.function, &entry) == 0 && entry == key.operand;
        if (!present)
            m_leftOut << QStringLiteral("Tecla %1: mensagem %2%3 não definida na IHM")
                             .arg(TerminalTables::FunctionKeyLabel(i))
                             .arg(QChar::fromLatin1("RMD"[key.function - 1]))
                             .arg(operandText(key.operand));
    }
    // 2. The default entry, an alarm/status entry after the last collected screen.
    const int collected = int(m_screens.size());
    // With 12 as the last screen the default entry gets 13; with no screens it gets 0.
    m_screens.append({collected > 0 ? m_screens.last().number + 1 : 0, false});

    // 3.
    Log(QStringLiteral("... Identificadas %1 tela(s) de alarme/status e %2 tela(s) de supervisão")
            .arg(AlarmCount())
            .arg(SupervisionCount()));

    // The rotating presentation cycles through the collected screens; without any, its
    // rungs would have no contacts and no constants to refer to.
    if (m_mmi->Record()->presentationMode == 1 && collected == 0) {
        Log(QStringLiteral("... Apresentação rotativa sem telas ativadas pelo programa. Processo de conversão cancelado."));
        return -1;
    }

    // 4. Current screen, current message, rotation timer and rotation index.
    const int memories = AllocateBlock(OperandTypeBit::M, StartM, 4);
    if (memories < 0) {
        Log(QStringLiteral("... Não encontrada memória M disponível para gerencia da IHM"));
        return -1;
    }
    m_ops.screenMemory = memories;
    m_ops.messageMemory = memories + 1;
    m_ops.timerMemory = memories + 2;
    m_ops.indexMemory = memories + 3;
    m_desc->SetDescription(OperandTypeBit::M, m_ops.screenMemory, QStringLiteral("Tela ativa corrente"), QString());
    Log(QStringLiteral("... Alocada memória M%1 para indicar a tela ativa corrente").arg(operandText(m_ops.screenMemory)));
    m_desc->SetDescription(OperandTypeBit::M, m_ops.messageMemory,
                           QStringLiteral("Nro da mensagem de alarme/superv. corrente"), QString());
    Log(QStringLiteral("... Alocada memória M%1 para indicar a mensagem ativa corrente").arg(operandText(m_ops.messageMemory)));

    // From here on a shortage is remembered but does not end the analysis, so one run logs every
    // kind of operand that is lacking.
    int result = 0;
    // 5. Screen flags, then the rotation pulse and search contacts.
    if (collected > 0) {
        m_ops.screenFlags = AllocateBlock(OperandTypeBit::R, StartR, collected);
        if (m_ops.screenFlags < 0) {
            Log(QStringLiteral("... Não encontrados contatos consecutivos para alocação dos flags para telas"));
            result = -1;
        } else {
            Log(QStringLiteral("... Alocados flags para ativação das telas de mensagens a partir de R%1")
                    .arg(operandText(m_ops.screenFlags)));
            const int contacts = AllocateBlock(OperandTypeBit::R, StartR, 2);
            if (contacts < 0) {
                // Without them the generated rungs would use operands -1 and 0.
                Log(QStringLiteral("... Não encontrados contatos consecutivos para gerencia da mensagem rotativa"));
                result = -1;
            } else {
                m_ops.pulseContact = contacts;
                m_ops.searchContact = contacts + 1;
            }
        }
    }

    // 6. The constant block: base + j holds j for j = 0 .. collected; the last one is the
    // rotation time.
    const int n = std::max(collected + 1, 2) + 1;
    const int base = AllocateBlock(OperandTypeBit::K, StartK, n);
    if (base < 0) {
        Log(QStringLiteral("... Não encontrada constante K disponível para gerencia da IHM"));
        result = -1;
    } else {
        m_ops.constantBase = base;
        m_ops.constantLast = base + n - 1;
        int st = 0;
        for (int j = 0; j <= collected; ++j)
            st = DefineConstant(QStringLiteral("Constante de Gerencia de IHM"), base + j, j);
        if (st == 0)
            Log(QStringLiteral("... Alocadas constantes a partir de K%1 para referencia das telas").arg(operandText(base)));
    }

    // 7. One flag per function key that toggles a contact, in key order.
    const int keyCount = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
    // Holds key indexes. Flags follow the position in this list, not the key's own index: if keys
    // 2 and 5 toggle and the flags start at R0300, key 2 gets 300 and key 5 gets 301.
    QVector<int> toggleKeys;
    for (int i = 0; i < keyCount; ++i) {
        if (m_mmi->FunctionKey(i).function == ToggleKeyFunction)
            toggleKeys.append(i);
    }
    if (!toggleKeys.isEmpty()) {
        const int flags = AllocateBlock(OperandTypeBit::R, StartR, int(toggleKeys.size()));
        if (flags < 0) {
            Log(QStringLiteral("... Não encontrado contato R disponível para gerencia da IHM"));
            result = -1;
        } else {
            m_ops.keyFlags = flags;
            // Set only once the flags exist, so after a failed allocation ToggleKeyCount() stays 0
            // and nobody counts on flags that were not reserved.
            m_toggleKeys = int(toggleKeys.size());
            for (int k = 0; k < toggleKeys.size(); ++k)
                m_desc->SetDescription(OperandTypeBit::R, flags + k,
                                       QStringLiteral("Tratamento da tecla %1").arg(TerminalTables::FunctionKeyLabel(toggleKeys[k])), QString());
        }
    }
    // The early returns above skip this listing, but LeftOut() still holds the items then.
    for (const QString &item : m_leftOut)
        Log(QStringLiteral("... Não exportada: %1").arg(item));
    return result;
}
