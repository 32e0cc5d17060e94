// Feeds arbitrary lines to the line assembler; every input must either assemble within
// the buffer or raise EAsm180.
#include "korvel/compiler/EAsm180.h"
#include "korvel/compiler/TAssembly180.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> buffer(64);
    TAssembly180 as(buffer.data(), int(buffer.size()));
    // Leaves 16 addresses below 0x10000 while the buffer holds 64 bytes, so longer input reaches
    // the end of the 16-bit range.
    as.SetProgramCounter(0xFFF0);
    const char *text = reinterpret_cast<const char *>(data);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        // The end of the input closes the last line too; testing it first keeps text[size] unread.
        if (i == size || text[i] == '\n') {
            try {
                as.AssembleLine(std::string_view(text + start, i - start));
                if (as.CodeSize() > 4)
                    as.DefineLabel(1 + int(i % 3), as.ProgramCounter());
            } catch (const EAsm180 &) {
            }
            start = i + 1;
        }
    }
    try {
        // The argument runs from 0 to 6, for example 2 when size is 9.
        as.RollBack(int(size % 7));
        as.ResolveJumps();
    } catch (const EAsm180 &) {
    }
    return 0;
}
