/*
 * Stores keyed values in one JSON document per domain and reads them back by type. The getters go
 * through document(), which refreshes a cached copy under cacheMutex_ when stat shows a different
 * file. The setters and remove() end in change(), which bypasses the cache: it takes the file
 * lock, re-reads the document, edits one key and replaces the file. change() does not touch the
 * cache, so the next read learns of the new file from its stat data. A document that cannot be
 * read becomes an empty object plus a fault text.
 */
#include "Platform/Defaults/ZarnUserDefaults.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <fmt/format.h>

#include "Platform/Files/ZarnAtomicFile.hpp"
#include "Platform/Files/ZarnFileLock.hpp"
#include "Platform/Files/ZarnRegularFile.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* dataTag = "$zarn.data";

enum class DocumentState { missing, readable, corrupt };

struct ReadDocument {
    DocumentState state;
    nlohmann::json document;
    // Why a corrupt document does not read.
    std::string fault;
};

// Sorts the file into missing, readable or corrupt. The first and last carry an empty object, so
// callers can look up or add keys without checking the state.
ReadDocument readDocument(const fs::path& path) {
    const auto corrupt = [](std::string fault) {
        return ReadDocument{DocumentState::corrupt, nlohmann::json::object(), std::move(fault)};
    };
    const auto tooLarge = [&] {
        return corrupt("It holds more than " + std::to_string(ZarnUserDefaults::maximumDocumentSize) +
                       " bytes, the most a defaults document may hold.");
    };
    std::optional<std::string> contents;
    try {
        std::optional<ZarnRegularFile> file = ZarnRegularFile::openIfPresent(path);
        if (!file) return {DocumentState::missing, nlohmann::json::object(), {}};
        // Rejects an oversized file before reading any of it. readAll() gets the same bound
        // because the file can grow after this check.
        if (file->size() > ZarnUserDefaults::maximumDocumentSize) return tooLarge();
        contents = file->readAll(ZarnUserDefaults::maximumDocumentSize);
    } catch (const ZarnFileError& failure) {
        return corrupt(failure.description());
    }
    if (!contents) return tooLarge();
    // An empty file counts as missing, so change() writes over it instead of moving it aside.
    if (contents->empty()) return {DocumentState::missing, nlohmann::json::object(), {}};
    try {
        nlohmann::json document =
            ZarnJSON::parse(*contents, ZarnUserDefaults::maximumValues, "a defaults document");
        if (!document.is_object()) return corrupt("It does not hold a JSON object.");
        return {DocumentState::readable, std::move(document), {}};
    } catch (const ZarnJSONError& failure) {
        return corrupt(failure.description());
    }
}

// Device and inode tell a replacement from the old file; size, mtime and ctime reveal a file
// rewritten in place.
bool sameFile(const struct stat& left, const struct stat& right) {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino && left.st_size == right.st_size &&
           left.st_mtim.tv_sec == right.st_mtim.tv_sec && left.st_mtim.tv_nsec == right.st_mtim.tv_nsec &&
           left.st_ctim.tv_sec == right.st_ctim.tv_sec && left.st_ctim.tv_nsec == right.st_ctim.tv_nsec;
}

// Keeps a document that does not parse, so a damaged file is never lost to the next write.
bool setAside(const fs::path& path) {
    const auto now = std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    // The milliseconds stay within 0 to 999 even when the clock stands before 1970: a count of -1
    // gives (-1 + 1000) % 1000 = 999.
    const std::string stamp =
        fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                    parts.tm_hour, parts.tm_min, parts.tm_sec, (now.time_since_epoch().count() % 1000 + 1000) % 1000);
    const std::string base = path.string() + ".corrupt-" + stamp;
    // Tries the plain name, then the suffixes -1 to -99, going on only while the name is taken
    // (EEXIST). Any other link error gives up with the document still under its own name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path aside = attempt == 0 ? fs::path(base) : fs::path(base + "-" + std::to_string(attempt));
        // link() never replaces an existing copy; the unlink then drops the old name.
        if (::link(path.c_str(), aside.c_str()) == 0) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace

