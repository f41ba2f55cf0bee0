#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"
#include "ZarnKit/System/ZarnReleaseLogRecord.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

class QAbstractButton;
class QVBoxLayout;
class ZarnButton;

// Which version runs, what changed from release to release and what the program logged lately:
// a summary card, the release history (the bundled release log, else the caller's list) and the
// newest 120 log entries with a level filter, Refresh, Copy (250 lines, oldest first), Folder and
// Clear. With a close action it is the presented sheet (backdrop, header, Escape closes);
// without one it is only the cards, for embedding. Both lists load each time it is shown.
class ZarnVersionAndLogsView : public QWidget {
public:
    static constexpr int listedEntryLimit = 120;
    static constexpr int copiedEntryLimit = 250;

    ZarnVersionAndLogsView(std::string appName, ZarnAppVersion version, std::shared_ptr<ZarnAppLogger> logger,
                           ZarnProductPalette palette, ZarnLanguage language,
                           std::vector<ZarnReleaseLogRecord> fallbackReleases, std::function<void()> onClose,
                           QWidget* parent = nullptr);

    ZarnLogLevel selectedMinLevel() const noexcept { return selectedMinLevel_; }
    const std::vector<ZarnLogEntry>& entries() const noexcept { return entries_; }
    const std::vector<ZarnReleaseLogRecord>& releases() const noexcept { return releases_; }
    bool copiedToast() const noexcept { return copiedToast_; }

    QAbstractButton* levelButton(ZarnLogLevel level) const;
    ZarnButton* refreshButton() const noexcept { return refresh_; }
    ZarnButton* copyButton() const noexcept { return copy_; }
    ZarnButton* folderButton() const noexcept { return folder_; }
    ZarnButton* clearButton() const noexcept { return clear_; }
    QAbstractButton* closeButton() const noexcept { return close_; }

    // The time of day of an ISO 8601 timestamp: 8 characters after the first "T", else the first 8.
    static std::string timeColumnText(const std::string& timestamp);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadAll();
    void reloadEntries();
    void selectLevel(ZarnLogLevel level);
    void copyLog();
    void rebuildReleaseRows();
    void rebuildLogRows();
    QWidget* makeSummaryCard();
    QWidget* makeReleaseCard();
    QWidget* makeLogsCard();
    std::string text(const std::string& en, const std::string& tr) const;

    std::string appName_;
    ZarnAppVersion version_;
    std::shared_ptr<ZarnAppLogger> logger_;
    ZarnProductPalette palette_;
    ZarnLanguage language_;
    std::vector<ZarnReleaseLogRecord> fallbackReleases_;
    std::function<void()> onClose_;

    ZarnLogLevel selectedMinLevel_ = ZarnLogLevel::debug;
    std::vector<ZarnLogEntry> entries_;
    std::vector<ZarnReleaseLogRecord> releases_;
    bool copiedToast_ = false;

    QWidget* background_ = nullptr;
    QVBoxLayout* releaseRows_ = nullptr;
    QVBoxLayout* logRows_ = nullptr;
    std::vector<std::pair<ZarnLogLevel, QAbstractButton*>> levelButtons_;
    ZarnButton* refresh_ = nullptr;
    ZarnButton* copy_ = nullptr;
    ZarnButton* folder_ = nullptr;
    ZarnButton* clear_ = nullptr;
    QAbstractButton* close_ = nullptr;
};
