/*
 * Edits one MmiConfigStruct record: the terminal model, its function keys and the text entries of
 * the screens and of the R, M and D operands. SetModel lays the ground, since it clears the record
 * and sets the model id and display width that other methods rely on. Entries lie in one flat
 * array reached through entryPosition, and an entry's own list field is 0 while it is free. The
 * accessors throw EMmiApi for a wrong index, while the counting and test methods do not. Clearing,
 * copying and renumbering call SetModified; SetEntryLine and InitEntry do not.
 */
#include "korvel/project/TMmiApi.h"

#include "korvel/project/MmiModelSpecs.h"
#include "korvel/project/ProjectEnv.h"
#include "korvel/ladder/LadderCell.h"
#include "platform/Cp1252.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <algorithm>
#include <cstring>

namespace {

// Model attribute bits.
constexpr uint32_t AttrScreens = 0x01, AttrListR = 0x02, AttrListM = 0x04, AttrListD = 0x08;
constexpr uint32_t AttrIndirectTypes = 0x10, AttrDateFormats = 0x20, AttrIndirectKeys = 0x40,
                   AttrControlContact = 0x80;

// Whether a function-key function or a field data type refers to operands of a type.
bool keyFunctionOfType(int function, int type)
{
    // One number can name an R, an M and a D operand, so renumbering has to match the kind as
    // well: operand 5 means M5 under function 2 and D5 under function 3.
    switch (type) {
    case OperandTypeBit::R: return function == 1 || function == 4 || function == 5 || function == 6 || function == 10;
    case OperandTypeBit::M: return function == 2 || function == 7 || function == 8 || function == 9;
    case OperandTypeBit::D: return function == 3;
    default: return false;
    }
}

bool dataTypeOfType(int dataType, int type)
{
    switch (type) {
    case OperandTypeBit::R: return dataType == 1;
    // Types 4 to 6 name an M operand too, even type 6, which IsFormatAllowed gives the same
    // formats as type 3.
    case OperandTypeBit::M: return dataType == 2 || dataType == 4 || dataType == 5 || dataType == 6;
    case OperandTypeBit::D: return dataType == 3;
    default: return false;
    }
}

int listOfType(int type)
{
    switch (type) {
    case OperandTypeBit::R: return TMmiApi::ListR;
    case OperandTypeBit::M: return TMmiApi::ListM;
    case OperandTypeBit::D: return TMmiApi::ListD;
    default: return 0;
    }
}

// The line up to its zero byte, as stored.
QByteArray lineBytes(const std::array<char, MmiEntryRecord::LineSize> &line)
{
    const auto end = std::find(line.begin(), line.end(), '\0');
    return QByteArray(line.data(), qsizetype(end - line.begin()));
}

QByteArray padded(const QByteArray &text, int width)
{
    // Cutting first keeps the number of spaces to append from going negative.
    QByteArray out = text.left(width);
    out.append(width - out.size(), ' ');
    return out;
}

} // namespace

EMmiApi::EMmiApi(int textId)
    : m_textId(textId), m_what(QStringLiteral("EMmiApi %1").arg(textId).toUtf8())
{
}

QString EMmiApi::Message() const { return LoadText(m_textId); }

TMmiApi::TMmiApi(MmiConfigStruct *record, QObject *notify, const MmiApiProfile &profile)
    : m_record(record), m_notify(notify), m_profile(profile)
{
}

void TMmiApi::Clear()
{
    m_record->reset();
    m_record->supervisor.ranges.fill(-1);
    m_record->operatorLevel.ranges.fill(-1);
    SetModified(false);
}

const MmiModelSpec &TMmiApi::FindModelSpec(int modelId)
{
    return FindMmiModelSpec(modelId);
}

QString TMmiApi::ShownModelName() const
{
    const MmiModelSpec &spec = ModelSpec(m_record->modelId);
    // The lookup returns a reference and so cannot say "not found"; comparing the id keeps the
    // name of another model from being shown.
    return spec.MMIId == m_record->modelId && !spec.MMIName.isEmpty() ? spec.MMIName : ModelName();
}

const MmiModelSpec &TMmiApi::ModelSpec(int modelId) const
{
    // A model table in the profile takes the place of the default one. FindModelSpec does not look
    // at the profile, so the two can differ for the same id.
    return m_profile.models ? FindMmiModelSpec(*m_profile.models, modelId) : FindMmiModelSpec(modelId);
}

uint32_t TMmiApi::attributes() const
{
    return ModelSpec(m_record->modelId).Atributes;
}

