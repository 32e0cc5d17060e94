/*
 * Holds six sorted lists of operand values and turns them into the text of one file and back.
 * Reading runs through readFrom, which cuts a line into its parts, has ParseValue convert the text
 * and SetValue store it; writing runs through ToBytes, which asks ItemLine for each line. A key of
 * 0 to 5 picks the list, and key % 3 gives the operand kind, so a RAM list and its Flash twin
 * share one set of rules. Edits set m_modified, a committed save or a finished read clears it, and
 * SaveIfModified does nothing while it is 0.
 */
#include "korvel/project/TDbRamFlash.h"

#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "platform/SaveFile.h"
#include "platform/MessageEvent.h"
#include "support/Texts.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr int ErrConversion = 30014;    // "Falha de conversão de dados"
constexpr int ErrCreate = 30074;        // "Falha na criação do arquivo .RFB"
constexpr int ErrAccess = 30075;        // "Falha ao acessar arquivo .RFB"
constexpr int ErrBase = 30358;          // "Base RFB cheia"

constexpr int TextProductName = 29966;
constexpr int TextSpacedProductName = 29950;
constexpr int TextNotice = 29953;

// Operand letter of a list key (R, M, D for both areas).
char operandLetter(int key)
{
    static const char letters[3] = {'R', 'M', 'D'};
    return letters[key % 3];
}

// The value taken toward zero as a signed 16-bit number, as the file stores R and M.
int16_t toInt16(float value)
{
    const double d = std::trunc(double(value));
    if (!std::isfinite(d))
        return 0;
    // The clamp keeps the cast to int64_t defined for huge floats. The mask then keeps the low 16
    // bits, so 65535 becomes 0xFFFF and is returned as -1.
    const double limited = std::clamp(d, -9.2e18, 9.2e18);
    return int16_t(uint16_t(uint64_t(int64_t(limited)) & 0xFFFFu));
}

bool parseDecimal(const QString &text, int32_t *out)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *out = v;
    return ok;
}

} // namespace

TDbRamFlash::TDbRamFlash(QObject *notify) : m_notify(notify) {}

TDbRamFlash::~TDbRamFlash()
{
    SaveIfModified(nullptr);
}

int TDbRamFlash::SetValue(int key, int operand, bool hex, float value)
{
    if (!validKey(key) || operand < 0 || operand > MaxOperand)
        return ErrBase;
    std::vector<Item> &list = m_lists[size_t(key)];
    // The search stops at the first operand not below the wanted one, which is also the place for
    // a new item, so the list stays sorted and free of duplicates. GetValue and Remove depend on
    // that order.
    auto it = std::lower_bound(list.begin(), list.end(), operand,
                               [](const Item &i, int op) { return i.operand < op; });
    if (it == list.end() || it->operand != operand)
        it = list.insert(it, Item{0, operand, 0});
    it->value = value;
    it->flags = hex ? (it->flags | HexFlag) : (it->flags & ~HexFlag);
    m_modified = 1;
    return 0;
}

int TDbRamFlash::GetValue(int key, int operand, bool *hex, float *value) const
{
    if (!validKey(key))
        return ErrBase;
    const std::vector<Item> &list = m_lists[size_t(key)];
    auto it = std::lower_bound(list.begin(), list.end(), operand,
                               [](const Item &i, int op) { return i.operand < op; });
    if (it == list.end() || it->operand != operand)
        return ErrBase;
    if (hex)
        *hex = it->isHex();
    if (value)
        *value = it->value;
    return 0;
}

int TDbRamFlash::Remove(int key, int operand)
{
    if (!validKey(key))
        return 0;
    std::vector<Item> &list = m_lists[size_t(key)];
    auto it = std::lower_bound(list.begin(), list.end(), operand,
                               [](const Item &i, int op) { return i.operand < op; });
    // A missing item is no error and leaves m_modified as it was, so removing nothing causes no
    // write later.
    if (it != list.end() && it->operand == operand) {
        list.erase(it);
        m_modified = 1;
    }
    return 0;
}

void TDbRamFlash::ClearAll()
{
    for (std::vector<Item> &list : m_lists) {
        if (!list.empty()) {
            list.clear();
            m_modified = 1;
        }
    }
}

const std::vector<TDbRamFlash::Item> &TDbRamFlash::List(int key) const
{
    // One static empty list gives the caller a reference that stays valid for a key outside 0..5.
    static const std::vector<Item> none;
    return validKey(key) ? m_lists[size_t(key)] : none;
}

