/*
 * Copies the micro-grain bytes into a grey QImage on the first call and hands out that same image
 * afterwards.
 */
#include "ZarnKit/UI/Identity/ZarnGrainTile.hpp"

#include <cstring>

#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"

namespace ZarnGrainTile {

QImage image() {
    static const QImage tile = [] {
        constexpr int side = ZarnMicroGrainCache::tileDimension;
        QImage grey(side, side, QImage::Format_Grayscale8);
        if (grey.isNull()) return grey;
        const auto& bytes = ZarnMicroGrainCache::tileBytes();
        // Row by row, because QImage may pad its scan lines.
        for (int y = 0; y < side; ++y) std::memcpy(grey.scanLine(y), bytes.data() + std::size_t(y) * side, side);
        return grey;
    }();
    return tile;
}

} // namespace ZarnGrainTile
