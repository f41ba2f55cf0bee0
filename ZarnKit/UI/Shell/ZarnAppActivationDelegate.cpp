/*
 * Handles the launch and reopen events of a program with one main window. At launch it works out
 * the name and version, logs one line and schedules the window to come forward; on reopen it
 * either raises the window or posts a notification. Both paths share the static window search,
 * which keeps no state and reads Qt's window lists afresh.
 */
#include "ZarnKit/UI/Shell/ZarnAppActivationDelegate.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

std::string ZarnAppActivationDelegate::applicationName(const ZarnBundle& bundle) {
    if (auto name = bundle.infoValue("CFBundleDisplayName")) return *name;
    if (auto name = bundle.infoValue("CFBundleName")) return *name;
    if (QCoreApplication::instance()) return QCoreApplication::applicationName().toStdString();
    return program_invocation_short_name;
}

std::string ZarnAppActivationDelegate::launchMessage(std::string_view appName, const ZarnAppVersion& version,
                                                     std::string_view operatingSystem) {
    return std::string(appName) + " v" + version.shortVersion + " (" + version.buildNumber + ") launched (" +
           std::string(operatingSystem) + ")";
}

void ZarnAppActivationDelegate::applicationDidFinishLaunching() {
    const ZarnBundle bundle = ZarnBundle::main();
    const std::string name = applicationName(bundle);
    const ZarnAppVersion version = ZarnAppVersion::current(bundle, "1.0.0", "100");
    // The system actually running, not a fixed platform name.
    ZarnAppLogger::shared(name)->log(ZarnLogLevel::info, "lifecycle",
                                     launchMessage(name, version, ZarnFeedbackService::currentOSDescription()));
    // The 100 ms delay needs a running event loop and gives the host time to create its window; if
    // there is none by then, the call does nothing.
    QTimer::singleShot(100, [] { bringStudioWindowToFront(); });
}

bool ZarnAppActivationDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (hasVisibleWindows) bringStudioWindowToFront();
    else ZarnNotificationCenter::shared().post(std::string(reopenStudioWindowNotification));
    return true;
}

void ZarnAppActivationDelegate::bringStudioWindowToFront() {
    // Windows in the order the window system got them (hidden ones too), as only that list keeps
    // an order; a widget that never had a window of its own is no window of the program yet.
    const QWindowList order = QGuiApplication::topLevelWindows();
    std::vector<QWidget*> candidates;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The exact type test leaves out dialogs and tool windows, whose types differ from
        // Qt::Window. The handle is tested before it is looked up, since it is null until a native
        // window exists.
        if (widget->windowType() == Qt::Window && widget->windowHandle() && order.contains(widget->windowHandle())) {
            candidates.push_back(widget);
        }
    }
    const auto rank = [&order](QWidget* widget) { return order.indexOf(widget->windowHandle()); };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&rank](QWidget* left, QWidget* right) { return rank(left) < rank(right); });
    // front() on an empty list is undefined, so this return has to come first.
    if (candidates.empty()) return;
    QWidget* window = candidates.front();
    // show() would leave a minimised window minimised; showNormal() clears that state.
    if (window->isMinimized()) window->showNormal();
    else window->show();
    window->raise();
    window->activateWindow();
}