void TMmiApi::SetModel(int modelId)
{
    // Clear resets the whole record and must come before the assignments below. It also marks the
    // record unmodified and posts that; nothing later in this method raises the flag again.
    Clear();
    MmiConfigStruct &r = *m_record;
    const MmiModelSpec &spec = ModelSpec(modelId);
    r.modelId = modelId;
    r.modelType = spec.MMIType;
    r.setModelNameText(spec.MMIName);
    r.displayLines = spec.DspLines;
    // Has to be set before the SetEntryLine calls below, which cut and pad to this width.
    r.displayColumns = spec.DspCols;
    r.keyCount = spec.keysCols * spec.keysLines;
    int functionKeys = 0;
    for (int k = 0; k < MmiConfigStruct::MaxKeys; ++k) {
        r.keys[size_t(k)] = spec.Key[size_t(k)];
        // Bit 0x8000 of a key code marks a function key. The total becomes functionKeyCount, which
        // limits the search in HasFunctionKeys.
        if (spec.Key[size_t(k)] & 0x8000)
            ++functionKeys;
    }
    r.functionKeyCount = functionKeys;
    r.screenCount = spec.Screen;
    r.tagCount = spec.Tags;

    if (modelId >= 1 && modelId <= m_profile.lastDefaultModel) {
        r.presentationMode = 0;
        r.refreshIndex = 0;
        r.rotationSeconds = 3;
        r.messageFormat = 7;
        r.identifierFormat = 7;
        if (m_profile.line1FromSettings)
            SetEntryLine(ListScreens, -1, m_profile.line1, 0);
        // A negative versionMajor selects the numbers of ProjectEnv. Version 1, 2, 5 gives "
        // KORVEL V1.2.05", as the last part has at least two digits.
        const bool own = m_profile.versionMajor < 0;
        SetEntryLine(ListScreens, -1,
                     QString::asprintf(" KORVEL V%d.%d.%02d", own ? ProjectEnv::VersionMajor : m_profile.versionMajor,
                                       own ? ProjectEnv::VersionMinor : m_profile.versionMinor,
                                       own ? ProjectEnv::VersionBuild : m_profile.versionBuild),
                     1);
        // SetEntryLine stores text but does not mark the entry as used; without this call its list
        // field would stay 0, which means free.
        InitEntry(ListScreens, -1, 0);
    }
}

void TMmiApi::SetModified(bool modified)
{
    m_record->modified = modified ? 1 : 0;
    if (modified)
        m_record->statusByte = 0;
    // The message goes out on each call, even when the flag already had this value; WrittenBit
    // tells the receiver that the record is now unmodified.
    if (m_notify)
        platform::postMessage(m_notify, m_profile.modifiedMessage, modified ? ModifiedPart : (WrittenBit | ModifiedPart), 0);
}

int TMmiApi::entryPosition(int list, int index)
{
    if (list < 1 || list > MmiConfigStruct::Lists)
        return -1;
    // Screens have an extra entry -1, shifted to the first slot of their block, so screen 0 takes
    // the second. In the other lists -1 is refused and entry 0 takes the first slot. Lists count
    // from 1, hence the list - 1 below.
    const int i = list == ListScreens ? index + 1 : index;
    if (i < 0 || i >= MmiConfigStruct::EntriesPerList)
        return -1;
    return (list - 1) * MmiConfigStruct::EntriesPerList + i;
}

MmiEntryRecord &TMmiApi::Entry(int list, int index)
{
    const int at = entryPosition(list, index);
    if (at < 0)
        throw EMmiApi(ErrIndex);
    return m_record->entries[size_t(at)];
}

const MmiEntryRecord &TMmiApi::Entry(int list, int index) const
{
    const int at = entryPosition(list, index);
    if (at < 0)
        throw EMmiApi(ErrIndex);
    return m_record->entries[size_t(at)];
}

MmiFieldRecord &TMmiApi::EntryField(int list, int index, int field)
{
    MmiEntryRecord &e = Entry(list, index);
    if (field < 0 || field >= MmiEntryRecord::MaxFields)
        throw EMmiApi(ErrIndex);
    return e.fields[size_t(field)];
}

std::array<char, MmiEntryRecord::LineSize> &TMmiApi::EntryLine(int list, int index, int line)
{
    MmiEntryRecord &e = Entry(list, index);
    if (line < 0 || line >= MmiEntryRecord::Lines)
        throw EMmiApi(ErrIndex);
    return e.lines[size_t(line)];
}

QString TMmiApi::EntryLineText(int list, int index, int line) const
{
    return Entry(list, index).lineText(line);
}

