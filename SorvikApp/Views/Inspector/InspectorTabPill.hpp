#pragma once

#include <QAbstractButton>
#include <QColor>

#include <string>

// One pill of the inspector's tab strip: a symbol over a one-line title, on a rounded
// rectangle lit with the accent while its tab is selected. A plain button without a bezel.
class InspectorTabPill : public QAbstractButton {
    Q_OBJECT
public:
    InspectorTabPill(std::string symbol, QColor accent, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    QColor accent_;
    bool selected_ = false;
};
