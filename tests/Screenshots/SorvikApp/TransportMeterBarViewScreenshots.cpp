// The transport bar idle (after an edit, so undo is on), playing with the loop on, and recording.
#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

std::unique_ptr<QWidget> bar(std::string_view state) {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model = fixture->start(timelineFixtureProject(*fixture));
    // Done in each state, at the playhead's starting position, before playback or recording moves
    // it.
    model.addChapterAtPlayhead("Cold open");
    if (state == "playing") {
        // Looping is set before play(), so it holds for all 75 ticks, or 1.25 s.
        model.isLooping.set(true);
        model.play();
    }
    if (state == "recording") model.startRecording();
    fixture->runTransport(state == "idle" ? 0 : 75);
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        // Static, so both callbacks can use it without a capture and it outlives the bar. The bars
        // of all three cases share it: a change made through one is seen by the next.
        static bool inspectorVisible = true;
        return new TransportMeterBarView(
            viewModel, [] { return inspectorVisible; }, [](bool visible) { inspectorVisible = visible; }, studioAccent());
    });
}

const QSize size(1280, 52);
Registration idle{{"transport-bar", "idle", [] { return bar("idle"); }, size}};
Registration playing{{"transport-bar", "playing", [] { return bar("playing"); }, size}};
Registration recording{{"transport-bar", "recording", [] { return bar("recording"); }, size}};

} // namespace
