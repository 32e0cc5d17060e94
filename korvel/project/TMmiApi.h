#pragma once

#include "korvel/project/MmiConfigStruct.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <exception>

class QObject;
struct MmiModelSpec;
struct MmiModelTable;

// What differs between the programs that use the access class: Korvel's defaults, or the
// converter's built-in model table, start-screen texts and modified message.
struct MmiApiProfile {
    // The model table; null: the process-wide table read from the controller database.
    const MmiModelTable *models = nullptr;
    // Models from 1 up to this id get the option defaults and the start screen.
    int lastDefaultModel = 8;
    // The start screen's first line is `line1`, the settings text its creator hands over
    // (ProjectEnv.MmiLine1Message); false leaves it empty.
    bool line1FromSettings = true;
    QString line1;
    // Version on the start screen's second line; a negative major takes the program's.
    int versionMajor = -1, versionMinor = 0, versionBuild = 0;
    // Posted to the receiver when the modified flag changes.
    int modifiedMessage = 51262;
};

// Failure of an index into the operator-terminal block: carries the text id; the
// message is the text of the id in the current language.
class EMmiApi : public std::exception
{
public:
    explicit EMmiApi(int textId);

    int TextId() const { return m_textId; }
    QString Message() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_textId;
    QByteArray m_what;
};

// The access class of the operator-terminal block: selects a terminal model, reaches
// the entries of the message and screen lists, checks choices against the model's
// attributes, renumbers operands, produces the texts the compiler puts into a program
// and marks the block modified. It owns nothing.
//
// Lists: 1 messages of R operands, 2 of M, 3 of D (the entry index is the operand
// number, 0..126), 4 screens (numbered from -1: screen -1 is the start screen, entry 0).
class TMmiApi
{
public:
    static constexpr int ErrMessageSize = 30902;   // "Tamanho da mensagem do display inválido"
    static constexpr int ErrIndex = 30903;         // "Número ou tipo de display inválido"
    static constexpr int ErrNoCode = 30904;        // "IHM selecionada não possui código no controlador"
    static constexpr int ErrBufferSmall = 30905;   // "Buffer do display pequeno para mensagem especificada"
    static constexpr int ErrFunctionKey = 30906;   // "Tecla de função especificada inválida"
    static constexpr int ErrNoTerminal = 30734;    // "Controlador sem IHM associada"

    static constexpr int ListR = 1, ListM = 2, ListD = 3, ListScreens = 4;
    static constexpr int LastIndex = 125;          // last index the walks visit
    static constexpr int CodeLineWidth = 16;
    static constexpr int ModifiedMessage = 51262;
    static constexpr int ModifiedPart = 0x4;
    static constexpr qint64 WrittenBit = 0x80000000LL;

    // `notify` receives 51262 whenever the modified flag is set or cleared (may be null).
    explicit TMmiApi(MmiConfigStruct *record, QObject *notify = nullptr, const MmiApiProfile &profile = {});

    MmiConfigStruct *Record() const { return m_record; }
    void SetNotifyReceiver(QObject *notify) { m_notify = notify; }

    void Clear();
    void SetModel(int modelId);
    static const MmiModelSpec &FindModelSpec(int modelId);
    // The model record of the profile's table.
    const MmiModelSpec &ModelSpec(int modelId) const;
    void SetModified(bool modified);

    // Raise EMmiApi(30903) for a list outside 1..4, an entry index outside the list
    // (after adding 1 for the screens), a field outside 0..15 or a line outside 0..3.
    MmiEntryRecord &Entry(int list, int index);
    const MmiEntryRecord &Entry(int list, int index) const;
    MmiFieldRecord &EntryField(int list, int index, int field);
    std::array<char, MmiEntryRecord::LineSize> &EntryLine(int list, int index, int line);
    QString EntryLineText(int list, int index, int line) const;

    // Stores the text cut to the display width, blank-padded and zero-terminated; a
    // text that is blank once cut empties the line.
    void SetEntryLine(int list, int index, const QString &text, int line);
    void InitEntry(int list, int index, int operand);
    void ClearEntry(int list, int index);
    int CopyEntry(int list, int from, int to);
    int MoveEntry(int list, int from, int to);
    int CountEntries(int list) const;
    bool IsEntryFree(int list, int index) const;
    bool IsEntryAvailable(int list, int index) const;
    // From *index on, the first entry of the list with text on its first line; used
    // entries with a blank first line met on the way are freed. 0 or 30903.
    int FindNextEntry(int list, int *index);
    int FindLastEntry(int list, int *index) const;

    // Raises EMmiApi(30906) for a key outside 0..31.
    MmiFunctionKey &FunctionKey(int key);
    bool HasFunctionKeys() const;
    bool IsDataTypeAllowed(int dataType) const;
    bool IsFormatAllowed(int dataType, int format) const;
    bool IsKeyFunctionAllowed(int function) const;

    // Operand type 1 R, 2 M, 4 D. True when a function key or a screen field changed.
    bool RenumberOperand(int operandType, int oldNumber, int newNumber);

    // The text of an entry for the controller program: 16 characters and a zero for a
    // message, two lines of 16 joined by a line feed and a zero for a screen. A free
    // entry gives 0 and leaves `out` untouched. 0, 30734, 30904, 30905 or 30902.
    int EntryCodeText(int list, int index, int bufferSize, QByteArray *out) const;

    int ModelId() const { return m_record->modelId; }
    int ModelType() const { return m_record->modelType; }
    QString ModelName() const { return m_record->modelNameText(); }
    // The model's name as the program's own table gives it (in the program's language),
    // or the name stored in the block for a model the table does not hold.
    QString ShownModelName() const;
    int DisplayLines() const { return m_record->displayLines; }
    int DisplayColumns() const { return m_record->displayColumns; }
    int KeyCount() const { return m_record->keyCount; }
    int FunctionKeyCount() const { return m_record->functionKeyCount; }
    int ScreenCount() const { return m_record->screenCount; }
    int TagCount() const { return m_record->tagCount; }
    bool IsModified() const { return m_record->modified != 0; }

private:
    // Position in the record's entry array, or -1 when the list or index is invalid.
    static int entryPosition(int list, int index);
    uint32_t attributes() const;

    MmiConfigStruct *m_record;
    QPointer<QObject> m_notify;
    MmiApiProfile m_profile;
};
