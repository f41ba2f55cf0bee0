#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"
#include "ZarnKit/Design/ZarnOceanDrift.hpp"
#include "ZarnKit/UI/Identity/ZarnBackdropEnvironment.hpp"

class QTimer;
class QWindow;

// The atmospheric backdrop: a palette's deep base gradient with four soft glow lobes laid out by an
// atmosphere, drifting slowly (ocean drift) while the motion gate is open. It draws at reduced
// resolution, steps the drift at a modest frame rate and stops whenever it cannot be seen or
// should keep still. Clicks pass through it.
//
// A drift frame does not repaint the widgets above it: they are kept as one premultiplied layer
// (the siblings stacked above the backdrop, with all their children), drawn again only where
// the window repainted since (any change of a translucent widget above repaints the backdrop
// beneath it; opaque widgets are left out, the window keeps their pixels). Each frame is the
// enlarged picture with that layer composed over it, written straight into the window's
// backing store and flushed. Where the store is no plain image at a whole number of pixels a
// point, frames go through an ordinary repaint.
class ZarnGroundBackground : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        ZarnProductPalette palette = ZarnProductPalette::deepCoral;
        ZarnBackgroundAtmosphere atmosphere = ZarnBackgroundAtmosphere::automatic;
        ZarnBackgroundMotion motion = ZarnBackgroundMotion::oceanDrift;
        double intensity = 1;
        bool showGrain = false;
        // A shift of the lobes in fractions of the canvas (x of the width, y of the height).
        QPointF focalShift;
        bool reduceMotion = false;
        bool operator==(const Configuration&) const = default;
    };

    static constexpr int framesPerSecond = 12;
    // The picture is drawn this many times smaller than the widget on each side, then enlarged.
    static constexpr int resolutionDivisor = 4;

    // The intensity is clamped to 0...1.35; reduced motion comes from the environment.
    ZarnGroundBackground(ZarnProductPalette palette, ZarnBackgroundAtmosphere atmosphere, ZarnBackgroundMotion motion,
                         double intensity, bool showGrain, QPointF focalShift, QWidget* parent = nullptr,
                         std::shared_ptr<ZarnBackdropEnvironment> environment = ZarnBackdropEnvironment::system());

    const Configuration& configuration() const { return config_; }
    // An equal configuration changes nothing; a new look redraws, a new motion restarts the drift.
    void setConfiguration(Configuration config);

    // The atmosphere the backdrop shows: `automatic` resolved with the running application's
    // bundle identifier.
    ZarnBackgroundAtmosphere resolvedAtmosphere() const;
    bool shouldRunMotion() const;
    // Starts or stops the drift to match the gate.
    void updateAnimationPlayback();
    bool isAnimating() const;
    // The seconds of drift shown (0 while at rest).
    double motionTime() const;
    // How often the look was drawn (for tests and the benchmark).
    int renderCount() const { return renderCount_; }
    // How many frames went straight to the window, and how many of the layer's pixels were drawn
    // again (for tests and the benchmark).
    int directFrameCount() const { return directFrames_; }
    long long layerPixelsDrawn() const { return layerPixels_; }

    // The lobes as laid out on a W x H canvas, each at its own peak for the intensity.
    struct LaidOutLobe {
        ZarnRegionalGlowLobe lobe;
        ZarnAtmosphereComposer::LobeFrame frame;
        double peak;
    };
    std::vector<LaidOutLobe> laidOutLobes(double width, double height) const;

    // For tests: the bundle identifier used to resolve `automatic` (default: the main bundle's).
    void setBundleIdentifierForTesting(std::optional<std::string> identifier);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderFrame();
    void presentFrame();
    bool composeOnWindow();
    void refreshLayer(const QRegion& visible, int scale);
    void ensureDisplay(const QRegion& region);
    void watchWindow();
    void startMotion();
    void stopMotion();

    Configuration config_;
    std::shared_ptr<ZarnBackdropEnvironment> environment_;
    std::optional<std::string> bundleIdentifier_;
    // The picture at a quarter of the size.
    QImage frame_;
    // The picture enlarged, filled in where paint events asked for it since the last frame.
    QImage display_;
    QRegion displayValid_;
    std::vector<std::uint32_t> enlargeScratch_;
    // The widgets stacked above, premultiplied, and where they painted since it was drawn.
    QImage layer_;
    QRegion layerStale_;
    int directFrames_ = 0;
    long long layerPixels_ = 0;
    QTimer* timer_;
    QElapsedTimer clock_;
    std::vector<std::vector<ZarnOceanDrift::Point>> paths_;
    QPointer<QWidget> watchedWindow_;
    QPointer<QWindow> watchedHandle_;
    QSize lastLaidOutSize_;
    int renderCount_ = 0;
};
