#pragma once

#include <QTest>

#include <memory>
#include <optional>

#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SorvikApp/Views/MasteringInspectorView.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "RecordingStudioActions.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

namespace sorvik::views {

inline const QColor inspectorAccent(255, 110, 90);

// An inspector shown at its width over the fixture's view model, its writes recorded (and,
// when forwarding, passed on to the view model so the tabs follow).
struct InspectorRig {
    explicit InspectorRig(bool forwarding = true, std::optional<SorvikProject> project = std::nullopt,
                          SorvikInspectorTab tab = SorvikInspectorTab::mastering) {
        ZarnLanguage::setCurrent(ZarnLanguage::en);
        fixture.start(project);
        fixture.model->inspectorTab.set(tab);
        actions = std::make_unique<RecordingStudioActions>(*fixture.model, forwarding);
        view = std::make_unique<MasteringInspectorView>(*fixture.model, *actions, inspectorAccent);
        view->resize(MasteringInspectorView::width, 1400);
        view->show();
        sorvik::test::processUIEvents();
    }
    ~InspectorRig() { view.reset(); }

    SorvikStudioViewModel& model() { return *fixture.model; }
    template <typename Tab>
    Tab& tab() {
        auto* content = qobject_cast<Tab*>(view->content());
        if (!content) content = view->content()->findChild<Tab*>();
        return *content;
    }
    // Lets layouts settle after a change.
    void layout() { sorvik::test::processUIEvents(); }
    void setTurkish() {
        model().updateSettings([](SorvikAppSettings& settings) { settings.language = ZarnLanguage::tr; });
        layout();
    }

    StudioViewFixture fixture;
    std::unique_ptr<RecordingStudioActions> actions;
    std::unique_ptr<MasteringInspectorView> view;
};

inline void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

} // namespace sorvik::views
