/*
 * Computes the geometry, colours and opacities of a layered background: a three-stop base gradient
 * with four soft elliptical lobes over it. An atmosphere is first resolved to a concrete case,
 * which selects a canvas spec and a set of lobes. Each lobe can then be moved for a point in time,
 * placed in pixels and given its opacity falloff. Centres and radii are fractions of the canvas
 * until lobeFrame scales them. No state is kept between calls, so a frame depends only on its
 * inputs.
 */
#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnAtmosphereComposer {

namespace {

using Role = ZarnGlowColorRole;
using Case = ZarnBackgroundAtmosphere::Case;

// The abyss shadow is the one role that does not scale with intensity. The same flag later exempts
// it in lobePeak and gives it weaker movement in lobeFrame and animatedLobe.
constexpr ZarnRegionalGlowLobe lobe(Role role, double x, double y, double radiusX, double radiusY, double peak) {
    return {role, {x, y}, radiusX, radiusY, peak, role != Role::abyssShadow};
}

} // namespace

// The exclusive-or comes before the multiplication, and the product wraps modulo 2^64. Bytes are
// read as unsigned so that non-ASCII text is not sign-extended. Changing any of this would give
// applications a different background.
std::uint64_t fnv1a64(std::string_view bytes) noexcept {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

ZarnBackgroundAtmosphere resolved(ZarnBackgroundAtmosphere atmosphere, ZarnProductPalette palette,
                                  std::optional<std::string_view> bundleIdentifier) {
    if (atmosphere != ZarnBackgroundAtmosphere::automatic) return atmosphere;
    if (bundleIdentifier) {
        // Trimming and lower-casing come before both the prefix test and the hash, so spelling
        // variants of one identifier land on the same atmosphere.
        const std::string key = ZarnUnicodeText::lowercased(ZarnUnicodeText::trimmed(*bundleIdentifier));
        if (key.starts_with("com.tindralux.") || key.starts_with("dev.tindralux.")) {
            return ZarnBackgroundAtmosphere::concreteCases()[fnv1a64(key) % 5];
        }
    }
    return palette.defaultAtmosphere();
}

ZarnBaseCanvasSpec baseCanvas(ZarnBackgroundAtmosphere atmosphere) {
    switch (atmosphere.value()) {
    case Case::automatic:
    case Case::sidebarBloom: return {{0.05, 0.15}, {0.95, 0.85}, true, false};
    case Case::auroraCanopy: return {{0.25, 0}, {0.75, 1}, true, false};
    case Case::horizonDrift: return {{0.5, 0}, {0.5, 1}, false, true};
    case Case::cornerSanctuary: return {{0, 0}, {1, 1}, true, true};
    case Case::stageSpotlight: return {{0.2, 0.2}, {0.9, 0.9}, true, false};
    }
    return {{0.05, 0.15}, {0.95, 0.85}, true, false};
}

std::array<ZarnRegionalGlowLobe, 4> lobes(ZarnBackgroundAtmosphere atmosphere) {
    switch (atmosphere.value()) {
    case Case::automatic:
    case Case::sidebarBloom:
        return {lobe(Role::abyssShadow, 0.84, 0.14, 0.44, 0.44, 0.74), lobe(Role::primaryBloom, 0.06, 0.34, 0.34, 0.44, 0.70),
                lobe(Role::secondaryBloom, 0.95, 0.68, 0.32, 0.42, 0.66), lobe(Role::ambientLift, 0.10, 0.86, 0.28, 0.30, 0.42)};
    case Case::auroraCanopy:
        return {lobe(Role::abyssShadow, 0.48, 0.88, 0.42, 0.38, 0.72), lobe(Role::primaryBloom, 0.08, 0.22, 0.36, 0.40, 0.68),
                lobe(Role::secondaryBloom, 0.94, 0.74, 0.34, 0.42, 0.66), lobe(Role::ambientLift, 0.90, 0.18, 0.26, 0.28, 0.40)};
    case Case::horizonDrift:
        return {lobe(Role::abyssShadow, 0.52, 0.12, 0.46, 0.38, 0.74), lobe(Role::primaryBloom, 0.08, 0.78, 0.36, 0.42, 0.70),
                lobe(Role::secondaryBloom, 0.94, 0.72, 0.34, 0.42, 0.66), lobe(Role::ambientLift, 0.06, 0.24, 0.26, 0.30, 0.40)};
    case Case::cornerSanctuary:
        return {lobe(Role::abyssShadow, 0.50, 0.50, 0.38, 0.38, 0.70), lobe(Role::primaryBloom, 0.06, 0.24, 0.34, 0.42, 0.70),
                lobe(Role::secondaryBloom, 0.95, 0.78, 0.34, 0.42, 0.68), lobe(Role::ambientLift, 0.95, 0.24, 0.26, 0.30, 0.42)};
    case Case::stageSpotlight:
        return {lobe(Role::abyssShadow, 0.52, 0.28, 0.40, 0.38, 0.70), lobe(Role::primaryBloom, 0.06, 0.48, 0.34, 0.44, 0.70),
                lobe(Role::secondaryBloom, 0.95, 0.34, 0.34, 0.42, 0.68), lobe(Role::ambientLift, 0.88, 0.88, 0.30, 0.28, 0.42)};
    }
    // Reached only for a value outside the listed cases. The recursion ends after one step because
    // sidebarBloom returns from the switch.
    return lobes(ZarnBackgroundAtmosphere::sidebarBloom);
}

BaseGradient baseGradient(const ZarnAtmospherePalette& palette, const ZarnBaseCanvasSpec& spec) {
    const ZarnColor abyss = palette.abyss();
    const ZarnColor shadow = palette.shadow();
    // With shadow at both ends the dark stop sits near the centre, at 0.52. Otherwise it moves to
    // 0.62.
    const double middle = spec.usesShadowLeading && spec.usesShadowTrailing ? 0.52 : 0.62;
    return {{spec.usesShadowLeading ? shadow : abyss, abyss, spec.usesShadowTrailing ? shadow : abyss},
            {0.0, middle, 1.0},
            spec.startPoint,
            spec.endPoint};
}

double clampedIntensity(double intensity) {
    // Written as a negated comparison so that NaN also gives 0, along with zero and negative
    // values.
    if (!(intensity > 0)) return 0;
    return std::min(intensity, maximumIntensity);
}

double lobePeak(const ZarnRegionalGlowLobe& lobe, double intensity) {
    if (!lobe.scalesWithIntensity) return lobe.peakOpacity;
    return std::min(lobe.peakOpacity * intensity, maximumLobeOpacity);
}

ZarnColor roleColor(const ZarnAtmospherePalette& palette, ZarnGlowColorRole role) {
    switch (role) {
    case Role::primaryBloom: return palette.primaryBloom();
    case Role::secondaryBloom: return palette.secondaryBloom();
    case Role::ambientLift: return palette.ambientLift();
    case Role::abyssShadow: return palette.abyss();
    }
    return palette.abyss();
}

std::array<double, 9> radialOpacities(double peakOpacity) {
    const double peak = std::clamp(peakOpacity, 0.0, 1.0);
    std::array<double, 9> opacities{};
    for (std::size_t stop = 0; stop < opacities.size(); ++stop) opacities[stop] = peak * falloffWeights[stop];
    return opacities;
}

double falloffAt(double distance, double peakOpacity) {
    const double peak = std::clamp(peakOpacity, 0.0, 1.0);
    // The negated test sends NaN to the centre value as well, which keeps it out of the search
    // below.
    if (!(distance > 0)) return peak * falloffWeights[0];
    if (distance >= 1) return 0;
    // Finds the first stop at or beyond the distance. The loop has no bound of its own: it relies
    // on the distance being below 1 here and on the last location being no less than 1.
    std::size_t stop = 1;
    while (radialLocations[stop] < distance) ++stop;
    const double from = radialLocations[stop - 1], to = radialLocations[stop];
    const double fraction = (distance - from) / (to - from);
    // Linear between neighbouring stops, so it agrees with radialOpacities at the stops
    // themselves; halfway between two stops it gives the mean of their weights.
    return peak * (falloffWeights[stop - 1] + (falloffWeights[stop] - falloffWeights[stop - 1]) * fraction);
}

LobeFrame lobeFrame(const ZarnRegionalGlowLobe& lobe, double width, double height, double focalShiftX,
                    double focalShiftY) {
    // The shadow follows a quarter of the focal shift, which gives depth. At width 1000 and a
    // shift of 0.04, a bloom at 0.06 moves from 60 to 100, while a shadow at 0.84 moves from 840
    // to 850.
    const double k = lobe.scalesWithIntensity ? 1.0 : 0.25;
    // Radii are doubled into full extents, and the floor of 1 keeps each extent at 2 or more when
    // the canvas has no size yet.
    return {width * (lobe.center.x + k * focalShiftX), height * (lobe.center.y + k * focalShiftY),
            2 * std::max(width * lobe.radiusX, 1.0), 2 * std::max(height * lobe.radiusY, 1.0)};
}

ZarnRegionalGlowLobe animatedLobe(const ZarnRegionalGlowLobe& lobe, int index, double t, ZarnBackgroundMotion motion) {
    if (motion == ZarnBackgroundMotion::static_) return lobe;
    // Offsets each lobe by its index so that they do not move in step: index 2 starts at 3.3
    // radians.
    const double phase = 1.65 * index;
    ZarnRegionalGlowLobe moved = lobe;
    // The shadow only drifts, by at most 0.03 on each axis; its radii and peak stay fixed.
    if (!lobe.scalesWithIntensity) {
        moved.center.x += 0.03 * std::sin(0.34 * t + phase);
        moved.center.y += 0.03 * std::cos(0.28 * t + 1.2 * phase);
        return moved;
    }
    // Gives 0.68, 0.57 or 0.46 for indices 0, 1 and 2, then repeats.
    const double rate = 0.68 - 0.11 * (index % 3);
    const double a = std::sin(0.55 * t + 1.5 * phase);
    const double b = std::sin(0.72 * t + phase);
    // The wave weights add up to 1, so the last factor is the largest possible shift: 0.22 across
    // and 0.10 down for a central lobe, 0.08 and 0.26 for one near a side.
    const bool central = lobe.center.x > 0.2 && lobe.center.x < 0.8;
    moved.center.x += (0.76 * std::sin(phase + rate * t) + 0.24 * std::cos(0.62 * rate * t - phase)) * (central ? 0.22 : 0.08);
    moved.center.y += (0.74 * std::cos(1.1 * phase + 0.92 * rate * t) + 0.26 * std::sin(phase + 1.45 * rate * t)) *
                      (central ? 0.10 : 0.26);
    // The opposite signs make a lobe flatten as it widens, instead of swelling as a whole.
    moved.radiusX *= 1 + 0.15 * a;
    moved.radiusY *= 1 - 0.11 * a;
    const double c = lobe.role == ZarnGlowColorRole::ambientLift ? 0.24 : 0.14;
    // Computed from the resting peak, so the pulse does not build up over time. A bloom of 0.70
    // reaches 0.798 at most, just below the cap.
    moved.peakOpacity = std::min(lobe.peakOpacity * (1 + c * b), 0.82);
    return moved;
}

} // namespace ZarnAtmosphereComposer
