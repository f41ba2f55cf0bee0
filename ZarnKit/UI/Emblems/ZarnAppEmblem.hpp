#pragma once

#include <QWidget>

#include "ZarnKit/System/ZarnAppIdentity.hpp"

// An application's emblem in a square of `size` points: the white-glass image rendered at two
// pixels per point (cached) and scaled to the frame. As a template only its shape counts, filled
// with the widget's foreground colour.
class ZarnAppEmblem : public QWidget {
    Q_OBJECT
public:
    ZarnAppEmblem(ZarnAppIdentity app, double size, bool asTemplate, QWidget* parent = nullptr);

    ZarnAppIdentity app() const { return app_; }
    double emblemSize() const { return size_; }
    bool asTemplate() const { return asTemplate_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZarnAppIdentity app_;
    double size_;
    bool asTemplate_;
};
