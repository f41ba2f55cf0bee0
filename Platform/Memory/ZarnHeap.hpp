#pragma once

#include <cstddef>

// How a long-running program gives the memory of finished work back to the system.
//
// glibc raises its mmap threshold to the size of each large block freed (up to 32 MiB) and its
// trim threshold to twice that, so after one decoded source is freed, blocks of megabytes come
// from the heaps of the thread that asked, and a worker's heap keeps up to 64 MiB of freed top
// for good (`malloc_trim` does not shrink the top of a thread's heap). A studio whose workers
// decode sources for every edit therefore grows with the edits made, not with what is open.
namespace ZarnHeap {

// Blocks at least this large are mapped on their own and unmapped when freed.
inline constexpr std::size_t mappedBlockBytes = 4 * 1024 * 1024;
// Freed memory at the top of a heap beyond this goes back at once.
inline constexpr std::size_t keptTopBytes = 128 * 1024;

// Fixes both thresholds at the values above, for the whole process; best before the first thread
// starts, so no heap grew under raised ones. The megabyte packets of a decoder stay below the
// mapped size, so reading a file costs no more system calls than before.
void keepFreedMemoryShort();

// Gives the pages of freed blocks in every heap back to the system (`malloc_trim`): memory that
// finished work on many threads left free inside the heaps, which neither threshold reaches.
// It walks each heap's free blocks under that heap's lock, a few milliseconds in a studio after
// editing, so it is for a worker, never the GUI thread.
void giveBackFreedMemory();

// Gives freed memory back when the scope it lives in ends, by a return or an exception.
struct GiveBackOnExit {
    GiveBackOnExit() = default;
    GiveBackOnExit(const GiveBackOnExit&) = delete;
    GiveBackOnExit& operator=(const GiveBackOnExit&) = delete;
    ~GiveBackOnExit() { giveBackFreedMemory(); }
};

} // namespace ZarnHeap
