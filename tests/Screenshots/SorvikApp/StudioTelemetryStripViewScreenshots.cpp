// The telemetry strip and its stereo meter: idle at the resting values, playing with live
// levels, and recording (the input peak on both bars, clipping).
#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Transport/StudioTelemetryStripView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

std::unique_ptr<QWidget> strip(const char* state) {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model = fixture->start(timelineFixtureProject(*fixture));
    if (std::string_view(state) == "playing") model.play();
    if (std::string_view(state) == "recording") model.startRecording();
    fixture->runTransport(30);
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        return new StudioTelemetryStripView(viewModel, studioAccent());
    });
}

const QSize size(1100, 48);
Registration idle{{"telemetry-strip", "idle", [] { return strip("idle"); }, size}};
Registration playing{{"telemetry-strip", "playing", [] { return strip("playing"); }, size}};
Registration recording{{"telemetry-strip", "recording", [] { return strip("recording"); }, size}};

} // namespace
