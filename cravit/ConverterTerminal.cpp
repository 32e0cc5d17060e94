#include "cravit/TCravitConverter.h"

#include "korvel/project/TMmiApi.h"
#include "platform/Cp1252.h"

#include "cravit/CravitTexts.h"
#include "support/Texts.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

constexpr int KindLocalTerminal = 5013;
constexpr int kMaxFieldOperand = 32767;

// The decimal number whose first digit is at `from`; false when no digit is there (a
// blank or a sign before the digits is no number). A number too large for an int reads
// as INT_MAX; `end` takes the position after its last digit.
bool readNumber(const QByteArray &text, qsizetype from, int &value, qsizetype &end)
{
    qsizetype i = from;
    long long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        v = std::min<long long>(v * 10 + (text[i] - '0'), std::numeric_limits<int>::max());
        ++i;
    }
    if (i == from)
        return false;
    value = int(v);
    end = i;
    return true;
}

// The field marker at `at` as the user typed it: "@", its letter, blanks or signs after
// it and the rest up to the next blank.
QByteArray markerAt(const QByteArray &line, qsizetype at)
{
    qsizetype end = std::min(at + 2, line.size());
    while (end < line.size() && (line[end] == ' ' || line[end] == '+' || line[end] == '-'))
        ++end;
    while (end < line.size() && line[end] != ' ')
        ++end;
    return line.mid(at, end - at);
}

// A screen record as the reading of the project names it ("tela 3 de 5", counted from 1,
// of the count the project gives), or the initial screen for index -1.
QString screenPlace(int index, int screens)
{
    return index < 0 ? LoadText(CravitText::InitialScreenPlace)
                     : LoadText(CravitText::Screen).arg(index + 1).arg(screens);
}

} // namespace

int TCravitConverter::ConvertTerminal()
{
    using namespace Legacy;
    TMmiApi api(&m_access->Terminal(), nullptr, TAppAccess::TerminalProfile());
    api.Clear();
    const LegacyProject &p = m_project;
    if (!p.hasTerminal())
        return 0;

    const V10xx_AppConfigStruct &d = m_access->Descriptor();
    int type = 0;
    if (d.model == 200 || d.model == 201 || d.model == 202) {
        type = 2;
        for (int i = 0; i < d.moduleCount && i < V10xx_AppConfigStruct::MaxModules; ++i)
            if (d.modules[size_t(i)].kind == KindLocalTerminal)
                type = 1;
    } else if (d.model == 500) {
        type = 3;
    }
    api.SetModel(type);

    // Entries outside the terminal's lists are refused by the access class; the run
    // fails with its text.
    int result = 0;
    static const int kRecords[] = {CravitText::RMessage, CravitText::MMessage, CravitText::DMessage};
    try {
        result = ConvertScreen(p.header.mid(Hdr::InitialScreen, ScreenSize), -1, api);
        for (int list = 0; list < 3 && result == 0; ++list) {
            const auto &messages = p.messages[size_t(list)];
            for (size_t i = 0; i < messages.size() && result == 0; ++i) {
                // A record of padding (named by the reading of the project) is no message.
                if (IsPaddingRecord(messages[i]))
                    continue;
                result = ConvertMessageEntry(list + 1, messages[i], api);
                QByteArray text = ZeroEnded(messages[i].mid(1, MessageSize - 1));
                BlankControlBytes(text);
                noteCutText(LoadText(kRecords[list]).arg(i + 1).arg(p.word(Hdr::MessageCounts + 2 * list)), text);
            }
        }
        for (size_t j = 0; j < p.screens.size() && result == 0; ++j)
            if (!IsPaddingRecord(p.screens[j]))
                result = ConvertScreen(p.screens[j], int(j), api);
    } catch (const EMmiApi &e) {
        result = e.TextId();
    }

    for (int k = 0; k < FunctionKeyCount; ++k) {
        const uint16_t word = p.uword(Hdr::FunctionKeys + 2 * k);
        MmiFunctionKey &key = api.FunctionKey(k);
        key.function = word & 0xFF;
        key.operand = int16_t(word >> 8);
    }

    MmiConfigStruct &t = m_access->Terminal();
    t.refreshIndex = (p.uword(Hdr::Options) >> 11) & 7;
    t.messageFormat = p.byte(Hdr::Precision) & 0xF;
    t.identifierFormat = p.byte(Hdr::Precision) >> 4;
    const uint8_t presentation = p.byte(Hdr::Presentation);
    t.presentationMode = (presentation & 0x10) ? 1 : 0;
    t.rotationSeconds = presentation & 0xF;

    const auto setLevel = [&](MmiPasswordRecord &level, int passwordAt, int boundsAt) {
        level.password.fill('\0');
        const QByteArray text = QByteArray::number(p.uword(passwordAt));
        std::copy(text.begin(), text.end(), level.password.begin());
        for (int i = 0; i < 6; ++i) {
            const uint8_t b = p.byte(boundsAt + i);
            level.ranges[size_t(i)] = b == 255 ? -1 : b;
        }
    };
    setLevel(t.supervisor, Hdr::SupervisorPassword, Hdr::SupervisorBounds);
    setLevel(t.operatorLevel, Hdr::OperatorPassword, Hdr::OperatorBounds);
    return result;
}

