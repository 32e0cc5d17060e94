/*
 * Holds a ladder program's image, loads it from a file or from bytes, and answers searches and
 * counts over its grid. Both load paths meet in one routine that checks and reads everything
 * before it fills the image. The shared state is the used-line bound, an upper limit past which no
 * element code lies: writable cell access raises it, clearing and loading reset it, and counts and
 * element searches stop at it. Code that changes cells directly must keep the bound high enough,
 * or those lines are overlooked.
 */
#include "korvel/ladder/TLdProgAcs.h"

#include "korvel/ladder/LadderStatus.h"
#include "support/ByteBuffer.h"
#include "support/Crc32.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <utility>

TLdProgAcs::TLdProgAcs(const FileHeaderTexts &headerTexts)
    : m_headerTexts(headerTexts), m_image(std::make_unique<LadderImage>())
{
    // A value-initialised image is the cleared one already: its 240 KB grid is not
    // cleared a second time (every compile stage makes a program of its own).
}

TLdProgAcs::~TLdProgAcs() = default;

// Failed loads call this instead of the overridable ClearImage, so the overrides of derived
// classes do not run in the middle of a load.
void TLdProgAcs::clearOwnImage()
{
    m_image->clear();
    m_usedBound = 0;
}

int TLdProgAcs::ClearImage()
{
    clearOwnImage();
    return 0;
}

void TLdProgAcs::CopyImageFrom(const TLdProgAcs &source)
{
    *m_image = *source.m_image;
    // The bound has to travel with the cells; a smaller one left here would hide the copied lines
    // from counts and element searches.
    m_usedBound = source.m_usedBound;
}

// Exchanges the image pointers without copying the grid, together with the bound, record count and
// path that belong to each image. Cell pointers obtained earlier stay valid but now belong to the
// other program.
void TLdProgAcs::SwapImage(TLdProgAcs &other)
{
    std::swap(m_image, other.m_image);
    std::swap(m_usedBound, other.m_usedBound);
    std::swap(m_pidRecordCount, other.m_pidRecordCount);
    std::swap(m_filePath, other.m_filePath);
}

LadderCell *TLdProgAcs::CellAt(int line, int column)
{
    if (line < 0 || line >= Lines || column < 0 || column >= Columns)
        return nullptr;
    // noteElementLines(line + 1), spelt out: the compiler's passes call this per cell.
    if (line >= m_usedBound)
        m_usedBound = line + 1;
    return &m_image->cells[line][column];
}

const LadderCell *TLdProgAcs::CellAt(int line, int column) const
{
    if (line < 0 || line >= Lines || column < 0 || column >= Columns)
        return nullptr;
    return &m_image->cells[line][column];
}

// Operand numbers from cells are used as the index, so an out-of-range one must give null rather
// than reach past the array.
TPidRecord *TLdProgAcs::PidRecord(int index)
{
    return index >= 0 && index < LadderImage::PidCount ? &m_image->pid[size_t(index)] : nullptr;
}

const TPidRecord *TLdProgAcs::PidRecord(int index) const
{
    return index >= 0 && index < LadderImage::PidCount ? &m_image->pid[size_t(index)] : nullptr;
}

QByteArray TLdProgAcs::Password() const
{
    const auto &pw = m_image->password;
    // The text ends at the first zero byte, or fills the whole field when there is none.
    const auto end = std::find(pw.begin(), pw.end(), '\0');
    return QByteArray(pw.data(), end - pw.begin());
}

void TLdProgAcs::SetPassword(const QByteArray &storedForm)
{
    auto &pw = m_image->password;
    // Zeroing first removes the tail of a longer earlier password. The copy stops at an embedded
    // zero and at one byte less than the field, so a terminating zero remains.
    pw.fill(0);
    const QByteArray cut = storedForm.left(qsizetype(pw.size()) - 1);
    const qsizetype n = std::min<qsizetype>(cut.size(), qsizetype(std::strlen(cut.constData())));
    std::memcpy(pw.data(), cut.constData(), size_t(n));
}

