#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Platform/Memory/ZarnHeap.hpp"

namespace {

constexpr long mebibyte = 1024 * 1024;

// Counted from the page tables (the status file's counters lag behind on many cores), and read
// without allocating: a small block freed on the way would stay cached above the blocks measured.
long residentAnonymousBytes() {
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
void* volatile lastBlock = nullptr;
void* touchedBlock(std::size_t bytes) {
    void* block = std::malloc(bytes);
    std::memset(block, 1, bytes);
    lastBlock = block;
    return block;
}

constexpr int blockCount = 24;

// A sanitizer brings its own allocator, which none of this describes.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool ownAllocator = true;
#elif defined(__has_feature)
constexpr bool ownAllocator = __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) ||
                              __has_feature(memory_sanitizer);
#else
constexpr bool ownAllocator = false;
#endif

} // namespace

// glibc's default after a 16 MiB block is freed: blocks up to 16 MiB come from the thread's heap
// and up to 32 MiB of freed top stay there for good.
TEST(ZarnHeap, AWorkersFreedBlocksGoBackAfterALargeBlockWasFreed) {
    if (ownAllocator) GTEST_SKIP() << "the sanitizer's allocator";
    ZarnHeap::keepFreedMemoryShort();
    long held = 0, freed = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        blocks.reserve(blockCount);
        std::free(touchedBlock(16 * mebibyte));
        for (int index = 0; index < blockCount; ++index) blocks.push_back(touchedBlock(mebibyte));
        held = residentAnonymousBytes();
        for (void* block : blocks) std::free(block);
        freed = residentAnonymousBytes();
    });
    worker.join();
    EXPECT_GT(held - freed, 16 * mebibyte);
}

// Blocks freed below one still held stay inside the thread's heap, out of the top's reach,
// until they are given back.
TEST(ZarnHeap, FreedBlocksBelowOneStillHeldGoBackWhenGivenBack) {
    if (ownAllocator) GTEST_SKIP() << "the sanitizer's allocator";
    ZarnHeap::keepFreedMemoryShort();
    long kept = 0, givenBack = 0;
    std::thread worker([&] {
        std::vector<void*> blocks;
        blocks.reserve(blockCount);
        for (int index = 0; index < blockCount; ++index) blocks.push_back(touchedBlock(mebibyte));
        void* held = touchedBlock(4096);
        for (void* block : blocks) std::free(block);
        kept = residentAnonymousBytes();
        ZarnHeap::giveBackFreedMemory();
        givenBack = residentAnonymousBytes();
        std::free(held);
    });
    worker.join();
    EXPECT_GT(kept - givenBack, 16 * mebibyte);
}