int TCravitConverter::ConvertMessageEntry(int list, const QByteArray &record, TMmiApi &api)
{
    const uint8_t head = uint8_t(record.at(0));
    const int index = head & 0x7F;
    const bool changeable = (head & 0x80) != 0;
    // The text ends at its zero; control bytes become blanks (the reading of the project
    // named the record that holds them).
    QByteArray text = ZeroEnded(record.mid(1, Legacy::MessageSize - 1));
    BlankControlBytes(text);
    api.SetEntryLine(list, index, platform::Cp1252::decode(text), 0);
    MmiEntryRecord &e = api.Entry(list, index);
    e.list = list;
    e.fieldCount = 1;
    MmiFieldRecord &f = e.fields[0];
    f.column = 6;
    f.line = 1;
    f.length = 10;
    f.dataType = list;
    f.operand = int16_t(index);
    f.flags = changeable ? 0x8000 : 0;
    return 0;
}

int TCravitConverter::ConvertScreen(const QByteArray &text, int index, TMmiApi &api)
{
    const QByteArray whole = ZeroEnded(text);
    if (whole.isEmpty())
        return 0;
    const qsizetype feed = whole.indexOf('\n');
    QByteArray first = feed < 0 ? whole : whole.left(feed);
    QByteArray second = feed < 0 ? QByteArray() : whole.mid(feed + 1);
    // The line feed parts the two lines; any other control byte would reach the display.
    // A screen record's are named by the reading of the project, the initial screen's here.
    if (const int blanked = BlankControlBytes(first) + BlankControlBytes(second); blanked > 0 && index < 0)
        note(LoadText(CravitText::ControlBytes)
                 .arg(shownInput(QStringLiteral("PJT")), LoadText(CravitText::InitialScreenPlace))
                 .arg(blanked));
    // A line longer than the display loses its end (its field, when the marker is there).
    const QString place = screenPlace(index, m_project.word(Legacy::Hdr::ScreenCount));
    noteCutText(LoadText(CravitText::ScreenLinePlace).arg(place).arg(1), first);
    if (feed >= 0)
        noteCutText(LoadText(CravitText::ScreenLinePlace).arg(place).arg(2), second);
    int result = ConvertScreenLine(first, index, api, 0);
    if (result == 0)
        api.SetEntryLine(TMmiApi::ListScreens, index, platform::Cp1252::decode(first), 0);
    if (feed >= 0 && result == 0) {
        result = ConvertScreenLine(second, index, api, 1);
        if (result == 0)
            api.SetEntryLine(TMmiApi::ListScreens, index, platform::Cp1252::decode(second), 1);
    }
    api.Entry(TMmiApi::ListScreens, index).list = TMmiApi::ListScreens;
    return result;
}

