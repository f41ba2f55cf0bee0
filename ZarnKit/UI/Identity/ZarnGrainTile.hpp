#pragma once

#include <QImage>

// The grain tile (ZarnMicroGrainCache) as a 128 x 128 grey image, made once; null if it could not
// be made. Nothing in the kit draws it; it is here for views that want a grain overlay.
namespace ZarnGrainTile {

QImage image();

} // namespace ZarnGrainTile
