// The studio timeline: the fixture project at three zooms, the empty timeline with its banner,
// and a file drag hovering over the track area.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

// Zoom is in pixels per second and the playhead in seconds: 2.4 s at 110 lies 264 pixels from time
// zero. The close case passes 1.2 s, which at 360 is 432 pixels instead of 864.
std::unique_ptr<QWidget> timeline(double zoom, bool withFixture, double playhead = 2.4) {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model =
        fixture->start(withFixture ? std::optional(timelineFixtureProject(*fixture)) : std::nullopt);
    model.zoomPixelsPerSecond.set(zoom);
    model.seek(playhead);
    // Finishes work queued by the new zoom and position before the view is built, without moving
    // the clock.
    fixture->settle();
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        return new WaveformTimelineCanvasView(viewModel, studioAccent());
    });
}

const QSize size(1280, 520);

Registration zoomed{{"timeline", "zoom-110", [] { return timeline(110, true); }, size}};
Registration wide{{"timeline", "zoom-25", [] { return timeline(25, true); }, size}};
Registration close{{"timeline", "zoom-360", [] { return timeline(360, true, 1.2); }, size}};
Registration empty{{"timeline", "empty", [] { return timeline(110, false); }, size}};
Registration dropping{{.view = "timeline",
                       .state = "drop-targeted",
                       .make = [] { return timeline(110, false); },
                       .size = size,
                       .prepare = [](QWidget& widget) {
                           auto& host = static_cast<StudioFixtureHost&>(widget);
                           // The event goes straight to the track area, so its point (400, 120) is
                           // in that widget's coordinates and not the canvas's.
                           auto* area = static_cast<WaveformTimelineCanvasView*>(host.view())->trackArea();
                           QMimeData data;
                           // The empty project has no sources of its own, so the dragged WAV is
                           // written here into the fixture's folder.
                           data.setUrls({QUrl::fromLocalFile(QString::fromStdString(
                               host.fixture().writeTone("Dragged.wav", 1).string()))});
                           QDragEnterEvent enter(QPoint(400, 120), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
                           // Delivery is synchronous, so the stack-held data lasts long enough.
                           // Without a leave or drop event the hover state stays for the picture.
                           QCoreApplication::sendEvent(area, &enter);
                       }}};

} // namespace
