#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QObject;
class QIODevice;

// The project's base of NVRAM and Flash initial values: six lists of operand values
// (RAM R, RAM M, RAM D, Flash R, Flash M, Flash D), each sorted by operand number with
// at most one item per operand, kept in the project's .RFB text file.
//
// File form: six header lines, then for each list with items a section line
// "[<area><operand>_OPERAND]" (area R for RAM, F for Flash), one line per item
// ("R0001=1", "M0010=FFh", "D0003=1.500000") and an empty line.
class TDbRamFlash
{
public:
    enum ListKey { RamR = 0, RamM = 1, RamD = 2, FlashR = 3, FlashM = 4, FlashD = 5 };
    static constexpr int ListCount = 6;
    static constexpr int HexFlag = 0x2;          // item flag: show the value in hexadecimal
    static constexpr int MaxOperand = 9999;       // the file has four digits per operand
    static constexpr int ModifiedMessage = 51262;
    static constexpr int ModifiedPart = 0x40;

    struct Item {
        int32_t flags = 0;
        int32_t operand = 0;
        float value = 0;
        bool isHex() const { return (flags & HexFlag) != 0; }
    };

    // `notify` receives 51262 when SaveIfModified writes a changed base (may be null).
    explicit TDbRamFlash(QObject *notify = nullptr);
    // Writes a modified base back to the file it came from.
    ~TDbRamFlash();
    TDbRamFlash(const TDbRamFlash &) = delete;
    TDbRamFlash &operator=(const TDbRamFlash &) = delete;

    void SetNotifyReceiver(QObject *notify) { m_notify = notify; }

    // 0, or 30358 for a key outside 0..5 or an operand outside 0..MaxOperand.
    int SetValue(int key, int operand, bool hex, float value);
    // 0, or 30358 when the list has no item for the operand.
    int GetValue(int key, int operand, bool *hex, float *value) const;
    // Always 0.
    int Remove(int key, int operand);
    void ClearAll();
    // Reads a value as the list's kind expects it; 0, 30014 for text that does not
    // convert, 30358 for a key outside 0..5.
    static int ParseValue(int key, const QString &text, bool *hex, float *value);
    // Whether an R or M item's value fits the 16-bit word the file writes (a hexadecimal
    // one may be 0h..FFFFh or the negative number its eight-digit form reads back as);
    // D items always fit.
    static bool FitsOperand(int key, const Item &item);
    // The value a D item reads back as from its line (six decimal places); R and M values
    // as they are.
    static float FileValue(int key, float value);

    // The items the last load read with a value that does not fit their operand, as the
    // file has them; they are kept and written back as read, never wrapped.
    struct ReadItem {
        int key = 0;
        int operand = 0;
        QString text;
    };
    const QList<ReadItem> &OutOfRange() const { return m_outOfRange; }

    // 0, 30075 (file not readable), 30014 (bad line) or 30358.
    int Load(const QString &fileName);
    // Reads the bytes of a whole file as Load reads the file (the file name is kept).
    int LoadFromBytes(const QByteArray &bytes);
    // 0 or 30074.
    int Save(const QString &fileName);
    // The bytes Save writes.
    QByteArray ToBytes() const;
    // When modified: writes the file under the remembered name, posts 51262 (0x40) to
    // the receiver and sets *saved. Returns the write's status, else 0.
    int SaveIfModified(bool *saved = nullptr);

    const std::vector<Item> &List(int key) const;
    bool IsModified() const { return m_modified != 0; }
    bool NeverLoaded() const { return m_neverLoaded != 0; }
    const QString &FileName() const { return m_fileName; }

    // The texts of the header's placeholders: product, web address, spaced product name
    // and notice. Korvel's come from its string table and the web address its creator
    // sets (ProjectEnv.WebSite); a program without those texts gives its own.
    struct HeaderFields {
        QString product, webAddress, spacedProduct, notice;
    };
    // The maker's web address in Korvel's header (empty until set).
    void SetWebSite(const QString &webSite) { m_headerFields.webAddress = webSite; }
    // Writes the header with these texts in place of Korvel's.
    void SetHeaderFields(const HeaderFields &fields) { m_headerFields = fields; m_ownHeader = true; }

    // The six header lines of the file, each ended by a line feed.
    static QByteArray HeaderText(const QString &webSite);
    static QByteArray HeaderText(const HeaderFields &fields);
    // The line of an item (without its line feed).
    static QByteArray ItemLine(int key, const Item &item);

private:
    static bool validKey(int key) { return key >= 0 && key < ListCount; }
    int writeTo(QIODevice &out) const;
    // Reads the lines of an opened file; the lists were cleared.
    int readFrom(QIODevice &in);

    uint8_t m_neverLoaded = 1;
    uint8_t m_modified = 0;
    QString m_fileName;
    std::array<std::vector<Item>, ListCount> m_lists;
    QPointer<QObject> m_notify;
    HeaderFields m_headerFields;
    bool m_ownHeader = false;
    QList<ReadItem> m_outOfRange;
};
