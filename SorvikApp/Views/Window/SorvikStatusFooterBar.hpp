#pragma once

#include <QColor>
#include <QWidget>

#include <string>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikCore/Models/LoudnessMeasurement.hpp"
#include "SorvikCore/Models/SorvikComplianceDoctorReport.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QLabel;
class InspectorElidedText;
class SorvikStudioViewActions;
class SorvikStudioViewModel;
class StudioLabelButton;
class StudioSpinner;

// The studio window's persistent status line: a spinner while the doctor or a job runs, else
// the status symbol; the latest message (or the ready line with the master's loudness) cut to
// one line; the message's time; "Not saved" while autosaves fail; the broadcast doctor's score;
// and the FFmpeg-metadata copy and doctor buttons, which always stay whole.
class SorvikStatusFooterBar : public QWidget {
    Q_OBJECT
public:
    SorvikStatusFooterBar(SorvikStudioViewModel& model, SorvikStudioViewActions& actions, QColor accent,
                          QWidget* parent = nullptr);

    // "Ready — -16.2 LUFS · -1.1 dBTP · CLI: sorvik" ("Hazır — ..." in Turkish).
    static std::string readyLine(const LoudnessMeasurement& loudness, ZarnLanguage language);
    // Green for a passed report, red for a failed critical one, amber otherwise.
    static QColor scoreColor(const SorvikComplianceDoctorReport& report);
    // The time of day in the user's locale, with seconds and without the date.
    static QString timeOfDay(std::chrono::system_clock::time_point moment);

    StudioSpinner* spinner() const { return spinner_; }
    // The status symbol's name, or empty while the spinner shows.
    std::string shownSymbol() const;
    QColor symbolColor() const;
    InspectorElidedText* statusText() const { return status_; }
    QLabel* timestamp() const { return timestamp_; }
    QLabel* score() const { return score_; }
    // Shown while the last autosave failed; its tool tip gives the reason.
    QLabel* unsavedBadge() const { return unsaved_; }
    StudioLabelButton* copyButton() const { return copy_; }
    StudioLabelButton* doctorButton() const { return doctor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    SorvikStudioViewModel& model_;
    SorvikStudioViewActions& actions_;
    QColor accent_;
    StudioSpinner* spinner_;
    class FooterSymbol* symbol_;
    InspectorElidedText* status_;
    QLabel* timestamp_;
    QLabel* unsaved_;
    QLabel* score_;
    StudioLabelButton* copy_;
    StudioLabelButton* doctor_;
    SorvikViewConnections connections_;
};
