/*
 * Keeps the prompt record in the user defaults and holds no copy in memory. The public operations
 * take the lock first; those that update then load the stored dictionary through read(), change it
 * and hand the whole of it back through write(). Load and store sit under the same lock, so two
 * threads sharing a ledger cannot lose each other's entries. read() and write() do not lock and
 * count on their caller holding the mutex.
 */
#include "ZarnKit/System/ZarnPermissionPromptLedger.hpp"

#include "Platform/Defaults/ZarnUserDefaults.hpp"

namespace {

double secondsSince1970(std::chrono::system_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

} // namespace

ZarnPermissionPromptLedger::ZarnPermissionPromptLedger(std::string storageKey, ZarnUserDefaults& defaults)
    : defaults_(defaults), storageKey_(std::move(storageKey)) {}

ZarnPermissionPromptLedger::Dictionary ZarnPermissionPromptLedger::read() const {
    // Read whole: another shape, or any value that is not a number, counts as empty.
    auto stored = defaults_.dictionary(storageKey_);
    if (!stored || !stored->is_object()) {
        return {};
    }
    Dictionary dictionary;
    for (const auto& [key, value] : stored->items()) {
        if (!value.is_number()) {
            // The updating methods start from this result, so after a bad value the next
            // markPrompted() stores a dictionary with just its own key.
            return {};
        }
        dictionary[key] = value.get<double>();
    }
    return dictionary;
}

void ZarnPermissionPromptLedger::write(const Dictionary& dictionary) {
    defaults_.set(storageKey_, nlohmann::json(dictionary));
}

bool ZarnPermissionPromptLedger::hasPrompted(std::string_view key) {
    // std::mutex is not recursive, so a method that holds it must not call another public method
    // of the ledger.
    std::lock_guard lock(mutex_);
    return read().contains(key);
}

void ZarnPermissionPromptLedger::markPrompted(std::string_view key, TimePoint at) {
    std::lock_guard lock(mutex_);
    auto dictionary = read();
    dictionary[std::string(key)] = secondsSince1970(at);
    write(dictionary);
}

bool ZarnPermissionPromptLedger::claimOneTimePrompt(std::string_view key, TimePoint at) {
    std::lock_guard lock(mutex_);
    auto dictionary = read();
    // Test and record share one lock, so of two threads claiming the same key just one gets true.
    // A refused claim keeps the first time, whereas markPrompted() overwrites it.
    if (dictionary.contains(key)) {
        return false;
    }
    dictionary[std::string(key)] = secondsSince1970(at);
    write(dictionary);
    return true;
}

void ZarnPermissionPromptLedger::reset(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto dictionary = read();
    if (auto entry = dictionary.find(key); entry != dictionary.end()) {
        dictionary.erase(entry);
    }
    write(dictionary);
}

void ZarnPermissionPromptLedger::resetAll() {
    std::lock_guard lock(mutex_);
    // Removes the storage key itself; read() takes a missing value as an empty dictionary.
    defaults_.remove(storageKey_);
}
