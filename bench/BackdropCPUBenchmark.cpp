// CPU the animated backdrop costs, in a window of 1280 x 780 and of 1920 x 1200: the studio's
// backdrop with the motion gate open, alone and with a column of glass cards and labels above
// it (what every studio window and sheet stands on it with), then with the gate closed; beside
// it a naive backdrop that repaints full-resolution radial gradients at 60 frames a second
// under the same cards (what painting the lobes per frame, with every view above repainted,
// would cost). Prints the CPU share of one core for each and the ratios.
//   bench_backdrop_cpu [seconds per run, default 10] [--ours-only]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "ZarnKit/Design/ZarnAtmosphereComposer.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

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
    explicit NaiveBackdrop(QWidget* parent) : QWidget(parent) {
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

// A window of the given size: a backdrop filling it and, when asked, a grid of glass cards with
// a few lines of text each over it, the way the studio's views stand on its backdrop.
struct Scene {
    QWidget window;
    QWidget* backdrop = nullptr;
    QWidget* column = nullptr;

    Scene(QSize size, const std::function<QWidget*(QWidget*)>& makeBackdrop, bool withViews) {
        window.resize(size);
        backdrop = makeBackdrop(&window);
        backdrop->setGeometry(window.rect());
        if (withViews) {
            column = new QWidget(&window);
            column->setAttribute(Qt::WA_TranslucentBackground);
            column->setGeometry(window.rect());
            auto* grid = new QGridLayout(column);
            grid->setContentsMargins(14, 14, 14, 14);
            grid->setSpacing(14);
            for (int row = 0; row < 4; ++row) {
                for (int columnIndex = 0; columnIndex < 4; ++columnIndex) {
                    auto* content = new QWidget;
                    auto* lines = new QVBoxLayout(content);
                    for (const char* text : {"Mastering Presets", "-16.2 LUFS  ·  TP -1.1 dBTP", "48 kHz · 3 tracks"}) {
                        auto* label = new QLabel(QString::fromUtf8(text));
                        label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 210)"));
                        lines->addWidget(label);
                    }
                    grid->addWidget(new ZarnGlassCard(12, 12, content), row, columnIndex);
                }
            }
        }
        window.show();
        cpuShareOver(0.5);  // settle: exposure, first layout, first frames
    }
};

struct Figures {
    double moving = 0, withViews = 0, resting = 0, naive = 0;
    int frames = 0, directFrames = 0;
    long long layerPixels = 0;
};

Figures measure(QSize size, double seconds, bool oursOnly) {
    Figures figures;
    auto environment = std::make_shared<BenchEnvironment>();
    const auto ours = [&](QWidget* parent) -> QWidget* {
        return new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                        ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(), parent, environment);
    };
    {
        Scene bare(size, ours, false);
        auto* backdrop = static_cast<ZarnGroundBackground*>(bare.backdrop);
        backdrop->updateAnimationPlayback();
        if (!backdrop->isAnimating()) {
            std::fprintf(stderr, "the backdrop did not start moving\n");
            std::exit(1);
        }
        const int before = backdrop->renderCount();
        figures.moving = cpuShareOver(seconds);
        figures.frames = backdrop->renderCount() - before;
        environment->exposed = false;
        backdrop->updateAnimationPlayback();
        figures.resting = cpuShareOver(seconds);
        environment->exposed = true;
    }
    {
        Scene layered(size, ours, true);
        auto* backdrop = static_cast<ZarnGroundBackground*>(layered.backdrop);
        backdrop->updateAnimationPlayback();
        const int direct = backdrop->directFrameCount();
        const long long layer = backdrop->layerPixelsDrawn();
        figures.withViews = cpuShareOver(seconds);
        figures.directFrames = backdrop->directFrameCount() - direct;
        figures.layerPixels = backdrop->layerPixelsDrawn() - layer;
    }
    if (!oursOnly) {
        Scene naive(size, [](QWidget* parent) { return new NaiveBackdrop(parent); }, true);
        figures.naive = cpuShareOver(seconds);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const bool oursOnly = argc > 2 && std::string(argv[2]) == "--ours-only";
    QApplication application(argc, argv);

    for (const QSize size : {QSize(1280, 780), QSize(1920, 1200)}) {
        const Figures figures = measure(size, seconds, oursOnly);
        std::printf("backdrop %dx%d, %.0f s each\n", size.width(), size.height(), seconds);
        std::printf("  ours, moving, alone:          %6.2f %% of a core (%d frames, %.1f fps)\n", figures.moving * 100,
                    figures.frames, figures.frames / seconds);
        std::printf("  ours, moving, glass above:    %6.2f %% of a core (%d frames straight to the window, "
                    "%lld layer pixels drawn again)\n",
                    figures.withViews * 100, figures.directFrames, figures.layerPixels);
        std::printf("  ours, gate closed:            %6.2f %% of a core\n", figures.resting * 100);
        if (!oursOnly) {
            std::printf("  naive, 60 fps, glass above:   %6.2f %% of a core\n", figures.naive * 100);
            std::printf("  ratio ours/naive (glass):     %6.3f\n", figures.naive > 0 ? figures.withViews / figures.naive : 0.0);
        }
    }
    return 0;
}
