#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>

class SorvikStudioViewModel;

// Owns the one studio window: built on first showing, never released (closing only hides it,
// so the root view keeps its state), its frame remembered across runs.
class SorvikStudioWindowController {
public:
    static constexpr int contentWidth = 1280;
    static constexpr int contentHeight = 780;
    static constexpr int minimumWidth = 1120;
    static constexpr int minimumHeight = 680;
    static constexpr const char* frameAutosaveName = "com.tindralux.sorvik.studioWindow";
    static constexpr const char* windowTitle = "Sorvik \u2014 by Tindralux";

    // Makes the window's root view; without one the studio's own root is used.
    using RootView = std::function<QWidget*(SorvikStudioViewModel&)>;

    explicit SorvikStudioWindowController(SorvikStudioViewModel& viewModel, RootView rootView = {});
    ~SorvikStudioWindowController();
    SorvikStudioWindowController(const SorvikStudioWindowController&) = delete;
    SorvikStudioWindowController& operator=(const SorvikStudioWindowController&) = delete;

    // The window, built the first time; building does not show it.
    QMainWindow& ensureWindow();
    QMainWindow* window() const { return window_; }

private:
    class StudioWindow;

    SorvikStudioViewModel& viewModel_;
    RootView rootView_;
    QPointer<QMainWindow> window_;
};
