#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"

class SorvikStudioViewActions;
class SorvikStudioViewModel;
class StudioSpinner;

// The pill shown in the middle of the studio window while a background job runs: white on a
// dark capsule, a spinner and "Processing audio DSP…", or while a bounce or stem export runs
// its progress ("Exporting… 42 %") over a thin bar, with Cancel while the export can stop.
// The pill itself takes no clicks: they reach the views beneath. Only Cancel does; it is a
// sibling laid over the pill's trailing end (a child would share the pill's transparency).
class SorvikBusyPill : public QWidget {
    Q_OBJECT
public:
    SorvikBusyPill(SorvikStudioViewModel& model, SorvikStudioViewActions& actions, QWidget* parent = nullptr);
    ~SorvikBusyPill() override;

    QString text() const { return text_; }
    std::optional<double> progress() const { return progress_; }
    StudioLabelButton* cancelButton() const { return cancel_; }
    QSize sizeHint() const override;

    // "Exporting… 42 %" in English, "Dışa aktarılıyor… %42" in Turkish.
    static QString progressText(double fraction, bool turkish);
    // Shows this state in place of the view model's until the model changes (screenshots pose it).
    void present(std::optional<double> progress, bool cancellable);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void placeCancel();

    SorvikStudioViewModel& model_;
    SorvikStudioViewActions& actions_;
    StudioSpinner* spinner_;
    QPointer<StudioLabelButton> cancel_;
    QString text_;
    std::optional<double> progress_;
    bool cancellable_ = false;
    SorvikViewConnections connections_;
};
