#pragma once

#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

#include "Platform/Executor/ZarnTimerHandle.hpp"
#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"

class QLabel;
class InspectorSymbolTitle;
class StudioLabelButton;
class StudioSwitch;
class StudioValueSlider;

// The inspector's trim and stems tab: the silence detector's settings with the overlay switch,
// the detected dead air, the rescan and the one-click ripple trim; and the mid/side stem split
// onto tracks or into a folder.
//
// The sliders write the project's silence settings, and each write rescans every clip. A drag
// reports dozens of values a second, so the writes are coalesced: the newest value of each
// slider is written 150 ms after the last movement, starting one rescan. Until then the value
// texts show the pending values and the ripple trim waits, so it never cuts with regions found
// under older settings; it also waits while the view model rescans. A stem press while this
// inspector's job of the same kind still runs is ignored.
class SilenceAndStemsTab : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds writeDelay{150};
    enum Slider { threshold, minimumDuration, padding };

    explicit SilenceAndStemsTab(const MasteringInspectorContext& context, QWidget* parent = nullptr);
    ~SilenceAndStemsTab() override;

    StudioSwitch* overlaySwitch() const { return overlay_; }
    QLabel* countLabel() const { return count_; }
    QLabel* durationLabel() const { return duration_; }
    StudioValueSlider* slider(Slider which) const { return sliders_[which].slider; }
    QLabel* valueLabel(Slider which) const { return sliders_[which].value; }
    StudioLabelButton* rescanButton() const { return rescan_; }
    StudioLabelButton* rippleTrimButton() const { return rippleTrim_; }
    StudioLabelButton* splitButton() const { return split_; }
    StudioLabelButton* exportButton() const { return export_; }
    bool hasPendingWrite() const;

private:
    struct SliderRow {
        QLabel* title;
        QLabel* value;
        StudioValueSlider* slider;
    };
    // The newest value of each slider not yet written.
    using Pending = std::array<std::optional<double>, 3>;

    QWidget* buildSilenceCard();
    QWidget* buildStemCard();
    void sliderMoved(Slider which, double value);
    void writePending();
    void rescan();
    void pressSplit();
    void pressExport();
    void refresh();

    MasteringInspectorContext context_;
    InspectorSymbolTitle* silenceTitle_ = nullptr;
    StudioSwitch* overlay_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* countCaption_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* durationCaption_ = nullptr;
    std::array<SliderRow, 3> sliders_{};
    StudioLabelButton* rescan_ = nullptr;
    StudioLabelButton* rippleTrim_ = nullptr;
    InspectorSymbolTitle* stemTitle_ = nullptr;
    QLabel* stemDescription_ = nullptr;
    StudioLabelButton* split_ = nullptr;
    StudioLabelButton* export_ = nullptr;
    Pending pending_{};
    ZarnTimerHandle writeTimer_;
    SorvikViewConnections connections_;
};