void TMmiApi::SetEntryLine(int list, int index, const QString &text, int line)
{
    auto &dst = EntryLine(list, index, line);
    const int columns = std::clamp<int32_t>(m_record->displayColumns, 0, MmiConfigStruct::MaxDisplayColumns);
    // With 16 columns "AB" is stored as AB, 14 spaces and a zero byte at position 16. Trailing
    // spaces are cut first so that a text of blanks alone becomes an empty line. Cp1252 uses one
    // byte per character, so the cut never splits one.
    QByteArray bytes = platform::Cp1252::encode(text).left(columns);
    while (bytes.endsWith(' '))
        bytes.chop(1);
    if (bytes.isEmpty()) {
        std::fill_n(dst.begin(), columns, '\0');
        return;
    }
    std::fill_n(dst.begin(), columns, ' ');
    std::memcpy(dst.data(), bytes.constData(), size_t(bytes.size()));
    dst[size_t(columns)] = '\0';
}

void TMmiApi::InitEntry(int list, int index, int operand)
{
    MmiEntryRecord &e = Entry(list, index);
    // An entry in use is left alone, so a repeated call does not overwrite edited fields.
    if (e.list != 0)
        return;
    e.list = list;
    if (list >= ListR && list <= ListD) {
        e.fieldCount = 1;
        MmiFieldRecord &f = e.fields[0];
        f.column = 5;
        f.line = 1;
        f.length = 10;
        f.dataType = list;
        f.operand = int16_t(operand);
        f.flags = 0;
    }
}

void TMmiApi::ClearEntry(int list, int index)
{
    MmiEntryRecord &e = Entry(list, index);
    e.reservedWord = 0;
    e.list = 0;
    e.fieldCount = 0;
    e.fields.fill(MmiFieldRecord{});
    for (auto &l : e.lines)
        l.fill('\0');
    SetModified(true);
}

int TMmiApi::CopyEntry(int list, int from, int to)
{
    const MmiEntryRecord &src = Entry(list, from);
    MmiEntryRecord &dst = Entry(list, to);
    // The list field is copied too, so a free source leaves the destination free.
    if (&src != &dst)
        dst = src;
    SetModified(true);
    return 0;
}

int TMmiApi::MoveEntry(int list, int from, int to)
{
    // The two indexes must differ: with equal ones the copy does nothing and the clear then
    // empties the entry.
    CopyEntry(list, from, to);
    ClearEntry(list, from);
    return 0;
}

int TMmiApi::CountEntries(int list) const
{
    int count = 0;
    // Screen entry -1 lies before this range and is not counted.
    for (int i = 0; i <= LastIndex; ++i) {
        const int at = entryPosition(list, i);
        if (at >= 0 && m_record->entries[size_t(at)].list == list)
            ++count;
    }
    return count;
}

bool TMmiApi::IsEntryFree(int list, int index) const
{
    const int at = entryPosition(list, index);
    return at >= 0 && index <= LastIndex && m_record->entries[size_t(at)].list == 0;
}

bool TMmiApi::IsEntryAvailable(int list, int index) const
{
    if (entryPosition(list, index) < 0 || index >= m_record->screenCount)
        return false;
    const uint32_t attr = attributes();
    switch (list) {
    case ListR: return (attr & AttrListR) != 0;
    case ListM: return (attr & AttrListM) != 0;
    case ListD: return (attr & AttrListD) != 0;
    case ListScreens: return (attr & AttrScreens) != 0;
    default: return false;
    }
}

int TMmiApi::FindNextEntry(int list, int *index)
{
    // The search includes *index itself, so a caller going on from a hit must add 1 first. When
    // nothing is left, *index ends up past LastIndex and the result is ErrIndex.
    int i = *index;
    while (i <= LastIndex) {
        const int at = entryPosition(list, i);
        if (at < 0)
            return ErrIndex;
        MmiEntryRecord &e = m_record->entries[size_t(at)];
        if (e.list == list) {
            if (!e.lineText(0).trimmed().isEmpty()) {
                *index = i;
                return 0;
            }
            e.list = 0; // a used entry without text is freed on the way
        }
        ++i;
    }
    *index = i;
    return ErrIndex;
}

int TMmiApi::FindLastEntry(int list, int *index) const
{
    int last = -1;
    for (int i = 0; i <= LastIndex; ++i) {
        const int at = entryPosition(list, i);
        if (at >= 0 && m_record->entries[size_t(at)].list == list)
            last = i;
    }
    *index = last;
    // The result is 0 even when the list has no used entry; *index is then -1.
    return 0;
}

MmiFunctionKey &TMmiApi::FunctionKey(int key)
{
    if (key < 0 || key >= MmiConfigStruct::MaxFunctionKeys)
        throw EMmiApi(ErrFunctionKey);
    return m_record->functionKeys[size_t(key)];
}

