#pragma once

#include <QWidget>

class QLayout;

// A glass card: its content padded on all four edges, on a continuous rounded rectangle filled
// with surface1 and a 1-point subtle inner border. Translucent: what lies behind shows through.
class ZarnGlassCard : public QWidget {
    Q_OBJECT
public:
    // The card takes the content (may be null: an empty card) as its child.
    ZarnGlassCard(double padding, double cornerRadius, QWidget* content, QWidget* parent = nullptr);
    // The content as a layout, set on a plain content widget.
    ZarnGlassCard(double padding, double cornerRadius, QLayout* contentLayout, QWidget* parent = nullptr);

    double padding() const { return padding_; }
    double cornerRadius() const { return cornerRadius_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double padding_;
    double cornerRadius_;
    QWidget* content_;
};