int TLdProgAcs::LoadFromFile(const QString &path, const std::optional<QByteArray> &expectedPassword,
                             int expectedProjectId)
{
    TFileMannager file(m_headerTexts);
    const int status = file.OpenFile(path, 0);
    if (status != 0) {
        // loadOpened clears the image for its own failures, but it is not reached when opening
        // fails.
        clearOwnImage();
        return status;
    }
    if (const int r = loadOpened(file, expectedPassword, expectedProjectId))
        return r;
    // Taken over only after success; a failed load keeps the earlier path. LoadFromBytes does not
    // touch the path at all.
    m_filePath = path;
    return 0;
}

int TLdProgAcs::LoadFromBytes(const QByteArray &fileBytes, const std::optional<QByteArray> &expectedPassword,
                              int expectedProjectId)
{
    TFileMannager file(m_headerTexts);
    const int status = file.OpenBytes(fileBytes, 0);
    if (status != 0) {
        clearOwnImage();
        return status;
    }
    return loadOpened(file, expectedPassword, expectedProjectId);
}

int TLdProgAcs::loadOpened(TFileMannager &file, const std::optional<QByteArray> &expectedPassword, int expectedProjectId)
{
    // A failed load leaves the image cleared; a good one clears only what the file's
    // cells do not cover (the 240 KB grid is not cleared and then written over).
    const auto fail = [this](int status) {
        clearOwnImage();
        return status;
    };
    int status = 0;
    int fileType = 0;
    file.GetVersion(fileType);
    if (fileType != 103 && fileType != 105 && fileType != 106) {
        file.Close();
        return fail(LadderStatus::InvalidLadderFile);
    }
    // The older types 103 and 105 carry 8 PID records, which shifts every part after them.
    const int pidCount = fileType == 106 ? LadderImage::PidCount : 8;

    // The cell part is what follows the fixed part; it must fit the grid.
    const qint64 dataSize = file.Seek(0, 2) - TFileMannager::HeaderSize;
    file.Seek(0, 0);
    const qint64 fixedSize = qint64(pidCount) * TPidRecord::Size + LadderImage::PasswordSize + 8
                             + LadderImage::ReservedSize;
    // Negative means the file is too short for its fixed part; too large would write past the grid
    // below. The later cell copies depend on this check.
    const qint64 cellSize = dataSize - fixedSize;
    if (cellSize < 0 || cellSize > LadderImage::CellsSize) {
        file.Close();
        return fail(LadderStatus::InvalidLadderFile);
    }

    QByteArray pids, password, binding, reserved, cells;
    // The reads follow the order of the parts in the file, and the first failure skips the rest. A
    // file may end without cells.
    status = file.Read(pids, qint64(pidCount) * TPidRecord::Size);
    if (status == 0)
        status = file.Read(password, LadderImage::PasswordSize);
    if (status == 0)
        status = file.Read(binding, 8);
    if (status == 0)
        status = file.Read(reserved, LadderImage::ReservedSize);
    if (status == 0 && cellSize > 0)
        status = file.Read(cells, cellSize);
    file.Close();
    if (status != 0)
        return fail(status);

    LeReader bindingReader(binding);
    const int32_t storedId = bindingReader.i32();
    const uint32_t storedChecksum = bindingReader.u32();
    const QByteArray storedPassword(password.constData(), qsizetype(qstrnlen(password.constData(), 12)));

    // A zero on either side skips the project check: the caller expects no particular project, or
    // the file is not bound to one yet.
    if (expectedProjectId != 0 && storedId != 0 && storedId != expectedProjectId)
        return fail(LadderStatus::InvalidLadderFile);
    // A file without a password passes whatever is expected and takes on the expected one at the
    // end.
    if (expectedPassword && !storedPassword.isEmpty() && storedPassword != *expectedPassword)
        return fail(LadderStatus::InvalidLadderFile);

    LadderImage &img = *m_image;
    // Rounded up, so that three whole cells and two odd bytes count as 4: the partial cell is
    // written in full below and needs no clearing.
    const qint64 cellsRead = (cellSize + LadderImage::CellSize - 1) / LadderImage::CellSize;
    img.clearFrom(cellsRead);
    m_usedBound = 0;
    for (int i = 0; i < pidCount; ++i)
        img.pid[size_t(i)] = LadderImage::readPid(pids.constData() + i * TPidRecord::Size);
    std::memcpy(img.password.data(), password.constData(), LadderImage::PasswordSize);
    img.projectId = storedId;
    img.checksum = storedChecksum;
    std::memcpy(img.reserved.data(), reserved.constData(), LadderImage::ReservedSize);

    // Whole cells, then the bytes of a trailing partial cell over a zero cell.
    const qint64 wholeCells = cellSize / LadderImage::CellSize;
    LadderCell *cell = &img.cells[0][0];
    for (qint64 i = 0; i < wholeCells; ++i)
        cell[i] = LadderImage::readCell(cells.constData() + i * LadderImage::CellSize);
    if (const qint64 rest = cellSize % LadderImage::CellSize) {
        char last[LadderImage::CellSize] = {};
        std::memcpy(last, cells.constData() + wholeCells * LadderImage::CellSize, size_t(rest));
        cell[wholeCells] = LadderImage::readCell(last);
    }
    // Order matters: UsedLineCount only looks below the bound, so the bound is first raised to the
    // lines read, a partly filled last line included, and then lowered to the last line holding an
    // element code.
    noteElementLines(int((cellsRead + Columns - 1) / Columns));
    m_usedBound = UsedLineCount();

    if (img.projectId == 0)
        img.projectId = expectedProjectId;
    if (storedPassword.isEmpty() && expectedPassword)
        SetPassword(*expectedPassword);
    return 0;
}

