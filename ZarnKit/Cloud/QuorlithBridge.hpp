#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Utilities/ZarnDomainError.hpp"

// The suite's agent browser, reached over its JSON API on 127.0.0.1 with the
// bearer token from ~/.quorlith/token (legacy ~/.pellucor/token). Blocking calls,
// safe from any thread; the only state is the queue of release requests that a
// lookup leaves behind.
//
// Failures of the bridge are ZarnDomainError with the domain "QuorlithBridge";
// transport failures (ZarnHttpTransportError) and body encoding failures
// (ZarnJSONError) pass through unchanged.
class QuorlithBridge {
public:
    static constexpr int defaultPort = 47891;
    static constexpr std::string_view errorDomain = "QuorlithBridge";
    static constexpr std::string_view aiClient = "tavrenel";

    enum ErrorCode : std::int64_t {
        invalidPath = 400,
        tokenNotFound = 401,
        // The port on 127.0.0.1 is held by another user: the token is not sent.
        listenerNotOwned = 403,
        noHTTPResponse = 502,
    };

    struct Health {
        bool running = false;
        std::optional<std::string> version;
        bool operator==(const Health&) const = default;
    };

    // Without a token folder: ~/.quorlith, then ~/.pellucor. `socketTables` is the
    // folder holding the kernel's tcp and tcp6 socket tables (tests give their own).
    QuorlithBridge(int port, std::optional<std::filesystem::path> baseDirectory, ZarnHttpSession& session,
                   std::filesystem::path socketTables = "/proc/net");
    // Waits for release requests still on their way.
    ~QuorlithBridge();
    QuorlithBridge(const QuorlithBridge&) = delete;
    QuorlithBridge& operator=(const QuorlithBridge&) = delete;

    // Port 47891, the default folders and the shared libcurl session.
    static QuorlithBridge& shared();

    int port() const noexcept { return port_; }
    const std::filesystem::path& baseDirectoryURL() const noexcept { return baseDirectory_; }
    const std::optional<std::filesystem::path>& legacyFallbackDirectoryURL() const noexcept { return legacyDirectory_; }
    std::filesystem::path tokenFileURL() const { return baseDirectory_ / "token"; }

    // The first token file that is a regular file of this user, readable by no one
    // else, and holds more than 15 characters once trimmed.
    std::optional<std::string> readToken() const;
    // Never throws.
    Health checkHealth() const;
    // The reply's JSON object (empty when the reply is no object).
    nlohmann::json call(std::string_view path, std::string_view method, const std::optional<nlohmann::json>& body,
                        double timeoutSeconds) const;
    // Opens the page for the agent in ephemeral mode and returns its compact text;
    // once the open succeeded a release request follows whatever happens next.
    std::string ephemeralWebLookup(std::string_view url, std::string_view agentId);
    // Never throws.
    bool openExternalLink(std::string_view url, std::string_view agentId, bool bringToFront) const;

    // Blocks until every release request started so far has finished.
    void waitForPendingReleases();

    // Readers of the browser's replies and the kernel's socket tables (outside input).
    static nlohmann::json replyObject(std::string_view body);
    static std::string errorDescription(const nlohmann::json& reply, long statusCode);
    static Health healthFromReply(long statusCode, std::string_view body);
    static std::optional<std::string> nonEmptyString(const nlohmann::json& object, std::string_view key);
    // The owners of the listening sockets in a tcp or tcp6 table that take
    // connections to 127.0.0.1 on the port (bound to it, to the any-address, or
    // to its IPv4-mapped form). Malformed lines are skipped.
    static std::vector<uid_t> loopbackListenerOwners(std::string_view socketTable, int port);

private:
    void ensureListenerIsOurs() const;
    void startRelease(std::string agentId);
    void runReleases();

    int port_;
    std::filesystem::path baseDirectory_;
    std::optional<std::filesystem::path> legacyDirectory_;
    ZarnHttpSession& session_;
    std::filesystem::path socketTables_;

    std::mutex releaseMutex_;
    std::condition_variable releaseChanged_;
    std::deque<std::string> releaseQueue_;
    std::size_t releasesInFlight_ = 0;
    bool stopping_ = false;
    std::thread releaseThread_;
};
