#include "ZarnKit/Cloud/QuorlithBridge.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/System/ZarnProcessText.hpp"

namespace {

constexpr std::size_t maxTokenFileBytes = 64 * 1024;
constexpr std::size_t maxSocketTableBytes = 16 * 1024 * 1024;

ZarnDomainError bridgeError(std::int64_t code, std::string description) {
    return ZarnDomainError(std::string(QuorlithBridge::errorDomain), code, std::move(description));
}

std::chrono::milliseconds milliseconds(double seconds) {
    // Written as a negated comparison so that NaN lands here together with zero and negative
    // values. The cap of one day below keeps the cast in range even for infinity; 1.5 gives 1500
    // ms.
    if (!(seconds > 0)) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds, 86400.0) * 1000.0));
}

// The whole file, when it is a regular file of this user that no one else may
// read; a token in a file others can read is no secret any more.
std::optional<std::string> readPrivateFile(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> contents;
    struct stat status {};
    // The checks use the open descriptor and not the path, so they hold for the very file that is
    // read even if the path is replaced meanwhile. Mode 0600 passes, 0640 does not.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & (S_IRGRP | S_IROTH)) == 0) {
        std::string bytes;
        std::array<char, 4096> buffer{};
        bool failed = false;
        // The loop may run past the limit by up to one buffer, which is how a file that is too
        // large is noticed. Exactly 65536 bytes are accepted; 65537 are refused as a whole, not
        // cut.
        while (bytes.size() <= maxTokenFileBytes) {
            const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) { failed = true; break; }
            if (count == 0) break;
            bytes.append(buffer.data(), static_cast<std::size_t>(count));
        }
        if (!failed && bytes.size() <= maxTokenFileBytes) contents = std::move(bytes);
    }
    ::close(descriptor);
    return contents;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // An open failure gives nothing, which ensureListenerIsOurs tells apart from a table that was
    // read but is empty.
    if (descriptor < 0) return std::nullopt;
    std::string bytes;
    std::array<char, 65536> buffer{};
    while (bytes.size() < maxSocketTableBytes) {
        const ssize_t count = ::read(descriptor, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return bytes;
}

// The path as one path component set: every byte that may not stand in a path
// (query, fragment, blanks, "%") is percent-encoded, so it cannot reach the query.
std::string encodedPath(std::string_view path) {
    // "?", "#" and "%" are missing here on purpose of the encoding: "a?b" becomes "a%3Fb", and a
    // path that is already encoded is encoded again, "%20" to "%2520". Callers must pass plain
    // paths without a query.
    constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char character : path) {
        const auto byte = static_cast<unsigned char>(character);
        // isalnum is undefined for negative values, hence the unsigned byte, and its answer
        // depends on the locale, hence the ASCII limit. The bytes of a UTF-8 "é" become "%C3%A9".
        if (std::isalnum(byte) && byte < 0x80) {
            encoded.push_back(character);
        } else if (allowed.find(character) != std::string_view::npos) {
            encoded.push_back(character);
        } else {
            encoded += {'%', hex[byte >> 4], hex[byte & 0x0f]};
        }
    }
    return encoded;
}

std::vector<std::string_view> fields(std::string_view line) {
    // The parts are views into the line, so they are valid only as long as the table text is. Runs
    // of blanks count as one separator, which the padded columns of the table need.
    std::vector<std::string_view> parts;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) ++position;
        const std::size_t start = position;
        while (position < line.size() && line[position] != ' ' && line[position] != '\t') ++position;
        if (position > start) parts.push_back(line.substr(start, position - start));
    }
    return parts;
}

template <typename Number>
std::optional<Number> parseNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up, so "12x" gives nothing, as do empty text and overflow. In
    // base 16, "BB13" gives 47891.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The kernel prints each 32-bit word of an address as a native-endian number
// of its bytes in network order.
std::uint32_t wordOf(std::array<std::uint8_t, 4> bytes) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data(), sizeof word);
    return word;
}