int TCravitConverter::ConvertScreenLine(QByteArray &line, int index, TMmiApi &api, int lineNumber)
{
    const qsizetype at = line.indexOf('@');
    if (line.isEmpty() || at < 0)
        return 0;
    const char c = at + 1 < line.size() ? char(std::toupper(uint8_t(line[at + 1]))) : '\0';
    if (c == '/' || c == '!') {
        line[at] = '&';
        return 0;
    }
    // A refused marker is named with its screen, its line and the line's text; the
    // failure line says it was a screen's (the status's own text speaks of messages).
    const QString place = screenPlace(index, m_project.word(Legacy::Hdr::ScreenCount));
    const auto refuseWith = [&](const QString &what) {
        noteFailure(shownInput(QStringLiteral("PJT")), what, LoadText(CravitText::ScreenMarkerFailure));
        return ErrScreenMarker;
    };
    const auto refuse = [&] {
        return refuseWith(LoadText(CravitText::BadScreenMarker)
                              .arg(place)
                              .arg(lineNumber + 1)
                              .arg(platform::Cp1252::decode(line), platform::Cp1252::decode(markerAt(line, at))));
    };
    // The field keeps its operand in a signed 16-bit word: a larger number would wrap
    // to another operand. The marker is named up to the number's last digit, and the
    // number as it was typed.
    const auto refuseNumber = [&](qsizetype from, qsizetype end) {
        return refuseWith(LoadText(CravitText::ScreenMarkerNumber)
                              .arg(place)
                              .arg(lineNumber + 1)
                              .arg(platform::Cp1252::decode(line), platform::Cp1252::decode(line.mid(at, end - at)))
                              .arg(QString::fromLatin1(line.mid(from, end - from)))
                              .arg(kMaxFieldOperand));
    };
    if (c != 'D' && c != 'F' && c != 'M' && c != 'R')
        return refuse();

    int n = 0;
    qsizetype end = 0;
    if (!readNumber(line, at + 2, n, end))
        return refuse();
    if (c != 'F' && n > kMaxFieldOperand)
        return refuseNumber(at + 2, end);

    // The field runs from its marker to the end of the line, within the display: one
    // that starts past the display's last column is left out, one that runs past it is
    // cut there (the note of the cut text names what the display loses).
    const int columns = std::clamp<int>(api.DisplayColumns(), 0, MmiConfigStruct::MaxDisplayColumns);
    MmiFieldRecord f = api.Entry(TMmiApi::ListScreens, index).fields[0];
    int length = int(line.size() - at);
    f.column = uint8_t(at);
    f.line = uint8_t(lineNumber);
    f.length = uint8_t(std::clamp<qsizetype>(columns - at, 0, length));
    f.flags = 0;
    switch (c) {
    case 'R': f.dataType = 1; f.operand = int16_t(n); break;
    case 'M': f.dataType = 2; f.operand = int16_t(n); break;
    case 'D': f.dataType = 3; f.operand = int16_t(n); break;
    default: {
        int m = 0;
        qsizetype mEnd = 0;
        if (!readNumber(line, at + 4, m, mEnd))
            return refuse();
        const int format = n == 1 ? 9 : n == 2 ? 8 : n == 3 ? 10 : -1;
        if (format < 0)
            return refuse();
        if (m > kMaxFieldOperand)
            return refuseNumber(at + 4, mEnd);
        f.dataType = 2;
        f.operand = int16_t(m);
        f.flags = uint16_t(format);
        break;
    }
    }
    if (at < columns) {
        MmiEntryRecord &e = api.Entry(TMmiApi::ListScreens, index);
        e.fieldCount = 1;
        e.fields[0] = f;
    }

    // The marker is blanked; a "/" or "!" behind it stays as the field's own marker.
    qsizetype start = at;
    qsizetype mark = line.indexOf('/', at + 1);
    if (mark < 0)
        mark = line.indexOf('!', at + 1);
    if (mark >= 0) {
        line[at] = '&';
        if (at + 1 < line.size())
            line[at + 1] = line[mark];
        start = at + 2;
        length -= 2;
    }
    for (qsizetype i = start; i < start + length && i < line.size(); ++i)
        line[i] = ' ';
    return 0;
}

void TCravitConverter::noteCutText(const QString &place, QByteArray text)
{
    // The terminal keeps as many characters a line as its display shows; blanks at the
    // end of a line are no loss.
    const int columns = std::clamp<int>(m_access->Terminal().displayColumns, 0, MmiConfigStruct::MaxDisplayColumns);
    while (text.endsWith(' '))
        text.chop(1);
    if (text.size() <= columns)
        return;
    note(LoadText(CravitText::TextCut)
             .arg(shownInput(QStringLiteral("PJT")), place, platform::Cp1252::decode(text),
                  QString::number(text.size()), QString::number(columns),
                  platform::Cp1252::decode(text.mid(columns))));
}

int TCravitConverter::WriteTerminal(const QString &path)
{
    return m_access->SaveTerminal(path);
}
