#pragma once

#include <array>
#include <vector>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"

// The backdrop's ocean drift: each lobe travels a closed path at constant speed while it
// stretches and breathes, all on periods of its own, so the pattern never visibly repeats.
namespace ZarnOceanDrift {

struct Point {
    double x = 0;
    double y = 0;
};

// What one lobe looks like at a moment: its centre on the canvas and its scale and opacity factors.
struct Sample {
    Point position;
    double scaleX = 1;
    double scaleY = 1;
    double opacity = 1;
};

// The period of lobe i's path: 9 + 2.5 i seconds.
double period(int index);

// The closed drift path of lobe i from `origin` on a W x H canvas: 57 points, the last equal to
// the first.
std::vector<Point> path(const ZarnRegionalGlowLobe& lobe, int index, Point origin, double width, double height);

// The point a fraction 0...1 along the path's length (paced: equal times cover equal distances).
Point pacedPoint(const std::vector<Point>& path, double fraction);

// Evenly spaced keyframes, eased in and out between neighbours, at a fraction 0...1 of the cycle.
double keyframeValue(const std::array<double, 5>& values, double fraction);

// Lobe i at time t seconds (position along its path, scale and breath keyframes).
Sample sample(const ZarnRegionalGlowLobe& lobe, int index, const std::vector<Point>& path, double t);

} // namespace ZarnOceanDrift
