/*
 * Builds the studio window's content and keeps it in step with the view model. The constructor
 * stacks a backdrop, a column of bars and timeline, and a busy pill, then connects the model's
 * busy, toast and sheet values to handlers and applies what was already set. Sheets run in a loop:
 * a model flag opens a dialog, and a dialog that finishes clears the flag, whose change then
 * removes the dialog. Backdrop, column, pill and toast lie outside any layout, so a resize places
 * them by hand. The model is held by reference and must outlive the view.
 */
#include "SorvikApp/Views/Window/MainSorvikStudioView.hpp"

#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"
#include "SorvikApp/Views/Window/SorvikBusyPill.hpp"
#include "SorvikApp/Views/Window/SorvikSheetsView.hpp"
#include "SorvikApp/Views/Window/SorvikStatusFooterBar.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewModelActions.hpp"
#include "SorvikApp/Views/Transport/StudioTelemetryStripView.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "SorvikApp/Views/Transport/TransportMeterBarView.hpp"
#include "SorvikApp/Views/Timeline/WaveformTimelineCanvasView.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedTitlebar.hpp"

namespace {

QColor accent() { return zarnQColor(ZarnProductPalette(ZarnProductPalette::deepCoral).accentColor()); }

// The studio's own sheets; their close buttons clear the flag that presents them.
MainSorvikStudioView::SheetFactories studioSheets() {
    // The close callback only clears the model's flag; the dialog itself goes when presentSheet()
    // hears of that change.
    MainSorvikStudioView::SheetFactories sheets;
    sheets.exportSheet = [](SorvikStudioViewModel& model, QDialog& sheet) -> QWidget* {
        return new SorvikExportSheetView(model, [&model] { model.isExportSheetPresented.set(false); }, &sheet);
    };
    sheets.settingsSheet = [](SorvikStudioViewModel& model, QDialog& sheet) -> QWidget* {
        return new SorvikSettingsSheetView(model, [&model] { model.isSettingsSheetPresented.set(false); }, &sheet);
    };
    return sheets;
}

} // namespace

MainSorvikStudioView::MainSorvikStudioView(SorvikStudioViewModel& model, SheetFactories sheets, QWidget* parent)
    : QWidget(parent),
      model_(model),
      actions_(std::make_unique<SorvikStudioViewModelActions>(model)),
      sheets_(std::move(sheets)) {
    const SheetFactories own = studioSheets();
    // Each factory is filled in separately, so a caller may replace one sheet and leave the other
    // empty to get the studio's own.
    if (!sheets_.exportSheet) sheets_.exportSheet = own.exportSheet;
    if (!sheets_.settingsSheet) sheets_.settingsSheet = own.settingsSheet;
    const QColor tint = accent();
    // Created before the column, so it lies beneath it: Qt stacks later siblings on top.
    backdrop_ = new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                         ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(0, 0), this);
    backdrop_->setAttribute(Qt::WA_TransparentForMouseEvents);

    column_ = new QWidget(this);
    column_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The bar reads and sets the inspector flag through these callbacks, so layoutState_ stays the
    // one place that holds it.
    transport_ = new TransportMeterBarView(
        model_, [this] { return layoutState_.isInspectorVisible; }, [this](bool visible) { setInspectorVisible(visible); },
        tint);
    telemetry_ = new StudioTelemetryStripView(model_, tint);
    timeline_ = new WaveformTimelineCanvasView(model_, tint, 212, 28, 92);
    timeline_->setMinimumWidth(timelineMinimumWidth);
    timeline_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(transport_);
    column->addWidget(InspectorParts::divider(Qt::Horizontal));
    column->addWidget(telemetry_);
    column->addWidget(InspectorParts::divider(Qt::Horizontal));
    workRow_ = new QHBoxLayout;
    workRow_->setSpacing(0);
    workRow_->addWidget(timeline_, 1);
    inspectorDivider_ = InspectorParts::divider(Qt::Vertical);
    workRow_->addWidget(inspectorDivider_);
    column->addLayout(workRow_, 1);
    column->addWidget(InspectorParts::divider(Qt::Horizontal));
    footer_ = new SorvikStatusFooterBar(model_, *actions_, tint);
    column->addWidget(footer_);

    busy_ = new SorvikBusyPill(model_, *actions_, this);
    busy_->setVisible(model_.isBusy.get());

    connections_.connect(model_.isBusy.changed, [this](bool busy) {
        busy_->setVisible(busy);
        busy_->raise();
    });
    connections_.connect(model_.toastMessage.changed, [this](const std::optional<std::string>& message) { showToast(message); });
    connections_.connect(model_.isExportSheetPresented.changed, [this](bool shown) { presentSheet(exportSheet_, shown, true); });
    connections_.connect(model_.isSettingsSheetPresented.changed,
                         [this](bool shown) { presentSheet(settingsSheet_, shown, false); });

    // Creates the inspector too, so it has to come after the bar, the row and the divider it
    // touches.
    setInspectorVisible(true);
    // The header bar's leading clearance follows the window's title bar.
    zarnUnifiedTitlebarWindow(*this, ZarnUnifiedTitlebarMode::unifiedHeader, ZarnUnifiedTitlebarMetrics::fullscreenLeadingMargin,
                              ZarnUnifiedTitlebarMetrics::trafficLightGap);
    // A value set before the connections were made sends no change here, so a waiting toast or
    // sheet is shown now.
    if (model_.toastMessage.get()) showToast(model_.toastMessage.get());
    if (model_.isExportSheetPresented.get()) presentSheet(exportSheet_, true, true);
    if (model_.isSettingsSheetPresented.get()) presentSheet(settingsSheet_, true, false);
}

