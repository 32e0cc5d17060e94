#include "cravit/LegacyProject.h"

#include "cravit/CravitTexts.h"
#include "korvel/project/MmiConfigStruct.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"

#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace {

struct ModuleName {
    int code;
    const char *name;
};

const ModuleName kModuleNames[] = {
    {1, "ZAW647-01: CPU / 8K NvRAM"},
    {2, "ZAW648-01: CPU / 8K NvRAM / RTC"},
    {3, "ZAW649-01: CPU / 16K Flash / 8K NvRAM / RTC"},
    {17, "KEJ671-01: 16 ent. digitais 5-48 VAC/VDC"},
    {18, "KEJ672-01: 16 ent. digitais 5-48 VAC/VDC"},
    {19, "KEJ672-02: 16 ent. digitais 127 VAC/VDC"},
    {20, "KEJ673-01: 16 ent. digitais 5-48 VAC/VDC"},
    {33, "ZIH675-01: 16 saidas a transistor 30V/0.8 A"},
    {34, "ZIH675-02: 16 saidas a transistor 30V/1.5 A"},
    {35, "VEK676-01: 16 saidas a rele NA 12V/1.0 A"},
    {36, "ZIH677-01: 16 saidas a transistor 30V/1.5 A"},
    {49, "FOJ690-01: 8 entradas analogicas 10 bits"},
    {50, "FOJ690-02: 8 entradas analogicas 12 bits"},
    {65, "XEF760-01: 4 saidas analogicas 10 bits"},
    {66, "XEF760-02: 4 saidas analogicas 12 bits"},
    {81, "WAJ730-01: Controlador de IHM Local"},
    {97, "QIZ780-01: Tensao/Corrente/Freq./Fase/Demanda"},
    {113, "YOV793-01: Controlador de Servo-Motor"},
    {129, "YOV790-01: Controlador de Step-Motor"},
    {130, "YOV790-02: Gerador de Frequencia"},
    {145, "ZEQ791-01: Interface de Encoder p/ Posicao"},
    {146, "JUK795-FCT: Interf. Encoder / Cont. Rapido"},
    {161, "ZEQ791-02: Interface de Encoder p/ Velocidade"},
    {177, "ZEQ791-03: Contador de Alta Frequencia"},
    {192, "JUK795-FQG: Gerador de Frequencia/Dutty Cycle"},
};

// The records of a file's data, taken in order; a read past the end gives what is left.
class RecordReader
{
public:
    explicit RecordReader(const QByteArray &data) : m_data(data) {}
    // Reads exactly `size` bytes; false on a short read.
    bool read(QByteArray &out, int size)
    {
        out = m_data.mid(m_at, size);
        m_at += out.size();
        return out.size() == size;
    }
    qsizetype position() const { return m_at; }

private:
    const QByteArray &m_data;
    qsizetype m_at = 0;
};

// The control bytes of a text (below 32, and 127); a screen's first line feed parts its
// two lines and is none.
int controlBytes(const QByteArray &text, bool screen)
{
    const int count = int(std::count_if(text.begin(), text.end(), [](char c) {
        return uint8_t(c) < 0x20 || uint8_t(c) == 0x7F;
    }));
    return screen && text.contains('\n') ? count - 1 : count;
}

// Whether a message or screen record reads as one a legacy editor writes: its entry
// within the terminal's lists, its text ended within the record, no control byte in it
// and not all padding.
bool soundMessage(const QByteArray &record, int lastEntry)
{
    return (uint8_t(record.at(0)) & 0x7F) <= lastEntry && !IsPaddingRecord(record)
           && controlBytes(ZeroEnded(record.mid(1)), false) == 0;
}
bool soundScreen(const QByteArray &record)
{
    return record.contains('\0') && !IsPaddingRecord(record) && controlBytes(ZeroEnded(record), true) == 0;
}

} // namespace

void LegacyProject::clear()
{
    header = QByteArray(Legacy::HeaderSize, '\0');
    for (QByteArray &p : pids)
        p = QByteArray(Legacy::PidSize, '\0');
    q.fill(0.0f);
    for (auto &list : messages)
        list.clear();
    screens.clear();
}

bool IsPaddingRecord(const QByteArray &record)
{
    return std::all_of(record.begin(), record.end(), [](char c) { return c == '\0' || c == ' ' || c == '\x1a'; });
}