void TLdProgAcs::stepForward(int &line, int &column)
{
    if (++column > Columns - 1) {
        column = 0;
        ++line;
    }
    if (line < 0)
        line = 0;
    if (column < 0)
        column = 0;
}

int TLdProgAcs::FindOperand(int &line, int &column, int number, int type, int lastLine)
{
    stepForward(line, column);
    while (line < Lines) {
        for (; column < Columns; ++column) {
            const LadderCell &cell = m_image->cells[line][column];
            if (OperandType(cell) == type && OperandNumber(cell) == number)
                return 0;
            // A PID element's own operand is of type T and selects its record. The M and D numbers
            // it uses stand only in that record, so a match is reported at the element's cell.
            if (ElementCode(cell) == LadderCode::Pid && OperandType(cell) == OperandTypeBit::T) {
                if (const TPidRecord *pid = PidRecord(OperandNumber(cell))) {
                    if (type == OperandTypeBit::M && (pid->SP == number || pid->PV == number || pid->OV == number))
                        return 0;
                    if (type == OperandTypeBit::D && (pid->GP == number || pid->TI == number || pid->TD == number))
                        return 0;
                }
            }
        }
        // Tested after the line was searched, so `lastLine` is included. A value that is never
        // met, such as -1, lets the search run to the end of the grid.
        if (line == lastLine)
            return LadderStatus::OperandNotFound;
        column = 0;
        ++line;
    }
    return LadderStatus::OperandNotFound;
}

// Unlike FindOperand, it finds nothing when the start already lies past `lastLine`, and it does
// not look into PID records. `number` is written only on a hit.
int TLdProgAcs::FindOperandOfType(int &line, int &column, int &number, int type, int lastLine) const
{
    stepForward(line, column);
    while (line < Lines && line <= lastLine) {
        for (; column < Columns; ++column) {
            const LadderCell &cell = m_image->cells[line][column];
            if (OperandType(cell) == type) {
                number = OperandNumber(cell);
                return 0;
            }
        }
        column = 0;
        ++line;
    }
    return LadderStatus::OperandNotFound;
}

int TLdProgAcs::FindElement(int &line, int &column, int code) const
{
    // No element code lies at or past the used-line bound: the search for one stops
    // there (only the free code is looked for over the whole grid).
    const int end = code == LadderCode::Free ? int(Lines) : m_usedBound;
    stepForward(line, column);
    while (line < end) {
        for (; column < Columns; ++column) {
            const LadderCell &cell = m_image->cells[line][column];
            // Row 0 is the element's first line, so an element several lines high is found once.
            if (ElementCode(cell) == code && ElementRow(cell) == 0)
                return 0;
        }
        column = 0;
        ++line;
    }
    // Where a search over the whole grid would have left the position.
    if (line < Lines) {
        line = Lines;
        column = 0;
    }
    return LadderStatus::ElementNotFound;
}

