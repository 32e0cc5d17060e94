#include "cravit/TCravitConverter.h"

#include "cravit/CravitTexts.h"
#include "korvel/ladder/LadderCell.h"
#include "korvel/ladder/TBaseLadElement.h"
#include "korvel/ladder/LadderTextFile.h"
#include "comm/TControllerAccess.h"
#include "korvel/project/AppConfigStruct.h"
#include "korvel/project/ProjectFileSet.h"
#include "platform/Cp1252.h"
#include "platform/FilePaths.h"
#include "support/ByteBuffer.h"
#include "support/LegacyFile.h"
#include "support/TFileMannager.h"
#include "support/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

constexpr int16_t kTypeBits[12] = {0, OperandTypeBit::R, OperandTypeBit::M, OperandTypeBit::D,
                                   OperandTypeBit::I, OperandTypeBit::O, OperandTypeBit::E, OperandTypeBit::S,
                                   OperandTypeBit::K, OperandTypeBit::K, OperandTypeBit::Q, OperandTypeBit::T};

constexpr int kLadderType = 103;
// The file-type code and the checksum of the common file header.
constexpr int kHeaderTypeOffset = 188;
constexpr int kHeaderChecksumOffset = 268;

int32_t headerFileType(const QByteArray &header)
{
    return header.size() >= kHeaderTypeOffset + 4 ? LeReader(header).i32At(kHeaderTypeOffset) : 0;
}
constexpr int kMaxDocumentationHeight = 9;

