/*
 * Follows the backdrop from a chosen atmosphere to finished pixels. The composer turns atmosphere
 * and palette into a base gradient and four lobes, the ocean drift moves lobes along closed paths
 * over time, and the motion gate decides whether such motion may run. The raster then paints the
 * scene small, enlarges it fourfold and lays a layer of premultiplied pixels over it. Geometry and
 * motion are held to fixed numbers, the raster mostly to slow per-pixel references worked out
 * here, and the grain tile to its statistics.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"
#include "ZarnKit/Design/ZarnBackdropMotionGate.hpp"
#include "ZarnKit/Design/ZarnBackdropRaster.hpp"
#include "ZarnKit/Design/ZarnMicroGrainCache.hpp"
#include "ZarnKit/Design/ZarnOceanDrift.hpp"

namespace Composer = ZarnAtmosphereComposer;
using Atmosphere = ZarnBackgroundAtmosphere;

TEST(ZarnAtmosphereComposer, Fnv1aMatchesTheReferenceVectors) {
    // With no bytes to mix in, the hash is its own starting value. The exact results matter
    // because the hash picks an app's atmosphere in the next test: another hash would give the
    // same app another look.
    EXPECT_EQ(Composer::fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(Composer::fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(Composer::fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(ZarnAtmosphereComposer, AutomaticResolvesByTheMakersIdentifierElseThePaletteDefault) {
    const ZarnProductPalette coral = ZarnProductPalette::deepCoral;
    // A concrete choice is returned as it is, with or without an identifier.
    for (Atmosphere concrete : Atmosphere::concreteCases()) {
        EXPECT_EQ(Composer::resolved(concrete, coral, "com.tindralux.sorvik"), concrete);
        EXPECT_EQ(Composer::resolved(concrete, coral, std::nullopt), concrete);
    }
    const auto studio = Composer::resolved(Atmosphere::automatic, coral, "com.tindralux.sorvik");
    // The hash of the identifier, modulo the five concrete cases, is the index. The whole
    // identifier goes in, so the part after the prefix decides as well.
    EXPECT_EQ(studio, Atmosphere::concreteCases()[Composer::fnv1a64("com.tindralux.sorvik") % 5]);
    // Surrounding white space and case are removed before hashing; otherwise this spelling would
    // hash to a different number.
    EXPECT_EQ(Composer::resolved(Atmosphere::automatic, coral, "  COM.Tindralux.Sorvik\n"), studio);
    // Another palette gives the same answer: for a matching identifier the palette has no say.
    EXPECT_EQ(Composer::resolved(Atmosphere::automatic, ZarnProductPalette::deepAmber, "com.tindralux.sorvik"), studio);
    const auto dev = Composer::resolved(Atmosphere::automatic, coral, "dev.tindralux.memrook");
    EXPECT_EQ(dev, Atmosphere::concreteCases()[Composer::fnv1a64("dev.tindralux.memrook") % 5]);

    // Near misses: no dot after the prefix, a foreign prefix, no leading "com.", and an empty
    // string. They fall back to the palette's default, which for deepCoral is stageSpotlight.
    for (const char* other : {"com.tindraluxsorvik", "org.example.sorvik", "tindralux.sorvik", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(Composer::resolved(Atmosphere::automatic, coral, other), Atmosphere::stageSpotlight);
    }
    EXPECT_EQ(Composer::resolved(Atmosphere::automatic, coral, std::nullopt), Atmosphere::stageSpotlight);
    // Across many identifiers every concrete case turns up, and never automatic.
    std::set<int> seen;
    // Sixty-four identifiers that differ only in their number are enough to reach all five
    // remainders.
    for (int index = 0; index < 64; ++index) {
        const auto atmosphere =
            Composer::resolved(Atmosphere::automatic, coral, "com.tindralux.app" + std::to_string(index));
        EXPECT_NE(atmosphere, Atmosphere::automatic);
        seen.insert(int(atmosphere.value()));
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(ZarnAtmosphereComposer, BaseGradientTakesShadowAtTheFlaggedEnds) {
    const ZarnAtmospherePalette palette = ZarnProductPalette(ZarnProductPalette::deepCobalt).atmospherePalette();
    // This canvas has the shadow at both ends around the abyss in the middle; horizonDrift below
    // has it at the far end only, and its middle stop moves from 0.52 to 0.62.
    const auto corner = Composer::baseGradient(palette, Composer::baseCanvas(Atmosphere::cornerSanctuary));
    EXPECT_EQ(corner.colors, (std::array{palette.shadow(), palette.abyss(), palette.shadow()}));
    EXPECT_EQ(corner.locations, (std::array{0.0, 0.52, 1.0}));
    EXPECT_EQ(corner.startPoint, (ZarnUnitPoint{0, 0}));
    EXPECT_EQ(corner.endPoint, (ZarnUnitPoint{1, 1}));
    const auto horizon = Composer::baseGradient(palette, Composer::baseCanvas(Atmosphere::horizonDrift));
    EXPECT_EQ(horizon.colors, (std::array{palette.abyss(), palette.abyss(), palette.shadow()}));
    EXPECT_EQ(horizon.locations, (std::array{0.0, 0.62, 1.0}));
    // The automatic case is normally resolved first; if it does get here, it is treated as
    // sidebarBloom. The lobes follow the same rule.
    EXPECT_EQ(Composer::baseCanvas(Atmosphere::automatic), Composer::baseCanvas(Atmosphere::sidebarBloom));
    EXPECT_EQ(Composer::baseCanvas(Atmosphere::auroraCanopy),
              (ZarnBaseCanvasSpec{{0.25, 0}, {0.75, 1}, true, false}));
    EXPECT_EQ(Composer::baseCanvas(Atmosphere::stageSpotlight),
              (ZarnBaseCanvasSpec{{0.2, 0.2}, {0.9, 0.9}, true, false}));
}

TEST(ZarnAtmosphereComposer, LobesComeInRoleOrderWithTheirTables) {
    // The index is part of the contract: animatedLobe() and the drift functions are handed it
    // along with the lobe, so 0 must stay the shadow and 1 to 3 the blooms. The shadow alone
    // ignores intensity.
    for (Atmosphere atmosphere : Atmosphere::allCases()) {
        const auto lobes = Composer::lobes(atmosphere);
        EXPECT_EQ(lobes[0].role, ZarnGlowColorRole::abyssShadow);
        EXPECT_FALSE(lobes[0].scalesWithIntensity);
        EXPECT_EQ(lobes[1].role, ZarnGlowColorRole::primaryBloom);
        EXPECT_EQ(lobes[2].role, ZarnGlowColorRole::secondaryBloom);
        EXPECT_EQ(lobes[3].role, ZarnGlowColorRole::ambientLift);
        for (std::size_t index = 1; index < 4; ++index) EXPECT_TRUE(lobes[index].scalesWithIntensity);
    }
    EXPECT_EQ(Composer::lobes(Atmosphere::automatic), Composer::lobes(Atmosphere::sidebarBloom));
    // Centre and radii are fractions of the canvas, not points, so one table serves any window
    // size.
    EXPECT_EQ(Composer::lobes(Atmosphere::horizonDrift)[0],
              (ZarnRegionalGlowLobe{ZarnGlowColorRole::abyssShadow, {0.52, 0.12}, 0.46, 0.38, 0.74, false}));
    EXPECT_EQ(Composer::lobes(Atmosphere::stageSpotlight)[3],
              (ZarnRegionalGlowLobe{ZarnGlowColorRole::ambientLift, {0.88, 0.88}, 0.30, 0.28, 0.42, true}));
    EXPECT_EQ(Composer::lobes(Atmosphere::auroraCanopy)[1],
              (ZarnRegionalGlowLobe{ZarnGlowColorRole::primaryBloom, {0.08, 0.22}, 0.36, 0.40, 0.68, true}));
}

TEST(ZarnAtmosphereComposer, IntensityScalesAndCapsTheBloomsButNotTheShadow) {
    EXPECT_EQ(Composer::clampedIntensity(2), 1.35);
    EXPECT_EQ(Composer::clampedIntensity(-1), 0);
    EXPECT_EQ(Composer::clampedIntensity(0.5), 0.5);
    // NaN fails both comparisons of an ordinary clamp and would come out unchanged; here it counts
    // as no glow.
    EXPECT_EQ(Composer::clampedIntensity(std::numeric_limits<double>::quiet_NaN()), 0);
    const auto lobes = Composer::lobes(Atmosphere::sidebarBloom);
    EXPECT_DOUBLE_EQ(Composer::lobePeak(lobes[1], 1.35), 0.92);  // 0.945 before the cap
    // 0.42 x 1.35 = 0.567 stays below the cap of 0.92, so the product is used as it is.
    EXPECT_DOUBLE_EQ(Composer::lobePeak(lobes[3], 1.35), 0.42 * 1.35);
    EXPECT_EQ(Composer::lobePeak(lobes[0], 1.35), 0.74);
    // The shadow keeps its full 0.74 even at zero intensity, while the blooms go out completely.
    EXPECT_EQ(Composer::lobePeak(lobes[0], 0), 0.74);
    EXPECT_EQ(Composer::lobePeak(lobes[2], 0), 0);
}

TEST(ZarnAtmosphereComposer, RadialFalloffAndLobeFrames) {
    const auto opacities = Composer::radialOpacities(0.5);
    // Nine stops, each the peak times a fixed share: 1, 0.9, 0.72, 0.52 and so on down to 0, so
    // that the rim blends out without an edge.
    EXPECT_EQ(opacities, (std::array{0.5, 0.45, 0.36, 0.26, 0.17, 0.095, 0.04, 0.01, 0.0}));
    // A peak above 1 is cut to 1 before the shares are applied.
    EXPECT_EQ(Composer::radialOpacities(3)[0], 1.0);
    EXPECT_EQ(Composer::falloffAt(0, 0.5), 0.5);
    // 0.28 is the position of the third stop: 0.72 x 0.5 = 0.36. Past the rim, at 1.2, nothing is
    // left.
    EXPECT_DOUBLE_EQ(Composer::falloffAt(0.28, 0.5), 0.36);
    EXPECT_DOUBLE_EQ(Composer::falloffAt(0.07, 1.0), 0.95);  // halfway between the first two stops
    EXPECT_EQ(Composer::falloffAt(1.2, 0.5), 0);

    const auto lobe = Composer::lobes(Atmosphere::sidebarBloom)[0];  // radiusX 0.44
    // The radius is a share of the full width, so the frame is 2 x 0.44 x 1000 = 880 wide. On a
    // canvas of 2 the same sum gives 1.76, which is raised to the minimum of 2.
    EXPECT_DOUBLE_EQ(Composer::lobeFrame(lobe, 1000, 500, 0, 0).width, 880);
    EXPECT_DOUBLE_EQ(Composer::lobeFrame(lobe, 2, 2, 0, 0).width, 2);
    const auto shifted = Composer::lobeFrame(lobe, 1000, 500, 0.1, -0.2);
    EXPECT_DOUBLE_EQ(shifted.centerX, 1000 * (0.84 + 0.025));  // the shadow moves a quarter as much
    // Vertically the same quarter applies: -0.2 / 4 = -0.05.
    EXPECT_DOUBLE_EQ(shifted.centerY, 500 * (0.14 - 0.05));
    // A bloom takes the whole offset of 0.1, which sets it moving against the slower shadow.
    const auto bloom = Composer::lobeFrame(Composer::lobes(Atmosphere::sidebarBloom)[1], 1000, 500, 0.1, 0);
    EXPECT_DOUBLE_EQ(bloom.centerX, 1000 * (0.06 + 0.1));
}

TEST(ZarnAtmosphereComposer, AnimatedLobesAtFixedTimes) {
    const auto sidebar = Composer::lobes(Atmosphere::sidebarBloom);
    // Without motion the time is ignored and the lobe comes back unchanged.
    EXPECT_EQ(Composer::animatedLobe(sidebar[1], 1, 7.5, ZarnBackgroundMotion::static_), sidebar[1]);

    // The decimals below are frozen results for these times and indices. They can't be read off
    // the tables, so a deliberate change to the motion needs new ones; the tolerance only absorbs
    // rounding in the last digits.
    const auto primary = Composer::animatedLobe(sidebar[1], 1, 2.0, ZarnBackgroundMotion::oceanDrift);
    EXPECT_NEAR(primary.center.x, 0.09221337862642434, 1e-12);
    EXPECT_NEAR(primary.center.y, 0.14411219626425634, 1e-12);
    EXPECT_NEAR(primary.radiusX, 0.3185817575780294, 1e-12);
    EXPECT_NEAR(primary.radiusY, 0.4603263320239878, 1e-12);
    EXPECT_NEAR(primary.peakOpacity, 0.7050538373030563, 1e-12);

    const auto ambient = Composer::animatedLobe(Composer::lobes(Atmosphere::stageSpotlight)[3], 3, 5.0,
                                                ZarnBackgroundMotion::oceanDrift);
    EXPECT_NEAR(ambient.center.x, 0.9151278871018909, 1e-12);
    EXPECT_NEAR(ambient.center.y, 0.7235553065921714, 1e-12);
    EXPECT_NEAR(ambient.peakOpacity, 0.4973540366122428, 1e-12);

    const auto shadow = Composer::animatedLobe(Composer::lobes(Atmosphere::cornerSanctuary)[0], 0, 3.0,
                                               ZarnBackgroundMotion::oceanDrift);
    EXPECT_NEAR(shadow.center.x, 0.5255632406584809, 1e-12);
    EXPECT_NEAR(shadow.center.y, 0.5200238847752392, 1e-12);
    EXPECT_EQ(shadow.radiusX, 0.38);
    EXPECT_EQ(shadow.peakOpacity, 0.70);
}

TEST(ZarnOceanDrift, ClosedPathsTravelledAtConstantSpeed) {
    const auto lobes = Composer::lobes(Atmosphere::sidebarBloom);
    const auto path = ZarnOceanDrift::path(lobes[1], 1, {60, 340}, 1000, 1000);
    // 57 points make 56 segments, the last point repeating the first, so the path can be run round
    // and round without a jump.
    ASSERT_EQ(path.size(), 57u);
    EXPECT_NEAR(path.front().x, path.back().x, 1e-9);
    EXPECT_NEAR(path.front().y, path.back().y, 1e-9);
    // A side lobe sways mostly up and down: 0.085 W across, 0.28 H tall at most.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& point : path) {
        minX = std::min(minX, point.x), maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y), maxY = std::max(maxY, point.y);
    }
    // 0.085 of a width of 1000 is 85 to either side of the centre, so 170 across at most.
    EXPECT_LE(maxX - minX, 2 * 85.0);
    EXPECT_GT(maxY - minY, maxX - minX);

    // Paced: the point at a fraction of the cycle lies that fraction along the length.
    const auto lengthTo = [&](double fraction) {
        // Measures how far along the path the paced point lies, by walking the segments and adding
        // up their lengths until the one that holds the point is found.
        const auto target = ZarnOceanDrift::pacedPoint(path, fraction);
        double travelled = 0;
        for (std::size_t index = 1; index < path.size(); ++index) {
            const auto& a = path[index - 1];
            const auto& b = path[index];
            const double segment = std::hypot(b.x - a.x, b.y - a.y);
            const double toTarget = std::hypot(target.x - a.x, target.y - a.y);
            const double fromTarget = std::hypot(b.x - target.x, b.y - target.y);
            // The distances to both ends add up to the segment's length only for a point on the
            // segment; elsewhere the detour makes the sum longer.
            if (std::abs(toTarget + fromTarget - segment) < 1e-6) return travelled + toTarget;
            travelled += segment;
        }
        return travelled;
    };
    // Just short of 1, because at 1 the point is back at the start and the walk would find it in
    // the first segment with a length near 0.
    const double total = lengthTo(0.999999);
    EXPECT_NEAR(lengthTo(0.25), total * 0.25, total * 1e-4);
    EXPECT_NEAR(lengthTo(0.6), total * 0.6, total * 1e-4);
    EXPECT_NEAR(ZarnOceanDrift::pacedPoint(path, 0).x, path.front().x, 1e-9);
    EXPECT_NEAR(ZarnOceanDrift::pacedPoint(path, 1.0).x, path.front().x, 1e-9);
}

TEST(ZarnOceanDrift, KeyframesEaseBetweenEvenlySpacedValues) {
    // Five values leave four equal steps, so they fall at 0, 0.25, 0.5, 0.75 and 1. The first and
    // last agree, which lets the cycle repeat without a jump.
    const std::array<double, 5> values{1, 2, 1, 0, 1};
    EXPECT_DOUBLE_EQ(ZarnOceanDrift::keyframeValue(values, 0), 1);
    EXPECT_NEAR(ZarnOceanDrift::keyframeValue(values, 0.25), 2, 1e-9);
    EXPECT_NEAR(ZarnOceanDrift::keyframeValue(values, 0.75), 0, 1e-9);
    EXPECT_NEAR(ZarnOceanDrift::keyframeValue(values, 0.125), 1.5, 1e-6);   // symmetric curve: half at half
    // A tenth of the way through the first step, a straight line would already give 1.1.
    EXPECT_LT(ZarnOceanDrift::keyframeValue(values, 0.025), 1.05);          // eases in slowly
    EXPECT_NEAR(ZarnOceanDrift::keyframeValue(values, 1.25), 2, 1e-9);      // repeats

    const auto lobe = Composer::lobes(Atmosphere::sidebarBloom)[3];
    const auto path = ZarnOceanDrift::path(lobe, 3, {100, 860}, 1000, 1000);
    // At time 0 the lobe rests at the start of its path with neutral scale and opacity, so motion
    // begins without a jump.
    const auto start = ZarnOceanDrift::sample(lobe, 3, path, 0);
    EXPECT_NEAR(start.position.x, path.front().x, 1e-9);
    EXPECT_EQ(start.scaleX, 1);
    EXPECT_EQ(start.opacity, 1);
    const double period = ZarnOceanDrift::period(3);
    EXPECT_EQ(period, 16.5);
    // A quarter into the scale cycle the lobe is widest (1 + 0.18); 0.7 T in, it breathes out fully.
    EXPECT_NEAR(ZarnOceanDrift::sample(lobe, 3, path, 0.82 * period / 4).scaleX, 1.18, 1e-9);
    // Taken at 0.7 x 16.5 / 2 = 5.775. The float 0.34f differs from the double 0.34 by about
    // 3.6e-9, more than the tolerance of 1e-9, hence the widened float in the expected value.
    EXPECT_NEAR(ZarnOceanDrift::sample(lobe, 3, path, 0.7 * period / 2).opacity, 1 - double(0.34f), 1e-9);
    const auto shadow = Composer::lobes(Atmosphere::sidebarBloom)[0];
    // The shadow does not breathe: its opacity is still exactly 1 in mid-cycle.
    EXPECT_EQ(ZarnOceanDrift::sample(shadow, 0, ZarnOceanDrift::path(shadow, 0, {0, 0}, 10, 10), 4).opacity, 1);
}

TEST(ZarnBackdropMotionGate, RunsOnlyWhenVisibleAndAllowed) {
    ZarnBackdropMotionGate::Conditions open;
    // The conditions not set here keep their defaults, which the next check shows to permit
    // motion.
    open.hasWindow = open.windowVisible = open.windowExposed = true;
    EXPECT_TRUE(ZarnBackdropMotionGate::shouldRunMotion(open));
    using Conditions = ZarnBackdropMotionGate::Conditions;
    // Each entry closes the gate through a single condition; the index printed on failure tells
    // which one was overlooked.
    const std::function<void(Conditions&)> closers[] = {
        [](Conditions& c) { c.motion = ZarnBackgroundMotion::static_; },
        [](Conditions& c) { c.reduceMotion = true; },
        [](Conditions& c) { c.screenAsleep = true; },
        [](Conditions& c) { c.applicationHidden = true; },
        [](Conditions& c) { c.lowPowerMode = true; },
        [](Conditions& c) { c.hasWindow = false; },
        [](Conditions& c) { c.windowVisible = false; },
        [](Conditions& c) { c.windowMinimized = true; },
        [](Conditions& c) { c.windowExposed = false; },
    };
    for (std::size_t index = 0; index < std::size(closers); ++index) {
        // A fresh copy each round, so that an earlier closer can't hide one that has no effect.
        Conditions closed = open;
        closers[index](closed);
        EXPECT_FALSE(ZarnBackdropMotionGate::shouldRunMotion(closed)) << index;
    }
}

TEST(ZarnMicroGrainCache, TileIsStableNoise) {
    const auto& tile = ZarnMicroGrainCache::tileBytes();
    EXPECT_EQ(tile.size(), 128u * 128u);
    // The same address twice: the tile is built once and shared, not returned as a copy.
    EXPECT_EQ(&tile, &ZarnMicroGrainCache::tileBytes());
    const double mean = std::accumulate(tile.begin(), tile.end(), 0.0) / double(tile.size());
    // Evenly spread bytes average (0 + 255) / 2 = 127.5.
    EXPECT_NEAR(mean, 127.5, 3.0);
    std::set<int> values(tile.begin(), tile.end());
    // 16,384 bytes over 256 values are 64 of each on average, so in even noise no value should be
    // absent.
    EXPECT_EQ(values.size(), 256u);
}

TEST(ZarnBackdropRaster, PaintsTheGradientAndComposesLobesOverIt) {
    const ZarnAtmospherePalette palette = ZarnProductPalette(ZarnProductPalette::deepCoral).atmospherePalette();
    ZarnBackdropRaster::Scene scene;
    scene.base = Composer::baseGradient(palette, Composer::baseCanvas(Atmosphere::horizonDrift));
    // Cleared first, so the two lobes not set below add nothing.
    scene.lobes = {};
    // 50.5 and 10.5 are the middle of pixel (50, 10), which is the pixel read back below.
    scene.lobes[0] = {50.5, 10.5, 8, 8, ZarnColor::fromHex(0xFF0000), 1.0, 1.0};
    scene.lobes[1] = {50.5, 10.5, 8, 8, ZarnColor::fromHex(0x00FF00), 0.5, 0.5};  // a quarter, over it
    std::vector<std::uint32_t> pixels(100 * 100);
    ZarnBackdropRaster::render(pixels.data(), 100, 100, 100 * 4, scene);
    // Channel 0 is red, 1 green and 2 blue: the shift runs 16, 8, 0 through a pixel with alpha in
    // its top byte.
    const auto at = [&](int x, int y, int channel) {
        return double((pixels[std::size_t(y * 100 + x)] >> (16 - 8 * channel)) & 0xFF) / 255.0;
    };
    // The top rows are the abyss colour, the bottom one nearly the shadow (vertical axis).
    EXPECT_NEAR(at(5, 0, 0), palette.abyss().red, 1.0 / 255);
    EXPECT_NEAR(at(5, 99, 2), palette.shadow().blue, 2.0 / 255);
    // At the lobes' centre: red at full strength, then green at a quarter over it.
    EXPECT_NEAR(at(50, 10, 0), 0.75 * 1.0 + 0.25 * 0, 0.02);
    EXPECT_NEAR(at(50, 10, 1), 0.25, 0.02);
    EXPECT_EQ(pixels[0] >> 24, 0xFFu);
    // Dithered: a flat area averages to its exact shade over a 4 x 4 tile.
    double sum = 0;
    // The columns from 90 on lie well outside the lobes, and the first gradient step runs from
    // abyss to abyss, so the area is flat. Single pixels may be rounded either way by the dither;
    // their average over 16 must be within half a level.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) sum += at(90 + x, y, 0);
    }
    EXPECT_NEAR(sum / 16, palette.abyss().red, 0.5 / 255);
}

TEST(ZarnBackdropRaster, EnlargesFourfoldBetweenSampleCentres) {
    const std::uint32_t source[2] = {0xFF000000u, 0xFFFFFFFFu};  // black, white
    std::vector<std::uint32_t> target(8 * 4);
    std::vector<std::uint32_t> scratch;
    // Strides are in bytes: `sizeof source` is 8 for two pixels, and 8 * 4 is a target row of
    // eight.
    ZarnBackdropRaster::enlargeFourfold(source, 2, 1, sizeof source, target.data(), 8 * 4, scratch);
    // Each output sample lies 1/8 or 3/8 of a source pixel from its nearest centre.
    const double expected[8] = {0, 0, 255.0 / 8, 255.0 * 3 / 8, 255.0 * 5 / 8, 255.0 * 7 / 8, 255, 255};
    // Output pixel 2 has its centre at 2.5 / 4 = 0.625 of a source pixel, 1/8 of the way from the
    // black centre at 0.5 to the white one at 1.5. Pixels 0 and 1 lie before the first centre and
    // 6 and 7 beyond the last, where the edge colour is held. The tolerance of 1 leaves room for
    // the dither.
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t pixel = target[std::size_t(y * 8 + x)];
            EXPECT_EQ(pixel >> 24, 0xFFu);
            for (int shift : {16, 8, 0}) EXPECT_NEAR(double((pixel >> shift) & 0xFF), expected[x], 1.0) << x;
        }
    }
    // A flat picture stays flat: the dither never moves a whole value.
    const std::vector<std::uint32_t> flat(5 * 3, 0xFF406080u);
    std::vector<std::uint32_t> enlarged(20 * 12);
    ZarnBackdropRaster::enlargeFourfold(flat.data(), 5, 3, 5 * 4, enlarged.data(), 20 * 4, scratch);
    for (std::uint32_t pixel : enlarged) EXPECT_EQ(pixel, 0xFF406080u);
}

namespace {

// The raster painter's premultiplied source-over of one pixel on an opaque one.
std::uint32_t over(std::uint32_t top, std::uint32_t bottom) {
    // The bottom pixel must be opaque and the top one premultiplied. No channel of the top then
    // exceeds its alpha, so the sum below stays within 255 and does not carry into the next
    // channel.
    const std::uint32_t remaining = 255 - (top >> 24);
    std::uint32_t result = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const std::uint32_t product = ((bottom >> shift) & 0xFF) * remaining;
        // Divides by 255 with rounding, using shifts only. For a bottom of 255 and a remaining 127
        // the product is 32,385; adding 126 and 128 gives 32,639, and the shift returns 127
        // exactly. A plain shift of the product would give 126.
        result |= (((top >> shift) & 0xFF) + ((product + (product >> 8) + 0x80) >> 8)) << shift;
    }
    return result;
}

} // namespace

TEST(ZarnBackdropRaster, ComposesAnyPartOfTheEnlargementWithTheLayerOverIt) {
    // A picture of unrelated pixels, and its whole enlargement as the reference.
    const int width = 13, height = 9, wide = 4 * width, tall = 4 * height;
    std::vector<std::uint32_t> picture(width * height);
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    for (auto& pixel : picture) {
        state = state * 1664525u + 1013904223u;
        // Drops the lowest byte of the state, since the low bits of such a generator repeat after
        // short periods.
        pixel = 0xFF000000u | (state >> 8);
    }
    std::vector<std::uint32_t> whole(std::size_t(wide * tall)), part(whole.size()), scratch;
    ZarnBackdropRaster::enlargeFourfold(picture.data(), width, height, width * 4, whole.data(), wide * 4, scratch);
    const ZarnBackdropRaster::Picture source{picture.data(), width, height, width * 4};
    // A layer of premultiplied pixels: clear, opaque and in between.
    std::vector<std::uint32_t> layer(whole.size());
    // Alpha repeats every 4 pixels and grey every 5, so 20 combinations occur. Grey and alpha -
    // grey are both at most alpha, which keeps the pixels premultiplied: alpha 255 with step 1
    // gives 63 and 192.
    for (std::size_t index = 0; index < layer.size(); ++index) {
        const std::uint32_t alpha = std::array<std::uint32_t, 4>{0, 255, 128, 7}[index % 4];
        const std::uint32_t grey = alpha * (index % 5) / 4;
        layer[index] = alpha << 24 | grey << 16 | grey << 8 | (alpha - grey);
    }
    struct Rect {
        int x, y, w, h;
    };
    // The whole picture, an odd offset inside it, a column one pixel wide, a block that ends in
    // the bottom right corner (30 + 22 = 52, 20 + 16 = 36) and a short piece of the last row.
    for (const Rect rect : {Rect{0, 0, wide, tall}, Rect{5, 3, 17, 11}, Rect{13, 0, 1, tall}, Rect{30, 20, 22, 16},
                            Rect{1, 35, 9, 1}}) {
        SCOPED_TRACE(rect.x * 1000 + rect.y);
        for (const bool withLayer : {false, true}) {
            // Composed pixels are opaque and so not zero, which means any write outside the
            // rectangle shows up against this fill.
            std::fill(part.begin(), part.end(), 0u);
            const std::size_t origin = std::size_t(rect.y * wide + rect.x);
            // Position and size are in enlarged pixels. The layer and output pointers already
            // stand at the rectangle's corner, while their strides remain those of the full width.
            ZarnBackdropRaster::composeEnlarged(source, rect.x, rect.y, rect.w, rect.h,
                                                withLayer ? layer.data() + origin : nullptr, wide * 4,
                                                part.data() + origin, wide * 4, scratch);
            int wrong = 0, outside = 0;
            for (int y = 0; y < tall; ++y) {
                for (int x = 0; x < wide; ++x) {
                    const std::size_t index = std::size_t(y * wide + x);
                    const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                    if (!inside) {
                        outside += part[index] != 0;
                        continue;
                    }
                    const std::uint32_t expected = withLayer ? over(layer[index], whole[index]) : whole[index];
                    // Equality must be exact, so the dither has to follow the position in the
                    // whole picture and not in the rectangle; otherwise separately drawn parts
                    // would show seams. Mismatches are counted to keep a failure to one message.
                    wrong += part[index] != expected;
                }
            }
            EXPECT_EQ(wrong, 0) << withLayer;
            EXPECT_EQ(outside, 0) << withLayer;  // nothing written past the rectangle
        }
    }
}

TEST(ZarnBackdropRaster, BothBuildsOfTheKernelsDrawTheSamePixels) {
    const ZarnAtmospherePalette palette = ZarnProductPalette(ZarnProductPalette::deepCoral).atmospherePalette();
    ZarnBackdropRaster::Scene scene;
    scene.base = Composer::baseGradient(palette, Composer::baseCanvas(Atmosphere::stageSpotlight));
    const auto lobes = Composer::lobes(Atmosphere::stageSpotlight);
    for (std::size_t index = 0; index < lobes.size(); ++index) {
        // 83 by 51 are both odd, so rows do not divide evenly into blocks of pixels and the
        // leftover ends are compared too.
        const auto frame = Composer::lobeFrame(lobes[index], 83, 51, 0, 0);
        scene.lobes[index] = {frame.centerX, frame.centerY, frame.width / 2, frame.height / 2,
                              Composer::roleColor(palette, lobes[index].role), Composer::lobePeak(lobes[index], 1), 0.8};
    }
    // A half-clear layer in premultiplied form: its channels 30, 20 and 10 (hex) stay below its
    // alpha of 60.
    const std::vector<std::uint32_t> layer(83 * 4 * 51 * 4, 0x60302010u);
    const auto draw = [&](bool wide) {
        // The switch is global, so it is turned back on before returning and later tests are not
        // left with the narrow kernels.
        ZarnBackdropRaster::setWideKernelsAllowed(wide);
        std::vector<std::uint32_t> picture(83 * 51), enlarged(layer.size()), scratch;
        ZarnBackdropRaster::render(picture.data(), 83, 51, 83 * 4, scene);
        // Starts at (3, 2) and stops short of the far edges: 3 + 327 = 330 of 332 columns and 2 +
        // 201 = 203 of 204 rows.
        ZarnBackdropRaster::composeEnlarged({picture.data(), 83, 51, 83 * 4}, 3, 2, 83 * 4 - 5, 51 * 4 - 3,
                                            layer.data(), 83 * 16, enlarged.data(), 83 * 16, scratch);
        ZarnBackdropRaster::setWideKernelsAllowed(true);
        return std::pair(picture, enlarged);
    };
    // Compared with == inside EXPECT_TRUE so that a failure does not print whole pictures.
    EXPECT_TRUE(draw(false) == draw(true));
}

TEST(ZarnBackdropRaster, ComposesAtWholePixelsAPointEachBackdropPixelUnderItsPoint) {
    // At scale 3 the 40 backdrop pixels cover 120 output pixels, the size of the layer; the 8
    // spare ones in `out` leave room to notice an overrun.
    std::vector<std::uint32_t> bottom(40), layer(120), out(128);
    // The largest product, 39 x 0x050A0F = 12,879,945, still fits in 24 bits, so the alpha of FF
    // is left alone while each pixel gets its own colour.
    for (std::size_t index = 0; index < bottom.size(); ++index) bottom[index] = 0xFF000000u | std::uint32_t(index * 0x050A0F);
    for (std::size_t index = 0; index < layer.size(); ++index) {
        const std::uint32_t alpha = std::array<std::uint32_t, 5>{0, 255, 40, 128, 200}[index % 5];
        layer[index] = alpha << 24 | (alpha / 2) << 8;
    }
    for (const int scale : {1, 2, 3}) {
        // 7 and 8 fall on either side of a run of eight, 29 leaves a remainder, and 40 * scale
        // uses the backdrop up to its last pixel.
        for (const int count : {1, 7, 8, 29, 40 * scale}) {
            SCOPED_TRACE(scale * 1000 + count);
            std::fill(out.begin(), out.end(), 0u);
            ZarnBackdropRaster::composeScaledOver(bottom.data(), scale, layer.data(), out.data(), count);
            int wrong = 0;
            // At scale 3 the output pixels 0, 1 and 2 all take backdrop pixel 0, and pixel 3 is
            // the first to take pixel 1.
            for (int index = 0; index < count; ++index)
                wrong += out[std::size_t(index)] != over(layer[std::size_t(index)], bottom[std::size_t(index / scale)]);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(out[std::size_t(count)], 0u);  // nothing past the end
        }
    }
}
