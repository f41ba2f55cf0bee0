// The busy pill alone: while a job runs (spinner) and while an export runs, its progress posed
// at 42 % with Cancel.
#include <optional>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/Window/SorvikBusyPill.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewModelActions.hpp"

namespace {

using sorvik::screenshots::Registration;
using namespace sorvik::views;

// Holds the pill in its middle, as the studio window does.
class PillStage : public QWidget {
public:
    PillStage(SorvikStudioViewModel& model, std::optional<double> progress)
        : actions_(model), pill_(new SorvikBusyPill(model, actions_, this)) {
        if (progress) pill_->present(progress, true);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize size = pill_->sizeHint();
        pill_->setGeometry((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        pill_->raise();
    }

private:
    SorvikStudioViewModelActions actions_;
    SorvikBusyPill* pill_;
};

std::unique_ptr<QWidget> stage(std::optional<double> progress) {
    auto fixture = std::make_unique<StudioViewFixture>();
    fixture->start();
    return std::make_unique<StudioFixtureHost>(std::move(fixture), [progress](SorvikStudioViewModel& model) {
        return new PillStage(model, progress);
    });
}

const QSize size(420, 110);
Registration processing{{"busy-pill", "processing", [] { return stage(std::nullopt); }, size}};
Registration exporting{{"busy-pill", "exporting", [] { return stage(0.42); }, size}};

} // namespace
