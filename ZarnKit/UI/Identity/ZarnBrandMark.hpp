#pragma once

#include <QWidget>

#include <optional>
#include <variant>

#include "ZarnKit/System/ZarnAppIdentity.hpp"

class QPainter;

// What a brand mark shows: a given application's emblem, the running application's, or the
// maker's suite mark alone.
struct ZarnBrandMarkStyle {
    struct CurrentApp {
        bool operator==(const CurrentApp&) const = default;
    };
    struct TindralSuite {
        bool operator==(const TindralSuite&) const = default;
    };
    std::variant<ZarnAppIdentity, CurrentApp, TindralSuite> value;

    static ZarnBrandMarkStyle app(ZarnAppIdentity identity) { return {identity}; }
    static ZarnBrandMarkStyle currentApp() { return {CurrentApp{}}; }
    static ZarnBrandMarkStyle tindralSuite() { return {TindralSuite{}}; }
};

// Who made a screen: an application's emblem, locked up with the suite mark from 18 points on (or
// as `showSuiteMark` forces), or the suite mark alone.
class ZarnBrandMark : public QWidget {
    Q_OBJECT
public:
    static constexpr double automaticLockupMinSize = 18;
    // The suite mark's side in a lockup: 1.18 times the emblem, rounded up to a whole point.
    static double suiteMarkSize(double size);

    ZarnBrandMark(double size, ZarnBrandMarkStyle style, std::optional<bool> showSuiteMark, QWidget* parent = nullptr);

    bool rendersSuiteLockup() const;
    // The application whose emblem shows, if any (`currentApp` resolved when built).
    std::optional<ZarnAppIdentity> shownApp() const { return app_; }

    // Lockup metrics: spacing max(round(0.24 size), 5) and a divider max(round(0.62 size), 12) high.
    double lockupSpacing() const;
    double dividerHeight() const;

    QSize sizeHint() const override;

    // The suite mark stretched to `rect` (its geometry scales apart in x and y).
    static void paintSuiteMark(QPainter& painter, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
    ZarnBrandMarkStyle style_;
    std::optional<bool> showSuiteMark_;
    std::optional<ZarnAppIdentity> app_;
};
