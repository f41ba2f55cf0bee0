/*
 * Reads an application's version and build strings from its bundle and formats them for display.
 * Each of the two values goes through infoString on its own, so the version can come from the
 * bundle while the build number is the fallback. The display and parsed forms are worked out from
 * the stored strings at every call.
 */
#include "ZarnKit/System/ZarnAppVersion.hpp"

#include "Platform/Bundle/ZarnBundle.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace {

std::string infoString(const ZarnBundle& bundle, std::string_view key, const std::string& fallback)
{
    if (const auto value = bundle.infoValue(key)) {
        std::string trimmed = ZarnUnicodeText::trimmed(*value);
        if (!trimmed.empty())
            return trimmed;
    }
    return fallback;
}

} // namespace

ZarnAppVersion ZarnAppVersion::current(const ZarnBundle& bundle, const std::string& fallbackVersion,
                                       const std::string& fallbackBuild)
{
    return ZarnAppVersion{infoString(bundle, "CFBundleShortVersionString", fallbackVersion),
                          infoString(bundle, "CFBundleVersion", fallbackBuild)};
}

ZarnAppVersion ZarnAppVersion::current()
{
    return current(ZarnBundle::main(), "1.0.0", "100");
}

std::string ZarnAppVersion::tag() const
{
    return "v" + shortVersion;
}

std::string ZarnAppVersion::detailedDisplay() const
{
    return "v" + shortVersion + " (" + buildNumber + ")";
}

std::optional<ZarnSemVer> ZarnAppVersion::semVer() const
{
    // Parses the bare stored text, without the "v" that tag() puts in front.
    return ZarnSemVer::parsing(shortVersion);
}
