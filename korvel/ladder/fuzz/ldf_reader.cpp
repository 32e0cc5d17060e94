// Fuzzes the .LDF reader, then moves the entries with line edits, writes them and reads
// the written bytes back.
#include "korvel/ladder/TLadderDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One document for every input, cleared each time: a program image per input costs
    // more than the whole run of a small one.
    static TLadderDocument doc;
    doc.ClearImage();
    for (int line = 0; line < 20; ++line)
        doc.CellAt(line, 0)->word[0] = 2;
    if (doc.ReadDocumentationBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))) == 0) {
        doc.InsertLine(3, true);
        doc.DeleteLine(5, false);
        doc.DeleteLine(0, true);
        doc.GrowDocumentation(1);
        doc.ReadDocumentationBytes(doc.DocumentationBytes());
    }
    return 0;
}
