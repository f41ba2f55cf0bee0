/*
 * Shows a rounded pill with a spinner and a translated busy text. The constructor and each
 * language change run relabel, which picks the text, sizes the pill to it and places the spinner.
 * Painting uses the same paddings and font as the size hint, so the two have to change together.
 */
#include "SorvikApp/Views/SorvikBusyPill.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/StudioSpinner.hpp"
#include "SorvikApp/Views/StudioWidgets.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/ZarnFonts.hpp"
#include "ZarnKit/UI/ZarnQtColor.hpp"
#include "ZarnKit/UI/ZarnShapes.hpp"

namespace {
constexpr double horizontalPadding = 16;
constexpr double verticalPadding = 10;
constexpr double spacing = 8;
constexpr double spinnerSize = 14;
QFont pillFont() { return ZarnFonts::callout(QFont::Medium); }
} // namespace

SorvikBusyPill::SorvikBusyPill(SorvikStudioViewModel& model, QWidget* parent)
    : QWidget(parent), model_(model), spinner_(new StudioSpinner(spinnerSize, Qt::white, this)) {
    // Mouse events pass the pill and its spinner by and reach the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connections_.connect(model_.language.changed, [this](const ZarnLanguage&) { relabel(); });
    relabel();
}

void SorvikBusyPill::relabel() {
    text_ = StudioWidgets::text("Processing audio DSP…", "Ses DSP işleniyor…", model_.language.get());
    // The text must be set first, because the hint measures it, and the spinner is centred
    // afterwards in the new height.
    resize(sizeHint());
    spinner_->move(int(horizontalPadding), (height() - spinner_->height()) / 2);
    // A new text of equal size causes no resize, so the repaint is requested explicitly.
    update();
}

QSize SorvikBusyPill::sizeHint() const {
    const QFontMetricsF metrics(pillFont());
    const double width = horizontalPadding * 2 + spinnerSize + spacing + metrics.horizontalAdvance(text_);
    const double height = verticalPadding * 2 + std::max(spinnerSize, metrics.height());
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void SorvikBusyPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // A radius of half the height makes both ends semicircles.
    ZarnShapes::paintGlassSurface(painter, QRectF(rect()), height() / 2.0, zarnQColor(ZarnColor::black(0.84)),
                                  zarnQColor(ZarnGlassTokens::borderSubtle));
    painter.setFont(pillFont());
    painter.setPen(Qt::white);
    const double x = horizontalPadding + spinnerSize + spacing;
    // Text 120.4 wide gives a pill of 175 and a text area of 122, a little more than needed.
    painter.drawText(QRectF(x, 0, width() - x - horizontalPadding + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
}
