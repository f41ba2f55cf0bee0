// Paints the studio timeline over a one-hour project of three tracks (180 clips) at 1280 x 780
// and at 1920 x 1200 (a maximised window): 60 frames of playback (the playhead moving as the
// transport tick moves it) and a full repaint after a zoom. Prints milliseconds per frame beside
// the targets (4 ms a playback frame, 16 ms a repaint after a zoom).
#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include <QScrollBar>

#include "SorvikApp/Views/Timeline/TimelineCanvasWidget.hpp"
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"

using namespace sorvik::views;

namespace {

// Counts the paint events a widget receives and the area they cover.
class PaintCounter : public QObject {
public:
    int paints = 0;
    long long area = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            area += (long long)rect.width() * rect.height();
        }
        return false;
    }
};

// The timeline at one size: playback frames, then full repaints after zooms. Answers whether
// both met their targets.
bool paintAtSize(SorvikStudioViewModel& model, QSize size) {
    model.zoomPixelsPerSecond.set(110);
    auto view = std::make_unique<WaveformTimelineCanvasView>(model, studioAccent());
    view->resize(size);
    view->show();
    QApplication::processEvents();
    TimelineCanvasWidget& canvas = *view->canvas();

    const auto paintFrame = [&] {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    };
    paintFrame();

    // Playback in the middle of the hour, a frame every 1/60 s.
    model.seek(1800);
    view->trackArea()->horizontalBar()->setValue(int(model.zoomPixelsPerSecond.get() * 1800) - 400);
    paintFrame();
    const auto layerBefore = canvas.staticLayerPaints();
    PaintCounter counter;
    canvas.installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    // Each frame: the playhead moves, and the event loop paints what that marked dirty.
    for (int frame = 1; frame <= 60; ++frame) {
        model.seek(1800 + frame / 60.0);
        paintFrame();
    }
    const double playbackMs = double(timer.nsecsElapsed()) / 1e6 / 60;
    canvas.removeEventFilter(&counter);
    std::printf("%d x %d: playback: %d paint events of %.0f square points each on average (the canvas shows %d x %d)\n",
                size.width(), size.height(), counter.paints, counter.paints ? double(counter.area) / counter.paints : 0.0,
                canvas.width(), canvas.height());
    const auto layerPaints = canvas.staticLayerPaints() - layerBefore;

    // Full repaints after zoom changes (each invalidates the layer).
    // A first round warms the glyph caches; the second is timed.
    for (const double zoom : {24.0, 361.0}) {
        model.zoomPixelsPerSecond.set(zoom);
        canvas.repaint();
    }
    // Each zoom is repainted 15 times (the layer invalidated each time); the median is kept,
    // so a busy machine's stalls do not count.
    const double zooms[] = {25, 60, 110, 180, 360};
    double zoomMs = 0;
    for (const double zoom : zooms) {
        std::vector<double> times;
        for (int round = 0; round < 15; ++round) {
            model.zoomPixelsPerSecond.set(round % 2 == 0 ? zoom : zoom + 0.5);
            timer.restart();
            canvas.repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::nth_element(times.begin(), times.begin() + 7, times.end());
        std::printf("  repaint at %g px/s: %.3f ms (median of 15)\n", zoom, times[7]);
        zoomMs = std::max(zoomMs, times[7]);
    }

    std::printf("playback frame: %.3f ms (target < 4 ms; cached layer repainted %llu times in 60 frames)\n",
                playbackMs, static_cast<unsigned long long>(layerPaints));
    std::printf("full repaint after a zoom: %.3f ms at worst (target < 16 ms)\n", zoomMs);
    std::printf("ratios to target: playback %.2f, zoom %.2f\n", playbackMs / 4, zoomMs / 16);
    return playbackMs < 4 && zoomMs < 16;
}

} // namespace

int main(int argc, char** argv) {
    // A private home: the view model reads and writes settings and its autosave there.
    const auto home = std::filesystem::temp_directory_path() / ("sorvik-timeline-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);

    int result = 0;
    {
        auto fixture = std::make_unique<StudioViewFixture>();
        // Three one-minute sources, sixty clips a track with short gaps, a chapter every five minutes.
        std::vector<std::vector<AudioClip>> tracks(3);
        for (int track = 0; track < 3; ++track) {
            const auto source = fixture->writeTone("Source " + std::to_string(track) + ".wav", 60,
                                                   {{12, 13.5}, {31, 32}, {47, 49}});
            for (int minute = 0; minute < 60; ++minute)
                tracks[std::size_t(track)].push_back(clipOf(source, 59.5, minute * 60.0 + track * 0.2));
        }
        std::vector<ChapterMarker> chapters;
        for (int minute = 0; minute < 60; minute += 5)
            chapters.emplace_back(ZarnUUID::random(), "Chapter at minute " + std::to_string(minute), minute * 60.0, "");
        QElapsedTimer setup;
        setup.start();
        SorvikStudioViewModel& model = fixture->start(projectOf(std::move(tracks), std::move(chapters)));
        std::printf("project: %.1f s, %zu waveforms, %d silences (set-up %.1f s)\n", model.project.get().totalDuration(),
                    model.waveforms.get().size(), model.totalDetectedSilenceCount(), setup.elapsed() / 1000.0);

        for (const QSize size : {QSize(1280, 780), QSize(1920, 1200)}) {
            if (!paintAtSize(model, size)) result = 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return result;
}
