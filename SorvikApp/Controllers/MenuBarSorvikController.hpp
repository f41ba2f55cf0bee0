#pragma once

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "SorvikApp/Controllers/SorvikStatusTray.hpp"
#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"

class SorvikStudioViewModel;

// The studio's item in the panel's status area: its symbol and colour show whether Sorvik
// records or plays, the tooltip leads with the short title (the take's time, the momentary
// loudness) and ends with the master loudness. A left click opens the popover under it, the
// host's right click shows the menu, a middle click toggles playback. Redraws while recording
// are throttled to two a second.
class MenuBarSorvikController {
public:
    static constexpr std::chrono::milliseconds recordingRedrawInterval{500};
    static constexpr double iconPoints = 22;

    // What the item shows for a state (the status area shows no text beside an icon, so the
    // title leads the tooltip).
    struct Rendering {
        std::string symbol;
        std::optional<QColor> color; // none: the panel's own text colour
        std::string title;
        std::string toolTip;
        bool operator==(const Rendering&) const = default;
    };
    static Rendering renderingFor(bool isRecording, bool isPlaying, double recordingElapsed, double momentaryLUFS,
                                  const LoudnessMeasurement& masterLoudness);

    // Makes the popover's content: the view model, the open-studio action and the accent.
    using PopoverContent = std::function<QWidget*(SorvikStudioViewModel&, std::function<void()>, QColor)>;

    MenuBarSorvikController(SorvikStudioViewModel& viewModel, std::function<void()> onOpenStudio,
                            std::unique_ptr<SorvikStatusTray> tray, PopoverContent popoverContent = {});
    ~MenuBarSorvikController();
    MenuBarSorvikController(const MenuBarSorvikController&) = delete;
    MenuBarSorvikController& operator=(const MenuBarSorvikController&) = delete;

    // Closes the popover, stops listening and removes the item; safe to call twice.
    void tearDown();

    SorvikStatusTray* tray() const { return tray_.get(); }
    QWidget* popover() const { return popover_; }
    QMenu* contextMenu() const { return menu_.get(); }
    bool isPopoverShown() const;
    const Rendering& lastRendering() const { return lastRendering_; }
    int renderCount() const { return renderCount_; }

    // The context menu's actions (titles set each time the menu opens).
    QAction* toggleRecordingAction() const { return recordAction_; }
    QAction* togglePlayAction() const { return playAction_; }
    QAction* openStudioAction() const { return openAction_; }
    QAction* quitAction() const { return quitAction_; }

private:
    void bindViewModel();
    void renderStatusItem();
    void recordingTimeChanged();
    void handleClick(SorvikStatusTray::Click click);
    void showPopover();
    void closePopover();
    void togglePlayback();
    void retitleMenu();

    SorvikStudioViewModel& viewModel_;
    std::function<void()> onOpenStudio_;
    std::unique_ptr<SorvikStatusTray> tray_;
    QPointer<QWidget> popover_;
    std::unique_ptr<QMenu> menu_;
    QAction* recordAction_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    SorvikViewConnections connections_;
    ZarnTimerHandle throttle_;
    bool throttleOpen_ = false;
    bool throttlePending_ = false;
    Rendering lastRendering_;
    int renderCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