ZarnUserDefaults& ZarnUserDefaults::shared() {
    static ZarnUserDefaults defaults{std::string(sharedDomain)};
    return defaults;
}

ZarnUserDefaults::ZarnUserDefaults(std::string domain)
    : ZarnUserDefaults(std::move(domain), ZarnPaths::configuration() / "Tindralux") {}

// The two paths are built from domain_ and folder_, which works because the class declares those
// members first; initialisation follows declaration order, not the order of this list.
ZarnUserDefaults::ZarnUserDefaults(std::string domain, fs::path folder)
    : domain_(std::move(domain)),
      folder_(std::move(folder)),
      documentPath_(folder_ / (domain_ + ".json")),
      lockPath_(folder_ / (domain_ + ".json.lock")) {}

void ZarnUserDefaults::refreshLocked() const {
    struct stat status{};
    // Any stat failure, not just a missing file, reads as an empty document without a fault.
    // Dropping the cached status forces a fresh read once stat succeeds again.
    if (::stat(documentPath_.c_str(), &status) != 0) {
        cachedStatus_.reset();
        cachedDocument_ = nlohmann::json::object();
        cachedFault_.reset();
        return;
    }
    if (cachedStatus_ && sameFile(*cachedStatus_, status)) return;
    // status was taken before this read. If the file is replaced in between, the stored status is
    // that of the older file, so the next call sees a difference and reads again; a stat after the
    // read could hide the change.
    ReadDocument read = readDocument(documentPath_);
    cachedDocument_ = std::move(read.document);
    cachedFault_ = read.state == DocumentState::corrupt ? std::optional(std::move(read.fault)) : std::nullopt;
    cachedStatus_ = status;
}

nlohmann::json ZarnUserDefaults::document() const {
    std::lock_guard lock(cacheMutex_);
    refreshLocked();
    return cachedDocument_;
}

std::optional<std::string> ZarnUserDefaults::unreadableReason() const {
    std::lock_guard lock(cacheMutex_);
    refreshLocked();
    return cachedFault_;
}

std::optional<nlohmann::json> ZarnUserDefaults::value(std::string_view key) const {
    nlohmann::json current = document();
    const auto found = current.find(key);
    if (found == current.end()) return std::nullopt;
    // current is this call's own copy of the document, so moving the value out leaves the cache
    // intact.
    return std::move(*found);
}

std::optional<std::string> ZarnUserDefaults::string(std::string_view key) const {
    const auto stored = value(key);
    if (!stored || !stored->is_string()) return std::nullopt;
    return stored->get<std::string>();
}

std::optional<double> ZarnUserDefaults::number(std::string_view key) const {
    const auto stored = value(key);
    // Integers pass is_number() too, so a stored 3 reads as 3.0.
    if (!stored || !stored->is_number()) return std::nullopt;
    return stored->get<double>();
}

std::optional<std::int64_t> ZarnUserDefaults::integer(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    return ZarnJSON::wholeNumber(*stored);
}

std::optional<bool> ZarnUserDefaults::boolean(std::string_view key) const {
    const auto stored = value(key);
    if (!stored || !stored->is_boolean()) return std::nullopt;
    return stored->get<bool>();
}

std::optional<ZarnUserDefaults::Data> ZarnUserDefaults::data(std::string_view key) const {
    const auto stored = value(key);
    if (!stored) return std::nullopt;
    return decodeData(*stored);
}

std::optional<nlohmann::json> ZarnUserDefaults::array(std::string_view key) const {
    auto stored = value(key);
    if (!stored || !stored->is_array()) return std::nullopt;
    return stored;
}

std::optional<nlohmann::json> ZarnUserDefaults::dictionary(std::string_view key) const {
    auto stored = value(key);
    // Tagged data is also a JSON object, so it is excluded here and reads only through data().
    if (!stored || !stored->is_object() || decodeData(*stored)) return std::nullopt;
    return stored;
}