uint32_t TLdProgAcs::ComputeChecksum()
{
    const int used = UsedLineCount();
    QByteArray bytes;
    bytes.reserve(qsizetype(used) * LadderImage::LineSize);
    char buf[LadderImage::CellSize];
    for (int line = 0; line < used; ++line) {
        for (int col = 0; col < Columns; ++col) {
            const LadderCell &cell = m_image->cells[line][col];
            // Only significant cells enter the sum, without their line and column, so plain
            // horizontal links and empty cells do not change it.
            if (IsSignificant(cell)) {
                LadderImage::writeCell(buf, cell);
                bytes.append(buf, LadderImage::CellSize);
            }
        }
    }
    // The table has to be built before the sum is updated. The result is also stored in the image.
    BuildCrc32Table();
    const uint32_t crc = UpdateCrc32(bytes.constData(), size_t(bytes.size()));
    m_image->checksum = crc;
    return crc;
}

// A free cell or a plain horizontal link counts only when a vertical link is attached to it.
bool TLdProgAcs::IsSignificant(const LadderCell &cell)
{
    const int code = ElementCode(cell);
    return (code != LadderCode::Free && code != LadderCode::HorizontalLink) || HasVerticalLink(cell);
}

int TLdProgAcs::UsedLineCount() const
{
    for (int line = m_usedBound - 1; line >= 0; --line)
        for (int col = 0; col < Columns; ++col)
            if (ElementCode(m_image->cells[line][col]) != LadderCode::Free)
                return line + 1;
    return 0;
}

int TLdProgAcs::ElementInputCount(int line, int column) const
{
    const LadderCell *cell = CellAt(line, column);
    if (!cell)
        return 0;
    const int top = line - ElementRow(*cell);
    const int height = ElementHeight(*cell);
    if (top < 0 || top + height > Lines)
        return 0;
    int count = 0;
    for (int i = top; i < top + height; ++i)
        if (HasInput(m_image->cells[i][column]))
            ++count;
    return count;
}

int TLdProgAcs::FreeOperandNumber(int type, int first, int &number, int last) const
{
    // Operand numbers are signed 16-bit in the cells.
    auto used = std::make_unique<std::bitset<65536>>();
    const int lines = UsedLineCount();
    for (int line = 0; line < lines; ++line)
        for (int col = 0; col < Columns; ++col) {
            const LadderCell &cell = m_image->cells[line][col];
            if (OperandType(cell) == type)
                used->set(size_t(OperandNumber(cell) + 32768));
        }
    // The 64-bit counter cannot overflow when `last` is the largest int. Numbers beyond 16 bits
    // count as free, and testing the range first keeps them away from the bit set. With 0, 1 and 3
    // used, a search from 0 gives 2.
    for (int64_t n = first; n <= last; ++n) {
        if (n < -32768 || n > 32767 || !used->test(size_t(n + 32768))) {
            number = int(n);
            return 0;
        }
    }
    // A full range is reported through the number -1, while the status stays 0.
    number = -1;
    return 0;
}

int TLdProgAcs::HighestOperandNumber(int type) const
{
    // Also the result when no cell has an operand of this type.
    int highest = -1;
    const int lines = UsedLineCount();
    for (int line = 0; line < lines; ++line)
        for (int col = 0; col < Columns; ++col) {
            const LadderCell &cell = m_image->cells[line][col];
            if (OperandType(cell) == type)
                highest = std::max(highest, OperandNumber(cell));
        }
    return highest;
}

// Tells which occurrence of its operand the cell is, in reading order from the start position and
// counting itself. With the operand at (2,1), (2,5) and (4,0), the last one gives 3 from (0,0) but
// 2 from (2,2).
int TLdProgAcs::OperandOccurrence(int line, int column, int firstColumn, int firstLine) const
{
    const LadderCell *target = CellAt(line, column);
    if (!target || OperandType(*target) == 0)
        return 0;
    const int type = OperandType(*target);
    const int number = OperandNumber(*target);
    int count = 0;
    for (int l = std::max(firstLine, 0); l <= line; ++l) {
        // The start column applies to the start line only; clamped to Columns, it leaves that line
        // out altogether.
        const int c0 = l == firstLine ? std::clamp(firstColumn, 0, Columns) : 0;
        const int c1 = l == line ? column : Columns - 1;
        for (int c = c0; c <= c1; ++c) {
            const LadderCell &cell = m_image->cells[l][c];
            if (OperandType(cell) == type && OperandNumber(cell) == number)
                ++count;
        }
    }
    return count;
}
