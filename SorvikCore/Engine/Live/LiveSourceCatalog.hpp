#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

// What opening a source file taught: its rate and declared length. Clips of one file share it,
// so a file is probed once however many clips it has.
struct LiveSourceFacts {
    double sampleRate = 0;
    std::int64_t lengthFrames = -1; // -1 when the file declares none
};

// The file a set of facts was learned from; a file edited or replaced in place differs in one.
struct LiveSourceIdentity {
    std::uintmax_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const LiveSourceIdentity&) const = default;

    // Nothing when no regular file is at the path.
    static std::optional<LiveSourceIdentity> of(const std::string& path) noexcept;
};

// A thread-safe cache of source facts by path. The main thread reads it while scheduling and
// never opens a file itself; decoder threads fill it as they open files.
class LiveSourceCatalog {
public:
    struct Entry {
        LiveSourceIdentity identity;
        // Nothing when the file could not be opened as audio.
        std::optional<LiveSourceFacts> facts;
    };

    // What was last learned about the path, whatever the file is now.
    std::optional<Entry> find(const std::string& path) const;
    // The facts when they were learned from the file as it is now (`identity`).
    std::optional<Entry> find(const std::string& path, const LiveSourceIdentity& identity) const;
    void record(const std::string& path, Entry entry);
    // Marks a probe of the file as it is now as asked for: false when its facts are known or a
    // probe was asked for already.
    bool claimProbe(const std::string& path, const LiveSourceIdentity& identity);
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, LiveSourceIdentity> probing_;
};
