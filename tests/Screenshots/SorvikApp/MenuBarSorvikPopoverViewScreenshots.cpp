// The status-area popover idle, playing and recording, and with a file dragged over its drop zone.
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/MenuBarSorvikPopoverView.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

// Playing and recording run 75 transport ticks, 75 × 800 = 60,000 frames or 1.25 s at 48 kHz, so
// the view is built over a model already under way. Idle and drop-targeted run none.
std::unique_ptr<QWidget> popover(std::string_view state) {
    auto fixture = std::make_unique<StudioViewFixture>();
    SorvikStudioViewModel& model = fixture->start(timelineFixtureProject(*fixture));
    if (state == "playing") model.play();
    if (state == "recording") model.startRecording();
    fixture->runTransport(state == "idle" || state == "drop-targeted" ? 0 : 75);
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [](SorvikStudioViewModel& viewModel) {
        return new MenuBarSorvikPopoverView(viewModel, [] {}, studioAccent(), [] {});
    });
}

// The casts are unchecked: they hold because popover() returns a StudioFixtureHost around a
// MenuBarSorvikPopoverView. Pair this step only with that maker.
void dragOver(QWidget& widget) {
    auto& host = static_cast<StudioFixtureHost&>(widget);
    auto* view = static_cast<MenuBarSorvikPopoverView*>(host.view());
    QMimeData data;
    // The URL names a real one-second WAV in the fixture's own folder, which is deleted together
    // with the fixture.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(host.fixture().writeTone("Dragged.wav", 1).string()))});
    QDragEnterEvent enter(QPoint(100, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the mime data and the event may live on the stack.
    // No leave or drop event follows, which keeps the drag hovering.
    QCoreApplication::sendEvent(view->dropZone(), &enter);
}

Registration idle{{"menubar-popover", "idle", [] { return popover("idle"); }}};
Registration playing{{"menubar-popover", "playing", [] { return popover("playing"); }}};
Registration recording{{"menubar-popover", "recording", [] { return popover("recording"); }}};
Registration dropping{{.view = "menubar-popover",
                       .state = "drop-targeted",
                       .make = [] { return popover("drop-targeted"); },
                       .prepare = dragOver}};

} // namespace
