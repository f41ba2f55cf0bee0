#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class ZarnUserDefaults;

// Which permission prompts were already shown: prompt key to the time it was
// recorded (seconds since 1970), in one dictionary under the caller's key.
// Each operation is one step under the ledger's lock.
class ZarnPermissionPromptLedger {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    // `defaults` must outlive the ledger.
    ZarnPermissionPromptLedger(std::string storageKey, ZarnUserDefaults& defaults);

    bool hasPrompted(std::string_view key);
    void markPrompted(std::string_view key, TimePoint at);
    // True for the first claim of a key until it is reset; records the time then.
    bool claimOneTimePrompt(std::string_view key, TimePoint at);
    void reset(std::string_view key);
    void resetAll();

private:
    using Dictionary = std::map<std::string, double, std::less<>>;
    Dictionary read() const;
    void write(const Dictionary& dictionary);

    ZarnUserDefaults& defaults_;
    std::string storageKey_;
    std::mutex mutex_;
};
