#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A small LZFSE encoder for test fixtures: raw, LZVN and FSE ("bvx1", "bvx2") blocks with a
// greedy matcher. It favours covering every code form over compression.
namespace LZFSETestEncoder {

enum class Block { raw, lzvn, fseV1, fseV2 };

// The data as one stream: cut into chunks of `chunkSize` bytes, chunk i encoded as
// kinds[i % kinds.size()], closed by the end-of-stream block.
std::string encode(std::string_view data, const std::vector<Block>& kinds, std::size_t chunkSize = 30000);

} // namespace LZFSETestEncoder
