/*
 * Keeps a program's rung documentation as a list in line order, reads and writes it as .LDF text,
 * and wraps the text for printing. Both ways of reading end in readLines, which rebuilds the list
 * through FindDocumentation and NewDocumentation; writing puts HeaderText and the entries together
 * in DocumentationBytes. The entry header written there has to keep the fixed columns that
 * ParseDocumentationHeader tests. The wrapping and counting functions touch no list and share
 * visibleLength, so that their character counts agree.
 */
#include "korvel/ladder/LadderDocumentation.h"

#include "korvel/ladder/LadderStatus.h"
#include "korvel/ladder/LadderTextFile.h"
#include "support/Texts.h"

#include "SuiteVersion.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// The binary search needs a list already in line order, so a caller that changes a Line through
// Entries() must call Sort before this. A line that already has an entry gets a second one behind
// the first. The returned pointer survives growth of the list, because the vector holds
// unique_ptrs, but not the removal of its entry.
LadderDocEntry *LadderDocumentation::NewDocumentation(int line, int height, const QString &text)
{
    auto entry = std::make_unique<LadderDocEntry>();
    entry->Line = line;
    entry->Height = height;
    entry->Text = text.left(LadderDocEntry::MaxText);
    LadderDocEntry *raw = entry.get();
    const auto at = std::upper_bound(m_entries.begin(), m_entries.end(), line,
                                     [](int l, const std::unique_ptr<LadderDocEntry> &e) { return l < e->Line; });
    m_entries.insert(at, std::move(entry));
    return raw;
}

// Scans from the front, so it does not depend on the order; of two entries for one line it gives
// the first. The list keeps ownership.
LadderDocEntry *LadderDocumentation::FindDocumentation(int line) const
{
    for (const auto &e : m_entries)
        if (e->Line == line)
            return e.get();
    return nullptr;
}

bool LadderDocumentation::RemoveDocumentation(int line)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [line](const auto &e) { return e->Line == line; });
    if (it == m_entries.end())
        return false;
    m_entries.erase(it);
    return true;
}

// Stable, so entries with the same line keep their order and FindDocumentation still gives the
// same one of them.
void LadderDocumentation::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto &a, const auto &b) { return a->Line < b->Line; });
}

namespace {

// A line's length less the blanks that end it.
int visibleLength(const QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && (line.at(end - 1) == QLatin1Char(' ') || line.at(end - 1) == QLatin1Char('\r')))
        --end;
    return int(end);
}

} // namespace

// Splitting at LF leaves the CR on the end of each piece, where visibleLength drops it with the
// blanks: "AB \r\nC" counts 2 + 1 = 3.
int DocumentationCharacters(const QString &text)
{
    int n = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        n += visibleLength(line);
    return n;
}

