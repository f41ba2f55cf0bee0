#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Applications/ZarnApplicationEnvironment.hpp"

// An environment for tests: the running list and the installed entries are what the
// test sets; activations and starts are recorded instead of done.
class ZarnFakeApplicationEnvironment : public ZarnApplicationEnvironment {
public:
    struct OpenRequest {
        std::filesystem::path application;
        bool activates = false;
        friend bool operator==(const OpenRequest&, const OpenRequest&) = default;
    };

    std::vector<ZarnRunningApplication> runningApplications() const override;
    std::optional<std::filesystem::path> installedApplication(std::string_view desktopEntryID,
                                                              std::string_view programName) const override;
    bool activate(const ZarnRunningApplication& application) override;
    bool open(const std::filesystem::path& application, bool activates) override;

    void setRunning(std::vector<ZarnRunningApplication> applications);
    // Installs under the desktop entry identifier; an empty path uninstalls.
    void setInstalled(const std::string& desktopEntryID, std::filesystem::path location);

    std::vector<ZarnRunningApplication> activations() const;
    std::vector<OpenRequest> openRequests() const;

private:
    mutable std::mutex mutex_;
    std::vector<ZarnRunningApplication> running_;
    std::map<std::string, std::filesystem::path, std::less<>> installed_;
    std::vector<ZarnRunningApplication> activations_;
    std::vector<OpenRequest> openRequests_;
};
