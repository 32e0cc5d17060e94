/*
 * Maps protocol codes to table positions and texts by a linear search over one constant table. The
 * row for code 10 must stay last, because ProtocolText falls back to the final row: code 5 shows
 * text 16551.
 */
#include "devsetup/ProtocolTable.h"

#include "support/Texts.h"

namespace {

struct ProtocolRow {
    int code;
    int textId;
};

constexpr ProtocolRow kRows[ProtocolTable::Count] = {
    {0, 16738}, {1, 16739}, {2, 16742}, {3, 16743}, {4, 16740}, {8, 16741}, {9, 16744}, {10, 16551},
};

} // namespace

QString ProtocolText(int code)
{
    const int position = IndexOfProtocol(code);
    return LoadText(kRows[position < 0 ? ProtocolTable::Count - 1 : position].textId);
}

int ProtocolCodeAt(int position)
{
    return position >= 0 && position < ProtocolTable::Count ? kRows[position].code : ProtocolTable::NoProtocol;
}

int IndexOfProtocol(int code)
{
    for (int i = 0; i < ProtocolTable::Count; ++i)
        if (kRows[i].code == code)
            return i;
    return -1;
}
