/*
 * Draws the pill that reports a running job and keeps its Cancel button laid over its trailing
 * end. A change of language, export progress or cancellability in the view model leads through
 * refresh() to present(), which stores the state, resizes the pill about its centre and repaints.
 * sizeHint() and paintEvent() measure with the same font and constants, so a change to one must be
 * matched in the other. The button is a separate widget, so event() re-places it whenever the pill
 * moves, resizes, shows, hides or changes its stacking.
 */
#include "SorvikApp/Views/Window/SorvikBusyPill.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewActions.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "SorvikApp/Views/Controls/StudioSpinner.hpp"
#include "SorvikApp/Views/Controls/StudioWidgets.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {
// present(), sizeHint(), placeCancel() and paintEvent() share these measures; the pill has no
// layout to keep them in step.
constexpr double horizontalPadding = 16;
constexpr double verticalPadding = 10;
constexpr double spacing = 8;
constexpr double spinnerSize = 14;
constexpr double barHeight = 3;
constexpr double barGap = 5;
// Wide enough that the bar reads as one while the percentage grows.
constexpr double minimumBarWidth = 140;
QFont pillFont() { return ZarnFonts::callout(QFont::Medium); }
} // namespace

SorvikBusyPill::SorvikBusyPill(SorvikStudioViewModel& model, SorvikStudioViewActions& actions, QWidget* parent)
    : QWidget(parent), model_(model), actions_(actions), spinner_(new StudioSpinner(spinnerSize, Qt::white, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With a parent the button becomes the pill's sibling, so the parent may delete it first; the
    // QPointer then clears itself.
    cancel_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false}, parent ? parent : this);
    cancel_->setLabelFont(ZarnFonts::system(11.5, QFont::DemiBold));
    cancel_->setLabelColor(Qt::white);
    cancel_->hide();
    // Asks for the stop and leaves the pill as it is: the look changes when the model reports new
    // progress or cancellability.
    connect(cancel_, &QAbstractButton::clicked, this, [this] { actions_.cancelExports(); });
    connections_.connect(model_.language.changed, [this](const ZarnLanguage&) { refresh(); });
    connections_.connect(model_.exportProgress.changed, [this](const std::optional<double>&) { refresh(); });
    connections_.connect(model_.isExportCancellable.changed, [this](bool) { refresh(); });
    refresh();
}

// A sibling would outlive the pill, so it goes here; deleting null is harmless if the parent was
// quicker.
SorvikBusyPill::~SorvikBusyPill() { delete cancel_.data(); }

QString SorvikBusyPill::progressText(double fraction, bool turkish) {
    // Rounds down, so 100 appears at a full 1.0 and not before: 0.426 gives 42 and 0.999 gives 99.
    const int percent = int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100));
    // arg() replaces %1 and leaves the other percent sign as text: 0.426 reads "%42" in Turkish
    // and "42%" in English.
    return turkish ? QStringLiteral("Dışa aktarılıyor… %%1").arg(percent)
                   : QStringLiteral("Exporting… %1%").arg(percent);
}

void SorvikBusyPill::refresh() { present(model_.exportProgress.get(), model_.isExportCancellable.get()); }

void SorvikBusyPill::present(std::optional<double> progress, bool cancellable) {
    const ZarnLanguage language = model_.language.get();
    progress_ = progress;
    // Without progress there is no bar and no Cancel, whatever the caller passes.
    cancellable_ = progress && cancellable;
    text_ = progress ? progressText(*progress, language == ZarnLanguage::tr)
                     : StudioWidgets::text("Processing audio DSP…", "Ses DSP işleniyor…", language);
    // The export sheet's word: one action, one word.
    cancel_->setText(StudioWidgets::text("Cancel", "Vazgeç", language));
    spinner_->setVisible(!progress);
    // Grows and shrinks about its centre, where the studio window placed it.
    const QPoint centre = geometry().center();
    // On the first call, from the constructor, neither attribute is set and the pill has no place
    // to keep; resize() then sets WA_Resized, so later calls recentre.
    const bool placed = testAttribute(Qt::WA_Resized) || testAttribute(Qt::WA_Moved);
    resize(sizeHint());
    if (placed) move(centre - QPoint(width() / 2, height() / 2));
    spinner_->move(int(horizontalPadding), (height() - spinner_->height()) / 2);
    placeCancel();
    update();
}

QSize SorvikBusyPill::sizeHint() const {
    const QFontMetricsF metrics(pillFont());
    double width = horizontalPadding * 2;
    double height = verticalPadding * 2;
    if (progress_) {
        width += std::max(minimumBarWidth, metrics.horizontalAdvance(text_));
        height += metrics.height() + barGap + barHeight;
        if (cancellable_) {
            const QSize button = cancel_->sizeHint();
            width += spacing + button.width();
            height = std::max(height, verticalPadding + button.height() + 0.0);
        }
    } else {
        width += spinnerSize + spacing + metrics.horizontalAdvance(text_);
        height += std::max(spinnerSize, metrics.height());
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void SorvikBusyPill::placeCancel() {
    if (!cancel_) return;
    // isVisible() is false until the pill is really on screen, so the Show event is what first
    // brings the button up.
    const bool shown = cancellable_ && isVisible();
    if (shown) {
        const QSize button = cancel_->sizeHint();
        const QPoint topLeft(width() - int(horizontalPadding / 2) - button.width(), (height() - button.height()) / 2);
        // mapTo() needs an ancestor, so the pill has to stay inside the widget that was given as
        // its parent.
        const QPoint origin = cancel_->parentWidget() == this ? topLeft : mapTo(cancel_->parentWidget(), topLeft);
        cancel_->setGeometry(QRect(origin, button));
        cancel_->raise();
    }
    cancel_->setVisible(shown);
}

bool SorvikBusyPill::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    // Raised above the views, Cancel stays above the pill.
    case QEvent::ZOrderChange:
        // Raising the button sends ZOrderChange to the button and not to the pill, so this does
        // not loop.
        placeCancel();
        break;
    default:
        break;
    }
    return handled;
}

void SorvikBusyPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), height() / 2.0,
                                  zarnQColor(ZarnColor::black(0.84)), zarnQColor(ZarnGlassTokens::borderSubtle));
    painter.setFont(pillFont());
    painter.setPen(Qt::white);
    if (!progress_) {
        const double x = horizontalPadding + spinnerSize + spacing;
        painter.drawText(QRectF(x, 0, width() - x - horizontalPadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text_);
        return;
    }
    const QFontMetricsF metrics(pillFont());
    const double column = std::max(minimumBarWidth, metrics.horizontalAdvance(text_));
    // Centres text and bar as one block, also when the button has made the pill taller.
    const double top = (height() - metrics.height() - barGap - barHeight) / 2;
    painter.drawText(QRectF(horizontalPadding, top, column + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text_);
    const QRectF bar(horizontalPadding, top + metrics.height() + barGap, column, barHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(zarnQColor(ZarnColor::white(0.18)));
    painter.drawPath(ZarnShapes::capsule(bar));
    const double filled = bar.width() * std::clamp(*progress_, 0.0, 1.0);
    if (filled > 0) {
        painter.setBrush(zarnQColor(ZarnGlassTokens::accentCyan));
        // A fill is at least as long as it is high, so it keeps its round ends: 1% of 140 is 1.4
        // and is drawn 3 wide.
        painter.drawPath(ZarnShapes::capsule(QRectF(bar.left(), bar.top(), std::max(filled, barHeight), barHeight)));
    }
}