int TDbRamFlash::ParseValue(int key, const QString &text, bool *hex, float *value)
{
    if (!validKey(key))
        return ErrBase;
    // Results are gathered in locals and stored at the end, so text that does not convert leaves
    // the caller's *hex and *value as they were.
    bool isHex = false;
    double v = 0;
    switch (key % 3) {
    case 0: { // R: any non-zero number is 1
        int32_t n = 0;
        if (!parseDecimal(text, &n))
            return ErrConversion;
        v = n != 0 ? 1 : 0;
        break;
    }
    case 1: { // M: decimal, or hexadecimal up to the letter h
        int32_t n = 0;
        // Text after the h is ignored, so "FFh" gives 255 with the hex mark. Eight digits wrap
        // through int32_t: "FFFFFFFFh" is read as 4294967295 and becomes -1, the way a negative
        // word comes back from the file.
        const qsizetype h = text.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
        if (h >= 0) {
            const QString digits = text.left(h).trimmed();
            bool ok = false;
            const uint u = digits.toUInt(&ok, 16);
            if (!ok || digits.isEmpty() || digits.startsWith(QLatin1Char('+')))
                return ErrConversion;
            n = int32_t(u);
            isHex = true;
        } else if (!parseDecimal(text, &n)) {
            return ErrConversion;
        }
        v = n;
        break;
    }
    default: { // D: '.' or ',' as the decimal separator, whatever the locale
        QString t = text.trimmed();
        if (!t.contains(QLatin1Char('.'))) {
            const qsizetype comma = t.indexOf(QLatin1Char(','));
            if (comma >= 0)
                t[comma] = QLatin1Char('.');
        }
        bool ok = false;
        v = t.toDouble(&ok);
        // The float is tested, not the double, because the lists store floats: "1e39" fits a
        // double but not a float.
        if (!ok || !std::isfinite(float(v)))
            return ErrConversion;
        break;
    }
    }
    if (hex)
        *hex = isHex;
    if (value)
        *value = float(v);
    return 0;
}

QByteArray TDbRamFlash::HeaderText(const QString &webSite)
{
    return HeaderText({LoadText(TextProductName), webSite, LoadText(TextSpacedProductName),
                       LoadText(TextNotice)});
}

QByteArray TDbRamFlash::HeaderText(const HeaderFields &f)
{
    QString h = QStringLiteral("# %1 - [%2]\n").arg(f.product, f.webAddress);
    h += QStringLiteral("# %1 - NVRAM and Flash Data Base\n").arg(f.spacedProduct);
    h += QStringLiteral("#         %1\n").arg(f.notice);
    h += QStringLiteral("\n#         Rem: Do not change this file. It is managed automaticaly by application\n\n");
    return platform::Cp1252::encode(h);
}

bool TDbRamFlash::FitsOperand(int key, const Item &item)
{
    if (key % 3 == 2)
        return true;
    const double v = std::trunc(double(item.value));
    // With the hex mark an M value may use the word unsigned, so 65535 fits with it and not
    // without it. NaN fails the comparison and counts as not fitting, which sends it to the branch
    // of ItemLine that writes 0.
    return v >= -32768 && v <= (item.isHex() && key % 3 == 1 ? 65535 : 32767);
}

float TDbRamFlash::FileValue(int key, float value)
{
    if (key % 3 != 2)
        return value;
    // Passes through the same "%f" text as ItemLine, so the result is what a reload would give:
    // 0.0000001 becomes "0.000000" and then 0.
    return float(QString::asprintf("%f", double(value)).toDouble());
}

QByteArray TDbRamFlash::ItemLine(int key, const Item &item)
{
    const char letter = operandLetter(key);
    if (key % 3 == 2)
        return QString::asprintf("%c%04d=%f", letter, int(item.operand), double(item.value)).toLatin1();
    if (!FitsOperand(key, item)) {
        // A value the 16-bit word cannot hold (read from a file some other tool wrote) is
        // written back as it was read, never as another number.
        const double v = std::isfinite(item.value) ? std::clamp(std::trunc(double(item.value)), -2147483648.0, 4294967295.0) : 0;
        if (key % 3 == 1 && item.isHex())
            return QString::asprintf("%c%04d=%Xh", letter, int(item.operand), unsigned(uint32_t(int64_t(v)))).toLatin1();
        return QString::asprintf("%c%04d=%lld", letter, int(item.operand), static_cast<long long>(v)).toLatin1();
    }
    const int16_t n = toInt16(item.value);
    // The casts extend the sign to 32 bits, so a hexadecimal 65535 turns into -1 and is written as
    // FFFFFFFFh, while 255 is written as FFh. ParseValue reads the long form back as -1, which
    // FitsOperand accepts.
    if (key % 3 == 1 && item.isHex())
        return QString::asprintf("%c%04d=%Xh", letter, int(item.operand), unsigned(int(n))).toLatin1();
    return QString::asprintf("%c%04d=%d", letter, int(item.operand), int(n)).toLatin1();
}

