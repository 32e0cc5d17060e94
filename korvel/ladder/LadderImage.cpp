/*
 * Clears the program image and converts it to and from its little-endian stored form. toBytes and
 * fromBytes walk the sections in the same order through paired helpers, so a change to a write
 * helper needs the same change in its read partner. Saving may stop after a given number of lines,
 * but loading takes only the full 3000-line size, so a shortened form is refused here.
 */
#include "korvel/ladder/LadderImage.h"

#include "support/ByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

void LadderImage::clearFrom(qsizetype keptCells)
{
    // The records and header fields are reset even when every cell is kept.
    pid.fill(TPidRecord{});
    password.fill(0);
    projectId = 0;
    checksum = 0;
    reserved.fill(0);
    // The grid is 240 KB of plain words: one block clear.
    static_assert(std::is_trivially_copyable_v<LadderCell> && sizeof(LadderCell) == CellSize);
    // Clamping makes a negative count clear the whole grid and a count above 30000 clear none of
    // it. With 10 kept cells the clear starts at cells[1][0] and covers 239,920 bytes.
    const size_t kept = size_t(std::clamp<qsizetype>(keptCells, 0, qsizetype(Lines) * Columns));
    std::memset(static_cast<void *>(&cells[0][0] + kept), 0, sizeof cells - kept * sizeof(LadderCell));
}

void LadderImage::writePid(QByteArray &out, const TPidRecord &r)
{
    LeWriter w(out);
    w.i32(r.SP).i32(r.PV).i32(r.OV).i32(r.GP).i32(r.TI).i32(r.TD);
    w.i32(r.ControlWord).i32(r.OutputType).f32(r.OvMin).f32(r.OvMax).f32(r.OvInit);
}

TPidRecord LadderImage::readPid(const char *data)
{
    LeReader r(data, TPidRecord::Size);
    TPidRecord p;
    p.SP = r.i32();
    p.PV = r.i32();
    p.OV = r.i32();
    p.GP = r.i32();
    p.TI = r.i32();
    p.TD = r.i32();
    p.ControlWord = r.i32();
    p.OutputType = r.i32();
    p.OvMin = r.f32();
    p.OvMax = r.f32();
    p.OvInit = r.f32();
    return p;
}

void LadderImage::writeCell(char *out, const LadderCell &cell)
{
    for (int i = 0; i < 4; ++i) {
        // Low byte first: 0x1234 is stored as 34 12, the order readCell expects.
        out[2 * i] = char(cell.word[i] & 0xFF);
        out[2 * i + 1] = char(cell.word[i] >> 8);
    }
}

LadderCell LadderImage::readCell(const char *data)
{
    LeReader in(data, CellSize);
    LadderCell cell;
    for (uint16_t &word : cell.word)
        word = in.u16();
    return cell;
}

QByteArray LadderImage::toBytes(int lines) const
{
    lines = std::clamp(lines, 0, int(Lines));
    const qsizetype size = HeaderSize + qsizetype(lines) * LineSize;
    QByteArray out;
    out.reserve(size);
    for (const TPidRecord &r : pid)
        writePid(out, r);
    out.append(password.data(), PasswordSize);
    LeWriter(out).i32(projectId).u32(checksum);
    out.append(reinterpret_cast<const char *>(reserved.data()), ReservedSize);
    const qsizetype at = out.size();
    out.resize(size);
    // Taken after the resize, since growing the array may move its data.
    char *p = out.data() + at;
    for (int line = 0; line < lines; ++line)
        for (int col = 0; col < Columns; ++col, p += CellSize)
            writeCell(p, cells[line][col]);
    return out;
}

bool LadderImage::fromBytes(const QByteArray &bytes)
{
    // Tested before the first field is written, so a refusal cannot leave a half-loaded image.
    if (bytes.size() != Size)
        return false;
    const char *p = bytes.constData();
    for (TPidRecord &r : pid) {
        r = readPid(p);
        p += TPidRecord::Size;
    }
    std::memcpy(password.data(), p, PasswordSize);
    p += PasswordSize;
    LeReader r(p, 8);
    projectId = r.i32();
    checksum = r.u32();
    p += 8;
    std::memcpy(reserved.data(), p, ReservedSize);
    p += ReservedSize;
    for (int line = 0; line < Lines; ++line)
        for (int col = 0; col < Columns; ++col, p += CellSize)
            cells[line][col] = readCell(p);
    return true;
}
