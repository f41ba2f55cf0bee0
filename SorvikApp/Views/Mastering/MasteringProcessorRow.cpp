/*
 * Lays out one processor's check box and value text above its slider, and dims the slider while
 * the processor is off. The row stores no settings: user input is passed on through onToggled and
 * onValueChanged, and the owner sets what is shown by calling present.
 */
#include "SorvikApp/Views/Mastering/MasteringProcessorRow.hpp"

#include <QPainter>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioCheckBox.hpp"
#include "SorvikApp/Views/Controls/StudioValueSlider.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

constexpr double offOpacity = 0.4;
// Given to the base slider as well as used for the painting, so both work with the same knob size.
constexpr double knobDiameter = 10;

// The studio's slider drawn at an opacity of its own: an opacity effect breaks rendering to
// images, so the row's dimming is painted.
class DimmableSlider : public StudioValueSlider {
public:
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity_);
        const double mid = height() / 2.0;
        // The knob's centre stays half a knob away from either end, so the knob is not clipped. A
        // slider 210 wide has a travel of 200; in a range of -36 to -6, the value -21 lies halfway
        // and puts the centre at 5 + 100 = 105. A widget narrower than the knob gets no travel
        // instead of a negative one.
        const double travel = std::max(0.0, width() - knobDiameter);
        const double span = maximum() - minimum();
        // An empty range would divide by zero; the knob then rests at the left end.
        const double knob = knobDiameter / 2 + travel * (span > 0 ? (value() - minimum()) / span : 0);
        const QRectF track(knobDiameter / 2, mid - 1.5, travel, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(zarnQColor(ZarnColor::white(0.14)));
        painter.drawRoundedRect(track, 1.5, 1.5);
        painter.setBrush(tint_);
        // The tinted part ends at the knob's centre, and the knob is painted afterwards to cover
        // that end.
        painter.drawRoundedRect(QRectF(track.left(), track.top(), knob - track.left(), 3), 1.5, 1.5);
        painter.setBrush(QColor(240, 240, 244));
        painter.setPen(QPen(zarnQColor(ZarnColor::black(0.25)), 0.5));
        painter.drawEllipse(QPointF(knob, mid), knobDiameter / 2 - 0.5, knobDiameter / 2 - 0.5);
    }

public:
    // paintEvent draws with this colour, so a new accent must be set here as well as through
    // setTint.
    QColor tint_;

private:
    double opacity_ = 1;
};

} // namespace

MasteringProcessorRow::MasteringProcessorRow(double lo, double hi, QColor accent, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto* header = new QHBoxLayout;
    checkBox_ = new StudioCheckBox(accent, InspectorParts::font(11, QFont::DemiBold), zarnQColor(ZarnGlassTokens::textPrimary));
    // The callback is looked up when the event comes, so the owner may assign it after
    // construction; without one the event is dropped.
    checkBox_->onToggled = [this](bool on) {
        if (onToggled) onToggled(on);
    };
    value_ = InspectorParts::label(InspectorParts::mono(10), zarnQColor(ZarnGlassTokens::textSecondary));
    header->addWidget(checkBox_);
    header->addStretch(1);
    header->addWidget(value_);
    layout->addLayout(header);

    auto* slider = new DimmableSlider;
    slider->tint_ = accent;
    slider_ = slider;
    slider_->setRange(lo, hi);
    slider_->setTint(accent);
    slider_->setKnobDiameter(knobDiameter);
    slider_->onValueChanged = [this](double value) {
        if (onValueChanged) onValueChanged(value);
    };
    layout->addWidget(slider_);
}

// The owner calls this with a complete state each time. While the processor is off, the slider is
// disabled but still shows its value.
void MasteringProcessorRow::present(const QString& title, const QString& valueText, bool isOn, double sliderValue) {
    checkBox_->setText(title);
    // A new title can need a different width, for example after a language change, so the layout
    // is told to ask for the size again.
    checkBox_->updateGeometry();
    checkBox_->setOn(isOn);
    value_->setText(valueText);
    slider_->setValue(sliderValue);
    slider_->setEnabled(isOn);
    sliderOpacity_ = isOn ? 1.0 : offOpacity;
    // The cast holds because the constructor puts a DimmableSlider into slider_; another slider
    // type there would break it.
    static_cast<DimmableSlider*>(slider_)->setOpacity(sliderOpacity_);
}
