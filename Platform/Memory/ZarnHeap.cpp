#include "Platform/Memory/ZarnHeap.hpp"

#include <malloc.h>

namespace ZarnHeap {

void keepFreedMemoryShort() {
    // Setting either threshold also ends glibc's raising of both.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(mappedBlockBytes));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptTopBytes));
}

void giveBackFreedMemory() { ::malloc_trim(0); }

} // namespace ZarnHeap
