#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <system_error>

#include "SorvikCore/Engine/Recording/RecordingByteSink.hpp"

namespace sorvik::test {

// A disk that fills up after a byte budget: a write past it fails as a full disk does.
class FullDiskSink final : public RecordingByteSink {
public:
    FullDiskSink(std::unique_ptr<RecordingByteSink> file, std::uint64_t budget) : file_(std::move(file)), budget_(budget) {}
    void writeAt(std::uint64_t offset, const void* bytes, std::size_t size) override {
        if (offset + size > budget_) throw std::system_error(ENOSPC, std::generic_category());
        file_->writeAt(offset, bytes, size);
    }
    void flushToDisk() override { file_->flushToDisk(); }

private:
    std::unique_ptr<RecordingByteSink> file_;
    std::uint64_t budget_;
};

} // namespace sorvik::test
