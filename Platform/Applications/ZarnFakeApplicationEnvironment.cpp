/*
 * Stands in for the desktop with plain containers: the setters fill what the queries answer, while
 * activate() and open() append to logs that a test reads back. One mutex covers all of it, and the
 * getters return copies, so a test can inspect a result while other threads go on calling.
 */
#include "Platform/Applications/ZarnFakeApplicationEnvironment.hpp"

std::vector<ZarnRunningApplication> ZarnFakeApplicationEnvironment::runningApplications() const {
    std::lock_guard lock(mutex_);
    return running_;
}

std::optional<std::filesystem::path> ZarnFakeApplicationEnvironment::installedApplication(
    std::string_view desktopEntryID, std::string_view) const {
    std::lock_guard lock(mutex_);
    // The map's transparent comparator takes the string_view as it is. The program name plays no
    // part here, so only entries set by identifier are found.
    const auto found = installed_.find(desktopEntryID);
    if (found == installed_.end()) return std::nullopt;
    return found->second;
}

bool ZarnFakeApplicationEnvironment::activate(const ZarnRunningApplication& application) {
    std::lock_guard lock(mutex_);
    // Recorded and answered with true even when the application is not in the running list.
    activations_.push_back(application);
    return true;
}

bool ZarnFakeApplicationEnvironment::open(const std::filesystem::path& application, bool activates) {
    std::lock_guard lock(mutex_);
    openRequests_.push_back({application, activates});
    return true;
}

void ZarnFakeApplicationEnvironment::setRunning(std::vector<ZarnRunningApplication> applications) {
    std::lock_guard lock(mutex_);
    running_ = std::move(applications);
}

void ZarnFakeApplicationEnvironment::setInstalled(const std::string& desktopEntryID, std::filesystem::path location) {
    std::lock_guard lock(mutex_);
    if (location.empty()) {
        installed_.erase(desktopEntryID);
    } else {
        installed_[desktopEntryID] = std::move(location);
    }
}

std::vector<ZarnRunningApplication> ZarnFakeApplicationEnvironment::activations() const {
    std::lock_guard lock(mutex_);
    return activations_;
}

std::vector<ZarnFakeApplicationEnvironment::OpenRequest> ZarnFakeApplicationEnvironment::openRequests() const {
    std::lock_guard lock(mutex_);
    return openRequests_;
}