QStringList WrapDocumentationLines(const QStringList &lines, int width, int maxLines,
                                   const std::function<int(const QString &)> &measure, int *printed)
{
    // The longest start of `t` that fits the width (at least one character).
    const auto fitting = [&](const QString &t) {
        // Binary search, which relies on a longer start never measuring less than a shorter one.
        // Starting at 1 makes each break take a character, so the wrapping loop ends even when the
        // width is too small for one.
        int low = 1, high = int(t.size());
        while (low < high) {
            // Rounded up, because low = mid would never advance from two neighbouring values
            // otherwise.
            const int mid = (low + high + 1) / 2;
            if (measure(t.left(mid)) <= width)
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    };
    // Each printed line's place in the text: its source line and where it starts there.
    struct Origin {
        int line;
        int start;
    };
    QStringList out;
    QList<Origin> origins;
    for (int index = 0; index < int(lines.size()); ++index) {
        QString rest = lines.at(index);
        int start = 0;
        while (!rest.isEmpty() && measure(rest) > width) {
            int n = fitting(rest);
            // Broken after the last blank that fits, unless that leaves the line empty.
            const int blank = int(rest.left(n + 1).lastIndexOf(QLatin1Char(' ')));
            // The search covers one character more than fits, so a word that ends exactly at the
            // edge stays whole. With one unit per character and width 5, "AB CD EF" fits 5, finds
            // the blank at 5 and prints "AB CD"; a blank at 0 is not used.
            if (blank > 0)
                n = blank;
            out << rest.left(n);
            origins.append({index, start});
            rest = rest.mid(n);
            start += n;
            // The blanks at the break are not printed but still move start on, which keeps the
            // origin an index into the source line.
            while (rest.startsWith(QLatin1Char(' '))) {
                rest.remove(0, 1);
                ++start;
            }
        }
        out << rest;
        origins.append({index, start});
    }
    // Blank lines at the end take no room, so they alone cannot cause an ellipsis.
    while (!out.isEmpty() && out.last().trimmed().isEmpty()) {
        out.removeLast();
        origins.removeLast();
    }
    bool cut = false;
    if (int(out.size()) > maxLines) {
        cut = true;
        out = out.mid(0, std::max(maxLines, 0));
        if (!out.isEmpty()) {
            const QString mark(QChar(0x2026));
            QString &last = out.last();
            // Makes room for the ellipsis; if even the mark is too wide, it stands alone.
            while (!last.isEmpty() && measure(last + mark) > width)
                last.chop(1);
            last += mark;
        }
    }
    if (printed) {
        int n = 0;
        if (!cut) {
            for (const QString &l : lines)
                n += visibleLength(l);
        } else if (!out.isEmpty()) {
            // The whole source lines before the last printed one, and of that one what
            // comes before the ellipsis.
            const Origin at = origins.at(out.size() - 1);
            for (int i = 0; i < at.line; ++i)
                n += visibleLength(lines.at(i));
            // The 1 is the ellipsis. "AB CD EF" at width 5 with one line becomes "AB C…", so 0 + 5
            // - 1 = 4 characters are printed. The minimum leaves out blanks that end the source
            // line.
            n += std::min(at.start + int(out.last().size()) - 1, visibleLength(lines.at(at.line)));
        }
        *printed = n;
    }
    return out;
}

int LadderDocumentation::ParseDocumentationHeader(const QString &text, int &line, int &height)
{
    // '@' at 0, ',' at 5, ':' at 7, and shorter than 13 characters with its line end.
    if (text.size() < 8 || text.size() + 1 >= 13 || text.at(0) != QLatin1Char('@')
        || text.at(5) != QLatin1Char(',') || text.at(7) != QLatin1Char(':'))
        return -1;
    bool ok = false;
    const int l = text.mid(1, 4).toInt(&ok);
    if (!ok || l == -1)
        return -1;
    const int h = text.mid(6, 1).toInt(&ok);
    if (!ok || h == -1)
        return -1;
    line = l;
    height = (h < 1 || h > LadderDocEntry::MaxHeight) ? 1 : h;
    return 0;
}

// The old entries are gone even when the file cannot be read, while the path changes only on
// success.
int LadderDocumentation::ReadDocumentation(const QString &path)
{
    m_entries.clear();
    QStringList lines;
    if (!LadderTextFile::readLines(path, lines))
        return LadderStatus::LdfAccessFailed;
    m_path = path;
    return readLines(lines);
}

int LadderDocumentation::ReadDocumentationBytes(const QByteArray &data)
{
    return readLines(LadderTextFile::splitLines(data));
}

int LadderDocumentation::readLines(const QStringList &lines)
{
    m_entries.clear();
    qsizetype i = 0;
    int line = 0, height = 1;
    bool haveHeader = false;
    // Lines before the first entry header are the file's comments; a malformed header
    // there is passed over.
    while (i < lines.size() && !haveHeader) {
        const QString &l = lines.at(i++);
        haveHeader = l.startsWith(QLatin1Char('@')) && ParseDocumentationHeader(l, line, height) == 0;
    }

    while (haveHeader) {
        QString buffer;
        bool first = true;
        int nextLine = 0, nextHeight = 1;
        haveHeader = false;
        while (i < lines.size()) {
            QString text = lines.at(i++);
            // A header ends the current entry, and its numbers wait in nextLine and nextHeight
            // until that entry is stored under its own.
            if (ParseDocumentationHeader(text, nextLine, nextHeight) == 0) {
                haveHeader = true;
                break;
            }
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1).unicode() <= 32)
                --end;
            text.truncate(end);
            text.append(QLatin1Char(' '));
            // The separator goes in only when both of its characters fit below the limit. Lines
            // beyond the limit are still consumed, up to the next header.
            if (!first && buffer.size() < LadderDocEntry::MaxText - 1)
                buffer.append(kCrLf);
            first = false;
            const qsizetype room = std::max<qsizetype>(LadderDocEntry::MaxText - buffer.size(), 0);
            buffer.append(text.left(room));
        }
        // Two entries for one line (a hand-edited file) are joined.
        if (LadderDocEntry *existing = FindDocumentation(line))
            existing->Text = (existing->Text + kCrLf + buffer).left(LadderDocEntry::MaxText);
        else
            NewDocumentation(line, height, buffer);
        line = nextLine;
        height = nextHeight;
    }
    Sort();
    return 0;
}

// Without a suffix nothing is read and the present entries stay.
int LadderDocumentation::ReadDocumentationOf(const QString &programPath)
{
    const QString path = DocumentationPathFor(programPath);
    if (path.isEmpty())
        return LadderStatus::LbfAccessFailed;
    return ReadDocumentation(path);
}

// Each line starts with '#', so readLines passes over them while it looks for the first '@'. The
// UTF-8 temporaries live until asprintf has returned.
QString LadderDocumentation::HeaderText()
{
    return QString::asprintf("# %s\n# Version: %d.%d.%02d  Released: %s\n# Ladder Program Documentation File\n",
                             LoadText(29954).toUtf8().constData(), SuiteVersion::Major, SuiteVersion::Minor,
                             SuiteVersion::Build, LoadText(29952).toUtf8().constData());
}

int LadderDocumentation::WriteDocumentation(const QString &path) const
{
    LadderTextWriter writer;
    if (!writer.open(path))
        return LadderStatus::DocumentationCreateFailed;
    writer.writeBytes(DocumentationBytes());
    return writer.commit() ? 0 : LadderStatus::DocumentationCreateFailed;
}

QByteArray LadderDocumentation::DocumentationBytes() const
{
    QByteArray out = LadderTextFile::toDiskForm(HeaderText());
    for (const auto &e : m_entries) {
        out += LadderTextFile::toDiskForm(QString::asprintf("\n%c%04d,%d:\n", '@', e->Line, e->Height));
        out += LadderTextFile::toDiskForm(e->Text);
    }
    out += LadderTextFile::toDiskForm(QStringLiteral("\n"));
    return out;
}

// The dot is sought in the file name alone, so one in a directory does not count: "a.b/PUMP.LAD"
// loses 3 characters and becomes "a.b/PUMP.LDF", while "a.b/PUMP" gives an empty path.
QString LadderDocumentation::DocumentationPathFor(const QString &programPath)
{
    const QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (name.isEmpty() || dot < 0)
        return QString();
    const qsizetype suffixLength = name.size() - dot - 1;
    return programPath.left(programPath.size() - suffixLength) + QStringLiteral("LDF");
}