bool takesLoopbackConnections(std::string_view address) {
    const std::uint32_t loopback = wordOf({127, 0, 0, 1});
    // Eight hex digits are one IPv4 word, 32 are the four words of an IPv6 address. Any other
    // length is no address and takes no connections.
    if (address.size() == 8) {
        const auto word = parseNumber<std::uint32_t>(address, 16);
        return word && (*word == loopback || *word == 0);
    }
    if (address.size() == 32) {
        std::array<std::uint32_t, 4> words{};
        for (std::size_t index = 0; index < 4; ++index) {
            const auto word = parseNumber<std::uint32_t>(address.substr(index * 8, 8), 16);
            if (!word) return false;
            words[index] = *word;
        }
        const bool anyAddress = words == std::array<std::uint32_t, 4>{0, 0, 0, 0};
        const bool mappedLoopback = words[0] == 0 && words[1] == 0 && words[2] == wordOf({0, 0, 0xff, 0xff}) &&
                                    (words[3] == loopback || words[3] == 0);
        return anyAddress || mappedLoopback;
    }
    return false;
}

} // namespace

// The session is kept by reference and must outlive the bridge, including the release requests
// that the destructor waits for. A given directory leaves the legacy one unset, so readToken then
// looks in one place only.
QuorlithBridge::QuorlithBridge(int port, std::optional<std::filesystem::path> baseDirectory, ZarnHttpSession& session,
                               std::filesystem::path socketTables)
    : port_(port), session_(session), socketTables_(std::move(socketTables)) {
    if (baseDirectory) {
        baseDirectory_ = std::move(*baseDirectory);
    } else {
        baseDirectory_ = ZarnPaths::home() / ".quorlith";
        legacyDirectory_ = ZarnPaths::home() / ".pellucor";
    }
}

QuorlithBridge::~QuorlithBridge() {
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(releaseMutex_);
        stopping_ = true;
    }
    releaseChanged_.notify_all();
    // The worker uses this object's members, so it has to end before they are destroyed.
    if (releaseThread_.joinable()) releaseThread_.join();
}

QuorlithBridge& QuorlithBridge::shared() {
    static QuorlithBridge bridge(defaultPort, std::nullopt, ZarnCurlHttpSession::shared());
    return bridge;
}

std::optional<std::string> QuorlithBridge::readToken() const {
    // The files are read anew on each call, so a replaced token is picked up without a restart.
    std::vector<std::filesystem::path> candidates{tokenFileURL()};
    if (legacyDirectory_) candidates.push_back(*legacyDirectory_ / "token");
    for (const auto& candidate : candidates) {
        const auto contents = readPrivateFile(candidate);
        if (!contents || !ZarnProcessText::isValidUTF8(*contents)) continue;
        std::string token = ZarnUnicodeText::trimmed(*contents);
        // A candidate that fails a check falls through to the next one. Length is tested after
        // trimming: 15 characters are refused, 16 accepted.
        if (ZarnGraphemeText::countOf(token) > 15) return token;
    }
    return std::nullopt;
}

QuorlithBridge::Health QuorlithBridge::checkHealth() const {
    try {
        // This request carries no token, so it needs neither a token file nor the listener check.
        ZarnHttpRequest request;
        request.method = "GET";
        request.url = "http://127.0.0.1:" + std::to_string(port_) + "/api/health";
        request.timeout = std::chrono::milliseconds(1500);
        const auto response = session_.send(request);
        return healthFromReply(response.statusCode, response.body);
    } catch (...) {
        return {};
    }
}

nlohmann::json QuorlithBridge::call(std::string_view path, std::string_view method,
                                    const std::optional<nlohmann::json>& body, double timeoutSeconds) const {
    const auto token = readToken();
    if (!token) throw bridgeError(tokenNotFound, "Quorlith API token not found (~/.quorlith/token).");

    if (port_ <= 0 || port_ > 65535) throw bridgeError(invalidPath, "Invalid Quorlith endpoint path.");
    // A missing leading slash is added, so "api/health" and "/api/health" reach the same address.
    const std::string fullPath = encodedPath((path.starts_with("/") ? "" : "/") + std::string(path));

    ZarnHttpRequest request;
    request.method = std::string(method);
    request.url = "http://127.0.0.1:" + std::to_string(port_) + fullPath;
    request.timeout = milliseconds(timeoutSeconds);
    request.headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};
    // A body given with GET is dropped without an error.
    if (body && method != "GET") request.body = ZarnJSON::compact(*body);

    // Comes right before the send: when it throws, the request with the bearer token has not left.
    ensureListenerIsOurs();
    const auto response = session_.send(request);
    if (response.statusCode <= 0) throw bridgeError(noHTTPResponse, "No HTTP response from Quorlith.");

    // Read before the status is judged, because a failing reply may carry its own error text. The
    // status becomes the error code, so a 404 reply throws with code 404.
    auto reply = replyObject(response.body);
    if (response.statusCode >= 200 && response.statusCode <= 299) return reply;
    throw bridgeError(response.statusCode, errorDescription(reply, response.statusCode));
}

