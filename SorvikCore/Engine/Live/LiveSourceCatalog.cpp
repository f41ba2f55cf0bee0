/*
 * Remembers, per path, what opening a file taught and which probes are under way, with both maps
 * behind one mutex. A caller takes a file's identity with of(), asks find() or claimProbe(), and a
 * later record() stores the outcome and ends the claim.
 */
#include "SorvikCore/Engine/Live/LiveSourceCatalog.hpp"

#include "Platform/Paths/ZarnPaths.hpp"

#include <sys/stat.h>

std::optional<LiveSourceIdentity> LiveSourceIdentity::of(const std::string& path) noexcept {
    struct stat status {};
    // A path holding a NUL names no file; stat would see only the name before it.
    if (!ZarnPaths::canNameFile(path) || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // Seconds and nanoseconds join in one count: 5 s and 7 ns give 5,000,000,007.
    return LiveSourceIdentity{static_cast<std::uintmax_t>(status.st_size),
                              static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::optional<LiveSourceCatalog::Entry> LiveSourceCatalog::find(const std::string& path) const {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(path);
    if (entry == entries_.end()) {
        return std::nullopt;
    }
    return entry->second;
}

std::optional<LiveSourceCatalog::Entry> LiveSourceCatalog::find(const std::string& path,
                                                                const LiveSourceIdentity& identity) const {
    // The inner find() locks and releases the mutex itself; holding it here as well would lock a
    // std::mutex twice.
    auto entry = find(path);
    if (!entry || !(entry->identity == identity)) {
        return std::nullopt;
    }
    return entry;
}

void LiveSourceCatalog::record(const std::string& path, Entry entry) {
    const std::lock_guard lock(mutex_);
    entries_.insert_or_assign(path, std::move(entry));
    probing_.erase(path);
}

// An entry without facts counts as known too, so a file that failed to open is not retried until
// it changes. After a claim at 100 bytes a second one returns false; once the file has grown to
// 120 bytes, a claim succeeds and replaces the first.
bool LiveSourceCatalog::claimProbe(const std::string& path, const LiveSourceIdentity& identity) {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(path);
    if (entry != entries_.end() && entry->second.identity == identity) {
        return false;
    }
    const auto probing = probing_.find(path);
    if (probing != probing_.end() && probing->second == identity) {
        return false;
    }
    probing_.insert_or_assign(path, identity);
    return true;
}

std::size_t LiveSourceCatalog::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}