MainSorvikStudioView::~MainSorvikStudioView() {
    // Disconnected first, so a model change during teardown can't reach a handler that uses
    // deleted widgets.
    connections_.clear();
    delete exportSheet_;
    delete settingsSheet_;
    // The views listen to the model and call the actions: they go first.
    delete column_;
    column_ = nullptr;
    inspector_ = nullptr;
}

// Creates the inspector on show and discards it on hide, rather than just toggling visibility.
// Repeating the current value creates nothing new, but still updates the divider and the button.
void MainSorvikStudioView::setInspectorVisible(bool visible) {
    // Stored before the refresh below, since the bar's button reads it back through its callback.
    layoutState_.isInspectorVisible = visible;
    if (visible && !inspector_) {
        inspector_ = new MasteringInspectorView(model_, accent());
        inspector_->setFixedWidth(MasteringInspectorView::fixedWidth);
        inspector_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        workRow_->addWidget(inspector_);
    } else if (!visible && inspector_) {
        // Discarded with its transient texts; a later one starts afresh.
        inspector_->hide();
        // Deferred, because the request may come from an event still being handled; hiding first
        // frees its room at once.
        inspector_->deleteLater();
        inspector_ = nullptr;
    }
    inspectorDivider_->setVisible(visible);
    transport_->refreshInspectorButton();
}

void MainSorvikStudioView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    backdrop_->setGeometry(rect());
    column_->setGeometry(rect());
    layoutOverlays();
}

QRect MainSorvikStudioView::toastRect(const QSize& size) const {
    // The banner's shadow may reach into the bottom padding; its capsule sits 20 points up.
    const int bottomShadow = ZarnToastBanner::shadowMargins().bottom();
    // A 1000 by 700 window and a 300 by 60 layer with a 12 pixel shadow give x = 350 and y = 700 -
    // 20 - 60 + 12 = 632.
    return QRect((width() - size.width()) / 2, height() - toastBottomPadding - size.height() + bottomShadow, size.width(),
                 size.height());
}

void MainSorvikStudioView::layoutOverlays() {
    const QSize pill = busy_->sizeHint();
    busy_->setGeometry((width() - pill.width()) / 2, (height() - pill.height()) / 2, pill.width(), pill.height());
    busy_->raise();
    if (toast_) {
        const QRect rest = toastRect(toast_->size());
        // Sideways at once; upright the rising banner keeps its own course.
        toast_->move(rest.x(), toast_->opacity() < 1 ? toast_->y() : rest.y());
        toast_->raise();
    }
}

void MainSorvikStudioView::showToast(const std::optional<std::string>& message) {
    if (toast_) {
        // toast_ is emptied before the old layer leaves, so layoutOverlays() no longer moves it
        // and the new toast can rise meanwhile.
        SorvikToastLayer* leaving = toast_;
        toast_ = nullptr;
        leaving->leave(height());
    }
    if (!message) return;
    auto* layer = new SorvikToastLayer(QString::fromStdString(*message), model_.toastIsError.get(), this);
    toast_ = layer;
    const QRect rest = toastRect(layer->size());
    layer->setGeometry(rest);
    layer->show();
    layer->raise();
    layer->enter(height(), [this, layer] { return toastRect(layer->size()).y(); });
}

void MainSorvikStudioView::presentSheet(QPointer<QDialog>& sheet, bool presented, bool isExport) {
    if (!presented) {
        if (sheet) {
            // The pointer is cleared first and the dialog hidden rather than closed: hide() emits
            // no finished signal, so the flag isn't written again. Deletion is deferred because
            // the call may come from a button inside this very dialog.
            QDialog* closing = sheet;
            sheet = nullptr;
            closing->hide();
            closing->deleteLater();
        }
        return;
    }
    if (sheet) return;
    // A sheet of the window: frameless, its content's size, near the top of the window.
    auto* dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // A hairline edge sets the sheet off the window behind it.
    dialog->setAutoFillBackground(true);
    QPalette edge = dialog->palette();
    edge.setColor(QPalette::Window, QColor(78, 64, 84));
    dialog->setPalette(edge);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(1, 1, 1, 1);
    const auto& factory = isExport ? sheets_.exportSheet : sheets_.settingsSheet;
    QWidget* content = factory(model_, *dialog);
    layout->addWidget(content);
    // Content with equal minimum and maximum sizes is taken as fixed; otherwise its hint counts.
    // The dialog adds 2 for the one pixel edges, so 560 by 420 becomes 562 by 422, and
    // expandedTo() keeps an empty or invalid hint at 1 by 1 or more.
    const QSize size = content->minimumSize() == content->maximumSize() ? content->minimumSize() : content->sizeHint();
    dialog->setFixedSize(size.expandedTo(QSize(1, 1)) + QSize(2, 2));
    dialog->setWindowTitle(isExport ? StudioWidgets::text("Export", "Dışa Aktar", model_.language.get())
                                    : StudioWidgets::text("Settings", "Ayarlar", model_.language.get()));
    // Centred across the host and 40 below its top; with no visible host the position is left to
    // Qt and the window system.
    if (QWidget* host = window(); host && host->isVisible()) {
        const QRect frame = host->geometry();
        dialog->move(frame.center().x() - dialog->width() / 2, frame.top() + 40);
    }
    // Dismissed by the system (Escape) or by itself: the flag follows.
    connect(dialog, &QDialog::finished, this, [this, isExport] {
        if (isExport)
            model_.isExportSheetPresented.set(false);
        else
            model_.isSettingsSheetPresented.set(false);
    });
    // Stored before opening, so a second request arriving while it opens finds it and returns.
    sheet = dialog;
    dialog->open();
}
