/*
 * Holds the state of a field that edits the operand of one ladder cell, without drawing anything.
 * Open loads the cell, CharMessage and KeyDownMessage change the state, and Apply runs Validate
 * and writes the cell only when that gives 0; Resume reopens the field after a refusal. The field
 * shows either a letter with a number or a tag. For an operand, the type, number and sign flag are
 * the truth and ShowText rebuilds the text from them after each key; in tag mode the text itself
 * is what is edited.
 */
#include "korvel/ladder/LadderEditBoxState.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/TOperandDescription.h"
#include "support/FilledText.h"
#include "support/Texts.h"

#include <QStringList>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int EveCode = 29;

// A decimal integer with an optional minus sign and nothing else.
bool decimal(const QString &s, int &value)
{
    // Seven characters, the minus included, cannot overflow the conversion to int below.
    if (s.isEmpty() || s.size() > 7)
        return false;
    int i = s.at(0) == QLatin1Char('-') ? 1 : 0;
    if (i == s.size())
        return false;
    for (int k = i; k < s.size(); ++k)
        if (!s.at(k).isDigit() || s.at(k).unicode() > 127)
            return false;
    value = s.toInt();
    return true;
}

} // namespace

LadderEditBoxState::LadderEditBoxState(Services services) : m_services(std::move(services)) {}

// False when the cell has no operand to edit; nothing but the initial type has changed then.
// Otherwise the initial values are gathered first, because Reset at the end copies them into the
// edited ones.
bool LadderEditBoxState::Open(const LadderCell &cell)
{
    m_initialType = TBaseLadElement::OperandType(cell);
    if (m_initialType == 0)
        return false;
    m_committed = m_cancelled = m_tagMode = false;
    m_negative = false;
    m_editing = true;
    m_cellDefined = TBaseLadElement::IsOperandDefined(cell);
    m_numberDefined = m_cellDefined;
    m_elementCode = TBaseLadElement::ElementCode(cell);
    m_allowedTypes = TBaseLadElement::InstructionOperandTypes(m_elementCode, TBaseLadElement::ElementRow(cell));
    m_initialTag.clear();
    if (m_numberDefined) {
        m_initialNumber = TBaseLadElement::OperandNumber(cell);
        // The field opens in tag mode only when the operand already has a tag; type T is never
        // looked up.
        if (m_tagAllowed && m_services.descriptions && m_initialType != OperandTypeBit::T) {
            m_initialTag = m_services.descriptions->GetTag(m_initialType, m_initialNumber);
            m_tagMode = !m_initialTag.isEmpty();
        }
    } else {
        m_initialNumber = NoNumber;
    }
    m_caret = 0;
    Reset();
    return true;
}

// Goes back to the operand of the cell and drops what was typed, but keeps the mode.
// KeyDownMessage relies on this when Ctrl has just switched the mode and the text must be built
// anew.
void LadderEditBoxState::Reset()
{
    m_newType = m_initialType;
    m_newNumber = m_initialNumber;
    m_numberDefined = m_initialNumber != NoNumber && m_cellDefined;
    m_negative = m_numberDefined && m_newNumber < 0;
    if (m_tagMode)
        m_text = m_initialTag.isEmpty() ? LoadText(40310) : m_initialTag;
    m_committed = false;
    ShowText(1);
}

QString LadderEditBoxState::operandText() const
{
    const QChar letter = TBaseLadElement::OperandLetter(m_newType);
    if (m_numberDefined)
        return QString(letter) + QString::number(m_newNumber);
    // A minus typed before its first digit has no number yet, so the flag alone keeps it visible.
    if (m_negative)
        return QString(letter) + QLatin1Char('-');
    return QString(letter);
}

// Mode 0 puts the caret at m_caret without a selection; any other mode selects what the next key
// replaces, which is the whole tag or everything behind the operand letter. The clamp in mode 0
// matters because the rebuilt text can be shorter than the typed one.
void LadderEditBoxState::ShowText(int mode)
{
    if (!m_tagMode)
        m_text = operandText();
    if (mode == 0) {
        m_caret = std::clamp(m_caret, 0, int(m_text.size()));
        m_selStart = m_caret;
        m_selLength = 0;
    } else if (m_tagMode) {
        m_selStart = 0;
        m_selLength = int(m_text.size());
        m_caret = 0;
    } else {
        m_selStart = std::min(1, int(m_text.size()));
        m_selLength = int(m_text.size()) - m_selStart;
        m_caret = m_selStart;
    }
}

