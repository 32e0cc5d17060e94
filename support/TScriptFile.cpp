/*
 * Turns script files into lines of text and back. Reading takes the container's data, cuts it at
 * the zero bytes and unscrambles each piece; a load collects the lines in a separate object, moves
 * the leading user pairs out of them and only then replaces the current contents. Saving runs the
 * other way: the user pairs are rebuilt in front of the lines, and each line is encoded, checked
 * and scrambled before a file is created. The raw methods pass the stored bytes through without
 * unscrambling or checking them.
 */
#include "support/TScriptFile.h"

#include "platform/Cp1252.h"
#include "support/ScrambleFormat.h"

#include <array>
#include <cstring>
#include <limits>

const QString TScriptFile::Description = QStringLiteral("Base de scripts");

namespace {

// The value of a "key=value" line when its key is `key` (without regard to case).
bool keyValue(const QString &line, const QString &key, QString &value)
{
    // Only the first "=" separates, so a value may contain more of them: "PASSW0=a=b" gives the
    // value "a=b".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).compare(key, Qt::CaseInsensitive) != 0)
        return false;
    value = line.mid(eq + 1);
    return true;
}

// A stored line unscrambled (ScrambleFormat::unscramble) and decoded from Windows-1252
// in one pass into `out`: a script holds a hundred thousand lines.
void unscrambleText(const char *data, qsizetype size, QString &out)
{
    // The table is built on the first call and only read afterwards, which saves a conversion call
    // for each character.
    static const std::array<char16_t, 256> cp1252 = [] {
        std::array<char16_t, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = platform::Cp1252::toUnicode(static_cast<unsigned char>(b));
        return table;
    }();
    out.resize(size);
    QChar *d = out.data();
    // The length of the whole line goes in with each byte, so this needs complete lines, not
    // pieces of them.
    for (qsizetype i = 0; i < size; ++i)
        d[i] = QChar(cp1252[ScrambleFormat::unscrambleByte(uint8_t(data[i]), size)]);
}

// Reads the open file's stored lines (closing it), giving each whole one to
// line(data, size); stops at the first status. A line longer than `maxLine` fails the
// read; data cut inside its last line fails it as tampered, that failure first.
template <typename Line>
int eachStoredLine(TFileMannager &fm, qsizetype maxLine, Line &&line)
{
    QByteArray data;
    const int st = fm.ReadAll(data);
    fm.Close();
    if (st != 0)
        return st;
    // This is settled before the loop so that a cut file is reported as such even if a line is
    // also too long. Empty data does not count as cut: a file without lines reads with status 0.
    const bool cut = !data.isEmpty() && data.back() != '\0';
    const char *p = data.constData();
    const char *const end = p + data.size();
    while (p < end) {
        const char *nul = static_cast<const char *>(std::memchr(p, 0, size_t(end - p)));
        if (!nul)
            break;
        const qsizetype n = nul - p;
        // The lines before this one have already been handed out, so a caller that wants all or
        // nothing must collect them aside, as loadFile does.
        if (n > maxLine)
            return cut ? TScriptFile::ErrTampered : TScriptFile::ErrLineOverflow;
        line(p, n);
        p = nul + 1;
    }
    // With the data "ab", zero, "cd", the line "ab" is delivered, "cd" is dropped and the result
    // is ErrTampered.
    return cut ? TScriptFile::ErrTampered : 0;
}

} // namespace

QByteArray TScriptFile::ScrambleLine(const QByteArray &text)
{
    return ScrambleFormat::scramble(text);
}

QByteArray TScriptFile::UnscrambleLine(const QByteArray &text)
{
    return ScrambleFormat::unscramble(text);
}

bool TScriptFile::IsStorableLine(const QByteArray &text)
{
    if (text.size() > MaxLine)
        return false;
    // The cast matters where char is signed: without it, bytes from 128 up would be negative and
    // fail the test.
    for (char c : text)
        if (uint8_t(c) < 32)
            return false;
    // A zero inside the scrambled form would end the record early and split the line in two when
    // it is read back.
    return !ScrambleLine(text).contains('\0');
}

int TScriptFile::ReadRawLines(const QString &path, QList<QByteArray> &out)
{
    TFileMannager fm;
    const int st = fm.OpenFile(path, FileType);
    if (st != 0)
        return st;
    return readRawLines(fm, out);
}

int TScriptFile::readRawLines(TFileMannager &fm, QList<QByteArray> &out)
{
    // Raw lines are taken whatever their length.
    return eachStoredLine(fm, std::numeric_limits<qsizetype>::max(),
                          [&out](const char *data, qsizetype size) { out.append(QByteArray(data, size)); });
}

