// The panel project script the terminal export writes: one INI section "ITEM_%04d" per
// item of the panel project, in the depth-first order the panel editor's import reads.
// References name items by their section numbers; actions are negated command numbers.

#include "korvel/terminal/MmiExport.h"
#include "korvel/terminal/TerminalTables.h"

#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TOperandDescription.h"
#include "korvel/project/MmiConfigStruct.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/project/TAppProgram.h"
#include "korvel/project/TMmiApi.h"
#include "korvel/terminal/PasswordRules.h"
#include "platform/FilePaths.h"
#include "support/IniDocument.h"
#include "support/TFileMannager.h"
#include "support/TIniDataBase.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The values take part in arithmetic: kind + 1 is both the entry list and the field data type, and
// 2 * kind indexes the password ranges. KindS stands outside this and is mapped to ListScreens
// where it occurs.
constexpr int KindR = 0, KindM = 1, KindD = 2, KindS = 3;
constexpr int MessageScreenNumber = 200;
// Highest entry index that usedEntries accepts and at which WriteNavigation ends a chain.
constexpr int LastEntry = 125;

constexpr int PanelLedModel = 17;   // second-generation controller with its own display and LEDs
constexpr int PanelModel = 50;      // separate 2 x 16 panel
constexpr int LocalTagOffset = 32;  // local tags of the LED terminal's panel

constexpr int CmdOpenScreen = 16, CmdOpenScreenIndexed = 17, CmdSendDirectData = 32, CmdProgramTimer = 64,
              CmdProgramLedsMask = 87;

// A kind outside 0 to 3 is clamped to the nearest letter, so the table is never read beyond its
// ends.
QChar kindLetter(int kind)
{
    static const char letters[] = {'R', 'M', 'D', 'S'};
    return QLatin1Char(letters[std::clamp(kind, 0, 3)]);
}

int typeBitOfKind(int kind)
{
    return kind == KindR ? OperandTypeBit::R : kind == KindM ? OperandTypeBit::M : OperandTypeBit::D;
}

// The number is padded to four digits: item 7 is "ITEM_0007".
QString section(int item)
{
    return QString::asprintf("ITEM_%04d", item);
}