// The highest number is inclusive, so counts are reduced by one and a count of 0 gives -1. I, O, E
// and S ask the lastChannelIndex service and get -1 without it. T is bound to the screen count
// only in an element with EveCode.
int LadderEditBoxState::highestNumber(int type) const
{
    using namespace OperandTypeBit;
    switch (type) {
    case I:
    case O:
    case E:
    case S:
        return m_services.lastChannelIndex ? m_services.lastChannelIndex(TBaseLadElement::ChannelTypeOfOperand(type))
                                           : -1;
    case T:
        return m_elementCode == EveCode ? m_services.screenCount - 1 : 32767;
    case X:
        return m_services.xCount - 1;
    default:
        return TBaseLadElement::OperandMaxNumber(type);
    }
}

// Checks against the range of m_newType, which must be set before. A text with no more than its
// first character gives 0 and marks the number undefined; any other refusal leaves the number and
// the flags as they were. The value goes to the caller and not to m_newNumber.
bool LadderEditBoxState::ParseNumber(const QString &text, int &number)
{
    const QString rest = text.mid(1);
    if (rest.isEmpty()) {
        number = 0;
        m_numberDefined = false;
        return false;
    }
    int value = 0;
    if (!decimal(rest, value))
        return false;
    if (value < TBaseLadElement::OperandMinNumber(m_newType) || value > highestNumber(m_newType))
        return false;
    number = value;
    m_numberDefined = true;
    m_negative = value < 0;
    return true;
}

bool LadderEditBoxState::fits(int type, int number) const
{
    return number >= TBaseLadElement::OperandMinNumber(type) && number <= highestNumber(type);
}

QString LadderEditBoxState::NoRangeReason() const
{
    if (m_newType == OperandTypeBit::T && m_elementCode == EveCode && highestNumber(m_newType) < 0)
        return m_services.noTerminalReason;
    return QString();
}

// Types other than I, O, E and S give one span. For those four, only numbers that ioPresent
// confirms are listed, so gaps split the text. It is empty when the range is empty or, for these
// types, when the service is not set.
QString LadderEditBoxState::ValidRange() const
{
    using namespace OperandTypeBit;
    const int type = m_newType;
    const int low = TBaseLadElement::OperandMinNumber(type), high = highestNumber(type);
    const auto span = [type](int from, int to) { return TBaseLadElement::OperandSpanText(type, from, to); };
    if (high < low)
        return QString();
    const bool io = type == I || type == O || type == E || type == S;
    if (!io)
        return span(low, high);
    QStringList spans;
    int from = -1;
    // Runs one past the highest number so that a span still open at the end is closed. With 0, 1,
    // 2 and 5 present and 5 the highest, 3 closes 0 to 2 and 6 closes 5 to 5.
    for (int n = low; n <= high + 1; ++n) {
        const bool present = n <= high && m_services.ioPresent && m_services.ioPresent(type, n);
        if (present && from < 0)
            from = n;
        if (!present && from >= 0) {
            spans << span(from, n - 1);
            from = -1;
        }
    }
    return spans.join(QStringLiteral(", "));
}

// Takes a typed text whose number is a decimal integer, whether or not the type offers
// it: the field keeps what was typed and validation refuses a number out of range.
bool LadderEditBoxState::acceptCandidate(const QString &candidate)
{
    if (candidate.size() > MaxLength)
        return false;
    int value = 0;
    // NoNumber marks a missing number, so a typed value must stay strictly between it and its
    // negative. A refusal here leaves the state unchanged.
    if (!decimal(candidate.mid(1), value) || value >= NoNumber || value <= -NoNumber)
        return false;
    m_newNumber = value;
    m_numberDefined = true;
    m_negative = value < 0;
    return true;
}

