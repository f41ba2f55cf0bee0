#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// What a thread's heap keeps of the blocks it freed, for the tests of giving memory back.
namespace sorvik::test {

inline constexpr long mebibyte = 1024 * 1024;

// A sanitizer brings its own allocator, which none of this describes.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitizerAllocator = true;
#elif defined(__has_feature)
inline constexpr bool sanitizerAllocator = __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) ||
                                           __has_feature(memory_sanitizer);
#else
inline constexpr bool sanitizerAllocator = false;
#endif

// Counted from the page tables (the status file's counters lag behind on many cores), and read
// without allocating: a small block freed on the way would stay cached above the blocks measured.
inline long residentAnonymousBytes() {
    char text[4096];
    const int file = ::open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    const ssize_t length = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (length <= 0) return 0;
    text[length] = '\0';
    const char* field = std::strstr(text, "\nAnonymous:");
    return field ? std::strtol(field + 11, nullptr, 10) * 1024 : 0;
}

// Written through, so the compiler keeps every block and its pages are resident.
inline void* volatile lastTouchedBlock = nullptr;
inline void* touchedBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    lastTouchedBlock = block;
    return block;
}

// On the calling thread: `count` mebibyte blocks, then one more, and all but that one freed.
// They lie below it, out of the top's reach, until the heaps give them back. The held block is
// as large as the others, so no hole a heap used before can take it below them.
// Returns the held block, for the caller to free once it has measured.
inline void* freedMebibytesBelowAHeldBlock(int count) {
    std::vector<void*> blocks;
    blocks.reserve(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) blocks.push_back(touchedBlock(mebibyte));
    void* held = touchedBlock(mebibyte);
    for (void* block : blocks) std::free(block);
    return held;
}

} // namespace sorvik::test
