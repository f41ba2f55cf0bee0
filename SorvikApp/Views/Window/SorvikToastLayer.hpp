#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class ZarnToastBanner;

// The toast as the studio window shows it: the kit's banner, entering by rising from the
// window's bottom edge while it fades in, and leaving the same way back, over 0.2 s with ease
// in and out. The banner is painted from a snapshot so that the whole of it, shadow included,
// fades together. It takes no clicks.
class SorvikToastLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int motionMilliseconds = 200;

    SorvikToastLayer(const QString& message, bool isError, QWidget* parent);

    ZarnToastBanner* banner() const { return banner_; }
    double opacity() const { return opacity_; }
    bool isLeaving() const { return leaving_; }

    // Rises from `startY` to where `restY` says (asked on every step, so a resize of the window
    // meanwhile is followed) while fading in.
    void enter(int startY, std::function<int()> restY);
    // Sinks to `endY` while fading out, then deletes itself.
    void leave(int endY);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animate(int fromY, std::function<int()> toY, double fromOpacity, double toOpacity);

    ZarnToastBanner* banner_;
    QPixmap snapshot_;
    QVariantAnimation* motion_ = nullptr;
    double opacity_ = 0;
    bool leaving_ = false;
};
