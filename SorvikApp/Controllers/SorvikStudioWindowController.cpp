#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/SorvikSheetPresenter.hpp"
#include "SorvikApp/Views/MasteringInspectorView.hpp"
#include "SorvikApp/Views/StudioTelemetryStripView.hpp"
#include "SorvikApp/Views/TransportMeterBarView.hpp"
#include "SorvikApp/Views/WaveformTimelineCanvasView.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"
#include "ZarnKit/UI/ZarnUnifiedTitlebar.hpp"

namespace {

// Until the studio's root view is linked in: transport bar, telemetry strip, the timeline with
// the toggled inspector beside it, and the sheets over them.
QWidget* interimRootView(SorvikStudioViewModel& viewModel) {
    const QColor accent = zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor());
    auto* root = new QWidget;
    // Opaque under the translucent views, so nothing of an earlier frame shows through.
    root->setAutoFillBackground(true);
    QPalette ground = root->palette();
    ground.setColor(QPalette::Window, QColor(18, 14, 20));
    root->setPalette(ground);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* inspector = new MasteringInspectorView(viewModel, accent);
    auto* transport = new TransportMeterBarView(
        viewModel, [inspector] { return inspector->isVisibleTo(inspector->parentWidget()); },
        [inspector](bool visible) { inspector->setVisible(visible); }, accent);
    layout->addWidget(transport);
    layout->addWidget(new StudioTelemetryStripView(viewModel, accent));
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new WaveformTimelineCanvasView(viewModel, accent), 1);
    row->addWidget(inspector);
    layout->addLayout(row, 1);
    new SorvikSheetPresenter(*root, viewModel);
    return root;
}

} // namespace

// Hides on close and keeps its frame in the shared defaults whenever it moves or resizes.
class SorvikStudioWindowController::StudioWindow : public QMainWindow {
public:
    StudioWindow() {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(300);
        QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
    }
    bool restoreFrame() {
        const auto saved = ZarnUserDefaults::shared().string(frameAutosaveName);
        if (!saved) return false;
        return restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    }
    void saveFrame() {
        if (isVisible()) ZarnUserDefaults::shared().set(frameAutosaveName, saveGeometry().toBase64().toStdString());
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        saveFrame();
        event->ignore();
        hide();
    }
    void moveEvent(QMoveEvent* event) override {
        saveTimer_.start();
        QMainWindow::moveEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        saveTimer_.start();
        QMainWindow::resizeEvent(event);
    }

private:
    QTimer saveTimer_;
};

SorvikStudioWindowController::SorvikStudioWindowController(SorvikStudioViewModel& viewModel, RootView rootView)
    : viewModel_(viewModel), rootView_(std::move(rootView)) {}

SorvikStudioWindowController::~SorvikStudioWindowController() { delete window_.data(); }

QMainWindow& SorvikStudioWindowController::ensureWindow() {
    if (window_) return *window_;
    auto* window = new StudioWindow;
    QWidget* root = rootView_ ? rootView_(viewModel_) : interimRootView(viewModel_);
    root->setMinimumSize(minimumWidth, minimumHeight);
    window->setCentralWidget(root);
    window->setWindowTitle(QString::fromUtf8(windowTitle));
    // The studio is dark whatever the desktop's theme.
    QPalette dark = window->palette();
    dark.setColor(QPalette::Window, QColor(18, 14, 20));
    dark.setColor(QPalette::WindowText, QColor(245, 245, 245));
    dark.setColor(QPalette::Base, QColor(30, 24, 32));
    dark.setColor(QPalette::Text, QColor(245, 245, 245));
    dark.setColor(QPalette::Button, QColor(40, 32, 44));
    dark.setColor(QPalette::ButtonText, QColor(245, 245, 245));
    window->setPalette(dark);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setMinimumSize(minimumWidth, minimumHeight);
    window->resize(contentWidth, contentHeight);
    zarnConfigureUnifiedTitlebar(*window, ZarnUnifiedTitlebarMode::unifiedHeader);
    if (!window->restoreFrame()) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            window->move(area.center() - QPoint(contentWidth / 2, contentHeight / 2));
        }
    }
    window_ = window;
    return *window;
}
