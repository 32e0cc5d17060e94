#include "tests/double/RandomRequests.h"

#include "tests/double/ScpDoubleEngine.h"

#include <iterator>

namespace testdouble {

namespace {

// The commands the doubles answer, and the bytes that select what they do: service
// codes, sub-functions, the file system's operations, lengths at the edges of records.
constexpr int kCommands[] = {128, 129, 130, 131, 132, 133, 134, 135, 136, 140, 142, 143, 144, 145, 146, 147,
                             148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158};
constexpr uint8_t kSelectors[] = {0,   1,   2,   3,   4,   5,   6,   8,   9,   10,  13,  14,  16,  17,  18,  19,
                                  20,  23,  24,  25,  26,  33,  49,  50,  0x51, 0x52, 0x53, 0x54, 0x55, 96,  128, 129,
                                  130, 131, 132, 133, 136, 137, 138, 139, 140, 141, 142, 250, 252, 0xAA, 0xFE, 0xFF};
constexpr int kLengths[] = {0, 1, 2, 3, 4, 5, 6, 10, 16, 29, 46, 53, 64, 96, 128, 142, 144, 176, 246, 255};
constexpr uint8_t kFileOperations[] = {4, 8, 9, 10, 13, 14, 17, 23, 24, 25, 26};

} // namespace

uint8_t RandomRequests::dataByte()
{
    return pick(4) == 0 ? kSelectors[pick(int(std::size(kSelectors)))] : m_byte();
}

QByteArray RandomRequests::data(int length)
{
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out.append(char(dataByte()));
    return out;
}

QByteArray RandomRequests::anyData()
{
    switch (pick(4)) {
    case 0: return data(kLengths[pick(int(std::size(kLengths)))]);
    case 1: return data(m_byte());
    default: return data(pick(12));
    }
}

// A file-system submit {1, sub, 0, parameters} or poll {0, sub, flags}.
QByteArray RandomRequests::fileRequest()
{
    const uint8_t sub = pick(8) == 0 ? m_byte() : kFileOperations[pick(int(std::size(kFileOperations)))];
    QByteArray d;
    if (pick(3) == 0) {
        d.append('\0').append(char(sub)).append(char(pick(4)));
        return d;
    }
    d.append(char(1)).append(char(sub)).append('\0');
    const char handle = char(pick(8) == 0 ? m_byte() : pick(7));
    switch (sub) {
    case 9: // mode, attributes, a name of a few letters, the second text
        d.append(char(pick(4) == 0 ? m_byte() : 1 + pick(2))).append(data(2));
        d.append(QByteArray(1, char('A' + pick(3))).leftJustified(48, '\0')).append(16, '\0');
        break;
    case 13:
    case 17:
        d.append(QByteArray(1, char('A' + pick(3))).leftJustified(48, '\0'));
        break;
    case 25: // handle, count, 242 data bytes
        d.append(handle).append(char(m_byte())).append(data(242));
        break;
    case 10:
    case 14:
    case 24:
    case 26:
        d.append(handle).append(char(m_byte()));
        break;
    default:
        d.append(data(pick(4)));
        break;
    }
    // Now and then cut short or lengthened.
    if (pick(8) == 0)
        d.truncate(pick(int(d.size()) + 1));
    else if (pick(8) == 0)
        d.append(data(pick(8)));
    return d.left(255);
}

QByteArray RandomRequests::next(int station)
{
    int command;
    QByteArray d;
    switch (pick(5)) {
    case 0:
        command = 135;
        d = fileRequest();
        break;
    case 1:
        command = pick(2) == 0 ? 140 : 153;
        d = QByteArray(1, char(dataByte())) + anyData();
        break;
    case 2:
        // Any command the frame can carry (bits 5 and 6 hold the station's high bits).
        command = m_byte() & 0x9F;
        d = anyData();
        break;
    default:
        command = kCommands[pick(int(std::size(kCommands)))];
        d = anyData();
        break;
    }
    return buildRequestFrame(station, command, d.left(255));
}

} // namespace testdouble
