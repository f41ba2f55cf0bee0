#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Memory/ZarnHeap.hpp"
#include "Support/FreedMemory.hpp"

using sorvik::test::mebibyte;
using sorvik::test::residentAnonymousBytes;
using sorvik::test::touchedBlock;

namespace {

constexpr int blockCount = 24;

} // namespace

// glibc's default after a 16 MiB block is freed: blocks up to 16 MiB come from the thread's heap
// and up to 32 MiB of freed top stay there for good.
TEST(ZarnHeap, AWorkersFreedBlocksGoBackAfterALargeBlockWasFreed) {
    if (sorvik::test::sanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator";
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
    if (sorvik::test::sanitizerAllocator) GTEST_SKIP() << "the sanitizer's allocator";
    ZarnHeap::keepFreedMemoryShort();
    long kept = 0, givenBack = 0;
    std::thread worker([&] {
        void* held = sorvik::test::freedMebibytesBelowAHeldBlock(blockCount);
        kept = residentAnonymousBytes();
        ZarnHeap::giveBackFreedMemory();
        givenBack = residentAnonymousBytes();
        std::free(held);
    });
    worker.join();
    EXPECT_GT(kept - givenBack, 16 * mebibyte);
}
