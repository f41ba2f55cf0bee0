#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class SorvikStudioViewModel;

// Owns the one studio window: built on first showing, never released (closing hides it, so the
// root view keeps its state), its frame remembered across runs. Where nothing could bring a
// hidden window back (no status area), closing it ends the program instead.
class SorvikStudioWindowController {
public:
    static constexpr int contentWidth = 1280;
    static constexpr int contentHeight = 780;
    static constexpr int minimumWidth = 1120;
    static constexpr int minimumHeight = 680;
    static constexpr const char* frameAutosaveName = "com.tindralux.sorvik.studioWindow";
    static constexpr const char* windowTitle = "Sorvik \u2014 by Tindralux";
    // How long after showing a hidden window its hints wait for Qt to have mapped it, and how
    // often the window is looked at after it was presented until it is active.
    static constexpr std::chrono::milliseconds mappingDelay{100};
    static constexpr int presentingChecks = 10;

    // Makes the window's root view; without one the studio's own root is used.
    using RootView = std::function<QWidget*(SorvikStudioViewModel&)>;

    explicit SorvikStudioWindowController(SorvikStudioViewModel& viewModel, RootView rootView = {});
    ~SorvikStudioWindowController();
    SorvikStudioWindowController(const SorvikStudioWindowController&) = delete;
    SorvikStudioWindowController& operator=(const SorvikStudioWindowController&) = delete;

    // The window, built the first time; building does not show it.
    QMainWindow& ensureWindow();
    QMainWindow* window() const { return window_; }

    // Asked at every close, after the window hid: whether the program keeps running without it;
    // when not, `endProgram` runs. Unset, the program keeps running.
    void setClosing(std::function<bool()> keepsRunning, std::function<void()> endProgram);
    // Runs at each show event, after the window's widgets are polished and laid out and before
    // it is mapped.
    void setShowing(std::function<void()> showing);
    // Shows the window (built if need be) normal, never minimised, raised and active.
    void present();

private:
    class StudioWindow;

    void closed();
    void followUpPresenting(StudioWindow* studio, bool wasHidden);

    SorvikStudioViewModel& viewModel_;
    RootView rootView_;
    std::function<bool()> keepsRunning_;
    std::function<void()> endProgram_;
    std::function<void()> showing_;
    QPointer<QMainWindow> window_;
};
