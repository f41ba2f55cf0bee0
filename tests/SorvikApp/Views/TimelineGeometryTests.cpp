#include <gtest/gtest.h>

#include <cmath>

#include "SorvikApp/Views/Timeline/TimelineGeometry.hpp"

namespace {

AudioClip clipAt(double start, double duration, double gainDB = 0, double sourceStart = 0) {
    return AudioClip(ZarnUUID::random(), "Intro", "/audio/intro.wav", sourceStart, duration, std::nullopt, start,
                     gainDB, 0, 0, 1, 0);
}

AudioTrack trackOf(std::vector<AudioClip> clips) {
    return AudioTrack(ZarnUUID::random(), "Host", 1, 0, false, false, true, SorvikTrackColor::coral, std::move(clips));
}

TEST(TimelineGeometry, RulerStepFollowsTheZoom) {
    const struct {
        double pixelsPerSecond;
        double step;
    } cases[] = {{360, 0.5}, {180, 0.5}, {179.9, 1}, {80, 1}, {79.9, 2}, {40, 2}, {39.9, 5}, {25, 5}};
    for (const auto& c : cases) EXPECT_EQ(TimelineGeometry::rulerStep(c.pixelsPerSecond), c.step) << c.pixelsPerSecond;
}

TEST(TimelineGeometry, RulerTicksCoverTheViewUpToTheCanvasEnd) {
    // 110 px/s: a tick a second; the view 500...800 holds the ticks at 5, 6 and 7 s.
    EXPECT_EQ(TimelineGeometry::rulerTicks(110, 2000, 500, 800), (std::vector<double>{5, 6, 7}));
    // The last tick lies at or before width / pps.
    EXPECT_EQ(TimelineGeometry::rulerTicks(200, 500, 0, 1e9), (std::vector<double>{0, 0.5, 1, 1.5, 2, 2.5}));
    EXPECT_TRUE(TimelineGeometry::rulerTicks(110, -10, 0, 100).empty());
    EXPECT_TRUE(TimelineGeometry::rulerTicks(110, NAN, 0, 100).empty());
}

TEST(TimelineGeometry, ContentReservesOneLaneTwelveSecondsAndFourAfterTheEnd) {
    const TimelineGeometry geometry;
    // No track still reserves one lane.
    EXPECT_EQ(geometry.contentHeight(0, 0), 28 + 93);
    EXPECT_EQ(geometry.contentHeight(700, 3), 700);
    EXPECT_EQ(geometry.contentHeight(100, 3), 28 + 93 * 3);
    // Narrow view and empty project: at least 460 points, and 12 s.
    EXPECT_EQ(geometry.contentWidth(300, 0, 25), 460);
    EXPECT_EQ(geometry.contentWidth(300, 0, 110), 12 * 110);
    EXPECT_EQ(geometry.contentWidth(2000, 0, 25), 2000 - 213);
    EXPECT_EQ(geometry.contentWidth(300, 100, 110), 104 * 110);
}

TEST(TimelineGeometry, ClipRectangleAreasAndLaneHits) {
    const TimelineGeometry geometry;
    const QRectF rect = geometry.clipRect(clipAt(2, 3), geometry.laneTop(1), 100);
    EXPECT_EQ(rect, QRectF(200, 28 + 93 + 5, 300, 82));
    EXPECT_EQ(TimelineGeometry::titleBar(rect), QRectF(200, 126, 300, 18));
    EXPECT_EQ(TimelineGeometry::waveformArea(rect), QRectF(200, 144, 300, 64));
    // A very short clip is drawn 14 points wide.
    EXPECT_EQ(geometry.clipRect(clipAt(1, 0.05), 28, 100).width(), 14);

    const struct {
        double y;
        std::optional<std::size_t> lane;
    } hits[] = {{0, std::nullopt}, {27.9, std::nullopt}, {28, 0}, {120.9, 0}, {121, 1}, {213.9, 1},
                {214, 2},          {306.9, 2},           {307, std::nullopt},   {NAN, std::nullopt}};
    for (const auto& hit : hits) EXPECT_EQ(geometry.laneAt(hit.y, 3), hit.lane) << hit.y;
}

TEST(TimelineGeometry, PointerTimeAndClipUnderIt) {
    EXPECT_EQ(TimelineGeometry::timeAt(220, 110), 2);
    EXPECT_EQ(TimelineGeometry::timeAt(-40, 110), 0);
    EXPECT_EQ(TimelineGeometry::timeAt(NAN, 110), 0);

    const AudioTrack track = trackOf({clipAt(0, 2), clipAt(2, 3), clipAt(6, 0.05)});
    // The shared boundary belongs to the earlier clip; both ends count.
    EXPECT_EQ(TimelineGeometry::clipAtTime(track, 2), &track.clips[0]);
    EXPECT_EQ(TimelineGeometry::clipAtTime(track, 5), &track.clips[1]);
    EXPECT_EQ(TimelineGeometry::clipAtTime(track, 5.5), nullptr);
    // Within the short clip's 14-point body at 110 px/s but past its true end.
    EXPECT_EQ(TimelineGeometry::clipAtTime(track, 6.1), nullptr);
    EXPECT_EQ(TimelineGeometry::clipAtTime(track, 6.05), &track.clips[2]);
}

TEST(TimelineGeometry, ClipTitleShowsGainsOfATenthOfADecibelOrMore) {
    const struct {
        double gainDB;
        const char* title;
    } cases[] = {{0, "Intro"}, {0.05, "Intro"}, {-0.1, "Intro (-0.1dB)"}, {3, "Intro (+3.0dB)"}, {-12.25, "Intro (-12.2dB)"}};
    for (const auto& c : cases) EXPECT_EQ(TimelineGeometry::clipTitle(clipAt(0, 1, c.gainDB)), c.title) << c.gainDB;
}

// One level of one bin per 100 frames at 1000 Hz: ten bins a second.
WaveformPyramid pyramidOf(std::vector<WaveformPeakBin> bins) {
    return WaveformPyramid("/audio/intro.wav", 1000, std::int64_t(bins.size()) * 100, double(bins.size()) / 10,
                           {WaveformPyramidLevel{100, std::move(bins)}});
}

TEST(TimelineWaveformColumns, SilenceDrawsOnePointPeaksAndHalfPointRMSAtTheMiddle) {
    const auto pyramid = pyramidOf(std::vector<WaveformPeakBin>(20, WaveformPeakBin{0, 0, 0}));
    const QRectF area(10, 100, 40, 50);
    TimelineWaveformColumns columns;
    columns.build(pyramid, pyramid.levels()[0], clipAt(0, 2), area, 0, 1000);
    ASSERT_EQ(columns.peaks.size(), 40u);
    EXPECT_EQ(columns.peaks[0], QLineF(10.5, 125, 10.5, 126));
    EXPECT_EQ(columns.rms[0], QLineF(10.5, 125, 10.5, 125.5));
    EXPECT_EQ(columns.peaks[39].x1(), 49.5);
}

TEST(TimelineWaveformColumns, GainIsLimitedAndPeaksStopAtTheAmplitude) {
    const auto pyramid = pyramidOf(std::vector<WaveformPeakBin>(10, WaveformPeakBin{-0.5f, 0.5f, 0.25f}));
    const QRectF area(0, 0, 10, 100); // amplitude 44 about the middle 50
    TimelineWaveformColumns columns;
    const struct {
        double gainDB;
        float factor;
        double top;
    } cases[] = {{0, 1, 50 - 22}, {12, 2.2f, 6}, {-60, 0.05f, 50 - 44 * 0.05 * 0.5}};
    for (const auto& c : cases) {
        const AudioClip clip = clipAt(0, 1, c.gainDB);
        EXPECT_FLOAT_EQ(TimelineWaveformColumns::displayGain(clip), c.factor) << c.gainDB;
        columns.build(pyramid, pyramid.levels()[0], clip, area, 0, 10);
        ASSERT_EQ(columns.peaks.size(), 10u);
        EXPECT_NEAR(columns.peaks[3].y1(), c.top, 1e-4) << c.gainDB;
        EXPECT_NEAR(columns.peaks[3].y2(), 100 - c.top, 1e-4) << c.gainDB;
    }
}

TEST(TimelineWaveformColumns, ColumnsReadTheBinsOfTheClipsSourceSpanAndOnlyThoseInView) {
    // Bin i peaks at i / 100: the column's top tells which bins it read.
    std::vector<WaveformPeakBin> bins;
    for (int index = 0; index < 100; ++index) bins.push_back({0, float(index) / 100, 0});
    const auto pyramid = pyramidOf(bins);
    const QRectF area(0, 0, 20, 100);
    TimelineWaveformColumns columns;
    // Source 2 s ... 4 s: bins 20 ... 40, one per column, the last column also reading bin 40.
    columns.build(pyramid, pyramid.levels()[0], clipAt(0, 2, 0, 2), area, 0, 20);
    ASSERT_EQ(columns.peaks.size(), 20u);
    EXPECT_NEAR(columns.peaks[0].y1(), 50 - 44 * 0.21, 1e-4);
    EXPECT_NEAR(columns.peaks[19].y1(), 50 - 44 * 0.40, 1e-4);
    // A span past the last bin reads the last bin.
    columns.build(pyramid, pyramid.levels()[0], clipAt(0, 5, 0, 8), area, 0, 20);
    EXPECT_NEAR(columns.peaks[19].y1(), 50 - 44 * 0.99, 1e-4);
    // Only the columns in view are built.
    columns.build(pyramid, pyramid.levels()[0], clipAt(0, 2), area, 5, 8);
    ASSERT_FALSE(columns.peaks.empty());
    EXPECT_GE(columns.peaks.front().x1(), 3.5);
    EXPECT_LE(columns.peaks.back().x1(), 9.5);
    // No bins: nothing.
    const auto empty = pyramidOf({});
    columns.build(empty, empty.levels()[0], clipAt(0, 2), area, 0, 20);
    EXPECT_TRUE(columns.peaks.empty());
}

} // namespace