std::string QuorlithBridge::ephemeralWebLookup(std::string_view url, std::string_view agentId) {
    const nlohmann::json openBody{{"agentId", agentId}, {"url", url},        {"ephemeral", true},
                                  {"snapshot", true},   {"tokenMode", "max"}, {"focus", false},
                                  {"aiClient", aiClient}};
    // When the open itself throws, the guard below does not exist yet and no release is queued.
    const auto opened = call("/api/agent/open", "POST", openBody, 30);

    // From here on every way out releases the agent's profile, without waiting for it.
    struct ReleaseOnExit {
        QuorlithBridge& bridge;
        std::string agentId;
        ~ReleaseOnExit() {
            // The destructor may run while another exception is unwinding, where a second one
            // would end the program. Queueing can throw when memory or a thread cannot be had.
            try {
                bridge.startRelease(agentId);
            } catch (...) {
            }
        }
    } release{*this, std::string(agentId)};

    // The open asked for a snapshot, so its reply may already hold the text and save the second
    // request.
    if (const auto snapshot = opened.find("snapshot"); snapshot != opened.end() && snapshot->is_object()) {
        if (auto text = nonEmptyString(*snapshot, "compactText")) return *text;
    }
    const auto reply = call("/api/agent/snapshot", "POST", nlohmann::json{{"agentId", agentId}, {"format", "compact"}}, 30);
    if (auto text = nonEmptyString(reply, "compactText")) return *text;
    if (auto text = nonEmptyString(reply, "text")) return *text;
    // With no text in either reply the caller still gets a sentence and not an empty string.
    return "Loaded " + std::string(url) + " via Quorlith.";
}

bool QuorlithBridge::openExternalLink(std::string_view url, std::string_view agentId, bool bringToFront) const {
    // The short health request avoids waiting up to 8 seconds for the open when the browser does
    // not answer.
    if (!checkHealth().running) return false;
    try {
        call("/api/agent/open", "POST",
             nlohmann::json{{"agentId", agentId}, {"url", url}, {"focus", bringToFront}, {"aiClient", aiClient}}, 8);
    } catch (...) {
        return false;
    }
    try {
        // The page is open by now, so a failed release does not change the result. Unlike the
        // release after a lookup, this one does not ask for the profile to be deleted.
        call("/api/agent/release", "POST", nlohmann::json{{"agentId", agentId}}, 4);
    } catch (...) {
    }
    return true;
}

void QuorlithBridge::waitForPendingReleases() {
    std::unique_lock lock(releaseMutex_);
    // Both conditions are needed: the worker takes an entry off the queue before sending it, so an
    // empty queue alone could still leave a request under way.
    releaseChanged_.wait(lock, [this] { return releaseQueue_.empty() && releasesInFlight_ == 0; });
}

void QuorlithBridge::startRelease(std::string agentId) {
    std::lock_guard lock(releaseMutex_);
    if (stopping_) return;
    releaseQueue_.push_back(std::move(agentId));
    // The worker starts with the first release. The mutex held here keeps two callers from each
    // starting one.
    if (!releaseThread_.joinable()) releaseThread_ = std::thread([this] { runReleases(); });
    // The worker and waitForPendingReleases sleep on the same condition variable, so waking just
    // one could pick the wrong one.
    releaseChanged_.notify_all();
}

void QuorlithBridge::runReleases() {
    std::unique_lock lock(releaseMutex_);
    while (true) {
        releaseChanged_.wait(lock, [this] { return stopping_ || !releaseQueue_.empty(); });
        // Stopping alone does not end the loop. Entries still queued are sent first, and the
        // thread returns once none are left.
        if (releaseQueue_.empty()) return;
        std::string agentId = std::move(releaseQueue_.front());
        releaseQueue_.pop_front();
        ++releasesInFlight_;
        // Released during the request, which may take up to 30 seconds, so that lookups can queue
        // further releases meanwhile.
        lock.unlock();
        try {
            call("/api/agent/release", "POST", nlohmann::json{{"agentId", agentId}, {"deleteProfile", true}}, 30);
        } catch (...) {
        }
        lock.lock();
        --releasesInFlight_;
        releaseChanged_.notify_all();
    }
}

