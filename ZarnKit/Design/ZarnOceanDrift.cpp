/*
 * Computes the drifting position, scale and opacity of each glow lobe as a function of time. A
 * caller builds a lobe's closed path once and passes it to sample with the same index, which also
 * sets the period. The path does not depend on time, so it needs rebuilding only when the lobe,
 * origin or canvas changes. Nothing is stored between calls.
 */
#include "ZarnKit/Design/ZarnOceanDrift.hpp"

#include <cmath>
#include <numbers>

namespace ZarnOceanDrift {

namespace {

// The platform's ease-in-ease-out curve (0.42, 0, 0.58, 1): y for x, solved by bisection.
double easeInEaseOut(double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const auto bezier = [](double t, double p1, double p2) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    // The curve's x rises steadily with t, so halving the interval 24 times pins t to within about
    // 2^-24.
    double low = 0, high = 1, t = x;
    for (int step = 0; step < 24; ++step) {
        t = (low + high) / 2;
        if (bezier(t, 0.42, 0.58) < x) low = t;
        else high = t;
    }
    return bezier(t, 0.0, 1.0);
}

double cycleFraction(double t, double duration) {
    // fmod keeps the sign of t, so -0.25 of a cycle is shifted to 0.75.
    const double fraction = std::fmod(t / duration, 1.0);
    return fraction < 0 ? fraction + 1 : fraction;
}

} // namespace

double period(int index) { return 9.0 + 2.5 * index; }

std::vector<Point> path(const ZarnRegionalGlowLobe& lobe, int index, Point origin, double width, double height) {
    const double phase = 1.65 * index;
    double ax = 0.035, ay = 0.03;
    if (lobe.scalesWithIntensity) {
        // Lobes near the left or right edge travel mostly up and down, those between mostly
        // sideways.
        const bool side = lobe.center.x <= 0.18 || lobe.center.x >= 0.82;
        ax = side ? 0.085 : 0.24;
        ay = side ? 0.28 : 0.11;
    }
    std::vector<Point> points;
    points.reserve(57);
    // The last step adds a full turn; d enters only as d and 2d, so the path closes up to
    // rounding.
    for (int j = 0; j <= 56; ++j) {
        const double d = 2 * std::numbers::pi * j / 56;
        // The weights 0.76 and 0.24 sum to 1, so x strays at most width * ax from the origin: 35
        // on a 1000-wide canvas with ax 0.035.
        points.push_back({origin.x + width * ax * (0.76 * std::sin(phase + d) + 0.24 * std::cos(2 * d - 0.7 * phase)),
                          origin.y + height * ay * (0.78 * std::cos(1.1 * phase + d) + 0.22 * std::sin(0.6 * phase + 2 * d))});
    }
    return points;
}

Point pacedPoint(const std::vector<Point>& path, double fraction) {
    if (path.empty()) return {};
    if (path.size() == 1) return path.front();
    double total = 0;
    for (std::size_t index = 1; index < path.size(); ++index) {
        total += std::hypot(path[index].x - path[index - 1].x, path[index].y - path[index - 1].y);
    }
    // The path is closed: the segment back to the start counts too (zero when it ends there).
    total += std::hypot(path.front().x - path.back().x, path.front().y - path.back().y);
    if (total <= 0) return path.front();
    double remaining = cycleFraction(fraction, 1.0) * total;
    // Runs one past the last index; the modulo turns that step into the closing segment.
    for (std::size_t index = 1; index <= path.size(); ++index) {
        const Point& from = path[index - 1];
        const Point& to = path[index % path.size()];
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        // Skipping zero-length segments avoids a division by zero on repeated points.
        if (remaining <= length && length > 0) {
            const double along = remaining / length;
            return {from.x + (to.x - from.x) * along, from.y + (to.y - from.y) * along};
        }
        remaining -= length;
    }
    // Rounding can leave a sliver of distance after the last segment; the path then ends where it
    // began.
    return path.front();
}

double keyframeValue(const std::array<double, 5>& values, double fraction) {
    const double position = cycleFraction(fraction, 1.0) * 4.0;
    // Fraction 0.375 gives position 1.5: segment 1, halfway to values[2]. The cap at 3 keeps
    // segment + 1 in range if a tiny negative fraction rounds up to 1.
    const auto segment = std::min<std::size_t>(3, std::size_t(position));
    const double local = easeInEaseOut(position - double(segment));
    return values[segment] + (values[segment + 1] - values[segment]) * local;
}

Sample sample(const ZarnRegionalGlowLobe& lobe, int index, const std::vector<Point>& path, double t) {
    const double duration = period(index);
    Sample result;
    result.position = pacedPoint(path, cycleFraction(t, duration));
    const double g = lobe.scalesWithIntensity ? 0.18 : 0.04;
    const double scaleFraction = cycleFraction(t, 0.82 * duration);
    // One axis shrinks as the other grows: with g = 0.18, scaleX reaches 1.18 while scaleY falls
    // to about 0.87. First and last keyframes match, so the cycle wraps without a jump.
    result.scaleX = keyframeValue({1, 1 + g, 1, 1 - 0.82 * g, 1}, scaleFraction);
    result.scaleY = keyframeValue({1, 1 - 0.72 * g, 1, 1 + 0.84 * g, 1}, scaleFraction);
    if (lobe.scalesWithIntensity) {
        const double v = lobe.role == ZarnGlowColorRole::ambientLift ? double(0.34f) : double(0.22f);
        result.opacity = keyframeValue({1, 1 - 0.45 * v, 1 - v, 1 - 0.45 * v, 1}, cycleFraction(t, 0.7 * duration));
    }
    return result;
}

} // namespace ZarnOceanDrift
