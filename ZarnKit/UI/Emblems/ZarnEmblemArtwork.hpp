#pragma once

#include "ZarnKit/System/ZarnAppIdentity.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemCanvas.hpp"

class QPainter;

// The emblem drawings, in three groups by table position. Each draws in canvas units into a
// painter set up by the caller.
namespace ZarnEmblemArtworkProductivity {
// Rows 0-34: draws and answers true; any other row: draws nothing, false.
bool draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone);
} // namespace ZarnEmblemArtworkProductivity

namespace ZarnEmblemArtworkMedia {
inline constexpr std::size_t firstPosition = 35;
inline constexpr std::size_t lastPosition = 51;
// Rows 35-51 (the renderer selects them itself).
void draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone);
} // namespace ZarnEmblemArtworkMedia

namespace ZarnEmblemArtworkSystemNet {
// Rows 52-90: draws and answers true; any other row: draws nothing, false.
bool draw(ZarnAppIdentity app, QPainter& painter, const ZarnEmblemTone& tone);
} // namespace ZarnEmblemArtworkSystemNet

// The family the drawings share: a motif chosen by position with proportions of its own, so every
// row differs while all keep the same weight, paints and window.
namespace ZarnEmblemFamily {
void draw(std::size_t position, QPainter& painter, const ZarnEmblemTone& tone);
} // namespace ZarnEmblemFamily
