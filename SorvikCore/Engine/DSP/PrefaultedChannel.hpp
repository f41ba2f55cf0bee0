#pragma once

#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// Maps the pages of a channel's unused capacity in one call. A whole file's channel is hundreds
// of megabytes that would otherwise fault in one page at a time as it is written. Where the
// kernel lacks MADV_POPULATE_WRITE the pages fault as usual.
inline void prefaultCapacity(std::vector<float>& channel) noexcept {
#ifdef MADV_POPULATE_WRITE
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(channel.data() + channel.size());
    const auto end = reinterpret_cast<std::uintptr_t>(channel.data() + channel.capacity());
    const std::uintptr_t alignedBegin = (begin + pageSize - 1) & ~(pageSize - 1);
    if (end > alignedBegin + pageSize)
        ::madvise(reinterpret_cast<void*>(alignedBegin), (end - alignedBegin) & ~(pageSize - 1), MADV_POPULATE_WRITE);
#else
    (void)channel;
#endif
}

// A channel of `frames` zeros whose pages are mapped in one call.
inline std::vector<float> prefaultedChannel(std::size_t frames) {
    std::vector<float> channel;
    channel.reserve(frames);
    prefaultCapacity(channel);
    channel.resize(frames);
    return channel;
}

// The first `frames` samples of a channel, in a prefaulted copy.
inline std::vector<float> prefaultedCopy(const std::vector<float>& channel, std::size_t frames) {
    std::vector<float> copy;
    copy.reserve(frames);
    prefaultCapacity(copy);
    copy.assign(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(frames));
    return copy;
}