void LadderEditBoxState::CharMessage(QChar ch)
{
    // Drops control characters and the blank; the space bar has its own case in KeyDownMessage.
    if (ch.unicode() < '!')
        return;
    const QChar c = ch.toUpper();
    // The end of the selection, or the caret when nothing is selected.
    const int p = m_selStart + m_selLength;
    const bool selected = m_selLength > 0;
    if (m_tagMode) {
        if (selected) {
            m_text = QString(c);
            m_caret = 1;
        } else if (m_text.size() < MaxLength) {
            m_text.insert(p, c);
            m_caret = p + 1;
        }
        ShowText(0);
        return;
    }
    const QChar letter = TBaseLadElement::OperandLetter(m_newType);
    int mode = 0;
    // The range also lets A to F through, but acceptCandidate refuses them as digits, so they fall
    // to the last branch and can still choose a type. Leading zeros vanish in ShowText: a 7 typed
    // after a letter and 0 gives the letter and 7, and the caret is clamped from 3 to 2.
    if (c >= QLatin1Char('0') && c <= QLatin1Char('F')
        && acceptCandidate(selected ? QString(letter) + c : QString(m_text).insert(p, c))) {
        m_caret = selected ? 2 : p + 1;
    } else if (c == QLatin1Char('-') && !m_negative) {
        // The minus goes right behind the letter wherever the caret stands, so 12 becomes -12.
        // Over a selection it replaces the number and waits for digits.
        const QString candidate = selected ? QString(letter) + QLatin1Char('-')
                                           : QString(letter) + QLatin1Char('-') + m_text.mid(1);
        if (candidate.size() == 2) {
            m_negative = true;
            m_numberDefined = false;
            m_caret = 2;
        } else if (acceptCandidate(candidate)) {
            m_caret = 2;
        }
    } else {
        const int type = TBaseLadElement::OperandTypeOfLetter(c);
        // Types are single bits and m_allowedTypes is their mask. Mode 1 selects the kept number,
        // so the next digit replaces it.
        if (type != 0 && (type & m_allowedTypes)) {
            m_newType = type; // a number the new type lacks stays, to be refused on validation
            mode = 1;
        }
    }
    // Ignored keys come here too; with mode 0 they drop the selection.
    ShowText(mode);
}

// Takes the text after a deletion. When only the letter, or the letter and a minus, is left, the
// number becomes undefined and the flag remembers the minus. Otherwise the number is read anew:
// deleting the 1 of 100 leaves 00, which shows as 0.
void LadderEditBoxState::afterEdit(const QString &edited, int caret)
{
    m_caret = caret;
    if (m_tagMode) {
        m_text = edited;
    } else {
        if (!acceptCandidate(edited) && (edited.size() <= 1 || edited.mid(1) == QLatin1String("-"))) {
            m_numberDefined = false;
            m_negative = edited.size() > 1;
        }
    }
    ShowText(0);
}

// True means that the field should close, not that the entry is good; Validate decides that, and
// Esc only sets the flag it looks at first.
bool LadderEditBoxState::KeyDownMessage(Key key)
{
    const int p = m_selStart + m_selLength;
    switch (key) {
    case Key::Backspace:
        // Position 1 is just behind the operand letter, which can be replaced by another type but
        // not deleted. A tag has no such fixed character.
        if (p > 0 && (m_tagMode || p != 1))
            afterEdit(QString(m_text).remove(p - 1, 1), p - 1);
        return false;
    case Key::Delete:
        if (p < m_text.size() && (m_tagMode || p >= 1))
            afterEdit(QString(m_text).remove(p, 1), p);
        return false;
    case Key::Ctrl:
        // T has no tag mode, so the switch is refused for it unless the field is already showing a
        // tag.
        if (m_tagAllowed && (m_tagMode || m_newType != OperandTypeBit::T)) {
            m_tagMode = !m_tagMode;
            Reset();
        }
        return false;
    case Key::Esc:
        m_cancelled = true;
        return true;
    case Key::Space:
        // A result of 2 keeps the field open; any other ends the edit.
        if (PickOperand() == 2)
            return false;
        return true;
    case Key::Enter:
        return true;
    case Key::Home:
    case Key::PageUp:
        m_caret = m_tagMode ? 0 : 1;
        ShowText(0);
        return false;
    case Key::PageDown:
    case Key::End:
        m_caret = int(m_text.size());
        ShowText(0);
        return false;
    case Key::Left:
        if (m_tagMode ? p > 0 : p > 1)
            m_caret = p - 1;
        else
            m_caret = p;
        ShowText(0);
        return false;
    case Key::Right:
        m_caret = std::min(p + 1, int(m_text.size()));
        ShowText(0);
        return false;
    case Key::SelectAll:
        ShowText(1);
        return false;
    case Key::Other:
        return false;
    }
    return false;
}

int LadderEditBoxState::PickOperand()
{
    if (!m_services.pick)
        return 2;
    // The choice arrives in local variables, so a type the cell does not allow leaves the field as
    // it was. An undefined number is offered as 0.
    int type = m_newType, number = m_numberDefined ? m_newNumber : 0;
    const int result = m_services.pick(m_newType, number, m_allowedTypes, type, number);
    if (result != 1)
        return result;
    if (!(type & m_allowedTypes)) {
        ShowMessageId(LadderStatus::InvalidTypeForCell);
        return 2;
    }
    m_newType = type;
    m_newNumber = number;
    m_numberDefined = true;
    m_negative = number < 0;
    // A picked operand is shown by letter and number; in tag mode ShowText would keep the old tag
    // text.
    m_tagMode = false;
    ShowText(1);
    return result;
}

