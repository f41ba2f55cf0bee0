#pragma once

// Where the parts of a vertical band fader lie and what a pointer height means, for a fader of
// height H over the range lo...hi (lo at the bottom edge, hi at the top). Heights are measured
// from the top edge.
namespace VerticalEQSliderGeometry {

inline constexpr double thumbDiameter = 10;
inline constexpr double trackWidth = 4;
inline constexpr double zeroLineWidth = 10;
inline constexpr double valueStep = 0.5;

// (1 - (v - lo) / max(hi - lo, 0.0001)) * H; not clamped, so a value beyond the range lies
// beyond the edge.
double thumbPosition(double value, double lo, double hi, double height);
// The thumb's centre: the position kept half a thumb inside both edges.
double thumbCentre(double value, double lo, double hi, double height);

// The bar from the middle to the thumb position: its top and its height.
struct Bar {
    double top;
    double height;
};
Bar bar(double value, double lo, double hi, double height);

// The value a press at height y sets: y clamped to the fader, mapped linearly, then the nearest
// multiple of 0.5 (halves rounded away from zero).
double valueAt(double y, double lo, double hi, double height);

} // namespace VerticalEQSliderGeometry
