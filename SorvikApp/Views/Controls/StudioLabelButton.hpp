#pragma once

#include <QColor>
#include <QFont>
#include <QSizeF>

#include <optional>

#include "ZarnKit/UI/Controls/ZarnButton.hpp"

// A kit button whose label carries its own font (the kit's label font) and colour, as the studio's toolbars set them
// per button, and optionally a fixed frame for a symbol-only label. Surface, press and hit area
// are the kit's.
class StudioLabelButton : public ZarnButton {
    Q_OBJECT
public:
    StudioLabelButton(const QString& title, ZarnButtonStyle style, QWidget* parent = nullptr);

    // None: the style's own text colour.
    void setLabelColor(std::optional<QColor> color);
    std::optional<QColor> labelColor() const { return labelColor_; }
    // The label's frame inside the padding; none: the label's natural size.
    void setLabelFrame(std::optional<QSizeF> frame);
    // Drawn at this opacity when disabled (over what the disabled style does); 1 = none extra.
    void setDisabledOpacity(double opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF labelSize() const;
    double symbolSize() const;

    std::optional<QColor> labelColor_;
    std::optional<QSizeF> labelFrame_;
    double disabledOpacity_ = 1.0;
};