// 0 accepts the entry, EntryCancelled ends it without a change, and other values name the reason
// for a refusal. A known tag selects its operand. An unknown tag is offered as a new tag for the
// operand in the field, which needs a number of its own.
int LadderEditBoxState::Validate()
{
    using namespace LadderStatus;
    if (m_cancelled)
        return EntryCancelled;
    if (m_tagMode) {
        const QString tag = m_text.trimmed();
        if (tag.isEmpty())
            return EntryCancelled;
        if (TBaseLadElement::IsOperandName(tag))
            return TagIsOperandName;
        TOperandDescription *d = m_services.descriptions;
        int type = 0, number = 0;
        if (d && d->FindTag(tag, type, number) == 0) {
            m_newType = type;
            m_newNumber = number;
            // The message has already been shown, so the initial operand is restored and the entry
            // ends as cancelled.
            if (!(type & m_allowedTypes)) {
                ShowMessageIdFilled(40313, [&](const QString &t) { return FillTextPlaces(t, {tag}); });
                m_newType = m_initialType;
                m_newNumber = m_initialNumber;
                return EntryCancelled;
            }
        } else {
            if (m_initialNumber == NoNumber) {
                ShowMessageId(TagWithoutOperand);
                return EntryCancelled;
            }
            if (!d)
                return EntryCancelled;
            const QChar letter = TBaseLadElement::OperandLetter(m_newType);
            const QString number4 = QStringLiteral("%1").arg(m_newNumber, 4, 10, QLatin1Char('0'));
            const QString old = d->GetTag(m_newType, m_newNumber);
            // The operand's place first, then the tags in the order the text names them
            // (the old tag twice when it is replaced).
            const QStringList tags = old.isEmpty() ? QStringList{tag} : QStringList{old, old, tag};
            const auto fill = [&](QString t) {
                return FillTextPlaces(t.replace(QStringLiteral("%c%04d"), QString(letter) + number4), tags);
            };
            // Any answer but yes leaves the descriptions alone and goes on to the checks below
            // with the same operand.
            if (ShowMessageIdFilled(old.isEmpty() ? 40311 : 40312, fill) == MrYes) {
                if (const int status = d->SetDescription(m_newType, m_newNumber, std::nullopt, tag)) {
                    ShowMessageId(status);
                    return EntryCancelled;
                }
            }
        }
        // Whichever way the tag went, the operand now has a number.
        m_numberDefined = true;
    } else if (m_newType == m_initialType && m_newNumber == m_initialNumber) {
        // Tested before the range, so an untouched operand can be left even when its number is not
        // available now.
        return EntryCancelled;
    }
    // A refused operand keeps what the user typed so that the field reopens on it.
    using namespace OperandTypeBit;
    const bool io = m_newType == I || m_newType == O || m_newType == E || m_newType == S;
    if (IsOutOfRange())
        return io ? ChannelNotAvailable : OperandOutOfRange;
    // Inside the range there can still be gaps, as in ValidRange. Without the ioPresent service
    // all channels are refused.
    if (io && !(m_services.ioPresent && m_services.ioPresent(m_newType, m_newNumber)))
        return ChannelNotAvailable;
    return 0;
}

// Clears the cancelled flag, which would otherwise end the next Validate at once, and puts the
// caret behind the typed text without selecting it, so that the next key does not replace it.
void LadderEditBoxState::Resume()
{
    m_editing = true;
    m_cancelled = m_committed = false;
    m_caret = int(m_text.size());
    ShowText(0);
}

int LadderEditBoxState::Apply(LadderCell &cell)
{
    if (const int status = Validate())
        return status;
    // Reached when a tag was set or declined for the cell's own operand: the result is 0, but the
    // cell is not written and m_committed stays false.
    if (m_newType == m_initialType && m_newNumber == m_initialNumber && m_numberDefined == m_cellDefined)
        return 0;
    // The flag is cleared first and set again only without a number, in which case the number word
    // is written as 0.
    cell.word[0] = uint16_t(cell.word[0] & ~LadderCellBits::OperandUndefined);
    if (!m_numberDefined)
        cell.word[0] |= LadderCellBits::OperandUndefined;
    cell.word[3] = uint16_t(int16_t(m_numberDefined ? m_newNumber : 0));
    cell.word[2] = uint16_t(int16_t(m_newType));
    m_committed = true;
    return 0;
}
