/*
 * Turns a page of controller memory into dump lines, reads a typed address and an edited change
 * memo back, and cuts memory accesses at the top of the 16-bit address space. ParseChange takes
 * the memo under the two lines of ChangeHeading and yields the bytes to send with a marked copy of
 * the memo. SplitAtWrap does the cutting for calls that answer at once; ReadSplitAtWrap runs it
 * first to list the pieces, then posts them one after another.
 */
#include "korvel/online/MemoryDump.h"

#include "platform/Cp1252.h"
#include "support/Texts.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace MemoryDump {

QStringList Lines(uint16_t start, const QByteArray &bytes)
{
    QStringList out;
    for (int k = 0; k < PageBytes / LineBytes; ++k) {
        const QByteArray part = bytes.mid(k * LineBytes, LineBytes);
        QString line = QString::asprintf("%04Xh: ", unsigned(uint16_t(start + k * LineBytes)));
        QByteArray chars = part;
        for (char &c : chars)
            if (uint8_t(c) < 32)
                c = '.';
        for (char c : part)
            line += QString::asprintf("%02X ", unsigned(uint8_t(c)));
        line += QStringLiteral(" [") + platform::Cp1252::decode(chars) + QLatin1Char(']');
        out << line;
    }
    return out;
}

uint16_t ParseAddress(const QString &text)
{
    // The leading hexadecimal digits, as a "%x" scan reads them; the low 16 bits.
    const QString t = text.trimmed();
    uint32_t v = 0;
    for (QChar c : t) {
        const int d = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (d < 0)
            break;
        // Masking after each digit keeps the last four: "12345" gives 2345h.
        v = ((v << 4) | uint32_t(d)) & 0xFFFFu;
    }
    return uint16_t(v);
}

uint16_t Stepped(uint16_t start, Step step)
{
    switch (step) {
    case Step::LineUp: return uint16_t(start - LineBytes);
    case Step::LineDown: return uint16_t(start + LineBytes);
    case Step::PageUp: return uint16_t(start - PageBytes);
    case Step::PageDown: return uint16_t(start + PageBytes);
    }
    return start;
}

namespace {
constexpr int TextChangeHint = 63902, TextChangeStart = 63903;
} // namespace

QStringList ChangeHeading(uint16_t start)
{
    return {LoadText(TextChangeHint), LoadText(TextChangeStart).arg(QString::asprintf("%04X", unsigned(start)))};
}

namespace {

bool parseByte(const QString &line, uint8_t &out)
{
    const QString t = line.trimmed().toUpper();
    const qsizetype h = t.indexOf(QLatin1Char('H'));
    bool ok = false;
    int v = -1;
    if (h >= 0) {
        // Nothing may follow the "H": "0FH 27H" is two values on one line.
        if (!t.mid(h + 1).trimmed().isEmpty())
            return false;
        // A number past the int range turns negative in the cast, as FFFFFFFFh becomes -1, and the
        // range check refuses it.
        v = int(t.left(h).trimmed().toUInt(&ok, 16));
    } else {
        v = t.toInt(&ok, 10);
    }
    if (!ok || v < 0 || v > 255)
        return false;
    out = uint8_t(v);
    return true;
}

} // namespace

Change ParseChange(const QStringList &memoLines, const QStringList &heading)
{
    Change c;
    // A line still carrying the mark from an earlier pass is not marked twice.
    const auto mark = [&c](const QString &line, qsizetype i) {
        if (!c.invalid)
            c.firstInvalid = int(i);
        c.invalid = true;
        c.marked << (line.endsWith(QLatin1String(" <-???")) ? line : line + QStringLiteral(" <-???"));
    };
    for (qsizetype i = 0; i < std::min<qsizetype>(2, memoLines.size()); ++i) {
        const QString &line = memoLines.at(i);
        if (i < heading.size() && line.trimmed() != heading.at(i))
            mark(line, i);
        else
            c.marked << line;
    }
    // An empty line fails parseByte too and makes the change invalid, so empty lines at the end
    // have to be taken off first, as WithoutNotes does.
    for (qsizetype i = 2; i < memoLines.size(); ++i) {
        const QString &line = memoLines.at(i);
        uint8_t v = 0;
        if (parseByte(line, v)) {
            c.values.append(char(v));
            c.marked << line;
        } else {
            mark(line, i);
        }
    }
    c.tooMany = c.values.size() > MaxChangeValues;
    return c;
}

QStringList WithoutNotes(QStringList lines, const QStringList &notes)
{
    // Removing a note shifts the next line to i, so i moves on only past lines that stay. With the
    // note at 4 and its empty line at 3, both go and i ends at 3. The i > 2 test keeps the
    // headings.
    for (qsizetype i = 2; i < lines.size();) {
        if (notes.contains(lines.at(i).trimmed())) {
            lines.removeAt(i);
            if (i > 2 && lines.at(i - 1).trimmed().isEmpty())
                lines.removeAt(--i);
        } else {
            ++i;
        }
    }
    while (lines.size() > 2 && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

int SplitAtWrap(uint16_t address, int n, const std::function<int(uint16_t, int, int)> &call)
{
    int offset = 0;
    while (n > 0) {
        // 32 bytes from FFF0h become 16 at FFF0h and 16 at 0000h with offset 16.
        const int room = 0x10000 - address;
        const int count = std::min(n, room);
        const int r = call(address, count, offset);
        if (r != 0)
            return r;
        offset += count;
        n -= count;
        address = uint16_t(address + count);
    }
    return 0;
}

int ReadSplitAtWrap(uint16_t address, int n, ReadPiece read, ReadDone done)
{
    struct Run
    {
        std::vector<std::pair<uint16_t, int>> pieces;
        size_t next = 0;
        QByteArray bytes;
        ReadPiece read;
        ReadDone done;
    };
    auto run = std::make_shared<Run>();
    SplitAtWrap(address, n, [&](uint16_t at, int count, int) {
        run->pieces.emplace_back(at, count);
        return 0;
    });
    // No piece means n was 0 or less; read then gets the request unchanged.
    if (run->pieces.empty())
        return read(address, n, std::move(done));
    run->read = std::move(read);
    run->done = std::move(done);
    // Each piece's answer posts the next; the chain is held by the outstanding callback.
    auto post = std::make_shared<std::function<int()>>();
    *post = [run, weak = std::weak_ptr<std::function<int()>>(post)]() -> int {
        const auto [at, count] = run->pieces[run->next];
        // The function refers to itself only weakly, as a strong reference would keep it alive for
        // good.
        return run->read(at, count, [run, self = weak.lock()](int r, const QByteArray &piece) {
            if (r == 0) {
                run->bytes += piece;
                if (++run->next < run->pieces.size()) {
                    // If the next piece cannot be posted, its status falls through to done,
                    // because the caller was already told 0.
                    r = (*self)();
                    if (r == 0)
                        return;
                }
            }
            if (run->done)
                run->done(r, r == 0 ? run->bytes : QByteArray());
        });
    };
    return (*post)();
}

} // namespace MemoryDump
