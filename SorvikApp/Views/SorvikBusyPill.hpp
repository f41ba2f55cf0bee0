#pragma once

#include <QWidget>

#include "SorvikApp/Views/SorvikViewConnections.hpp"

class SorvikStudioViewModel;
class StudioSpinner;

// The pill shown in the middle of the studio window while a background job runs: a spinner and
// "Processing audio DSP…" in white on a dark capsule. It takes no clicks: they reach the views
// beneath.
class SorvikBusyPill : public QWidget {
    Q_OBJECT
public:
    explicit SorvikBusyPill(SorvikStudioViewModel& model, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relabel();

    SorvikStudioViewModel& model_;
    StudioSpinner* spinner_;
    QString text_;
    SorvikViewConnections connections_;
};
