#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ZarnKit/Design/ZarnAtmospherePalette.hpp"
#include "ZarnKit/Design/ZarnBackgroundAtmosphere.hpp"
#include "ZarnKit/Design/ZarnBackgroundMotion.hpp"
#include "ZarnKit/Design/ZarnColor.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"

// Which atmosphere colour a glow lobe is drawn in.
enum class ZarnGlowColorRole : std::uint8_t { primaryBloom, secondaryBloom, ambientLift, abyssShadow };

struct ZarnUnitPoint {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const ZarnUnitPoint&) const = default;
};

// One soft elliptical glow: centre and radii as fractions of the canvas (y down).
struct ZarnRegionalGlowLobe {
    ZarnGlowColorRole role;
    ZarnUnitPoint center;
    double radiusX;
    double radiusY;
    double peakOpacity;
    bool scalesWithIntensity;
    constexpr bool operator==(const ZarnRegionalGlowLobe&) const = default;
};

// The base gradient's axis and which ends use the shadow colour.
struct ZarnBaseCanvasSpec {
    ZarnUnitPoint startPoint;
    ZarnUnitPoint endPoint;
    bool usesShadowLeading;
    bool usesShadowTrailing;
    constexpr bool operator==(const ZarnBaseCanvasSpec&) const = default;
};

// The backdrop's layout tables and the pure functions over them.
namespace ZarnAtmosphereComposer {

inline constexpr std::array<double, 9> radialLocations{0, 0.14, 0.28, 0.42, 0.56, 0.70, 0.83, 0.93, 1};
inline constexpr std::array<double, 9> falloffWeights{1.0, 0.9, 0.72, 0.52, 0.34, 0.19, 0.08, 0.02, 0.0};
inline constexpr double maximumIntensity = 1.35;
inline constexpr double maximumLobeOpacity = 0.92;

// `automatic` resolves by the application's identifier: the maker's own ("com.tindralux." or
// "dev.tindralux.", trimmed and lower-cased) by a 64-bit FNV-1a hash over the concrete cases,
// anything else to the palette's default. Never `automatic`.
ZarnBackgroundAtmosphere resolved(ZarnBackgroundAtmosphere atmosphere, ZarnProductPalette palette,
                                  std::optional<std::string_view> bundleIdentifier);

std::uint64_t fnv1a64(std::string_view bytes) noexcept;

ZarnBaseCanvasSpec baseCanvas(ZarnBackgroundAtmosphere atmosphere);
// Four lobes, lowest first: abyss shadow, primary bloom, secondary bloom, ambient lift.
std::array<ZarnRegionalGlowLobe, 4> lobes(ZarnBackgroundAtmosphere atmosphere);

struct BaseGradient {
    std::array<ZarnColor, 3> colors;
    std::array<double, 3> locations;
    ZarnUnitPoint startPoint;
    ZarnUnitPoint endPoint;
};
BaseGradient baseGradient(const ZarnAtmospherePalette& palette, const ZarnBaseCanvasSpec& spec);

// 0...1.35; anything not above 0 is 0.
double clampedIntensity(double intensity);
// The lobe's peak for an intensity: scaled and capped at 0.92, or its own for the abyss lobe.
double lobePeak(const ZarnRegionalGlowLobe& lobe, double intensity);
ZarnColor roleColor(const ZarnAtmospherePalette& palette, ZarnGlowColorRole role);
// The nine stop opacities: the peak (clamped to 0...1) times the falloff weights.
std::array<double, 9> radialOpacities(double peakOpacity);
// The opacity at a radial distance 0...1 (1 = the ellipse's edge), between the stops.
double falloffAt(double distance, double peakOpacity);

// A lobe's rectangle on a W x H canvas: centre (moved by the focal shift, a quarter as much for
// the abyss lobe) and full width and height, each at least 2.
struct LobeFrame {
    double centerX;
    double centerY;
    double width;
    double height;
};
LobeFrame lobeFrame(const ZarnRegionalGlowLobe& lobe, double width, double height, double focalShiftX,
                    double focalShiftY);

// The lobe displaced for time t (seconds); `static_` motion returns it unchanged.
ZarnRegionalGlowLobe animatedLobe(const ZarnRegionalGlowLobe& lobe, int index, double t, ZarnBackgroundMotion motion);

} // namespace ZarnAtmosphereComposer
