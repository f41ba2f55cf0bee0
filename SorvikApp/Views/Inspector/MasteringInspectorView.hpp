#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <memory>

#include "SorvikApp/ViewModels/SorvikInspectorTab.hpp"
#include "SorvikApp/Views/Mastering/MasteringInspectorUIState.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class InspectorTabPill;
class QScrollArea;
class QVBoxLayout;
class SorvikStudioViewActions;
class SorvikStudioViewModel;

// The studio window's right-hand panel: a strip of four tab pills, a divider and a scrolling
// column with the content of the view model's `inspectorTab`. Only the selected tab's content
// exists; it is built anew when the tab changes. The inspector owns its transient texts (the
// effect filter and the new chapter's title), which survive switching tabs and go with it.
class MasteringInspectorView : public QWidget {
    Q_OBJECT
public:
    static constexpr int fixedWidth = 356;

    // Writes go to the view model itself.
    MasteringInspectorView(SorvikStudioViewModel& model, QColor accent, QWidget* parent = nullptr);
    // Writes go through `actions`, which must outlive the inspector.
    MasteringInspectorView(SorvikStudioViewModel& model, SorvikStudioViewActions& actions, QColor accent,
                           QWidget* parent = nullptr);
    ~MasteringInspectorView() override;

    InspectorTabPill* pill(SorvikInspectorTab tab) const;
    // The content of the selected tab.
    QWidget* content() const { return content_; }
    SorvikInspectorTab shownTab() const { return shownTab_; }
    QScrollArea* scrollArea() const { return scroll_; }
    MasteringInspectorUIState& uiState() { return uiState_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void relabel();
    void showTab(SorvikInspectorTab tab);
    QWidget* makeContent(SorvikInspectorTab tab);

    SorvikStudioViewModel& model_;
    std::unique_ptr<SorvikStudioViewActions> ownActions_;
    SorvikStudioViewActions& actions_;
    QColor accent_;
    MasteringInspectorUIState uiState_;
    std::array<InspectorTabPill*, 4> pills_{};
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    SorvikInspectorTab shownTab_ = SorvikInspectorTab::mastering;
    SorvikViewConnections connections_;
};