int TScriptFile::WriteRawLines(const QString &path, const QList<QByteArray> &lines, const FileHeaderTexts &texts,
                               int *systemError)
{
    TFileMannager fm(texts);
    int st = fm.CreateFile(path, Description, true, FileType);
    for (qsizetype i = 0; st == 0 && i < lines.size(); ++i) {
        QByteArray record = lines[i];
        // Each record needs its zero, the last one too, or eachStoredLine would report the file as
        // cut.
        record.append('\0');
        st = fm.Write(record);
        if (st != 0)
            st = fm.CloseIfFailed(st);
    }
    // The status of Close is part of the result, so a failure that shows only at closing is still
    // reported.
    if (st == 0)
        st = fm.Close();
    if (systemError)
        *systemError = st != 0 ? fm.SystemError() : 0;
    return st;
}

int TScriptFile::Load(const QString &path)
{
    TFileMannager fm;
    const int st = fm.OpenFile(path, FileType);
    return st != 0 ? st : loadFile(fm);
}

int TScriptFile::LoadFromBytes(const QByteArray &fileBytes)
{
    TFileMannager fm;
    const int st = fm.OpenBytes(fileBytes, FileType);
    return st != 0 ? st : loadFile(fm);
}

int TScriptFile::loadFile(TFileMannager &fm)
{
    // Filling a separate object keeps the current lines and users intact when a later line fails.
    TScriptFile loaded;
    const int st = eachStoredLine(fm, MaxLine, [&loaded](const char *data, qsizetype size) {
        QString line;
        unscrambleText(data, size, line);
        loaded.append(std::move(line));
    });
    if (st != 0)
        return st;
    int count = 0;
    loaded.ExtractUsers(loaded.m_users, count);
    *this = std::move(loaded);
    return 0;
}

int TScriptFile::ReadLines(const QString &path, const std::function<void(QStringView)> &each)
{
    TFileMannager fm;
    const int st = fm.OpenFile(path, FileType);
    if (st != 0)
        return st;
    // One buffer serves all lines, so the view given to `each` holds only during that call; a
    // receiver that keeps the text must copy it.
    QString line;
    return eachStoredLine(fm, MaxLine, [&](const char *data, qsizetype size) {
        unscrambleText(data, size, line);
        each(line);
    });
}

int TScriptFile::ExtractUsers(QStringList &users, int &count)
{
    users.clear();
    count = 0;
    // The pair being tested is always at the front, because found pairs are removed, while i
    // follows the expected number. USER0, PASSW0, USER1, PASSW1, [Geral] gives two users and
    // leaves [Geral].
    for (int i = 0; size() >= 2; ++i) {
        QString name;
        QString password;
        if (!keyValue(at(0), QStringLiteral("USER%1").arg(i), name) || name.isEmpty())
            break;
        if (!keyValue(at(1), QStringLiteral("PASSW%1").arg(i), password))
            break;
        users.append(name + QLatin1Char('=') + password);
        remove(0, 2);
        ++count;
    }
    return 0;
}

int TScriptFile::BuildUserLines(QStringList &out, const QStringList &users)
{
    out.clear();
    for (int i = 0; i < users.size(); ++i) {
        const QString &u = users[i];
        // An entry without "=" is a name with an empty password: "guest" as the first entry gives
        // "USER0=guest" and "PASSW0=".
        const qsizetype eq = u.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? u : u.left(eq);
        const QString password = eq < 0 ? QString() : u.mid(eq + 1);
        out << QStringLiteral("USER%1=").arg(i) + name << QStringLiteral("PASSW%1=").arg(i) + password;
    }
    return 0;
}

int TScriptFile::Save(const QString &path, int *systemError) const
{
    // Cleared here because a line that cannot be stored returns before WriteRawLines could set it.
    if (systemError)
        *systemError = 0;
    QList<QByteArray> stored;
    const int st = storedLines(stored);
    return st != 0 ? st : WriteRawLines(path, stored, {}, systemError);
}

int TScriptFile::ToBytes(QByteArray &fileBytes, const FileHeaderTexts &texts) const
{
    QList<QByteArray> stored;
    const int st = storedLines(stored);
    // On failure `fileBytes` is still untouched, since it is assigned only after every line has
    // passed.
    if (st != 0)
        return st;
    fileBytes = TFileMannager::BuildHeader(texts, Description, FileType);
    for (const QByteArray &line : stored)
        fileBytes.append(line).append('\0');
    return 0;
}

int TScriptFile::storedLines(QList<QByteArray> &stored) const
{
    QStringList all;
    BuildUserLines(all, m_users);
    all += *this;
    stored.clear();
    stored.reserve(all.size());
    for (const QString &line : all) {
        // The check runs on the encoded bytes, because the limits apply to what is stored. A
        // single tab, byte 9, is enough to refuse the whole save.
        const QByteArray bytes = platform::Cp1252::encode(line);
        if (!IsStorableLine(bytes))
            return ErrLineOverflow;
        stored.append(ScrambleLine(bytes));
    }
    return 0;
}
