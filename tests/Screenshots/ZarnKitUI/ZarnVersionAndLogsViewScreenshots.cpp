/*
 * Registers three screenshots: the version and logs view with sample data, the same view with
 * nothing to list, and the version badge button. Each builder makes its own logger through
 * sampleLogger, which writes into one fixed scratch folder and empties it first. Version 1.4.2
 * with build 105 is repeated in the views, the logger and the newest sample release, so these have
 * to be changed together.
 */
#include <QDir>

#include <filesystem>

#include "Platform/Log/ZarnSystemLog.hpp"
#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionBadgeButton.hpp"

namespace {

// Reports every type as disabled and drops what is written, so the sample entries don't reach the
// machine's system log.
struct SilentSink : ZarnSystemLogSink {
    bool isEnabled(ZarnSystemLogType) const override { return false; }
    void write(std::string_view, std::string_view, ZarnSystemLogType, std::string_view) override {}
};

// A logger in a scratch folder with a few entries of every level.
std::shared_ptr<ZarnAppLogger> sampleLogger() {
    const auto folder = std::filesystem::path(QDir::tempPath().toStdString()) / "sorvik-shot-logs";
    // The folder has the same name on each call, so entries of an earlier builder or run would
    // otherwise add up in the picture.
    std::filesystem::remove_all(folder);
    auto logger = std::make_shared<ZarnAppLogger>("Sorvik", folder, ZarnAppLogger::defaultMaxFileBytes, 5,
                                                  [] { return ZarnAppVersion{"1.4.2", "105"}; },
                                                  std::make_shared<SilentSink>());
    logger->info("Studio window opened", "lifecycle");
    logger->debug("Audio device: default (48000 Hz, 2 channels)", "audio");
    logger->info("Imported Episode_12_raw.wav (00:48:12)", "import");
    logger->warn("Input level clipped 3 times in the last take", "recording");
    logger->error("Export failed: the destination folder is read-only", "export");
    logger->info("Autosaved project", "lifecycle");
    return logger;
}

// Two releases, newest first. The newer one carries Turkish texts beside the English ones and
// matches the version the views are given.
std::vector<ZarnReleaseLogRecord> sampleReleases() {
    ZarnReleaseLogRecord current;
    current.timestamp = "2025-03-01T10:00:00Z";
    current.app = "Sorvik";
    current.toVersion = "1.4.2";
    current.toBuild = 105;
    current.bumpKind = "patch";
    current.section = "Fixed";
    current.summary = "Loudness meter follows the mastering preset";
    current.summaryI18n["tr"] = "Ses yüksekliği ölçeri mastering ön ayarını izler";
    current.details = {"True peak shown with one decimal", "Export keeps chapter markers"};
    current.detailsI18n["tr"] = {"Gerçek tepe tek ondalıkla gösterilir", "Dışa aktarma bölüm işaretlerini korur"};
    ZarnReleaseLogRecord first;
    first.timestamp = "2025-01-15T09:00:00Z";
    first.app = "Sorvik";
    first.toVersion = "1.4.0";
    first.toBuild = 100;
    first.bumpKind = "minor";
    first.section = "Added";
    // This record has no Turkish summary and no details, so the sample also covers a release
    // without them.
    first.summary = "Chapters export in five formats";
    return {current, first};
}

std::unique_ptr<QWidget> presented() {
    return std::make_unique<ZarnVersionAndLogsView>("Sorvik", ZarnAppVersion{"1.4.2", "105"}, sampleLogger(),
                                                    ZarnProductPalette::deepCoral, ZarnLanguage::current(),
                                                    sampleReleases(), [] {});
}

// The empty state: the sample entries are cleared again before the view gets the logger, the
// release list is empty, and nullptr stands where the presented view gets a callback.
std::unique_ptr<QWidget> embedded() {
    auto logger = sampleLogger();
    logger->clear();
    return std::make_unique<ZarnVersionAndLogsView>("Sorvik", ZarnAppVersion{"1.4.2", "105"}, logger,
                                                    ZarnProductPalette::deepCoral, ZarnLanguage::current(),
                                                    std::vector<ZarnReleaseLogRecord>{}, nullptr);
}

std::unique_ptr<QWidget> badge() {
    return std::make_unique<ZarnVersionBadgeButton>("Sorvik", ZarnAppVersion{"1.4.2", "105"}, sampleLogger(),
                                                    ZarnProductPalette::deepCoral, ZarnLanguage::current(), false,
                                                    true);
}

const sorvik::screenshots::Registration sheet{{"version-and-logs", "presented", presented, QSize(760, 900), {"en", "tr"}, {}}};
const sorvik::screenshots::Registration empty{{"version-and-logs", "embedded-empty", embedded, QSize(720, 520), {"en", "tr"}, {}}};
// QSize() is Qt's invalid size, so unlike the two views above the button is registered without
// dimensions of its own.
const sorvik::screenshots::Registration button{{"version-badge-button", "with-feedback", badge, QSize(), {"en", "tr"}, {}}};

} // namespace