// A JSON null written into the file by other means counts as present, though set() refuses to
// store one.
bool ZarnUserDefaults::contains(std::string_view key) const { return value(key).has_value(); }

nlohmann::json ZarnUserDefaults::dictionaryRepresentation() const { return document(); }

bool ZarnUserDefaults::set(std::string_view key, std::string_view value) {
    return setValue(key, nlohmann::json(std::string(value)));
}

bool ZarnUserDefaults::set(std::string_view key, double value) {
    // JSON has no form for NaN or infinity; the library would write them as null.
    if (!std::isfinite(value)) return false;
    return setValue(key, nlohmann::json(value));
}

bool ZarnUserDefaults::set(std::string_view key, bool value) { return setValue(key, nlohmann::json(value)); }

bool ZarnUserDefaults::set(std::string_view key, const Data& value) { return setValue(key, encodeData(value)); }

bool ZarnUserDefaults::set(std::string_view key, const nlohmann::json& value) {
    if (value.is_null() || value.is_discarded() || value.is_binary()) return false;
    return setValue(key, value);
}

bool ZarnUserDefaults::remove(std::string_view key) { return change(key, std::nullopt); }

bool ZarnUserDefaults::setValue(std::string_view key, nlohmann::json value) { return change(key, value); }

// Applies one edit to the document on disk: a value sets the key, nullopt removes it. The lock is
// held until return, so reading, editing and replacing form one step for every process that takes
// the same lock.
bool ZarnUserDefaults::change(std::string_view key, const std::optional<nlohmann::json>& value) {
    try {
        // Must come before the lock, because the lock file lives in this folder.
        ZarnPaths::ensureDirectory(folder_, 0700);
        const ZarnFileLock lock(lockPath_);
        if (!lock.held()) return false;

        // Read from disk rather than from the cache, since another process may have written before
        // the lock was obtained.
        ReadDocument current = readDocument(documentPath_);
        // If the damaged file cannot be moved aside, the change fails rather than overwrite it.
        if (current.state == DocumentState::corrupt && !setAside(documentPath_)) return false;
        nlohmann::json& document = current.document;
        if (value) {
            document[std::string(key)] = *value;
        } else {
            // Removing an absent key succeeds without a write. If a corrupt document was just set
            // aside, this leaves no document on disk until a later set().
            if (current.state != DocumentState::readable || document.erase(std::string(key)) == 0) return true;
        }
        ZarnAtomicFile::write(documentPath_, ZarnJSON::pretty(document), ZarnPaths::privateFileMode);
        return true;
    } catch (const ZarnError&) {
        return false;
    }
}

nlohmann::json ZarnUserDefaults::encodeData(const Data& value) {
    // Base64 turns each started group of 3 bytes into 4 characters: 5 bytes give 4 * ((5 + 2) / 3)
    // = 8. Empty data skips the encoder and is stored as a tag with empty text, which decodeData()
    // turns back into empty data.
    std::string text(4 * ((value.size() + 2) / 3), '\0');
    if (!value.empty()) {
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), value.data(),
                                           static_cast<int>(value.size()));
        text.resize(static_cast<std::size_t>(length));
    }
    return nlohmann::json{{dataTag, text}};
}

std::optional<ZarnUserDefaults::Data> ZarnUserDefaults::decodeData(const nlohmann::json& value) {
    // Exactly one member is required, so a dictionary that merely contains the tag among other
    // keys stays a dictionary.
    if (!value.is_object() || value.size() != 1) return std::nullopt;
    const auto found = value.find(dataTag);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    const std::string& text = found->get_ref<const std::string&>();
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return Data{};
    // Sized for the full output including padding, which is cut off below. For 5 encoded bytes the
    // text has 8 characters and one '=', so the decoder reports 8 / 4 * 3 = 6 and the resize
    // leaves 6 - 1 = 5.
    Data bytes(text.size() / 4 * 3);
    // EVP_DecodeBlock rejects bad characters but counts the padding as zero bytes.
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}