QByteArray ZeroEnded(const QByteArray &field)
{
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

QString LegacyText(const QByteArray &field)
{
    return platform::Cp1252::decode(ZeroEnded(field));
}

int BlankControlBytes(QByteArray &text)
{
    int count = 0;
    for (char &c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) {
            c = ' ';
            ++count;
        }
    return count;
}

int NotRegularFile(const QString &path)
{
    // stat follows links: a link to a regular file is read as that file.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ELOOP ? CravitText::IsLinkLoop : 0;
    if (S_ISREG(st.st_mode))
        return 0;
    if (S_ISFIFO(st.st_mode))
        return CravitText::IsFifo;
    if (S_ISDIR(st.st_mode))
        return CravitText::IsFolder;
    if (S_ISSOCK(st.st_mode))
        return CravitText::IsSocket;
    return CravitText::IsDevice;
}

LegacyFileData ReadLegacyFile(const QString &path, int16_t type, qint64 maxData)
{
    LegacyFileData out;
    const QString resolved = platform::FilePaths::resolveNoCase(path);
    // Opening a FIFO waits for a writer and a device never ends: anything but a regular
    // file is refused before it is opened.
    if ((out.status = NotRegularFile(resolved)) != 0)
        return out;
    LegacyFileHeader h;
    out.status = OpenLegacyFile(resolved, h, type, LegacyOpenMode::Read, FileError::CravitBase);
    if (out.status == 0) {
        out.size = std::max<qint64>(0, h.file()->size() - h.file()->pos());
        out.data = maxData < 0 ? h.file()->readAll() : h.file()->read(maxData);
    }
    CloseLegacyFile(h);
    return out;
}

LegacyFileData LegacyFileFromBytes(const QByteArray &stored, int16_t type)
{
    LegacyFileData out;
    const int check = CheckLegacyHeader(stored.left(LegacyFileHeader::Size), type);
    if (check != 0)
        out.status = FileError::CravitBase + check;
    else
        out.data = stored.mid(LegacyFileHeader::Size);
    out.size = out.data.size();
    return out;
}

qint64 MaxProjectData()
{
    using namespace Legacy;
    return HeaderSize + qint64(MaxPid) * PidSize + qint64(MaxQ) * 4 + 3 * qint64(MaxMessages) * MessageSize
           + qint64(MaxScreens) * ScreenSize;
}

qint64 MaxLadderData()
{
    return qint64(Legacy::MaxLines) * Legacy::LineBytes;
}

qint64 MaxDocumentationData()
{
    return qint64(Legacy::DocIndexEntries) * 2 + qint64(Legacy::DocIndexEntries) * Legacy::DocRecordSize;
}

int ReadProject(const QString &path, LegacyProject &project, QString *problem, QStringList *remarks)
{
    return ReadProject(ReadLegacyFile(path, Legacy::ProjectType, MaxProjectData()), project, problem, remarks);
}

int ReadProject(const LegacyFileData &file, LegacyProject &project, QString *problem, QStringList *remarks)
{
    if (remarks)
        remarks->clear();
    const auto remark = [remarks](const QString &line) {
        if (remarks)
            *remarks << line;
    };
    using namespace Legacy;
    if (file.status != 0) {
        if (problem)
            *problem = LoadText(file.status);
        return ErrProjectFile;
    }
    RecordReader in(file.data);
    // The lists in file order: PID records, Q values, the R, M and D messages, the screens.
    enum { PidList, QList, RList, MList, DList, ScreenList, ListCount };
    static const int kListNames[ListCount] = {CravitText::PidRecords, CravitText::QValues,  CravitText::RMessages,
                                              CravitText::MMessages,  CravitText::DMessages, CravitText::Screens};
    std::array<int, ListCount> counts{};
    QString lastRecord; // the last record read, for bytes left after it
    int lastList = -1;  // and its list
    // A short read names the record it stopped in.
    const auto truncated = [&](const QString &record) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(LoadText(FileError::CravitBase + FileError::ShortRecord), record);
        return -1;
    };
    // A count that does not fit its work area is what was wrong with the file.
    const auto refuse = [&](int what, int count) {
        if (problem)
            *problem = LoadText(CravitText::BadCount).arg(LoadText(what)).arg(count);
        return -1;
    };
    // Where a record is read from follows from the counts of the lists up to its own: a
    // record that looks misread names them.
    const auto misread = [&](int list) {
        QStringList named;
        for (int l = 0; l <= list; ++l)
            named << QStringLiteral("%1: %2").arg(LoadText(kListNames[l])).arg(counts[size_t(l)]);
        return LoadText(CravitText::MayBeMisread).arg(named.join(QStringLiteral(", ")));
    };

    // The terminal's screen list holds the initial screen and the project's first 126
    // screens: the records past those are left out when they hold nothing.
    constexpr int kScreens = MmiConfigStruct::EntriesPerList - 1;
    // A list of `count` records of `size` bytes, the count first checked against `limit`;
    // `name(i)` names the i-th record when it is cut short; check(i, record) names the
    // record and why the layout cannot hold it (empty: it can); keep(i, record) stores it.
    // The PID list and a terminal list (`texts`) name their records that hold only
    // padding, but for the screens left out, which are named as such.
    using Check = std::function<QString(int, const QByteArray &)>;
    const auto readList = [&](int list, int limit, int size, const std::function<QString(int)> &name,
                              const Check &check, const std::function<void(int, const QByteArray &)> &keep) {
        const int count = counts[size_t(list)];
        if (count < 0 || count > limit)
            return refuse(kListNames[list], count);
        const bool texts = list >= RList;
        QByteArray record;
        int padded = 0, firstPadded = -1;
        for (int i = 0; i < count; ++i) {
            if (!in.read(record, size))
                return truncated(name(i));
            if (check) {
                if (const QString wrong = check(i, record); !wrong.isEmpty()) {
                    if (problem)
                        *problem = wrong;
                    return -1;
                }
            }
            if ((texts || list == PidList) && (list != ScreenList || i < kScreens) && IsPaddingRecord(record)
                && padded++ == 0)
                firstPadded = i;
            keep(i, record);
        }
        if (padded > 0)
            remark(LoadText(CravitText::PaddingRecord).arg(name(firstPadded)).arg(padded).arg(misread(list)));
        if (count > 0) {
            lastRecord = name(count - 1);
            lastList = list;
        }
        return 0;
    };

    QByteArray record;
    if (!in.read(record, HeaderSize))
        return truncated(LoadText(CravitText::HeaderRecord));
    project.header = record;
    lastRecord = LoadText(CravitText::HeaderRecord);
    counts[PidList] = project.word(Hdr::PidCount);
    counts[QList] = project.word(Hdr::QCount);
    for (int list = RList; list <= DList; ++list)
        counts[size_t(list)] = project.word(Hdr::MessageCounts + 2 * (list - RList));
    counts[ScreenList] = project.word(Hdr::ScreenCount);

    // The counts come from the file: each is checked against its work area first.
    if (const int r = readList(
            PidList, MaxPid, PidSize, [&](int i) { return LoadText(CravitText::PidRecord).arg(i + 1).arg(counts[PidList]); },
            {}, [&](int i, const QByteArray &pid) { project.pids[size_t(i)] = pid; }))
        return r;

    const int qCount = counts[QList];
    if (qCount < 0 || qCount > MaxQ)
        return refuse(CravitText::QValues, qCount);
    if (!in.read(record, qCount * 4))
        return truncated(LoadText(CravitText::QValuesCount).arg(qCount));
    for (int i = 0; i < qCount; ++i) {
        const uint32_t v = LeReader(record, qCount * 4).u32At(4 * i);
        float f;
        std::memcpy(&f, &v, 4);
        project.q[size_t(i)] = f;
    }
    if (qCount > 0) {
        lastRecord = LoadText(CravitText::QValuesCount).arg(qCount);
        lastList = QList;
    }
    // Q values at the end of the list that hold only padding bytes are read from a file's
    // padding when no terminal record follows them (a count too high over the padding
    // that ends the file); blanks and 1Ah bytes are no value an editor writes anywhere.
    {
        int padded = 0, zeros = 0;
        for (int i = qCount - 1; i >= 0 && IsPaddingRecord(record.mid(4 * i, 4)); --i, ++padded)
            zeros += record.mid(4 * i, 4) == QByteArray(4, '\0') ? 1 : 0;
        bool terminalFollows = false;
        for (int list = RList; list <= ScreenList; ++list)
            terminalFollows = terminalFollows || (project.hasTerminal() && counts[size_t(list)] != 0);
        if (padded > 0 && (!terminalFollows || zeros < padded))
            remark(LoadText(CravitText::PaddingQValues)
                       .arg(padded)
                       .arg(qCount - padded + 1)
                       .arg(qCount)
                       .arg(qCount - padded, 4, 10, QLatin1Char('0'))
                       .arg(misread(QList)));
    }

    // The terminal's lists hold the entries 0 to 126: a message belongs to the operand
    // of its entry.
    constexpr int kLastEntry = MmiConfigStruct::EntriesPerList - 1;
    static const int kRecords[] = {CravitText::RMessage, CravitText::MMessage, CravitText::DMessage};
    const auto recordName = [&](int list, int i) {
        return list == ScreenList ? LoadText(CravitText::Screen).arg(i + 1).arg(counts[ScreenList])
                                  : LoadText(kRecords[list - RList]).arg(i + 1).arg(counts[size_t(list)]);
    };
    if (project.hasTerminal()) {
        for (int list = RList; list <= DList; ++list) {
            auto &messages = project.messages[size_t(list - RList)];
            const auto name = [&](int i) { return recordName(list, i); };
            std::array<int, 128> givenBy;
            givenBy.fill(-1);
            int previous = -1;          // the record before, and whether one was out of order
            bool disordered = false;
            const Check check = [&](int i, const QByteArray &message) {
                const int index = uint8_t(message.at(0)) & 0x7F;
                return index > kLastEntry
                           ? LoadText(CravitText::RecordMisread)
                                 .arg(name(i), LoadText(CravitText::EntryOutOfRange).arg(index).arg(kLastEntry))
                           : QString();
            };
            // Each record writes its entry: a later one of the same entry takes it, and
            // the one it replaced is named.
            const auto keep = [&](int i, const QByteArray &message) {
                // A record of padding is named as such (readList) and gives no message: it
                // is kept for the places of the records after it, neither replacing an
                // entry nor counting in the list's order.
                if (IsPaddingRecord(message)) {
                    messages.push_back(message);
                    return;
                }
                const int index = uint8_t(message.at(0)) & 0x7F;
                if (const int earlier = givenBy[size_t(index)]; earlier >= 0) {
                    QByteArray text = ZeroEnded(messages[size_t(earlier)].mid(1));
                    BlankControlBytes(text);
                    remark(LoadText(CravitText::MessageReplaced)
                               .arg(name(earlier))
                               .arg(index)
                               .arg(platform::Cp1252::decode(text), name(i)));
                }
                givenBy[size_t(index)] = i;
                // An editor writes a list in the order of its entries: a record whose entry
                // comes before the one of the record before it may be read from the wrong
                // place (a count too high or too low by as many bytes as another too low or
                // too high). The first such record of a list is named.
                if (previous >= 0 && !disordered) {
                    const int before = uint8_t(messages[size_t(previous)].at(0)) & 0x7F;
                    if (index < before) {
                        disordered = true;
                        remark(LoadText(CravitText::EntryOutOfOrder)
                                   .arg(name(i))
                                   .arg(index)
                                   .arg(name(previous))
                                   .arg(before)
                                   .arg(misread(list)));
                    }
                }
                previous = i;
                if (const int control = controlBytes(ZeroEnded(message.mid(1)), false))
                    remark(LoadText(CravitText::ControlInText).arg(name(i)).arg(control).arg(misread(list)));
                messages.push_back(message);
            };
            if (const int r = readList(list, MaxMessages, MessageSize, name, check, keep))
                return r;
        }
        // A screen's text ends within its record (a record of padding is named as such); a
        // line feed parts the display's two lines. A screen past those the terminal holds
        // is refused when it holds a text, and left out when it holds nothing.
        const auto name = [&](int i) { return recordName(ScreenList, i); };
        const auto holdsNothing = [](const QByteArray &screen) { return IsPaddingRecord(ZeroEnded(screen)); };
        int leftOut = 0;
        const Check check = [&](int i, const QByteArray &screen) {
            if (i >= kScreens)
                return holdsNothing(screen) ? QString()
                                            : LoadText(CravitText::ScreenBeyondTerminal).arg(name(i)).arg(kScreens);
            return screen.contains('\0') || IsPaddingRecord(screen)
                       ? QString()
                       : LoadText(CravitText::RecordMisread)
                             .arg(name(i), LoadText(CravitText::TextNotEnded).arg(screen.size()));
        };
        const auto keep = [&](int i, const QByteArray &screen) {
            if (i >= kScreens) {
                ++leftOut;
                return;
            }
            if (const int control = IsPaddingRecord(screen) ? 0 : controlBytes(ZeroEnded(screen), true))
                remark(LoadText(CravitText::ControlInText).arg(name(i)).arg(control).arg(misread(ScreenList)));
            // A screen's text ends with a zero within its record, so nothing but padding
            // follows the last zero of a record: a text there that runs on into the next
            // record is one text cut in two by a wrong place of reading.
            if (i > 0 && screen.at(0) != '\0' && screen.at(0) != '\x1a') {
                const QByteArray &before = project.screens.back();
                const QByteArray tail = before.mid(before.lastIndexOf('\0') + 1);
                if (!IsPaddingRecord(tail))
                    remark(LoadText(CravitText::TextAcrossRecords)
                               .arg(name(i), name(i - 1), platform::Cp1252::decode(tail), misread(ScreenList)));
            }
            project.screens.push_back(screen);
        };
        if (const int r = readList(ScreenList, MaxScreens, ScreenSize, name, check, keep))
            return r;
        if (leftOut > 0)
            remark(LoadText(CravitText::EmptyScreensLeftOut).arg(leftOut).arg(name(kScreens)).arg(kScreens));
    }

    // Nothing after the records the counts give is read: legacy files often end in
    // padding (end-of-file bytes, blocks filled to a fixed size). The bytes left are named;
    // without a terminal they may be its records, which are not read, and then nothing
    // is said of them. Bytes that read as whole records of the last list read, or of a
    // terminal list after it, tell which count may be too low.
    if (const qint64 left = file.size - in.position(); left > 0) {
        qint64 terminalBytes = 0;
        for (int list = RList; list <= ScreenList && terminalBytes >= 0; ++list) {
            const int count = counts[size_t(list)];
            const int limit = list < ScreenList ? MaxMessages : MaxScreens;
            terminalBytes = count < 0 || count > limit
                                ? -1
                                : terminalBytes + qint64(count) * (list < ScreenList ? MessageSize : ScreenSize);
        }
        // The header says there is no terminal, yet the file holds just the records its
        // counts give, or those and padding after them: a terminal the project had and
        // that is not converted.
        const QByteArray after = file.data.mid(in.position());
        const bool terminalThere = terminalBytes > 0 && left >= terminalBytes && after.size() == left
                                   && IsPaddingRecord(after.mid(terminalBytes));
        if (!project.hasTerminal() && (left == terminalBytes || terminalThere)) {
            if (!IsPaddingRecord(after.left(terminalBytes)))
                remark(LoadText(CravitText::TerminalNotConverted)
                           .arg(terminalBytes)
                           .arg(lastRecord)
                           .arg(counts[RList])
                           .arg(counts[MList])
                           .arg(counts[DList])
                           .arg(counts[ScreenList]));
        } else {
            QString line = LoadText(CravitText::BytesAfterLastRecord).arg(left).arg(lastRecord);
            const QByteArray rest = file.data.mid(in.position());
            for (int list = std::max<int>(lastList, RList); project.hasTerminal() && list <= ScreenList; ++list) {
                const int size = list == ScreenList ? ScreenSize : MessageSize;
                if (rest.size() != left || left % size != 0)
                    continue;
                bool sound = true;
                for (qsizetype at = 0; sound && at < left; at += size)
                    sound = list == ScreenList ? soundScreen(rest.mid(at, size))
                                               : soundMessage(rest.mid(at, size), kLastEntry);
                if (sound) {
                    line += QStringLiteral("; ")
                            + LoadText(CravitText::BytesAsRecords)
                                  .arg(left / size)
                                  .arg(LoadText(kListNames[list]))
                                  .arg(counts[size_t(list)]);
                    break;
                }
            }
            remark(line);
        }
    }
    if (project.byte(Hdr::NodeAddress) == 0)
        project.setByte(Hdr::NodeAddress, 255);
    return 0;
}

QString LegacyModuleName(int code)
{
    for (const ModuleName &m : kModuleNames)
        if (m.code == code)
            return QString::fromUtf8(m.name);
    return LoadText(CravitText::BadModule).arg(code);
}