// Writers and finders both build item names with this padding. If one side changed it, the lookups
// by name would return -1.
QString num4(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// A password text as a decimal number, 0 when it is not one.
int passwordNumber(const QString &text)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

// Numbers are handed out in call order from 0 without gaps, so the order of the calls is the order
// of the script. Two rules follow: FindItem may stop at the first missing number, and items
// created right after one another have adjacent numbers, which WriteNavigation uses. An empty name
// would end every search at that item.
QString MmiExport::newItem(const QString &name)
{
    const QString s = section(m_itemCount++);
    m_ini->WriteString(s, QStringLiteral("NAME"), name);
    return s;
}

// Scans from item 0 until a section has no NAME. The first match wins, so names used more than
// once, such as "Preferencias" or "CAMPO_01", lead to the earliest item only. An item not yet
// written gives -1, which is why the order of the steps in WriteScript matters.
int MmiExport::FindItem(const QString &name) const
{
    if (!m_ini)
        return -1;
    for (int i = 0;; ++i) {
        const QString n = m_ini->ReadString(section(i), QStringLiteral("NAME"));
        if (n.isEmpty())
            return -1;
        if (n == name)
            return i;
    }
}

// Tag names have no underscore between letter and number: M 12 is "TAG_M0012", while its screen is
// "TELA_M_0012".
int MmiExport::FindTagItem(int kind, int number) const
{
    return FindItem(QStringLiteral("TAG_%1%2").arg(kindLetter(kind)).arg(num4(number)));
}

int MmiExport::FindScreenItem(int kind, int number) const
{
    return FindItem(QStringLiteral("TELA_%1_%2").arg(kindLetter(kind)).arg(num4(number)));
}

// Finds something only after WriteCommands has run.
int MmiExport::FindOpenCommandItem(int kind, int number) const
{
    return FindItem(QStringLiteral("ABRE_%1_%2").arg(kindLetter(kind)).arg(num4(number)));
}

// FindNextEntry moves index to the entry it finds, and the loop's own increment steps past it:
// after a hit on 3 the next search starts at 4. A failed search or an index above 125 ends the
// list, so the result is ascending without duplicates.
QVector<int> MmiExport::usedEntries(int list) const
{
    QVector<int> out;
    for (int index = 0; index <= LastEntry; ++index) {
        if (m_mmi->FindNextEntry(list, &index) != 0 || index > LastEntry)
            break;
        out.append(index);
    }
    return out;
}

// Each toggle key gets a flag of its own, numbered from keyFlags by the toggle keys in front of
// it. With keyFlags 100 and toggle keys 2 and 5, key 2 gets 100 and key 5 gets 101. Tags, commands
// and keyboard all take the number from here, so they agree.
int MmiExport::toggleFlagOfKey(int key) const
{
    int k = 0;
    for (int i = 0; i < key; ++i)
        if (m_mmi->FunctionKey(i).function == ToggleKeyFunction)
            ++k;
    return m_ops.keyFlags + k;
}

// 4 within the operator level's bounds of the kind, 3 within the supervisor's, else 0.
int MmiExport::accessLevel(int kind, int operand) const
{
    const MmiConfigStruct *b = m_mmi->Record();
    auto within = [&](const MmiPasswordRecord &level) {
        // The ranges are pairs of lowest and highest operand, both inclusive: R in 0 and 1, M in 2
        // and 3, D in 4 and 5. A kind above D would read past these pairs.
        return operand >= level.ranges[size_t(2 * kind)] && operand <= level.ranges[size_t(2 * kind + 1)];
    };
    // The operator level is tested first, so an operand inside both ranges gets 4.
    if (within(b->operatorLevel))
        return 4;
    if (within(b->supervisor))
        return 3;
    return 0;
}

// With fromDescriptions the text comes from the operand descriptions; an operand without an entry
// there gets no DESC from here. The tag is counted in either case, which WriteTagGroup relies on.
int MmiExport::WriteTag(int kind, int number, const QString &description, bool fromDescriptions)
{
    const QString s = newItem(QStringLiteral("TAG_%1%2").arg(kindLetter(kind)).arg(num4(number)));
    // On the LED terminal the type is shifted into the local range: an M tag is 1 + 32 = 33
    // instead of 1.
    m_ini->WriteInteger(s, QStringLiteral("TYPE"), kind + (m_ledTerminal ? LocalTagOffset : 0));
    m_ini->WriteInteger(s, QStringLiteral("INIT_ID"), number);
    if (fromDescriptions) {
        if (const OperandDescEntry *e = m_desc->FindEntry(typeBitOfKind(kind), number))
            m_ini->WriteString(s, QStringLiteral("DESC"), e->Description);
    } else {
        m_ini->WriteString(s, QStringLiteral("DESC"), description);
    }
    ++m_tagCount;
    return 0;
}

// Writes the group item first, so that its tags follow it, and fills in its COUNT at the end, when
// the number is known. Screen fields and commands find their tags by name later, so each operand
// they use has to be covered here.
int MmiExport::WriteTagGroup(int kind)
{
    const QString group = newItem(QStringLiteral("TAGS_%1").arg(kindLetter(kind)));
    m_ini->WriteInteger(group, QStringLiteral("PLC_ID"), 255);
    // m_tagCount runs on over all groups, so the group's own count is the difference. If R wrote
    // 12 tags, the D group starts with before = 12.
    const int before = m_tagCount;
    // The exporter's own memory operands have no entry in the project's descriptions, so their
    // text is given here.
    if (kind == KindM) {
        WriteTag(KindM, m_ops.screenMemory, QStringLiteral("Id. da tela corrente"), false);
        WriteTag(KindM, m_ops.messageMemory, QStringLiteral("Mensagem corrente"), false);
        if (m_ledsInUse)
            WriteTag(KindM, m_ops.ledMask, QStringLiteral("Máscara dos Leds"), false);
    }
    for (int index : usedEntries(kind + 1))
        WriteTag(kind, index, QString(), true);
    // Only the first CollectedCount() screens are considered; WriteTextList, in contrast, walks
    // the whole list.
    for (const Screen &screen : m_screens.mid(0, CollectedCount())) {
        if (!screen.supervision)
            continue;
        const MmiFieldRecord &field = m_mmi->EntryField(TMmiApi::ListScreens, screen.number, 0);
        // The test does not depend on the kind, so the first group written already stops on such a
        // field, before any screen is generated.
        if (field.dataType >= 4 && field.dataType <= 6) {
            Log(QStringLiteral("... Tela %1: campo com acesso indireto (tipo %2) não suportado pela conversão. "
                               "Processo de conversão cancelado.")
                    .arg(screen.number, 3, 10, QLatin1Char('0'))
                    .arg(field.dataType));
            return -1;
        }
        // Data types 1, 2 and 3 stand for R, M and D. A type of 0 matches no group.
        if (field.dataType == kind + 1)
            WriteTag(kind, field.operand, QString(), true);
    }
    if (kind == KindR) {
        // The stored key count is clamped, so a value outside the range of the key array cannot
        // lead the loop beyond it.
        const int keys = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
        for (int i = 0; i < keys; ++i) {
            // Functions 4 and 5 act on the operand stored with the key; a toggle key acts on its
            // own flag instead, so that flag needs the tag.
            const MmiFunctionKey &key = m_mmi->FunctionKey(i);
            if (key.function == 4 || key.function == 5)
                WriteTag(KindR, key.operand, QString(), true);
            else if (key.function == ToggleKeyFunction)
                WriteTag(KindR, toggleFlagOfKey(i), QString(), true);
        }
    }
    m_ini->WriteInteger(group, QStringLiteral("COUNT"), m_tagCount - before);
    return 0;
}

// Operand and column come from the caller because an operand message shows the operand of its own
// index, not one stored in the field. The tags must already exist, since the field refers to its
// tag by item number.
int MmiExport::WriteField(const QString &screenName, int kind, int index, int fieldNumber, int operand, int column)
{
    const int list = kind == KindS ? TMmiApi::ListScreens : kind + 1;
    const MmiFieldRecord &field = m_mmi->EntryField(list, index, 0);
    // Also keeps fieldKind below within 0 to 2, the range accessLevel needs for its table.
    if (field.dataType < 1 || field.dataType > 3) {
        Log(QStringLiteral("... %1: campo de tipo %2 não suportado pela conversão. Processo de conversão cancelado.")
                .arg(screenName)
                .arg(field.dataType));
        return -1;
    }
    const int fieldKind = field.dataType - 1;
    // This one bit decides both edit keys and, for D fields, which of the two number formats
    // supplies the decimal places.
    const bool programming = (field.flags & 0x8000) != 0;
    const QString s = newItem(QStringLiteral("CAMPO_%1").arg(fieldNumber, 2, 10, QLatin1Char('0')));
    m_ini->WriteInteger(s, QStringLiteral("COL"), column);
    m_ini->WriteInteger(s, QStringLiteral("LINE"), field.line);
    m_ini->WriteInteger(s, QStringLiteral("LEN"), field.length);
    m_ini->WriteInteger(s, QStringLiteral("EDIT"), programming ? 1 : 0);
    m_ini->WriteInteger(s, QStringLiteral("AUTO_EDIT"), programming ? 1 : 0);
    m_ini->WriteInteger(s, QStringLiteral("TYPE"), fieldKind == KindD ? 1 : 0);
    const MmiConfigStruct *b = m_mmi->Record();
    // Decimal places apply to D only; R and M get 0.
    m_ini->WriteInteger(s, QStringLiteral("DEC_PLACE"),
                        fieldKind != KindD ? 0 : programming ? b->identifierFormat : b->messageFormat);
    m_ini->WriteInteger(s, QStringLiteral("WACS_LEV"), accessLevel(fieldKind, operand));
    // Without a matching tag the TAG key is left out, so no -1 is written as a reference.
    const int tag = FindTagItem(fieldKind, operand);
    if (tag >= 0)
        m_ini->WriteInteger(s, QStringLiteral("TAG"), tag);
    return 0;
}

// Handles supervision screens (KindS) and operand messages (R, M, D). At most one field is
// written: COUNT is 1 for any non-zero fieldCount, and only fields[0] is used.
int MmiExport::WriteScreen(int kind, int number, int id)
{
    const int list = kind == KindS ? TMmiApi::ListScreens : kind + 1;
    const MmiEntryRecord &entry = m_mmi->Entry(list, number);
    const QString name = QStringLiteral("TELA_%1_%2").arg(kindLetter(kind)).arg(num4(number));
    const QString s = newItem(name);
    const bool withField = entry.fieldCount != 0;
    m_ini->WriteInteger(s, QStringLiteral("COUNT"), withField ? 1 : 0);
    m_ini->WriteInteger(s, QStringLiteral("ID"), id);
    // A supervision screen has two stored lines. For an operand message the second line is a fixed
    // label, with blanks where the value appears.
    const QString second = kind == KindS ? m_mmi->EntryLineText(list, number, 1) : QStringLiteral("Val.:           ");
    m_ini->WriteString(s, QStringLiteral("DATA"),
                       QStringLiteral("'%1%2'").arg(m_mmi->EntryLineText(list, number, 0), second));
    if (!withField)
        return 0;
    const MmiFieldRecord &field = entry.fields[0];
    // A supervision field shows its stored operand at its stored column. An operand message shows
    // the operand with its own index, one column further right: M entry 12 with column 5 shows M
    // 12 at column 6.
    if (kind == KindS)
        return WriteField(name, kind, number, 1, field.operand, field.column);
    return WriteField(name, kind, number, 1, number, field.column + 1);
}

// The screen and its two fields take three adjacent item numbers. WriteNavigation adds the text
// lists to the fields as screen + 1 and screen + 2, so no item may be created between them. The
// lists cannot be set here because they are written later.
int MmiExport::WriteMessageScreen()
{
    const QString s = newItem(QStringLiteral("TELA_S_%1").arg(num4(MessageScreenNumber)));
    m_ini->WriteInteger(s, QStringLiteral("COUNT"), 2);
    m_ini->WriteInteger(s, QStringLiteral("ID"), 0);
    // Found only because the M group, which holds this tag, is written before the screens.
    const int tag = FindTagItem(KindM, m_ops.messageMemory);
    for (int line = 0; line < 2; ++line) {
        const QString f = newItem(QStringLiteral("CAMPO_%1").arg(line + 1, 2, 10, QLatin1Char('0')));
        m_ini->WriteInteger(f, QStringLiteral("COL"), 0);
        m_ini->WriteInteger(f, QStringLiteral("LINE"), line);
        m_ini->WriteInteger(f, QStringLiteral("LEN"), 16);
        m_ini->WriteInteger(f, QStringLiteral("INT_SRC"), 1);
        m_ini->WriteInteger(f, QStringLiteral("TAG"), tag);
    }
    return 0;
}

// Writes the message screen with ID 0, then the supervision screens, then the messages of R, M and
// D with IDs counting on from 1. The first failure stops the rest and is returned.
int MmiExport::WriteScreens()
{
    // Collected before anything is written, because COUNT needs the totals and the loop below
    // walks the same lists.
    const QVector<int> messages[3] = {usedEntries(TMmiApi::ListR), usedEntries(TMmiApi::ListM),
                                      usedEntries(TMmiApi::ListD)};
    const QString s = newItem(QStringLiteral("Telas"));
    // The 1 is the message screen. With 3 supervision screens, 2 R and 4 D messages the count is
    // 10 and the IDs run from 0 to 9.
    m_screenCount = 1 + SupervisionCount() + int(messages[0].size() + messages[1].size() + messages[2].size());
    m_ini->WriteInteger(s, QStringLiteral("COUNT"), m_screenCount);
    int st = WriteMessageScreen();
    int id = 1;
    for (const Screen &screen : m_screens.mid(0, CollectedCount())) {
        if (st == 0 && screen.supervision)
            st = WriteScreen(KindS, screen.number, id++);
    }
    for (int kind = KindR; kind <= KindD && st == 0; ++kind)
        for (int index : messages[kind])
            if (st == 0)
                st = WriteScreen(kind, index, id++);
    return st;
}

// Called once for each display line, 0 and 1. Both lists walk the same screens in the same order,
// so one message number selects matching halves of the text. AlarmCount() has to equal the number
// of screens without the supervision mark, as the default entry is recognised by i == total.
int MmiExport::WriteTextList(int line)
{
    const QString s = newItem(QStringLiteral("Linha_%1").arg(line));
    const int total = AlarmCount();
    m_ini->WriteInteger(s, QStringLiteral("TOTAL"), total);
    m_ini->WriteString(s, QStringLiteral("DEF_TXT"), QStringLiteral("Erro"));
    int i = 0;
    for (const Screen &screen : m_screens) {
        if (screen.supervision)
            continue;
        ++i;
        // The default entry shows the start screen (entry -1 of the screen list).
        const int number = i == total ? -1 : screen.number;
        // Keys count from 1 but message numbers from 0: the third entry is NO_003 with the value
        // 2.
        m_ini->WriteInteger(s, QStringLiteral("NO_%1").arg(i, 3, 10, QLatin1Char('0')), i - 1);
        m_ini->WriteString(s, QStringLiteral("TX_%1").arg(i, 3, 10, QLatin1Char('0')),
                           QStringLiteral("'%1'").arg(m_mmi->EntryLineText(TMmiApi::ListScreens, number, line)));
    }
    return 0;
}

// Parameters become P0, P1 and so on. Bit i of directMask adds PiD and bit i of hexMask adds PiH,
// so a hexMask of 0x2 marks only P1. Each call raises m_commandCount, from which WriteCommands
// takes its COUNT.
int MmiExport::WriteCommand(const QString &name, int code, double value, const QVector<int> &params, int directMask,
                            int hexMask)
{
    const QString s = newItem(name);
    m_ini->WriteInteger(s, QStringLiteral("CMD"), code);
    m_ini->WriteFloat(s, QStringLiteral("DVAL"), value);
    for (int i = 0; i < params.size(); ++i) {
        m_ini->WriteInteger(s, QStringLiteral("P%1").arg(i), params[i]);
        if (directMask & (1 << i))
            m_ini->WriteInteger(s, QStringLiteral("P%1D").arg(i), 1);
        if (hexMask & (1 << i))
            m_ini->WriteInteger(s, QStringLiteral("P%1H").arg(i), 1);
    }
    ++m_commandCount;
    return 0;
}

// Parameters are item numbers of tags and screens, so both must be written before. Macros,
// keyboard and navigation look these commands up by name and therefore come after.
int MmiExport::WriteCommands()
{
    const QString s = newItem(QStringLiteral("Comandos"));
    m_commandCount = 0;
    if (m_ledsInUse)
        WriteCommand(QStringLiteral("REF_LEDS"), CmdProgramLedsMask, 0, {FindTagItem(KindM, m_ops.ledMask), 65535}, 0,
                     0x2);
    WriteCommand(QStringLiteral("ABRE_ALM"), CmdOpenScreenIndexed, 0, {FindTagItem(KindM, m_ops.screenMemory)}, 0, 0);
    // The third parameter, P2, is only a placeholder here. The macro it refers to has no item
    // number yet; WriteScript fills it in after WriteMacros.
    WriteCommand(QStringLiteral("TIMER_ON"), CmdProgramTimer, 0, {0, 1, 0, 1, 100}, 0, 0);
    WriteCommand(QStringLiteral("TIMER_OFF"), CmdProgramTimer, 0, {0}, 0, 0);
    for (const Screen &screen : m_screens.mid(0, CollectedCount()))
        if (screen.supervision)
            WriteCommand(QStringLiteral("ABRE_S_%1").arg(num4(screen.number)), CmdOpenScreen, 0,
                         {FindScreenItem(KindS, screen.number)}, 0, 0);
    for (int kind = KindR; kind <= KindD; ++kind)
        for (int index : usedEntries(kind + 1))
            WriteCommand(QStringLiteral("ABRE_%1_%2").arg(kindLetter(kind)).arg(num4(index)), CmdOpenScreen, 0,
                         {FindScreenItem(kind, index)}, 0, 0);
    const int keys = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
    for (int i = 0; i < keys; ++i) {
        const MmiFunctionKey &key = m_mmi->FunctionKey(i);
        // LIGA and DESL use the same command code and differ in the value sent, 1 or 0. Keys with
        // function 4 use their operand, toggle keys their flag.
        if (key.function == 4 || key.function == ToggleKeyFunction) {
            const int r = key.function == 4 ? int(key.operand) : toggleFlagOfKey(i);
            WriteCommand(QStringLiteral("LIGA_R_%1").arg(num4(r)), CmdSendDirectData, 1, {FindTagItem(KindR, r)}, 0, 0);
        }
    }
    // A second pass, so that the DESL commands follow all LIGA commands in the numbering.
    for (int i = 0; i < keys; ++i) {
        const MmiFunctionKey &key = m_mmi->FunctionKey(i);
        if (key.function == 5)
            WriteCommand(QStringLiteral("DESL_R_%1").arg(num4(key.operand)), CmdSendDirectData, 0,
                         {FindTagItem(KindR, key.operand)}, 0, 0);
    }
    m_ini->WriteInteger(s, QStringLiteral("COUNT"), m_commandCount);
    return 0;
}

// Creates the single macro the timer runs. TOTAL has to match the number of Cxx keys, so REF_LEDS
// is counted and written under the same condition under which WriteCommands creates it.
int MmiExport::WriteMacros()
{
    const QString s = newItem(QStringLiteral("Macros"));
    m_ini->WriteInteger(s, QStringLiteral("COUNT"), 1);
    const QString macro = newItem(QStringLiteral("ATU_INFO"));
    m_ini->WriteInteger(macro, QStringLiteral("TOTAL"), m_ledsInUse ? 2 : 1);
    m_ini->WriteInteger(macro, QStringLiteral("ID"), 0);
    m_ini->WriteInteger(macro, QStringLiteral("C00"), FindItem(QStringLiteral("ABRE_ALM")));
    if (m_ledsInUse)
        m_ini->WriteInteger(macro, QStringLiteral("C01"), FindItem(QStringLiteral("REF_LEDS")));
    return 0;
}

// Fills the "Teclado" item that WriteScript created earlier. The item must keep its place before
// the text lists, but the commands its keys refer to get their numbers only afterwards.
int MmiExport::WriteKeyboard()
{
    const QString s = section(FindItem(QStringLiteral("Teclado")));
    const MmiConfigStruct *b = m_mmi->Record();
    auto supervisorLevel = [&](int kind, int n) {
        return n >= b->supervisor.ranges[size_t(2 * kind)] && n <= b->supervisor.ranges[size_t(2 * kind + 1)] ? 3 : 0;
    };
    const int keys = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
    for (int i = 0; i < keys; ++i) {
        const MmiFunctionKey &key = m_mmi->FunctionKey(i);
        const int n = key.operand;
        // Stays R for the functions that switch an operand; only functions 1 to 3 choose another
        // kind. Function 2 with operand 12 looks for "ABRE_M_0012".
        int kind = KindR;
        int command = -1;
        switch (key.function) {
        case 1:
        case 2:
        case 3:
            kind = key.function - 1;
            command = FindOpenCommandItem(kind, n);
            break;
        case 4:
            command = FindItem(QStringLiteral("LIGA_R_%1").arg(num4(n)));
            break;
        case ToggleKeyFunction:
            command = FindItem(QStringLiteral("LIGA_R_%1").arg(num4(toggleFlagOfKey(i))));
            break;
        case 5:
            command = FindItem(QStringLiteral("DESL_R_%1").arg(num4(n)));
            break;
        // These functions end the whole export instead of leaving a key without an action.
        case 7:
        case 8:
        case 9:
        case 10:
            Log(QStringLiteral("... Tecla %1: função %2 não suportada pela conversão. Processo de conversão cancelado.")
                    .arg(TerminalTables::FunctionKeyLabel(i))
                    .arg(key.function));
            return -1;
        // The continue belongs to the for loop: a key with any other function gets neither a level
        // nor a command.
        default:
            continue;
        }
        const QString k = QStringLiteral("KEY%1").arg(i, 2, 10, QLatin1Char('0'));
        m_ini->WriteInteger(s, k + QStringLiteral("_LEV"), supervisorLevel(kind, n));
        // With no matching command the key keeps its level but gets no action; negating -1 would
        // point at item 1.
        if (command >= 0)
            m_ini->WriteInteger(s, k + QStringLiteral("_DOWN"), -command);
    }
    return 0;
}

// Runs last because it links items of nearly all earlier steps by number. It adds keys to existing
// sections and creates no items, so the numbering stays as it is.
int MmiExport::WriteNavigation()
{
    // 1. The message screen's two fields show the text lists of line 0 and line 1.
    const int message = FindScreenItem(KindS, MessageScreenNumber);
    m_ini->WriteInteger(section(message + 1), QStringLiteral("T_LIST"), FindItem(QStringLiteral("Linha_0")));
    m_ini->WriteInteger(section(message + 2), QStringLiteral("T_LIST"), FindItem(QStringLiteral("Linha_1")));

    // 2. An operand message screen stops the timer while it is shown.
    const int timerOff = FindItem(QStringLiteral("TIMER_OFF"));
    const int timerOn = FindItem(QStringLiteral("TIMER_ON"));
    for (int kind = KindR; kind <= KindD; ++kind) {
        for (int index : usedEntries(kind + 1)) {
            // The timer's macro runs ABRE_ALM, which opens the screen given by the screen memory.
            // Left running, it would take the display away from the operand message; leaving the
            // message starts it again.
            const QString s = section(FindScreenItem(kind, index));
            m_ini->WriteInteger(s, QStringLiteral("ENTER_MAC"), -timerOff);
            m_ini->WriteInteger(s, QStringLiteral("EXIT_MAC"), -timerOn);
        }
    }

    // 3. From the message a key opens, PREV and NEXT walk the following used entries.
    const int alarm = FindItem(QStringLiteral("ABRE_ALM"));
    const int keys = std::clamp(m_mmi->FunctionKeyCount(), 0, int(MmiConfigStruct::MaxFunctionKeys));
    for (int i = 0; i < keys; ++i) {
        const MmiFunctionKey &key = m_mmi->FunctionKey(i);
        if (key.function < 1 || key.function > 3)
            continue;
        const int kind = key.function - 1;
        // PREV on the first message of a chain leads back to the alarm display.
        int previous = alarm;
        // Follows consecutive numbers only. With entries 5, 6 and 7 used and a key on 5, PREV of 5
        // is ABRE_ALM and NEXT is 6, 6 lies between 5 and 7, and NEXT of 7 is ABRE_ALM again.
        for (int n = key.operand;; ++n) {
            const int screen = FindScreenItem(kind, n);
            if (screen < 0)
                break;
            const QString s = section(screen);
            // A PREV already set means that an earlier key has linked this screen and those after
            // it, so its links stay. With keys on 5 and then on 4, 4 gets NEXT to 5 and the walk
            // ends there. -1 is free as a marker, because item 1 is "Projeto" and not a command.
            if (m_ini->ReadInteger(s, QStringLiteral("PREV_MAC"), -1) != -1)
                break;
            m_ini->WriteInteger(s, QStringLiteral("PREV_MAC"), -previous);
            if (n + 1 == LastEntry + 1)
                break;
            const int next = FindOpenCommandItem(kind, n + 1);
            // The first gap in the numbers closes the chain.
            if (next < 0) {
                m_ini->WriteInteger(s, QStringLiteral("NEXT_MAC"), -alarm);
                break;
            }
            m_ini->WriteInteger(s, QStringLiteral("NEXT_MAC"), -next);
            previous = FindOpenCommandItem(kind, n);
        }
    }
    return 0;
}

// Copies the template to path, loads it and adds the items on top. The order of the steps is fixed
// twice: it gives the items their numbers, and each reference needs its target written first.
// Where that is impossible, the key is added later to the existing section.
int MmiExport::WriteScript(const QString &path)
{
    if (!m_mmi || !m_desc || m_screens.isEmpty())
        return -1;
    // The template supplies the keys the export does not write.
    const QString templatePath = platform::FilePaths::resolveNoCase(
        (m_project && m_project->Env() ? m_project->Env()->ProgramFolder() : platform::FilePaths::programDir() + QLatin1Char('/'))
        + QLatin1String(TemplateName));
    if (!QFileInfo(templatePath).isFile()) {
        Log(QStringLiteral("... Modelo de script %1 não encontrado. Processo de conversão cancelado.")
                .arg(QLatin1String(TemplateName)));
        return -1;
    }
    // Removed first, so that the script starts from the template alone and not from an older file
    // at this path.
    QFile::remove(path);
    if (!platform::FilePaths::copyWhole(templatePath, path))
        return TAppProgram::ErrCopy;
    TIniDataBase db(path);
    if (db.LoadStatus() != 0)
        return db.LoadStatus();

    // m_ini points into the local db, so it is valid only during this call. No return may be added
    // between here and the reset at the end.
    m_ini = &db.Ini();
    m_itemCount = 0;
    m_tagCount = m_screenCount = m_commandCount = 0;
    const MmiConfigStruct *b = m_mmi->Record();

    // 1 - 4.
    newItem(QStringLiteral("Preferencias"));
    const QString project = newItem(QStringLiteral("Projeto"));
    const AppConfigStruct *desc = m_project ? &m_project->Descriptor() : nullptr;
    const QString responsible = desc ? desc->responsibleText() : QString();
    const QString company = desc ? desc->companyText() : QString();
    m_ini->WriteString(project, QStringLiteral("PJ_NAME"), desc ? desc->nameText() : QString());
    // Empty texts are replaced, so neither key is written without a value.
    m_ini->WriteString(project, QStringLiteral("RESP"), responsible.isEmpty() ? QStringLiteral("Conversão automática") : responsible);
    m_ini->WriteString(project, QStringLiteral("COMPANY"), company.isEmpty() ? QStringLiteral("---") : company);
    // The direct children that follow: Preferencias, Modelo, Tags, Telas, Teclado, Listas de Texto
    // and Ações. Adding or dropping one means changing this number.
    m_ini->WriteInteger(project, QStringLiteral("COUNT"), 7);
    newItem(QStringLiteral("Preferencias"));
    const QString model = newItem(QStringLiteral("Modelo"));
    m_ini->WriteInteger(model, QStringLiteral("EQP_ID"), m_ledTerminal ? PanelLedModel : PanelModel);
    // Overwrites whatever the template holds. SUP_PW and OPE_PW are not in the list, as they are
    // written further down and only when a password is present.
    for (const char *key : {"ADM_PW", "ADM_LOG", "MAN_PW", "MAN_LOG", "SUP_LOG", "OPE_LOG"})
        m_ini->WriteInteger(model, QLatin1String(key), 0);
    progress(30);

    // 5. Tags: groups R, D, M.
    const QString tags = newItem(QStringLiteral("Tags"));
    m_ini->WriteInteger(tags, QStringLiteral("COUNT"), 3);
    m_tagCount = 0;
    // All three groups come before the screens, because fields store the item number of their tag.
    int st = WriteTagGroup(KindR);
    if (st == 0)
        st = WriteTagGroup(KindD);
    if (st == 0)
        st = WriteTagGroup(KindM);
    if (st == 0) {
        progress(45);
        // 6.
        st = WriteScreens();
    }
    if (st == 0) {
        progress(60);
        // 7, 8.
        newItem(QStringLiteral("Teclado"));
        const QString lists = newItem(QStringLiteral("Listas de Texto"));
        m_ini->WriteInteger(lists, QStringLiteral("COUNT"), 2);
        WriteTextList(0);
        WriteTextList(1);
        progress(70);
        // 9 - 11.
        const QString actions = newItem(QStringLiteral("Ações"));
        // The two children are Comandos and Macros, in this order, since the macro refers to
        // commands by number.
        m_ini->WriteInteger(actions, QStringLiteral("COUNT"), 2);
        WriteCommands();
        WriteMacros();
        // 12, 13.
        m_ini->WriteInteger(section(FindItem(QStringLiteral("TIMER_ON"))), QStringLiteral("P2"),
                            FindItem(QStringLiteral("ATU_INFO")));
        // The start action is the timer command, negated like every action; the timer then runs
        // the macro set in its P2.
        m_ini->WriteInteger(model, QStringLiteral("INI_MACRO"), -FindItem(QStringLiteral("TIMER_ON")));
        // An empty password leaves the template's key alone; a text that is not a number is
        // written as 0.
        const QString supervisor = PasswordRules::PasswordText(b->supervisor);
        if (!supervisor.isEmpty())
            m_ini->WriteInteger(model, QStringLiteral("SUP_PW"), passwordNumber(supervisor));
        const QString operatorPw = PasswordRules::PasswordText(b->operatorLevel);
        if (!operatorPw.isEmpty())
            m_ini->WriteInteger(model, QStringLiteral("OPE_PW"), passwordNumber(operatorPw));
        // 14.
        st = WriteKeyboard();
    }
    if (st == 0) {
        progress(85);
        // 15.
        st = WriteNavigation();
    }
    // Saved only when every step returned 0; otherwise the failing step's status goes back to Run.
    if (st == 0) {
        progress(95);
        // 16.
        st = db.Save(path);
    }
    // db is destroyed on return. With the pointer cleared, FindItem answers -1 afterwards instead
    // of reading a dead object.
    m_ini = nullptr;
    return st;
}