bool TMmiApi::HasFunctionKeys() const
{
    // The clamp keeps the loop inside the array whatever count the record holds.
    const int n = std::clamp<int32_t>(m_record->functionKeyCount, 0, MmiConfigStruct::MaxFunctionKeys);
    for (int k = 0; k < n; ++k) {
        if (m_record->functionKeys[size_t(k)].function != 0)
            return true;
    }
    return false;
}

bool TMmiApi::IsDataTypeAllowed(int dataType) const
{
    if (dataType >= 0 && dataType <= 3)
        return true;
    if (dataType >= 4 && dataType <= 6)
        return (attributes() & AttrIndirectTypes) != 0;
    return false;
}

bool TMmiApi::IsFormatAllowed(int dataType, int format) const
{
    if (format == 0)
        return true;
    if (format >= 1 && format <= 7)
        return dataType == 3 || dataType == 6;
    if (format >= 8 && format <= 10)
        return (dataType == 2 || dataType == 5) && (attributes() & AttrDateFormats) != 0;
    return false;
}

bool TMmiApi::IsKeyFunctionAllowed(int function) const
{
    if (function >= 0 && function <= 6)
        return true;
    if (function >= 7 && function <= 9)
        return (attributes() & AttrIndirectKeys) != 0;
    if (function == 10)
        return (attributes() & AttrControlContact) != 0;
    return false;
}

bool TMmiApi::RenumberOperand(int operandType, int oldNumber, int newNumber)
{
    const int list = listOfType(operandType);
    // Renumbering to itself would clear the message; another type has nothing here.
    if (list == 0 || oldNumber == newNumber)
        return false;

    bool changed = false;
    // Renumbering M5 to M8 changes keys with operand 5 and function 2, 7, 8 or 9, moves entry 5 of
    // ListM to 8, and changes screens whose first field shows M5. R5 and D5 stay as they are.
    for (MmiFunctionKey &k : m_record->functionKeys) {
        if (k.operand == oldNumber && keyFunctionOfType(k.function, operandType)) {
            k.operand = int16_t(newNumber);
            SetModified(true);
            changed = true;
        }
    }

    // Operand numbers can lie beyond the entry lists, and then there is no message to move. The
    // move replaces what newNumber held; it marks the record modified but does not count in the
    // returned value.
    if (oldNumber >= 0 && oldNumber <= LastIndex && newNumber >= 0 && newNumber <= LastIndex)
        MoveEntry(list, oldNumber, newNumber);

    for (int s = 0; s <= LastIndex; ++s) {
        MmiFieldRecord &f = Entry(ListScreens, s).fields[0];
        if (f.operand == oldNumber && dataTypeOfType(f.dataType, operandType)) {
            f.operand = int16_t(newNumber);
            SetModified(true);
            changed = true;
        }
    }
    return changed;
}

int TMmiApi::EntryCodeText(int list, int index, int bufferSize, QByteArray *out) const
{
    // These checks also run when out is null, so a caller can test an entry without taking its
    // text. A free entry gives 0 and leaves *out untouched.
    if (m_record->modelId == 0)
        return ErrNoTerminal;
    if (m_record->modelType != 1 && m_record->modelType != 2)
        return ErrNoCode;
    const MmiEntryRecord &e = Entry(list, index);
    if (e.list == 0)
        return 0;

    if (list == ListScreens) {
        // Two padded lines, the line feed between them and the closing zero byte take 2 *
        // CodeLineWidth + 2 bytes.
        if (bufferSize < 2 * CodeLineWidth + 2)
            return ErrBufferSmall;
        const QByteArray l0 = lineBytes(e.lines[0]);
        const QByteArray l1 = lineBytes(e.lines[1]);
        // A line that is too long is refused, not cut. The spaces added by SetEntryLine count, so
        // on a display wider than CodeLineWidth even a short text fails.
        if (l0.size() > CodeLineWidth || l1.size() > CodeLineWidth)
            return ErrMessageSize;
        if (out)
            *out = padded(l0, CodeLineWidth) + '\n' + padded(l1, CodeLineWidth) + '\0';
        return 0;
    }
    // The single line needs CodeLineWidth bytes and one more for the zero byte.
    if (bufferSize <= CodeLineWidth)
        return ErrBufferSmall;
    const QByteArray l0 = lineBytes(e.lines[0]);
    if (l0.size() > CodeLineWidth)
        return ErrMessageSize;
    if (out)
        *out = padded(l0, CodeLineWidth) + '\0';
    return 0;
}
