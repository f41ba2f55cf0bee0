#pragma once

#include <optional>
#include <string>

#include "ZarnKit/System/ZarnSemVer.hpp"

class ZarnBundle;

// The running application's version as its bundle's Info.plist declares it.
struct ZarnAppVersion {
    std::string shortVersion;
    std::string buildNumber;

    // "CFBundleShortVersionString" and "CFBundleVersion", trimmed; a value that is missing,
    // not a string or blank takes its fallback, used exactly as passed.
    static ZarnAppVersion current(const ZarnBundle& bundle, const std::string& fallbackVersion,
                                  const std::string& fallbackBuild);
    // The main bundle with the fallbacks every caller of the system uses, "1.0.0" and "100".
    static ZarnAppVersion current();

    // "v1.4.2"
    std::string tag() const;
    // "v1.4.2 (105)"
    std::string detailedDisplay() const;
    std::optional<ZarnSemVer> semVer() const;

    bool operator==(const ZarnAppVersion&) const = default;
};
