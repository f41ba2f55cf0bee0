#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SorvikApp/Views/Parts/SorvikViewConnections.hpp"
#include "SorvikApp/Views/Controls/StudioSegmentButton.hpp"
#include "SorvikCore/Models/SorvikExportFormat.hpp"
#include "ZarnKit/System/ZarnReleaseLogRecord.hpp"

class QAbstractButton;
class QComboBox;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class SorvikStudioViewModel;
class StudioSegmentButton;
class StudioSwitch;
class ZarnButton;
class ZarnGroundBackground;
class ZarnLanguagePicker;
class ZarnVersionAndLogsView;

// The two sheets the studio window presents while the view model's sheet flags are set. Each
// is made anew for one presentation, so its transient choices start from the defaults every
// time; `dismiss` is the presenter's close action (without one the sheet clears its own flag).
// Both are fixed-size, dark, over the deep-coral backdrop, and open with the same header row.

// How the whole timeline is bounced to one file: format, sample rate and the master chain.
// The sheet writes nothing; Export hands the three choices to the view model.
class SorvikExportSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSheetSize{500, 320};
    // The fixed rows of the rate picker (the same texts in every language).
    struct SampleRateRow {
        const char* text;
        double hertz;
    };
    static const std::vector<SampleRateRow>& sampleRateRows();

    explicit SorvikExportSheetView(SorvikStudioViewModel& viewModel, std::function<void()> dismiss = {},
                                   QWidget* parent = nullptr);
    ~SorvikExportSheetView() override;

    // The sheet's transient choices (one presentation).
    SorvikExportFormat selectedFormat() const { return selectedFormat_; }
    double selectedSampleRate() const { return selectedSampleRate_; }
    bool applyMastering() const { return applyMastering_; }

    QComboBox* formatPicker() const { return formatPicker_; }
    QComboBox* sampleRatePicker() const { return ratePicker_; }
    StudioSwitch* masteringSwitch() const { return masteringSwitch_; }
    QAbstractButton* closeButton() const { return close_; }
    ZarnButton* cancelButton() const { return cancel_; }
    ZarnButton* exportButton() const { return export_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* lengthLabel() const { return lengthValue_; }
    QLabel* loudnessLabel() const { return loudnessValue_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string text(const std::string& en, const std::string& tr) const;
    void refresh();
    void exportAudio();
    void close();

    SorvikStudioViewModel& viewModel_;
    std::function<void()> dismiss_;
    SorvikExportFormat selectedFormat_;
    double selectedSampleRate_;
    bool applyMastering_ = true;

    ZarnGroundBackground* background_;
    QLabel* title_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QLabel* formatTitle_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QLabel* rateTitle_ = nullptr;
    QComboBox* ratePicker_ = nullptr;
    StudioSwitch* masteringSwitch_ = nullptr;
    QLabel* lengthCaption_ = nullptr;
    QLabel* lengthValue_ = nullptr;
    QLabel* loudnessCaption_ = nullptr;
    QLabel* loudnessValue_ = nullptr;
    ZarnButton* cancel_ = nullptr;
    ZarnButton* export_ = nullptr;
    SorvikViewConnections connections_;
};

// The preferences: "General & Audio" (audio defaults, language, start-up options), each
// control writing its one field at once through the view model, and "Version & Logs" (the
// kit's version, release history and log view, embedded).
class SorvikSettingsSheetView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSheetSize{720, 540};
    struct SampleRateRow {
        const char* text;
        double hertz;
    };
    static const std::vector<SampleRateRow>& sampleRateRows();
    // The built-in release note shown when the bundle's release history has none for Sorvik.
    static const std::vector<ZarnReleaseLogRecord>& defaultReleaseRecords();

    explicit SorvikSettingsSheetView(SorvikStudioViewModel& viewModel, std::function<void()> dismiss = {},
                                     QWidget* parent = nullptr);
    ~SorvikSettingsSheetView() override;

    // 0: General & Audio; any other: Version & Logs.
    int selectedSection() const { return selectedSection_; }

    QAbstractButton* sectionButton(int section) const { return section == 0 ? generalSegment_ : versionSegment_; }
    QAbstractButton* closeButton() const { return close_; }
    QLabel* titleLabel() const { return title_; }
    QComboBox* sampleRatePicker() const { return ratePicker_; }
    QComboBox* exportFormatPicker() const { return formatPicker_; }
    ZarnLanguagePicker* languagePicker() const { return languagePicker_; }
    StudioSwitch* menuBarOnlySwitch() const { return menuBarSwitch_; }
    StudioSwitch* hideDockIconSwitch() const { return dockSwitch_; }
    // Present while Version & Logs is shown.
    ZarnVersionAndLogsView* versionView() const { return versionView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string text(const std::string& en, const std::string& tr) const;
    void selectSection(int section);
    void refreshValues();
    void retranslate();
    void rebuildLanguagePicker();
    void rebuildVersionView();
    void close();

    SorvikStudioViewModel& viewModel_;
    std::function<void()> dismiss_;
    int selectedSection_ = 0;
    bool retranslateQueued_ = false;

    ZarnGroundBackground* background_;
    QLabel* title_ = nullptr;
    StudioSegmentButton* generalSegment_ = nullptr;
    StudioSegmentButton* versionSegment_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* versionPage_ = nullptr;
    ZarnVersionAndLogsView* versionView_ = nullptr;
    QLabel* audioHeading_ = nullptr;
    QLabel* rateTitle_ = nullptr;
    QComboBox* ratePicker_ = nullptr;
    QLabel* formatTitle_ = nullptr;
    QComboBox* formatPicker_ = nullptr;
    QLabel* interfaceHeading_ = nullptr;
    QVBoxLayout* interfaceColumn_ = nullptr;
    ZarnLanguagePicker* languagePicker_ = nullptr;
    StudioSwitch* menuBarSwitch_ = nullptr;
    StudioSwitch* dockSwitch_ = nullptr;
    SorvikViewConnections connections_;
};
