#pragma once

#include <memory>

class QWidget;

// What the backdrop's motion gate asks of the desktop and of its window. The default reads Qt and
// the desktop's settings; tests hand in a fake.
class ZarnBackdropEnvironment {
public:
    virtual ~ZarnBackdropEnvironment() = default;

    // The desktop asked for reduced motion (GTK's gtk-enable-animations=0, KDE's animation speed 0,
    // or SORVIK_REDUCE_MOTION=1), read once.
    virtual bool reduceMotion() const;
    virtual bool screenAsleep() const { return false; }
    // The application is hidden or suspended.
    virtual bool applicationHidden() const;
    virtual bool lowPowerMode() const { return false; }

    struct WindowState {
        bool hasWindow = false;
        bool visible = false;
        bool minimized = false;
        // Mapped and not entirely covered by other windows.
        bool exposed = false;
    };
    virtual WindowState windowState(const QWidget& widget) const;

    static std::shared_ptr<ZarnBackdropEnvironment> system();
};