float realAt(const QByteArray &record, int at)
{
    const uint32_t v = LeReader(record).u32At(at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void setWord(QByteArray &image, qsizetype at, uint16_t v)
{
    LeWriter(image).setU16(at, v);
}

bool writeLines(const QString &path, const QStringList &lines)
{
    LadderTextWriter out;
    if (!out.open(path))
        return false;
    for (const QString &line : lines)
        out.write(line + QLatin1Char('\n'));
    return out.commit();
}

} // namespace

int TCravitConverter::ConvertLadder(int &lineCount)
{
    return ConvertLadder(lineCount, ReadLegacyFile(InputFilePath(QStringLiteral("LAD")), Legacy::LadderType,
                                                   MaxLadderData()));
}

int TCravitConverter::ConvertLadder(int &lineCount, const LegacyFileData &lad)
{
    using namespace Legacy;
    lineCount = 0;
    m_constants.clear();
    m_qOperands.clear();

    // PID records: six unsigned and two signed words, then the three scaled values.
    for (int p = 0; p < MaxPid; ++p) {
        const QByteArray &rec = m_project.pids[size_t(p)];
        const LeReader in(rec);
        QByteArray out;
        LeWriter w(out);
        for (int i = 0; i < 6; ++i)
            w.i32(int32_t(in.u16At(Pid::Words + 2 * i)));
        for (int i = 0; i < 2; ++i)
            w.i32(int32_t(in.i16At(Pid::SignedWords + 2 * i)));
        const float low = realAt(rec, Pid::RangeLow);
        const float high = realAt(rec, Pid::RangeHigh);
        // An empty range (an unused slot) has no scale: its values stay 0.
        const bool ranged = high != low;
        const float scale = ranged ? float(100.0 / (double(high) - double(low))) : 0.0f;
        for (int i = 0; i < 3; ++i)
            w.f32(ranged ? realAt(rec, Pid::Scaled + 4 * i) * scale + low : 0.0f);
        m_ladder.replace(p * PidRecordSize, PidRecordSize, out);
    }

    const int32_t size = m_project.longWord(Hdr::ProgramSize);
    if (size < 0 || size / LineBytes > MaxLines) {
        noteFailure(InputFilePath(QStringLiteral("PJT")), LoadText(CravitText::ProgramSize).arg(size));
        return -1;
    }
    const int lines = size / LineBytes;

    const QString ladFile = InputFilePath(QStringLiteral("LAD"));
    if (lad.status != 0) {
        noteFailure(ladFile);
        return lad.status;
    }
    const QByteArray cells = lad.data.left(qsizetype(lines) * LineBytes);
    if (cells.size() != qsizetype(lines) * LineBytes) {
        noteFailure(ladFile, LoadText(CravitText::ShortProgram)
                                 .arg(LoadText(FileError::CravitBase + FileError::ShortRecord))
                                 .arg(cells.size() / LineBytes)
                                 .arg(lines));
        return -1;
    }

    const auto cellAt = [](int line, int column) {
        return qsizetype(LadderCells) + (qsizetype(line) * 10 + column) * 8;
    };
    for (int l = 0; l < lines; ++l) {
        for (int c = 0; c < CellsPerLine; ++c) {
            const char *cell = cells.constData() + (qsizetype(l) * CellsPerLine + c) * CellSize;
            const uint8_t b0 = uint8_t(cell[0]);
            const uint8_t b1 = uint8_t(cell[1]);
            const int code = b0 & 0x3F;
            int typeCode = code ? (uint8_t(cell[2]) & 0x0F) : 0;
            uint16_t number = code ? LeReader(cell, CellSize).u16At(3) : 0;

            uint16_t first = uint16_t(code);
            if (code && (b0 & 0x40))
                first |= LadderCellBits::Input;
            if (code && (b0 & 0x80))
                first |= LadderCellBits::Output;
            uint16_t sizeByte = uint16_t((b1 & 0x07) | ((b1 & 0x38) << 1));
            // Every cell of a Korvel element carries the element's height; a lower row
            // whose own height field stops above it (a legacy row that leaves the height
            // to the element's first row) takes the height of that first row, the same
            // element in the same column. Otherwise the editor takes the row for an
            // element of its own and draws its head over the operand.
            const int row = (b1 >> 3) & 7;
            if (code != 0 && row > (b1 & 7) && l >= row) {
                const char *head = cells.constData() + (qsizetype(l - row) * CellsPerLine + c) * CellSize;
                const uint8_t headSize = uint8_t(head[1]);
                if ((uint8_t(head[0]) & 0x3F) == code && ((headSize >> 3) & 7) == 0 && (headSize & 7) >= row)
                    sizeByte = uint16_t((headSize & 0x07) | (row << 4));
            }

            // A legacy link hangs on the cell's left edge, Korvel's on the right edge of
            // the cell to its left.
            if (c > 0) {
                const qsizetype left = cellAt(l, c - 1);
                uint16_t w0 = LeReader(m_ladder).u16At(left);
                if (l > 0 && (uint8_t(cells[(qsizetype(l - 1) * CellsPerLine + c) * CellSize + 1]) & 0x40))
                    w0 |= LadderCellBits::LinkUp;
                if (b1 & 0x40)
                    w0 |= LadderCellBits::LinkDown;
                setWord(m_ladder, left, w0);
            }

            const int column = c == CellsPerLine - 1 ? 9 : c;
            // A code Korvel has no instruction for is taken over as it stands: the editor
            // draws it as the crossed rung and the compiler refuses it, so the user opens
            // the project and replaces the cell. Each is named where the editor shows it.
            if (code != LadderCode::Free && !TBaseLadElement::IsInstruction(code))
                note(LoadText(CravitText::UnknownElementTaken)
                         .arg(shownInput(QStringLiteral("LAD")))
                         .arg(code)
                         .arg(l, 4, 10, QLatin1Char('0'))
                         .arg(column, 2, 10, QLatin1Char('0')));
            if (typeCode > 11) {
                noteFailure(ladFile, LoadText(CravitText::OperandType).arg(typeCode).arg(l).arg(c));
                return -1;
            }
            if (typeCode == 8 || typeCode == 9) {
                const auto found = std::find_if(m_constants.begin(), m_constants.end(),
                                                [&](const Constant &k) { return k.value == number; });
                if (found != m_constants.end()) {
                    number = uint16_t(found - m_constants.begin());
                } else {
                    if (int(m_constants.size()) >= MaxConstants) {
                        noteFailure(ladFile, LoadText(CravitText::TooManyConstants).arg(MaxConstants));
                        return -1;
                    }
                    m_constants.push_back({number, typeCode == 9});
                    number = uint16_t(m_constants.size() - 1);
                }
            } else if (typeCode == 10) {
                if (std::find(m_qOperands.begin(), m_qOperands.end(), int(number)) == m_qOperands.end())
                    m_qOperands.push_back(number);
            }

            const qsizetype at = cellAt(l, column);
            setWord(m_ladder, at, first);
            setWord(m_ladder, at + 2, sizeByte);
            setWord(m_ladder, at + 4, uint16_t(kTypeBits[typeCode]));
            setWord(m_ladder, at + 6, number);
            if (column == 9 && code != 0) {
                for (int k : {7, 8}) {
                    const qsizetype link = cellAt(l, k);
                    setWord(m_ladder, link, LadderCode::HorizontalLink);
                    setWord(m_ladder, link + 2, 0);
                    setWord(m_ladder, link + 4, 0);
                    setWord(m_ladder, link + 6, 0);
                }
            }
        }
    }
    // Bytes of the ladder file beyond the program size are no part of the program: a
    // size cut short in the project loses lines (the end of the program among them), so
    // the run says how many were left out.
    if (const qint64 extra = lad.size - qint64(lines) * LineBytes; extra > 0)
        note(LoadText(CravitText::LadderBeyondSize)
                 .arg(shownInput(QStringLiteral("LAD")))
                 .arg((extra + LineBytes - 1) / LineBytes)
                 .arg(lines)
                 .arg(size));
    lineCount = lines;
    return 0;
}

int TCravitConverter::WriteLadder(const QString &path, int lineCount)
{
    const QByteArray body = m_ladder.left(LadderCells + qsizetype(lineCount) * LineSize);
    // An existing program keeps its header: it must be a ladder file of this type.
    const QString target = OutputFilePath(QStringLiteral("LBF"));
    TBin32FileManager fm(CravitHeaderTexts(), FileError::CravitBase);
    // A name taken by a folder (or anything but a file) is said as the commit says it.
    if (ProjectFileSet::CheckReplaceable(target) == ProjectFileSet::NotAFile) {
        noteFailure(target, LoadText(CravitText::NotAFile));
        return FileError::CravitBase + FileError::WriteFailed;
    }
    if (QFileInfo::exists(target)) {
        int status = fm.OpenFile(target, kLadderType, 0);
        if (status != 0) {
            if (status == FileError::CravitBase + FileError::WrongType) {
                QFile stored(target);
                const QByteArray header = stored.open(QIODevice::ReadOnly) ? stored.read(TFileMannager::HeaderSize)
                                                                            : QByteArray();
                noteFailure(target, LoadText(CravitText::WrongLadderType)
                                        .arg(headerFileType(header))
                                        .arg(kLadderType));
            } else {
                noteFailure(target);
            }
            return status;
        }
        // A header of type 0 (no type) is taken as a ladder file's, but Korvel reads only
        // typed programs: it is kept with the ladder type written into it.
        QByteArray header = fm.Header();
        if (headerFileType(header) != kLadderType) {
            LeWriter w(header);
            w.setI32(kHeaderTypeOffset, kLadderType);
            w.setU32(kHeaderChecksumOffset, TFileMannager::HeaderChecksum(header));
        }
        fm.Close();
        return platform::FilePaths::writeWhole(path, header + body) ? 0
                                                                    : FileError::CravitBase + FileError::WriteFailed;
    }
    int status = fm.CreateFile(path, QStringLiteral("Arquivo do Programa Ladder"), true, kLadderType);
    return status != 0 ? fm.CloseIfFailed(status) : fm.WriteAndClose(body);
}

int TCravitConverter::ConvertDocumentation()
{
    return ConvertDocumentation(
        ReadLegacyFile(InputFilePath(QStringLiteral("LDD")), Legacy::TextType, MaxDocumentationData()));
}

int TCravitConverter::ConvertDocumentation(const LegacyFileData &ldd)
{
    using namespace Legacy;
    m_documentation.clear();
    const QString file = shownInput(QStringLiteral("LDD"));
    // The documentation is not needed to run the program, but a project converted without
    // it lacks it: the run goes on and says so.
    if (ldd.status != 0) {
        note(LoadText(CravitText::DocumentationNotTaken).arg(file, LoadText(ldd.status)));
        return 0;
    }
    qsizetype at = 0;
    const auto read = [&](qsizetype size) {
        const QByteArray out = ldd.data.mid(at, size);
        at += out.size();
        return out;
    };
    const QByteArray index = read(DocIndexEntries * 2);
    // The records follow the whole index: a file cut inside it holds none of them.
    if (index.size() < DocIndexEntries * 2) {
        note(LoadText(CravitText::DocumentationIndexCut).arg(file).arg(index.size()).arg(DocIndexEntries * 2));
        return 0;
    }
    const LeReader in(index);
    std::vector<int> entries;
    for (int i = 0; i < DocIndexEntries && 2 * i + 1 < index.size(); ++i) {
        const int line = in.i16At(2 * i);
        if (line == -1)
            break;
        entries.push_back(line);
    }
    // The program's lines as the ladder step takes them (all it can hold when the size
    // is out of range, which that step refuses).
    const int32_t size = m_project.longWord(Hdr::ProgramSize);
    const int programLines = size < 0 || size / LineBytes > MaxLines ? MaxLines : size / LineBytes;
    int missing = 0;
    for (size_t i = 0; i < entries.size();) {
        size_t k = 1;
        while (i + k < entries.size() && entries[i + k] == entries[i])
            ++k;
        const int line = entries[i];
        const bool inRange = line >= 0 && line < MaxLines;
        if (!inRange)
            note(LoadText(CravitText::DocumentationIgnored).arg(line));
        // The documentation reader takes one digit of height: a longer block keeps nine.
        const int kept = int(std::min<size_t>(k, kMaxDocumentationHeight));
        if (inRange)
            m_documentation << QString::asprintf("@%04d,%d:", line, kept);
        if (inRange && int(k) > kept)
            note(LoadText(CravitText::DocumentationCut).arg(file).arg(line).arg(k));
        // Documentation of a line past the program's end is kept (the program's size may
        // be too low, its lines in the ladder file), but no line shows it.
        if (inRange && line >= programLines)
            note(LoadText(CravitText::DocumentationBeyondProgram).arg(file).arg(line).arg(programLines));
        int blanked = 0;
        for (size_t j = 0; j < k; ++j) {
            QByteArray record = read(DocRecordSize);
            if (record.size() != DocRecordSize)
                ++missing;
            if (record.size() != DocRecordSize || !inRange || int(j) >= kept)
                continue;
            record.replace('\0', ' ');
            blanked += BlankControlBytes(record);
            for (int piece = 0; piece < 3; ++piece)
                m_documentation << platform::Cp1252::decode(record.mid(piece * DocPieceSize, DocPieceSize));
        }
        if (blanked > 0)
            note(LoadText(CravitText::ControlBytes)
                     .arg(file, LoadText(CravitText::DocumentationPlace).arg(line))
                     .arg(blanked));
        i += k;
    }
    if (missing > 0)
        note(LoadText(CravitText::DocumentationShort).arg(file).arg(missing).arg(entries.size()));
    // Records after those the index lists belong to no line: said, not converted.
    if (const qint64 extra = ldd.size - at; extra > 0)
        note(LoadText(CravitText::DocumentationBeyondIndex)
                 .arg(file)
                 .arg((extra + DocRecordSize - 1) / DocRecordSize)
                 .arg(entries.size()));
    return 0;
}

int TCravitConverter::WriteDocumentation(const QString &path)
{
    return writeLines(path, m_documentation) ? 0 : ErrTextFile;
}

void TCravitConverter::CollectSlotKinds()
{
    for (auto &s : m_slots)
        s.clear();
    for (int s = 0; s < Legacy::SlotCount; ++s) {
        const int kind = (m_project.slotWord(s) & 0xFF) >> 4;
        if (kind >= 1 && kind <= 4)
            m_slots[size_t(kind - 1)].push_back(s);
    }
}

int TCravitConverter::DescriptionRecords(const QString &which) const
{
    // One record per R, M or D operand the project's controller has (the first
    // generation's controllers have fewer than the ladder's table allows); for the .BSI,
    // 16 per rack slot from slot 1 on (slot 0 has none).
    const QString kind = which.toUpper();
    if (kind.endsWith(QLatin1String("BSI")))
        return (Legacy::SlotCount - 1) * Legacy::DescriptionsPerSlot;
    const int type = TBaseLadElement::OperandTypeOfLetter(kind.at(kind.size() - 3));
    const int table = TBaseLadElement::OperandMaxNumber(type) + 1;
    const int32_t model = m_access->Descriptor().model;
    int operandClass = -1;
    if (model <= 0 || !ControllerModels::IsFirstGenerationModel(model)
        || TBaseLadElement::OperandTypeIndex(type, operandClass) != 0)
        return table;
    const int highest = TPlcAccess::MaxOperandIndex(operandClass);
    return highest < 0 ? table : std::min(table, highest + 1);
}

namespace {

// The record `n` (from 0) of a description file as the notes name it: counted from 1 as
// the project file's records are, with the operand or channel it describes, since record
// 1 of the .RSI describes R0000.
QString descriptionRecord(const QString &kind, int n)
{
    if (kind.endsWith(QLatin1String("BSI")))
        return QStringLiteral("%1 (%2)").arg(n + 1).arg(
            LoadText(CravitText::SlotChannel).arg(n / Legacy::DescriptionsPerSlot + 1).arg(n % Legacy::DescriptionsPerSlot));
    const int type = TBaseLadElement::OperandTypeOfLetter(kind.at(kind.size() - 3));
    return QStringLiteral("%1 (%2)").arg(n + 1).arg(TBaseLadElement::OperandSpanText(type, n, n));
}

} // namespace

int TCravitConverter::ReadDescriptionFile(const QString &path, const QString &which)
{
    return ReadDescriptions(ReadLegacyFile(path, Legacy::TextType, qint64(DescriptionRecords(which)) * Legacy::DescriptionSize),
                            which);
}

int TCravitConverter::ReadDescriptions(const LegacyFileData &file, const QString &which)
{
    using namespace Legacy;
    if (file.status != 0)
        return file.status;
    const QString kind = which.toUpper();
    const QChar letter = kind.size() > 1 ? kind.at(1) : QLatin1Char('?');
    const bool bsi = kind == QLatin1String(".BSI");
    if (kind == QLatin1String(".RSI")) {
        m_descriptions << QStringLiteral("[R_OPERAND]");
    } else if (bsi) {
        m_descriptions << QStringLiteral(" ") << QStringLiteral(" ");
    } else {
        m_descriptions << QStringLiteral(" ") << QStringLiteral("[%1_OPERAND]").arg(letter);
    }

    const QString shown = shownInput(kind.mid(1));
    static const char kSlotLetters[4] = {'I', 'O', 'E', 'S'};
    int dropped = 0;                 // channel texts no module's channel takes
    QList<int> droppedSlots;
    // The file describes what the project can have: the records past those are not read.
    const int records = DescriptionRecords(kind);
    for (int n = 0; n < records; ++n) {
        // A short last record is taken as it stands.
        QByteArray record = file.data.mid(qsizetype(n) * DescriptionSize, DescriptionSize);
        if (record.isEmpty())
            break;
        // A record of zeros, blanks or DOS end-of-file bytes is padding: an empty record.
        // The end-of-file byte after a text, with nothing but padding after it, ends the
        // text as its zero would (a last record filled up by DOS).
        if (const qsizetype eof = record.indexOf('\x1a'); eof >= 0 && IsPaddingRecord(record.mid(eof)))
            record.truncate(eof);
        record = IsPaddingRecord(record) ? QByteArray() : ZeroEnded(record);
        // Control bytes would break the written line (a carriage return splits it).
        if (const int blanked = BlankControlBytes(record))
            note(LoadText(CravitText::ControlBytes)
                     .arg(shown, LoadText(CravitText::RecordPlace).arg(descriptionRecord(kind, n)))
                     .arg(blanked));
        const QString text = LegacyText(record);
        if (!bsi) {
            if (!text.isEmpty())
                m_descriptions << QStringLiteral("%1%2=,%3").arg(letter).arg(n, 4, 10, QLatin1Char('0')).arg(text);
            continue;
        }
        const int slot = n / DescriptionsPerSlot + 1;
        bool taken = false;
        for (int k = 0; k < 4; ++k) {
            const std::vector<int> &kindSlots = m_slots[size_t(k)];
            for (size_t p = 0; p < kindSlots.size(); ++p) {
                if (kindSlots[p] != slot)
                    continue;
                int &number = m_slotNumbers[size_t(k)];
                // Analog channels: 8 a module for E, 4 for S.
                if (k == 2 && number >= 8 * int(p + 1))
                    continue;
                if (k == 3 && number >= 4 * int(p + 1))
                    continue;
                m_slotLines[size_t(k)]
                    << QStringLiteral("%1%2=,%3").arg(QLatin1Char(kSlotLetters[k])).arg(number, 4, 10, QLatin1Char('0')).arg(text);
                ++number;
                taken = true;
            }
        }
        if (!taken && !text.trimmed().isEmpty()) {
            ++dropped;
            if (!droppedSlots.contains(slot))
                droppedSlots << slot;
        }
    }
    // Records past what the project can have are one note, however many they are (a
    // damaged file may hold millions). A file that ends inside a record it describes was
    // cut short: that record is taken as it stands, and said, unless what it holds is
    // padding.
    const qint64 size = std::max<qint64>(file.size, file.data.size());
    if (const qint64 beyond = size - qint64(records) * DescriptionSize; beyond > 0) {
        const int type = TBaseLadElement::OperandTypeOfLetter(letter);
        const int32_t model = m_access->Descriptor().model;
        const QString span = TBaseLadElement::OperandSpanText(type, 0, records - 1);
        const QString held = bsi ? LoadText(CravitText::SlotRecords).arg(Legacy::SlotCount - 1)
                             : records < TBaseLadElement::OperandMaxNumber(type) + 1
                                 ? LoadText(CravitText::ModelOperandRecords).arg(model).arg(span)
                                 : LoadText(CravitText::OperandRecords).arg(span);
        note(LoadText(CravitText::DescriptionsBeyond)
                 .arg(shown)
                 .arg((beyond + DescriptionSize - 1) / DescriptionSize)
                 .arg(descriptionRecord(kind, records))
                 .arg(held));
    } else if (const qint64 part = size % DescriptionSize;
               part != 0 && !IsPaddingRecord(file.data.mid(qsizetype(size / DescriptionSize) * DescriptionSize))) {
        note(LoadText(CravitText::DescriptionCut)
                 .arg(shown)
                 .arg(descriptionRecord(kind, int(size / DescriptionSize)))
                 .arg(part)
                 .arg(DescriptionSize));
    }
    // A named channel that no module of the project takes is lost: said, with why.
    if (dropped > 0) {
        QStringList slotNames;
        for (int s : droppedSlots)
            slotNames << QString::number(s);
        const QString why = m_project.family() == 3
                                ? LoadText(CravitText::FixedModules).arg(500)
                                : LoadText(CravitText::SlotsWithoutChannels).arg(slotNames.join(QStringLiteral(", ")));
        note(LoadText(CravitText::ChannelsNotTaken).arg(shown).arg(dropped).arg(why));
    }
    return 0;
}

int TCravitConverter::ConvertDescriptions()
{
    // Each file is read on its own: one that is missing leaves the others to be taken.
    DescriptionFiles files;
    for (size_t i = 0; i < files.size(); ++i) {
        const QString ext = DescriptionExtensions()[qsizetype(i)];
        files[i] = ReadLegacyFile(InputFilePath(ext), Legacy::TextType,
                                  qint64(DescriptionRecords(ext)) * Legacy::DescriptionSize);
    }
    return ConvertDescriptions(files);
}

const QStringList &TCravitConverter::DescriptionExtensions()
{
    static const QStringList exts = {QStringLiteral("RSI"), QStringLiteral("MSI"), QStringLiteral("DSI"),
                                     QStringLiteral("BSI")};
    return exts;
}

int TCravitConverter::ConvertDescriptions(const DescriptionFiles &files)
{
    m_descriptions.clear();
    for (auto &l : m_slotLines)
        l.clear();
    m_slotNumbers.fill(0);
    CollectSlotKinds();
    // A description file that cannot be read leaves its own section out, nothing else:
    // the constants, the Q values and the I/O sections come from the ladder and the
    // project. The run goes on and says what the project lacks.
    for (size_t i = 0; i < files.size(); ++i) {
        const QString ext = DescriptionExtensions()[qsizetype(i)];
        if (files[i].status == 0) {
            ReadDescriptions(files[i], QLatin1Char('.') + ext);
            continue;
        }
        const QString lacking = i < 3 ? LoadText(CravitText::OperandDescriptions).arg(QLatin1Char("RMD"[i]))
                                      : LoadText(CravitText::ChannelDescriptions);
        note(LoadText(CravitText::DescriptionsNotTaken).arg(shownInput(ext), LoadText(files[i].status), lacking));
    }

    m_descriptions << QStringLiteral(" ") << QStringLiteral("[K_OPERAND]");
    for (size_t i = 0; i < m_constants.size(); ++i) {
        const Constant &k = m_constants[i];
        m_descriptions << (k.hex ? QString::asprintf("K%04d=,,%04XH", int(i), unsigned(k.value))
                                 : QString::asprintf("K%04d=,,%d", int(i), int(k.value)));
    }
    m_descriptions << QStringLiteral(" ") << QStringLiteral("[Q_OPERAND]");
    for (int q : m_qOperands) {
        // The project holds 500 Q values: a higher operand has none and gets 0.
        const double value = q < Legacy::MaxQ ? double(m_project.q[size_t(q)]) : 0.0;
        m_descriptions << QString::asprintf("Q%04d=,,%6f", q, value);
    }
    static const char *const kSections[4] = {"[I_OPERAND]", "[O_OPERAND]", "[E_OPERAND]", "[S_OPERAND]"};
    for (int k = 0; k < 4; ++k) {
        m_descriptions << QStringLiteral(" ") << QString::fromLatin1(kSections[k]);
        m_descriptions << m_slotLines[size_t(k)];
    }
    return 0;
}

int TCravitConverter::WriteDescriptions(const QString &path)
{
    return writeLines(path, m_descriptions) ? 0 : ErrTextFile;
}
