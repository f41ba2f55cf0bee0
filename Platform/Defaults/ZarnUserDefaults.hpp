#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

// The user defaults of one domain: one JSON document,
// $XDG_CONFIG_HOME/Tindralux/<domain>.json, shared by every process of the user.
//
// Every read sees the document as it is on disk now (another process's
// writes included). Every change takes a lock on "<domain>.json.lock" beside
// it, re-reads the document, applies the one change and replaces the file
// atomically, so concurrent writers of different keys lose nothing.
//
// Values are strings, numbers, booleans, data (bytes; base64 in the file,
// tagged so that it reads back as data), arrays and dictionaries. A value of
// another shape than the one asked for reads as absent. A document that does
// not read (not a regular file, past the bounds below, not a JSON object) reads
// as empty; the next change moves it aside to "<domain>.json.corrupt-<time>"
// before writing a fresh one.
class ZarnUserDefaults {
public:
    using Data = std::vector<std::uint8_t>;

    // The domain of Sorvik and sorvik-cli, which also holds the kit-wide keys.
    static constexpr std::string_view sharedDomain = "com.tindralux.sorvik";
    static ZarnUserDefaults& shared();

    // The domain's document in $XDG_CONFIG_HOME/Tindralux.
    explicit ZarnUserDefaults(std::string domain);
    // The domain's document in another folder.
    ZarnUserDefaults(std::string domain, std::filesystem::path folder);

    // The bounds of a document, as the project store bounds the autosave: a real one holds a few
    // kilobytes (settings, a window's frame, small records), and one past them would cost every
    // start that reads it seconds and hundreds of megabytes.
    static constexpr std::size_t maximumDocumentSize = 4u * 1024 * 1024;
    static constexpr std::size_t maximumValues = 100'000;

    const std::string& domain() const { return domain_; }
    const std::filesystem::path& documentPath() const { return documentPath_; }

    std::optional<std::string> string(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    // A number that is whole (see ZarnJSON::wholeNumber).
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<Data> data(std::string_view key) const;
    std::optional<nlohmann::json> array(std::string_view key) const;
    std::optional<nlohmann::json> dictionary(std::string_view key) const;
    bool contains(std::string_view key) const;
    // The whole document, data values in their tagged form.
    nlohmann::json dictionaryRepresentation() const;
    // Why the document on disk reads as empty (its description); nothing when it reads or is missing.
    std::optional<std::string> unreadableReason() const;

    // Each change answers whether it reached the disk; a failure (the folder
    // cannot be written, a number that is not finite) changes nothing.
    bool set(std::string_view key, std::string_view value);
    bool set(std::string_view key, const std::string& value) { return set(key, std::string_view(value)); }
    bool set(std::string_view key, const char* value) { return set(key, std::string_view(value)); }
    bool set(std::string_view key, double value);
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    bool set(std::string_view key, Integer value) {
        return setValue(key, nlohmann::json(value));
    }
    bool set(std::string_view key, bool value);
    bool set(std::string_view key, const Data& value);
    // An array or a dictionary (any JSON value is stored as it is).
    bool set(std::string_view key, const nlohmann::json& value);
    bool remove(std::string_view key);

    // The tagged form of data in the document: {"$zarn.data" : "<base64>"}.
    static nlohmann::json encodeData(const Data& value);
    static std::optional<Data> decodeData(const nlohmann::json& value);

private:
    bool setValue(std::string_view key, nlohmann::json value);
    bool change(std::string_view key, const std::optional<nlohmann::json>& value);
    std::optional<nlohmann::json> value(std::string_view key) const;
    nlohmann::json document() const;
    // Reads the document again when the file on disk changed; under cacheMutex_.
    void refreshLocked() const;

    std::string domain_;
    std::filesystem::path folder_;
    std::filesystem::path documentPath_;
    std::filesystem::path lockPath_;

    // The last document read, kept while the file on disk stays the same one.
    mutable std::mutex cacheMutex_;
    mutable std::optional<struct stat> cachedStatus_;
    mutable nlohmann::json cachedDocument_;
    mutable std::optional<std::string> cachedFault_;
};
