#include "ZarnKit/UI/Shell/ZarnAppKitLauncher.hpp"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>

namespace {

// Never destroyed: they hold widgets, which must not outlive the application object at exit.
std::shared_ptr<ZarnApplicationDelegate>& strongDelegate() {
    static auto* delegate = new std::shared_ptr<ZarnApplicationDelegate>();
    return *delegate;
}

ZarnAppMenuController*& strongMenuController() {
    static ZarnAppMenuController* controller = nullptr;
    return controller;
}

// Linux menu bars belong to windows: each main window without a menu bar of its own gets the
// shared menus the first time it is shown.
class MenuBarInstaller : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = qobject_cast<QMainWindow*>(watched);
            if (window && window->isWindow() && !window->menuWidget() &&
                !window->property(installedProperty).toBool()) {
                window->setProperty(installedProperty, true);
                if (auto* controller = strongMenuController()) controller->installMenuBar(*window);
            }
        }
        return false;
    }

private:
    static constexpr const char* installedProperty = "zarnMainMenuInstalled";
};

} // namespace

int ZarnAppKitLauncher::run(std::string appName, std::shared_ptr<ZarnApplicationDelegate> delegate,
                            std::function<ZarnLanguage()> language, ZarnMenuElement::TitleClosure settingsTitle,
                            ZarnMenuElement::Action onOpenSettings, std::vector<ZarnMenuElement> fileMenuItems,
                            std::optional<ZarnEditMenuOverrides> editOverrides,
                            std::vector<ZarnCustomMenu> customMenus, std::string closeWindowKeyEquivalent,
                            Qt::KeyboardModifiers closeWindowModifiers) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application) return 1;
    application->setQuitOnLastWindowClosed(false);
    strongDelegate() = std::move(delegate);
    delete strongMenuController();
    strongMenuController() = new ZarnAppMenuController(
        std::move(appName), std::move(language), std::move(settingsTitle), std::move(onOpenSettings),
        std::move(fileMenuItems), std::move(editOverrides), std::move(customMenus),
        std::move(closeWindowKeyEquivalent), closeWindowModifiers);
    static MenuBarInstaller* installer = nullptr;
    if (!installer) {
        installer = new MenuBarInstaller(application);
        application->installEventFilter(installer);
    }
    // The delegate hears of the launch from inside the running loop, as it would on any desktop.
    QTimer::singleShot(0, application, [] {
        if (auto* current = strongDelegate().get()) current->applicationDidFinishLaunching();
    });
    return application->exec();
}

ZarnApplicationDelegate* ZarnAppKitLauncher::delegate() { return strongDelegate().get(); }

ZarnAppMenuController* ZarnAppKitLauncher::menuController() { return strongMenuController(); }
