#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SorvikApp/Controllers/MenuBarSorvikController.hpp"
#include "SorvikApp/Controllers/SorvikStatusTray.hpp"
#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"
#include "ZarnKit/UI/Shell/ZarnApplicationDelegate.hpp"

class SorvikStudioViewModel;

// The desktop application's delegate: owns the one view model, runs the launch (log line,
// taskbar policy, window and status-item controllers, the view model's callbacks, suite
// commands, the first window), turns automation URLs and opened files into view-model
// operations and runs the termination in order: stop listening, the view model's own
// termination (the running take placed, engine down, tile gone, project saved), the status
// item removed. Closing the studio window hides it while a status area can bring it back and
// ends the program through that termination where none can.
class SorvikAppDelegate : public ZarnApplicationDelegate {
public:
    struct Services {
        // The status-area item; the Qt tray icon when empty.
        std::function<std::unique_ptr<SorvikStatusTray>()> makeTray;
        // The studio window's root view; the window controller's own when empty.
        SorvikStudioWindowController::RootView rootView;
        // The popover's content; the status-item controller's own when empty.
        MenuBarSorvikController::PopoverContent popoverContent;
        bool listenForSuiteCommands = true;
        // Ends the program through the event loop (and so the termination); Qt's quit when empty.
        std::function<void()> quit;
    };

    explicit SorvikAppDelegate(std::unique_ptr<SorvikStudioViewModel> viewModel);
    SorvikAppDelegate(std::unique_ptr<SorvikStudioViewModel> viewModel, Services services);
    ~SorvikAppDelegate() override;
    // The real program's delegate: the view model on the project store's shared instance with
    // the desktop's panels (modal on the studio window), its clipboard and its file manager.
    static std::shared_ptr<SorvikAppDelegate> makeForDesktop();

    SorvikStudioViewModel& viewModel() const { return *viewModel_; }
    MenuBarSorvikController* menuBarController() const { return menuBarController_.get(); }
    SorvikStudioWindowController* studioWindowController() const { return studioWindowController_.get(); }
    bool isTaskbarIconHidden() const { return taskbarIconHidden_; }
    bool isListeningForSuiteCommands() const { return listeningForSuiteCommands_; }

    void applicationDidFinishLaunching() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    // Automation URLs ("sorvik:...") and absolute paths of files, each handled in turn.
    void open(const std::vector<std::string>& urlsAndPaths);
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed() const { return false; }

    // Brings the studio window forward (nothing before launch has finished).
    void openStudioWindow();

private:
    void applyTaskbarPolicy(bool hidden);
    void registerSuiteCommandBus();

    std::unique_ptr<SorvikStudioViewModel> viewModel_;
    Services services_;
    std::unique_ptr<MenuBarSorvikController> menuBarController_;
    std::unique_ptr<SorvikStudioWindowController> studioWindowController_;
    bool listeningForSuiteCommands_ = false;
    bool taskbarIconHidden_ = false;
    bool terminated_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
