// Fuzzes the .LBF reader and then runs the editing operations over whatever it loaded.
#include "korvel/ladder/TBaseLadderProg.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

QByteArray header(int type)
{
    return TFileMannager::BuildHeader(FileHeaderTexts{}, QStringLiteral("Arquivo do Programa Ladder"), type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static const int types[] = {106, 105, 103, 104};
    const int type = types[data[0] & 3];
    QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // Odd selector bytes put a zeroed fixed part (PID records, password, id, checksum,
    // reserved) in front of the input, so that most inputs reach the cells and the edits.
    if (data[0] & 4) {
        const int pidCount = type == 106 ? LadderImage::PidCount : 8;
        const int fixedSize = pidCount * TPidRecord::Size + LadderImage::PasswordSize + 8 + LadderImage::ReservedSize;
        body.prepend(QByteArray(fixedSize, '\0'));
    }
    static const QByteArray headers[] = {header(types[0]), header(types[1]), header(types[2]), header(types[3])};
    // One program for every input: a load clears the image first, whatever it finds.
    static TBaseLadderProg prog;
    if (prog.LoadFromBytes(headers[data[0] & 3] + body) == 0) {
        prog.ComputeChecksum();
        const int used = prog.UsedLineCount();
        // Searches over the used lines, as the editor runs them.
        const int last = std::max(used - 1, 0);
        int line = -1, col = -1, number = 0;
        for (int i = 0; i < 8 && prog.FindOperand(line, col, 12, 2, last) == 0; ++i) {
        }
        line = -1, col = -1;
        prog.FindOperandOfType(line, col, number, 1024, last);
        prog.FreeOperandNumber(2, 0, number, 8191);
        // Edits over the loaded cells, at positions taken from the input.
        for (size_t i = 1; i + 2 < size && i < 64; i += 3) {
            const int l = used > 0 ? data[i] % used : 0;
            const int c = data[i + 1] % 10;
            bool moved = false;
            switch (data[i + 2] % 8) {
            case 0: prog.DeleteElement(l, c); break;
            case 1: prog.PlaceInstructionConnected(l, c, data[i + 2] >> 3); break;
            case 2: prog.ShiftRight(l, c, moved); break;
            case 3: prog.ShiftLeft(l, c, moved); break;
            case 4: prog.InsertLine(l); break;
            case 5: prog.DeleteLine(l); break;
            case 6: prog.ToggleVerticalLink(l, c); break;
            default: prog.ElementInputCount(l, c); prog.OperandOccurrence(l, c, 0, 0); break;
            }
        }
        // A renumbering walks the whole grid: one input in two.
        if (data[0] & 8)
            prog.RenumberOperand(2, 1, 2, 2);
    }
    return 0;
}
