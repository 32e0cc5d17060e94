#include "platform/ProcessMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFreedMemory()
{
#if defined(__GLIBC__)
    // Blocks up to the allocator's largest mapping threshold come from the heap, and
    // the heap's top is returned only beyond 256 MB of free space.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

} // namespace platform
