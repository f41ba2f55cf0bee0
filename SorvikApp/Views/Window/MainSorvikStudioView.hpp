#pragma once

#include <QColor>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SorvikApp/Views/Window/SorvikMainLayoutUIState.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikApp/Views/Window/SorvikToastLayer.hpp"

class QHBoxLayout;
class MasteringInspectorView;
class SorvikBusyPill;
class SorvikStatusFooterBar;
class SorvikStudioViewActions;
class SorvikStudioViewModel;
class StudioTelemetryStripView;
class TransportMeterBarView;
class WaveformTimelineCanvasView;
class ZarnGroundBackground;

// The studio window's root view: over the animated backdrop, the transport bar, the telemetry
// strip, the timeline with the mastering inspector beside it (while shown), and the status
// footer; over them the busy pill while a job runs and the toast while there is one. The export
// and settings sheets open while the view model's flags are set and clear them when dismissed.
// Its only state of its own is whether the inspector shows.
class MainSorvikStudioView : public QWidget {
    Q_OBJECT
public:
    static constexpr int timelineMinimumWidth = 640;
    static constexpr int toastBottomPadding = 20;

    // What a sheet shows; the sheet's dialog is its parent. Without one, the studio's own
    // export and settings sheets.
    struct SheetFactories {
        std::function<QWidget*(SorvikStudioViewModel&, QDialog& sheet)> exportSheet;
        std::function<QWidget*(SorvikStudioViewModel&, QDialog& sheet)> settingsSheet;
    };

    explicit MainSorvikStudioView(SorvikStudioViewModel& model, SheetFactories sheets = {}, QWidget* parent = nullptr);
    ~MainSorvikStudioView() override;

    const SorvikMainLayoutUIState& layoutState() const { return layoutState_; }
    void setInspectorVisible(bool visible);

    ZarnGroundBackground* backdrop() const { return backdrop_; }
    TransportMeterBarView* transportBar() const { return transport_; }
    StudioTelemetryStripView* telemetryStrip() const { return telemetry_; }
    WaveformTimelineCanvasView* timeline() const { return timeline_; }
    // Null while hidden.
    MasteringInspectorView* inspector() const { return inspector_; }
    SorvikStatusFooterBar* footer() const { return footer_; }
    SorvikBusyPill* busyPill() const { return busy_; }
    // The toast at rest or entering; null once it leaves.
    SorvikToastLayer* toast() const { return toast_; }
    QDialog* exportSheet() const { return exportSheet_; }
    QDialog* settingsSheet() const { return settingsSheet_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutOverlays();
    void showToast(const std::optional<std::string>& message);
    QRect toastRect(const QSize& size) const;
    void presentSheet(QPointer<QDialog>& sheet, bool presented, bool isExport);

    SorvikStudioViewModel& model_;
    std::unique_ptr<SorvikStudioViewActions> actions_;
    SheetFactories sheets_;
    SorvikMainLayoutUIState layoutState_;
    ZarnGroundBackground* backdrop_;
    QWidget* column_;
    TransportMeterBarView* transport_;
    StudioTelemetryStripView* telemetry_;
    QHBoxLayout* workRow_;
    WaveformTimelineCanvasView* timeline_;
    QWidget* inspectorDivider_;
    MasteringInspectorView* inspector_ = nullptr;
    SorvikStatusFooterBar* footer_;
    SorvikBusyPill* busy_;
    QPointer<SorvikToastLayer> toast_;
    QPointer<QDialog> exportSheet_;
    QPointer<QDialog> settingsSheet_;
    SorvikViewConnections connections_;
};
