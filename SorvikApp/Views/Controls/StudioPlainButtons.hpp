#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QSizeF>

#include <string>

// A plain button: its symbol only, no chrome (the header cell's plus, a row's remove cross).
class StudioSymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    StudioSymbolButton(std::string symbol, double points, QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbol_;
    double points_;
    QColor color_;
};

// The small mute / solo / arm button of a track header: a bold monospaced letter in a 22 x 19
// frame on a 4-point rounded rectangle, dark on the active colour while on, else textSecondary
// on surface2.
class TrackStateButton : public QAbstractButton {
    Q_OBJECT
public:
    TrackStateButton(const QString& title, QColor activeColor, QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return active_; }
    QSize sizeHint() const override { return QSize(22, 19); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor activeColor_;
    bool active_ = false;
};