int TDbRamFlash::writeTo(QIODevice &out) const
{
    const QByteArray text = ToBytes();
    // A short write counts as a failure, so Save cancels instead of committing a cut file.
    return out.write(text) == text.size() ? 0 : ErrCreate;
}

QByteArray TDbRamFlash::ToBytes() const
{
    QByteArray text = m_ownHeader ? HeaderText(m_headerFields) : HeaderText(m_headerFields.webAddress);
    for (int key = 0; key < ListCount; ++key) {
        const std::vector<Item> &list = m_lists[size_t(key)];
        if (list.empty())
            continue;
        // Key 4 gives "[FM_OPERAND]"; readFrom takes the area and the kind back from these two
        // letters.
        text += QString::asprintf("[%c%c_OPERAND]\n", key < 3 ? 'R' : 'F', operandLetter(key)).toLatin1();
        for (const Item &item : list) {
            text += ItemLine(key, item);
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

int TDbRamFlash::Save(const QString &fileName)
{
    if (fileName.isEmpty())
        return ErrCreate;
    platform::SaveFile file(platform::FilePaths::resolveNoCase(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return ErrCreate;
    if (writeTo(file) != 0) {
        file.cancelWriting();
        return ErrCreate;
    }
    if (!platform::FilePaths::commitSave(file))
        return ErrCreate;
    // The name and the flag change only after the commit. After a failure the base still counts as
    // modified under its former name, so a later SaveIfModified tries again.
    m_fileName = fileName;
    m_modified = 0;
    return 0;
}

int TDbRamFlash::SaveIfModified(bool *saved)
{
    if (!m_modified)
        return 0;
    const int status = Save(m_fileName);
    // m_notify is a QPointer, so a receiver destroyed earlier reads as null here and gets no
    // message.
    if (m_notify)
        platform::postMessage(m_notify, ModifiedMessage, ModifiedPart, 0);
    if (saved)
        *saved = true;
    return status;
}

int TDbRamFlash::Load(const QString &fileName)
{
    ClearAll();
    m_fileName = fileName;
    QFile file(platform::FilePaths::resolveNoCase(fileName));
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return ErrAccess;
    return readFrom(file);
}

int TDbRamFlash::LoadFromBytes(const QByteArray &bytes)
{
    ClearAll();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer);
}

int TDbRamFlash::readFrom(QIODevice &file)
{
    // The loop expects item lines while key is 0 or more. The header is passed over because key
    // starts at -1, and the first bad line ends the loop with the items before it already stored.
    m_outOfRange.clear();
    int status = 0;
    int key = -1; // the list of the current section; -1 outside a section
    char letter = 0; // the operand letter of the current section's items
    while (status == 0 && !file.atEnd()) {
        // Lines are read whole, whatever their length.
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);

        if (line.startsWith('[')) {
            key = -1;
            if (line.size() >= 3) {
                // The third character names the list; a letter of no list still opens a
                // section, whose items are then refused by the base (a key outside 0..5).
                const int area = line.at(1) == 'R' ? 0 : 3;
                letter = line.at(2);
                switch (letter) {
                case 'R': key = area; break;
                case 'M': key = area + 1; break;
                case 'D': key = area + 2; break;
                default: key = ListCount; break;
                }
            }
            continue;
        }
        if (key < 0)
            continue;
        if (line.isEmpty() || line.at(0) != letter) {
            // The section ends; what follows is skipped up to the next section line.
            key = -1;
            continue;
        }

        // "<letter><4 digits>=<value>"; a longer operand key cannot be held by the base.
        if (line.indexOf('=') > 5) {
            // "R12345=1" has its equals sign at position 6 and ends here, so an operand of five
            // digits gives ErrBase rather than ErrConversion.
            status = ErrBase;
            break;
        }
        const QByteArray digits = line.mid(1, 4);
        const bool digitsOk = digits.size() == 4
            && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        // In "M0010=FFh" the digits are "0010", position 5 holds the equals sign and the value
        // starts at 6. "R1=1" fails because its digits would be "1=1". The size test must come
        // before at(5).
        if (!digitsOk || line.size() < 6 || line.at(5) != '=') {
            status = ErrConversion;
            break;
        }
        bool hex = false;
        float value = 0;
        status = ParseValue(key, QString::fromLatin1(line.mid(6)), &hex, &value);
        // SetValue overwrites, so when a file lists an operand twice the later line wins.
        if (status == 0)
            status = SetValue(key, digits.toInt(), hex, value);
        if (status == 0 && !FitsOperand(key, Item{hex ? HexFlag : 0, digits.toInt(), value}))
            m_outOfRange.append({key, digits.toInt(), QString::fromLatin1(line.mid(6)).trimmed()});
    }
    file.close();
    m_neverLoaded = 0;
    // SetValue raised the flag for the items read; clearing it keeps a fresh load from being
    // written straight back.
    m_modified = 0;
    return status;
}
