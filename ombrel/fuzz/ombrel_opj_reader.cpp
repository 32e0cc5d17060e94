// Reads fuzzed project files: half the inputs go straight to the item records behind
// the header, the others through the file container (header checks, conversion of
// older types). Whatever loads is checked, saved and read back.
#include "ombrel/OPBase.h"
#include "ombrel/fuzz/FuzzWorkspace.h"
#include "support/fuzz/FuzzTemp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TOPBase *base = fuzzWorkspace();
    const QByteArray bytes = fuzzBytes(data, size);
    int st;
    if (size > 0 && (data[0] & 1) == 0) {
        st = base->ParseProject(bytes.mid(1));
    } else {
        st = base->LoadProject(writeFuzzFile("project.opj", bytes));
    }
    if (st == 0)
        exerciseWorkspace(base);
    base->Close();
    return 0;
}
