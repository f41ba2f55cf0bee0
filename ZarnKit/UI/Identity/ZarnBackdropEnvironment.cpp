/*
 * Answers whether decorative motion should run, from the desktop's settings, the application's
 * state and the state of a widget's window. The reduced-motion answer is worked out once per
 * process, while the other two are asked afresh on each call. The methods are virtual, so a
 * substitute can give its own answers.
 */
#include "ZarnKit/UI/Identity/ZarnBackdropEnvironment.hpp"

#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>

#include "ZarnKit/UI/Chrome/ZarnWindowOcclusion.hpp"

namespace {

bool readReduceMotion() {
    // When set, the variable settles the matter in both directions: any value but 1 means full
    // motion, and no settings file is read.
    if (const char* forced = std::getenv("SORVIK_REDUCE_MOTION")) return std::strcmp(forced, "1") == 0;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* gtk : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        const QSettings settings(config + QLatin1String(gtk), QSettings::IniFormat);
        const QVariant animations = settings.value(QStringLiteral("Settings/gtk-enable-animations"));
        // The first file that holds the key decides, even when it leaves animations on; a missing
        // file or key moves on to the next source.
        if (animations.isValid()) {
            const QString value = animations.toString().trimmed().toLower();
            return value == QLatin1String("0") || value == QLatin1String("false");
        }
    }
    const QSettings kde(config + QLatin1String("/kdeglobals"), QSettings::IniFormat);
    const QVariant factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor"));
    // A missing value also converts to 0, so without the validity check every desktop lacking this
    // key would count as reduced.
    return factor.isValid() && factor.toDouble() == 0.0;
}

} // namespace

bool ZarnBackdropEnvironment::reduceMotion() const {
    // Shared by all instances; a setting changed while the program runs has no effect until the
    // next start.
    static const bool reduce = readReduceMotion();
    return reduce;
}

bool ZarnBackdropEnvironment::applicationHidden() const {
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    // An inactive application, one that has merely lost focus, does not count as hidden.
    return state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended;
}

ZarnBackdropEnvironment::WindowState ZarnBackdropEnvironment::windowState(const QWidget& widget) const {
    WindowState state;
    const QWidget* top = widget.window();
    const QWindow* handle = top ? top->windowHandle() : nullptr;
    state.hasWindow = handle != nullptr;
    // A top-level widget has no window handle until its native window is created; until then every
    // flag stays false.
    if (!state.hasWindow) return state;
    state.visible = top->isVisible() && widget.isVisible();
    state.minimized = top->isMinimized();
    // Qt counts a window that other windows cover entirely as exposed; the window system knows.
    state.exposed = handle->isExposed() && !ZarnWindowOcclusion::instance().isCovered(*handle);
    return state;
}

std::shared_ptr<ZarnBackdropEnvironment> ZarnBackdropEnvironment::system() {
    static const auto shared = std::make_shared<ZarnBackdropEnvironment>();
    return shared;
}