void QuorlithBridge::ensureListenerIsOurs() const {
    std::vector<uid_t> owners;
    // One readable table is enough, since a system without IPv6 may have no tcp6. With neither
    // readable nothing is known about the port, and the request is refused.
    bool readAny = false;
    for (const char* table : {"tcp", "tcp6"}) {
        if (const auto text = readWholeFile(socketTables_ / table)) {
            readAny = true;
            const auto found = loopbackListenerOwners(*text, port_);
            owners.insert(owners.end(), found.begin(), found.end());
        }
    }
    // No listener at all: the connection fails on its own, as when the browser is not running.
    const uid_t self = ::geteuid();
    // A single foreign owner is enough to refuse: for user 1000, owners 1000 and 1001 throw, while
    // 1000 alone passes.
    if (!readAny || std::any_of(owners.begin(), owners.end(), [self](uid_t owner) { return owner != self; })) {
        throw bridgeError(listenerNotOwned,
                          "The Quorlith port " + std::to_string(port_) +
                              " on 127.0.0.1 is not served by the current user; the token was not sent.");
    }
}

nlohmann::json QuorlithBridge::replyObject(std::string_view body) {
    try {
        auto value = ZarnJSON::parse(body);
        if (value.is_object()) return value;
    } catch (...) {
    }
    // Broken JSON, lists and scalars all end as an empty object, so callers can look up keys
    // without testing the type first.
    return nlohmann::json::object();
}

std::string QuorlithBridge::errorDescription(const nlohmann::json& reply, long statusCode) {
    if (reply.is_object()) {
        if (const auto error = reply.find("error"); error != reply.end() && error->is_string()) {
            return error->get<std::string>();
        }
    }
    return "HTTP " + std::to_string(statusCode);
}

QuorlithBridge::Health QuorlithBridge::healthFromReply(long statusCode, std::string_view body) {
    if (statusCode != 200) return {};
    const auto reply = replyObject(body);
    const auto ok = reply.find("ok");
    // Only a boolean true counts; 1 or "true" leaves the service reported as not running. A
    // missing version does not.
    if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return {};
    Health health{true, std::nullopt};
    if (const auto version = reply.find("version"); version != reply.end() && version->is_string()) {
        health.version = version->get<std::string>();
    }
    return health;
}

std::optional<std::string> QuorlithBridge::nonEmptyString(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    // Empty text is treated like a missing key, which lets ephemeralWebLookup go on to its next
    // source.
    if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return std::nullopt;
    return found->get<std::string>();
}

std::vector<uid_t> QuorlithBridge::loopbackListenerOwners(std::string_view socketTable, int port) {
    constexpr std::string_view listenState = "0A";
    std::vector<uid_t> owners;
    std::size_t lineStart = 0;
    while (lineStart < socketTable.size()) {
        std::size_t lineEnd = socketTable.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = socketTable.size();
        const auto parts = fields(socketTable.substr(lineStart, lineEnd - lineStart));
        // Advanced before the checks, so that a skipped line cannot be read again forever.
        lineStart = lineEnd + 1;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (parts.size() < 8 || !parts[0].ends_with(":") || parts[3] != listenState) continue;
        const auto local = parts[1];
        const auto colon = local.rfind(':');
        if (colon == std::string_view::npos) continue;
        // The port is printed in hex and the owner in decimal, so "0100007F:BB13" with uid 1000 is
        // port 47891 owned by user 1000.
        const auto localPort = parseNumber<std::uint32_t>(local.substr(colon + 1), 16);
        const auto owner = parseNumber<std::uint32_t>(parts[7], 10);
        if (!localPort || !owner || *localPort != static_cast<std::uint32_t>(port)) continue;
        if (!takesLoopbackConnections(local.substr(0, colon))) continue;
        owners.push_back(static_cast<uid_t>(*owner));
    }
    return owners;
}
