#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ZarnKit/System/ZarnSuiteCommandBus.hpp"

// The mailbox's state, shared with its listeners (which hold it weakly) and with
// background deliveries; private to the bus's own sources.
struct ZarnSuiteCommandBus::Core {
    std::filesystem::path commandsDirectory;
    std::mutex mutex;
    std::vector<std::pair<ZarnUUID, TimePoint>> handled;

    std::filesystem::path mailboxFile(ZarnSuiteApp app) const;
    bool enqueue(const ZarnSuiteCommandEnvelope& envelope) const;
    std::optional<ZarnSuiteCommandEnvelope> peek(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds) const;
    std::optional<ZarnSuiteCommandEnvelope> consume(ZarnSuiteApp app, TimePoint now, double maxAgeSeconds);

    static std::optional<ZarnSuiteCommandEnvelope> decodeAddressed(const std::string& bytes, ZarnSuiteApp app,
                                                                   TimePoint now, double maxAgeSeconds);
};
