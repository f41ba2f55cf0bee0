// CPU the animated backdrop costs: a 1280 x 780 window runs the studio's backdrop for a while
// with the motion gate open, then as long with it closed, and beside it a naive backdrop that
// repaints full-resolution radial gradients at 60 frames a second (what painting the lobes per
// frame would cost). Prints the CPU share of one core for each and the ratio.
//   bench_backdrop_cpu [seconds per run, default 10] [--ours-only]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"
#include "ZarnKit/UI/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"

namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the event loop for `seconds` and answers the CPU share of one core it took.
double cpuShareOver(double seconds) {
    const double cpuBefore = processSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return (processSeconds() - cpuBefore) / (double(wall.elapsed()) / 1000.0);
}

// The window's answers, with a switch for the exposure.
class BenchEnvironment : public ZarnBackdropEnvironment {
public:
    bool exposed = true;
    bool reduceMotion() const override { return false; }
    WindowState windowState(const QWidget& widget) const override {
        WindowState state = ZarnBackdropEnvironment::windowState(widget);
        state.hasWindow = true;
        state.visible = true;
        state.exposed = exposed;
        return state;
    }
};

// The peer: every frame, the four lobes as full-resolution radial gradients.
class NaiveBackdrop : public QWidget {
public:
    NaiveBackdrop() {
        auto* timer = new QTimer(this);
        timer->setInterval(1000 / 60);
        connect(timer, &QTimer::timeout, this, [this] { update(); });
        timer->start();
        clock_.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto palette = ZarnProductPalette(ZarnProductPalette::deepCoral).atmospherePalette();
        painter.fillRect(rect(), zarnQColor(palette.abyss()));
        const double t = double(clock_.elapsed()) / 1000.0;
        int index = 0;
        for (const auto& lobe : ZarnAtmosphereComposer::lobes(ZarnBackgroundAtmosphere::stageSpotlight)) {
            const auto moved = ZarnAtmosphereComposer::animatedLobe(lobe, index++, t, ZarnBackgroundMotion::oceanDrift);
            QRadialGradient glow(QPointF(0, 0), 1.0);
            const auto opacities = ZarnAtmosphereComposer::radialOpacities(moved.peakOpacity);
            const ZarnColor color = ZarnAtmosphereComposer::roleColor(palette, lobe.role);
            for (std::size_t stop = 0; stop < opacities.size(); ++stop) {
                glow.setColorAt(ZarnAtmosphereComposer::radialLocations[stop], zarnQColor(color.withAlpha(opacities[stop])));
            }
            painter.save();
            painter.translate(moved.center.x * width(), moved.center.y * height());
            painter.scale(moved.radiusX * width(), moved.radiusY * height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(QPointF(0, 0), 1.0, 1.0);
            painter.restore();
        }
    }

private:
    QElapsedTimer clock_;
};

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    QApplication application(argc, argv);

    auto environment = std::make_shared<BenchEnvironment>();
    QWidget window;
    window.resize(1280, 780);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* backdrop = new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                              ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(), nullptr,
                                              environment);
    layout->addWidget(backdrop);
    window.show();
    cpuShareOver(0.5);  // settle: exposure, first layout
    backdrop->updateAnimationPlayback();
    if (!backdrop->isAnimating()) {
        std::fprintf(stderr, "the backdrop did not start moving\n");
        return 1;
    }
    const int framesBefore = backdrop->renderCount();
    const double moving = cpuShareOver(seconds);
    const int frames = backdrop->renderCount() - framesBefore;

    environment->exposed = false;
    backdrop->updateAnimationPlayback();
    const int restBefore = backdrop->renderCount();
    const double resting = cpuShareOver(seconds);
    const int restFrames = backdrop->renderCount() - restBefore;
    window.hide();

    double naiveShare = 0;
    if (!(argc > 2 && std::string(argv[2]) == "--ours-only")) {
        NaiveBackdrop naive;
        naive.resize(1280, 780);
        naive.show();
        cpuShareOver(0.5);
        naiveShare = cpuShareOver(seconds);
    }

    std::printf("backdrop 1280x780, %.0f s each\n", seconds);
    std::printf("  ours, moving:        %6.2f %% of a core (%d frames, %.1f fps)\n", moving * 100, frames,
                frames / seconds);
    std::printf("  ours, gate closed:   %6.2f %% of a core (%d frames)\n", resting * 100, restFrames);
    std::printf("  naive, 60 fps:       %6.2f %% of a core\n", naiveShare * 100);
    std::printf("  ratio ours/naive:    %6.3f\n", naiveShare > 0 ? moving / naiveShare : 0.0);
    return 0;
}
