#pragma once

#include "korvel/ladder/LadderCell.h"

#include <QString>

#include <functional>

class TOperandDescription;

// The in-place operand editor without its control: the text the field shows, its
// selection, and what typing, keys, validation and applying do to the cell. The
// window part (TLadderEditBox) feeds it characters and keys and shows its text.
class LadderEditBoxState
{
public:
    static constexpr int NoNumber = 100000;
    static constexpr int MaxLength = 15;

    // What the state asks of its surroundings.
    struct Services {
        TOperandDescription *descriptions = nullptr;
        // Highest channel index of an I/O kind (4001..4004), -1 when none.
        std::function<int(int kind)> lastChannelIndex;
        // True when the I/O operand's channel exists and is enabled.
        std::function<bool(int type, int number)> ioPresent;
        // Operator-terminal screens (the EVE element's identifier range).
        int screenCount = 0;
        // Without screens: why the project's terminal offers EVE no message and how to
        // change that.
        QString noTerminalReason;
        // Texts of the program setup (X numbers run 0 .. count - 1).
        int xCount = 0;
        // The operand-description dialog: shows (type, number), limited to the allowed
        // types; returns its modal result (1 OK) with the chosen operand.
        std::function<int(int type, int number, int allowedTypes, int &chosenType, int &chosenNumber)> pick;
    };

    // Ctrl: the Ctrl key pressed and released alone (it switches between operand and tag);
    // SelectAll: Ctrl+A, which selects what typing replaces (the tag, or the operand after
    // its type letter, a typed letter changing the type).
    enum class Key { Backspace, Delete, Ctrl, Esc, Space, Enter, Home, PageUp, PageDown, End, Left, Right, SelectAll, Other };

    explicit LadderEditBoxState(Services services);

    // Opens on a cell; false (nothing opened) when the cell has no operand type.
    bool Open(const LadderCell &cell);
    void Reset();
    // A typed character.
    void CharMessage(QChar c);
    // A key; true when the entry ends (the focus goes back to the grid).
    bool KeyDownMessage(Key key);
    // 0 when the cell may be written; 30618 cancelled or unchanged; other refusals.
    int Validate();
    // Validates and writes the cell (the cell the entry was opened on).
    int Apply(LadderCell &cell);
    // Checks the number after the type letter against the new type's range.
    bool ParseNumber(const QString &text, int &number);
    // The operand-description pick of the Space key: the dialog's result, 2 refused.
    int PickOperand();
    void Close() { m_editing = false; }
    // Reopens a refused entry with the text the user typed, for correction.
    void Resume();

    // What the field shows.
    const QString &Text() const { return m_text; }
    int SelectionStart() const { return m_selStart; }
    int SelectionLength() const { return m_selLength; }
    int Caret() const { return m_caret; }

    bool IsEditing() const { return m_editing; }
    bool IsCancelled() const { return m_cancelled; }
    bool IsTagMode() const { return m_tagMode; }
    bool IsCommitted() const { return m_committed; }
    bool IsNumberDefined() const { return m_numberDefined; }
    // The typed number lies outside what the new type offers (refused on validation).
    bool IsOutOfRange() const { return m_numberDefined && !fits(m_newType, m_newNumber); }
    // The operands of the new type the configuration offers, as the refusal names them:
    // "M0000..M8191"; for inputs and outputs the spans of channels present
    // ("I0000..I0015, I0032..I0047"); empty when the type offers none.
    QString ValidRange() const;
    // Why an EVE element's T operand has no range (empty when it has one).
    QString NoRangeReason() const;
    void SetTagEntryAllowed(bool allowed) { m_tagAllowed = allowed; }
    bool TagEntryAllowed() const { return m_tagAllowed; }
    void SetXCount(int count) { m_services.xCount = count; }
    int NewType() const { return m_newType; }
    int NewNumber() const { return m_newNumber; }
    int AllowedTypes() const { return m_allowedTypes; }

private:
    // Selection mode 0: caret at the stored position; 1: the number (or the tag) selected.
    void ShowText(int mode);
    QString operandText() const;
    int highestNumber(int type) const;
    bool fits(int type, int number) const;
    bool acceptCandidate(const QString &candidate);
    void afterEdit(const QString &edited, int caret);

    Services m_services;
    int m_allowedTypes = 0;
    int m_elementCode = 0;
    int m_initialType = 0;
    int m_initialNumber = NoNumber;
    bool m_cellDefined = false;
    int m_caret = 0;
    bool m_cancelled = false;
    bool m_negative = false;
    bool m_numberDefined = false;
    bool m_committed = false;
    bool m_tagAllowed = true;
    bool m_tagMode = false;
    bool m_editing = false;
    QString m_initialTag;
    QString m_text;
    int m_selStart = 0;
    int m_selLength = 0;
    int m_newType = 0;
    int m_newNumber = 0;
};
