#pragma once

#include "korvel/ladder/TBaseLadElement.h"

#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class LadderTextWriter;
class WorkCopyBaseline;

// Tag, description and constant value of one operand.
struct OperandDescEntry
{
    static constexpr int ValueSet = 0x1;
    static constexpr int HexMark = 0x2;     // K and Y: shown and written in hexadecimal
    static constexpr int AddressMark = 0x4; // Y: shown as an IPv4 address
    static constexpr int TagMax = 15;
    static constexpr int DescriptionMax = 80;
    static constexpr int TextValueMax = 50;

    int32_t Flags = 0;
    int32_t Reserved = 0;
    int32_t Number = 0;
    QString Tag;
    QString Description;
    int32_t Value = 0; // K (low 16 bits) and Y: the integer; Q: the bits of a 32-bit real
    QString TextValue; // W

    float RealValue() const;
    void SetRealValue(float value);
};

// The operand descriptions of a project, one list per operand type sorted by number,
// and their .ODF text file.
//
// Changes are announced to the receiver given with SetNotifyReceiver by message 51262:
// wParam 16 (80000010h when cleared) for the descriptions, and wParam 2 whenever a
// constant's value is added, changed or removed (the compiled program depends on it).
class TOperandDescription
{
public:
    using EntryList = std::vector<std::unique_ptr<OperandDescEntry>>;

    TOperandDescription();
    ~TOperandDescription();
    TOperandDescription(const TOperandDescription &) = delete;
    TOperandDescription &operator=(const TOperandDescription &) = delete;

    void SetNotifyReceiver(QObject *receiver);
    // The maker's web address written into the file header (ProjectEnv.WebSite).
    void SetWebSite(const QString &webSite) { m_webSite = webSite; }

    void SetModified(bool flag);
    bool IsModified() const { return m_modified; }
    bool IsLoading() const { return m_loading; }
    const QString &FilePath() const { return m_filePath; }

    int ListIndex(int type) const;
    const EntryList &Entries(int listIndex) const { return m_lists[size_t(listIndex)]; }

    OperandDescEntry *AddEntry(int type, int number, const std::optional<QString> &description,
                               const std::optional<QString> &tag);
    OperandDescEntry *FindEntry(int type, int number) const;
    bool HasEntry(int type, int number) const { return FindEntry(type, number) != nullptr; }
    bool HasDescription(int type, int number) const;

    int SetDescription(int type, int number, const std::optional<QString> &description,
                       const std::optional<QString> &tag);
    // `value` holds the 32 bits of the constant (a real's bits for Q); `text` is W's.
    // `marks`: bit 1 hexadecimal (K, Y), bit 2 address (Y).
    int SetConstant(int type, int number, const QString &text, int marks, int32_t value);
    int ClearConstant(int type, int number);
    int GetConstant(int type, int number, QString &text, int &flags, int32_t &value) const;
    QString GetTag(int type, int number) const;
    QString DescriptionText(int type, int number) const;
    int FindTag(const QString &tag, int &type, int &number) const;
    int CheckTag(const QString &tag) const;
    int MoveEntry(int type, int number, int newNumber, int newType);
    int DeleteEntry(int type, int number);
    int ClearType(int type);
    int Clear();
    void ClearEntries();
    int CountDefinedValues(int type) const;
    int DefinedValueIndex(int type, int number, int &index) const;

    int WriteFileHeader(const QString &path);
    int Load(const QString &path);
    // Reads the entries from the bytes of a whole .ODF file, as Load reads the file (the
    // file path is not changed).
    int LoadFromBytes(const QByteArray &bytes);
    int Save(const QString &path);
    // The bytes Save writes.
    QByteArray ToBytes() const;
    int SaveIfModified(bool &saved);
    // Writes the modified descriptions to their file, leaving them marked modified; the
    // file's content before the first such write is noted in `baseline` (see
    // TLadderDocument::KeepWorkCopy).
    int KeepWorkCopy(WorkCopyBaseline &baseline);

    static int32_t ValueOfReal(float value);
    static float RealOfValue(int32_t value);

private:
    EntryList *listOf(int type);
    const EntryList *listOf(int type) const;
    void postProgramChanged();
    void postMessage(qint64 wParam);
    // The entry line of the .ODF file, with its "\n".
    QString entryLine(int type, const OperandDescEntry &entry) const;
    QString headerText() const;
    // The sections of the entries, in their on-disk form.
    QByteArray sectionBytes() const;
    int loadLines(const QStringList &lines);
    void parseValue(int type, OperandDescEntry &entry, const QString &value, int &valueError);

    std::unique_ptr<LadderTextWriter> m_file;
    bool m_loading = false;
    bool m_modified = false;
    QString m_filePath;
    std::array<EntryList, LadderTables::OperandTypeCount> m_lists;
    TBaseLadElement m_tables;
    QPointer<QObject> m_receiver;
    QString m_webSite;
};
