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

// The zero-ended text of a record field `field` of at most `size` bytes, checked as the
// kind stores it: the text ends within the field (when `ended`), and nothing but zero
// (or blank) fill follows its end. A record read from the wrong place (a count too low
// before it) straddles records and fails here. Empty when it reads as a text; else what
// was wrong, naming the byte as the record counts it (the field starts at `offset`).
QString checkText(const QByteArray &field, bool ended, int offset)
{
    const qsizetype end = field.indexOf('\0');
    if (end < 0)
        return ended ? LoadText(CravitText::TextNotEnded).arg(field.size()) : QString();
    for (qsizetype i = end + 1; i < field.size(); ++i)
        if (field[i] != '\0' && field[i] != ' ')
            return LoadText(CravitText::BytesAfterText).arg(i + offset);
    return QString();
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

QString LegacyText(const QByteArray &field)
{
    const qsizetype end = field.indexOf('\0');
    return platform::Cp1252::decode(end < 0 ? field : field.left(end));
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
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode))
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

int ReadProject(const QString &path, LegacyProject &project, QString *problem, QString *remark)
{
    return ReadProject(ReadLegacyFile(path, Legacy::ProjectType, MaxProjectData()), project, problem, remark);
}

int ReadProject(const LegacyFileData &file, LegacyProject &project, QString *problem, QString *remark)
{
    if (remark)
        remark->clear();
    using namespace Legacy;
    if (file.status != 0) {
        if (problem)
            *problem = LoadText(file.status);
        return ErrProjectFile;
    }
    RecordReader in(file.data);
    QString lastRecord; // the last record read, for bytes left after it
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

    // A list of `count` records of `size` bytes, the count first checked against `limit`;
    // `name(i)` names the i-th record when it is cut short or does not read as its kind;
    // check(i, record) says what is wrong with it (empty: nothing); keep(i, record) stores
    // it.
    using Check = std::function<QString(int, const QByteArray &)>;
    const auto readList = [&](int count, int limit, int listName, int size,
                              const std::function<QString(int)> &name, const Check &check,
                              const std::function<void(int, const QByteArray &)> &keep) {
        if (count < 0 || count > limit)
            return refuse(listName, count);
        QByteArray record;
        for (int i = 0; i < count; ++i) {
            if (!in.read(record, size))
                return truncated(name(i));
            if (check) {
                if (const QString wrong = check(i, record); !wrong.isEmpty()) {
                    if (problem)
                        *problem = LoadText(CravitText::RecordMisread).arg(name(i), wrong);
                    return -1;
                }
            }
            keep(i, record);
        }
        if (count > 0)
            lastRecord = name(count - 1);
        return 0;
    };

    QByteArray record;
    if (!in.read(record, HeaderSize))
        return truncated(LoadText(CravitText::HeaderRecord));
    project.header = record;
    lastRecord = LoadText(CravitText::HeaderRecord);

    // The counts come from the file: each is checked against its work area first.
    const int pidCount = project.word(Hdr::PidCount);
    if (const int r = readList(
            pidCount, MaxPid, CravitText::PidRecords, PidSize,
            [&](int i) { return LoadText(CravitText::PidRecord).arg(i + 1).arg(pidCount); }, {},
            [&](int i, const QByteArray &pid) { project.pids[size_t(i)] = pid; }))
        return r;

    const int qCount = project.word(Hdr::QCount);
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
    if (qCount > 0)
        lastRecord = LoadText(CravitText::QValuesCount).arg(qCount);

    if (project.hasTerminal()) {
        static const int kLists[] = {CravitText::RMessages, CravitText::MMessages, CravitText::DMessages};
        static const int kRecords[] = {CravitText::RMessage, CravitText::MMessage, CravitText::DMessage};
        // The terminal's lists hold the entries 0 to 126: a message belongs to the operand
        // of its entry, one message an operand.
        constexpr int kLastEntry = MmiConfigStruct::EntriesPerList - 1;
        for (int list = 0; list < 3; ++list) {
            const int count = project.word(Hdr::MessageCounts + 2 * list);
            auto &messages = project.messages[size_t(list)];
            const auto name = [&](int i) { return LoadText(kRecords[list]).arg(i + 1).arg(count); };
            std::array<int, 128> givenBy;
            givenBy.fill(-1);
            const Check check = [&](int i, const QByteArray &message) {
                const int index = uint8_t(message.at(0)) & 0x7F;
                if (index > kLastEntry)
                    return LoadText(CravitText::EntryOutOfRange).arg(index).arg(kLastEntry);
                if (givenBy[size_t(index)] >= 0)
                    return LoadText(CravitText::EntryRepeated).arg(index).arg(name(givenBy[size_t(index)]));
                givenBy[size_t(index)] = i;
                return checkText(message.mid(1), false, 1);
            };
            if (const int r = readList(count, MaxMessages, kLists[list], MessageSize, name, check,
                                       [&](int, const QByteArray &message) { messages.push_back(message); }))
                return r;
        }
        const int screens = project.word(Hdr::ScreenCount);
        const Check check = [](int, const QByteArray &screen) {
            if (QString wrong = checkText(screen, true, 0); !wrong.isEmpty())
                return wrong;
            // A line feed parts the display's two lines.
            const qsizetype feeds = screen.left(screen.indexOf('\0')).count('\n');
            return feeds > 1 ? LoadText(CravitText::ManyLineFeeds).arg(feeds) : QString();
        };
        if (const int r = readList(
                screens, MaxScreens, CravitText::Screens, ScreenSize,
                [&](int i) { return LoadText(CravitText::Screen).arg(i + 1).arg(screens); }, check,
                [&](int, const QByteArray &screen) { project.screens.push_back(screen); }))
            return r;
    }

    // Nothing after the records the counts give is read: legacy files often end in
    // padding (end-of-file bytes, blocks filled to a fixed size). The bytes left are named;
    // without a terminal they may be its records, which are not read, and then nothing
    // is said of them.
    if (const qint64 left = file.size - in.position(); left > 0) {
        qint64 terminalBytes = 0;
        for (int list = 0; list < 4 && terminalBytes >= 0; ++list) {
            const int count = project.word(list < 3 ? Hdr::MessageCounts + 2 * list : Hdr::ScreenCount);
            const int limit = list < 3 ? MaxMessages : MaxScreens;
            terminalBytes = count < 0 || count > limit ? -1
                                                       : terminalBytes + qint64(count) * (list < 3 ? MessageSize : ScreenSize);
        }
        if ((project.hasTerminal() || left != terminalBytes) && remark)
            *remark = LoadText(CravitText::BytesAfterLastRecord).arg(left).arg(lastRecord);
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
